// Changes of a bank file, each all or nothing with a backup first; and reading a bank's tables.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>
#include <thread>

#include "bankedit/BankEdit.h"
#include "bankedit/Files.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "questionbank/Database.h"
#include "questionbank/KeyDigest.h"
#include "questionbank/Recordset.h"

namespace bankedit {

using questionbank::Database;
using questionbank::Recordset;
namespace fs = files;

namespace {

constexpr char kRestartNote[] = "已打开的 Morvia 要重新启动后才会用到这些题目。";
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;

bool isPlainName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// A table name as an SQL identifier, whatever it holds.
std::string quotedName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  return out + "\"";
}

std::string busyMessage(const std::string& path, int waitMs) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", waitMs / 1000.0);
  return "题库 " + path + " 正被另一个程序占用，等了 " + seconds + " 秒仍未释放，题库未改动。";
}

bool isBusy(const Database& db) {
  return db.errorCode() == kSqliteBusy || db.errorCode() == kSqliteLocked;
}

// Why `path` cannot be opened as a bank with `key`, or the empty text when it opens. A bank that
// another connection holds is waited for up to `waitMs`.
std::string openBank(Database& db, const std::string& path, const std::string& key,
                     int waitMs = 0) {
  switch (fs::kindOf(path)) {
    case fs::Kind::Missing:
      return "题库 " + path + " 不存在。";
    case fs::Kind::Folder:
      return path + " 是文件夹，不是题库。";
    case fs::Kind::DanglingLink:
      return "题库 " + path + " 是一个指向不存在文件的链接。";
    case fs::Kind::Other:
      return path + " 不是普通文件，不是题库。";
    case fs::Kind::File:
      break;
  }
  if (::access(path.c_str(), R_OK) != 0) return "没有权限读取题库 " + path + "。";
  const std::string notABank = path + " 不能用题库的密钥打开（不是 Morvia 的题库，或已损坏）。";
  // Opening reads the schema, which a writer's pending or exclusive lock holds up: wait for it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!db.open(path, key, true)) {
    if (!fs::lockedAgainstReaders(path)) return notABank;
    if (std::chrono::steady_clock::now() >= until) return busyMessage(path, waitMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  db.setBusyTimeout(std::max(0, waitMs));
  // The key is checked when a page is read.
  Recordset rs;
  rs.bind(db);
  int rows = 0, columns = 0;
  std::vector<std::vector<std::string>> table;
  if (!rs.getTable("select count(*) from sqlite_master;", rows, columns, table)) {
    const bool busy = isBusy(db);
    db.close();
    return busy ? busyMessage(path, waitMs) : notABank;
  }
  return {};
}

int countRows(Database& db, const std::string& table) {
  Recordset rs;
  rs.bind(db);
  return rs.countTable(quotedName(table));
}

std::string missingOfTheSixteen(Database& db) {
  std::vector<std::string> names;
  db.tableNames(names);
  std::set<std::string> present(names.begin(), names.end());
  std::string missing;
  for (const Table& t : sixteenTables())
    if (!present.count(tableName(t))) missing += (missing.empty() ? "" : "、") + tableName(t);
  return missing;
}

bool isTimestampName(const std::string& name) {
  return name.size() == 17 && name.compare(14, 3, ".db") == 0 &&
         std::all_of(name.begin(), name.begin() + 14,
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::set<std::string> timestampNames(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (isTimestampName(e->d_name)) names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

// Why no backup can be written into the Backup folder under the current directory, or empty.
std::string backupFolderProblem() {
  const std::string cwd = platform::currentDirectory();
  if (cwd.empty()) return "无法确定当前文件夹，不能备份题库，题库未改动。";
  const std::string folder = cwd + "/Backup";
  const fs::Kind kind = fs::kindOf(folder);
  if (kind != fs::Kind::Missing && kind != fs::Kind::Folder)
    return "备份文件夹 " + folder + " 不是文件夹，不能备份题库，题库未改动。";
  const std::string writable = kind == fs::Kind::Folder ? folder : cwd;
  if (::access(writable.c_str(), W_OK | X_OK) != 0)
    return "没有权限写入 " + writable + "，不能备份题库，题库未改动。";
  return {};
}

// An existing bank, opened and held against other writers for the length of a change (a reserved
// lock: readers such as a running Morvia go on reading). The file itself is never written.
class HeldBank {
 public:
  ~HeldBank() { release(); }

  std::string take(const Bank& bank) {
    path_ = bank.path;
    key_ = bank.key;
    waitMs_ = bank.waitMs;
    if (std::string why = openBank(db_, bank.path, bank.key, bank.waitMs); !why.empty()) return why;
    if (!db_.execute("BEGIN IMMEDIATE TRANSACTION")) {
      const bool busy = isBusy(db_);
      db_.close();
      return busy ? busyMessage(bank.path, bank.waitMs)
                  : "无法锁定题库 " + bank.path + "，题库未改动。";
    }
    held_ = true;
    return {};
  }

  // Backs the bank up into the Backup folder under the current directory, keyed like the bank, and
  // checks that the copy opens with that key. Gives the copy's path, or empty with `why`.
  std::string backup(std::string& why) {
    why = backupFolderProblem();
    if (!why.empty()) return {};
    const std::string folder = backupFolder();
    // Backups are named by the second; never overwrite an earlier one.
    const auto secondTaken = [&folder] {
      return fs::kindOf(folder + "/" + questionbank::backupTimestamp() + ".db") !=
             fs::Kind::Missing;
    };
    for (int i = 0; i < 25 && secondTaken(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (secondTaken()) {
      why = "备份文件夹 " + folder + " 中已有这一秒的备份，请稍后再试，题库未改动。";
      return {};
    }
    const std::set<std::string> before = timestampNames(folder);
    // A connection of its own: the held one is inside a transaction, where backup cannot run.
    Database source;
    bool ok = openBank(source, path_, key_, waitMs_).empty() && !fs::injectedFault("backup") &&
              source.backup(key_, true, 1);
    source.close();
    std::string made;
    for (const std::string& name : timestampNames(folder))
      if (!before.count(name)) made = folder + "/" + name;
    if (!ok || made.empty()) {
      why = "无法在 " + folder + " 中备份题库（磁盘已满或不可写？），题库未改动。";
      return {};
    }
    Database copy;
    if (!openBank(copy, made, key_).empty()) {
      why = "备份 " + made + " 不能用题库的密钥打开，题库未改动。";
      return {};
    }
    copy.close();
    return made;
  }

  Database& db() { return db_; }

  void release() {
    if (held_) db_.execute("ROLLBACK TRANSACTION");
    held_ = false;
    db_.close();
  }

 private:
  Database db_;
  std::string path_, key_;
  int waitMs_ = 0;
  bool held_ = false;
};

// Puts a finished working copy in place of the bank: it must open with the key first.
bool putInPlace(const std::string& working, const std::string& bank, const std::string& key,
                std::string& why) {
  Database check;
  if (!openBank(check, working, key).empty()) {
    why = "新题库写好后不能用密钥打开，题库未改动。";
    return false;
  }
  check.close();
  if (fs::injectedFault("sync") || !fs::sync(working)) {
    why = "新题库无法写到磁盘上" + fs::systemReason(errno ? errno : EIO) + "，题库未改动。";
    return false;
  }
  if (fs::injectedFault("rename") || ::rename(working.c_str(), bank.c_str()) != 0) {
    why = "无法用新题库替换 " + bank + fs::systemReason(errno) + "，题库未改动。";
    return false;
  }
  fs::sync(fs::folderOf(bank));
  return true;
}

// The folder of a bank must take a new file beside it.
std::string folderProblem(const std::string& bank) {
  const std::string folder = fs::folderOf(bank);
  if (fs::kindOf(folder) != fs::Kind::Folder) return "文件夹 " + folder + " 不存在。";
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "没有权限写入题库所在的文件夹 " + folder + "，题库未改动。";
  return {};
}

// Makes an empty keyed database at `path` (a new file).
std::string createKeyed(Database& db, const std::string& path, const std::string& key,
                        unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0)
    return "无法在 " + fs::folderOf(path) + " 中建立新题库" + fs::systemReason(errno) + "。";
  ::fchmod(fd, mode);
  ::close(fd);
  if (!db.open(path, key, true)) return "无法打开新建的题库文件。";
  return {};
}

bool insertAll(Database& db, const std::string& table, const std::vector<std::string>& rows,
               const std::function<bool()>& step) {
  for (const std::string& q : rows) {
    if (fs::injectedFault("insert") || !db.insert(table, platform::gbk(q))) return false;
    if (step && !step()) return false;
  }
  return true;
}

// All the texts of one column of a table, read back as UTF-8.
bool readColumn(Database& db, const std::string& table, std::vector<std::string>& out) {
  Recordset rs;
  rs.bind(db);
  int rows = 0, columns = 0;
  std::vector<std::vector<std::string>> cells;
  if (!rs.getTable("select data from " + quotedName(table) + " order by rowid;", rows, columns,
                   cells))
    return false;
  out.clear();
  for (int r = 1; r < rows; ++r) out.push_back(platform::gbkToUtf8(cells[r][0]));
  return true;
}

std::string withBackup(const std::string& message, const std::string& backup) {
  if (backup.empty()) return message;
  return message + "原题库已备份到 " + backup + "。";
}

}  // namespace

std::string programBankKey() { return questionbank::deriveKey(platform::bankPassPhrase()); }

std::string changeProblem(const Bank& bank) {
  const fs::Kind kind = fs::kindOf(bank.path);
  const std::string target = kind == fs::Kind::Missing ? bank.path : fs::resolved(bank.path);
  if (std::string why = folderProblem(target); !why.empty()) return why;
  return kind == fs::Kind::Missing ? std::string() : backupFolderProblem();
}

std::string backupFolder() {
  const std::string cwd = platform::currentDirectory();
  return cwd.empty() ? std::string() : cwd + "/Backup";
}

// ---- rebuild ----------------------------------------------------------------------------------

Outcome rebuild(const Bank& bank, const Rules& rules, const Progress& progress) {
  Outcome out;
  if (const Preview p = preview(rules, 0); !p.problem.empty()) {
    out.message = p.problem;
    return out;
  }
  const fs::Kind kind = fs::kindOf(bank.path);
  const bool replacing = kind != fs::Kind::Missing;
  const std::string target = replacing ? fs::resolved(bank.path) : bank.path;
  if (std::string why = folderProblem(target); !why.empty()) {
    out.message = why;
    return out;
  }
  HeldBank held;
  if (replacing) {
    if (std::string why = held.take({target, bank.key, bank.waitMs}); !why.empty()) {
      out.message = why;
      return out;
    }
    std::string why;
    out.backup = held.backup(why);
    if (out.backup.empty()) {
      out.message = why;
      return out;
    }
  }

  std::vector<std::pair<std::string, std::vector<std::string>>> tables;
  int total = 0;
  for (const Table& t : sixteenTables()) {
    tables.emplace_back(tableName(t), questions(t, rules));
    total += static_cast<int>(tables.back().second.size());
  }
  const std::string working = fs::workingName(target);
  Database db;
  std::string why = createKeyed(db, working, bank.key, fs::modeOf(replacing ? target : ""));
  int done = 0;
  bool stopped = false;
  auto step = [&] {
    ++done;
    if (progress && (done % 2000 == 0 || done == total) && !progress(done, total)) {
      stopped = true;
      return false;
    }
    return true;
  };
  if (why.empty() && progress && !progress(0, total)) stopped = true;
  for (size_t i = 0; why.empty() && !stopped && i < tables.size(); ++i) {
    const auto& [name, rows] = tables[i];
    if (!db.createTable(name, "id", "data text") || !db.beginTransaction() ||
        !insertAll(db, name, rows, step) || !db.commitTransaction()) {
      if (db.inTransaction()) db.rollbackTransaction();
      if (!stopped) why = "写入表 " + name + " 失败（磁盘已满或不可写？）。";
    }
  }
  db.close();
  if (stopped && why.empty()) why = "重建已停止。";
  // The new file must hold every row before it replaces anything.
  if (why.empty()) {
    Database check;
    if (!openBank(check, working, bank.key).empty()) why = "新题库写好后不能用密钥打开。";
    for (size_t i = 0; why.empty() && i < tables.size(); ++i)
      if (countRows(check, tables[i].first) != static_cast<int>(tables[i].second.size()))
        why = "新题库的表 " + tables[i].first + " 不完整。";
    check.close();
  }
  if (why.empty() && !putInPlace(working, target, bank.key, why)) {
    fs::removeWorking(working);
    out.message = withBackup(why, out.backup);
    return out;
  }
  if (!why.empty()) {
    fs::removeWorking(working);
    out.message = withBackup(why + "题库未改动。", out.backup);
    return out;
  }
  out.ok = true;
  out.message =
      withBackup("题库已重建：16 个表共 " + std::to_string(total) + " 道题。", out.backup) +
      (replacing ? kRestartNote : "");
  return out;
}

// ---- import and export ------------------------------------------------------------------------

ImportOutcome importQuestions(const Bank& bank, const std::string& table, const std::string& file,
                              bool append) {
  ImportOutcome out;
  if (!tableFromName(table)) {
    out.message = "没有名为 “" + table +
                  "” 的题目表；可用的是 datajia、datajian、datacheng、"
                  "datachu 后接 20、50、100 或 500（如 datajia20）。";
    return out;
  }
  std::string text, why;
  if (!fs::readWhole(file, text, why)) {
    out.message = why + "题库未改动。";
    return out;
  }
  CheckedLines lines = checkLines(text);
  if (!lines.fileProblem.empty()) {
    out.message = "文件 " + file + " " + lines.fileProblem + "后再导入；题库未改动。";
    return out;
  }
  if (!lines.problems.empty()) {
    out.problems = lines.problems;
    out.message = "文件 " + file + " 中有 " +
                  std::to_string(lines.problems.size() + static_cast<size_t>(lines.moreProblems)) +
                  " 行不能导入，整个文件未导入，题库未改动：";
    for (const LineProblem& p : lines.problems)
      out.message += "\n第 " + std::to_string(p.line) + " 行 “" + p.text + "”：" + p.reason;
    if (lines.moreProblems > 0)
      out.message +=
          "\n另有 " + std::to_string(lines.moreProblems) + " 行也不能导入，不再逐行列出。";
    return out;
  }
  if (lines.questions.empty()) {
    out.message = "文件 " + file + " 中没有题目，题库未改动。";
    return out;
  }
  const std::string target = fs::resolved(bank.path);
  if (fs::kindOf(target) == fs::Kind::File)
    if (std::string why2 = folderProblem(target); !why2.empty()) {
      out.message = why2;
      return out;
    }
  HeldBank held;
  if (std::string why2 = held.take({target, bank.key, bank.waitMs}); !why2.empty()) {
    out.message = why2;
    return out;
  }
  // With --append, what the table already holds is not added again; when that is everything,
  // nothing changes.
  std::vector<std::string> rows = lines.questions;
  const int before = countRows(held.db(), table);
  if (append && before >= 0) {
    std::vector<std::string> existing;
    if (!readColumn(held.db(), table, existing)) {
      out.message = "无法读出表 " + table + " 的题目，题库未改动。";
      return out;
    }
    const std::set<std::string> have(existing.begin(), existing.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const std::string& q) { return have.count(q) > 0; }),
               rows.end());
    if (rows.empty()) {
      out.ok = true;
      out.message = "文件中的 " + std::to_string(lines.questions.size()) + " 道题表 " + table +
                    " 中都已有，题库未改动。";
      return out;
    }
  }
  out.backup = held.backup(why);
  if (out.backup.empty()) {
    out.message = why;
    return out;
  }
  // The change is made on a copy of the backup (the bank as it is, keyed the same), which then
  // replaces the bank.
  const std::string working = fs::workingName(target);
  auto failed = [&](const std::string& reason) {
    fs::removeWorking(working);
    out.message = withBackup(reason, out.backup);
    return out;
  };
  if (!fs::copyInto(out.backup, working, fs::modeOf(target), why))
    return failed(why + "题库未改动。");
  Database db;
  if (!openBank(db, working, bank.key).empty()) return failed("无法打开题库的副本，题库未改动。");
  bool ok = db.beginTransaction();
  if (ok && !append) ok = db.dropTable(table);
  if (ok && (!append || before < 0)) ok = db.createTable(table, "id", "data text");
  ok = ok && insertAll(db, table, rows, {}) && db.commitTransaction();
  if (!ok && db.inTransaction()) db.rollbackTransaction();
  const int expected = (append && before > 0 ? before : 0) + static_cast<int>(rows.size());
  if (ok && countRows(db, table) != expected) ok = false;
  db.close();
  if (!ok) return failed("写入表 " + table + " 失败（磁盘已满或不可写？），题库未改动。");
  if (!putInPlace(working, target, bank.key, why)) return failed(why);
  out.ok = true;
  out.added = static_cast<int>(rows.size());
  std::string what =
      append ? "已向 " + table + " 添加 " + std::to_string(out.added) + " 道题" +
                   (lines.questions.size() > rows.size()
                        ? "（另有 " + std::to_string(lines.questions.size() - rows.size()) +
                              " 道表中已有）"
                        : "") +
                   "，现有 " + std::to_string(expected) + " 道。"
             : "已把 " + std::to_string(out.added) + " 道题导入 " + table + "，替换了原有的 " +
                   std::to_string(std::max(before, 0)) + " 道。";
  if (lines.repeated > 0)
    what += "文件中重复的 " + std::to_string(lines.repeated) + " 行只取一次。";
  out.message = withBackup(what, out.backup) + kRestartNote;
  return out;
}

Outcome exportQuestions(const Bank& bank, const std::string& table, const std::string& file) {
  Outcome out;
  Database db;
  if (std::string why = openBank(db, bank.path, bank.key, bank.waitMs); !why.empty()) {
    out.message = why;
    return out;
  }
  std::vector<std::string> names;
  db.tableNames(names);
  const bool present = std::find(names.begin(), names.end(), table) != names.end();
  std::vector<std::string> rows;
  if (!isPlainName(table) || !present) {
    out.message = "题库中没有名为 “" + table + "” 的表。";
  } else if (!readColumn(db, table, rows)) {
    out.message = "无法读出表 " + table + " 的题目（表中没有 data 列？）。";
  }
  db.close();
  if (!out.message.empty()) return out;
  if (fs::kindOf(file) == fs::Kind::Folder) {
    out.message = file + " 是文件夹，不能写成文件。";
    return out;
  }
  std::string text;
  for (std::string q : rows) {
    std::replace(q.begin(), q.end(), '\n', ' ');
    std::replace(q.begin(), q.end(), '\r', ' ');
    text += q + "\n";
  }
  std::string why;
  if (!fs::writeReplacing(file, text, why)) {
    out.message = why;
    return out;
  }
  out.ok = true;
  out.message =
      "已把 " + table + " 的 " + std::to_string(rows.size()) + " 道题导出到 " + file + "。";
  return out;
}

// ---- info, backups, restore ---------------------------------------------------------------------

BankInfo info(const Bank& bank) {
  BankInfo out;
  Database db;
  if (std::string why = openBank(db, bank.path, bank.key, bank.waitMs); !why.empty()) {
    out.message = why;
    return out;
  }
  std::vector<std::string> names;
  db.tableNames(names);
  for (const Table& t : sixteenTables()) {
    const std::string name = tableName(t);
    const bool present = std::find(names.begin(), names.end(), name) != names.end();
    out.tables.push_back({name, present ? countRows(db, name) : -1, true});
  }
  for (const std::string& name : names)
    if (!tableFromName(name))
      out.tables.push_back({platform::gbkToUtf8(name), countRows(db, name), false});
  db.close();
  out.ok = true;
  return out;
}

std::vector<BackupFile> backups(const std::string& folder) {
  const std::string where = folder.empty() ? backupFolder() : folder;
  std::vector<BackupFile> out;
  if (where.empty()) return out;
  for (const std::string& name : timestampNames(where)) {
    const std::string path = where + "/" + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    BackupFile b;
    b.path = path;
    b.name = name;
    b.when = name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " +
             name.substr(8, 2) + ":" + name.substr(10, 2) + ":" + name.substr(12, 2);
    b.bytes = st.st_size;
    out.push_back(std::move(b));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

Outcome restore(const Bank& bank, const std::string& backupFile) {
  Outcome out;
  {
    Database source;
    if (std::string why = openBank(source, backupFile, bank.key); !why.empty()) {
      out.message = "不能用这个备份恢复：" + why;
      return out;
    }
    const std::string missing = missingOfTheSixteen(source);
    source.close();
    if (!missing.empty()) {
      out.message = "备份 " + backupFile + " 中没有表 " + missing + "，不能用它恢复题库。";
      return out;
    }
  }
  const fs::Kind kind = fs::kindOf(bank.path);
  const bool replacing = kind != fs::Kind::Missing;
  const std::string target = replacing ? fs::resolved(bank.path) : bank.path;
  if (replacing && fs::sameFile(target, backupFile)) {
    out.message = "备份 " + backupFile + " 就是题库本身，无需恢复。";
    return out;
  }
  if (std::string why = folderProblem(target); !why.empty()) {
    out.message = why;
    return out;
  }
  // The copy is made first: backing up the bank can then never touch the chosen backup.
  const std::string working = fs::workingName(target);
  std::string why;
  if (!fs::copyInto(backupFile, working, fs::modeOf(replacing ? target : ""), why)) {
    out.message = why + "题库未改动。";
    return out;
  }
  HeldBank held;
  if (replacing) {
    if (std::string w = held.take({target, bank.key, bank.waitMs}); !w.empty()) {
      fs::removeWorking(working);
      out.message = w;
      return out;
    }
    out.backup = held.backup(why);
    if (out.backup.empty()) {
      fs::removeWorking(working);
      out.message = why;
      return out;
    }
  }
  if (!putInPlace(working, target, bank.key, why)) {
    fs::removeWorking(working);
    out.message = withBackup(why, out.backup);
    return out;
  }
  out.ok = true;
  out.message = "已用备份 " + backupFile + " 恢复题库。" +
                (out.backup.empty() ? "" : "恢复前的题库已备份到 " + out.backup + "。") +
                kRestartNote;
  return out;
}

}  // namespace bankedit
