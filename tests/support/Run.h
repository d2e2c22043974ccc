#pragma once
// Test helpers: run a staged program and capture what it printed; scratch folders.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The staged program folder and the source tree of the build that made this test.
inline std::string stageFolder() { return MORVIA_STAGE_DIR; }
inline std::string sourceFolder() { return MORVIA_SOURCE_DIR; }

// A fresh folder under the temporary directory, removed with the object.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag) {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("morvia-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string shellQuote(const std::string& s);
// What the sqlite3 shell prints for `sql` on the database file `db` (any SQLite tool reads it).
std::string sqlite3Shell(const std::string& db, const std::string& sql);
// Runs `command` through /bin/sh, capturing standard output and error.
RunResult run(const std::string& command);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// Pages of a PDF file (pdfinfo), -1 when it cannot be read.
int pdfPages(const std::string& pdf);
// The text of pages first..last of a PDF file (pdftotext, layout kept); last 0 means the last page.
std::string pdfText(const std::string& pdf, int first = 1, int last = 0);

}  // namespace testsupport
