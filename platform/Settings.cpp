/*
 * Reads morvia.ini from the program folder afresh on each call and looks up one key with a small
 * INI parser: lines are split and trimmed, section headers decoded with name, and the matching
 * key's text decoded with value. The pass phrases fall back to the program's own text, and the
 * backup count to kBackupsKept, when the file is missing, unreadable or does not set the key.
 */
#include "platform/Settings.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ProgramFolder.h"

namespace platform {
namespace {

// A settings file holds a few lines; anything larger is not one.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

std::string settingsPath() { return programFolder() + "/morvia.ini"; }

enum class SettingsFile { None, Unreadable, Read };

SettingsFile readSettingsFile(std::string& text) {
  const std::string path = settingsPath();
  // A dangling link counts as present here, so it reads as Unreadable rather than None, and
  // settingsProblem reports it.
  if (!fileExists(path)) return SettingsFile::None;
  std::vector<std::uint8_t> bytes;
  if (!readFileBytes(path, bytes, kMaxSettingsBytes)) return SettingsFile::Unreadable;
  text.assign(bytes.begin(), bytes.end());
  return SettingsFile::Read;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A character outside the base maps to `base` and then to -1: 'g' in base 16 or '8' in base 8
// gives -1.
int digitValue(char c, int base) {
  const int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : base;
  return v < base ? v : -1;
}

// A section or key name: blanks around it dropped, %XX stands for the byte XX.
std::string name(std::string_view s) {
  s = trimmed(s);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    int high = 0, low = 0;
    // Only a full %XX with two hex digits is decoded, "a%20b" becoming "a b"; a lone '%' or "%4"
    // is kept as written.
    if (s[i] == '%' && i + 2 < s.size() && (high = digitValue(s[i + 1], 16)) >= 0 &&
        (low = digitValue(s[i + 2], 16)) >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The escape after a backslash at s[i], appended to `out`; gives the index after it.
std::size_t unescape(std::string_view s, std::size_t i, std::string& out) {
  if (i >= s.size()) return i;
  static constexpr std::string_view kFrom = "abfnrtv\"'?\\", kTo = "\a\b\f\n\r\t\v\"'?\\";
  if (const auto k = kFrom.find(s[i]); k != std::string_view::npos) {
    out.push_back(kTo[k]);
    return i + 1;
  }
  // Octal takes up to three digits starting at s[i], hex up to four after the 'x'; the resulting
  // code unit is appended as UTF-8.
  const bool hex = s[i] == 'x';
  const int base = hex ? 16 : 8;
  std::size_t j = hex ? i + 1 : i;
  char16_t code = 0;
  int digits = 0;
  for (int d = 0; j < s.size() && digits < (hex ? 4 : 3) && (d = digitValue(s[j], base)) >= 0;
       ++j, ++digits)
    code = static_cast<char16_t>(code * base + d);
  if (digits == 0) return i + 1;  // an unknown escape stands for nothing
  out += QString(QChar(code)).toStdString();
  return j;
}

// The text of a value (what follows '=' on its line).
std::string value(std::string_view s) {
  std::string out;
  // Trailing blanks are trimmed only past text that came from quotes or escapes: ` x y  ;z` gives
  // "x y", while ` "a b " ` keeps "a b ".
  std::size_t kept = 0;  // the length of `out` that dropping trailing blanks may not cut into
  bool quoted = false, list = false;
  std::size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  while (i < s.size()) {
    const char c = s[i++];
    if (c == '"') {
      quoted = !quoted;
      kept = out.size();
      if (!quoted)
        while (i < s.size() && isBlank(s[i])) ++i;
    } else if (c == '\\') {
      i = unescape(s, i, out);
      kept = out.size();
    } else if (!quoted && c == ';') {
      break;
    } else if (!quoted && c == ',') {
      // A comma anywhere outside quotes, as in `a,b`, makes the whole result empty.
      list = true;
    } else {
      out.push_back(c);
      if (quoted) kept = out.size();
    }
  }
  while (out.size() > kept && isBlank(out.back())) out.pop_back();
  return list ? std::string() : out;
}

// The value of `key` in `section` of an INI text; nothing when the text does not set it.
std::optional<std::string> iniValue(std::string_view text, std::string_view section,
                                    std::string_view key) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::optional<std::string> found;
  std::string current;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    const std::string_view line = trimmed(text.substr(0, end));
    // Lines end at '\r' or '\n', so CRLF leaves an empty line that is skipped.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // Without ']' the header's name runs to the line's end, since find gives npos and npos - 1
      // covers the rest.
      current = name(line.substr(1, line.find(']') - 1));
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos && current == section &&
        name(line.substr(0, equals)) == key)
      found = value(line.substr(equals + 1));
  }
  return found;
}

std::string setting(const char* key, const char* fallback) {
  std::string text;
  if (readSettingsFile(text) != SettingsFile::Read) return fallback;
  const std::optional<std::string> v = iniValue(text, "passphrases", key);
  // Only a file that was read and sets the key replaces the fallback; its text is passed through
  // qStringToGbk.
  return v ? qStringToGbk(QString::fromStdString(*v)) : fallback;
}

}  // namespace

std::string bankPassPhrase() { return setting("bank", "kop@519RRTMzxu#plm"); }

std::string templatePassPhrase() { return setting("template", "#BF5E1A62C9D370t4t7"); }

int backupsToKeep() {
  std::string text;
  if (readSettingsFile(text) != SettingsFile::Read) return kBackupsKept;
  const std::optional<std::string> v = iniValue(text, "backups", "keep");
  // Digits only, few enough for an int.
  if (!v || v->empty() || v->size() > 9 || v->find_first_not_of("0123456789") != std::string::npos)
    return kBackupsKept;
  const int keep = std::stoi(*v);
  return keep > 0 ? keep : kBackupsKept;
}

std::string settingsProblem() {
  std::string text;
  // None and Read both give the empty text; only a file that exists but cannot be read is
  // reported.
  if (readSettingsFile(text) != SettingsFile::Unreadable) return {};
  return "设置文件 " + settingsPath() +
         " 读不出来：它必须是允许读取的普通文件，不能是文件夹、管道、设备或断开的链接。";
}

}  // namespace platform
