/*
 * Runs shell commands through std::system with their output sent to files in a scratch folder, and
 * reads or writes whole files in binary mode. The PDF and sqlite3 helpers are thin wrappers on
 * run, each quoting its paths with shellQuote first.
 */
#include "tests/support/Run.h"

#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace testsupport {

// Each single quote closes the quoted text, adds an escaped quote and reopens it, so it's becomes
// 'it'\''s'.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

RunResult run(const std::string& command) {
  ScratchDir dir("run");
  std::string outPath = dir / "out", errPath = dir / "err";
  std::string full =
      command + " >" + shellQuote(outPath) + " 2>" + shellQuote(errPath) + " </dev/null";
  // A command killed by a signal has no exit status and gives -1. Both files are read before dir
  // is removed on return.
  int status = std::system(full.c_str());
  RunResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

int pdfPages(const std::string& pdf) {
  RunResult r = run("pdfinfo " + shellQuote(pdf));
  auto at = r.out.find("Pages:");
  // stoi skips the spaces after the six-character "Pages:" label.
  return at == std::string::npos ? -1 : std::stoi(r.out.substr(at + 6));
}

std::string pdfText(const std::string& pdf, int first, int last) {
  std::string range = " -f " + std::to_string(first);
  // With last 0 no -l is passed, so pdftotext reads to the final page. The trailing "-" sends the
  // text to standard output.
  if (last > 0) range += " -l " + std::to_string(last);
  return run("pdftotext -layout" + range + " " + shellQuote(pdf) + " -").out;
}

std::string sqlite3Shell(const std::string& db, const std::string& sql) {
  return run("sqlite3 " + shellQuote(db) + " " + shellQuote(sql)).out;
}

}  // namespace testsupport
