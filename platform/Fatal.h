#pragma once
#include <string>

namespace platform {

// Why a run-time library could not serve a function.
enum class BindingFailure {
  LibraryNotLoaded,  // the library file could not be loaded at all
  FunctionMissing,   // the library is loaded but does not export the function
};

// The words of the fatal error (UTF-8): the library file, the function, which of the two failures,
// and for a library that could not be loaded the loader's reason when there is one.
std::string fatalBindingText(BindingFailure failure, const std::string& library,
                             const std::string& function, const std::string& reason = {});

// The one fatal error: a run-time library or one of its functions is missing. Says so on standard
// error (and in a message box when a window system is up), then ends the process with status 1.
[[noreturn]] void fatalBindingError(BindingFailure failure, const std::string& library,
                                    const std::string& function, const std::string& reason = {});

}  // namespace platform
