// Where the main window opens: centred on the screen that holds the mouse, its top-left corner
// (the options and buttons) always on that screen. The offscreen platform here has two screens:
// 640 x 480 at the origin and 1280 x 1024 to its right (two-screens.json).
#include <QCursor>
#include <QScreen>

#include "tests/app/AppFixture.h"

TEST(WindowPlacement, CentredWithTheTopLeftCornerAlwaysOnTheArea) {
  const QSize outer(app::kOuterWidth, app::kOuterHeight);
  struct Case {
    QRect area;
    QPoint topLeft;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, {588, 246}},
      {{0, 27, 1366, 741}, {311, 103}},  // a panel along the top
      {{0, 0, 800, 600}, {28, 6}},
      {{0, 0, 744, 588}, {0, 0}},            // just fits
      {{0, 0, 640, 480}, {0, 0}},            // smaller than the window
      {{0, 24, 640, 456}, {0, 24}},          // smaller, below a panel
      {{1920, 0, 1280, 1024}, {2188, 218}},  // a screen right of another
      {{-1280, 0, 1280, 1024}, {-1012, 218}},
      {{-640, -480, 640, 480}, {-640, -480}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::centredTopLeft(c.area, outer), c.topLeft)
        << c.area.x() << "," << c.area.y() << " " << c.area.width() << "x" << c.area.height();
}

class TwoScreens : public AppTest {
 protected:
  static void SetUpTestSuite() {
    // Before the test process makes its one application.
    qputenv("QT_QPA_PLATFORM",
            QByteArray("offscreen:configfile=") + MORVIA_SOURCE_DIR "/tests/app/two-screens.json");
  }
  QScreen* screen(const char* name) {
    for (QScreen* s : QGuiApplication::screens())
      if (s->name() == QLatin1String(name)) return s;
    return nullptr;
  }
};

TEST_F(TwoScreens, OnA640By480ScreenTheTopLeftCornerIsOnScreen) {
  QScreen* small = screen("small");
  ASSERT_NE(small, nullptr) << "the offscreen platform did not take two-screens.json";
  ASSERT_EQ(small->availableGeometry(), QRect(0, 0, 640, 480));
  QCursor::setPos(small->geometry().center());
  makeFolder();
  start();
  auto* w = application.window();
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->screen(), small);
  EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(0, 0));
  // The first option and the first button are on the screen.
  for (const char* name : {"组合框1", "按钮1"}) {
    auto* control = w->findChild<QWidget*>(QString::fromUtf8(name));
    const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
    EXPECT_TRUE(small->availableGeometry().contains(onScreen)) << name;
  }
}

TEST_F(TwoScreens, TheWindowOpensCentredOnTheScreenThatHoldsTheMouse) {
  QScreen* large = screen("large");
  ASSERT_NE(large, nullptr) << "the offscreen platform did not take two-screens.json";
  QCursor::setPos(large->geometry().topLeft() + QPoint(900, 700));
  makeFolder();
  start();
  auto* w = application.window();
  EXPECT_EQ(w->screen(), large);
  EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(640 + (1280 - 744) / 2, (1024 - 588) / 2));
  EXPECT_TRUE(large->availableGeometry().contains(w->frameGeometry()));
}
