// The program's main job measured: a 1000-question generation through the real control
// (offscreen, template reload included), the floor it cannot beat (the four draw queries and
// the reading of their rows alone, on the same bank), the answer key, and the template load.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "questionbank/Database.h"
#include "questionbank/KeyDigest.h"
#include "questionbank/Recordset.h"
#include "questionbank/SqliteLibrary.h"
#include "questionbank/Tables.h"
#include "sheetgen/PracticeSheet.h"
#include "sheethost/SheetControl.h"

namespace {

struct Program {
  QWidget parent;
  sheethost::SheetControl sheet;
  questionbank::Database bank;
  questionbank::Recordset sets[4];
  sheetgen::RandomSource random;
  sheetgen::DrawContext context{sheet, bank, {&sets[0], &sets[1], &sets[2], &sets[3]}, random};
  const sheetgen::PracticeOptions options =
      sheetgen::PracticeOptions::from(true, true, true, true, 9, 2, "500");

  Program() {
    platform::setProgramFolder(MORVIA_STAGE_DIR);
    platform::setCurrentDirectory(MORVIA_STAGE_DIR);
    parent.resize(737, 520);
    sheet.CreateControl(&parent, 0, 0, 737, 520, 0);
    parent.show();  // the view is on screen (offscreen platform), as in the program
    bank.open(MORVIA_STAGE_DIR "/data/data.db", questionbank::deriveKey(platform::bankPassPhrase()),
              true);
  }
};

Program& program() {
  static Program* p = new Program;
  return *p;
}

void BM_Generate1000(benchmark::State& state) {
  Program& p = program();
  for (auto _ : state) {
    if (!sheetgen::GenerateSheet(p.options, p.context)) state.SkipWithError("generation failed");
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Generate1000)->Unit(benchmark::kMillisecond);

// The floor: the four draw queries and the reading of their rows one after the other, nothing
// more: no count, no window messages, no sheet, and no query run twice. Every table within 500
// holds more than 1000 rows, so each query gives 1000.
void BM_DrawFloor(benchmark::State& state) {
  Program& p = program();
  for (auto _ : state) {
    for (int op = 0; op < 4; ++op) {
      questionbank::Recordset& rs = p.sets[op];
      rs.bind(p.bank);
      rs.select(std::string(questionbank::kOperations[static_cast<size_t>(op)].stem) + "500",
                std::nullopt, std::nullopt, std::nullopt, std::string("RANDOM()"),
                std::string("1000"));
    }
    int rows = 4;  // each select stands on its first row
    for (int n = 0; n < 1000; ++n) {
      for (auto& rs : p.sets) {
        benchmark::DoNotOptimize(rs.text("data"));
        if (questionbank::sqlite::step(rs.statement()) == questionbank::sqlite::kRow) ++rows;
      }
    }
    if (rows != 4000) state.SkipWithError("a draw query gave fewer than 1000 rows");
  }
}
BENCHMARK(BM_DrawFloor)->Unit(benchmark::kMillisecond);

void BM_AnswerKeyFillAndClear1000(benchmark::State& state) {
  Program& p = program();
  sheetgen::GenerateSheet(p.options, p.context);
  sheetgen::AnswerKey key;
  for (auto _ : state) {
    key.Toggle(p.sheet, 1000);
    key.Toggle(p.sheet, 1000);
  }
}
BENCHMARK(BM_AnswerKeyFillAndClear1000)->Unit(benchmark::kMillisecond);

void BM_LoadSheetFile(benchmark::State& state) {
  Program& p = program();
  for (auto _ : state) {
    if (!p.sheet.LoadSheetFile("muban.qtm")) state.SkipWithError("the template did not load");
  }
}
BENCHMARK(BM_LoadSheetFile)->Unit(benchmark::kMicrosecond);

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
