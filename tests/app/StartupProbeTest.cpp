// The start-up timing probe of the staged program: with MORVIA_STARTUP_PROBE set it ends on its own
// once the window is shown, printing nothing; a start-up failure box ends it the same way.
#include <gtest/gtest.h>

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
