// The question bank window by keyboard alone and on a small screen, offscreen: Tab and Shift+Tab
// reach every control once and leave the grids, Esc closes every dialog and the window, and at
// 800×600 (and at the window's least size) no control lies on another, whatever the messages say.
// The checks walk all of the window's children, so controls added later are held to them too.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "bankedit/BankEdit.h"
#include "bankwindow/BankWindow.h"
#include "platform/ProgramFolder.h"
#include "tests/bankwindow/WindowFolder.h"
#include "tests/support/App.h"
#include "tests/support/Run.h"

namespace fs = std::filesystem;

namespace {

QWidget* focus() { return QApplication::focusWidget(); }

QString nameOf(const QWidget* w) {
  if (!w) return QStringLiteral("(none)");
  QString name = QString::fromLatin1(w->metaObject()->className());
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) name += QStringLiteral(" ") + b->text();
  if (!w->objectName().isEmpty()) name += QStringLiteral(" ") + w->objectName();
  return name;
}

// Every control Tab should stop at: visible, enabled, taking focus by Tab.
std::set<QWidget*> tabStops(QWidget* window) {
  std::set<QWidget*> stops;
  for (QWidget* w : window->findChildren<QWidget*>())
    if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(window) &&
        w->isEnabled() && !w->focusProxy())
      stops.insert(w);
  return stops;
}

QRect rectIn(QWidget* w, QWidget* window) { return {w->mapTo(window, QPoint(0, 0)), w->size()}; }

// The focus after each of `presses` presses of Tab (or Shift+Tab), starting from `start`; each
// control that was not scrolled whole into `view` as it got the focus goes into `unseen`.
std::vector<QWidget*> walk(QWidget* start, Qt::KeyboardModifiers modifiers, size_t presses,
                           QWidget* view, QStringList& unseen) {
  start->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> seen{focus()};
  for (size_t i = 0; i < presses && focus(); ++i) {
    QTest::keyClick(focus(), Qt::Key_Tab, modifiers);
    seen.push_back(focus());
    if (focus() && !view->rect().contains(rectIn(focus(), view))) unseen << nameOf(focus());
  }
  return seen;
}

bool inLayout(const QLayout* layout, const QWidget* w) {
  for (int i = 0; layout && i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w || inLayout(item->layout(), w)) return true;
  }
  return false;
}

// The controls a layout places: every visible widget in a layout of its parent.
std::vector<QWidget*> placed(QWidget* window) {
  std::vector<QWidget*> out;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->isVisibleTo(window) && w->parentWidget() && inLayout(w->parentWidget()->layout(), w))
      out.push_back(w);
  return out;
}

// A program folder with a bank made by the rebuild, the window open on it.
class BankKeysTest : public testsupport::WindowFolder {
 protected:
  BankKeysTest() : WindowFolder("bankkeys") {}

  void SetUp() override { makeFolder({}); }
  void open() {
    window = std::make_unique<bankwindow::BankWindow>(folder.path().string());
    window->show();
    window->startUp();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
};

}  // namespace

TEST_F(BankKeysTest, TabAndShiftTabReachEveryControlOnceAndLeaveTheGrids) {
  open();
  window->resize(800, 600);
  QApplication::processEvents();
  const std::set<QWidget*> stops = tabStops(window.get());
  for (QWidget* w : placed(window.get())) {
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (b && b->isEnabled()) {
      EXPECT_TRUE(stops.count(b)) << nameOf(b).toStdString() << " takes no focus by Tab";
    }
  }
  for (QWidget* grid : {window->bankGrid(), window->previewGrid()}) ASSERT_TRUE(stops.count(grid));
  auto* scroll = window->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);

  const size_t n = stops.size();
  QStringList unseen;
  const std::vector<QWidget*> forward =
      walk(window->bankGrid(), Qt::NoModifier, n, scroll->viewport(), unseen);
  ASSERT_EQ(forward.size(), n + 1);
  const std::set<QWidget*> once(forward.begin(), forward.end() - 1);
  EXPECT_EQ(once.size(), n) << "a control held the focus or came twice";
  EXPECT_EQ(once, stops);
  EXPECT_EQ(forward[n], forward[0]) << nameOf(forward[n]).toStdString();
  const std::vector<QWidget*> backward =
      walk(window->bankGrid(), Qt::ShiftModifier, n, scroll->viewport(), unseen);
  // Each control the focus reaches is scrolled into view.
  EXPECT_TRUE(unseen.isEmpty()) << unseen.join(", ").toStdString();
  ASSERT_EQ(backward.size(), n + 1);
  for (size_t i = 0; i <= n; ++i)
    EXPECT_EQ(backward[i], forward[(n - i) % n])
        << i << ": " << nameOf(backward[i]).toStdString() << " for "
        << nameOf(forward[(n - i) % n]).toStdString();

  // Arrows move between the tables inside a grid.
  QTableWidget* grid = window->bankGrid();
  grid->setFocus(Qt::TabFocusReason);
  grid->setCurrentCell(0, 0);
  QTest::keyClick(grid, Qt::Key_Right);
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(focus(), grid);
  EXPECT_EQ(grid->currentRow(), 1);
  EXPECT_EQ(grid->currentColumn(), 1);
  EXPECT_EQ(window->currentTable(), (bankedit::Table{bankedit::Operation(1), 50}));
}

// Esc closes each dialog the window opens, and nothing changes; then Esc closes the window from
// any control.
TEST_F(BankKeysTest, EscClosesEveryDialogAndTheWindow) {
  open();
  QStringList seen, stayed;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    seen << QString::fromLatin1(modal->metaObject()->className());
    QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
    if (modal->isVisible()) {
      stayed << seen.back();
      modal->close();
    }
  });
  watch.start();

  const std::string bank = testsupport::readFile(bankPath);
  struct Case {
    const char* what;
    QPushButton* button;
    const char* dialog;
    bool withBackup;
  };
  const Case cases[] = {
      {"restore, no backup yet: the error box", window->restoreButton(), "QMessageBox", false},
      {"rebuild: its question", window->rebuildButton(), "QMessageBox", false},
      {"import: the file dialog", window->importButton(), "QFileDialog", false},
      {"export: the file dialog", window->exportButton(), "QFileDialog", false},
      {"restore: the choice of backup", window->restoreButton(), "QDialog", true},
  };
  for (const Case& c : cases) {
    if (c.withBackup && bankedit::backups().empty()) {
      // A change leaves the first backup; the bank is then as that change made it.
      testsupport::writeFile(folder / "one.txt", "1+1\n");
      ASSERT_TRUE(bankedit::importQuestions(bankedit::Bank{bankPath}, "datajia20",
                                            folder / "one.txt", false)
                      .ok);
      window->startUp();
    }
    const std::string before = testsupport::readFile(bankPath);
    const size_t backups = bankedit::backups().size();
    seen.clear();
    c.button->click();
    QApplication::processEvents();
    EXPECT_EQ(seen, QStringList{QString::fromLatin1(c.dialog)}) << c.what;
    EXPECT_EQ(testsupport::readFile(bankPath), before) << c.what;
    EXPECT_EQ(bankedit::backups().size(), backups) << c.what;
  }
  EXPECT_TRUE(stayed.isEmpty()) << stayed.join(' ').toStdString();
  EXPECT_FALSE(testsupport::readFile(bankPath) == bank);  // the backup's change went through

  QWidget* const escapeFrom[] = {window->bankGrid(), window->carryChoice(),
                                 window->rebuildButton()};
  for (QWidget* from : escapeFrom) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << nameOf(from).toStdString();
    from->setFocus(Qt::TabFocusReason);
    QTest::keyClick(from, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible()) << nameOf(from).toStdString();
  }
}

// Every message at once, three lines or one very long paragraph with a long path, at 800×600
// and at the window's least size: no control on another, every message shown whole, every
// control inside the scrolled content, and at 800 pixels no sideways scrolling.
TEST_F(BankKeysTest, NoMessageHoweverLongPutsOneControlOnAnother) {
  open();
  const QSize area = window->screen()->availableGeometry().size();
  EXPECT_LE(window->width(), area.width());
  EXPECT_LE(window->height(), area.height());
  auto* scroll = window->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);

  // Every control the window may hide, shown: the preview's problem, the bad lines and their title.
  for (QWidget* w : window->findChildren<QWidget*>())
    if (!w->isVisibleTo(window.get()) && w->parentWidget() &&
        inLayout(w->parentWidget()->layout(), w))
      w->show();
  QString path = QStringLiteral("/home/老师/");
  for (int i = 0; i < 6; ++i) path += QStringLiteral("文件夹-folder-%1/").arg(i);
  QString paragraph;
  for (int i = 0; i < 40; ++i) paragraph += QStringLiteral("题库没有改动，因为这一行说得很长。");
  const QString messages[] = {
      QStringLiteral("第一行：题库已经重建。\n第二行：备份在 Backup 文件夹。\n第三行：重新启动。"),
      paragraph + path + QStringLiteral("data.db ") + paragraph,
  };
  const QSize sizes[] = {QSize(800, 600),
                         window->minimumSizeHint().expandedTo(window->minimumSize())};
  for (const QString& message : messages)
    for (const QSize size : sizes) {
      const std::string where = std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                ", " + std::to_string(message.size()) + " characters";
      for (QLabel* label : window->findChildren<QLabel*>())
        if (label->wordWrap()) label->setText(message);
      window->resize(size);
      QApplication::processEvents();
      window->layout()->activate();
      scroll->widget()->layout()->activate();
      QApplication::processEvents();

      // The scroll area's own parts (its scroll bars) lie over the content by design.
      QWidget* content = scroll->widget();
      std::vector<QWidget*> controls = placed(window.get());
      std::erase_if(controls, [&](QWidget* w) {
        return scroll->isAncestorOf(w) && w != content && !content->isAncestorOf(w);
      });
      for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
          QWidget* a = controls[i];
          QWidget* b = controls[j];
          if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
          EXPECT_FALSE(rectIn(a, window.get()).intersects(rectIn(b, window.get())))
              << where << ": " << nameOf(a).toStdString() << " on " << nameOf(b).toStdString();
        }
      for (QWidget* w : controls) {
        if (!content->isAncestorOf(w)) continue;
        EXPECT_TRUE(content->rect().contains(rectIn(w, content)))
            << where << ": " << nameOf(w).toStdString() << " lies outside what scrolls";
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
          EXPECT_GE(label->height(), label->heightForWidth(label->width()))
              << where << ": " << label->text().left(20).toStdString() << " is cut";
        }
      }
      if (size.width() == 800 && message.size() < 100) {
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << where;
      }
    }
}
