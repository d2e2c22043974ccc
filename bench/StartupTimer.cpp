// Times programs from process start to their first shown window.
//   startup_timer ROUNDS PROGRAM...
// Each round starts every PROGRAM once, in turn, so that a change in the machine's load falls on
// all of them alike. A program runs with MORVIA_STARTUP_PROBE set and MORVIA_STARTUP_PROBE_FD
// naming the write end of a pipe: once its first window is painted, it writes the monotonic clock
// and the processor time its threads have used so far, and ends. The time to the first window is
// that clock less the clock read just before the process was started; the time to the process's
// end (its exit takes a millisecond or more) is given beside it but is not what is timed.
// Prints one line per program: its name, then medians in milliseconds of the elapsed time to the
// first window, the processor time to the first window and the elapsed time to the process's end.
// A program that ends without its report, or shows no window within a minute (it is then ended),
// stops the timing with a message and status 1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kTimeoutMs = 60000;

long long monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Times {
  double toWindow = 0, cpuToWindow = 0, toEnd = 0;
};

// One run of `program`; false (with a message) when it did not report its first window.
bool runOnce(const std::string& program, Times& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // the child keeps only the write end
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "MORVIA_STARTUP_PROBE", 20) != 0) env.emplace_back(*e);  // ours only
  env.emplace_back("MORVIA_STARTUP_PROBE=1");
  env.emplace_back("MORVIA_STARTUP_PROBE_FD=" + std::to_string(fds[1]));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};

  pid_t pid = 0;
  const long long start = monotonicNs();
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data());
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    std::fprintf(stderr, "startup_timer: cannot start %s\n", program.c_str());
    return false;
  }
  // The report, or the end of the pipe when the program ends without one; a program that does
  // neither within kTimeoutMs is ended.
  char buffer[128] = {};
  size_t used = 0;
  bool timedOut = false;
  for (;;) {
    pollfd ready{fds[0], POLLIN, 0};
    const int polled = poll(&ready, 1, kTimeoutMs);
    if (polled == 0) {
      timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    if (polled < 0 && errno == EINTR) continue;
    const ssize_t n = polled < 0 ? -1 : read(fds[0], buffer + used, sizeof buffer - 1 - used);
    if (n > 0) used += static_cast<size_t>(n);
    if (n == 0 || used == sizeof buffer - 1 || (n < 0 && errno != EINTR)) break;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const long long end = monotonicNs();
  long long shownNs = 0, cpuNs = 0;
  if (timedOut) {
    std::fprintf(stderr, "startup_timer: %s showed no window within %d s\n", program.c_str(),
                 kTimeoutMs / 1000);
    return false;
  }
  if (std::sscanf(buffer, "%lld %lld", &shownNs, &cpuNs) != 2 || shownNs < start) {
    std::fprintf(stderr, "startup_timer: %s ended without reporting its first window\n",
                 program.c_str());
    return false;
  }
  out.toWindow = static_cast<double>(shownNs - start) / 1e6;
  out.cpuToWindow = static_cast<double>(cpuNs) / 1e6;
  out.toEnd = static_cast<double>(end - start) / 1e6;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_timer ROUNDS PROGRAM...\n");
    return 2;
  }
  char* end = nullptr;
  const long rounds = std::strtol(argv[1], &end, 10);
  if (*end || end == argv[1] || rounds < 1 || rounds > 100000) {
    std::fprintf(stderr, "startup_timer: ROUNDS is a whole number from 1 to 100000\n");
    return 2;
  }
  const int programs = argc - 2;
  std::vector<std::vector<double>> toWindow(programs), cpu(programs), toEnd(programs);
  for (long round = 0; round < rounds; ++round) {
    for (int p = 0; p < programs; ++p) {
      Times t;
      if (!runOnce(argv[p + 2], t)) return 1;
      toWindow[p].push_back(t.toWindow);
      cpu[p].push_back(t.cpuToWindow);
      toEnd[p].push_back(t.toEnd);
    }
  }
  for (int p = 0; p < programs; ++p) {
    std::printf("%s %.2f %.2f %.2f\n", argv[p + 2], median(toWindow[p]), median(cpu[p]),
                median(toEnd[p]));
  }
  return 0;
}
