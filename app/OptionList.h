#pragma once
// The drop-down lists of the option row. They are narrow (47 pixels), so the list draws the
// style's own frame and arrow with a slimmer arrow area, and paints the selected item's text
// whole: never elided or cut, in the list's font, or where the widest item would not fit, in a
// font made just small enough.
#include <QComboBox>
#include <QStyle>

namespace app {

class OptionList : public QComboBox {
 public:
  explicit OptionList(QWidget* parent);

  // Where the selected item's text is painted, and the drop-down arrow.
  QRect textRect() const;
  QRect arrowRect() const;
  // The font it is painted in: the list's own, made smaller only as far as the widest item needs
  // to fit textRect().
  QFont textFont() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect part(QStyle::SubControl control) const;
};

}  // namespace app
