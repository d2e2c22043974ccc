#include "app/OptionList.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace app {
namespace {

// The application's style with a drop-down arrow area of kArrowWidth pixels and a text area that
// reaches from just inside the frame to the arrow.
class SlimArrowStyle : public QProxyStyle {
 public:
  static constexpr int kArrowWidth = 9;

  SlimArrowStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
      return QProxyStyle::subControlRect(control, option, part, widget);
    const QRect box = option->rect;
    const QRect edit = QProxyStyle::subControlRect(control, option, SC_ComboBoxEditField, widget);
    const int frame = std::clamp(pixelMetric(PM_ComboBoxFrameWidth, option, widget), 1, 3);
    const QRect arrow(box.right() - frame - kArrowWidth + 1, box.top() + frame, kArrowWidth,
                      box.height() - 2 * frame);
    if (part == SC_ComboBoxArrow) return visualRect(option->direction, box, arrow);
    const int left = box.left() + frame + 1;
    return visualRect(option->direction, box,
                      QRect(left, edit.top(), arrow.left() - left, edit.height()));
  }
};

}  // namespace

OptionList::OptionList(QWidget* parent) : QComboBox(parent) {
  auto* style = new SlimArrowStyle;
  style->setParent(this);  // lives as long as the list
  setStyle(style);
}

QRect OptionList::textRect() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

QFont OptionList::textFont() const {
  const int room = textRect().width();
  QFont f = font();
  auto widest = [&] {
    const QFontMetrics metrics(f);
    int width = 0;
    for (int i = 0; i < count(); ++i)
      width = std::max(width, metrics.horizontalAdvance(itemText(i)));
    return width;
  };
  for (int pixels = QFontInfo(f).pixelSize(); pixels > 6 && widest() > room;)
    f.setPixelSize(--pixels);
  return f;
}

void OptionList::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QString text = option.currentText;
  option.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.setFont(textFont());
  style()->drawItemText(
      &painter, textRect(),
      QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter), palette(),
      isEnabled(), text);
}

}  // namespace app
