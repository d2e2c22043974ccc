// The practice window's two speeds, on the real window offscreen with the stage folder's bank and
// records holding 10 000 earlier practices: from Enter to the next question painted, and starting
// a 100-question practice against its floor, the draw's queries and reads alone (DrawQuestions on
// the same bank, same options), in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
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
    fs::copy_file(kept, copy, fs::copy_options::overwrite_existing);
    return copy;
  }();
  return path;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

struct Window {
  practicewindow::PracticeWindow window{MORVIA_STAGE_DIR, records()};
  PaintCounter counter;
  Window() {
    window.askYesNo = [](const QString&) { return true; };
    window.show();
    window.questionLabel()->installEventFilter(&counter);
    if (!window.currentPupil()) return;  // the benchmarks then say there is no practice
    window.store().setOptions(window.currentPupil()->id, benchOptions(100));
    window.choosePupil(window.currentPupil()->id);
    QApplication::processEvents();
  }
  void waitForPaint() {
    counter.paints = 0;
    while (counter.paints == 0) QApplication::processEvents();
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
      pw.quitPractice();
      pw.backHome();
      if (!pw.startPractice()) return state.SkipWithError("no practice");
      w.waitForPaint();
    }
    const auto* s = pw.session();
    QTest::keyClicks(pw.answerEdit(), s->item(s->position()).question.expected);
    QElapsedTimer t;
    t.start();
    QTest::keyClick(pw.answerEdit(), Qt::Key_Return);
    w.waitForPaint();
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_EnterToNextQuestionPainted)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Start100(benchmark::State& state) {
  Window& w = window();
  auto& pw = w.window;
  for (auto _ : state) {
    pw.quitPractice();
    pw.backHome();
    QElapsedTimer t;
    t.start();
    if (!pw.startPractice()) return state.SkipWithError("no practice");
    w.waitForPaint();
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_Start100)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: the draw of the same 100 questions alone.
void BM_Start100Floor(benchmark::State& state) {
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
    QElapsedTimer t;
    t.start();
    const auto draw = sheetgen::DrawQuestions(o, source);
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    if (draw.questions.size() != 100) return state.SkipWithError("draw failed");
  }
}
BENCHMARK(BM_Start100Floor)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  auto* qt = new QApplication(argc, argv);  // lives as long as the process
  (void)qt;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
