// The practice window driven offscreen as a pupil drives it: on the keyboard and on the number
// pad, with a clock the test moves, on the real bank of the stage folder and real records in a
// folder whose name GBK cannot hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <memory>

#include "platform/CodePage.h"
#include "practice/Store.h"
#include "practicewindow/PracticeWindow.h"
#include "questionbank/Database.h"
#include "sheetgen/PracticeSheet.h"
#include "tests/support/App.h"
#include "tests/support/Run.h"
#include "tests/support/Unprivileged.h"

namespace fs = std::filesystem;
using practicewindow::PracticeWindow;
using Page = PracticeWindow::Page;

namespace {

// A wrong answer to a question whose right answer is `expected`.
QString wrongAnswer(const QString& expected) {
  return QString::number(expected.toDouble() + 1, 'g', 12);
}

class PracticeWindowTest : public testing::Test {
 protected:
  QApplication& qt = testsupport::application();
  testsupport::ScratchDir scratch{"practicewindow-练习 한"};
  std::string storePath = scratch / "记录/practice.db";
  double now = 1000;  // the clock the window reads, in seconds
  std::optional<QString> nextName;
  bool answerYes = true;
  QStringList asked;
  std::unique_ptr<PracticeWindow> window;

  void open(const std::string& programFolder = testsupport::stageFolder()) {
    window = std::make_unique<PracticeWindow>(programFolder, storePath, [this] { return now; });
    window->askText = [this](const QString&, const QString&, const QString&) { return nextName; };
    window->askYesNo = [this](const QString& q) {
      asked << q;
      return answerYes;
    };
    window->show();
    QApplication::processEvents();
  }
  // A pupil added as a user adds one, with `options` chosen in the controls.
  void addPupil(const QString& name, int count, bool atOnce, const QString& ops = "加减") {
    nextName = name;
    ASSERT_TRUE(window->addPupil()) << window->statusLine()->text().toStdString();
    window->countChoice()->setCurrentIndex(window->countChoice()->findData(count));
    for (int op = 0; op < 4; ++op)
      window->operationBox(op)->setChecked(ops.contains(QStringLiteral("加减乘除")[op]));
    (atOnce ? window->atOnceButton() : window->atEndButton())->setChecked(true);
  }
  QString current() const {
    const auto* s = window->session();
    return s->item(s->position()).question.expected;
  }
  // Types on the number pad, key by key.
  void tapKeys(const QString& text) {
    for (QChar c : text) {
      QPushButton* key = window->padKey(QString(c));
      ASSERT_NE(key, nullptr) << QString(c).toStdString();
      QTest::mouseClick(key, Qt::LeftButton);
    }
  }
  void waitForQuestion(int position) {
    QTRY_COMPARE_WITH_TIMEOUT(window->session()->position(), position, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(
        window->page() != Page::Question ||
            window->progressLabel()->text().startsWith(QString::number(position) + " /"),
        5000);
  }
};

// Checks the end screen and the records against what was answered: `given[i]` for question i+1,
// right when `right[i]`.
void checkEnd(PracticeWindow& w, const std::vector<QString>& given, const std::vector<bool>& right,
              const QString& time, const QString& speed) {
  ASSERT_EQ(w.page(), Page::End);
  int rights = 0;
  for (bool r : right) rights += r;
  EXPECT_EQ(w.scoreLabel()->text(),
            QStringLiteral("得分 %1").arg(100 * rights / int(right.size())));
  EXPECT_EQ(w.timeLabel()->text(), QStringLiteral("用时 ") + time);
  EXPECT_EQ(w.speedLabel()->text(), QStringLiteral("每分钟 %1 题").arg(speed));
  QTableWidget* t = w.endTable();
  ASSERT_EQ(t->rowCount(), int(given.size()));
  const auto answers = w.store().answers(*w.practiceId());
  ASSERT_EQ(answers.size(), given.size());
  for (int r = 0; r < t->rowCount(); ++r) {
    SCOPED_TRACE(r);
    const auto& a = answers[size_t(r)];
    EXPECT_EQ(t->item(r, 0)->text(), a.question);
    EXPECT_EQ(t->item(r, 1)->text(), given[size_t(r)]);
    EXPECT_EQ(t->item(r, 2)->text(), a.expected);
    // Wrong ones carry a mark as well as a colour.
    EXPECT_EQ(t->item(r, 3)->text().contains(QStringLiteral("✗")), !right[size_t(r)]);
    EXPECT_EQ(t->item(r, 0)->background().style() != Qt::NoBrush, !right[size_t(r)]);
    EXPECT_EQ(a.given.value_or("(none)"), given[size_t(r)]);
    EXPECT_EQ(a.right, right[size_t(r)]);
  }
  const auto record = w.store().practiceRecord(*w.practiceId());
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->finished);
  EXPECT_EQ(record->right, rights);
}

TEST_F(PracticeWindowTest, KeyboardPracticeWithPauseMarksAndTimesIt) {
  open();
  addPupil(QStringLiteral("小明"), 10, /*atOnce=*/true);
  window->setFeedbackMilliseconds(30);
  ASSERT_TRUE(window->startPractice()) << window->statusLine()->text().toStdString();
  ASSERT_EQ(window->page(), Page::Question);
  QLineEdit* edit = window->answerEdit();
  EXPECT_EQ(window->progressLabel()->text(), QStringLiteral("1 / 10"));

  // Enter on nothing typed does nothing, and letters are not taken.
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClicks(edit, "ab");
  EXPECT_EQ(window->session()->position(), 1);
  EXPECT_FALSE(window->store().answers(*window->practiceId())[0].given);

  std::vector<QString> given;
  std::vector<bool> right;
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    now += 3;
    const QString expected = current();
    // Right in value though not as shown ("12.0" for 12), wrong, or right after a Backspace.
    QString typed = n % 3 == 0   ? wrongAnswer(expected)
                    : n % 3 == 1 ? expected + (expected.contains('.') ? "0" : ".0")
                                 : expected;
    if (n % 3 == 2) {
      QTest::keyClicks(edit, "9");
      QTest::keyClick(edit, Qt::Key_Backspace);
    }
    QTest::keyClicks(edit, typed);
    EXPECT_EQ(edit->text(), typed);
    if (n == 5) {  // a pause: the question hidden, the clock stopped and kept, then on again
      QTest::keyClick(edit, Qt::Key_Escape);
      ASSERT_EQ(window->page(), Page::Paused);
      EXPECT_FALSE(window->questionLabel()->isVisible());
      const double kept = window->store().practiceRecord(*window->practiceId())->seconds;
      EXPECT_DOUBLE_EQ(kept, 19);
      now += 600;
      QTest::keyClick(window->continueButton()->parentWidget(), Qt::Key_Return);
      ASSERT_EQ(window->page(), Page::Question);
      EXPECT_TRUE(window->questionLabel()->isVisible());
      EXPECT_EQ(edit->text(), typed);
    }
    QTest::keyClick(edit, Qt::Key_Enter);
    given.push_back(typed);
    right.push_back(n % 3 != 0);
    if (n < 10) {
      // Right or wrong is shown at once, with the right answer when wrong.
      EXPECT_EQ(window->feedbackLabel()->text(),
                n % 3 ? QStringLiteral("✓ 对了") : QStringLiteral("✗ 不对，应该是 ") + expected);
      now += 1;  // while it is shown: 用时, but not the next question's seconds
      waitForQuestion(n + 1);
      EXPECT_EQ(window->progressLabel()->text(), QStringLiteral("%1 / 10").arg(n + 1));
    }
  }
  QTRY_COMPARE_WITH_TIMEOUT(window->page(), Page::End, 5000);
  // 30 seconds of answering and 9 of right or wrong shown (the pause left out), 10 answers:
  // 15.4 a minute; 7 right of 10.
  checkEnd(*window, given, right, "00:39", "15.4");
  const auto answers = window->store().answers(*window->practiceId());
  for (const auto& a : answers) EXPECT_DOUBLE_EQ(a.seconds, 3);
  EXPECT_DOUBLE_EQ(window->store().practiceRecord(*window->practiceId())->seconds, 39);
}

TEST_F(PracticeWindowTest, NumberPadPracticeShownOnlyAtTheEnd) {
  open();
  addPupil(QStringLiteral("小红"), 10, /*atOnce=*/false, "加减乘除");
  ASSERT_TRUE(window->startPractice()) << window->statusLine()->text().toStdString();
  std::vector<QString> given;
  std::vector<bool> right;
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    now += n;  // 1 + 2 + ... + 10 = 55 seconds
    const QString expected = current();
    const QString typed = n <= 2 ? wrongAnswer(expected) : expected;
    tapKeys("5");
    QTest::mouseClick(window->padKey(QStringLiteral("⌫")), Qt::LeftButton);
    QTest::mouseClick(window->padKey(QStringLiteral("确定")), Qt::LeftButton);  // nothing typed
    ASSERT_EQ(window->session()->position(), n);
    tapKeys(typed);
    EXPECT_EQ(window->answerEdit()->text(), typed);
    QTest::mouseClick(window->padKey(QStringLiteral("确定")), Qt::LeftButton);
    // Nothing is said until the end.
    EXPECT_EQ(window->feedbackLabel()->text(), QString());
    given.push_back(typed);
    right.push_back(n > 2);
  }
  // 10 answers in 55 s: 10.9 a minute.
  checkEnd(*window, given, right, "00:55", "10.9");
}

TEST_F(PracticeWindowTest, TheRightAnswerIsTheAnswerKeysValue) {
  open();
  addPupil(QStringLiteral("小刚"), 100, true, "加减乘除");
  for (int operands : {2, 3, 4}) {
    window->operandChoice()->setCurrentIndex(operands - 2);
    ASSERT_TRUE(window->startPractice()) << window->statusLine()->text().toStdString();
    for (const auto& item : window->session()->items())
      ASSERT_EQ(item.question.expected,
                sheetgen::AnswerOf(platform::gbk(item.question.text.toStdString())))
          << item.question.text.toStdString();
    EXPECT_EQ(window->session()->count(), 100);
    answerYes = true;
    window->close();  // cut short: asked first, left unfinished
    EXPECT_EQ(asked.size(), operands - 1);
    const auto record = window->store().practiceRecord(*window->practiceId());
    EXPECT_FALSE(record->finished);
    EXPECT_EQ(record->options.operands, operands);
    open();
  }
}

TEST_F(PracticeWindowTest, CuttingAPracticeShortIsAskedFirst) {
  open();
  addPupil(QStringLiteral("小明"), 10, false);
  ASSERT_TRUE(window->startPractice());
  QTest::keyClicks(window->answerEdit(), current());
  QTest::keyClick(window->answerEdit(), Qt::Key_Return);
  answerYes = false;
  EXPECT_FALSE(window->close());
  EXPECT_EQ(window->page(), Page::Question);
  answerYes = true;
  EXPECT_TRUE(window->close());
  ASSERT_EQ(asked.size(), 2);
  const auto record = window->store().practiceRecord(*window->practiceId());
  EXPECT_FALSE(record->finished);
  EXPECT_EQ(record->answered, 1);
  EXPECT_EQ(record->questions, 2);
}

TEST_F(PracticeWindowTest, PupilsAndTheirOptions) {
  open();
  EXPECT_FALSE(window->mistakesButton()->isEnabled());
  addPupil(QStringLiteral("甲"), 30, false, "乘");
  window->rangeChoice()->setCurrentIndex(2);
  addPupil(QStringLiteral("乙"), 50, true, "加除");
  nextName = QStringLiteral("甲");  // a name already there is refused, in words
  EXPECT_FALSE(window->addPupil());
  EXPECT_FALSE(window->statusLine()->text().isEmpty());

  open();  // the last chosen comes back, with his options
  ASSERT_EQ(window->currentPupil()->name, QStringLiteral("乙"));
  auto o = window->shownOptions();
  EXPECT_EQ(o.count, 50);
  EXPECT_EQ(o.ops, QStringLiteral("加除"));
  EXPECT_TRUE(o.feedbackAtOnce);
  window->pupilList()->setCurrentRow(0);
  o = window->shownOptions();
  EXPECT_EQ(o.count, 30);
  EXPECT_EQ(o.range, 100);
  EXPECT_EQ(o.ops, QStringLiteral("乘"));
  EXPECT_FALSE(o.feedbackAtOnce);

  nextName = QStringLiteral("  丙 ");
  EXPECT_TRUE(window->renamePupil());
  EXPECT_EQ(window->pupilList()->item(0)->text(), QStringLiteral("丙"));
  answerYes = false;
  EXPECT_FALSE(window->removePupil());
  EXPECT_EQ(window->pupilList()->count(), 2);
  answerYes = true;
  EXPECT_TRUE(window->removePupil());
  ASSERT_EQ(window->pupilList()->count(), 1);
  EXPECT_EQ(window->pupilList()->item(0)->text(), QStringLiteral("乙"));
  EXPECT_EQ(asked.size(), 2);
}

TEST_F(PracticeWindowTest, WrongAnswersComeBackAsMistakesPractice) {
  open();
  addPupil(QStringLiteral("小明"), 10, false);
  EXPECT_FALSE(window->mistakesButton()->isEnabled());
  EXPECT_TRUE(window->mistakesNote()->text().contains(QStringLiteral("空")));
  ASSERT_TRUE(window->startPractice());
  QStringList wrong;
  for (int n = 1; n <= 10; ++n) {
    const QString expected = current();
    const bool bad = n <= 3;
    if (bad) wrong << window->session()->item(n).question.text;
    QTest::keyClicks(window->answerEdit(), bad ? wrongAnswer(expected) : expected);
    QTest::keyClick(window->answerEdit(), Qt::Key_Return);
  }
  ASSERT_EQ(window->page(), Page::End);
  ASSERT_TRUE(window->endMistakesButton()->isEnabled());
  QTest::mouseClick(window->endMistakesButton(), Qt::LeftButton);
  ASSERT_EQ(window->page(), Page::Question);
  QStringList practised;
  for (const auto& item : window->session()->items()) practised << item.question.text;
  wrong.removeDuplicates();
  practised.sort();
  wrong.sort();
  EXPECT_EQ(practised, wrong);
  EXPECT_EQ(window->store().practiceRecord(*window->practiceId())->kind, practice::Kind::Mistakes);

  // A sign or a point alone is no answer: Enter does nothing, as with nothing typed.
  for (const char* alone : {"-", ".", "-."}) {
    QTest::keyClicks(window->answerEdit(), alone);
    QTest::keyClick(window->answerEdit(), Qt::Key_Return);
    EXPECT_EQ(window->session()->position(), 1) << alone;
    window->answerEdit()->clear();
  }
  // All of the book right: the practice is out of the book's questions, not the pupil's ten.
  const int count = window->session()->count();
  for (int n = 1; n <= count; ++n) {
    QTest::keyClicks(window->answerEdit(), current());
    QTest::keyClick(window->answerEdit(), Qt::Key_Return);
  }
  ASSERT_EQ(window->page(), Page::End);
  EXPECT_EQ(window->scoreLabel()->text(), QStringLiteral("得分 100"));
  const auto record = window->store().practiceRecord(*window->practiceId());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->options.count, count);
  EXPECT_EQ(record->score(), 100);
  EXPECT_EQ(window->store().progress(window->currentPupil()->id).back().score, 100);
}

// While the window waits, the questions of the options shown are drawn ahead: 开始练习 then asks
// the bank nothing. A change of options draws again for them, and a click that comes while the
// draw ahead runs starts the practice once it is done, with the options of the click.
TEST_F(PracticeWindowTest, TheDrawIsMadeAheadForTheOptionsShown) {
  std::vector<std::string> selects;
  std::function<void()> duringDraw;
  questionbank::setStatementObserver([&](const std::string& sql) {
    if (sql.rfind("select *", 0) != 0) return;
    selects.push_back(sql);
    if (duringDraw) std::exchange(duringDraw, nullptr)();
  });
  struct Unobserve {
    ~Unobserve() { questionbank::setStatementObserver(nullptr); }
  } unobserve;
  open();
  addPupil(QStringLiteral("安安"), 10, false, QStringLiteral("加"));
  QTRY_VERIFY_WITH_TIMEOUT(!selects.empty(), 5000);  // drawn ahead for 10 加
  QApplication::processEvents();
  selects.clear();
  ASSERT_TRUE(window->startPractice());
  EXPECT_TRUE(selects.empty()) << selects.front();
  EXPECT_EQ(window->session()->count(), 10);
  for (const auto& item : window->session()->items())
    EXPECT_TRUE(item.question.text.contains('+')) << item.question.text.toStdString();
  ASSERT_TRUE(window->quitPractice());

  // 20 减 chosen: the next start has 20 subtraction questions, however the draws fell.
  window->countChoice()->setCurrentIndex(window->countChoice()->findData(20));
  window->operationBox(1)->setChecked(true);
  window->operationBox(0)->setChecked(false);
  // The click comes while the draw ahead for these options runs.
  selects.clear();
  duringDraw = [&] {
    EXPECT_FALSE(window->startPractice());  // not yet: it waits for the draw
  };
  QTRY_VERIFY_WITH_TIMEOUT(window->page() == Page::Question, 5000);
  EXPECT_EQ(window->session()->count(), 20);
  for (const auto& item : window->session()->items())
    EXPECT_TRUE(item.question.text.contains('-')) << item.question.text.toStdString();
  EXPECT_FALSE(duringDraw);  // the click did come during a draw
}

TEST_F(PracticeWindowTest, QuestionFontIsLargeAndGrowsWithTheWindow) {
  open();
  addPupil(QStringLiteral("小明"), 10, true);
  ASSERT_TRUE(window->startPractice());
  const int atDefault = window->questionLabel()->font().pointSize();
  EXPECT_GE(atDefault, 48);
  window->resize(window->width() * 2, window->height() * 2);
  QApplication::processEvents();
  EXPECT_GT(window->questionLabel()->font().pointSize(), atDefault);
}

// Without a bank the window says so and still practises the mistakes book; without records it
// says so and still practises, unrecorded.
TEST_F(PracticeWindowTest, WhatItCannotOpenItSaysAndGoesOn) {
  open();
  addPupil(QStringLiteral("小明"), 10, false);
  ASSERT_TRUE(window->startPractice());
  QTest::keyClicks(window->answerEdit(), wrongAnswer(current()));
  QTest::keyClick(window->answerEdit(), Qt::Key_Return);
  answerYes = true;
  window->close();

  testsupport::ScratchDir noBank("practicewindow-nobank");
  open(noBank.path().string());
  EXPECT_FALSE(window->startPractice());
  EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("题库")))
      << window->statusLine()->text().toStdString();
  EXPECT_EQ(window->page(), Page::Home);
  ASSERT_TRUE(window->mistakesButton()->isEnabled());
  EXPECT_TRUE(window->startMistakes());
  EXPECT_EQ(window->session()->count(), 1);
  window->close();

  // A folder where the records' file should be: said, and practice goes on unrecorded.
  storePath = scratch / "folder";
  fs::create_directories(storePath);
  open();
  EXPECT_FALSE(window->recording());
  EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("不会记下来")))
      << window->statusLine()->text().toStdString();
  window->atEndButton()->setChecked(true);
  ASSERT_TRUE(window->startPractice()) << window->statusLine()->text().toStdString();
  for (int n = 1; n <= window->session()->count(); ++n) {
    QTest::keyClicks(window->answerEdit(), current());
    QTest::keyClick(window->answerEdit(), Qt::Key_Return);
  }
  EXPECT_EQ(window->page(), Page::End);
  EXPECT_EQ(window->scoreLabel()->text(), QStringLiteral("得分 100"));
  EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("没有记下来")));
  EXPECT_TRUE(fs::is_directory(storePath));
}

// Records the user may read but not write (run as nobody where root would write anyway): the
// pupils are there, the window says nothing will be recorded, and the mistakes book is practised
// without a byte of the file changing.
TEST_F(PracticeWindowTest, ReadOnlyRecordsArePractisedWithoutBeingWritten) {
  MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  {
    practice::Store store;
    ASSERT_TRUE(store.open(storePath)) << store.problem().toStdString();
    const auto pupil = store.addPupil(QStringLiteral("小明"));
    ASSERT_TRUE(pupil);
    const auto id = store.beginPractice(pupil->id, practice::Kind::Draw, practice::Options{});
    ASSERT_TRUE(id);
    ASSERT_TRUE(store.questionShown(*id, 1, QStringLiteral("3+4="), QStringLiteral("7")));
    ASSERT_TRUE(store.answerGiven(*id, 1, QStringLiteral("8"), 2));
  }
  const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  const fs::path folder = fs::path(storePath).parent_path();
  for (const auto& e : fs::directory_iterator(folder))
    fs::permissions(e.path(), write, fs::perm_options::remove);
  fs::permissions(folder, write, fs::perm_options::remove);
  const std::string before = testsupport::readFile(storePath);

  open();
  EXPECT_FALSE(window->recording());
  EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("不会记下来")))
      << window->statusLine()->text().toStdString();
  ASSERT_EQ(window->pupilList()->count(), 1);
  EXPECT_EQ(window->currentPupil()->name, QStringLiteral("小明"));
  nextName = QStringLiteral("小红");
  EXPECT_FALSE(window->addPupil());
  ASSERT_TRUE(window->startMistakes()) << window->statusLine()->text().toStdString();
  EXPECT_EQ(window->questionLabel()->text(), QStringLiteral("3+4="));
  QTest::keyClicks(window->answerEdit(), "7");
  QTest::keyClick(window->answerEdit(), Qt::Key_Return);
  QTRY_COMPARE(window->page(), Page::End);
  EXPECT_EQ(window->scoreLabel()->text(), QStringLiteral("得分 100"));
  EXPECT_FALSE(window->practiceId());
  window.reset();
  EXPECT_EQ(testsupport::readFile(storePath), before);
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
