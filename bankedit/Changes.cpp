// Changes of a bank file, each all or nothing with a backup first; and reading a bank's tables.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <type_traits>

#include "bankedit/BankEdit.h"
#include "bankedit/Files.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "questionbank/BackupName.h"
#include "questionbank/Database.h"
#include "questionbank/KeyDigest.h"
#include "questionbank/Recordset.h"

namespace bankedit {

using platform::PathKind;
using questionbank::Database;
using questionbank::Recordset;
namespace fs = std::filesystem;

namespace {

constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteCorrupt = 11;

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

std::string folderOf(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// The file a path names, links resolved; the path itself when it names nothing.
std::string resolved(const std::string& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  return ec ? path : real.string();
}

std::string busyMessage(const std::string& path, int waitMs) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", waitMs / 1000.0);
  return "题库 " + path + " 正被另一个程序占用，等了 " + seconds + " 秒仍未释放。";
}

bool isBusy(const Database& db) {
  return db.errorCode() == kSqliteBusy || db.errorCode() == kSqliteLocked;
}

// What a teacher can do about a damaged bank, after the words that say it is damaged.
constexpr char kMendDamaged[] = "请重建题库，或用备份恢复它。";

// A damaged bank as an outcome: `what` says how, and with `advice` what to do about it.
Outcome damagedBank(const std::string& what, bool advice) {
  Outcome out = Outcome::failed(advice ? what + kMendDamaged : what);
  out.bankDamaged = true;
  return out;
}

// A connection to a bank file, closed when it goes.
class Connection {
 public:
  // `keyed` false: the file is opened without any key (a plain copy of a bank).
  explicit Connection(bool keyed = true) : keyed_(keyed) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { db_.close(); }

  // Opens `path` as a bank with `key`. A bank that another connection holds is waited for up to
  // `waitMs`; a message about that wait names `saidMs` (the whole wait of a change). A file whose
  // first page deciphers with the key but whose schema does not read is a damaged bank: the
  // outcome says so (bankDamaged), and with `holdDamaged` the connection stays open when it can
  // (Database::openDamaged), able to hold the file, so that a change can still replace it.
  Outcome open(const std::string& path, const std::string& key, int waitMs = 0, int saidMs = -1,
               bool holdDamaged = false);
  Database& db() { return db_; }
  void close() { db_.close(); }

 private:
  Database db_;
  bool keyed_ = true;
};

Outcome Connection::open(const std::string& path, const std::string& key, int waitMs, int saidMs,
                         bool holdDamaged) {
  if (saidMs < 0) saidMs = waitMs;
  switch (platform::pathKind(path)) {
    case PathKind::Missing:
      return Outcome::failed("题库 " + path + " 不存在。");
    case PathKind::Folder:
      return Outcome::failed(path + " 是文件夹，不是题库。");
    case PathKind::DanglingLink:
      return Outcome::failed("题库 " + path + " 是一个指向不存在文件的链接。");
    case PathKind::Other:
      return Outcome::failed(path + " 不是普通文件，不是题库。");
    case PathKind::File:
      break;
  }
  if (::access(path.c_str(), R_OK) != 0) return Outcome::failed("没有权限读取题库 " + path + "。");
  const std::string notABank = path + " 不能用题库的密钥打开（不是 Morvia 的题库，或已损坏）。";
  // A key that does not fit fails on the first page, as "not a database"; a page after it that
  // does not read (or a file shorter than its first page says) is damage.
  const auto damaged = [&] {
    db_.close();
    if (holdDamaged) db_.openDamaged(path, key);
    return damagedBank("题库 " + path + " 已损坏（有的页读不出来）。", false);
  };
  // Opening reads the schema, which a writer's pending or exclusive lock holds up: wait for it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!db_.open(path, key, keyed_)) {
    if (db_.openError() == kSqliteCorrupt) return damaged();
    if (!files::lockedAgainstReaders(path)) return Outcome::failed(notABank);
    if (std::chrono::steady_clock::now() >= until)
      return Outcome::failed(busyMessage(path, saidMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  db_.setBusyTimeout(std::max(0, waitMs));
  // The key is checked when a page is read.
  Recordset rs;
  rs.bind(db_);
  int rows = 0, columns = 0;
  std::vector<std::vector<std::string>> table;
  if (!rs.getTable("select count(*) from sqlite_master;", rows, columns, table)) {
    if (db_.errorCode() == kSqliteCorrupt) return damaged();
    const bool busy = isBusy(db_);
    db_.close();
    return Outcome::failed(busy ? busyMessage(path, saidMs) : notABank);
  }
  return Outcome::done();
}

// A transaction on a connection, rolled back when it ends without commit(). An immediate one holds
// the database against other writers from its start (readers go on reading).
class Transaction {
 public:
  enum class Start { Deferred, Immediate };
  Transaction(Database& db, Start start) : db_(db) {
    open_ = start == Start::Immediate ? db_.execute("BEGIN IMMEDIATE TRANSACTION")
                                      : db_.beginTransaction();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (open_) db_.rollbackTransaction();
  }
  bool began() const { return open_; }
  [[nodiscard]] bool commit() {
    if (!open_) return false;
    open_ = false;
    return db_.commitTransaction();
  }

 private:
  Database& db_;
  bool open_ = false;
};

int countRows(Database& db, const std::string& table) {
  Recordset rs;
  rs.bind(db);
  return rs.countTable(quotedName(table));
}

// A table as a teacher names it: "加法 20以内"; another table by its name, shown harmlessly.
std::string shownTable(const std::string& name) {
  if (const std::optional<Table> t = tableFromName(name)) return questionbank::tableWords(*t);
  return "表 “" + shownText(name) + "”";
}

std::string missingOfTheSixteen(Database& db) {
  std::vector<std::string> names;
  db.tableNames(names);
  std::set<std::string> present(names.begin(), names.end());
  std::string missing;
  for (const Table& t : sixteenTables())
    if (!present.count(tableName(t)))
      missing += (missing.empty() ? "" : "、") + questionbank::tableWords(t);
  return missing;
}

// Whether every page of the database open in `db` reads and is whole: SQLite's integrity check.
bool passesIntegrityCheck(Database& db) {
  Recordset rs;
  rs.bind(db);
  int rows = 0, columns = 0;
  std::vector<std::vector<std::string>> verdict;
  return rs.getTable("PRAGMA integrity_check;", rows, columns, verdict) && rows == 2 &&
         verdict[1][0] == "ok";
}

// Whether the backup `path`, open in `db`, is whole.
Outcome intact(Database& db, const std::string& path) {
  if (passesIntegrityCheck(db)) return Outcome::done();
  return Outcome::failed("备份 " + path + " 已损坏（没有通过完整性检查），不能用它恢复题库。");
}

// Gives `path` the owner and group of `ownership`, keeping its own permission bits.
void giveOwnershipKeepingMode(const std::string& path, platform::Ownership ownership) {
  if (const auto own = platform::ownershipOf(path)) {
    ownership.mode = own->mode;
    platform::giveOwnership(path, ownership);
  }
}

// Which file a path names now.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};
std::optional<FileId> fileId(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Removes from `folder` the backups beyond the newest platform::backupsToKeep(), oldest first by
// the moment their names give, but never those of `kept` (the backup a change has just made, the
// one a restore reads), which count among the kept. Only what backups() lists is removed: a file
// that is no backup by its name stays, whatever it is.
void keepNewestBackups(const std::string& folder, const std::vector<std::string>& kept) {
  std::vector<FileId> keep;
  for (const std::string& path : kept)
    if (const std::optional<FileId> id = fileId(path)) keep.push_back(*id);
  const std::vector<BackupFile> list = backups(folder);
  std::vector<const BackupFile*> others;
  int room = platform::backupsToKeep();
  for (const BackupFile& b : list) {
    const std::optional<FileId> id = fileId(b.path);
    if (id && std::find(keep.begin(), keep.end(), *id) != keep.end())
      --room;
    else
      others.push_back(&b);
  }
  for (std::size_t i = static_cast<std::size_t>(std::max(room, 0)); i < others.size(); ++i) {
    ::unlink(others[i]->path.c_str());
    ::unlink((others[i]->path + ".note").c_str());
  }
}

// The nearest folder above a missing `folder` that is there (or whatever else is there instead).
std::string nearestPresent(std::string folder) {
  while (platform::pathKind(folder) == PathKind::Missing && folder != folderOf(folder))
    folder = folderOf(folder);
  return folder;
}

// Whether a bank at `target` (a file, or where one is to be made) may be changed: its folder
// must take a new file beside it (a missing one must be one that can be made, in a folder that is
// there, or with `makeFolders` below the nearest folder that is there), and an existing bank must
// be writable (a change holds it).
Outcome bankPlaceProblem(const std::string& target, bool makeFolders = false) {
  const std::string folder = folderOf(target);
  switch (platform::pathKind(folder)) {
    case PathKind::Missing: {
      if (makeFolders) {
        const std::string above = nearestPresent(folder);
        switch (platform::pathKind(above)) {
          case PathKind::Folder:
            if (::access(above.c_str(), W_OK | X_OK) != 0)
              return Outcome::failed("文件夹 " + folder + " 不存在，也没有权限在 " + above +
                                     " 中建立它。");
            return Outcome::done();
          case PathKind::DanglingLink:
            return Outcome::failed("不能建立文件夹 " + folder + "：" + above +
                                   " 是一个指向不存在文件夹的链接。");
          default:
            return Outcome::failed("不能建立文件夹 " + folder + "：" + above + " 不是文件夹。");
        }
      }
      // A new bank's missing folder is made with it, in a folder that is there.
      const std::string parent = folderOf(folder);
      if (platform::pathKind(parent) != PathKind::Folder)
        return Outcome::failed("文件夹 " + folder + " 不存在。");
      if (::access(parent.c_str(), W_OK | X_OK) != 0)
        return Outcome::failed("文件夹 " + folder + " 不存在，也没有权限在 " + parent +
                               " 中建立它。");
      return Outcome::done();
    }
    case PathKind::DanglingLink:
      return Outcome::failed("题库所在的文件夹 " + folder + " 是一个指向不存在文件夹的链接。");
    case PathKind::File:
    case PathKind::Other:
      return Outcome::failed("题库所在的 " + folder + " 不是文件夹。");
    case PathKind::Folder:
      break;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return Outcome::failed("没有权限写入题库所在的文件夹 " + folder + "。");
  if (platform::pathKind(target) == PathKind::File && ::access(target.c_str(), W_OK) != 0)
    return Outcome::failed("没有权限写入题库 " + target + "。");
  return Outcome::done();
}

bool insertAll(Database& db, const std::string& table, const std::vector<std::string>& rows,
               const std::function<bool()>& step) {
  for (const std::string& q : rows) {
    if (files::injectedFault("insert") || !db.insert(table, platform::gbk(q))) return false;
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

// Adds `table` to the tables the bank's record says hold a teacher's own questions; the rules it
// records (or that it has none, in an older bank) stay as they are.
bool recordOwnQuestions(Database& db, const std::string& table) {
  BankRecord record = questionbank::readRecord(db);
  const std::optional<Table> t = tableFromName(table);
  if (t && std::find(record.ownQuestions.begin(), record.ownQuestions.end(), *t) ==
               record.ownQuestions.end())
    record.ownQuestions.push_back(*t);
  return questionbank::writeRecord(db, record);
}

// One change of a bank, all or nothing, always in the same order: hold the bank, back it up, make
// a working copy beside it, change the copy, check it, rename it over the bank. From begin() to its
// end it holds the bank against other writers (readers such as a running Morvia go on reading; the
// bank file itself is never written). Whatever happens, the end of the change removes the working
// copy and lets the bank go, and its outcome says whether the bank is as it was.
class Change {
 public:
  // `note` says what the change is, beside the backup it makes.
  Change(const Bank& bank, BackupNote note)
      : bank_(bank),
        note_(std::move(note)),
        existed_(platform::pathKind(bank.path) == PathKind::File),
        backups_(bank.backupsFolder()) {}
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
  ~Change() {
    work_.close();
    if (!working_.empty()) platform::removeWorking(working_);
    if (!committed_)
      for (const std::string& folder : madeFolders_) ::rmdir(folder.c_str());
  }

  // Finds the file to change (what a link names), checks that a new one can be put in its place,
  // and holds it when it exists. Without `mayCreate` a missing bank is refused.
  Outcome begin(bool mayCreate);
  Database& held() { return held_.db(); }
  // Whether the held bank is damaged: some page of it did not read when it was held, or it fails
  // SQLite's integrity check (asked once, when first needed); and a change refused for that.
  bool damaged();
  Outcome refuseDamaged(const std::string& what) const;

  // The working copy, made once the bank (when there is one) is kept: a new, empty database
  // keyed with the bank's key; a copy of the bank as it is (refused for a damaged bank); or a
  // copy of `source`.
  Outcome startEmpty();
  Outcome startFromBank();
  Outcome startFrom(const std::string& source);
  Outcome startKeyedFrom(const std::string& plainSource);
  Database& work() { return work_.db(); }

  // Keeps the held bank (its backup), then removes the bank's name.
  Outcome remove();

  // Closes the working copy, checks that it opens with the key and passes `check`, and puts it in
  // place of the bank.
  Outcome commit(const std::function<Outcome(Database&)>& check = {});

  // The outcome of the change, from what its last step said.
  template <class Result = Outcome>
  Result end(const Outcome& step, std::vector<LineProblem> problems = {}, int moreProblems = 0,
             int added = 0) const;

 private:
  Outcome hold();
  // Keeps the bank as it is before it is replaced: its backup, or when it is damaged (no backup
  // copies it whole), its file. Only the newest backups stay, this one and `alsoKeep` among them.
  Outcome keepBank(const std::string& alsoKeep = {});
  // Backs the held bank up into the Backup folder under the current directory, keyed like it;
  // then only the newest backups stay there, this one and `alsoKeep` among them.
  Outcome backUp(const std::string& alsoKeep = {});
  // Copies the damaged bank's file byte for byte into the Backup folder, named as damaged.
  Outcome keepDamaged();
  // Makes the missing folder of a new bank, as any new folder is made (the umask applies), or for
  // a seeded one every missing folder above it too, for their owner alone; a change that does not
  // succeed removes them again.
  Outcome makeFolder();
  Outcome newWorkingFile();

  const Bank& bank_;
  const BackupNote note_;
  const bool existed_;
  const std::string backups_;  // the folder of the bank's backups
  bool seeded_ = false;        // a missing bank made from the bank's seed
  bool replacing_ = false;
  bool committed_ = false;
  bool damaged_ = false;
  bool checked_ = false;  // whether damaged_ has the integrity check's word
  std::string damage_;    // how it showed, for the words
  std::string target_;
  std::optional<platform::Ownership> ownership_;  // the bank's, which its new file and backup keep
  std::string backup_;
  std::string working_;
  std::vector<std::string> madeFolders_;  // innermost first
  Connection held_;
  std::optional<Transaction> lock_;  // ends before held_ closes
  Connection work_;
};

Outcome Change::begin(bool mayCreate) {
  replacing_ = platform::pathKind(bank_.path) != PathKind::Missing;
  target_ = replacing_ ? resolved(bank_.path) : bank_.path;
  seeded_ = !replacing_ && !bank_.seed.empty();
  if (!replacing_ && !mayCreate && !seeded_) return hold();  // which says that there is no bank
  if (Outcome why = bankPlaceProblem(target_, seeded_); !why.ok) return why;
  if (!seeded_ || mayCreate) return replacing_ ? hold() : Outcome::done();
  // A change of what the bank holds starts from the seed, which it only reads; its commit makes
  // the bank.
  const Outcome opened = held_.open(bank_.seed, bank_.key, bank_.waitMs, -1, true);
  if (!opened.ok && !(opened.bankDamaged && held_.db().connection())) return opened;
  damaged_ = opened.bankDamaged;
  if (damaged_) damage_ = "有的页读不出来";
  return Outcome::done();
}

Outcome Change::hold() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(bank_.waitMs);
  for (;;) {
    const std::optional<FileId> opened = fileId(target_);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    const Outcome held =
        held_.open(target_, bank_.key, std::max(0, int(left.count())), bank_.waitMs, true);
    if (!held.ok && !(held.bankDamaged && held_.db().connection())) return held;
    damaged_ = held.bankDamaged;
    if (damaged_) damage_ = "有的页读不出来";
    lock_.emplace(held_.db(), Transaction::Start::Immediate);
    if (!lock_->began())
      return Outcome::failed(isBusy(held_.db()) ? busyMessage(target_, bank_.waitMs)
                                                : "无法锁定题库 " + target_ + "。");
    // While this change waited for the lock, another one may have put its new bank in place of
    // the file held here: hold that one instead, or two changes would start from the same bank.
    if (opened && fileId(target_) == opened) {
      ownership_ = platform::ownershipOf(target_);
      return Outcome::done();
    }
    lock_.reset();
    held_.close();
    if (Clock::now() >= until) return Outcome::failed(busyMessage(target_, bank_.waitMs));
  }
}

bool Change::damaged() {
  if (!checked_ && !damaged_ && held_.db().connection() && !passesIntegrityCheck(held())) {
    damaged_ = true;
    damage_ = "没有通过完整性检查";
  }
  checked_ = true;
  return damaged_;
}

Outcome Change::refuseDamaged(const std::string& what) const {
  return damagedBank(
      "题库 " + (seeded_ ? bank_.seed : target_) + " 已损坏（" + damage_ + "），" + what + "：",
      true);
}

Outcome Change::keepBank(const std::string& alsoKeep) {
  if (!replacing_ || !backup_.empty()) return Outcome::done();
  // A backup reads every page and checks its copy, so only a failed one asks whether the bank is
  // damaged.
  if (!damaged_)
    if (Outcome backedUp = backUp(alsoKeep); backedUp.ok || !damaged()) return backedUp;
  return keepDamaged();
}

Outcome Change::keepDamaged() {
  if (Outcome why = backupProblem(backups_); !why.ok) return why;
  const std::string& folder = backups_;
  const bool newFolder = platform::pathKind(folder) == PathKind::Missing;
  if (newFolder && ::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    return Outcome::failed("无法建立备份文件夹 " + folder + files::systemReason(errno) + "。");
  // Named by the second as backups are; never over an earlier one.
  std::string copy;
  for (int i = 0;; ++i) {
    copy = folder + "/" + questionbank::backupTimestamp() + "-damaged.db";
    if (platform::pathKind(copy) == PathKind::Missing) break;
    if (i == 25)
      return Outcome::failed("备份文件夹 " + folder + " 中已有这一秒的备份，请稍后再试。");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // For the owner alone, as a backup is.
  if (Outcome why = files::copyInto(target_, copy, 0600); !why.ok)
    return damagedBank(
        "题库 " + target_ + " 已损坏，却无法把它原样保存到 " + folder + "：" + why.what, false);
  if (ownership_) {
    giveOwnershipKeepingMode(copy, *ownership_);
    if (newFolder) giveOwnershipKeepingMode(folder, *ownership_);
  }
  backup_ = copy;
  return Outcome::done();
}

Outcome Change::backUp(const std::string& alsoKeep) {
  if (!replacing_ || !backup_.empty()) return Outcome::done();
  if (Outcome why = backupProblem(backups_); !why.ok) return why;
  const std::string& folder = backups_;
  const bool newFolder = platform::pathKind(folder) == PathKind::Missing;
  // A connection of its own: the held one is inside a transaction, where backup cannot run.
  Connection source;
  const bool made = source.open(target_, bank_.key, bank_.waitMs).ok &&
                    !files::injectedFault("backup") &&
                    source.db().backupInto(folder, bank_.key, true, 1);
  if (!made)
    return Outcome::failed(source.db().backupError() == kSqliteBusy ||
                                   source.db().backupError() == kSqliteLocked
                               ? busyMessage(target_, bank_.waitMs)
                               : "无法在 " + folder + " 中备份题库（磁盘已满或不可写？）。");
  const std::string backup = source.db().backupPath();
  Connection copy;
  if (!copy.open(backup, bank_.key).ok)
    return Outcome::failed("备份 " + backup + " 不能用题库的密钥打开。");
  // The backup, and a Backup folder made for it, are the bank owner's (when root changes a
  // user's bank); the backup stays readable by that owner alone.
  if (ownership_) {
    giveOwnershipKeepingMode(backup, *ownership_);
    if (newFolder) giveOwnershipKeepingMode(folder, *ownership_);
  }
  backup_ = backup;
  // Without its note the backup is still whole: it lists as one of an earlier version.
  (void)noteBackup(backup_, note_);
  keepNewestBackups(folder, {backup_, alsoKeep});
  return Outcome::done();
}

Outcome Change::makeFolder() {
  const std::string folder = folderOf(target_);
  if (replacing_ || platform::pathKind(folder) != PathKind::Missing) return Outcome::done();
  std::vector<std::string> missing{folder};
  if (seeded_)
    while (platform::pathKind(folderOf(missing.back())) == PathKind::Missing &&
           folderOf(missing.back()) != missing.back())
      missing.push_back(folderOf(missing.back()));
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), seeded_ ? 0700 : 0777) != 0)
      return Outcome::failed("无法建立文件夹 " + *it + files::systemReason(errno) + "。");
    madeFolders_.insert(madeFolders_.begin(), *it);
  }
  return Outcome::done();
}

// An empty working file beside the bank (its folder made when missing), with the bank's owner
// and mode.
Outcome Change::newWorkingFile() {
  if (Outcome why = makeFolder(); !why.ok) return why;
  working_ = platform::workingName(target_);
  const platform::FileResult made =
      platform::writeNewFile(working_, {}, ownership_ ? ownership_->mode : 0644);
  if (!made)
    return Outcome::failed("无法在 " + folderOf(target_) + " 中建立新题库" +
                           files::systemReason(made.error) + "。");
  if (ownership_) platform::giveOwnership(working_, *ownership_);
  return Outcome::done();
}

Outcome Change::startEmpty() {
  if (Outcome why = keepBank(); !why.ok) return why;
  if (Outcome why = newWorkingFile(); !why.ok) return why;
  if (!work_.db().open(working_, bank_.key, true))
    return Outcome::failed("无法打开新建的题库文件。");
  return Outcome::done();
}

Outcome Change::startFromBank() {
  // What a damaged bank holds is never carried into a new one.
  if (damaged()) return refuseDamaged("不能在它的基础上改动");
  if (seeded_) return startFrom(bank_.seed);
  if (Outcome why = keepBank(); !why.ok) return why;
  // The backup is the bank as it is, keyed the same.
  return startFrom(backup_);
}

Outcome Change::startFrom(const std::string& source) {
  if (Outcome why = keepBank(source); !why.ok) return why;
  if (Outcome why = makeFolder(); !why.ok) return why;
  working_ = platform::workingName(target_);
  if (Outcome why = files::copyInto(source, working_, ownership_ ? ownership_->mode : 0644);
      !why.ok)
    return why;
  if (ownership_) platform::giveOwnership(working_, *ownership_);
  if (!work_.open(working_, bank_.key).ok) return Outcome::failed("无法打开题库的副本。");
  return Outcome::done();
}

Outcome Change::startKeyedFrom(const std::string& plainSource) {
  if (Outcome why = keepBank(plainSource); !why.ok) return why;
  if (Outcome why = newWorkingFile(); !why.ok) return why;
  {
    Connection plain(false);
    if (!plain.open(plainSource, {}).ok || files::injectedFault("copy") ||
        !plain.db().copyKeyed(working_, bank_.key))
      return Outcome::failed("无法把 " + plainSource + " 加密成题库（磁盘已满或不可写？）。");
  }
  if (!work_.open(working_, bank_.key).ok) return Outcome::failed("无法打开题库的副本。");
  return Outcome::done();
}

Outcome Change::remove() {
  if (Outcome why = keepBank(); !why.ok) return why;
  if (files::injectedFault("remove") || ::unlink(bank_.path.c_str()) != 0)
    return Outcome::failed("无法删除题库 " + bank_.path + files::systemReason(errno) + "。");
  committed_ = true;
  return Outcome::done();
}

Outcome Change::commit(const std::function<Outcome(Database&)>& check) {
  work_.close();
  {
    Connection copy;
    if (!copy.open(working_, bank_.key).ok) return Outcome::failed("新题库写好后不能用密钥打开。");
    if (check)
      if (Outcome why = check(copy.db()); !why.ok) return why;
  }
  platform::FileResult placed{platform::FileResult::Fault::System, EIO};
  // A new bank takes no lock (there is nothing to hold): it never replaces one that another change
  // made meanwhile.
  if (!files::injectedFault("sync") && !files::injectedFault("rename"))
    placed = replacing_ ? platform::putInPlace(working_, target_)
                        : platform::putInPlaceNew(working_, target_);
  if (!replacing_ && placed.error == EEXIST)
    return Outcome::failed("另一个程序刚刚建好了题库 " + target_ +
                           "，这次没有覆盖它；要换成这次的题目，请再做一次。");
  if (!placed)
    return Outcome::failed("无法用新题库替换 " + target_ + files::systemReason(placed.error) +
                           "。");
  working_.clear();
  committed_ = true;
  return Outcome::done();
}

template <class Result>
Result Change::end(const Outcome& step, std::vector<LineProblem> problems, int moreProblems,
                   int added) const {
  Result out;
  static_cast<Outcome&>(out) = step;
  out.backup = backup_;
  out.bankDamaged = step.bankDamaged || damaged_;
  // A running Morvia goes on with the bank it opened: the one replaced, or the seed.
  out.restartNeeded = committed_ && (replacing_ || seeded_);
  out.bankUnchanged = !committed_ && existed_;
  out.message = words(out);
  if constexpr (std::is_same_v<Result, ImportOutcome>) {
    out.added = added;
    out.message += lineWords(problems, SIZE_MAX, moreProblems);
    out.problems = std::move(problems);
    out.moreProblems = moreProblems;
  }
  return out;
}

}  // namespace

std::string programBankKey() { return questionbank::deriveKey(platform::bankPassPhrase()); }

std::string backupFolder() {
  const std::string cwd = platform::currentDirectory();
  return cwd.empty() ? std::string() : cwd + "/Backup";
}

Bank changedBank(const platform::BankPlace& place) {
  Bank bank;
  bank.path = place.forChanges;
  bank.backups = place.backups;
  if (place.installed) bank.seed = place.programBank;
  return bank;
}

std::string Bank::backupsFolder() const { return backups.empty() ? backupFolder() : backups; }

Outcome backupProblem(const std::string& backups) {
  const std::string folder = backups.empty() ? backupFolder() : backups;
  if (folder.empty()) return Outcome::failed("无法确定当前文件夹（它已被删除？），不能备份题库。");
  const std::string above = folderOf(folder);
  switch (platform::pathKind(folder)) {
    case PathKind::Missing:
      if (platform::pathKind(above) != PathKind::Folder ||
          ::access(above.c_str(), W_OK | X_OK) != 0)
        return Outcome::failed("没有权限在 " + above + " 中建立 " +
                               fs::path(folder).filename().string() + " 文件夹，不能备份题库。");
      return Outcome::done();
    case PathKind::DanglingLink:
      return Outcome::failed("备份文件夹 " + folder +
                             " 是一个指向不存在文件夹的链接，不能备份题库。");
    case PathKind::File:
    case PathKind::Other:
      return Outcome::failed("备份文件夹 " + folder + " 不是文件夹，不能备份题库。");
    case PathKind::Folder:
      break;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return Outcome::failed("没有权限写入备份文件夹 " + folder + "，不能备份题库。");
  return Outcome::done();
}

Outcome changeProblem(const Bank& bank) {
  const bool exists = platform::pathKind(bank.path) != PathKind::Missing;
  if (Outcome why =
          bankPlaceProblem(exists ? resolved(bank.path) : bank.path, !exists && !bank.seed.empty());
      !why.ok)
    return why;
  return exists ? backupProblem(bank.backups) : Outcome::done();
}

// ---- rebuild ----------------------------------------------------------------------------------

Outcome rebuild(const Bank& bank, const Rules& rules, const Progress& progress) {
  Change change(bank, BackupNote::rebuild(rules));
  if (const Preview p = preview(rules, 0); !p.problem.empty())
    return change.end(Outcome::failed(p.problem));
  if (Outcome why = change.begin(true); !why.ok) return change.end(why);
  std::vector<std::pair<std::string, std::vector<std::string>>> tables;
  int total = 0;
  for (const Table& t : sixteenTables()) {
    tables.emplace_back(tableName(t), questions(t, rules));
    total += static_cast<int>(tables.back().second.size());
  }
  if (Outcome why = change.startEmpty(); !why.ok) return change.end(why);
  int done = 0;
  bool stopped = progress && !progress(0, total);
  auto step = [&] {
    ++done;
    if (progress && (done % 2000 == 0 || done == total) && !progress(done, total)) {
      stopped = true;
      return false;
    }
    return true;
  };
  Database& db = change.work();
  for (const auto& [name, rows] : tables) {
    if (stopped) return change.end(Outcome::failed("重建已停止。"));
    Transaction write(db, Transaction::Start::Deferred);
    if (!db.createTable(name, "id", "data text") || !write.began() ||
        !insertAll(db, name, rows, step) || !write.commit()) {
      if (stopped) return change.end(Outcome::failed("重建已停止。"));
      return change.end(
          Outcome::failed("写入 " + shownTable(name) + " 失败（磁盘已满或不可写？）。"));
    }
  }
  // The bank remembers the rules it was built with; no table holds a teacher's own questions.
  {
    Transaction write(db, Transaction::Start::Deferred);
    if (!write.began() || !questionbank::writeRecord(db, {rules, {}}) || !write.commit())
      return change.end(Outcome::failed("写入题库的规则记录失败（磁盘已满或不可写？）。"));
  }
  // The new file must hold every row before it replaces anything.
  const Outcome placed = change.commit([&tables, &rules](Database& copy) {
    for (const auto& [name, rows] : tables)
      if (countRows(copy, name) != static_cast<int>(rows.size()))
        return Outcome::failed("新题库的 " + shownTable(name) + " 不完整。");
    if (questionbank::readRecord(copy).rules != rules)
      return Outcome::failed("新题库的规则记录不完整。");
    return Outcome::done();
  });
  if (!placed.ok) return change.end(placed);
  std::vector<std::pair<Table, int>> counts;
  for (std::size_t i = 0; i < tables.size(); ++i)
    counts.emplace_back(sixteenTables()[i], static_cast<int>(tables[i].second.size()));
  return change.end(Outcome::done("题库已重建：16 个表共 " + std::to_string(total) + " 道题。" +
                                  tooFewWords(counts)));
}

// ---- import and export ------------------------------------------------------------------------

ImportOutcome importQuestions(const Bank& bank, const std::string& table, const std::string& file,
                              bool append) {
  Change change(bank, BackupNote::import(table));
  const auto end = [&change](const Outcome& step, std::vector<LineProblem> problems = {},
                             int moreProblems = 0, int added = 0) {
    return change.end<ImportOutcome>(step, std::move(problems), moreProblems, added);
  };
  if (!tableFromName(table))
    return end(Outcome::failed("没有名为 “" + table + "” 的题目表；可用的是 " +
                               questionbank::stemList() + " 后接 " + questionbank::rangeList() +
                               "（如 " + questionbank::tableName(questionbank::kTables.front()) +
                               "）。"));
  std::string text;
  if (Outcome why = files::readText(file, text); !why.ok) return end(why);
  CheckedLines lines = checkLines(text);
  if (!lines.fileProblem.empty())
    return end(Outcome::failed("文件 " + file + " " + lines.fileProblem + "后再导入；"));
  if (!lines.problems.empty()) {
    const int bad = static_cast<int>(lines.problems.size()) + lines.moreProblems;
    return end(Outcome::failed("文件 " + file + " 中有 " + std::to_string(bad) +
                               " 行不能导入，整个文件未导入。"),
               std::move(lines.problems), lines.moreProblems);
  }
  if (lines.questions.empty()) return end(Outcome::failed("文件 " + file + " 中没有题目。"));

  if (Outcome why = change.begin(false); !why.ok) return end(why);
  if (change.damaged()) return end(change.refuseDamaged("不能往里导入题目"));
  // With --append, what the table already holds is not added again; when that is everything,
  // nothing changes.
  std::vector<std::string> rows = lines.questions;
  const int before = countRows(change.held(), table);
  if (append && before >= 0) {
    std::vector<std::string> existing;
    if (!readColumn(change.held(), table, existing))
      return end(Outcome::failed("无法读出 " + shownTable(table) + " 的题目。"));
    const std::set<std::string> have(existing.begin(), existing.end());
    std::erase_if(rows, [&](const std::string& q) { return have.count(q) > 0; });
    if (rows.empty()) {
      ImportOutcome out = end(Outcome::done("文件中的 " + std::to_string(lines.questions.size()) +
                                            " 道题 " + shownTable(table) + " 中都已有。" +
                                            tooFewWords(*tableFromName(table), before)));
      out.tooFewForASheet = before < kSheetQuestions;
      return out;
    }
  }
  if (Outcome why = change.startFromBank(); !why.ok) return end(why);
  Database& db = change.work();
  {
    Transaction write(db, Transaction::Start::Deferred);
    const bool written = write.began() && (append || db.dropTable(table)) &&
                         ((append && before >= 0) || db.createTable(table, "id", "data text")) &&
                         insertAll(db, table, rows, {}) && recordOwnQuestions(db, table) &&
                         write.commit();
    if (!written)
      return end(Outcome::failed("写入 " + shownTable(table) + " 失败（磁盘已满或不可写？）。"));
  }
  const int expected = (append && before > 0 ? before : 0) + static_cast<int>(rows.size());
  const Outcome placed = change.commit([&](Database& copy) {
    return countRows(copy, table) == expected
               ? Outcome::done()
               : Outcome::failed("写入 " + shownTable(table) + " 失败（磁盘已满或不可写？）。");
  });
  if (!placed.ok) return end(placed);
  const int added = static_cast<int>(rows.size());
  std::string what =
      append ? "已向 " + shownTable(table) + " 添加 " + std::to_string(added) + " 道题" +
                   (lines.questions.size() > rows.size()
                        ? "（另有 " + std::to_string(lines.questions.size() - rows.size()) +
                              " 道表中已有）"
                        : "") +
                   "，现有 " + std::to_string(expected) + " 道。"
             : "已把 " + std::to_string(added) + " 道题导入 " + shownTable(table) +
                   "，替换了原有的 " + std::to_string(std::max(before, 0)) + " 道。";
  if (lines.repeated > 0)
    what += "文件中重复的 " + std::to_string(lines.repeated) + " 行只取一次。";
  what += tooFewWords(*tableFromName(table), expected);
  ImportOutcome out = end(Outcome::done(what), {}, 0, added);
  out.tooFewForASheet = expected < kSheetQuestions;
  return out;
}

Outcome exportQuestions(const Bank& bank, const std::string& table, const std::string& file) {
  // Never over the bank itself or another of the program's files (what is not a file at all is
  // said by the write, below).
  if (platform::pathKind(file) == PathKind::File)
    if (std::string why = platform::outputProblem(file, {bank.path}); !why.empty())
      return Outcome::failed(why);
  std::vector<std::string> rows;
  {
    Connection db;
    if (Outcome why = db.open(bank.path, bank.key, bank.waitMs); !why.ok)
      return why.bankDamaged ? damagedBank(why.what, true) : why;
    std::vector<std::string> names;
    db.db().tableNames(names);
    if (!isPlainName(table) || std::find(names.begin(), names.end(), table) == names.end())
      return Outcome::failed("题库中没有名为 “" + table + "” 的表。");
    if (!readColumn(db.db(), table, rows))
      return Outcome::failed("无法读出 " + shownTable(table) + " 的题目（表中没有 data 列？）。");
  }
  std::string text;
  for (std::string q : rows) {
    std::replace(q.begin(), q.end(), '\n', ' ');
    std::replace(q.begin(), q.end(), '\r', ' ');
    text += q + "\n";
  }
  if (Outcome why = files::writeText(file, text); !why.ok) return why;
  return Outcome::done("已把 " + shownTable(table) + " 的 " + std::to_string(rows.size()) +
                       " 道题导出到 " + file + "。");
}

// ---- info, backups, restore ---------------------------------------------------------------------

BankInfo info(const Bank& bank) {
  BankInfo out;
  Connection db;
  if (Outcome why = db.open(bank.path, bank.key, bank.waitMs); !why.ok) {
    static_cast<Outcome&>(out) = why.bankDamaged ? damagedBank(why.what, true) : why;
    return out;
  }
  std::vector<std::string> names;
  db.db().tableNames(names);
  for (const Table& t : sixteenTables()) {
    const std::string name = tableName(t);
    const bool present = std::find(names.begin(), names.end(), name) != names.end();
    out.tables.push_back({name, present ? countRows(db.db(), name) : -1, present, true});
  }
  // The bank's record of its rules is its own, not a foreign table.
  for (const std::string& name : names)
    if (!tableFromName(name) && name != questionbank::kRecordTable)
      out.tables.push_back({platform::gbkToUtf8(name), countRows(db.db(), name), true, false});
  out.record = questionbank::readRecord(db.db());
  static_cast<Outcome&>(out) = Outcome::done();
  return out;
}

std::string ownQuestionWords(const BankRecord& record) {
  // Every change that writes the record writes the rules (a rebuild) or a table (an import): with
  // neither, the bank keeps no record.
  if (!record.rules && record.ownQuestions.empty()) return "自己的题目：未知";
  std::string tables;
  for (const Table& t : record.ownQuestions)
    tables += (tables.empty() ? "" : "、") + questionbank::tableWords(t);
  return "自己的题目：" + (tables.empty() ? std::string("没有") : tables);
}

std::vector<BackupFile> backups(const std::string& folder) {
  const std::string where = folder.empty() ? backupFolder() : folder;
  std::vector<std::pair<std::time_t, BackupFile>> out;
  if (where.empty()) return {};
  std::error_code ec;
  for (auto it = fs::directory_iterator(where, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::optional<questionbank::BackupName> named = questionbank::readBackupName(name);
    std::error_code bad;
    if (!named || named->plain || !it->is_regular_file(bad)) continue;
    const auto bytes = it->file_size(bad);
    if (bad) continue;
    BackupFile b;
    b.path = where + "/" + name;
    b.name = name;
    b.when = questionbank::localTimeText(named->time);
    b.bytes = static_cast<long long>(bytes);
    b.note = readBackupNote(b.path);
    out.emplace_back(named->time, std::move(b));
  }
  // By the moment each name gives (a UTC name and an earlier local-time one alike), not by the
  // names' letters.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second.name > b.second.name;
  });
  std::vector<BackupFile> list;
  for (auto& [time, b] : out) list.push_back(std::move(b));
  return list;
}

Outcome restore(const Bank& bank, const std::string& backupFile) {
  Change change(bank, BackupNote::restore(resolved(backupFile)));
  // A backup keyed like the bank, or a plain copy (morvia-admin backup without --rekey), which is
  // keyed as it is put back.
  bool plain = false;
  {
    Connection keyed, unkeyed(false);
    Outcome why = keyed.open(backupFile, bank.key);
    if (!why.ok && !why.bankDamaged)
      if (Outcome asPlain = unkeyed.open(backupFile, {}); asPlain.ok || asPlain.bankDamaged) {
        plain = true;
        why = asPlain;
      }
    Connection& source = plain ? unkeyed : keyed;
    if (why.bankDamaged)
      return change.end(
          Outcome::failed("备份 " + backupFile + " 已损坏（有的页读不出来），不能用它恢复题库。"));
    else if (!why.ok)
      return change.end(Outcome::failed("不能用这个备份恢复：" + why.what));
    if (const std::string missing = missingOfTheSixteen(source.db()); !missing.empty())
      return change.end(Outcome::failed("备份 " + backupFile + " 中没有 " + missing +
                                        " 的题目表，不能用它恢复题库。"));
    if (Outcome whole = intact(source.db(), backupFile); !whole.ok) return change.end(whole);
  }
  std::error_code ec;
  if (fs::equivalent(bank.path, backupFile, ec))
    return change.end(Outcome::failed("备份 " + backupFile + " 就是题库本身，无需恢复。"));
  if (Outcome why = change.begin(true); !why.ok) return change.end(why);
  if (Outcome why = plain ? change.startKeyedFrom(backupFile) : change.startFrom(backupFile);
      !why.ok)
    return change.end(why);
  // What takes the bank's place is the copy: it is checked as the backup was.
  const Outcome placed =
      change.commit([&backupFile](Database& copy) { return intact(copy, backupFile); });
  if (!placed.ok) return change.end(placed);
  return change.end(Outcome::done(plain ? "已用没有加密的副本 " + backupFile +
                                              " 恢复题库（放回时已按题库的密钥加密）。"
                                        : "已用备份 " + backupFile + " 恢复题库。"));
}

Outcome removeBank(const Bank& bank) {
  // A link to nothing holds no questions to keep: it goes, and the program folder's bank is back.
  if (platform::pathKind(bank.path) == PathKind::DanglingLink) {
    if (::unlink(bank.path.c_str()) != 0)
      return Outcome::failed("无法删除 " + bank.path + files::systemReason(errno) + "。");
    return Outcome::done("题库 " + bank.path + " 是一个指向不存在文件的链接，已删除这个链接。");
  }
  Change change(bank, BackupNote::of(BackupNote::Change::Reset));
  if (Outcome why = change.begin(false); !why.ok) return change.end(why);
  if (Outcome why = change.remove(); !why.ok) return change.end(why);
  return change.end(Outcome::done("已删除题库 " + bank.path + "。"));
}

}  // namespace bankedit
