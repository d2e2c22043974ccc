// The practice records on real SQLite files through data.dll: a practice written and read back,
// the mistakes book's rule, and what counts as a right answer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "practice/Store.h"
#include "tests/support/Run.h"

namespace {

using practice::Kind;
using practice::Options;
using practice::Store;
using testsupport::ScratchDir;

unsigned modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The output of the plain sqlite3 shell on `db`.
using testsupport::sqlite3Shell;

TEST(PracticeStore, APracticeIsWrittenAsItGoesAndReadsBackFromAPlainSQLiteFile) {
  ScratchDir dir("store");
  const std::string folder = dir / "data/morvia";
  const std::string db = folder + "/practice.db";
  const mode_t oldMask = ::umask(0);  // the file's mode does not depend on the umask
  Store store;
  ASSERT_TRUE(store.open(db)) << store.problem().toStdString();
  ::umask(oldMask);
  EXPECT_FALSE(store.readOnly());
  EXPECT_EQ(modeOf(db), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(dir / "data"), 0700u);
  QDateTime now(QDate(2026, 12, 13), QTime(8, 0, 0), Qt::UTC);
  store.setClock([&now] { return now; });

  const auto lily = store.addPupil("  小丽 ");
  const auto tom = store.addPupil("Tom, \"T\"");
  ASSERT_TRUE(lily && tom) << store.problem().toStdString();
  EXPECT_EQ(lily->name, "小丽");
  for (const char* beside : {"-wal", "-shm"}) EXPECT_EQ(modeOf(db + beside), 0600u) << beside;
  EXPECT_FALSE(store.addPupil("小丽")) << "names are unique";
  EXPECT_FALSE(store.problem().isEmpty());
  EXPECT_FALSE(store.addPupil("   "));
  EXPECT_FALSE(store.addPupil("a\nb"));
  Options o;
  o.count = 10;
  o.operands = 3;
  o.range = 100;
  o.ops = "加乘";
  o.feedbackAtOnce = false;
  ASSERT_TRUE(store.setOptions(lily->id, o));
  Options bad = o;
  bad.ops = "乘加";
  EXPECT_FALSE(store.setOptions(lily->id, bad));
  ASSERT_TRUE(store.setLastPupil(tom->id)) << store.problem().toStdString();
  ASSERT_TRUE(store.renamePupil(tom->id, "Tom"));

  now = now.addSecs(90);
  const auto p = store.beginPractice(lily->id, Kind::Draw, o);
  ASSERT_TRUE(p) << store.problem().toStdString();
  ASSERT_TRUE(store.questionShown(*p, 1, "3+5=", "8"));
  EXPECT_FALSE(store.answerGiven(*p, 2, "1", 1)) << "question 2 was never shown";
  ASSERT_TRUE(store.answerGiven(*p, 1, "8", 2.5, Store::Shown{"7-2=", "5"}));
  EXPECT_FALSE(store.answerGiven(*p, 1, "8", 1)) << "answered already";
  // The next question written when shown and again with the answer before it: one question.
  ASSERT_TRUE(store.questionShown(*p, 3, "2*3=", "6"));
  ASSERT_TRUE(store.answerGiven(*p, 2, "4", 3, Store::Shown{"2*3=", "6"}))
      << store.problem().toStdString();
  EXPECT_FALSE(store.questionShown(*p, 3, "2*4=", "8")) << "another question in its place";
  ASSERT_TRUE(store.setPracticeSeconds(*p, 9));
  EXPECT_FALSE(store.practiceRecord(*p)->finished);
  ASSERT_TRUE(store.answerGiven(*p, 3, "6.0", 1));
  ASSERT_TRUE(store.finishPractice(*p, 12));
  EXPECT_FALSE(store.questionShown(*p, 4, "1+1=", "2")) << "a finished practice takes no more";

  // A second Store, as another window or a later start, reads it all back.
  Store again;
  ASSERT_TRUE(again.open(db)) << again.problem().toStdString();
  const auto pupils = again.pupils();
  ASSERT_EQ(pupils.size(), 2u);
  EXPECT_EQ(pupils[1].name, "Tom");
  EXPECT_EQ(again.lastPupil(), tom->id);
  const Options back = again.options(lily->id);
  EXPECT_EQ(back.count, 10);
  EXPECT_EQ(back.operands, 3);
  EXPECT_EQ(back.range, 100);
  EXPECT_EQ(back.ops, "加乘");
  EXPECT_FALSE(back.feedbackAtOnce);
  EXPECT_EQ(again.options(tom->id).count, Options{}.count);

  const auto record = again.practiceRecord(*p);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->pupilName, "小丽");
  EXPECT_EQ(record->started, QDateTime(QDate(2026, 12, 13), QTime(8, 1, 30), Qt::UTC));
  EXPECT_EQ(record->questions, 3);
  EXPECT_EQ(record->answered, 3);
  EXPECT_EQ(record->right, 2);
  EXPECT_EQ(record->seconds, 12);
  EXPECT_TRUE(record->finished);
  EXPECT_EQ(record->score(), 20);  // 2 right of 10 planned
  EXPECT_DOUBLE_EQ(record->perMinute(), 15);

  const auto answers = again.answers(*p);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1].question, "7-2=");
  EXPECT_EQ(answers[1].expected, "5");
  EXPECT_EQ(answers[1].given, "4");
  EXPECT_FALSE(answers[1].right);
  EXPECT_TRUE(answers[2].right);
  EXPECT_EQ(answers[0].seconds, 2.5);

  const auto book = again.mistakes(lily->id);
  ASSERT_EQ(book.size(), 1u);
  EXPECT_EQ(book[0].question, "7-2=");
  EXPECT_EQ(book[0].expected, "5");
  EXPECT_TRUE(again.mistakes(tom->id).empty());
  EXPECT_EQ(again.practices().size(), 1u);
  EXPECT_TRUE(again.practices(tom->id).empty());

  // Any SQLite tool reads it: no key, the version in user_version, NULL until an answer is given.
  const auto open = again.beginPractice(tom->id, Kind::Mistakes, Options{});
  ASSERT_TRUE(open && again.questionShown(*open, 1, "9+9=", "18"));
  EXPECT_EQ(sqlite3Shell(db, "PRAGMA user_version;"), "1\n");
  EXPECT_EQ(sqlite3Shell(db, "PRAGMA journal_mode;"), "wal\n");
  EXPECT_EQ(sqlite3Shell(db,
                         "SELECT practice, question, expected, ifnull(given, 'NULL') FROM answers"
                         " ORDER BY practice, position;"),
            "1|3+5=|8|8\n1|7-2=|5|4\n1|2*3=|6|6.0\n2|9+9=|18|NULL\n");

  ASSERT_TRUE(again.removePupil(lily->id));
  EXPECT_FALSE(again.practiceRecord(*p));
  EXPECT_TRUE(again.answers(*p).empty());
  EXPECT_TRUE(again.mistakes(lily->id).empty());
  EXPECT_EQ(sqlite3Shell(db, "SELECT practice, question FROM answers;"), "2|9+9=\n");
}

// The mistakes book over practices of one question ("7-2=" = 5). Each practice is a text of its
// answers in order: W wrong, R right; practices are separated by '|'.
struct BookCase {
  const char* practices;
  int rightNeeded;  // 0: not in the book
  int timesWrong;
};

void PrintTo(const BookCase& c, std::ostream* os) { *os << '"' << c.practices << '"'; }

class MistakesBook : public ::testing::TestWithParam<BookCase> {};

TEST_P(MistakesBook, FollowsTheRule) {
  ScratchDir dir("book");
  Store store;
  ASSERT_TRUE(store.open(dir / "practice.db")) << store.problem().toStdString();
  const auto pupil = store.addPupil("小明");
  const auto other = store.addPupil("小红");
  ASSERT_TRUE(pupil && other);
  const QString practices = GetParam().practices;
  for (const QString& answers : practices.split('|')) {
    const auto p = store.beginPractice(pupil->id, Kind::Draw, Options{});
    ASSERT_TRUE(p);
    int position = 0;
    for (QChar a : answers) {
      ASSERT_TRUE(store.questionShown(*p, ++position, "7-2=", "5"));
      ASSERT_TRUE(store.answerGiven(*p, position, a == QChar(u'R') ? "5" : "6", 1))
          << store.problem().toStdString();
    }
    ASSERT_TRUE(store.finishPractice(*p, 10));
  }
  const auto book = store.mistakes(pupil->id);
  if (GetParam().rightNeeded == 0) {
    EXPECT_TRUE(book.empty());
  } else {
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].rightNeeded, GetParam().rightNeeded);
    EXPECT_EQ(book[0].timesWrong, GetParam().timesWrong);
    EXPECT_EQ(book[0].expected, "5");
  }
  EXPECT_TRUE(store.mistakes(other->id).empty()) << "a pupil's book is his own";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MistakesBook,
    ::testing::Values(BookCase{"R", 0, 0}, BookCase{"W", 2, 1}, BookCase{"WW", 2, 2},
                      BookCase{"WR", 2, 1},          // right later in the same practice: no count
                      BookCase{"W|R", 1, 1},         // one later practice
                      BookCase{"W|RR", 1, 1},        // two right in one practice count once
                      BookCase{"W|R|R", 0, 1},       // two later practices: out
                      BookCase{"W|R|W", 2, 2},       // wrong in between starts again
                      BookCase{"W|R|W|R", 1, 2},     //
                      BookCase{"W|RW|R", 1, 2},      // wrong after right in the same practice
                      BookCase{"W||R|R", 0, 1},      // practices without it do not count
                      BookCase{"W|R|R|W", 2, 2},     // back in after leaving
                      BookCase{"W|R|R|W|R|R", 0, 2}  //
                      ));

TEST(PracticeStore, RightIsEqualInValueForPlainDecimalsOnly) {
  struct Case {
    const char* given;
    const char* expected;
    bool right;
  };
  const Case cases[] = {
      {"8", "8", true},   {"3.50", "3.5", true},    {"3.5", "3.50", true},   {"03", "3", true},
      {"-0", "0", true},  {"0.0", "0", true},       {"-3", "-3", true},      {".5", "0.5", true},
      {"3.", "3", true},  {"0.10000", "0.1", true}, {"3", "3.5", false},     {"3", "-3", false},
      {"-3", "3", false}, {"12", "1.2", false},     {"", "0", false},        {"-", "0", false},
      {".", "0", false},  {"1.2.3", "1.2", false},  {"+3", "3", false},      {"3e0", "3", false},
      {"１", "1", false}, {"1,000", "1000", false}, {"5", "#DIV/0!", false}, {"--3", "3", false},
      {"3-", "3", false}, {"30", "3", false},       {"0.3", "0.03", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(practice::isRight(c.given, c.expected), c.right) << c.given << " for " << c.expected;
}

}  // namespace
