#include "bankedit/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

namespace bankedit::files {
namespace {

bool (*g_inject)(const char*, long long) = nullptr;
std::map<std::string, long long>& counts() {
  static std::map<std::string, long long> c;
  return c;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Kind kindOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    return Kind::Other;
  }
  if (::lstat(path.c_str(), &st) == 0) return Kind::DanglingLink;
  return Kind::Missing;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string resolved(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out = real;
  std::free(real);
  return out;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string systemReason(int error) { return std::string("（") + std::strerror(error) + "）"; }

bool readWhole(const std::string& path, std::string& out, std::string& why, long long limit) {
  switch (kindOf(path)) {
    case Kind::Missing:
      why = "文件 " + path + " 不存在。";
      return false;
    case Kind::Folder:
      why = path + " 是文件夹，不是文件。";
      return false;
    case Kind::DanglingLink:
      why = path + " 是一个指向不存在文件的链接。";
      return false;
    case Kind::Other:
      why = path + " 不是普通文件。";
      return false;
    case Kind::File:
      break;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    why = (e == EACCES ? "没有权限读取文件 " : "无法打开文件 ") + path + systemReason(e) + "。";
    return false;
  }
  out.clear();
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = "读取文件 " + path + " 失败" + systemReason(errno) + "。";
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
    if (static_cast<long long>(out.size()) > limit) {
      why = "文件 " + path + " 太大（超过 " + std::to_string(limit >> 20) + " MB）。";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

bool copyInto(const std::string& from, const std::string& to, unsigned mode, std::string& why) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    why = "无法读取 " + from + systemReason(errno) + "。";
    return false;
  }
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    why = "无法在 " + folderOf(to) + " 中写文件" + systemReason(errno) + "。";
    ::close(in);
    return false;
  }
  bool ok = true;
  int error = 0;
  char buffer[65536];
  while (ok) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) ok = false, error = errno;
      break;
    }
    if (injectedFault("copy") || !writeAll(out, buffer, static_cast<size_t>(n))) {
      ok = false;
      error = errno ? errno : EIO;
    }
  }
  if (ok && (::fchmod(out, mode) != 0 || ::fsync(out) != 0)) ok = false, error = errno;
  ::close(in);
  if (::close(out) != 0 && ok) ok = false, error = errno;
  if (!ok) {
    ::unlink(to.c_str());
    why = "复制 " + from + " 失败" + systemReason(error) + "。";
  }
  return ok;
}

bool writeReplacing(const std::string& path, const std::string& bytes, std::string& why) {
  // A link is written through: the file it names is the one replaced, beside itself. Only a
  // regular file is replaced; a link to nothing is refused rather than followed to make a file
  // wherever it points.
  std::string target = path;
  struct stat old {};
  bool existing = false;
  switch (kindOf(path)) {
    case Kind::Folder:
      why = path + " 是文件夹，不能写成文件。";
      return false;
    case Kind::Other:
      why = path + " 不是普通文件（是设备、管道或类似的东西），不能写成文件。";
      return false;
    case Kind::DanglingLink:
      why = path + " 是一个指向不存在文件的链接，没有写入；请换一个文件名。";
      return false;
    case Kind::File:
      target = resolved(path);
      existing = ::stat(target.c_str(), &old) == 0;
      break;
    case Kind::Missing:
      break;
  }
  const std::string temp = workingName(target);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = "无法在 " + folderOf(target) + " 中写文件" + systemReason(errno) + "。";
    return false;
  }
  bool ok = !injectedFault("write") && writeAll(fd, bytes.data(), bytes.size());
  // The replaced file keeps its permissions (and its owner, where this user may give it).
  if (ok && existing) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not this user's to give: the new file stays this user's own.
    }
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && ::fsync(fd) == 0;
  int error = ok ? 0 : (errno ? errno : EIO);
  if (::close(fd) != 0 && ok) ok = false, error = errno;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, error = errno;
  if (!ok) {
    ::unlink(temp.c_str());
    why = "无法写入 " + path + systemReason(error) + "。";
    return false;
  }
  sync(folderOf(target));
  return true;
}

bool sync(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

namespace {

// Removes the working copies (and their journals) a change left beside `base` in `folder` when it
// was killed: names of this form whose process is gone. A live process's copies are kept, and
// so is anything whose name differs in any way.
void removeStaleWorking(const std::string& folder, const std::string& base) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const std::string head = "." + base + ".new-";
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.substr(0, head.size()) != head) continue;
    std::string_view rest = name.substr(head.size());
    if (rest.size() > 8 && rest.substr(rest.size() - 8) == "-journal") rest.remove_suffix(8);
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size() ||
        rest.find_first_not_of("0123456789-") != std::string_view::npos ||
        rest.find('-', dash + 1) != std::string_view::npos || dash > 9)
      continue;
    const pid_t pid = static_cast<pid_t>(std::atol(std::string(rest.substr(0, dash)).c_str()));
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to tell
    stale.emplace_back(name);
  }
  ::closedir(d);
  for (const std::string& name : stale) ::unlink((folder + "/" + name).c_str());
}

}  // namespace

std::string workingName(const std::string& path) {
  static std::atomic<int> counter{0};
  const std::string folder = folderOf(path);
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  removeStaleWorking(folder, base);
  for (;;) {
    std::string name = folder + "/." + base + ".new-" + std::to_string(::getpid()) + "-" +
                       std::to_string(++counter);
    if (kindOf(name) == Kind::Missing) return name;
  }
}

void removeWorking(const std::string& path) {
  ::unlink(path.c_str());
  ::unlink((path + "-journal").c_str());
}

unsigned modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0644;
  return static_cast<unsigned>(st.st_mode & 07777);
}

bool lockedAgainstReaders(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  constexpr long long kPending = 0x40000000, kSharedLast = kPending + 2 + 510 - 1;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream in(line);
    std::string number, kind, mode, type, pid, file, start, end;
    in >> number >> kind;
    if (kind == "->") in >> kind;  // a waiting lock: read it all the same
    in >> mode >> type >> pid >> file >> start >> end;
    if (type != "WRITE" || file != id) continue;
    const long long from = std::atoll(start.c_str());
    const long long to = end == "EOF" ? LLONG_MAX : std::atoll(end.c_str());
    const bool pending = from <= kPending && kPending <= to;
    const bool shared = from <= kSharedLast && to >= kPending + 2;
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
  const long long call = ++counts()[step];
  if (!g_inject(step, call)) return false;
  errno = EIO;
  return true;
}

}  // namespace bankedit::files
