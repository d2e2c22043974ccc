// morvia-admin practice-report, run as a real process without a display on records made through
// the Store.
#include <gtest/gtest.h>

#include <filesystem>

#include "practice/Store.h"
#include "tests/support/Run.h"

namespace {

using practice::Kind;
using practice::Options;
using practice::Store;
using testsupport::ScratchDir;
using testsupport::shellQuote;

// The staged morvia-admin runs with the display variables removed, so it must work headless. TZ is
// fixed so its local times are known. args go in unquoted, so callers wrap paths in shellQuote.
testsupport::RunResult report(const std::string& args) {
  return testsupport::run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TZ=Asia/Shanghai " +
                          shellQuote(testsupport::stageFolder() + "/morvia-admin") +
                          " practice-report " + args);
}

class PracticeReport : public ::testing::Test {
 protected:
  void SetUp() override {
    Store store;
    ASSERT_TRUE(store.open(db)) << store.problem().toStdString();
    // 10:00 UTC prints as 18:00 in Asia/Shanghai.
    QDateTime now(QDate(2026, 12, 1), QTime(10, 0, 0), Qt::UTC);
    store.setClock([&now] { return now; });
    const auto ann = store.addPupil("小丽");
    const auto bob = store.addPupil("Bob");
    ASSERT_TRUE(ann && bob);
    Options o;
    o.count = 10;
    const auto first = store.beginPractice(ann->id, Kind::Draw, o);
    ASSERT_TRUE(first);
    ASSERT_TRUE(store.questionShown(*first, 1, "7-2=", "5"));
    // Answering question 1 with a Shown also writes question 2, so question 2 needs no
    // questionShown of its own.
    ASSERT_TRUE(store.answerGiven(*first, 1, "4", 2, Store::Shown{"3+5=", "8"}));
    ASSERT_TRUE(store.answerGiven(*first, 2, "8", 2));
    // 61.6 seconds prints as 62 in the report's seconds column.
    ASSERT_TRUE(store.finishPractice(*first, 61.6));
    now = now.addDays(1);
    // Bob's practice starts a day later. It has one question shown, none answered, and 3 seconds
    // set without finishing, so the report lists it as unfinished with 0 answered.
    const auto cut = store.beginPractice(bob->id, Kind::Mistakes, o);
    ASSERT_TRUE(cut && store.questionShown(*cut, 1, "1+1=", "2"));
    ASSERT_TRUE(store.setPracticeSeconds(*cut, 3));
  }
  ScratchDir dir{"report"};
  std::string db = dir / "practice.db";
};

TEST_F(PracticeReport, PrintsThePracticesOrABookAndNeverChangesTheRecords) {
  const std::string before = testsupport::readFile(db);
  // Every pupil's practices, one per line, in start order, with tab-separated columns under a
  // header line.
  const auto all = report("--file " + shellQuote(db));
  EXPECT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(all.out,
            "学生\t开始\t题数\t已答\t答对\t用时（秒）\t完成\n"
            "小丽\t2026-12-01 18:00\t10\t2\t1\t62\t完成\n"
            "Bob\t2026-12-02 18:00\t10\t0\t0\t3\t未完成\n");
  const auto bob = report("--pupil Bob --file " + shellQuote(db));
  EXPECT_EQ(bob.out,
            "学生\t开始\t题数\t已答\t答对\t用时（秒）\t完成\n"
            "Bob\t2026-12-02 18:00\t10\t0\t0\t3\t未完成\n");
  // The mistakes book is asked for one pupil. Her wrong "7-2=" shows once wrong, with 2 right
  // answers still needed.
  const auto book = report("--pupil 小丽 --mistakes --file " + shellQuote(db));
  EXPECT_EQ(book.exitCode, 0) << book.err;
  EXPECT_EQ(book.out, "题目\t正确答案\t错了几次\t还要答对几次\n7-2=\t5\t1\t2\n");

  const std::string csv = dir / "book.csv";
  const auto written =
      report("--pupil 小丽 --mistakes --csv " + shellQuote(csv) + " --file " + shellQuote(db));
  EXPECT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(written.out, "");
  // With --csv nothing goes to stdout. The file is UTF-8 with a BOM, comma-separated, with CRLF
  // line ends and one more column for the time of the last wrong answer.
  EXPECT_EQ(testsupport::readFile(csv),
            "\xEF\xBB\xBF题目,正确答案,错了几次,还要答对几次,最近一次答错\r\n"
            "7-2=,5,1,2,2026-12-01 18:00:00\r\n");
  // Every run above only read the records file.
  EXPECT_EQ(testsupport::readFile(db), before);
}

TEST_F(PracticeReport, RefusesWhatItCannotDoWithAMessage) {
  const std::string before = testsupport::readFile(db);
  const std::string missing = dir / "none/practice.db";
  struct Case {
    std::string args;
    const char* says;
  };
  // Each case must exit with code 1, write the fragment to stderr and print nothing to stdout. The
  // cases are a missing file, a book without a pupil, an unknown pupil, --pupil with no value, CSV
  // written over the records file or onto a folder, and an unknown argument.
  const Case cases[] = {
      {"--file " + shellQuote(missing), "还没有练习记录："},
      {"--mistakes --file " + shellQuote(db), "--pupil"},
      {"--pupil 小明 --file " + shellQuote(db), "没有叫 “小明” 的学生"},
      {"--pupil", "--pupil 后面要跟"},
      {"--csv " + shellQuote(db) + " --file " + shellQuote(db), "就是要读取的文件"},
      {"--csv " + shellQuote(dir.path().string()) + " --file " + shellQuote(db), "文件夹"},
      {"--what --file " + shellQuote(db), "不认识参数"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = report(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Reporting on the missing file did not create its folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));
  EXPECT_EQ(testsupport::readFile(db), before);
}

}  // namespace
