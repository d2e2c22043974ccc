#pragma once
#include <string>

namespace platform {

// The one fatal error: a run-time library or one of its functions is missing. Says so on standard
// error (and in a message box when a window system is up), then ends the process with status 1.
[[noreturn]] void fatalBindingError(const std::string& library, const std::string& function);

}  // namespace platform
