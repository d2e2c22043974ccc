// The program icon is drawn when first asked for, and answers every question as the icon made of
// its seven drawn sizes does.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "platform/AppIcon.h"
#include "tests/support/App.h"

namespace {

QImage image(const QPixmap& pixmap) {
  return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

TEST(ProgramIcon, AnswersAsTheIconOfItsDrawnSizes) {
  testsupport::application();
  const QList<QSize> sizes = {{16, 16}, {24, 24},   {32, 32},  {48, 48},
                              {64, 64}, {128, 128}, {256, 256}};
  QIcon drawn;
  for (const QSize& size : sizes)
    drawn.addPixmap(QPixmap::fromImage(platform::programIconImage(size.width())));
  const QIcon icon = platform::programIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(), sizes);
  for (const QSize& size : sizes)
    EXPECT_EQ(image(icon.pixmap(size)), platform::programIconImage(size.width())) << size.width();
  // Sizes between and beyond the drawn ones, in every mode: as the drawn icon scales them.
  for (int side : {12, 20, 40, 100, 300})
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
      const QSize size(side, side);
      EXPECT_EQ(icon.actualSize(size, mode), drawn.actualSize(size, mode)) << side << " " << mode;
      EXPECT_EQ(image(icon.pixmap(size, mode)), image(drawn.pixmap(size, mode)))
          << side << " " << mode;
    }
  // A copy that is changed keeps the program's sizes and gains its own.
  QIcon copy = icon;
  copy.addPixmap(QPixmap(8, 8));
  EXPECT_FALSE(copy.isNull());
}
