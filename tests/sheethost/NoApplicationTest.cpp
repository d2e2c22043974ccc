// Without a widget application the host window class cannot be registered: creation fails, yet
// the instance stays held and the sheet operations still reach it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "sheethost/SheetControl.h"

TEST(HostWindowRegistration, FailingLeavesTheInstanceHeldAndReachable) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  sheethost::SheetControl sheet;
  EXPECT_EQ(sheet.CreateControl(reinterpret_cast<QWidget*>(0x1)), nullptr);
  EXPECT_EQ(sheet.host().HostWindow(), nullptr);
  ASSERT_TRUE(sheet.hasControl());
  sheet.setRows(36);
  sheet.setCols(9);
  sheet.DoSetCellString(1, 2, "12+7=");
  EXPECT_EQ(sheet.rows(), 36);
  EXPECT_EQ(sheet.DoGetPageCellString(1, 2, 0), "12+7=");
}
