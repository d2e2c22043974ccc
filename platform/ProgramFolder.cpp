/*
 * Holds the program folder in one process-wide string, filled from the executable's path on first
 * use unless set before.
 */
#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/Files.h"

namespace platform {
namespace {
std::string& recordedFolder() {
  static std::string folder;
  return folder;
}
}  // namespace

std::string executableFolder() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // readlink adds no terminator, so the path is built from the returned length; "/opt/m/app" gives
  // "/opt/m", "/app" gives "/".
  if (n <= 0) return {};
  std::string path(buffer.data(), static_cast<size_t>(n));
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string programFolder() {
  // An empty result is not kept, so the lookup repeats on each call until it succeeds.
  if (recordedFolder().empty()) recordedFolder() = executableFolder();
  return recordedFolder();
}

void setProgramFolder(const std::string& folder) {
  // Kept absolute, so that changing the current directory does not move it.
  std::vector<char> resolved(PATH_MAX + 1, '\0');
  // When realpath fails the folder is kept as given; trailing slashes are then cut, leaving "/" as
  // it is.
  std::string f = realpath(folder.c_str(), resolved.data()) ? std::string(resolved.data()) : folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  recordedFolder() = f;
}

bool setCurrentDirectory(const std::string& folder) { return chdir(folder.c_str()) == 0; }

std::string currentDirectory() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  if (!getcwd(buffer.data(), buffer.size())) return {};
  return std::string(buffer.data());
}

bool fileExists(const std::string& path) { return pathKind(path) != PathKind::Missing; }

}  // namespace platform
