#include "platform/DataFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/Files.h"
#include "platform/ProgramFolder.h"

namespace platform {
namespace {

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // HOME unset (a service, su without -l): the password database knows the user's home.
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && *user->pw_dir)
    return user->pw_dir;
  return {};
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Whether `path` is `folder` or below it, by what each names now (links followed, a missing end
// taken as written).
bool within(const std::string& path, const std::string& folder) {
  std::error_code ec1, ec2;
  const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec1);
  const std::filesystem::path f = std::filesystem::weakly_canonical(folder, ec2);
  if (ec1 || ec2) return false;
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

}  // namespace

std::string userDataFolder() {
  // A relative XDG_DATA_HOME is invalid and ignored, as an unset one is.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    return withoutTrailingSlash(xdg) + "/morvia";
  const std::string home = homeFolder();
  if (home.empty()) return {};
  return withoutTrailingSlash(home) + "/.local/share/morvia";
}

bool isInstalledFolder(const std::string& programFolder) {
  if (::access(programFolder.c_str(), W_OK) != 0) return true;
  std::vector<std::uint8_t> marker;
  if (!readFileBytes(programFolder + "/" + kInstalledMarker, marker, 4096)) return false;
  const std::string text(marker.begin(), marker.end());
  const std::string named = text.substr(0, text.find('\n'));
  // The same folder, by whatever path each names it.
  struct stat a {
  }, b{};
  return !named.empty() && ::stat(named.c_str(), &a) == 0 &&
         ::stat(programFolder.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

BankPlace bankPlace(const std::string& programFolder) {
  BankPlace place;
  place.programBank = programFolder + "/data/data.db";
  place.installed = isInstalledFolder(programFolder);
  if (!place.installed) {
    place.inUse = place.forChanges = place.programBank;
    place.backups = programFolder + "/Backup";
    return place;
  }
  std::string data = userDataFolder();
  if (data.empty()) {
    place.noUserBank = "找不到你的主文件夹（HOME），不能建立你自己的题库。";
  } else if (within(data, programFolder)) {
    // XDG_DATA_HOME pointing into the program folder would make its bank "hers".
    place.noUserBank = "你的数据文件夹 " + data + " 在程序文件夹 " + programFolder +
                       " 里面，程序文件夹不能改动；请把 XDG_DATA_HOME 设到别处。";
    data.clear();
  }
  if (!data.empty()) place.userBank = data + "/data/data.db";
  place.inUse =
      !place.userBank.empty() && fileExists(place.userBank) ? place.userBank : place.programBank;
  place.forChanges = place.userBank;
  place.backups = data.empty() ? std::string() : data + "/Backup";
  return place;
}

}  // namespace platform
