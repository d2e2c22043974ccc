#pragma once
// File-system helpers of the bank changes: what is at a path, whole-file reads, copies that reach
// the disk, names beside a file, and the test seam that makes a step fail.
#include <string>

namespace bankedit::files {

enum class Kind { Missing, File, Folder, DanglingLink, Other };
// What is at `path`, following a symbolic link.
Kind kindOf(const std::string& path);
std::string folderOf(const std::string& path);
// The real path of an existing file (links resolved), or `path` itself when it cannot be resolved.
std::string resolved(const std::string& path);
bool sameFile(const std::string& a, const std::string& b);

// The text of a system error, for the end of a message: "（No space left on device）".
std::string systemReason(int error);

// Reads a whole file of at most `limit` bytes; on failure `why` says so in a sentence.
bool readWhole(const std::string& path, std::string& out, std::string& why,
               long long limit = 16 << 20);
// Copies `from` into a new file `to` (which must not exist) with mode `mode`, synced to disk.
bool copyInto(const std::string& from, const std::string& to, unsigned mode, std::string& why);
// Writes `bytes` to a new file beside `path` (beside the file a link names) and renames it over
// that file once it is on disk, keeping an existing file's permissions. Refuses a folder, a
// device, a pipe and a link to nothing.
bool writeReplacing(const std::string& path, const std::string& bytes, std::string& why);
// Flushes a file (or a folder's entries) to disk; false when that fails.
bool sync(const std::string& path);
// A new, unused name beside `path` for a working copy (hidden, tagged with the process). Working
// copies beside `path` left by processes that are gone (a killed change) are removed first.
std::string workingName(const std::string& path);
// Removes a working copy and the journal SQLite may have left beside it.
void removeWorking(const std::string& path);
// The permission bits of an existing file, 0644 when there is none.
unsigned modeOf(const std::string& path);

// True when some connection (of any process, this one included) holds the SQLite database at
// `path` against readers: a pending or exclusive lock, as /proc/locks shows it. SQLite's locks
// are byte-range locks from offset 0x40000000 (the pending byte, the reserved byte, then the
// shared range of 510 bytes).
bool lockedAgainstReaders(const std::string& path);

// Test seam: when set, a step named `step` (e.g. "insert", "rename") fails when the function
// returns true for it. Each step asks with a running count of its calls.
void setFaultInjector(bool (*inject)(const char* step, long long call));
bool injectedFault(const char* step);

}  // namespace bankedit::files
