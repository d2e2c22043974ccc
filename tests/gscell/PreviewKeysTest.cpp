// The control's print preview by keyboard alone, offscreen, printing to a PDF file through the
// print dialog as a user would choose a printer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "sheethost/SheetControl.h"
#include "tests/support/App.h"
#include "tests/support/Run.h"

namespace {

// The four ways a user can end the preview by keyboard alone; each case below picks one.
enum class Way { CtrlP, TabToPrintThenSpace, ShiftTabToPrintThenEnter, Escape };

// name becomes the test's suffix, what labels failures, and prints says whether this way must
// reach the print dialog and write the PDF.
struct Case {
  Way way;
  const char* name;
  const char* what;
  bool prints;
};

// Each case builds its own parent window and control, loads the staged template into it and waits
// until the window is active, so that keys reach its widgets.
class PreviewKeysTest : public testing::TestWithParam<Case> {
 protected:
  QApplication& qt = testsupport::application();
  testsupport::ScratchDir dir{"previewkeys"};
  QWidget parent;
  sheethost::SheetControl sheet;

  void SetUp() override {
    parent.resize(737, 520);
    ASSERT_NE(sheet.CreateControl(&parent, 0, 0, 737, 520, 0), nullptr);
    ASSERT_TRUE(sheet.LoadSheetFile(testsupport::stageFolder() + "/muban.qtm"));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
  }
};

// Makes gtest print a case by its description instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

QWidget* focus() { return QApplication::focusWidget(); }

// Tab (or Shift+Tab) until the focus is on 打印; the number of presses, or -1 when never.
int tabTo(const QString& text, Qt::KeyboardModifiers modifiers) {
  // Stops after 20 presses or as soon as nothing has focus. Each press starts from the widget
  // focused now, so the count is how far 打印 lies in the tab order.
  for (int presses = 1; presses <= 20 && focus(); ++presses) {
    QTest::keyClick(focus(), Qt::Key_Tab, modifiers);
    auto* button = qobject_cast<QPushButton*>(focus());
    if (button && button->text() == text) return presses;
  }
  return -1;
}

}  // namespace

TEST_P(PreviewKeysTest, TheKeyboardPrintsOrClosesThePreview) {
  const Case c = GetParam();
  const std::string pdf = dir / "preview.pdf";
  int previews = 0, printDialogs = 0, tabs = 0;
  bool stayedOpen = false;
  QTimer watch;
  watch.setInterval(5);
  // PrintPreview does not return until the preview closes, so this timer, firing every 5 ms inside
  // its modal loop, plays the user: it accepts any print dialog with the PDF as its output file,
  // and it handles the first preview once.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QPrintDialog*>(modal); dialog && dialog->isVisible()) {
      ++printDialogs;  // the user picks a printer: here a PDF file
      dialog->printer()->setOutputFileName(QString::fromStdString(pdf));
      dialog->done(QDialog::Accepted);
      return;
    }
    auto* preview = qobject_cast<QPrintPreviewDialog*>(modal);
    // previews > 0 keeps later ticks from sending the keys again while the same preview is still
    // open.
    if (!preview || !preview->isVisible() || previews > 0) return;
    ++previews;
    // Deferred to a zero-delay timer so the keys are sent from the preview's own event loop, after
    // the preview has shown.
    QTimer::singleShot(0, preview, [&, preview] {
      // With no active window or no focused widget, no key could land, so the preview is closed
      // without any.
      if (!QTest::qWaitForWindowActive(preview) || !focus()) return preview->reject();
      switch (c.way) {
        case Way::CtrlP:
          QTest::keyClick(focus(), Qt::Key_P, Qt::ControlModifier);
          break;
        case Way::TabToPrintThenSpace:
          tabs = tabTo(QStringLiteral("打印"), Qt::NoModifier);
          if (tabs > 0) QTest::keyClick(focus(), Qt::Key_Space);
          break;
        case Way::ShiftTabToPrintThenEnter:
          tabs = tabTo(QStringLiteral("打印"), Qt::ShiftModifier);
          if (tabs > 0) QTest::keyClick(focus(), Qt::Key_Return);
          break;
        case Way::Escape:
          QTest::keyClick(focus(), Qt::Key_Escape);
          break;
      }
      // Whatever the keys did has finished by now: a preview still open ignored them.
      if (preview->isVisible()) {
        stayedOpen = true;
        preview->reject();
      }
    });
  });
  watch.start();
  // Blocks until the preview, and any print dialog it opened, have closed.
  sheet.PrintPreview();
  watch.stop();

  EXPECT_EQ(previews, 1) << c.what;
  EXPECT_FALSE(stayedOpen) << c.what;
  // Only the two tabbing ways count presses; tabs stays 0 for the others.
  if (c.way == Way::TabToPrintThenSpace || c.way == Way::ShiftTabToPrintThenEnter) {
    EXPECT_GT(tabs, 0) << c.what << ": 打印 is never reached";
  }
  EXPECT_EQ(printDialogs, c.prints ? 1 : 0) << c.what;
  EXPECT_EQ(std::filesystem::exists(pdf), c.prints) << c.what;
  // The template's title in the PDF's text shows that the sheet itself was printed, not an empty
  // page.
  if (c.prints) {
    EXPECT_NE(testsupport::pdfText(pdf).find("口算练习"), std::string::npos) << c.what;
  }
}

// The last argument names each instance by Case::name, so a run shows, for example,
// Keys/PreviewKeysTest.TheKeyboardPrintsOrClosesThePreview/CtrlP.
INSTANTIATE_TEST_SUITE_P(
    Keys, PreviewKeysTest,
    testing::Values(Case{Way::CtrlP, "CtrlP", "Ctrl+P", true},
                    Case{Way::TabToPrintThenSpace, "TabToPrint", "Tab to 打印, Space", true},
                    Case{Way::ShiftTabToPrintThenEnter, "ShiftTabToPrint",
                         "Shift+Tab to 打印, Enter", true},
                    Case{Way::Escape, "Escape", "Esc", false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
