#include "platform/StartupWarmup.h"

#include <exception>

namespace platform {

StartupWarmup::StartupWarmup(std::initializer_list<Step> steps) {
  try {
    thread_ = std::thread([list = std::vector<Step>(steps)] {
      for (Step step : list) step();
    });
  } catch (const std::exception&) {
    // No helper thread (or no memory for its list): the first real use pays instead.
  }
}

StartupWarmup::~StartupWarmup() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform
