// What each backup was made for, in a small note beside it that is bound to the backup's own bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "bankedit/BankEdit.h"
#include "platform/Files.h"
#include "questionbank/BackupName.h"

namespace bankedit {
namespace {

namespace fs = std::filesystem;
using Change = BackupNote::Change;

constexpr char kFirstLine[] = "morvia-backup-note 1";
constexpr std::size_t kHeadBytes = 16;       // a keyed file's salt: random for each file
constexpr std::size_t kNoteLimit = 1 << 16;  // a note is a few lines

constexpr struct {
  Change change;
  const char* word;
} kChanges[] = {{Change::Rebuild, "rebuild"},
                {Change::Import, "import"},
                {Change::Restore, "restore"},
                {Change::Reset, "reset"},
                {Change::Copy, "copy"}};

std::string notePath(const std::string& backupFile) { return backupFile + ".note"; }

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::optional<std::string> unhex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  const auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// What binds a note to its backup: the file's first bytes, as hex, and its size; nothing when it
// is no regular file that can be read.
struct Binding {
  std::string head;
  long long size = 0;
  bool operator==(const Binding&) const = default;
};
std::optional<Binding> bindingOf(const std::string& file) {
  // Without waiting, so that a FIFO is no hold-up; only a regular file is bound.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  char head[kHeadBytes];
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                  ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
  ::close(fd);
  if (!ok) return std::nullopt;
  return Binding{hex({head, sizeof head}), static_cast<long long>(st.st_size)};
}

// The rules of a rebuild in the words bank-info and the window use for them, on one line.
std::string ruleWords(const Rules& rules) {
  std::string out;
  for (const std::string& line : questionbank::ruleLines(rules))
    out += (out.empty() ? "" : "，") + line;
  return out;
}

}  // namespace

Outcome noteBackup(const std::string& backupFile, const BackupNote& note) {
  const std::optional<Binding> bound = bindingOf(backupFile);
  if (!bound) return Outcome::failed("备份 " + backupFile + " 读不出来，没有记下它的用途。");
  std::string text = std::string(kFirstLine) + "\nhead " + bound->head + "\nsize " +
                     std::to_string(bound->size) + "\n";
  for (const auto& c : kChanges)
    if (c.change == note.change) text += std::string("change ") + c.word + "\n";
  if (note.change == Change::Rebuild)
    text += std::string("carry ") + questionbank::choiceWord(note.rules.carry) + "\nborrow " +
            questionbank::choiceWord(note.rules.borrow) + "\ntens " +
            (note.rules.tens ? "1" : "0") + "\ntrivial " + (note.rules.trivial ? "1" : "0") +
            "\nwithin " + (note.rules.withinRange ? "1" : "0") + "\n";
  // Names and paths as hex: any byte a path may hold stays on its line.
  if (note.change == Change::Import) text += "table " + hex(note.table) + "\n";
  if (note.change == Change::Restore) text += "from " + hex(note.from) + "\n";
  const std::string path = notePath(backupFile);
  const platform::FileResult written =
      platform::writeFile(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (!written) return Outcome::failed("无法在 " + path + " 记下备份的用途。");
  // As private as the backup it speaks of, and its owner's.
  if (const auto own = platform::ownershipOf(backupFile)) platform::giveOwnership(path, *own);
  return Outcome::done();
}

BackupNote readBackupNote(const std::string& backupFile) {
  std::vector<std::uint8_t> bytes;
  if (!platform::readFile(notePath(backupFile), bytes, kNoteLimit)) return {};
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  if (!std::getline(in, line) || line != kFirstLine) return {};
  BackupNote note;
  Binding said;
  bool known = true;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    if (key == "head") {
      said.head = value;
    } else if (key == "size") {
      said.size = std::atoll(value.c_str());
    } else if (key == "change") {
      known = false;
      for (const auto& c : kChanges)
        if (value == c.word) {
          note.change = c.change;
          known = true;
        }
    } else if (key == "carry" || key == "borrow") {
      if (const auto c = parseChoice(value))
        (key == "carry" ? note.rules.carry : note.rules.borrow) = *c;
    } else if (key == "tens") {
      note.rules.tens = value == "1";
    } else if (key == "trivial") {
      note.rules.trivial = value == "1";
    } else if (key == "within") {
      note.rules.withinRange = value == "1";
    } else if (key == "table") {
      note.table = unhex(value).value_or("");
    } else if (key == "from") {
      note.from = unhex(value).value_or("");
    }
  }
  // A note of another file, of this name's earlier file, or of a change this version does not
  // know is no note.
  if (!known || bindingOf(backupFile) != std::optional<Binding>(said)) return {};
  return note;
}

std::string noteWords(const BackupNote& note) {
  switch (note.change) {
    case Change::Rebuild:
      return "重建题库前（新规则：" + ruleWords(note.rules) + "）";
    case Change::Import: {
      const std::optional<Table> t = tableFromName(note.table);
      return "向 " + (t ? questionbank::tableWords(*t) : shownText(note.table)) + " 导入题目前";
    }
    case Change::Restore: {
      // A backup by its name (the moment says which); any other file by its whole path.
      const std::string name = fs::path(note.from).filename().string();
      return "用备份 " + (questionbank::readBackupName(name) ? name : note.from) + " 恢复题库前";
    }
    case Change::Reset:
      return "恢复默认题库前";
    case Change::Copy:
      return "单独复制的备份（没有改动题库）";
    case Change::Unknown:
      break;
  }
  return "没有记下是哪次改动前的备份";
}

}  // namespace bankedit
