#pragma once
// Dynamic libraries loaded by absolute path, and the lazy binding of run-time libraries
// (data.dll, liblz4.dll) whose missing functions are the program's one fatal error.
#include <string>

namespace platform {

// A thin handle over dlopen/dlsym/dlclose. It never closes by itself: the owner decides.
class DynamicLibrary {
 public:
  bool load(const std::string& absolutePath);
  void* symbol(const char* name) const;
  void free();
  bool loaded() const { return handle_ != nullptr; }
  void* handle() const { return handle_; }
  // The loader's reason why the last load failed (empty after a successful one).
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// A library in the program folder, loaded on the first function lookup and kept until exit.
// A library that cannot be loaded, or a function it lacks, ends the program (fatalBindingError).
class LibraryBinding {
 public:
  explicit LibraryBinding(std::string fileName) : fileName_(std::move(fileName)) {}
  void* function(const char* name);
  const std::string& fileName() const { return fileName_; }

 private:
  std::string fileName_;
  DynamicLibrary library_;
};

// One function of a LibraryBinding, looked up on its first call and remembered.
template <typename Fn>
class BoundFunction {
 public:
  BoundFunction(LibraryBinding& library, const char* name) : library_(library), name_(name) {}
  Fn get() {
    if (!address_) address_ = library_.function(name_);
    return reinterpret_cast<Fn>(address_);
  }

 private:
  LibraryBinding& library_;
  const char* name_;
  void* address_ = nullptr;
};

}  // namespace platform
