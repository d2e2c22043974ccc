// The other floor of start-up: SQLCipher's key derivation when the keyed question bank is opened.
//   floor_bank_key PROGRAM_FOLDER [RUNS]
// Times open + key + first read of PROGRAM_FOLDER/data/data.db through the program folder's
// data.dll, with the key the program gives SQLCipher, and prints two medians in milliseconds:
// the elapsed time and the processor time of the thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "questionbank/KeyDigest.h"
#include "questionbank/SqliteLibrary.h"

namespace sqlite = questionbank::sqlite;

namespace {

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: floor_bank_key PROGRAM_FOLDER [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  platform::setProgramFolder(argv[1]);
  const std::string path = platform::programFolder() + "/data/data.db";
  // What reaches sqlite3_key: the pass phrase derived twice (start-up once, open once more).
  const std::string key =
      questionbank::deriveKey(questionbank::deriveKey(platform::bankPassPhrase()));
  sqlite::libversion();  // loads data.dll before timing, as the program has by then
  std::vector<double> wall;
  std::vector<double> cpu;
  for (int i = 0; i < runs; ++i) {
    const double cpuBegin = threadCpuMs();
    const auto begin = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite::open_v2(path.c_str(), &db, sqlite::kOpenReadWrite, nullptr);
    if (!db) return 1;
    sqlite::key(db, key.data(), static_cast<int>(key.size()));
    const int rc =
        sqlite::exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    sqlite::close_v2(db);
    const auto end = std::chrono::steady_clock::now();
    const double cpuEnd = threadCpuMs();
    if (rc != sqlite::kOk) {
      std::fprintf(stderr, "floor_bank_key: the bank does not open with its key\n");
      return 1;
    }
    wall.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
    cpu.push_back(cpuEnd - cpuBegin);
  }
  std::printf("%.2f %.2f\n", median(wall), median(cpu));
  return 0;
}
