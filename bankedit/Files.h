#pragma once
// Files as the bank changes see them: whole-file reads, writes and copies said in words, the locks
// SQLite holds on a bank, and the test seam that makes a step fail. The reading and writing itself
// is platform's (platform/Files.h).
#include <cstddef>
#include <string>
#include <string_view>

#include "bankedit/BankEdit.h"

namespace bankedit::files {

// The text of a system error, for the end of a message: "（磁盘已满）" (the system's own words for
// the rare ones).
std::string systemReason(int error);

inline constexpr std::size_t kTextLimit = std::size_t{16} << 20;

// Reads the whole text file `path` into `text`; otherwise `what` says why.
Outcome readText(const std::string& path, std::string& text);
// Puts `text` in place of the file `path` (see platform::writeFile); otherwise `what` says why.
Outcome writeText(const std::string& path, std::string_view text);
// Copies `from` into the new file `to` with permission bits `mode`, on disk; otherwise `what`
// says why.
Outcome copyInto(const std::string& from, const std::string& to, unsigned mode);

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
