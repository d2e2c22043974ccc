#include "app/OptionList.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace app {
namespace {

// The application's style with a drop-down arrow area of kArrowWidth pixels and a text area that
// reaches from just inside the frame to the arrow.
class SlimArrowStyle : public QProxyStyle {
 public:
  static constexpr int kArrowWidth = 9;

  SlimArrowStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

  // One for all lists, made with the first and gone with the application.
  static SlimArrowStyle* shared() {
    static QPointer<SlimArrowStyle> style;
    if (!style) {
      style = new SlimArrowStyle;
      style->setParent(QCoreApplication::instance());
    }
    return style;
  }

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

// The list paints itself through the slim style rather than taking it as its own style: a list's
// change of style builds its drop-down view at once, which it otherwise builds when first opened.
// Pressing anywhere on a list that cannot be edited opens it, so the arrow's size plays no part in
// handling the mouse.
OptionList::OptionList(QWidget* parent) : QComboBox(parent) {}

QRect OptionList::textRect() const { return part(QStyle::SC_ComboBoxEditField); }

QRect OptionList::arrowRect() const { return part(QStyle::SC_ComboBoxArrow); }

QRect OptionList::part(QStyle::SubControl control) const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  return SlimArrowStyle::shared()->subControlRect(QStyle::CC_ComboBox, &option, control, this);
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
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QString text = option.currentText;
  option.currentText.clear();
  QStyle* slim = SlimArrowStyle::shared();
  slim->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
  painter.setFont(textFont());
  slim->drawItemText(&painter, textRect(),
                     QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter),
                     palette(), isEnabled(), text);
}

}  // namespace app
