// Listing a Backup folder of 30 backups with what each was made for: the notes beside them, and,
// for comparison, what the same list would cost if each note were read from inside its backup
// (one keyed open of each file).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bankedit/BankEdit.h"
#include "platform/ProgramFolder.h"
#include "questionbank/Database.h"
#include "questionbank/Recordset.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder, removed when the program ends.
struct Scratch {
  fs::path dir;
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// A folder of 30 backups of the staged bank, each noted; made once.
const std::string& folder() {
  static Scratch scratch;
  static const std::string made = [] {
    platform::setProgramFolder(MORVIA_STAGE_DIR);
    const fs::path dir =
        fs::temp_directory_path() / ("morvia-bench-backups-" + std::to_string(::getpid()));
    scratch.dir = dir;
    fs::create_directories(dir / "Backup");
    for (int i = 0; i < 30; ++i) {
      const fs::path file = dir / "Backup" / ("202001010000" + std::to_string(10 + i) + "Z.db");
      fs::copy_file(MORVIA_STAGE_DIR "/data/data.db", file, fs::copy_options::overwrite_existing);
      (void)bankedit::noteBackup(file, bankedit::BackupNote::import("datajia20"));
    }
    return (dir / "Backup").string();
  }();
  return made;
}

void BM_ListThirtyNotedBackups(benchmark::State& state) {
  const std::string& where = folder();
  for (auto _ : state) {
    const auto list = bankedit::backups(where);
    if (list.size() != 30 || list[0].note.change != bankedit::BackupNote::Change::Import)
      state.SkipWithError("the backups or their notes were not read");
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_ListThirtyNotedBackups)->Unit(benchmark::kMillisecond);

void BM_OpenThirtyBackupsWithTheKey(benchmark::State& state) {
  const auto list = bankedit::backups(folder());
  const std::string key = bankedit::programBankKey();
  for (auto _ : state)
    for (const auto& b : list) {
      questionbank::Database db;
      questionbank::Recordset rs;
      if (!db.open(b.path, key, true)) state.SkipWithError("a backup did not open");
      rs.bind(db);
      benchmark::DoNotOptimize(rs.countTable("sqlite_master"));
      db.close();
    }
}
BENCHMARK(BM_OpenThirtyBackupsWithTheKey)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
