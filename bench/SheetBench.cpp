// The program's main job measured: a 1000-question generation through the real control
// (offscreen, template reload included), the floor it cannot beat (the four draw queries and
// the reading of their rows alone, on the same bank), the answer key, the template load, and a
// sheet made from a bank whose one question is megabytes long.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>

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
  sheetgen::DrawContext context{
      sheet, bank, {&sets[0], &sets[1], &sets[2], &sets[3]}, random, std::nullopt};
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

// The program's bank with its one addition table within 20 holding a single question of
// state.range(0) bytes: each of the sheet's 100 questions is that question. The sheet is made,
// shown and printed to a PDF file, as the program and export-sheet make it; its cells show the
// question cut with "…". The time grows with the row's length alone: the draw reads the row once
// for each question (the one-row table starts over each time), and nothing after it handles more
// of the row than a cell can show.
void BM_SheetFromLongRow(benchmark::State& state) {
  Program& p = program();
  const auto bytes = static_cast<size_t>(state.range(0));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("data.db"));
  const std::string table = std::string(questionbank::kOperations[0].stem) + "20";
  std::string question;
  question.reserve(bytes + 3);
  while (question.size() < bytes) question += "12+";
  question.resize(bytes);
  questionbank::Database bank;
  if (!dir.isValid() || !QFile::copy(QStringLiteral(MORVIA_STAGE_DIR "/data/data.db"), path) ||
      !bank.open(path.toStdString(), questionbank::deriveKey(platform::bankPassPhrase()), true) ||
      !bank.clearTable(table) || !bank.insert(table, question)) {
    state.SkipWithError("cannot make the bank");
    return;
  }
  questionbank::Recordset sets[4];
  sheetgen::DrawContext context{
      p.sheet, bank, {&sets[0], &sets[1], &sets[2], &sets[3]}, p.random, std::nullopt};
  const auto options = sheetgen::PracticeOptions::from(true, false, false, false, 0, 0, "20");
  const std::filesystem::path pdf = dir.filePath(QStringLiteral("sheet.pdf")).toStdString();
  for (auto _ : state) {
    if (!sheetgen::GenerateSheet(options, context)) state.SkipWithError("generation failed");
    benchmark::DoNotOptimize(p.parent.grab());  // the cells on screen drawn, as the window does
    if (!p.sheet.DoPrintEx(pdf)) state.SkipWithError("printing failed");
  }
  for (auto& rs : sets) rs.close();
  bank.close();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SheetFromLongRow)
    ->Arg(80 << 10)
    ->Arg(1 << 20)
    ->Arg(5 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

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
