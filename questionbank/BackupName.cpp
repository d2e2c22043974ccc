#include "questionbank/BackupName.h"

#include <algorithm>
#include <cstdio>

namespace questionbank {
namespace {

constexpr std::size_t kDigits = 14;

// The fourteen digits at the start of `name` as a calendar time; nothing when they are not a date
// and time that exists.
std::optional<std::tm> readDigits(std::string_view name) {
  if (name.size() < kDigits || !std::all_of(name.begin(), name.begin() + kDigits,
                                            [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const auto number = [name](std::size_t at, std::size_t length) {
    int n = 0;
    for (std::size_t i = at; i < at + length; ++i) n = n * 10 + (name[i] - '0');
    return n;
  };
  std::tm tm{};
  tm.tm_year = number(0, 4) - 1900;
  tm.tm_mon = number(4, 2) - 1;
  tm.tm_mday = number(6, 2);
  tm.tm_hour = number(8, 2);
  tm.tm_min = number(10, 2);
  tm.tm_sec = number(12, 2);
  // timegm normalises what does not exist (a 13th month, 30 February): it must come back as it was.
  std::tm check = tm;
  const std::time_t t = timegm(&check);
  std::tm back{};
  if (t == static_cast<std::time_t>(-1) || !gmtime_r(&t, &back) || back.tm_year != tm.tm_year ||
      back.tm_mon != tm.tm_mon || back.tm_mday != tm.tm_mday || back.tm_hour != tm.tm_hour ||
      back.tm_min != tm.tm_min || back.tm_sec != tm.tm_sec)
    return std::nullopt;
  return tm;
}

}  // namespace

std::string backupStem(std::time_t t) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return buffer;
}

std::string backupTimestamp() { return backupStem(std::time(nullptr)); }

std::optional<BackupName> readBackupName(std::string_view name) {
  std::optional<std::tm> tm = readDigits(name);
  if (!tm) return std::nullopt;
  const std::string_view rest = name.substr(kDigits);
  BackupName out;
  if (rest == "Z.db" || rest == "Z-plain.db") {
    out.time = timegm(&*tm);
    out.plain = rest == "Z-plain.db";
  } else if (rest == ".db") {
    out.utc = false;
    tzset();
    tm->tm_isdst = -1;  // whichever the zone's rules give for that day
    out.time = std::mktime(&*tm);
    if (out.time == static_cast<std::time_t>(-1)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return out;
}

std::string localTimeText(std::time_t t) {
  tzset();
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

}  // namespace questionbank
