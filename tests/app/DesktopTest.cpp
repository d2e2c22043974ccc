// The program as a desktop user meets it: Qt's own dialogs in Chinese, the print preview's size
// and zoom, the keyboard, and "1000" whole in its narrow list.
#include <QAction>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "app/OptionList.h"
#include "tests/app/AppFixture.h"

namespace {

QPushButton* button(app::MainWindow* w, const char* name) {
  return w->findChild<QPushButton*>(QString::fromUtf8(name));
}

QStringList textsOf(QWidget* dialog) {
  QStringList texts;
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->isVisibleTo(dialog)) texts << b->text();
  for (QComboBox* c : dialog->findChildren<QComboBox*>())
    for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
  return texts;
}

}  // namespace

// 打印 opens the preview at most of the screen with one whole page in view; its print button opens
// the print dialog, whose buttons and printer names read Chinese.
TEST_F(AppTest, ThePreviewFillsMostOfTheScreenAndItsPrintDialogReadsChinese) {
  makeFolder();
  start();
  QRect previewGeometry, area;
  QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
  QPrintPreviewWidget::ViewMode view = QPrintPreviewWidget::AllPagesView;
  QStringList printDialogTexts;
  bool printRequested = false;
  watcher.handle = [&](QWidget* modal) {
    if (auto* dialog = qobject_cast<QPrintDialog*>(modal)) {
      printDialogTexts = textsOf(dialog);
      dialog->reject();
      return true;
    }
    auto* preview = qobject_cast<QPrintPreviewDialog*>(modal);
    if (!preview || printRequested) return false;  // the watcher closes the preview
    printRequested = true;
    previewGeometry = preview->geometry();
    area = preview->screen()->availableGeometry();
    auto* widget = preview->findChild<QPrintPreviewWidget*>();
    if (widget) {
      zoom = widget->zoomMode();
      view = widget->viewMode();
    }
    const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : preview->findChildren<QAction*>())
      if (action->text() == print) {
        QTimer::singleShot(0, action, &QAction::trigger);
        break;
      }
    return true;
  };
  button(application.window(), "按钮2")->click();
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].kind, "QPrintPreviewDialog");

  EXPECT_GE(previewGeometry.width(), area.width() * 8 / 10);
  EXPECT_GE(previewGeometry.height(), area.height() * 8 / 10);
  EXPECT_TRUE(area.contains(previewGeometry.topLeft()));
  EXPECT_EQ(zoom, QPrintPreviewWidget::FitInView);
  EXPECT_EQ(view, QPrintPreviewWidget::SinglePageView);

  ASSERT_FALSE(printDialogTexts.isEmpty()) << "the preview's print button opened no print dialog";
  for (const char* chinese : {"打印(&P)", "取消", "属性(&R)"})
    EXPECT_TRUE(printDialogTexts.contains(QString::fromUtf8(chinese)))
        << chinese << " in " << printDialogTexts.join('|').toStdString();
  for (const char* english : {"&Print", "Print", "Cancel", "&Properties", "Properties"})
    EXPECT_FALSE(printDialogTexts.contains(QString::fromUtf8(english)))
        << english << " in " << printDialogTexts.join('|').toStdString();
  for (const QString& text : printDialogTexts)
    EXPECT_FALSE(text.contains(QStringLiteral("Print to File"))) << text.toStdString();
}

// After the answer key the keyboard walks into the read-only sheet and out again, both ways.
TEST_F(AppTest, TabAndShiftTabLeaveTheReadOnlySheet) {
  makeFolder();
  start();
  auto* w = application.window();
  button(w, "按钮1")->click();
  button(w, "按钮3")->click();
  ASSERT_TRUE(application.answerKey().answersShown());
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QWidget* sheetFrame = w->sheetFrame();
  auto focus = [] { return QApplication::focusWidget(); };
  auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(focus(), key, modifiers);
  };

  button(w, "按钮3")->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Tab);
  ASSERT_NE(focus(), nullptr);
  EXPECT_TRUE(sheetFrame->isAncestorOf(focus())) << "Tab from 答案 goes into the sheet";
  press(Qt::Key_Down);  // a move inside the sheet does not hold the focus there
  press(Qt::Key_Tab);
  EXPECT_EQ(focus(), w->questionCount()) << "Tab leaves the sheet for the first option";
  press(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(sheetFrame->isAncestorOf(focus())) << "Shift+Tab goes back into the sheet";
  press(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(focus(), button(w, "按钮3")) << "Shift+Tab leaves the sheet for 答案";
}

// Enter, the keypad's Enter and Space each press the focused button once.
TEST_F(AppTest, EnterAndSpacePressTheFocusedButton) {
  makeFolder();
  start();
  auto* w = application.window();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QPushButton* answers = button(w, "按钮3");
  answers->setFocus(Qt::TabFocusReason);
  bool shown = application.answerKey().answersShown();
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Return}) {
    QTest::keyClick(answers, key);
    EXPECT_NE(application.answerKey().answersShown(), shown) << "key " << key;
    shown = application.answerKey().answersShown();
  }
  EXPECT_TRUE(watcher.seen.empty());
}

// "1000" shows whole in 组合框1 (47 pixels) at the window's font and at larger desktop fonts: the
// text leaves the arrow area untouched, and it is never drawn smaller than the default font.
TEST_F(AppTest, TheLargestQuestionCountShowsWholeInItsList) {
  makeFolder();
  start();
  auto* list = static_cast<app::OptionList*>(application.window()->questionCount());
  ASSERT_EQ(list->width(), 47);
  // A larger desktop font, as the window gets it (without an event loop running, a new application
  // font would reach no widget).
  app::MainWindow* window = application.window();
  const QFont original = window->font();
  const int defaultPixels = QFontInfo(original).pixelSize();
  for (qreal points : {0.0, 11.0, 12.0, 14.0, 16.0}) {
    SCOPED_TRACE(points);
    if (points > 0) {
      QFont bigger = original;
      bigger.setPointSizeF(points);
      window->setFont(bigger);
    }
    ASSERT_EQ(list->font().pointSizeF(), points > 0 ? points : original.pointSizeF());
    list->setCurrentIndex(9);
    ASSERT_EQ(list->currentText(), "1000");
    const QImage withText = list->grab().toImage();
    list->addItem(QString());
    list->setCurrentIndex(list->count() - 1);
    const QImage withoutText = list->grab().toImage();
    list->removeItem(list->count() - 1);
    list->setCurrentIndex(0);

    const QRect arrow = list->arrowRect();
    ASSERT_GT(arrow.left(), 20);
    // Where the text's ink lies: the columns that differ from the list without text.
    int inkLeft = withText.width(), inkRight = -1;
    for (int y = 0; y < withText.height(); ++y)
      for (int x = 0; x < withText.width(); ++x)
        if (withText.pixel(x, y) != withoutText.pixel(x, y)) {
          inkLeft = std::min(inkLeft, x);
          inkRight = std::max(inkRight, x);
        }
    ASSERT_GE(inkRight, inkLeft) << "no text drawn";
    EXPECT_LT(inkRight, arrow.left()) << "the text runs into the arrow";
    // Whole, not cut: the ink is as wide as "1000" is in the font it is painted in.
    const int inkWidth = QFontMetrics(list->textFont()).tightBoundingRect("1000").width();
    EXPECT_GE(inkRight - inkLeft + 1, inkWidth - 1);
    const int pixels = QFontInfo(list->textFont()).pixelSize();
    if (points == 0) {
      EXPECT_EQ(pixels, defaultPixels) << "at the default font the text keeps the window's font";
    }
    EXPECT_GE(pixels, defaultPixels);
  }
}
