// The practice window's two speeds, on the real window offscreen with the stage folder's bank and
// records holding 10 000 earlier practices: from Enter to the next question painted, and starting
// a 100-question practice against its floor, the draw's queries and reads alone (DrawQuestions on
// the same bank, same options), in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "platform/DataFolder.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "practice/Store.h"
#include "practicewindow/PracticeWindow.h"
#include "questionbank/BankRules.h"
#include "questionbank/Database.h"
#include "questionbank/KeyDigest.h"
#include "questionbank/Recordset.h"
#include "questionbank/Tables.h"
#include "sheetgen/PracticeSheet.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEarlierPractices = 10000;

practice::Options benchOptions(int count) {
  practice::Options o;
  o.count = count;
  o.operands = 2;
  o.range = 100;
  o.ops = QStringLiteral("加减乘除");
  o.feedbackAtOnce = false;
  return o;
}

// Records with 10 000 finished practices of 10 questions, made once beside the benchmark and
// copied for each run.
std::string records() {
  static const std::string path = [] {
    const std::string kept = MORVIA_TEST_BIN_DIR "/practice-bench-10000.db";
    if (!fs::exists(kept)) {
      const std::string making = kept + ".making";
      fs::remove(making);
      practice::Store store;
      store.open(making);
      const auto pupil = store.addPupil(QStringLiteral("基准"));
      for (int i = 0; pupil && i < kEarlierPractices; ++i) {
        const auto id = store.beginPractice(pupil->id, practice::Kind::Draw, benchOptions(10));
        if (!id) break;
        store.questionShown(*id, 1, QStringLiteral("3+4="), QStringLiteral("7"));
        for (int n = 1; n <= 10; ++n)
          store.answerGiven(*id, n, n % 4 ? QStringLiteral("7") : QStringLiteral("8"), 2.5,
                            n < 10 ? std::optional<practice::Store::Shown>(
                                         {QStringLiteral("3+%1=").arg(n), QString::number(3 + n)})
                                   : std::nullopt);
        store.finishPractice(*id, 25);
      }
      fs::rename(making, kept);
    }
    const std::string copy = fs::temp_directory_path() / "morvia-bench-practice.db";
    for (const char* end : {"", "-wal", "-shm"}) fs::remove(copy + end);  // an earlier run's
    fs::copy_file(kept, copy);
    return copy;
  }();
  return path;
}

// Notes when a widget is first painted after start(), on the clock start() started.
class PaintWatch : public QObject {
 public:
  void start() {
    paintedAt = -1;
    clock.start();
  }
  bool painted() const { return paintedAt >= 0; }
  double seconds() const { return paintedAt / 1e9; }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && paintedAt < 0)
      paintedAt = static_cast<double>(clock.nsecsElapsed());
    return false;
  }

 private:
  QElapsedTimer clock;
  double paintedAt = -1;
};

struct Window {
  practicewindow::PracticeWindow window{MORVIA_STAGE_DIR, records()};
  PaintWatch watch;
  Window() {
    window.askYesNo = [](const QString&) { return true; };
    window.show();
    window.questionLabel()->installEventFilter(&watch);
    if (!window.currentPupil()) return;  // the benchmarks then say there is no practice
    // 100 questions of all four operations within 100, right or wrong shown only at the end.
    window.countChoice()->setCurrentIndex(window.countChoice()->findData(100));
    window.operandChoice()->setCurrentIndex(0);
    window.rangeChoice()->setCurrentIndex(window.rangeChoice()->findData(100));
    for (int op = 0; op < 4; ++op) window.operationBox(op)->setChecked(true);
    window.atEndButton()->setChecked(true);
    QApplication::processEvents();
    // Once through, untimed: the first paint of the large font loads and caches its glyphs.
    if (!untilPainted([this] { window.startPractice(); }) || !window.session()) return;
    QTest::keyClicks(window.answerEdit(), window.session()->item(1).question.expected);
    untilPainted([this] { QTest::keyClick(window.answerEdit(), Qt::Key_Return); });
    window.quitPractice();
  }
  // Runs `action` and waits for the question's paint; the seconds until it.
  template <typename Action>
  double untilPainted(Action action) {
    watch.start();
    action();
    while (!watch.painted()) QApplication::processEvents();
    return watch.seconds();
  }
};

Window& window() {
  static Window* w = new Window;
  return *w;
}

void BM_EnterToNextQuestionPainted(benchmark::State& state) {
  Window& w = window();
  auto& pw = w.window;
  for (auto _ : state) {
    if (!pw.session() || pw.session()->position() >= pw.session()->count()) {
      state.PauseTiming();
      pw.quitPractice();
      pw.backHome();
      w.untilPainted([&] { pw.startPractice(); });
      state.ResumeTiming();
      if (!pw.session()) return state.SkipWithError("no practice");
    }
    const auto* s = pw.session();
    QTest::keyClicks(pw.answerEdit(), s->item(s->position()).question.expected);
    state.SetIterationTime(
        w.untilPainted([&] { QTest::keyClick(pw.answerEdit(), Qt::Key_Return); }));
  }
}
BENCHMARK(BM_EnterToNextQuestionPainted)->UseManualTime()->Unit(benchmark::kMillisecond);

// From 开始练习 to the first question painted; `with_records_ms`: until the practice and its first
// question are also written (two synced commits, right after the paint).
void BM_Start100(benchmark::State& state) {
  Window& w = window();
  auto& pw = w.window;
  double withRecords = 0;
  for (auto _ : state) {
    pw.quitPractice();
    pw.backHome();
    QTest::qWait(20);  // the home page painted and idle, as when a pupil clicks 开始练习
    QElapsedTimer t;
    t.start();
    state.SetIterationTime(w.untilPainted([&] {
      pw.startPractice();
      withRecords += static_cast<double>(t.nsecsElapsed()) / 1e6;
    }));
    if (!pw.practiceId()) return state.SkipWithError("no practice recorded");
  }
  state.counters["with_records_ms"] =
      benchmark::Counter(withRecords, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Start100)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: the draw's queries and their reads alone. The same four shuffled queries of the same
// tables DrawQuestions runs for these options, and the text of each row a 100-question draw reads
// (the first 100 of each, row by row across the tables as the draw reads them), and nothing of
// composing, marking, recording or showing.
void BM_Start100Floor(benchmark::State& state) {
  questionbank::Database bank;
  bank.open(platform::bankPlace(MORVIA_STAGE_DIR).inUse,
            questionbank::deriveKey(platform::bankPassPhrase()), true);
  questionbank::Recordset sets[4];
  std::size_t bytes = 0;
  for (auto _ : state) {
    QTest::qWait(20);  // idle before, as the start is
    QElapsedTimer t;
    t.start();
    int rows[4] = {0, 0, 0, 0};
    for (int op = 0; op < 4; ++op) {
      questionbank::Recordset& rs = sets[op];
      rs.bind(bank);
      rs.select(std::string(questionbank::kOperations[static_cast<std::size_t>(op)].stem) + "100",
                std::nullopt, std::nullopt, std::nullopt, std::string("RANDOM()"), "100");
      rows[op] = rs.recordCount();  // counted once, as the draw does: a second call counts nothing
    }
    // Row by row across the tables, in the order the draw reads them.
    for (int n = 0; n < 100; ++n)
      for (int op = 0; op < 4; ++op) {
        if (n >= rows[op]) continue;
        bool cut = false;
        bytes += sets[op].text("data", 256, cut).size();
        sets[op].moveNext();
      }
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    if (bytes == 0) return state.SkipWithError("no rows read");
  }
}
BENCHMARK(BM_Start100Floor)->UseManualTime()->Unit(benchmark::kMillisecond);

// The draw alone (DrawQuestions: the floor's queries and reads, and composing the questions).
void BM_Start100Draw(benchmark::State& state) {
  questionbank::Database bank;
  bank.open(platform::bankPlace(MORVIA_STAGE_DIR).inUse,
            questionbank::deriveKey(platform::bankPassPhrase()), true);
  questionbank::Recordset sets[4];
  sheetgen::RandomSource random;
  sheetgen::BankSource source{
      bank, {&sets[0], &sets[1], &sets[2], &sets[3]}, random, questionbank::readRecord(bank).rules};
  sheetgen::PracticeOptions o;
  o.addition = o.subtraction = o.multiplication = o.division = true;
  o.questionCount = 100;
  o.questionCountText = "100";
  o.operandIndex = 0;
  o.range = 100;
  o.rangeText = "100";
  for (auto _ : state) {
    QTest::qWait(20);
    QElapsedTimer t;
    t.start();
    const auto draw = sheetgen::DrawQuestions(o, source);
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    if (draw.questions.size() != 100) return state.SkipWithError("draw failed");
  }
}
BENCHMARK(BM_Start100Draw)->UseManualTime()->Unit(benchmark::kMillisecond);

// The draw with each question's answer and UTF-8 text, as the window's start does it.
void BM_Start100DrawAndAnswers(benchmark::State& state) {
  practicewindow::QuestionSource source;
  source.open(MORVIA_STAGE_DIR);
  for (auto _ : state) {
    QTest::qWait(20);
    QElapsedTimer t;
    t.start();
    const auto drawn = source.draw(benchOptions(100));
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    if (drawn.questions.size() != 100) return state.SkipWithError("draw failed");
  }
}
BENCHMARK(BM_Start100DrawAndAnswers)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  auto* qt = new QApplication(argc, argv);  // lives as long as the process
  (void)qt;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The run's copy of the records goes; the one beside the benchmark is kept for the next run.
  const std::string copy = fs::temp_directory_path() / "morvia-bench-practice.db";
  std::error_code ec;
  for (const char* end : {"", "-wal", "-shm"}) fs::remove(copy + end, ec);
  return 0;
}
