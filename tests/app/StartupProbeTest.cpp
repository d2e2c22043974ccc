// The start-up timing probe of the staged program: with MORVIA_STARTUP_PROBE set it ends on its own
// once the window is shown, printing nothing; a start-up failure box ends it the same way. With
// MORVIA_STARTUP_PROBE_FD it reports the moment of the first paint for the start-up timer.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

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
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

// With MORVIA_STARTUP_PROBE_FD the program first writes the moment its window was painted and the
// processor time used until then; a descriptor that is not open, or not a number, changes nothing
// else.
TEST(StartupProbe, ItReportsTheFirstPaintOnTheDescriptorItIsGiven) {
  const std::string program = shellQuote(stageFolder() + "/morvia");
  timespec before{}, after{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  // The report reaches the captured output through descriptor 3; the program's own output does not.
  RunResult r =
      run("{ MORVIA_STARTUP_PROBE=1 MORVIA_STARTUP_PROBE_FD=3 QT_QPA_PLATFORM=offscreen "
          "timeout 120 " +
          program + " 3>&1 1>/dev/null; }");
  clock_gettime(CLOCK_MONOTONIC, &after);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  long long shown = 0, cpu = 0;
  char end = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%lld %lld%c", &shown, &cpu, &end), 3) << r.out;
  EXPECT_EQ(end, '\n');
  auto ns = [](const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; };
  EXPECT_GT(shown, ns(before));
  EXPECT_LT(shown, ns(after));
  EXPECT_GT(cpu, 0);
  EXPECT_LT(cpu, 4 * (ns(after) - ns(before)));  // two threads at most, on any number of cores

  for (const char* fd : {"9", "x", "-1", ""}) {
    SCOPED_TRACE(fd);
    RunResult quiet = run(std::string("MORVIA_STARTUP_PROBE=1 MORVIA_STARTUP_PROBE_FD=") + fd +
                          " QT_QPA_PLATFORM=offscreen timeout 120 " + program);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
  }
}
