#pragma once
// The program folder, the current directory and the file-existence test.
#include <string>

namespace platform {

// Folder of the running executable (from /proc/self/exe), without a trailing separator.
std::string executableFolder();

// The folder the program treats as its own: recorded at start-up, the executable's folder until
// then.
std::string programFolder();
void setProgramFolder(const std::string& folder);

// Makes `folder` the process's current directory; false when that fails.
bool setCurrentDirectory(const std::string& folder);
std::string currentDirectory();

// True when any directory entry of that name exists (a file, a folder, even a dangling link).
bool fileExists(const std::string& path);

}  // namespace platform
