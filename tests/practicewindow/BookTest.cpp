// The teacher's pages on real records: the mistakes book as the store holds it, its sheet and
// answer key in the real sheet control and in a PDF, its questions put into a real bank, the
// progress chart's series, the class view's numbers and its CSV.
#include <gtest/gtest.h>

#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "bankedit/BankEdit.h"
#include "platform/Ui.h"
#include "practicewindow/ClassView.h"
#include "practicewindow/MistakesSheet.h"
#include "practicewindow/MistakesView.h"
#include "practicewindow/PracticeWindow.h"
#include "practicewindow/ProgressView.h"
#include "practicewindow/TeacherPages.h"
#include "sheethost/SheetControl.h"
#include "tests/practicewindow/BookFixture.h"

using namespace practicewindow;
namespace fs = std::filesystem;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// The questions a + b = for a = 1.., b = 1..9: `n` different ones.
std::vector<QString> sums(int n) {
  std::vector<QString> out;
  for (int i = 0; i < n; ++i) out.push_back(QStringLiteral("%1+%2=").arg(i / 9 + 1).arg(i % 9 + 1));
  return out;
}

// Each question answered wrong ("0" is never a sum here).
std::vector<std::pair<QString, QString>> allWrong(const std::vector<QString>& questions) {
  std::vector<std::pair<QString, QString>> out;
  for (const QString& question : questions) out.emplace_back(question, q("0"));
  return out;
}

// Catches the error boxes a view would show.
struct Boxes {
  std::vector<std::string> shown;
  Boxes() {
    platform::setMessageHandler([this](const std::string& text, const std::string&) {
      shown.push_back(platform::gbkToUtf8(text));
    });
  }
  ~Boxes() { platform::setMessageHandler(nullptr); }
};

// A portable program folder: the staged template and a small bank of its own.
void makeProgramFolder(const std::string& folder) {
  fs::create_directories(folder + "/data");
  fs::copy_file(testsupport::stageFolder() + "/muban.qtm", folder + "/muban.qtm");
  const bankedit::Outcome made = bankedit::rebuild(
      {folder + "/data/data.db"}, {bankedit::Choice::Any, bankedit::Choice::Any, true, true});
  ASSERT_TRUE(made.ok) << made.message;
}

// A bank table's questions, one a line as the export writes them.
std::set<std::string> tableRows(const bankedit::Bank& bank, const char* table,
                                const std::string& file) {
  const bankedit::Outcome out = bankedit::exportQuestions(bank, table, file);
  EXPECT_TRUE(out.ok) << out.message;
  std::set<std::string> rows;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) rows.insert(line);
  return rows;
}

}  // namespace

TEST_F(BookFixture, TheBookShowsWhatTheStoreHolds) {
  const auto ann = pupil("安安"), bo = pupil("博博");
  practise(ann, {{q("12+7="), q("18")}, {q("6×3="), q("17")}, {q("20-5="), q("15")}});
  practise(ann, {{q("12+7="), q("19")}, {q("7÷2="), q("3")}});
  practise(bo, {{q("9+9="), q("17")}});
  MistakesView view(store, testsupport::stageFolder());
  int practised = 0;
  QObject::connect(&view, &MistakesView::practiseMistakes,
                   [&](std::int64_t p) { practised = static_cast<int>(p); });

  for (const std::int64_t who : {ann, bo}) {
    view.showPupil(who);
    const std::vector<practice::Mistake> book = store.mistakes(who);
    QTableWidget* t = view.bookTable();
    ASSERT_EQ(t->rowCount(), static_cast<int>(book.size()));
    for (int row = 0; row < t->rowCount(); ++row) {
      const practice::Mistake& m = book[static_cast<std::size_t>(row)];
      EXPECT_EQ(t->item(row, 0)->text(), m.question);
      EXPECT_EQ(t->item(row, 1)->text(), m.expected);
      EXPECT_EQ(t->item(row, 2)->text(), QString::number(m.timesWrong));
      EXPECT_EQ(t->item(row, 3)->text(), QStringLiteral("还要做对 %1 次").arg(m.rightNeeded));
    }
  }
  // 安安's book: 12+7 once right since (one more to go), 6×3 and 7÷2 two more each.
  view.showPupil(ann);
  std::map<QString, QString> needed;
  for (int row = 0; row < view.bookTable()->rowCount(); ++row)
    needed[view.bookTable()->item(row, 0)->text()] = view.bookTable()->item(row, 3)->text();
  EXPECT_EQ(needed, (std::map<QString, QString>{{q("12+7="), q("还要做对 1 次")},
                                                {q("6×3="), q("还要做对 2 次")},
                                                {q("7÷2="), q("还要做对 2 次")}}));
  // 练错题 asks the window to practise the shown pupil's book.
  for (QPushButton* b : view.findChildren<QPushButton*>())
    if (b->text() == q("练错题")) b->click();
  EXPECT_EQ(practised, ann);

  // The shown pupil removed meanwhile: the book shown is another's, never his old one.
  view.showPupil(bo);
  ASSERT_TRUE(store.removePupil(bo));
  view.refresh();
  EXPECT_EQ(view.shownPupil(), ann);
  EXPECT_EQ(view.pupilList()->count(), 1);
  EXPECT_EQ(view.bookTable()->rowCount(), static_cast<int>(store.mistakes(ann).size()));
}

// The sheet holds exactly the ticked pupils' mistakes, each once, and its key their right answers.
TEST_F(BookFixture, TheSheetHoldsTheMistakesAndTheKeyTheirAnswers) {
  struct Case {
    int mistakes;   // of the first pupil; the second shares one and adds one
    int sheetRows;  // 36 rows a hundred cells
    int leftOut;
  };
  const Case cases[] = {{3, 36, 0}, {150, 72, 0}, {1001, 360, 2}};
  Boxes boxes;
  QWidget parent;
  sheethost::SheetControl sheet;
  ASSERT_NE(sheet.CreateControl(&parent, 0, 0, 737, 520, 0), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mistakes);
    const auto first = pupil(("甲" + std::to_string(c.mistakes)).c_str());
    const auto second = pupil(("乙" + std::to_string(c.mistakes)).c_str());
    const std::vector<QString> mine = sums(c.mistakes);
    for (std::size_t at = 0; at < mine.size(); at += 100)  // practices of 100 questions at most
      practise(first, allWrong({mine.begin() + static_cast<std::ptrdiff_t>(at),
                                mine.begin() +
                                    static_cast<std::ptrdiff_t>(std::min(at + 100, mine.size()))}));
    practise(second, allWrong({mine.front(), q("6×3=")}));

    const MistakesToPrint toPrint = mistakesOf(store, {first, second});
    std::set<QString> expectedSet(mine.begin(), mine.end());
    expectedSet.insert(q("6×3="));
    const int all = static_cast<int>(expectedSet.size());
    EXPECT_EQ(static_cast<int>(toPrint.questions.size()), std::min(all, kMostOnASheet));
    EXPECT_EQ(toPrint.leftOut, c.leftOut);
    EXPECT_EQ(leftOutWords(toPrint).isEmpty(), c.leftOut == 0);
    EXPECT_EQ(std::set<QString>(toPrint.questions.begin(), toPrint.questions.end()).size(),
              toPrint.questions.size());

    QString why;
    ASSERT_TRUE(fillSheet(sheet, toPrint.questions, testsupport::stageFolder(), why))
        << why.toStdString();
    EXPECT_EQ(sheet.rows(), c.sheetRows);
    std::map<QString, QString> answerOf;
    for (const auto who : {first, second})
      for (const practice::Mistake& m : store.mistakes(who)) answerOf[m.question] = m.expected;
    sheetgen::AnswerKey key;
    key.Toggle(sheet, static_cast<int>(toPrint.questions.size()));
    const int n = static_cast<int>(toPrint.questions.size());
    for (int i = 1; i <= n; ++i) {
      const sheetgen::CellPos cell = sheetgen::QuestionCell(i);
      const QString shown =
          platform::gbkToQString(sheet.DoGetPageCellString(cell.col, cell.row, 0));
      ASSERT_EQ(shown, toPrint.questions[static_cast<std::size_t>(i - 1)]) << i;
      ASSERT_TRUE(expectedSet.count(shown)) << i;
      ASSERT_EQ(platform::gbkToQString(sheet.DoGetPageCellValue(cell.col + 1, cell.row, 0)),
                answerOf[shown])
          << i;
    }
    // The cells after the mistakes stay empty, key and all.
    if (const sheetgen::CellPos after = sheetgen::QuestionCell(n + 1); after.col >= 0) {
      EXPECT_EQ(sheet.DoGetPageCellString(after.col, after.row, 0), "");
      EXPECT_EQ(sheet.DoGetPageCellValue(after.col + 1, after.row, 0), "");
    }
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// 存为 PDF: the sheet, then its key, in one file under a name GBK cannot hold; never over the
// records or anything that is not a file.
TEST_F(BookFixture, ThePdfHoldsTheSheetAndItsKeyAndNeverReplacesTheRecords) {
  const auto ann = pupil("安安");
  practise(ann, {{q("12+7="), q("18")}, {q("6×3="), q("17")}, {q("7÷2="), q("3")}});
  const std::vector<QString> questions = mistakesOf(store, {ann}).questions;
  QWidget parent;
  sheethost::SheetControl sheet;
  ASSERT_NE(sheet.CreateControl(&parent, 0, 0, 737, 520, 0), nullptr);

  const std::string pdf = dir / "错题 😀.pdf";
  const QString why =
      savePdf(sheet, questions, testsupport::stageFolder(), pdf, {dir / "practice.db"});
  ASSERT_TRUE(why.isEmpty()) << why.toStdString();
  ASSERT_EQ(testsupport::pdfPages(pdf), 2);
  const std::string page1 = testsupport::pdfText(pdf, 1, 1),
                    page2 = testsupport::pdfText(pdf, 2, 2);
  for (const practice::Mistake& m : store.mistakes(ann)) {
    EXPECT_NE(page1.find(m.question.toStdString()), std::string::npos) << page1;
    EXPECT_NE(page2.find(m.expected.toStdString()), std::string::npos) << page2;
  }
  EXPECT_EQ(page1.find("3.5"), std::string::npos);  // the sheet itself has no answers

  fs::create_directory(dir / "folder.pdf");
  for (const std::string& refused : {dir / "practice.db", dir / "folder.pdf"}) {
    SCOPED_TRACE(refused);
    const std::string before = fs::is_regular_file(refused) ? testsupport::readFile(refused) : "";
    EXPECT_FALSE(
        savePdf(sheet, questions, testsupport::stageFolder(), refused, {dir / "practice.db"})
            .isEmpty());
    if (!before.empty()) {
      EXPECT_EQ(testsupport::readFile(refused), before);
    }
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder.pdf"));
}

// From the book into a bank table in one step: a backup first; the table's own operation goes in,
// the rest is named; a refused import leaves the bank as it was.
TEST_F(BookFixture, MistakesGoIntoABankTableWithItsBackup) {
  const std::string folder = dir / "program";
  makeProgramFolder(folder);
  const auto ann = pupil("安安"), bo = pupil("博博");
  practise(ann, {{q("12+7="), q("18")}, {q("6×3="), q("17")}, {q("3+4-2="), q("4")}});
  practise(bo, {{q("9+9="), q("17")}});
  const bankedit::Bank bank = bankedit::changedBank(platform::bankPlace(folder));
  const std::string bankFile = folder + "/data/data.db";
  ASSERT_EQ(bank.path, bankFile);
  const std::set<std::string> before = tableRows(bank, "datajia20", dir / "before.txt");

  Boxes boxes;
  MistakesView view(store, folder);
  view.refresh();
  for (int i = 0; i < view.pupilList()->count(); ++i)
    view.pupilList()->item(i)->setCheckState(Qt::Checked);
  view.tableChoice()->setCurrentText(q("加法 20以内"));
  view.putIntoBank();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
  std::set<std::string> grown = before;
  grown.insert({"12+7", "9+9"});
  EXPECT_EQ(tableRows(bank, "datajia20", dir / "after.txt"), grown);
  const auto made = bankedit::backups(bank.backupsFolder());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(view.status()->text().contains(QString::fromStdString(made[0].path)))
      << view.status()->text().toStdString();
  EXPECT_TRUE(view.status()->text().contains(q("6×3"))) << view.status()->text().toStdString();
  EXPECT_TRUE(view.status()->text().contains(q("3+4-2")));

  // No division among the mistakes: refused, the bank untouched, no backup.
  const std::string bytes = testsupport::readFile(bankFile);
  const MistakesImport none = importMistakes(bank, {questionbank::Operation::Division, 20},
                                             mistakesOf(store, {ann, bo}).questions);
  EXPECT_FALSE(none.outcome.ok);
  EXPECT_EQ(none.notOfTheTable.size(), 4);
  EXPECT_EQ(testsupport::readFile(bankFile), bytes);
  EXPECT_EQ(bankedit::backups(bank.backupsFolder()).size(), 1u);
  EXPECT_FALSE(importWords(none, {questionbank::Operation::Division, 20}).isEmpty());

  // 存为 PDF over the bank in use is refused and the bank stays as it was.
  boxes.shown.clear();
  view.choosePdf = [&] { return QFile::decodeName(bankFile.c_str()); };
  view.saveAsPdf();
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(testsupport::readFile(bankFile), bytes);
}

TEST_F(BookFixture, TheChartHoldsEachFinishedPractice) {
  const auto ann = pupil("安安");
  practise(ann, {{q("1+1="), q("2")}, {q("2+2="), q("4")}}, 30);
  practise(ann, {{q("1+1="), q("2")}, {q("2+2="), q("5")}}, 60);
  practise(ann, {{q("1+1="), q("3")}, {q("2+2="), q("5")}, {q("3+3="), q("6")}}, 90);
  // A practice cut short is not a point.
  store.beginPractice(ann, practice::Kind::Draw, {});
  ProgressView view(store);
  view.resize(800, 500);
  view.showPupil(ann);
  const std::vector<practice::ProgressPoint> points = store.progress(ann);
  ASSERT_EQ(points.size(), 3u);
  ASSERT_EQ(view.scores()->count(), 3);
  ASSERT_EQ(view.speeds()->count(), 3);
  for (int i = 0; i < 3; ++i) {
    const practice::ProgressPoint& p = points[static_cast<std::size_t>(i)];
    EXPECT_EQ(view.scores()->at(i), QPointF(p.when.toMSecsSinceEpoch(), p.score));
    EXPECT_EQ(view.speeds()->at(i), QPointF(p.when.toMSecsSinceEpoch(), p.perMinute));
  }
  EXPECT_EQ(view.scores()->at(0).y(), 100);
  EXPECT_EQ(view.scores()->at(1).y(), 50);
  EXPECT_EQ(view.speeds()->at(0).y(), 4);  // two answers in half a minute
}

TEST_F(BookFixture, TheClassViewsNumbersAndItsCsv) {
  const auto ann = pupil("安安"), bo = pupil("博博");
  pupil("晨晨");                                                    // no practice yet
  practise(ann, {{q("12+7="), q("19")}, {q("2+2="), q("4")}}, 60);  // 100, 2 a minute
  practise(ann, {{q("12+7="), q("18")}, {q("2+2="), q("4")}}, 30);  // 50, 4 a minute
  practise(bo, {{q("12+7="), q("17")}, {q("5+5="), q("9")}}, 120);  // 0, 1 a minute
  ClassView view(store);
  view.refresh();
  QTableWidget* t = view.pupilTable();
  ASSERT_EQ(t->rowCount(), 3);
  std::map<QString, QStringList> rows;
  for (int r = 0; r < 3; ++r) {
    QStringList cells;
    for (int c = 2; c < t->columnCount(); ++c) cells << t->item(r, c)->text();
    rows[t->item(r, 0)->text()] = cells;
  }
  EXPECT_EQ(rows[q("安安")], (QStringList{q("50"), q("2"), q("75.0"), q("3.0")}));
  EXPECT_EQ(rows[q("博博")], (QStringList{q("0"), q("1"), q("0.0"), q("1.0")}));
  EXPECT_EQ(rows[q("晨晨")], (QStringList{QString(), q("0"), QString(), QString()}));
  // 12+7 is the class's most wrong: twice, by two pupils.
  ASSERT_GE(view.wrongTable()->rowCount(), 2);
  EXPECT_EQ(view.wrongTable()->item(0, 0)->text(), q("12+7="));
  EXPECT_EQ(view.wrongTable()->item(0, 1)->text(), q("19"));
  EXPECT_EQ(view.wrongTable()->item(0, 2)->text(), q("2"));
  EXPECT_EQ(view.wrongTable()->item(0, 3)->text(), q("2"));

  for (const bool answersToo : {false, true}) {
    const std::string csv = dir / (answersToo ? "每道题.csv" : "练习.csv");
    view.choosePath = [&](bool) { return QFile::decodeName(csv.c_str()); };
    view.exportCsv(answersToo);
    const std::string bytes = testsupport::readFile(csv);
    ASSERT_GE(bytes.size(), 3u) << view.status()->text().toStdString();
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("博博"), std::string::npos);
    EXPECT_EQ(bytes.find("12+7=") != std::string::npos, answersToo);
  }
}

// In the window: the pages beside 练习, each read when opened, and 练错题 from the book starts the
// practice of that pupil's mistakes.
TEST_F(BookFixture, TheWindowsBookPagePractisesThePupilsMistakes) {
  const auto ann = pupil("安安");
  pupil("博博");
  practise(ann, {{q("12+7="), q("18")}, {q("6×3="), q("17")}, {q("20-5="), q("15")}});
  practicewindow::PracticeWindow window(testsupport::stageFolder(), dir / "practice.db");
  practicewindow::addTeacherPages(window, testsupport::stageFolder());
  window.show();
  QTabWidget* tabs = window.pages();
  QStringList titles;
  for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
  EXPECT_EQ(titles, (QStringList{q("练习"), q("错题本"), q("进步"), q("全班")}));

  // A mistake made after the window opened is there when the book is opened.
  practise(ann, {{q("7÷2="), q("3")}});
  auto* book = qobject_cast<MistakesView*>(tabs->widget(1));
  ASSERT_NE(book, nullptr);
  tabs->setCurrentIndex(1);
  book->showPupil(ann);
  ASSERT_EQ(book->bookTable()->rowCount(), 3);
  for (QPushButton* b : book->findChildren<QPushButton*>())
    if (b->text() == q("练错题")) b->click();
  EXPECT_EQ(tabs->currentIndex(), 0);
  ASSERT_EQ(window.page(), practicewindow::PracticeWindow::Page::Question);
  ASSERT_NE(window.session(), nullptr);
  std::set<QString> asked;
  for (const auto& item : window.session()->items()) asked.insert(item.question.text);
  EXPECT_EQ(asked, (std::set<QString>{q("12+7="), q("6×3="), q("7÷2=")}));
  EXPECT_EQ(window.currentPupil()->id, ann);
}
