#pragma once
// Files as every module sees them: what is at a path, whole-file reads, and writes that reach the
// disk whole or not at all. Paths are file-system paths (the file system's own bytes). Nothing here
// throws.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// What is at a path, following a symbolic link. Any directory entry that is not Missing exists,
// a link to nothing (or a loop of links) too.
enum class PathKind { Missing, File, Folder, DanglingLink, Other };
PathKind pathKind(const std::string& path);

// How a whole-file read or write went.
struct [[nodiscard]] FileResult {
  enum class Fault {
    None,
    Missing,       // nothing at the path
    DanglingLink,  // a link to nothing
    Folder,
    NotAFile,  // a device, a FIFO, a socket
    TooLarge,  // more bytes than the read allows
    System,    // the system refused: see `error`
  };
  Fault fault = Fault::None;
  int error = 0;  // the system's error number (errno), for System
  explicit operator bool() const { return fault == Fault::None; }
};

inline constexpr std::size_t kReadLimit = std::size_t{256} << 20;

// Reads the whole regular file at `path` (a link is followed) into `bytes`, which is empty after a
// failure. The file is opened without waiting, so a FIFO or a device is refused at once; it is read
// to its end, so the files of /proc read too.
FileResult readFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                    std::size_t limit = kReadLimit);
// The same, said as true or false.
bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes,
                   std::size_t limit = kReadLimit);

// Puts `bytes` in place of the file at `path` (made when missing) so that the path holds either the
// old file or the new one whole: a new file beside it, synced, renamed over it. A link is written
// through (the file it names is replaced, beside itself). A replaced file keeps its permissions
// and, where this user may give them, its owner and group; a new one is 0644. A folder, a device, a
// pipe and a link to nothing are refused and left as they are.
FileResult writeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The parts of writeFile, for files that are made some other way (by SQLite, by another program):
// Makes the new file `path` (it must not exist) holding `bytes`, with permission bits `mode`, on
// disk. Nothing is left behind when it fails.
FileResult writeNewFile(const std::string& path, std::span<const std::uint8_t> bytes,
                        unsigned mode);
// Renames the finished file `from` over `to` once it is on disk, then makes the rename itself
// durable: `to` is either the file it was or `from` whole.
FileResult putInPlace(const std::string& from, const std::string& to);
// The same, but never over anything at `to` (a file, a link, anything): then it fails with
// EEXIST and `from` stays where it is.
FileResult putInPlaceNew(const std::string& from, const std::string& to);
// Who owns a file, and its permission bits.
struct Ownership {
  unsigned owner = 0;
  unsigned group = 0;
  unsigned mode = 0644;
};
// The ownership of the file a path names (a link is followed); nothing when there is none.
std::optional<Ownership> ownershipOf(const std::string& path);
// Gives `path` that owner and group where this user may give them (root may give any; others keep
// their own), then those permission bits; false when the bits cannot be set.
bool giveOwnership(const std::string& path, const Ownership& ownership);
// Flushes a file (or a folder's entries) to disk; false when that fails.
bool syncToDisk(const std::string& path);
// A new, unused name beside `path` for a file being made (hidden, tagged with the process).
// Such files beside `path` left by processes that are gone (killed half-way) are removed first,
// with the journals SQLite kept beside them.
std::string workingName(const std::string& path);
// Removes a file being made and the journals SQLite may have left beside it.
void removeWorking(const std::string& path);

// Why a command may not write its output at `path`, in a sentence, or the empty text when it may.
// Refused before anything is made: what writeFile refuses (a folder, a device, a pipe, a link to
// nothing), a file the command reads (`inputs`), and the program folder's own files (the
// programs, the control, its libraries, the bank, the template, the settings) but `mayBe`, the one
// file the command exists to write, and the user's own bank and practice records in her data
// folder. Other files in the folder (a teacher's exports) may be written.
// A link is followed: what counts is the file it names.
std::string outputProblem(const std::string& path, const std::vector<std::string>& inputs = {},
                          const std::string& mayBe = {});

}  // namespace platform
