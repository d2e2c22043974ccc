// morvia-practice as real processes: killed with SIGKILL in the middle of a practice, and started
// from the command line straight on a pupil's first question, or refused on a bad line.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/CodePage.h"
#include "practice/Store.h"
#include "sheetgen/PracticeSheet.h"
#include "tests/support/App.h"
#include "tests/support/Run.h"

namespace fs = std::filesystem;
using testsupport::shellQuote;

namespace {

// Makes an answer that cannot match the expected one: "4" becomes "5", and the 'g' format with 12
// digits turns "2.5" into "3.5" without padding zeros.
QString wrongAnswer(const QString& expected) {
  return QString::number(expected.toDouble() + 1, 'g', 12);
}

TEST(PracticeProcess, KilledMidPracticeKeepsEveryAnswerGiven) {
  testsupport::application();
  // The folder name mixes Chinese and Korean, so the records file sits on a non-ASCII path.
  testsupport::ScratchDir scratch("practice-kill-练习 한");
  const std::string records = scratch / "practice.db";
  constexpr int kAnswered = 7;
  QProcess driver;
  // The driver takes the staged program folder, the records file and how many questions to answer,
  // and prints one line once it has answered them.
  driver.setProgram(QStringLiteral(MORVIA_TEST_BIN_DIR "/practice_kill_driver"));
  driver.setArguments({QString::fromStdString(testsupport::stageFolder()),
                       QString::fromStdString(records), QString::number(kAnswered)});
  driver.start();
  ASSERT_TRUE(driver.waitForStarted());
  QByteArray said;
  while (!said.contains('\n') && driver.waitForReadyRead(60000)) said += driver.readAll();
  ASSERT_EQ(said.trimmed(), QByteArray("answered ") + QByteArray::number(kAnswered))
      << driver.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(driver.processId()), SIGKILL);
  // SIGKILL lets the program run no cleanup, so the store read below holds only what it had
  // written before the signal; Qt reports such an end as a crash.
  ASSERT_TRUE(driver.waitForFinished(30000));
  EXPECT_EQ(driver.exitStatus(), QProcess::CrashExit);

  // Any SQLite reads the file whole, as it was left.
  const auto check =
      testsupport::run("sqlite3 " + shellQuote(records) + " 'PRAGMA integrity_check'");
  EXPECT_EQ(check.out, "ok\n") << check.err;
  practice::Store store;
  ASSERT_TRUE(store.openForReading(records)) << store.problem().toStdString();
  const auto practices = store.practices();
  ASSERT_EQ(practices.size(), 1u);
  EXPECT_FALSE(practices[0].finished);
  EXPECT_EQ(practices[0].answered, kAnswered);
  const auto answers = store.answers(practices[0].id);
  ASSERT_EQ(answers.size(), size_t(kAnswered + 1));  // the question on screen is there too
  for (int i = 0; i < kAnswered; ++i) {
    SCOPED_TRACE(i);
    // The driver alternates: answers at even positions are the expected text and marked right, and
    // those at odd positions come from wrongAnswer and are marked wrong (for i = 3, expected "4"
    // is answered "5").
    const auto& a = answers[size_t(i)];
    ASSERT_TRUE(a.given);
    EXPECT_EQ(*a.given, i % 2 ? wrongAnswer(a.expected) : a.expected);
    EXPECT_EQ(a.right, i % 2 == 0);
  }
  // The last row is the question that was on screen when the signal arrived, still without an
  // answer.
  EXPECT_FALSE(answers.back().given);
}

// A program run with its records in a scratch data folder.
class CommandLineStart : public testing::Test {
 protected:
  testsupport::ScratchDir scratch{"practice-start-练习 한"};
  std::string dataHome = scratch / "data";
  // The tests expect the program to keep its records at morvia/practice.db under XDG_DATA_HOME.
  std::string records = dataHome + "/morvia/practice.db";

  // Builds a shell line: the offscreen platform needs no display, XDG_DATA_HOME points the program
  // at the scratch folder, and timeout stops it after 60 seconds. args goes in unquoted, so each
  // case writes its own shell quoting, as in --pupil ' '.
  std::string command(const std::string& args) const {
    return "env QT_QPA_PLATFORM=offscreen XDG_DATA_HOME=" + shellQuote(dataHome) + " timeout 60 " +
           shellQuote(testsupport::stageFolder() + "/morvia-practice") + " " + args;
  }
};

// Runs morvia-practice with `args` until the first question of a practice it runs is in the
// records, then kills it. That practice and its answers, or nothing.
std::optional<std::pair<practice::PracticeRecord, std::vector<practice::Answer>>> firstQuestion(
    const std::string& dataHome, const std::string& records, const QStringList& args) {
  testsupport::application();
  QProcess program;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_DATA_HOME", QString::fromStdString(dataHome));
  program.setProcessEnvironment(env);
  program.start(QString::fromStdString(testsupport::stageFolder() + "/morvia-practice"), args);
  // nullopt covers both a program that could not start and a practice that never appeared.
  if (!program.waitForStarted()) return std::nullopt;
  std::optional<std::pair<practice::PracticeRecord, std::vector<practice::Answer>>> seen;
  QElapsedTimer waited;
  waited.start();
  // Polls every 50 ms until a practice is seen, 60 seconds have passed or the program has exited
  // on its own.
  while (!seen && waited.elapsed() < 60000 && program.state() == QProcess::Running) {
    QThread::msleep(50);
    // A fresh reader each round sees the file as the other process has written it so far; until
    // the file exists, opening fails and the round is skipped.
    practice::Store reader;
    if (!reader.openForReading(records)) continue;
    for (const auto& p : reader.practices())  // the one it runs: not finished
      if (auto answers = reader.answers(p.id); !p.finished && !answers.empty())
        seen.emplace(p, answers);
  }
  // Killed whether or not a practice was seen, so no program outlives the call; when several
  // unfinished practices match, the last one found is returned.
  program.kill();
  program.waitForFinished();
  return seen;
}

TEST_F(CommandLineStart, NamedPupilIsAddedAndStartsOnTheFirstQuestion) {
  const auto first = firstQuestion(
      dataHome, records, {"--pupil", "小红", "--count", "30", "--ops", "减加", "--range", "50"});
  ASSERT_TRUE(first);
  const auto& [practiceRecord, answers] = *first;
  // Only the first question is recorded: it has been shown but not yet answered.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].given);
  EXPECT_TRUE(answers[0].question.endsWith('='));
  // The stored answer must match what the sheet generator computes from the GBK form of the
  // question.
  EXPECT_EQ(answers[0].expected,
            sheetgen::AnswerOf(platform::gbk(answers[0].question.toStdString())));
  EXPECT_EQ(practiceRecord.kind, practice::Kind::Draw);

  practice::Store store;
  ASSERT_TRUE(store.openForReading(records));
  const auto pupil = store.pupilNamed(QStringLiteral("小红"));
  ASSERT_TRUE(pupil);
  EXPECT_EQ(practiceRecord.pupil, pupil->id);
  // The options given are used and remembered; the others are the pupil's (here the defaults).
  const practice::Options options = store.options(pupil->id);
  EXPECT_EQ(options.count, 30);
  // The operators given on the command line as 减加 are remembered in the order 加减.
  EXPECT_EQ(options.ops, QStringLiteral("加减"));
  EXPECT_EQ(options.range, 50);
  EXPECT_EQ(options.operands, practice::Options{}.operands);
  EXPECT_EQ(practiceRecord.options.count, 30);
}

TEST_F(CommandLineStart, MistakesStartOnTheBooksFirstQuestion) {
  {
    // This store is closed at the end of the block, before the program opens the same file.
    practice::Store store;
    ASSERT_TRUE(store.open(records)) << store.problem().toStdString();
    const auto pupil = store.addPupil(QStringLiteral("小明"));
    ASSERT_TRUE(pupil);
    const auto id = store.beginPractice(pupil->id, practice::Kind::Draw, practice::Options{});
    ASSERT_TRUE(id);
    // A finished practice whose one question, 12÷3=, got 5 instead of 4; this wrong answer gives
    // the mistakes practice its question.
    ASSERT_TRUE(store.questionShown(*id, 1, QStringLiteral("12÷3="), QStringLiteral("4")));
    ASSERT_TRUE(store.answerGiven(*id, 1, QStringLiteral("5"), 2));
    ASSERT_TRUE(store.finishPractice(*id, 2));
  }
  const auto first = firstQuestion(dataHome, records, {"--pupil", "小明", "--mistakes"});
  ASSERT_TRUE(first);
  const auto& [practiceRecord, answers] = *first;
  EXPECT_EQ(practiceRecord.kind, practice::Kind::Mistakes);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].question, QStringLiteral("12÷3="));
  EXPECT_EQ(answers[0].expected, QStringLiteral("4"));
}

TEST_F(CommandLineStart, BadLinesAreRefusedWithoutWritingAnything) {
  // Each line must end with exit code 2 and a message that contains the text in says, normally the
  // offending option.
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"--pupil 小红 --count 15", "--count"},
      {"--pupil 小红 --operands 5", "--operands"},
      {"--pupil 小红 --range 30", "--range"},
      {"--pupil 小红 --ops 加乘x平方", "--ops"},
      {"--pupil", "--pupil"},
      {"--pupil ' '", "--pupil"},
      {"--count 10", "--pupil"},
      {"--pupil 小红 --frob", "--frob"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = testsupport::run(command(c.args));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // A refused line leaves no data folder behind.
    EXPECT_FALSE(fs::exists(dataHome)) << "something was written";
  }
  // --help is not an error: it exits with 0, names --mistakes on standard output and still writes
  // nothing.
  const auto help = testsupport::run(command("--help"));
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--mistakes"), std::string::npos);
  EXPECT_FALSE(fs::exists(dataHome));
}

}  // namespace
