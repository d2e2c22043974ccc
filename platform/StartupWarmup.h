#pragma once
// Start-up work done on a helper thread while the user-interface thread builds the window. None of
// it changes or reorders a start-up step.
#include <initializer_list>
#include <thread>
#include <vector>

namespace platform {

// Runs the given steps in turn on a helper thread and waits for them when destroyed. Each module
// that has first-use costs worth moving off the user-interface thread offers its own step (the
// program's start-up names them); a step must be safe to run beside anything that thread does. If
// no thread can be made, nothing runs: the first real use then pays the cost.
class StartupWarmup {
 public:
  using Step = void (*)();

  explicit StartupWarmup(std::initializer_list<Step> steps);
  ~StartupWarmup();
  StartupWarmup(const StartupWarmup&) = delete;
  StartupWarmup& operator=(const StartupWarmup&) = delete;

 private:
  std::thread thread_;
};

}  // namespace platform
