/*
 * Wraps dlopen, dlsym and dlclose. For LibraryBinding, it loads the program-folder library on the
 * first lookup; a failed load or a missing symbol goes to fatalBindingError, which does not
 * return.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include "platform/Fatal.h"
#include "platform/ProgramFolder.h"

namespace platform {

bool DynamicLibrary::load(const std::string& absolutePath) {
  // A second load, even of another path, keeps the first handle and reports success.
  if (handle_) return true;
  handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_) {
    error_.clear();
  } else {
    const char* reason = dlerror();
    error_ = reason ? reason : "";
  }
  return handle_ != nullptr;
}

void* DynamicLibrary::symbol(const char* name) const {
  if (!handle_) return nullptr;
  return dlsym(handle_, name);
}

void DynamicLibrary::free() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

void* LibraryBinding::function(const char* name) {
  if (!library_.loaded() && !library_.load(programFolder() + "/" + fileName_))
    fatalBindingError(BindingFailure::LibraryNotLoaded, fileName_, name, library_.error());
  void* address = library_.symbol(name);
  if (!address) fatalBindingError(BindingFailure::FunctionMissing, fileName_, name);
  return address;
}

}  // namespace platform
