#pragma once
// The names of timestamped backups. A backup is named by the moment it was made, in UTC and marked
// with a Z, so that names sort as their moments do in any time zone: "20261212104002Z.db". A copy
// without a key is told apart by its name: "20261212104002Z-plain.db".
// Earlier versions named backups by the local time, without the Z: "20261212184002.db"; such names
// are read as the local time of the zone the program runs in now.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace questionbank {

// The moment `t` as a backup name's stem: fourteen digits of the UTC time (year, month, day,
// hour, minute, second) and Z.
std::string backupStem(std::time_t t);
// The stem of the moment now.
std::string backupTimestamp();

struct BackupName {
  std::time_t time = 0;  // the moment the name gives
  bool utc = true;       // false for an earlier version's local-time name
  bool plain = false;    // a copy without a key: not listed among the backups; restored by its path
};
// What the file name `name` says as a backup's name; nothing when it is no backup's name (a date
// that does not exist is none either).
std::optional<BackupName> readBackupName(std::string_view name);

// The moment `t` as the local time, the way a person reads it: "2026-12-12 18:40:02".
std::string localTimeText(std::time_t t);

}  // namespace questionbank
