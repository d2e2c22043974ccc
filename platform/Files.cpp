#include "platform/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>  // renameat2
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string_view>

#include "platform/DataFolder.h"
#include "platform/ProgramFolder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Fault = FileResult::Fault;

FileResult failed(Fault fault, int error = 0) { return {fault, error}; }
FileResult systemFailure(int error) { return {Fault::System, error ? error : EIO}; }

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// What SQLite may keep beside a database file: its rollback journal, or its write-ahead log and
// the log's index.
constexpr std::string_view kJournals[] = {"-journal", "-wal", "-shm"};

// Removes the working files left beside `base` in `folder` by changes and backups that were
// killed, with their journals: names of workingName's form whose process is gone. A live
// process's files are kept, and so is anything whose name differs in any way.
void removeStaleWorking(const std::string& folder, const std::string& base) {
  const std::string head = "." + base + ".new-";
  std::vector<fs::path> stale;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string_view rest = name;
    if (rest.substr(0, head.size()) != head) continue;
    rest.remove_prefix(head.size());
    for (std::string_view journal : kJournals)
      if (rest.size() > journal.size() && rest.ends_with(journal)) {
        rest.remove_suffix(journal.size());
        break;
      }
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size() ||
        rest.find_first_not_of("0123456789-") != std::string_view::npos ||
        rest.find('-', dash + 1) != std::string_view::npos || dash > 9)
      continue;
    const pid_t pid = static_cast<pid_t>(std::atol(std::string(rest.substr(0, dash)).c_str()));
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to tell
    stale.push_back(it->path());
  }
  for (const fs::path& p : stale) fs::remove(p, ec);
}

}  // namespace

PathKind pathKind(const std::string& path) {
  std::error_code ec;
  const fs::file_status target = fs::status(path, ec);
  if (fs::exists(target)) {
    if (fs::is_regular_file(target)) return PathKind::File;
    if (fs::is_directory(target)) return PathKind::Folder;
    return PathKind::Other;
  }
  // Nothing to follow to: a link that leads nowhere, or no entry at all — or an entry made
  // between the two looks (another process making the file), taken as what it is now.
  const fs::file_status own = fs::symlink_status(path, ec);
  if (fs::is_symlink(own)) return PathKind::DanglingLink;
  if (fs::is_regular_file(own)) return PathKind::File;
  if (fs::is_directory(own)) return PathKind::Folder;
  return fs::exists(own) ? PathKind::Other : PathKind::Missing;
}

FileResult readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit) {
  bytes.clear();
  // Non-blocking: opening a FIFO (or a device) for reading would otherwise wait for a writer
  // before the check below could refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ELOOP)
      return failed(pathKind(path) == PathKind::DanglingLink ? Fault::DanglingLink : Fault::Missing,
                    error);
    return systemFailure(error);
  }
  FileResult result;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result = systemFailure(errno);
  } else if (S_ISDIR(st.st_mode)) {
    result = failed(Fault::Folder);
  } else if (!S_ISREG(st.st_mode)) {
    result = failed(Fault::NotAFile);
  } else if (static_cast<unsigned long long>(st.st_size) > limit) {
    result = failed(Fault::TooLarge);
  } else {
    // Read to the end rather than to the size: the files of /proc say they are empty.
    try {
      bytes.reserve(static_cast<std::size_t>(st.st_size));
      std::uint8_t buffer[65536];
      for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          result = systemFailure(errno);
          break;
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
          result = failed(Fault::TooLarge);
          break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
      }
    } catch (const std::bad_alloc&) {
      result = systemFailure(ENOMEM);
    }
  }
  ::close(fd);
  if (!result) bytes.clear();
  return result;
}

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit) {
  return static_cast<bool>(readFile(path, bytes, limit));
}

namespace {

// Makes the new file `path` holding `bytes` on disk. With `exact` its mode is `mode` whatever the
// process's umask; without, the umask narrows `mode` as for any new file.
FileResult makeFile(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode,
                    bool exact) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exact ? 0600 : mode);
  if (fd < 0) return systemFailure(errno);
  bool ok = writeAll(fd, bytes.data(), bytes.size()) &&
            (!exact || ::fchmod(fd, mode & 07777) == 0) && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) ok = false, error = errno;
  if (ok) return {};
  ::unlink(path.c_str());
  return systemFailure(error);
}

}  // namespace

FileResult writeNewFile(const std::string& path, std::span<const std::uint8_t> bytes,
                        unsigned mode) {
  return makeFile(path, bytes, mode, true);
}

FileResult putInPlace(const std::string& from, const std::string& to) {
  if (!syncToDisk(from) || ::rename(from.c_str(), to.c_str()) != 0) return systemFailure(errno);
  syncToDisk(folderOf(to));
  return {};
}

FileResult putInPlaceNew(const std::string& from, const std::string& to) {
  if (!syncToDisk(from)) return systemFailure(errno);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return systemFailure(errno);
    // A file system that cannot rename without replacing: a second link, which never replaces
    // either, then the working name goes.
    if (::link(from.c_str(), to.c_str()) != 0) return systemFailure(errno);
    ::unlink(from.c_str());
  }
  syncToDisk(folderOf(to));
  return {};
}

FileResult writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  // Only a regular file is replaced; a link to nothing is refused rather than followed to make a
  // file wherever it points.
  std::string target = path;
  std::optional<Ownership> old;
  switch (pathKind(path)) {
    case PathKind::Folder:
      return failed(Fault::Folder);
    case PathKind::Other:
      return failed(Fault::NotAFile);
    case PathKind::DanglingLink:
      return failed(Fault::DanglingLink);
    case PathKind::File: {
      std::error_code ec;
      const fs::path real = fs::canonical(path, ec);
      if (!ec) target = real.string();
      old = ownershipOf(target);
      break;
    }
    case PathKind::Missing:
      break;
  }
  const std::string temp = workingName(target);
  if (FileResult made = makeFile(temp, bytes, old ? old->mode : 0644, old.has_value()); !made)
    return made;
  if (old) giveOwnership(temp, *old);
  FileResult placed = putInPlace(temp, target);
  if (!placed) ::unlink(temp.c_str());
  return placed;
}

std::optional<Ownership> ownershipOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Ownership{st.st_uid, st.st_gid, static_cast<unsigned>(st.st_mode & 07777)};
}

bool giveOwnership(const std::string& path, const Ownership& ownership) {
  if (::chown(path.c_str(), ownership.owner, ownership.group) != 0) {
    // Not this user's to give: the file stays this user's own.
  }
  return ::chmod(path.c_str(), ownership.mode) == 0;  // after chown, which may clear set-id bits
}

bool syncToDisk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::string workingName(const std::string& path) {
  static std::atomic<int> counter{0};
  const std::string folder = folderOf(path);
  const std::string base = fs::path(path).filename().string();
  removeStaleWorking(folder, base);
  for (;;) {
    const std::string name = folder + "/." + base + ".new-" + std::to_string(::getpid()) + "-" +
                             std::to_string(++counter);
    if (pathKind(name) == PathKind::Missing) return name;
  }
}

void removeWorking(const std::string& path) {
  ::unlink(path.c_str());
  for (std::string_view journal : kJournals) ::unlink((path + std::string(journal)).c_str());
}

std::string outputProblem(const std::string& path, const std::vector<std::string>& inputs,
                          const std::string& mayBe) {
  switch (pathKind(path)) {
    case PathKind::Missing:
      return {};  // a new file
    case PathKind::Folder:
      return path + " 是文件夹，不能写成文件。";
    case PathKind::DanglingLink:
      return path + " 是一个指向不存在文件的链接，不会写入它。";
    case PathKind::Other:
      return path + " 不是普通文件（是管道、设备或套接字），不会写入它。";
    case PathKind::File:
      break;
  }
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return {};
  const auto same = [&target](const std::string& other) {
    struct stat st {};
    return !other.empty() && ::stat(other.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
           st.st_ino == target.st_ino;
  };
  for (const std::string& input : inputs)
    if (same(input)) return path + " 就是要读取的文件，不能用输出覆盖它。";
  if (same(mayBe)) return {};
  // The folder's own files by name: a teacher's exports beside them are hers to write again.
  if (const std::string folder = programFolder(); !folder.empty())
    for (const char* name :
         {"data/data.db", "muban.qtm", "morvia.ini", "gscellpro.ocx", "data.dll", "liblz4.dll",
          "morvia", "morvia-admin", "morvia-bank", "morvia-practice"})
      if (same(folder + "/" + name))
        return path + " 是 Morvia 程序文件夹中的文件（题库、模板或程序），不能用输出覆盖它。";
  // The user's own files in her data folder: her bank, and the practice records with the files
  // SQLite keeps beside them.
  if (const std::string data = userDataFolder(); !data.empty())
    for (const char* name : {"data/data.db", "practice.db", "practice.db-wal", "practice.db-shm",
                             "practice.db-journal"})
      if (same(data + "/" + name)) return path + " 是用户自己的题库或练习记录，不能用输出覆盖它。";
  return {};
}

}  // namespace platform
