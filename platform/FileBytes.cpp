#include "platform/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace platform {

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit) {
  bytes.clear();
  // Non-blocking: opening a FIFO (or a device) for reading would otherwise wait for a writer
  // before the check below could refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = false;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= limit) {
    try {
      bytes.resize(static_cast<std::size_t>(st.st_size));
      std::size_t got = 0;
      ok = true;
      while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {  // an error, or the file shrank while it was read
          ok = false;
          break;
        }
        got += static_cast<std::size_t>(n);
      }
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace platform
