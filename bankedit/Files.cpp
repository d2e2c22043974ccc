/*
 * Turns platform whole-file reads, writes and copies into Outcome values whose messages name the
 * path and the system's reason. It also checks /proc/locks for SQLite locks that would keep
 * readers out of a bank, and holds a test seam. writeText and copyInto ask injectedFault before
 * they touch the disk, so a test can make either step fail with EIO. The call counts for each step
 * live in one map, and setFaultInjector resets that map. lockedAgainstReaders matches locks by the
 * device and inode that stat reports for the file.
 */
#include "bankedit/Files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "platform/Files.h"

namespace bankedit::files {
namespace {

using Fault = platform::FileResult::Fault;

// Null means no injection; while it is null, injectedFault returns false without counting
// anything.
bool (*g_inject)(const char*, long long) = nullptr;
// Holds the calls made to each step name, created on first use. It is cleared whenever an injector
// is set, so each test's counts start again at 1.
std::map<std::string, long long>& counts() {
  static std::map<std::string, long long> c;
  return c;
}

// A byte view over the string's own storage, not a copy, so it is valid only while `text` is.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string systemReason(int error) {
  // The reasons a teacher meets, in her words; any other in the system's.
  const char* words = nullptr;
  switch (error) {
    case ENOSPC:
      words = "磁盘已满";
      break;
    case EDQUOT:
      words = "超出了磁盘配额";
      break;
    case EACCES:
    case EPERM:
      words = "没有权限";
      break;
    case ENOENT:
      words = "文件或文件夹不存在";
      break;
    case EROFS:
      words = "磁盘是只读的";
      break;
    case EIO:
      words = "读写磁盘出错";
      break;
    case ENOTDIR:
      words = "路径中有一段不是文件夹";
      break;
    case EISDIR:
      words = "那是一个文件夹";
      break;
    case ENAMETOOLONG:
      words = "名字太长";
      break;
    case EFBIG:
      words = "文件太大";
      break;
    default:
      break;
  }
  // The reason is wrapped in full-width parentheses; codes with no case above fall back to the
  // text strerror gives.
  return std::string("（") + (words ? words : std::strerror(error)) + "）";
}

Outcome readText(const std::string& path, std::string& text) {
  text.clear();
  std::vector<std::uint8_t> bytes;
  const platform::FileResult read = platform::readFile(path, bytes, kTextLimit);
  switch (read.fault) {
    case Fault::None:
      text.assign(bytes.begin(), bytes.end());
      return Outcome::done();
    case Fault::Missing:
      return Outcome::failed("文件 " + path + " 不存在。");
    case Fault::Folder:
      return Outcome::failed(path + " 是文件夹，不是文件。");
    case Fault::DanglingLink:
      return Outcome::failed(path + " 是一个指向不存在文件的链接。");
    case Fault::NotAFile:
      return Outcome::failed(path + " 不是普通文件。");
    case Fault::TooLarge:
      // kTextLimit >> 20 converts bytes to MB, so a limit of 16 << 20 bytes shows as 16.
      return Outcome::failed("文件 " + path + " 太大（超过 " + std::to_string(kTextLimit >> 20) +
                             " MB）。");
    case Fault::System:
      break;
  }
  // Only Fault::System reaches here. EACCES gets its own opening words, every other code gets the
  // generic ones, and the reason is appended in both cases.
  return Outcome::failed((read.error == EACCES ? "没有权限读取文件 " : "无法读取文件 ") + path +
                         systemReason(read.error) + "。");
}

Outcome writeText(const std::string& path, std::string_view text) {
  // An injected "write" fault skips the disk entirely and reports EIO, as if the write itself had
  // failed.
  const platform::FileResult written = injectedFault("write")
                                           ? platform::FileResult{Fault::System, EIO}
                                           : platform::writeFile(path, bytesOf(text));
  switch (written.fault) {
    case Fault::None:
      return Outcome::done();
    case Fault::Folder:
      return Outcome::failed(path + " 是文件夹，不能写成文件。");
    case Fault::NotAFile:
      return Outcome::failed(path + " 不是普通文件（是设备、管道或类似的东西），不能写成文件。");
    case Fault::DanglingLink:
      return Outcome::failed(path + " 是一个指向不存在文件的链接，没有写入；请换一个文件名。");
    // These three share the generic message, whose reason comes from written.error.
    case Fault::Missing:
    case Fault::TooLarge:
    case Fault::System:
      break;
  }
  return Outcome::failed("无法写入 " + path + systemReason(written.error) + "。");
}

Outcome copyInto(const std::string& from, const std::string& to, unsigned mode) {
  std::vector<std::uint8_t> bytes;
  platform::FileResult done = platform::readFile(from, bytes);
  if (!done)
    return Outcome::failed("无法读取 " + from + systemReason(done.error ? done.error : EIO) + "。");
  done = injectedFault("copy") ? platform::FileResult{Fault::System, EIO}
                               : platform::writeNewFile(to, bytes, mode);
  if (!done) return Outcome::failed("复制 " + from + " 失败" + systemReason(done.error) + "。");
  return Outcome::done();
}

bool lockedAgainstReaders(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  char id[64];
  // Matches the file column of /proc/locks, major:minor:inode in hex for the device; for example,
  // device 8,1 with inode 123 gives "08:01:123".
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::vector<std::uint8_t> bytes;
  if (!platform::readFileBytes("/proc/locks", bytes)) return false;
  // kSharedLast is kPending + 511, the last byte of the 510-byte shared range that begins two
  // bytes past the pending byte.
  constexpr long long kPending = 0x40000000, kSharedLast = kPending + 2 + 510 - 1;
  std::istringstream locks(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream in(line);
    std::string number, kind, mode, type, pid, file, start, end;
    in >> number >> kind;
    if (kind == "->") in >> kind;  // a waiting lock: read it all the same
    in >> mode >> type >> pid >> file >> start >> end;
    if (type != "WRITE" || file != id) continue;
    const long long first = std::atoll(start.c_str());
    // "EOF" means the lock runs to the end of the file, so it is treated as the largest possible
    // offset.
    const long long last = end == "EOF" ? LLONG_MAX : std::atoll(end.c_str());
    const bool pending = first <= kPending && kPending <= last;
    // Any overlap with the shared range counts. A write lock on the reserved byte alone (kPending
    // + 1) passes neither test and so does not block readers.
    const bool shared = first <= kSharedLast && last >= kPending + 2;
    if (pending || shared) return true;
  }
  return false;
}

void setFaultInjector(bool (*inject)(const char*, long long)) {
  g_inject = inject;
  counts().clear();
}

bool injectedFault(const char* step) {
  if (!g_inject) return false;
  // The count goes up before the injector is asked, so the first call of a step is call 1.
  const long long call = ++counts()[step];
  if (!g_inject(step, call)) return false;
  // errno is set as well, for callers that read errno rather than a FileResult.
  errno = EIO;
  return true;
}

}  // namespace bankedit::files
