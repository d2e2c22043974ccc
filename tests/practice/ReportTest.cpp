// What the records show and export: the progress chart's points, the class view, the questions
// most often wrong, CSV files; and two windows writing one file at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "practice/Store.h"
#include "tests/support/Run.h"

namespace {

using practice::Kind;
using practice::Options;
using practice::Store;
using testsupport::ScratchDir;
namespace fs = std::filesystem;

using testsupport::sqlite3Shell;

unsigned modeOf(const std::string& path) {
  struct stat st {};
  // Mode bits including setuid, setgid and sticky; 0 when stat fails, a value no check here
  // expects.
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A practice of `count` planned questions answered as `answers` (R right, W wrong, each "N+1="),
// taking `seconds`; finished unless told otherwise.
std::int64_t practise(Store& store, std::int64_t pupil, int count, const QString& answers,
                      double seconds, bool finish = true) {
  Options o;
  o.count = count;
  const auto p = store.beginPractice(pupil, Kind::Draw, o);
  EXPECT_TRUE(p) << store.problem().toStdString();
  if (!p) return 0;
  // Answer i is to "N+1=" with N = i+1, expected N+1. R answers with that value and W with "0", so
  // the R count is the right count; count may exceed the answers given.
  for (int i = 0; i < answers.size(); ++i) {
    const QString question = QString("%1+1=").arg(i + 1);
    EXPECT_TRUE(store.questionShown(*p, i + 1, question, QString::number(i + 2)));
    EXPECT_TRUE(store.answerGiven(*p, i + 1, answers[i] == u'R' ? QString::number(i + 2) : "0", 1));
  }
  // An unfinished practice gets its seconds set but is never finished.
  EXPECT_TRUE(finish ? store.finishPractice(*p, seconds) : store.setPracticeSeconds(*p, seconds));
  return *p;
}

class Reports : public ::testing::Test {
 protected:
  void SetUp() override {
    // TZ is set so exported local times come out 8 hours ahead of the UTC clock, for example 10:00
    // as 18:00.
    setenv("TZ", "Asia/Shanghai", 1);
    ASSERT_TRUE(store.open(db)) << store.problem().toStdString();
    // The store reads the fixture's now at each call, so tests move time by assigning to now.
    store.setClock([this] { return now; });
  }
  ScratchDir dir{"reports"};
  std::string db = dir / "practice.db";
  Store store;
  QDateTime now{QDate(2026, 12, 1), QTime(10, 0, 0), Qt::UTC};
};

TEST_F(Reports, ProgressClassViewAndMostWrongCountFinishedPractices) {
  const auto ann = store.addPupil("Ann");
  const auto bob = store.addPupil("Bob");
  const auto cat = store.addPupil("Cat");
  ASSERT_TRUE(ann && bob && cat);
  // Score is right answers over planned questions in percent: 5 of 10 gives 50. Eight answers in
  // 60 seconds gives 8 a minute. Below, 9 of 10 gives 90 and 10 answers in 120 seconds give 5.
  practise(store, ann->id, 10, "RRRRRWWW", 60);  // 5/10: 50, 8 a minute
  now = now.addDays(1);
  practise(store, ann->id, 10, "RRRRRRRRRW", 120);  // 90, 5 a minute
  now = now.addDays(1);
  const auto cut = practise(store, ann->id, 10, "RW", 5, false);  // unfinished: no point
  now = now.addDays(1);
  // 2 right of 20 planned gives 10; with 0 seconds the rate is 0 rather than a division by zero.
  practise(store, bob->id, 20, "RRWW", 0);  // 10, no time: 0 a minute

  // Only finished practices become points, each at its start time.
  const auto points = store.progress(ann->id);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].when, QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0), Qt::UTC));
  EXPECT_EQ(points[0].score, 50);
  EXPECT_DOUBLE_EQ(points[0].perMinute, 8);
  EXPECT_EQ(points[1].score, 90);
  EXPECT_DOUBLE_EQ(points[1].perMinute, 5);

  const auto view = store.classView();
  ASSERT_EQ(view.size(), 3u);
  EXPECT_EQ(view[0].pupil.name, "Ann");
  EXPECT_EQ(view[0].practices, 2);
  // The averages cover finished practices: (50+90)/2 = 70 and (8+5)/2 = 6.5, while last is still
  // the unfinished practice.
  EXPECT_DOUBLE_EQ(view[0].averageScore, 70);
  EXPECT_DOUBLE_EQ(view[0].averagePerMinute, 6.5);
  ASSERT_TRUE(view[0].last);
  EXPECT_EQ(view[0].last->id, cut) << "the last practice, finished or not";
  EXPECT_FALSE(view[0].last->finished);
  EXPECT_EQ(view[1].practices, 1);
  EXPECT_DOUBLE_EQ(view[1].averageScore, 10);
  // Cat has no practices, so she has no last practice and a count of 0.
  EXPECT_FALSE(view[2].last);
  EXPECT_EQ(view[2].practices, 0);

  // Each wrong once so far, by one pupil: the list is cut at its limit.
  EXPECT_EQ(store.mostWrong(3).size(), 3u);
  std::map<QString, std::pair<int, int>> seen;
  for (const auto& w : store.mostWrong(100)) seen[w.question] = {w.timesWrong, w.pupils};
  EXPECT_EQ(seen["2+1="], std::make_pair(1, 1));  // Ann's cut practice
  EXPECT_EQ(seen["3+1="], std::make_pair(1, 1));  // Bob
  EXPECT_EQ(seen["10+1="], std::make_pair(1, 1));
  EXPECT_EQ(seen.count("1+1="), 0u);
  practise(store, bob->id, 10, "RRRRRW", 10);
  practise(store, cat->id, 10, "RRRRRW", 10);
  // Bob and Cat now each get "6+1=" wrong, on top of Ann's first practice: 3 times by 3 pupils,
  // above every other question's 1.
  const auto top = store.mostWrong(1);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].question, "6+1=");
  EXPECT_EQ(top[0].expected, "7");
  EXPECT_EQ(top[0].timesWrong, 3);
  EXPECT_EQ(top[0].pupils, 3);
}

TEST_F(Reports, CsvIsUtf8WithABomAndQuotesWhatNeedsIt) {
  const auto ann = store.addPupil("Ann, \"A\"");
  const auto eve = store.addPupil("=SUM(1)");
  ASSERT_TRUE(ann && eve);
  practise(store, ann->id, 10, "RW", 90.3);
  now = now.addSecs(3600);
  practise(store, eve->id, 20, "R", 30, false);
  // A name with a line break, as another tool may write it.
  sqlite3Shell(db, "UPDATE pupils SET name = 'Ann' || char(10) || 'Lee' WHERE name LIKE 'Ann,%';");
  ASSERT_TRUE(store.openForReading(db));

  const std::string out = dir / "all.csv";
  ASSERT_TRUE(store.exportCsv(out, std::nullopt, false)) << store.problem().toStdString();
  // The field with a line break is quoted, and the one starting with "=" gets an apostrophe.
  // Scores are 1/10 = 10 and 1/20 = 5. Rates are 2 answers in 90.3 s ≈ 1.3 and 1 in 30 s = 2.0.
  // Eve's practice began an hour later, at 19:00.
  EXPECT_EQ(testsupport::readFile(out),
            "\xEF\xBB\xBF"
            "学生,开始时间,练习,题数,已答,答对,得分,用时（秒）,每分钟题数,完成\r\n"
            "\"Ann\nLee\",2026-12-01 18:00:00,抽题,10,2,1,10,90.3,1.3,完成\r\n"
            "'=SUM(1),2026-12-01 19:00:00,抽题,20,1,1,5,30.0,2.0,未完成\r\n");
  EXPECT_EQ(modeOf(out), 0600u) << "a new file is the family's own, as the records are";

  // One line per question, for one pupil, over an existing file that keeps its mode.
  const std::string one = dir / "ann.csv";
  testsupport::writeFile(one, "old");
  ASSERT_EQ(::chmod(one.c_str(), 0644), 0);
  // pupils()[0] is the renamed Ann, and true asks for one line per answer. The old contents are
  // replaced but the file's 0644 mode stays.
  ASSERT_TRUE(store.exportCsv(one, store.pupils()[0].id, true)) << store.problem().toStdString();
  EXPECT_EQ(testsupport::readFile(one),
            "\xEF\xBB\xBF"
            "学生,开始时间,第几题,题目,正确答案,学生答案,对错,用时（秒）\r\n"
            "\"Ann\nLee\",2026-12-01 18:00:00,1,1+1=,2,2,对,1.0\r\n"
            "\"Ann\nLee\",2026-12-01 18:00:00,2,2+1=,3,0,错,1.0\r\n");
  EXPECT_EQ(modeOf(one), 0644u);
}

TEST_F(Reports, CsvIsNeverWrittenOverTheRecordsOrWhatIsNoFile) {
  ASSERT_TRUE(store.addPupil("Ann"));
  const std::string before = testsupport::readFile(db);
  const std::string folder = dir / "folder.csv";
  fs::create_directory(folder);
  fs::create_symlink(db, dir / "link.csv");
  // The targets are the records file, a link to it, a folder, and a path in a folder that does not
  // exist. Each is refused with a message.
  for (const std::string& target : {db, dir / "link.csv", folder, dir / "missing/x.csv"}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(store.exportCsv(target, std::nullopt, false));
    EXPECT_FALSE(store.problem().isEmpty());
  }
  EXPECT_EQ(testsupport::readFile(db), before);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // After the refusals the store still reads its one pupil.
  EXPECT_EQ(store.pupils().size(), 1u);
}

TEST(PracticeTwoWindows, WritersTakeTurnsAndTheFileStaysWhole) {
  ScratchDir dir("race");
  const std::string db = dir / "practice.db";
  constexpr int kPractices = 10, kQuestions = 6;
  // Two windows started at once on a file that is not there yet, each practising its own pupil.
  const auto window = [&db](const QString& name, bool* ok) {
    Store store;
    *ok = store.open(db);
    const auto pupil = *ok ? store.addPupil(name) : std::nullopt;
    *ok = pupil.has_value();
    for (int n = 0; *ok && n < kPractices; ++n) {
      const auto p = store.beginPractice(pupil->id, Kind::Draw, Options{});
      *ok = p && store.questionShown(*p, 1, "1+1=", "2");
      // i % 3 makes answers 3 and 6 wrong, so each practice has 2 wrong answers to "1+1=".
      for (int i = 1; *ok && i <= kQuestions; ++i)
        *ok = store.answerGiven(
            *p, i, i % 3 ? "2" : "3", 1,
            i < kQuestions ? std::optional(Store::Shown{"1+1=", "2"}) : std::nullopt);
      *ok = *ok && store.finishPractice(*p, 10);
    }
    if (!*ok) ADD_FAILURE() << store.problem().toStdString();
  };
  bool okA = false, okB = false;
  std::thread a(window, "A", &okA), b(window, "B", &okB);
  a.join();
  b.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
  // The file passes integrity_check and holds 2×10×6 = 120 answer rows, each with a given answer,
  // so no write from either thread was lost.
  EXPECT_EQ(sqlite3Shell(db, "PRAGMA integrity_check;"), "ok\n");
  EXPECT_EQ(sqlite3Shell(db, "SELECT count(*), count(given) FROM answers;"),
            std::to_string(2 * kPractices * kQuestions) + "|" +
                std::to_string(2 * kPractices * kQuestions) + "\n");
  Store after;
  ASSERT_TRUE(after.open(db));
  ASSERT_EQ(after.pupils().size(), 2u);
  for (const auto& pupil : after.pupils()) {
    const auto book = after.mistakes(pupil.id);
    ASSERT_EQ(book.size(), 1u);
    // Each book has one entry, "1+1=", wrong 10 × (6/3) = 20 times.
    EXPECT_EQ(book[0].timesWrong, kPractices * (kQuestions / 3));
  }
}

TEST(PracticeTwoWindows, AWriteThatWaitsTooLongSaysAnotherWindowIsWriting) {
  ScratchDir dir("busy");
  const std::string db = dir / "practice.db";
  Store store;
  ASSERT_TRUE(store.open(db));
  ASSERT_TRUE(store.addPupil("A"));
  // A 200 ms wait is far shorter than the 2 seconds the lock is held below.
  store.setBusyWait(200);
  // Another program holds the write lock for a while.
  const std::string marker = dir / "locked";
  testsupport::RunResult held;
  std::thread holder([&] {
    // BEGIN IMMEDIATE takes the write lock. The script touches the marker, sleeps 2 s, then rolls
    // back so the file is unchanged; printf feeds it to sqlite3 on stdin.
    const std::string script =
        "BEGIN IMMEDIATE;\nINSERT INTO settings VALUES (1, 1);\n.shell touch " +
        testsupport::shellQuote(marker) + "; sleep 2\nROLLBACK;\n";
    held = testsupport::run("printf %s " + testsupport::shellQuote(script) + " | sqlite3 " +
                            testsupport::shellQuote(db) + " | cat");
  });
  // Waits up to 200 × 25 ms = 5 s for the marker, which shows the lock is held.
  for (int i = 0; i < 200 && !fs::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  if (!fs::exists(marker)) {
    holder.join();
    FAIL() << "no lock held: " << held.out << held.err;
  }
  // The write gives up after its busy wait with the another-window message, while reading still
  // works.
  EXPECT_FALSE(store.addPupil("B"));
  EXPECT_TRUE(store.problem().contains("另一个窗口正在写练习记录"))
      << store.problem().toStdString();
  EXPECT_EQ(store.pupils().size(), 1u) << "reading goes on while another writes";
  holder.join();
  // Once the holder has rolled back and exited, the same write succeeds.
  EXPECT_TRUE(store.addPupil("B")) << store.problem().toStdString();
  EXPECT_EQ(sqlite3Shell(db, "PRAGMA integrity_check;"), "ok\n");
}

}  // namespace
