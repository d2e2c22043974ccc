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
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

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
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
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
  char buffer[128] = {};
  size_t used = 0;
  for (;;) {
    const ssize_t n = read(fds[0], buffer + used, sizeof buffer - 1 - used);
    if (n > 0) used += static_cast<size_t>(n);
    if (n == 0 || used == sizeof buffer - 1 || (n < 0 && errno != EINTR)) break;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const long long end = monotonicNs();
  long long shownNs = 0, cpuNs = 0;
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
  const int rounds = std::max(1, std::atoi(argv[1]));
  const int programs = argc - 2;
  std::vector<std::vector<double>> toWindow(programs), cpu(programs), toEnd(programs);
  for (int round = 0; round < rounds; ++round) {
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
