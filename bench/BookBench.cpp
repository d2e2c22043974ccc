// The teacher's pages on a big class: 50 pupils with 1000 finished practices each (10 questions a
// practice, some wrong). Measured from asking to painted, on real widgets offscreen: the class view
// read and drawn, and a pupil's progress chart read and drawn. The records are made once, outside
// the timing, in memory-backed storage when there is some (/dev/shm).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "practice/Store.h"
#include "practicewindow/ClassView.h"
#include "practicewindow/ProgressView.h"

namespace {

constexpr int kPupils = 50;
// Fifty pupils times 1000 practices makes 50 000 finished practices to make, each with 10 answers,
// so 500 000 answers in the records.
constexpr int kPractices = 1000;
constexpr int kQuestions = 10;

// Making stops at the first failed step and leaves `ok` false; each benchmark then skips with the
// store's own problem text instead of measuring partial records.
struct Records {
  // QTemporaryDir fills in the XXXXXX and removes the folder when it is destroyed; the
  // memory-backed /dev/shm is used only when it exists, and the system's temporary folder
  // otherwise.
  QTemporaryDir dir{QDir(QStringLiteral("/dev/shm")).exists()
                        ? QStringLiteral("/dev/shm/morvia-book-bench-XXXXXX")
                        : QDir::tempPath() + QStringLiteral("/morvia-book-bench-XXXXXX")};
  practice::Store store;
  std::vector<std::int64_t> pupils;
  bool ok = false;

  Records() {
    if (!dir.isValid() || !store.open(dir.filePath(QStringLiteral("practice.db")).toStdString()))
      return;
    QDateTime now(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    // The store takes its time from this lambda, which reads `now` by reference, so each practice
    // made below is stamped with the value `now` has at that moment.
    store.setClock([&now] { return now; });
    for (int p = 0; p < kPupils; ++p) {
      const auto pupil = store.addPupil(QStringLiteral("学生%1").arg(p + 1));
      if (!pupil) return;
      pupils.push_back(pupil->id);
    }
    practice::Options options;
    options.count = kQuestions;
    std::uint32_t seed = 1;
    // A fixed seed makes the same questions and the same right or wrong answers on every run, so
    // timings compare records of the same shape.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Practices in time order, the pupils taking turns, an hour apart.
    for (int n = 0; n < kPractices; ++n) {
      for (std::int64_t pupil : pupils) {
        now = now.addSecs(3600);
        const auto id = store.beginPractice(pupil, practice::Kind::Draw, options);
        if (!id) return;
        auto question = [&] {
          // Shifting by 8 drops the low bits, and % 50 + 1 keeps each operand in 1..50, so sums
          // run from 2 to 100.
          const int a = static_cast<int>(next() >> 8) % 50 + 1,
                    b = static_cast<int>(next() >> 8) % 50 + 1;
          return practice::Store::Shown{QStringLiteral("%1+%2=").arg(a).arg(b),
                                        QString::number(a + b)};
        };
        practice::Store::Shown shown = question();
        // The first question is recorded as shown before any answer; after that, each answer
        // carries the question shown next.
        if (!store.questionShown(*id, 1, shown.question, shown.expected)) return;
        for (int i = 1; i <= kQuestions; ++i) {
          // Roughly one answer in five is wrong, and a wrong one is "0", which never equals a sum
          // of at least 2.
          const bool right = next() % 5 != 0;
          const QString given = right ? shown.expected : QStringLiteral("0");
          std::optional<practice::Store::Shown> following;
          // The tenth answer has no question after it, so `following` stays empty.
          if (i < kQuestions) following = question();
          if (!store.answerGiven(*id, i, given, 3.0, following)) return;
          if (following) shown = *following;
        }
        // Each practice lasts between 30 and 89 seconds.
        if (!store.finishPractice(*id, 30.0 + static_cast<double>(next() % 60))) return;
      }
    }
    ok = true;
  }
};

Records& records() {
  // The records are made once, on the first benchmark's call and outside its timing, and are never
  // freed, so they last until the process ends.
  static Records* r = [] {
    std::fprintf(stderr, "making %d practices...\n", kPupils * kPractices);
    return new Records;
  }();
  return *r;
}

void BM_ClassViewShown(benchmark::State& state) {
  Records& r = records();
  if (!r.ok) return state.SkipWithError(r.store.problem().toStdString().c_str());
  practicewindow::ClassView view(r.store);
  view.resize(1000, 700);
  view.show();
  for (auto _ : state) {
    // refresh() reads the class view's data and repaint() paints it at once, so each iteration
    // covers both reading and drawing.
    view.refresh();
    view.repaint();
  }
}
BENCHMARK(BM_ClassViewShown)->Unit(benchmark::kMillisecond)->UseRealTime();

// The records' part alone: what the class view reads.
void BM_ClassViewQueries(benchmark::State& state) {
  Records& r = records();
  if (!r.ok) return state.SkipWithError(r.store.problem().toStdString().c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.store.classView());
    benchmark::DoNotOptimize(r.store.mostWrong(20));
  }
}
BENCHMARK(BM_ClassViewQueries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MostWrongQuery(benchmark::State& state) {
  Records& r = records();
  if (!r.ok) return state.SkipWithError(r.store.problem().toStdString().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(r.store.mostWrong(20));
}
BENCHMARK(BM_MostWrongQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgressChartShown(benchmark::State& state) {
  Records& r = records();
  if (!r.ok) return state.SkipWithError(r.store.problem().toStdString().c_str());
  practicewindow::ProgressView view(r.store);
  view.resize(1000, 700);
  view.show();
  std::size_t next = 0;
  for (auto _ : state) {
    // Stepping modulo the pupil count cycles through all 50, so no pupil's chart is shown twice in
    // a row.
    view.showPupil(r.pupils[next++ % r.pupils.size()]);  // another pupil each time
    view.repaint();
  }
}
BENCHMARK(BM_ProgressChartShown)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The platform has to be set before the QApplication is made, because that is when Qt picks its
  // platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  auto* qt = new QApplication(argc, argv);  // lives as long as the process
  (void)qt;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
