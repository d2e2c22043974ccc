// How the control fits a text or a number into a cell, on its own: the screen and the paper both
// draw cells so.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "gscell/SheetPrinter.h"
#include "tests/support/App.h"

using gscell::fitNumber;
using gscell::fitText;

namespace {

QString repeated(const QString& unit, qsizetype length) {
  QString s;
  s.reserve(length + unit.size());
  while (s.size() < length) s += unit;
  s.truncate(length);
  return s;
}

}  // namespace

// Whatever its length, a text too long for its cell shows its beginning up to "…" in a third of
// its font, inside the cell: past what the cell shows, the length makes no difference (a bank row
// may be megabytes long). Characters without width, however many, never make a text that fits
// look cut; a number too long for its cell shows as "#".
TEST(FitText, ALongTextShowsItsBeginningCutWithAnEllipsis) {
  testsupport::application();
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPointSize(12);
  const double width = 150;
  const QString ellipsis(QChar(0x2026));

  QString shown;
  for (qsizetype length : {90, 300, 5000, 1 << 20, 5 << 20}) {
    const QString text = repeated(QStringLiteral("12+"), length);
    const gscell::FittedText fit = fitText(text, font, width, nullptr);
    ASSERT_TRUE(fit.text.endsWith(ellipsis)) << length << ": " << fit.text.toStdString();
    EXPECT_TRUE(text.startsWith(fit.text.chopped(1))) << length;
    EXPECT_GT(fit.text.size(), 20) << length;  // the cell is filled, not left nearly empty
    EXPECT_DOUBLE_EQ(fit.font.pointSizeF(), 4);
    EXPECT_LE(QFontMetricsF(fit.font).horizontalAdvance(fit.text), width) << length;
    if (shown.isEmpty()) shown = fit.text;
    EXPECT_EQ(fit.text, shown) << length;  // the same beginning, whatever the length
  }

  const QString hidden = QString(300000, QChar(0x200B)) + QStringLiteral("7+8=");
  ASSERT_LT(QFontMetricsF(font).horizontalAdvance(hidden), width);  // the font draws it so
  const gscell::FittedText whole = fitText(hidden, font, width, nullptr);
  EXPECT_EQ(whole.text, hidden);
  EXPECT_EQ(whole.font, font);

  const gscell::FittedNumber number = fitNumber(QString(1 << 20, u'9'), font, width, nullptr);
  EXPECT_FALSE(number.text.isEmpty());
  EXPECT_EQ(number.text, QString(number.text.size(), u'#'));
}
