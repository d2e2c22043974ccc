#include "tests/support/Unprivileged.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "tests/support/Run.h"

namespace testsupport {
namespace {

constexpr char kChildMark[] = "MORVIA_TEST_AS_NOBODY";
// From the root folder: the parent's current folder may be gone, or closed to nobody.
const std::string kAsNobody = "cd / && setpriv --reuid=nobody --regid=nogroup --clear-groups ";

std::string ownBinary() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

}  // namespace

ChildOutcome runCurrentTestAsNobody() {
  ChildOutcome outcome;
  if (std::getenv(kChildMark)) {
    outcome.detail = "the child meant to run as nobody still runs as root";
    return outcome;
  }
  const std::string binary = ownBinary();
  if (binary.empty()) {
    outcome.detail = "cannot name this test binary";
    return outcome;
  }
  // nobody must be able to run this binary (every folder above it open to others).
  RunResult probe = run(kAsNobody + "test -x " + shellQuote(binary));
  if (probe.exitCode != 0) {
    outcome.detail = "cannot run this case as nobody (setpriv missing, or " + binary +
                     " out of nobody's reach): " + probe.err;
    return outcome;
  }
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // The child makes its scratch folders in /tmp, which every user may write.
  RunResult r = run(kAsNobody + "env TMPDIR=/tmp " + kChildMark + "=1 " + shellQuote(binary) +
                    " --gtest_color=no " + shellQuote("--gtest_filter=" + name));
  outcome.detail = "as nobody: " + r.out + r.err;
  if (r.exitCode != 0)
    outcome.kind = ChildOutcome::Failed;
  else if (r.out.find("[  SKIPPED ]") != std::string::npos)
    outcome.kind = ChildOutcome::Skipped;
  else if (r.out.find("[       OK ] " + name) != std::string::npos)
    outcome.kind = ChildOutcome::Passed;
  else
    outcome.kind = ChildOutcome::Failed;  // the filter matched nothing, or the child died early
  return outcome;
}

}  // namespace testsupport
