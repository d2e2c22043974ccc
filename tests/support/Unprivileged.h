#pragma once
// Cases that only mean something where file modes bind: a file the user may not read, a folder
// the user may not write. Root passes every such check, so as root the current test runs again
// in a child process of the same binary as the user nobody (setpriv), selected by its gtest
// name; the parent then only reports the child's outcome.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// True when file modes bind this process (it is not root).
inline bool fileModesBind() { return geteuid() != 0; }

struct ChildOutcome {
  enum Kind { Passed, Failed, Skipped, Unavailable } kind = Unavailable;
  std::string detail;  // the child's output, or why no child could run
};

// Runs the current test again in a child process as nobody.
ChildOutcome runCurrentTestAsNobody();

}  // namespace testsupport

// In a test body: when this process is root, runs the test as nobody and returns; otherwise
// (not root, or the child itself) the body goes on. Skips visibly when no child can run.
#define MORVIA_RUN_AS_NOBODY_WHEN_ROOT()                                            \
  if (!testsupport::fileModesBind()) {                                              \
    const testsupport::ChildOutcome child_ = testsupport::runCurrentTestAsNobody(); \
    if (child_.kind == testsupport::ChildOutcome::Unavailable ||                    \
        child_.kind == testsupport::ChildOutcome::Skipped)                          \
      GTEST_SKIP() << child_.detail;                                                \
    EXPECT_EQ(child_.kind, testsupport::ChildOutcome::Passed) << child_.detail;     \
    return;                                                                         \
  }
