// The start-up timing probe of the staged program: with MORVIA_STARTUP_PROBE set it ends on its own
// once the window is shown, printing nothing; a start-up failure box ends it with status 1 and
// the box's text on standard error, so that a timer never takes a failed start for a start. With
// MORVIA_STARTUP_PROBE_FD it reports the moment of the first paint for the start-up timer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "tests/support/Run.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {
RunResult probe(const std::string& folder) {
  return run("MORVIA_STARTUP_PROBE=1 QT_QPA_PLATFORM=offscreen timeout 120 " +
             shellQuote(folder + "/morvia"));
}
}  // namespace

TEST(StartupProbe, TheProgramEndsOnceItsWindowIsShownAndPrintsNothing) {
  RunResult r = probe(stageFolder());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(StartupProbe, AStartupMessageBoxIsTheFirstWindowShown) {
  ScratchDir dir("probe");
  for (const char* name : {"morvia", "gscellpro.ocx", "data.dll", "liblz4.dll", "data"})
    fs::copy(fs::path(stageFolder()) / name, dir.path() / name,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // No template: the box "模板不存在！" comes before the main window; it is what gets shown.
  RunResult r = probe(dir.path().string());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // The box's text is the last line, after any notices of Qt's.
  EXPECT_TRUE(r.err == "模板不存在！\n" || r.err.ends_with("\n模板不存在！\n")) << r.err;
  EXPECT_EQ(r.out, "");
}

// With MORVIA_STARTUP_PROBE_FD naming a pipe, the program first writes the moment its window was
// painted and the processor time used until then. Any other descriptor is left alone: a number
// that names one of its own files (the question bank is one) must not be written over.
TEST(StartupProbe, ItReportsTheFirstPaintOnThePipeItIsGiven) {
  const std::string program = shellQuote(stageFolder() + "/morvia");
  const std::string probe =
      "MORVIA_STARTUP_PROBE=1 QT_QPA_PLATFORM=offscreen timeout 120 " + program;
  testsupport::ScratchDir dir("probe-fd");
  const std::string fifo = dir / "fifo", report = dir / "report";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  timespec before{}, after{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  // Descriptor 3 is a pipe whose reader copies the report into a file.
  RunResult r =
      run("cat " + shellQuote(fifo) + " >" + shellQuote(report) + " & MORVIA_STARTUP_PROBE_FD=3 " +
          probe + " 3>" + shellQuote(fifo) + "; status=$?; wait; exit $status");
  clock_gettime(CLOCK_MONOTONIC, &after);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string line = testsupport::readFile(report);
  long long shown = 0, cpu = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "%lld %lld", &shown, &cpu), 2) << line;
  EXPECT_EQ(line, std::to_string(shown) + " " + std::to_string(cpu) + "\n");
  auto ns = [](const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; };
  EXPECT_GT(shown, ns(before));
  EXPECT_LT(shown, ns(after));
  EXPECT_GT(cpu, 0);
  EXPECT_LT(cpu, 4 * (ns(after) - ns(before)));  // two threads at most, on any number of cores

  // A regular file on the descriptor keeps its bytes.
  const std::string file = dir / "data.db";
  { std::ofstream(file) << "SQLite format 3"; }
  RunResult onFile =
      run("{ MORVIA_STARTUP_PROBE_FD=3 " + probe + " 3<>" + shellQuote(file) + "; }");
  EXPECT_EQ(onFile.exitCode, 0) << onFile.err;
  EXPECT_EQ(testsupport::readFile(file), "SQLite format 3");

  // A pipe nobody reads any more: the program still ends as usual.
  const std::string statusFile = dir / "status";
  run("{ MORVIA_STARTUP_PROBE_FD=3 " + probe + " 3>&1 1>/dev/null; echo $? >" +
      shellQuote(statusFile) + "; } | true");
  EXPECT_EQ(testsupport::readFile(statusFile), "0\n");

  for (const char* fd : {"9", "x", "-1", "", "4294967297", "99999999999999999999"}) {
    SCOPED_TRACE(fd);
    RunResult quiet = run(std::string("MORVIA_STARTUP_PROBE_FD=") + fd + " " + probe);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
  }
}

// morvia.ini a FIFO nobody writes: the program shows its window (a box naming the file comes
// first, so the probe ends with status 1 and the box's text) and morvia-admin refuses in words
// naming it; neither waits for a writer. The timeout only turns a hang into a failure.
TEST(StartupProbe, AMorviaIniThatIsAFifoHoldsNoProgramUp) {
  ScratchDir dir("probe-settings");
  for (const char* name :
       {"morvia", "morvia-admin", "gscellpro.ocx", "data.dll", "liblz4.dll", "data", "muban.qtm"})
    fs::copy(fs::path(stageFolder()) / name, dir.path() / name,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::string ini = dir / "morvia.ini";
  ASSERT_EQ(mkfifo(ini.c_str(), 0644), 0);

  RunResult program = probe(dir.path().string());
  EXPECT_EQ(program.exitCode, 1) << program.err;
  EXPECT_NE(program.err.find("设置文件 " + ini + " 读不出来："), std::string::npos) << program.err;

  const std::string admin = "timeout 120 " + shellQuote(dir / "morvia-admin");
  RunResult info = run(admin + " bank-info " + shellQuote(dir / "data/data.db"));
  EXPECT_EQ(info.exitCode, 1);
  EXPECT_EQ(info.err.rfind("morvia-admin: 设置文件 " + ini + " 读不出来：", 0), 0u) << info.err;
  EXPECT_EQ(info.out, "");
  // A command that reads no pass phrase of the file still works.
  EXPECT_EQ(run(admin + " derive-key abc").exitCode, 0);
}
