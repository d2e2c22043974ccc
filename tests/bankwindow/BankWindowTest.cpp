// The question bank window, driven offscreen as a teacher would: rules and their preview, a
// rebuild, importing a file with a bad line and a good one, exporting, restoring a backup, and a
// user who may not write the program folder. Every bank is a real keyed SQLCipher file made in the
// test, in a program folder whose name has Chinese, a space and characters GBK cannot hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "bankedit/BankEdit.h"
#include "bankedit/Files.h"
#include "bankwindow/BankWindow.h"
#include "platform/ProgramFolder.h"
#include "questionbank/Database.h"
#include "tests/bankwindow/WindowFolder.h"
#include "tests/support/App.h"
#include "tests/support/Run.h"
#include "tests/support/Unprivileged.h"

namespace fs = std::filesystem;
using bankedit::Operation;
using bankedit::Table;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

struct SeenBox {
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
};

// Closes modal windows the way a user does: presses OK on a message box, answers a question box
// with `answer`, hands any other dialog to `onDialog` (or closes it).
class ModalWatcher {
 public:
  ModalWatcher() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  std::vector<SeenBox> seen;  // message boxes other than questions
  std::vector<SeenBox> questions;
  QMessageBox::StandardButton answer = QMessageBox::Yes;
  std::function<void(QDialog*)> onDialog;
  int dialogs = 0;

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (auto* mb = qobject_cast<QMessageBox*>(modal)) {
      SeenBox box{mb->text(), mb->windowTitle(), mb->icon(), int(mb->buttons().size())};
      const bool question = mb->icon() == QMessageBox::Question;
      (question ? questions : seen).push_back(box);
      QAbstractButton* b = mb->button(question ? answer : QMessageBox::Ok);
      if (b)
        b->click();
      else
        mb->close();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      ++dialogs;
      if (onDialog)
        onDialog(dialog);
      else
        dialog->reject();
    } else {
      modal->close();
    }
  }
  QTimer timer_;
};

// Independent counts of the tables the tests look at, by trying every pair.
int additionCount(int range, bool tens) {
  int n = 0;
  for (int a = 1; a <= range; ++a)
    for (int b = 1; a + b <= range; ++b)
      if (!tens || (a % 10 == 0 && b % 10 == 0)) ++n;
  return n;
}
int subtractionCount(int range, bool tens) {
  int n = 0;
  for (int a = 2; a <= range; ++a)
    for (int b = 1; b < a; ++b)
      if (!tens || (a % 10 == 0 && b % 10 == 0)) ++n;
  return n;
}
int noCarryAdditionCount(int range) {
  int n = 0;
  for (int a = 1; a <= range; ++a)
    for (int b = 1; a + b <= range; ++b) {
      bool carry = false;
      for (int x = a, y = b; x || y; x /= 10, y /= 10) carry = carry || x % 10 + y % 10 > 9;
      if (!carry) ++n;
    }
  return n;
}
int multiplicationCount(int range, bool withOnes) {
  int n = 0;
  const int least = withOnes ? 1 : 2;
  for (int a = least; a <= range; ++a)
    for (int b = least; a * b <= range; ++b)
      if (a <= 9 || b <= 9) ++n;
  return n;
}

int gridCount(QTableWidget* grid, Operation op, int range) {
  const int column = range == 20 ? 0 : range == 50 ? 1 : range == 100 ? 2 : 3;
  bool ok = false;
  const int n = grid->item(int(op), column)->text().toInt(&ok);
  return ok ? n : -1;
}

void clickCell(QTableWidget* grid, Operation op, int range) {
  const int column = range == 20 ? 0 : range == 50 ? 1 : range == 100 ? 2 : 3;
  QRect cell = grid->visualItemRect(grid->item(int(op), column));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

std::vector<std::string> backupNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder / "Backup", ec))
    if (e.path().extension() != ".note") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A program folder with a bank built by the rebuild of the bank library (addition and subtraction
// in whole tens, the rest as by default), made the current directory as the program makes it.
class BankWindowTest : public testsupport::WindowFolder {
 protected:
  BankWindowTest() : WindowFolder("bankwindow-题库 jürgen-straße-한") {}
  ModalWatcher watcher;

  void SetUp() override {
    bankedit::Rules tens;
    tens.tens = true;
    makeFolder(tens);
  }
  void open() {
    window = std::make_unique<bankwindow::BankWindow>(folder.path().string());
    window->show();
    window->startUp();
    QApplication::processEvents();
  }
  int rowsInFile(const std::string& path, const std::string& table) {
    bankedit::BankInfo info = bankedit::info(bankedit::Bank{path});
    for (const auto& t : info.tables)
      if (t.name == table) return t.rows;
    return -2;
  }
};

TEST_F(BankWindowTest, ShowsTheBankAndPreviewsTheChosenRulesWithoutWritingAnything) {
  const std::string before = readFile(bankPath);
  open();
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvia 题库"));
  // The grid shows what the file holds.
  QTableWidget* grid = window->bankGrid();
  EXPECT_EQ(gridCount(grid, Operation::Addition, 20), additionCount(20, true));
  EXPECT_EQ(gridCount(grid, Operation::Addition, 100), additionCount(100, true));
  EXPECT_EQ(gridCount(grid, Operation::Multiplication, 20), multiplicationCount(20, false));
  EXPECT_EQ(gridCount(grid, Operation::Multiplication, 500), multiplicationCount(500, false));

  // The controls start at the rules the bank was built with, which the window names.
  QTableWidget* preview = window->previewGrid();
  EXPECT_TRUE(window->tensBox()->isChecked());
  EXPECT_EQ(window->carryChoice()->currentIndex(), 0);
  EXPECT_FALSE(window->withinRangeBox()->isChecked());
  EXPECT_EQ(gridCount(preview, Operation::Addition, 20), additionCount(20, true));
  EXPECT_TRUE(window->recordLabel()->text().contains(QStringLiteral("只用整十数：是")))
      << window->recordLabel()->text().toStdString();
  EXPECT_TRUE(window->recordLabel()->text().contains(QStringLiteral("自己的题目：没有")));

  // The default rules: every sum within the range.
  window->tensBox()->setChecked(false);
  EXPECT_EQ(gridCount(preview, Operation::Addition, 20), additionCount(20, false));
  EXPECT_EQ(gridCount(preview, Operation::Addition, 500), additionCount(500, false));
  ASSERT_EQ(window->sampleList()->count(), 4);
  const QString defaultSamples = window->sampleList()->item(0)->text();
  EXPECT_TRUE(defaultSamples.startsWith(QStringLiteral("加法 20以内")))
      << defaultSamples.toStdString();

  // Only sums without a carry: fewer rows, and every sample shown has no carry in any column.
  window->carryChoice()->setCurrentIndex(2);
  EXPECT_EQ(gridCount(preview, Operation::Addition, 20), noCarryAdditionCount(20));
  EXPECT_EQ(gridCount(preview, Operation::Addition, 100), noCarryAdditionCount(100));
  EXPECT_EQ(gridCount(preview, Operation::Multiplication, 20), multiplicationCount(20, false));
  const QString samples = window->sampleList()->item(0)->text();
  EXPECT_NE(samples, defaultSamples);
  int checked = 0;
  const QStringList words = samples.section(QStringLiteral("："), 1)
                                .remove(QStringLiteral("……"))
                                .trimmed()
                                .split(QChar(0x3000));
  for (const QString& word : words) {
    const QStringList ab = word.split('+');
    ASSERT_EQ(ab.size(), 2) << word.toStdString();
    bool aOk = false, bOk = false;
    const int a = ab[0].toInt(&aOk), b = ab[1].toInt(&bOk);
    ASSERT_TRUE(aOk && bOk) << word.toStdString();
    EXPECT_LT(a % 10 + b % 10, 10) << word.toStdString();
    EXPECT_LT(a / 10 % 10 + b / 10 % 10, 10) << word.toStdString();
    ++checked;
  }
  EXPECT_GE(checked, 3) << samples.toStdString();

  // Samples follow the chosen table's range.
  clickCell(preview, Operation::Multiplication, 100);
  EXPECT_EQ(window->currentTable(), (Table{Operation::Multiplication, 100}));
  EXPECT_TRUE(window->sampleList()->item(2)->text().startsWith(QStringLiteral("乘法 100以内")));

  // Whole tens with a carry leave no sum within 20: refused before anything is written.
  window->tensBox()->setChecked(true);
  window->carryChoice()->setCurrentIndex(1);
  EXPECT_EQ(gridCount(preview, Operation::Addition, 20), 0);
  EXPECT_GT(gridCount(preview, Operation::Addition, 100), 0);
  EXPECT_TRUE(window->previewProblem()->isVisibleTo(window.get()));
  EXPECT_TRUE(window->previewProblem()->text().contains(QStringLiteral("加法 20以内")))
      << window->previewProblem()->text().toStdString();
  EXPECT_FALSE(window->rebuildButton()->isEnabled());
  window->rebuildBank();  // even when reached, nothing is tried
  EXPECT_TRUE(watcher.questions.empty());

  // Back to a rule that fills every table.
  window->carryChoice()->setCurrentIndex(0);
  EXPECT_EQ(gridCount(preview, Operation::Addition, 20), additionCount(20, true));
  EXPECT_FALSE(window->previewProblem()->isVisibleTo(window.get()));
  EXPECT_TRUE(window->rebuildButton()->isEnabled());

  EXPECT_EQ(readFile(bankPath), before);
  EXPECT_FALSE(fs::exists(folder.path() / "Backup"));
}

// A bank older than the record of its rules: they are unknown, the controls keep their defaults.
TEST_F(BankWindowTest, ABankWithoutItsRulesSaysTheyAreUnknown) {
  {
    questionbank::Database db;
    ASSERT_TRUE(db.open(bankPath, bankedit::programBankKey(), true));
    ASSERT_TRUE(db.dropTable(questionbank::kRecordTable));
    db.close();
  }
  open();
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_TRUE(window->recordLabel()->text().contains(QStringLiteral("规则：未知")))
      << window->recordLabel()->text().toStdString();
  EXPECT_EQ(window->rules(), bankedit::Rules{});
  EXPECT_EQ(gridCount(window->bankGrid(), Operation::Addition, 20), additionCount(20, true));
}

TEST_F(BankWindowTest, RebuildWritesTheChosenRulesWithProgressAndLeavesABackup) {
  open();
  const std::vector<int> old = window->shownCounts();
  // Multiplication and division with ones; addition and subtraction kept to whole tens.
  window->tensBox()->setChecked(true);
  window->trivialBox()->setChecked(true);
  window->withinRangeBox()->setChecked(true);
  QTest::mouseClick(window->rebuildButton(), Qt::LeftButton);
  ASSERT_EQ(watcher.questions.size(), 1u);  // asked first
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  // The bank records the rules, the window says them.
  EXPECT_EQ(bankedit::info(bankedit::Bank{bankPath}).record.rules, window->rules());
  EXPECT_TRUE(window->rules().withinRange);
  EXPECT_TRUE(
      window->recordLabel()->text().contains(QStringLiteral("多个数的算式得数也在范围以内：是")))
      << window->recordLabel()->text().toStdString();

  QTableWidget* grid = window->bankGrid();
  EXPECT_EQ(gridCount(grid, Operation::Addition, 50), additionCount(50, true));
  EXPECT_EQ(gridCount(grid, Operation::Multiplication, 20), multiplicationCount(20, true));
  EXPECT_EQ(gridCount(grid, Operation::Multiplication, 100), multiplicationCount(100, true));
  EXPECT_NE(window->shownCounts(), old);
  EXPECT_EQ(rowsInFile(bankPath, "datacheng100"), multiplicationCount(100, true));
  EXPECT_GT(window->progressBar()->maximum(), 1);
  EXPECT_EQ(window->progressBar()->value(), window->progressBar()->maximum());

  // The bank as it was is in Backup/, opens with the bank's key, and the window says where.
  const auto names = backupNames(folder.path());
  ASSERT_EQ(names.size(), 1u);
  const std::string backup = (folder.path() / "Backup" / names[0]).string();
  EXPECT_EQ(rowsInFile(backup, "datacheng100"), multiplicationCount(100, false));
  EXPECT_EQ(rowsInFile(backup, "datajia20"), additionCount(20, true));
  const QString status = window->statusLine()->text();
  EXPECT_TRUE(status.contains(QString::fromStdString(names[0]))) << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("重新启动"))) << status.toStdString();
  EXPECT_TRUE(window->rebuildButton()->isEnabled());

  // Answering "cancel" to the question changes nothing.
  const std::string now = readFile(bankPath);
  watcher.answer = QMessageBox::No;
  window->trivialBox()->setChecked(false);
  QTest::mouseClick(window->rebuildButton(), Qt::LeftButton);
  EXPECT_EQ(watcher.questions.size(), 2u);
  EXPECT_EQ(readFile(bankPath), now);
  EXPECT_EQ(backupNames(folder.path()).size(), 1u);
}

TEST_F(BankWindowTest, ARebuildStoppedHalfWayLeavesTheBankAsItWas) {
  open();
  const std::string before = readFile(bankPath);
  const std::vector<int> counts = window->shownCounts();
  window->trivialBox()->setChecked(true);
  // Once the bar moves: the window cannot be closed, and 停止 stops the rebuild.
  bool closed = true;
  int stops = 0;
  QObject::connect(window->progressBar(), &QProgressBar::valueChanged, [&](int value) {
    if (value <= 0 || stops > 0) return;
    closed = window->close();
    EXPECT_TRUE(window->stopButton()->isEnabled());
    EXPECT_FALSE(window->importButton()->isEnabled());
    QTest::mouseClick(window->stopButton(), Qt::LeftButton);
    ++stops;
  });
  window->rebuildButton()->click();
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].title, QStringLiteral("错误信息"));
  EXPECT_EQ(readFile(bankPath), before);
  EXPECT_EQ(window->shownCounts(), counts);
  EXPECT_FALSE(window->stopButton()->isEnabled());
  EXPECT_TRUE(window->rebuildButton()->isEnabled());
  // The backup made before the change is kept; nothing else is left beside the bank.
  EXPECT_LE(backupNames(folder.path()).size(), 1u);
  std::vector<std::string> data;
  for (const auto& e : fs::directory_iterator(folder.path() / "data"))
    data.push_back(e.path().filename().string());
  EXPECT_EQ(data, std::vector<std::string>{"data.db"});
}

TEST_F(BankWindowTest, AnImportThatFailsHalfWayIsReportedAndLeavesTheBankAsItWas) {
  open();
  const std::string before = readFile(bankPath);
  const std::string file = folder / "good.txt";
  writeFile(file, "1+2\n3+4\n5+6\n");
  window->chooseImportFile = [&](const QString&) { return QString::fromStdString(file); };
  // Each step of the change fails in turn, as a full disk would make it.
  for (const char* step : {"insert", "sync", "rename"}) {
    static const char* failing = nullptr;
    failing = step;
    bankedit::files::setFaultInjector(
        [](const char* s, long long) { return std::string(s) == failing; });
    const size_t boxes = watcher.seen.size();
    window->importButton()->click();
    bankedit::files::setFaultInjector(nullptr);
    ASSERT_EQ(watcher.seen.size(), boxes + 1) << step;
    EXPECT_EQ(watcher.seen.back().title, QStringLiteral("错误信息"));
    EXPECT_EQ(watcher.seen.back().icon, QMessageBox::Warning);
    EXPECT_EQ(readFile(bankPath), before) << step;
    EXPECT_EQ(gridCount(window->bankGrid(), Operation::Addition, 20), additionCount(20, true));
    EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("没有改动")));
  }
  // Without a fault the same file goes in.
  window->importButton()->click();
  EXPECT_EQ(gridCount(window->bankGrid(), Operation::Addition, 20), 3);
}

TEST_F(BankWindowTest, ImportRefusesAFileWithBadLinesListsThemByNumberAndLeavesTheBank) {
  open();
  const std::string before = readFile(bankPath);
  const std::string file = folder / "课堂错题.txt";
  writeFile(file, "3+4\n3+\n4x5=\n5÷0\n12 - 7\n");
  int asked = 0;
  window->chooseImportFile = [&](const QString& caption) {
    ++asked;
    EXPECT_TRUE(caption.contains(QStringLiteral("减法 50以内"))) << caption.toStdString();
    return QString::fromStdString(file);
  };
  clickCell(window->bankGrid(), Operation::Subtraction, 50);
  QTest::mouseClick(window->importButton(), Qt::LeftButton);
  EXPECT_EQ(asked, 1);

  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].title, QStringLiteral("错误信息"));
  EXPECT_EQ(watcher.seen[0].icon, QMessageBox::Warning);
  EXPECT_EQ(watcher.seen[0].buttons, 1);
  QListWidget* bad = window->badLines();
  EXPECT_TRUE(bad->isVisibleTo(window.get()));
  ASSERT_EQ(bad->count(), 2);
  EXPECT_TRUE(bad->item(0)->text().startsWith(QStringLiteral("第 2 行")))
      << bad->item(0)->text().toStdString();
  EXPECT_TRUE(bad->item(0)->text().contains(QStringLiteral("3+")));
  EXPECT_TRUE(bad->item(1)->text().startsWith(QStringLiteral("第 4 行")))
      << bad->item(1)->text().toStdString();
  EXPECT_TRUE(bad->item(1)->text().contains(QStringLiteral("5÷0")));

  EXPECT_EQ(readFile(bankPath), before);
  EXPECT_FALSE(fs::exists(folder.path() / "Backup"));
  EXPECT_EQ(gridCount(window->bankGrid(), Operation::Subtraction, 50), subtractionCount(50, true));

  // A file of many bad lines: the box names the first few, the list holds them all.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "7+" + std::to_string(i) + "a\n";
  writeFile(file, many);
  window->importButton()->click();
  ASSERT_EQ(watcher.seen.size(), 2u);
  EXPECT_LT(watcher.seen[1].text.count('\n'), 12) << watcher.seen[1].text.toStdString();
  EXPECT_TRUE(watcher.seen[1].text.contains(QStringLiteral("40")))
      << watcher.seen[1].text.toStdString();
  ASSERT_EQ(bad->count(), 40);
  EXPECT_TRUE(bad->item(39)->text().startsWith(QStringLiteral("第 40 行")));

  // Cancelling the file dialog does nothing at all.
  window->chooseImportFile = [](const QString&) { return QString(); };
  window->importButton()->click();
  EXPECT_EQ(watcher.seen.size(), 2u);

  // A folder, a dangling link, a missing file, an empty file: each one error box, nothing lost.
  fs::create_symlink(folder / "nowhere", folder / "dangling.txt");
  writeFile(folder / "empty.txt", "\n\n");
  const std::string wrongs[] = {folder.path().string(), folder / "dangling.txt",
                                folder / "missing.txt", folder / "empty.txt"};
  for (const std::string& wrong : wrongs) {
    const size_t boxes = watcher.seen.size();
    window->chooseImportFile = [&](const QString&) { return QString::fromStdString(wrong); };
    window->importButton()->click();
    ASSERT_EQ(watcher.seen.size(), boxes + 1) << wrong;
    EXPECT_EQ(watcher.seen.back().title, QStringLiteral("错误信息"));
    EXPECT_FALSE(watcher.seen.back().text.isEmpty());
    EXPECT_FALSE(window->badLines()->isVisibleTo(window.get())) << wrong;
  }
  EXPECT_EQ(readFile(bankPath), before);
  EXPECT_FALSE(fs::exists(folder.path() / "Backup"));
}

TEST_F(BankWindowTest, ImportsATeachersFileExportsItAndAppends) {
  open();
  const std::string file = folder / "own.txt";
  // Full-width from a Chinese input method, x and /, spaces, a trailing "=", a repeat, a blank.
  writeFile(file, "１２＋３\n 4 x 5 = \n\n18/3\n4*5\n");
  window->chooseImportFile = [&](const QString&) { return QString::fromStdString(file); };
  clickCell(window->bankGrid(), Operation::Multiplication, 20);
  window->importButton()->click();
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_EQ(gridCount(window->bankGrid(), Operation::Multiplication, 20), 3);
  EXPECT_EQ(rowsInFile(bankPath, "datacheng20"), 3);
  EXPECT_TRUE(window->recordLabel()->text().contains(QStringLiteral("自己的题目：乘法 20以内")))
      << window->recordLabel()->text().toStdString();
  EXPECT_FALSE(window->badLines()->isVisibleTo(window.get()));
  EXPECT_EQ(backupNames(folder.path()).size(), 1u);
  EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("重新启动")));

  // Export: the tidied questions, one a line.
  const std::string out = folder / "导出.txt";
  QString suggested;
  window->chooseExportFile = [&](const QString&, const QString& name) {
    suggested = name;
    return QString::fromStdString(out);
  };
  window->exportButton()->click();
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_EQ(suggested, QStringLiteral("乘法20以内.txt"));
  std::string text = readFile(out);
  for (const char* q : {"12+3\n", "4×5\n", "18÷3\n"})
    EXPECT_NE(text.find(q), std::string::npos) << q << " in " << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

  // Appended, a question already there is not added twice.
  writeFile(file, "2×3\n4×5\n");
  window->appendBox()->setChecked(true);
  ASSERT_EQ(window->bankGrid()->actions().size(), 2);
  EXPECT_EQ(window->bankGrid()->actions()[0]->text(), QStringLiteral("导入题目…"));
  window->bankGrid()->actions()[0]->trigger();  // from the grid's right-click menu
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_EQ(gridCount(window->bankGrid(), Operation::Multiplication, 20), 4);

  // An export into a folder is refused with the error box.
  window->chooseExportFile = [&](const QString&, const QString&) {
    return QString::fromStdString(folder.path().string());
  };
  window->exportButton()->click();
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].title, QStringLiteral("错误信息"));
}

TEST_F(BankWindowTest, RestoreListsTheBackupsNewestFirstAndPutsTheChosenOneBack) {
  open();
  const std::vector<int> original = window->shownCounts();
  // The fixture's bank of whole tens is small: every table too small for a sheet is named.
  EXPECT_TRUE(window->tooFewLine()->isVisibleTo(window.get()));
  EXPECT_TRUE(window->tooFewLine()->text().contains(
      QStringLiteral("加法 20以内（%1 道）").arg(original[0])))
      << window->tooFewLine()->text().toStdString();
  ASSERT_GE(original[11], bankedit::kSheetQuestions);  // 乘法 500以内 is not
  EXPECT_FALSE(window->tooFewLine()->text().contains(QStringLiteral("乘法 500以内")));
  // The grid marks the same cells, and says why when pointed at.
  EXPECT_TRUE(window->bankGrid()->item(0, 0)->toolTip().contains(QStringLiteral("重复")));
  EXPECT_TRUE(window->bankGrid()->item(2, 3)->toolTip().isEmpty());
  const std::string first = folder / "first.txt";
  writeFile(first, "1+1\n");
  window->chooseImportFile = [&](const QString&) { return QString::fromStdString(first); };
  window->importButton()->click();  // backup 1: the bank as built
  window->importButton()->click();  // backup 2: the bank after the first import
  ASSERT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  // One question cannot fill a sheet: the grid's line names the table as a teacher does.
  EXPECT_TRUE(window->tooFewLine()->isVisibleTo(window.get()));
  EXPECT_TRUE(window->tooFewLine()->text().contains(QStringLiteral("加法 20以内（1 道）")))
      << window->tooFewLine()->text().toStdString();

  const auto names = backupNames(folder.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(gridCount(window->bankGrid(), Operation::Addition, 20), 1);

  QStringList listed;
  window->chooseBackup = [&](const std::vector<bankedit::BackupFile>& files) {
    for (const auto& f : files) listed << QString::fromStdString(f.name);
    return QString();
  };
  window->restoreButton()->click();
  EXPECT_EQ(listed,
            (QStringList{QString::fromStdString(names[1]), QString::fromStdString(names[0])}));
  EXPECT_EQ(backupNames(folder.path()).size(), 2u);  // cancelled: nothing done

  // Through the dialog a teacher sees: newest at the top; the oldest chosen.
  window = nullptr;
  open();
  QStringList rows;
  watcher.onDialog = [&](QDialog* dialog) {
    auto* list = dialog->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    list->setCurrentRow(list->count() - 1);
    dialog->accept();
  };
  window->restoreButton()->click();
  EXPECT_EQ(watcher.dialogs, 1);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0].contains(QString::fromStdString(names[1]))) << rows[0].toStdString();
  EXPECT_TRUE(rows[1].contains(QString::fromStdString(names[0]))) << rows[1].toStdString();
  // Each says what change it was made before.
  for (const QString& row : rows)
    EXPECT_TRUE(row.contains(QStringLiteral("向 加法 20以内 导入题目前"))) << row.toStdString();
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_EQ(window->shownCounts(), original);
  EXPECT_EQ(rowsInFile(bankPath, "datajia20"), additionCount(20, true));
  EXPECT_EQ(backupNames(folder.path()).size(), 3u);  // the bank before the restore, kept too
  EXPECT_TRUE(window->statusLine()->text().contains(QString::fromStdString(names[0])));
}

TEST_F(BankWindowTest, ABankThatIsNotABankOrIsMissingIsSaidPlainly) {
  // Garbage, a folder, a dangling link where the bank should be: one error box each at start.
  const std::function<void()> wrongs[] = {
      [&] { writeFile(bankPath, std::string(4096, 'x')); },
      [&] { fs::create_directory(bankPath); },
      [&] { fs::create_symlink(folder / "nowhere.db", bankPath); },
  };
  for (const auto& makeWrong : wrongs) {
    fs::remove(bankPath);
    makeWrong();
    watcher.seen.clear();
    window = nullptr;
    open();
    ASSERT_EQ(watcher.seen.size(), 1u) << watcher.seen[1].text.toStdString();
    EXPECT_EQ(watcher.seen[0].title, QStringLiteral("错误信息"));
    EXPECT_EQ(watcher.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(watcher.seen[0].buttons, 1);
    EXPECT_EQ(window->shownCounts(), std::vector<int>(16, -1));
    EXPECT_FALSE(window->exportButton()->isEnabled());
  }
  EXPECT_EQ(readFile(bankPath), "");  // the link still leads nowhere

  // Without a bank, the window says how to make one, and a rebuild makes it.
  fs::remove(bankPath);
  window = nullptr;
  watcher.seen.clear();
  open();
  EXPECT_TRUE(watcher.seen.empty());
  EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("重建题库")));
  window->tensBox()->setChecked(true);
  window->rebuildButton()->click();
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen.back().text.toStdString();
  EXPECT_EQ(rowsInFile(bankPath, "datajia100"), additionCount(100, true));
  EXPECT_EQ(gridCount(window->bankGrid(), Operation::Multiplication, 50),
            multiplicationCount(50, false));
  EXPECT_TRUE(window->exportButton()->isEnabled());
}

// Without its data folder the window offers the rebuild, which makes the folder as any new folder
// is made (the umask applies). Where a file or a link to nothing is in the way, the window says
// so instead, offers no rebuild and makes nothing.
TEST_F(BankWindowTest, AMissingDataFolderIsMadeByTheRebuildItOffers) {
  const fs::path data = folder.path() / "data";
  fs::remove_all(data);
  open();
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("按“重建题库”")));
  ASSERT_TRUE(window->rebuildButton()->isEnabled());
  window->tensBox()->setChecked(true);
  const mode_t umask = ::umask(027);
  window->rebuildButton()->click();
  ::umask(umask);
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_EQ(fs::status(data).permissions(), fs::perms(0750));
  EXPECT_EQ(rowsInFile(bankPath, "datajia100"), additionCount(100, true));
  EXPECT_EQ(gridCount(window->bankGrid(), Operation::Addition, 100), additionCount(100, true));

  const std::function<void()> inTheWay[] = {
      [&] { writeFile(data.string(), "a file"); },
      [&] { fs::create_symlink(folder / "gone", data); },
  };
  for (const auto& putInTheWay : inTheWay) {
    window = nullptr;
    fs::remove_all(data);
    putInTheWay();
    watcher.seen.clear();
    open();
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_FALSE(window->statusLine()->text().contains(QStringLiteral("按“重建题库”")));
    EXPECT_FALSE(window->rebuildButton()->isEnabled());
    window->rebuildBank();
    EXPECT_EQ(watcher.seen.size(), 2u);
    EXPECT_FALSE(fs::is_directory(data));
    EXPECT_FALSE(fs::exists(folder / "gone"));
  }
}

TEST_F(BankWindowTest, OpensTheBankWithThePassPhraseOfTheProgramFoldersSettings) {
  // A bank keyed from another pass phrase, set in morvia.ini as the program reads it.
  writeFile(folder / "morvia.ini", "[passphrases]\nbank=another phrase\n");
  fs::remove(bankPath);
  bankedit::Rules tens;
  tens.tens = true;
  ASSERT_TRUE(bankedit::rebuild(bankedit::Bank{bankPath, bankedit::programBankKey()}, tens).ok);
  open();
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_EQ(gridCount(window->bankGrid(), Operation::Addition, 100), additionCount(100, true));

  // Without the setting, the same file does not open: said, nothing shown, nothing written.
  fs::remove(folder / "morvia.ini");
  const std::string before = readFile(bankPath);
  window = nullptr;
  open();
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(window->shownCounts(), std::vector<int>(16, -1));
  EXPECT_EQ(readFile(bankPath), before);

  // A settings file that cannot be read (a FIFO, which once hung the window) may name another
  // pass phrase: said, and no change is offered under a guessed key.
  ASSERT_EQ(::mkfifo((folder.path() / "morvia.ini").c_str(), 0644), 0);
  window = nullptr;
  watcher.seen.clear();
  open();
  ASSERT_FALSE(watcher.seen.empty());
  EXPECT_TRUE(watcher.seen[0].text.contains(QStringLiteral("设置文件")))
      << watcher.seen[0].text.toStdString();
  EXPECT_FALSE(window->rebuildButton()->isEnabled());
  EXPECT_FALSE(window->importButton()->isEnabled());
  EXPECT_FALSE(window->restoreButton()->isEnabled());
  EXPECT_EQ(readFile(bankPath), before);
}

// A user who may read the program folder but not write it (or not write the bank) is told at once
// and nothing is tried. File modes bind only a user other than root: as root the case runs again
// as nobody.
void checkUnprivileged(const std::string& folder, ModalWatcher& watcher) {
  watcher.seen.clear();
  const std::string before = readFile(folder + "/data/data.db");
  bankwindow::BankWindow window(folder);
  bool asked = false;
  window.chooseImportFile = [&](const QString&) {
    asked = true;
    return QString();
  };
  window.show();
  window.startUp();
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].title, QStringLiteral("错误信息"));
  EXPECT_TRUE(watcher.seen[0].text.contains(QStringLiteral("权限")))
      << watcher.seen[0].text.toStdString();
  EXPECT_FALSE(window.rebuildButton()->isEnabled());
  EXPECT_FALSE(window.importButton()->isEnabled());
  EXPECT_FALSE(window.restoreButton()->isEnabled());
  EXPECT_TRUE(window.exportButton()->isEnabled());    // reading is allowed
  ASSERT_EQ(window.bankGrid()->actions().size(), 2);  // the grid's right-click menu
  EXPECT_FALSE(window.bankGrid()->actions()[0]->isEnabled());
  EXPECT_TRUE(window.bankGrid()->actions()[1]->isEnabled());
  EXPECT_EQ(window.shownCounts()[0], additionCount(20, true));
  window.rebuildBank();
  window.importQuestions();
  window.restoreBackup();
  EXPECT_EQ(watcher.seen.size(), 4u);
  EXPECT_TRUE(watcher.questions.empty());
  EXPECT_FALSE(asked);
  EXPECT_EQ(readFile(folder + "/data/data.db"), before);
}

// XDG_DATA_HOME set for the life of the object, then as it was.
class DataHome {
 public:
  explicit DataHome(const fs::path& folder) {
    if (const char* was = std::getenv("XDG_DATA_HOME")) old_ = was;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~DataHome() {
    if (old_)
      ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }

 private:
  std::optional<std::string> old_;
};

TEST_F(BankWindowTest, AUserWhoMayNotWriteTheProgramFolderIsToldBeforeAnythingIsTried) {
  MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  // A folder she may not write is an installed one: her own bank would go to her data folder,
  // which she may not write either.
  testsupport::ScratchDir data("bankwindow-locked-data");
  fs::permissions(data.path(), write, fs::perm_options::remove);
  const DataHome home(data.path());
  fs::permissions(folder.path(), write, fs::perm_options::remove);
  checkUnprivileged(folder.path().string(), watcher);
  fs::permissions(folder.path(), fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(data.path(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_FALSE(fs::exists(folder.path() / "Backup"));
  EXPECT_TRUE(fs::is_empty(data.path()));

  // The folders may be written, the bank itself not.
  fs::permissions(bankPath, write, fs::perm_options::remove);
  checkUnprivileged(folder.path().string(), watcher);
  EXPECT_FALSE(fs::exists(folder.path() / "Backup"));
}

// Every entry below a folder, to see that nothing there changed.
std::vector<std::string> entriesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(e.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// An installed program folder (the package's marker, and not writable either) used by an ordinary
// user: her first change makes her own bank from the folder's, the window then names and shows
// hers, its backups and their list are in her data folder, and 恢复默认题库 backs hers up,
// removes it and goes back to the folder's. Nothing under the program folder is written.
TEST_F(BankWindowTest, InAnInstalledFolderChangesMakeTheUsersOwnBankAndRestoreDefaultGoesBack) {
  MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  testsupport::ScratchDir data("bankwindow-data-데이터");
  const fs::path own = data.path() / "xdg/morvia/data/data.db";
  const fs::path backups = data.path() / "xdg/morvia/Backup";
  const DataHome home(data.path() / "xdg");
  writeFile(folder / "installed-by-package", folder.path().string() + "\n");
  writeFile(data / "mine.txt", "7+8\n3+4\n");
  const std::string before = readFile(bankPath);
  const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  for (const fs::path& f : {folder.path() / "data", folder.path()})
    fs::permissions(f, write, fs::perm_options::remove);
  const std::vector<std::string> contents = entriesBelow(folder.path());
  const auto label = [this] { return window->bankLabel()->text(); };
  const auto names = [](const fs::path& p) { return QString::fromStdString(p.string()); };

  open();
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_TRUE(label().contains(names(bankPath))) << label().toStdString();
  EXPECT_TRUE(label().contains(names(backups))) << label().toStdString();
  EXPECT_TRUE(window->restoreDefaultButton()->isVisibleTo(window.get()));
  EXPECT_FALSE(window->restoreDefaultButton()->isEnabled());  // she has no bank of her own yet
  ASSERT_TRUE(window->importButton()->isEnabled());

  // Her first change, an import: her bank is the folder's with the imported table.
  window->chooseImportFile = [&](const QString&) { return names(data.path() / "mine.txt"); };
  window->setCurrentTable({Operation::Addition, 20});
  window->importQuestions();
  ASSERT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  ASSERT_TRUE(fs::is_regular_file(own));
  EXPECT_EQ(fs::status(own.parent_path().parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(rowsInFile(own, "datajia20"), 2);
  EXPECT_EQ(rowsInFile(own, "datajian20"), subtractionCount(20, true));
  EXPECT_EQ(window->shownCounts()[0], 2);
  EXPECT_TRUE(label().contains(names(own))) << label().toStdString();
  EXPECT_TRUE(window->restoreDefaultButton()->isEnabled());

  // A rebuild without carrying changes her bank, backed up into her data folder. (The controls
  // opened at the bank's rules, whole tens: the rest back to the defaults.)
  window->tensBox()->setChecked(false);
  window->carryChoice()->setCurrentIndex(2);
  window->rebuildBank();
  ASSERT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_EQ(rowsInFile(own, "datajia20"), noCarryAdditionCount(20));
  EXPECT_EQ(window->shownCounts()[0], noCarryAdditionCount(20));
  EXPECT_EQ(backupNames(backups.parent_path()).size(), 1u);

  // 恢复默认题库: hers is backed up and removed; the window shows the folder's again.
  window->restoreDefaultBank();
  ASSERT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_EQ(watcher.questions.size(), 2u);  // the rebuild's, then this one's
  EXPECT_FALSE(fs::exists(own));
  EXPECT_EQ(window->shownCounts()[0], additionCount(20, true));
  EXPECT_TRUE(label().contains(names(bankPath))) << label().toStdString();
  EXPECT_FALSE(window->restoreDefaultButton()->isEnabled());

  // Her backups are the ones listed; the newest (her bank without carrying) comes back as hers.
  size_t listed = 0;
  window->chooseBackup = [&](const std::vector<bankedit::BackupFile>& files) {
    listed = files.size();
    return QString::fromStdString(files.front().path);
  };
  window->restoreBackup();
  ASSERT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_EQ(listed, 2u);
  EXPECT_EQ(rowsInFile(own, "datajia20"), noCarryAdditionCount(20));
  EXPECT_EQ(window->shownCounts()[0], noCarryAdditionCount(20));

  EXPECT_EQ(readFile(bankPath), before);
  EXPECT_EQ(entriesBelow(folder.path()), contents);
  for (const fs::path& f : {folder.path(), folder.path() / "data"})
    fs::permissions(f, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
