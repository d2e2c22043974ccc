#include "questionbank/Database.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>

#include "platform/Files.h"
#include "platform/ProgramFolder.h"
#include "platform/VectorState.h"
#include "questionbank/BackupName.h"
#include "questionbank/KeyDigest.h"
#include "questionbank/Recordset.h"
#include "questionbank/SqliteLibrary.h"
#include "questionbank/Text.h"

namespace questionbank {
namespace {

std::function<void(const std::string&)>& observer() {
  static std::function<void(const std::string&)> fn;
  return fn;
}

constexpr char kSynchronousOff[] = "PRAGMA synchronous = OFF;";
// A page cache of 8 MiB holds the whole question bank (about 4 MiB): the count that follows
// each draw query, and every later draw, read deciphered pages from memory instead of reading
// and deciphering the table again (the default 2 MiB is smaller than one table within 500).
constexpr char kPageCache[] = "PRAGMA cache_size = -8192;";
constexpr int kBackupPagesPerStep = 5;
constexpr int kBackupPauseMs = 250;
constexpr int kBackupBusyRetries = 40;  // 10 seconds of waiting on a busy or locked source
constexpr int kBackupNamePauseMs = 100;
constexpr int kBackupNameTries = 30;  // 3 seconds of waiting for a second whose name is free

using platform::isGbkLeadByte;

// Splits at every "|||": each occurrence ends a part; what follows the last one is a part only
// when it is not empty. The second byte of a GBK double-byte character never starts a separator.
std::vector<std::string> splitValues(const std::string& values) {
  std::vector<std::string> parts;
  std::string current;
  for (size_t i = 0; i < values.size();) {
    unsigned char c = static_cast<unsigned char>(values[i]);
    if (isGbkLeadByte(c) && i + 1 < values.size()) {
      current.append(values, i, 2);
      i += 2;
    } else if (values.compare(i, 3, "|||") == 0) {
      parts.push_back(current);
      current.clear();
      i += 3;
    } else {
      current.push_back(values[i]);
      ++i;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// Closes `db` (when there is one) and gives null.
sqlite3* closed(sqlite3* db) {
  if (db) sqlite::close_v2(db);
  return nullptr;
}

// A new connection to `path` (a file-system path) opened with `flags`; null when SQLite refuses.
// A failed open may still hand out a handle in an error state: it is closed, never used.
sqlite3* openConnection(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  if (sqlite::open_v2(path.c_str(), &db, flags, nullptr) == sqlite::kOk && db) return db;
  return closed(db);
}

// Keys `db` with `key` (leaves it unkeyed when `key` is empty); false when keying fails.
bool applyKey(sqlite3* db, const std::string& key) {
  return key.empty() || sqlite::key(db, key.data(), static_cast<int>(key.size())) == sqlite::kOk;
}

// The backup target opened read-write (created when missing) and keyed with `key` when it is not
// empty; null when it cannot be opened. It writes without syncing: the copy is checked whole
// before it takes its name.
sqlite3* openTarget(const std::string& path, const std::string& key) {
  sqlite3* target = openConnection(path, sqlite::kOpenReadWriteCreate);
  return target && applyKey(target, key) &&
                 sqlite::exec(target, kSynchronousOff, nullptr, nullptr, nullptr) == sqlite::kOk
             ? target
             : closed(target);
}

// True when the file at `path` reads with `key` (or without any key when `key` is empty) and
// passes SQLite's integrity check.
bool readsWith(const std::string& path, const std::string& key) {
  sqlite3* db = openConnection(path, sqlite::kOpenReadOnly);
  if (!db || !applyKey(db, key)) {
    closed(db);
    return false;
  }
  bool ok = false;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite::prepare_v2(db, "PRAGMA integrity_check;", -1, &stmt, nullptr) == sqlite::kOk &&
      stmt && sqlite::step(stmt) == sqlite::kRow) {
    const unsigned char* verdict = sqlite::column_text(stmt, 0);
    ok = verdict && std::string(reinterpret_cast<const char*>(verdict)) == "ok";
  }
  sqlite::finalize(stmt);
  sqlite::close_v2(db);
  return ok;
}

// Removes the working copies that backups of earlier versions left when they were killed
// ("20261212184002.db.partial", "newdata.db.partial") with their journals. Their names do not
// say whose they were; such a backup wrote its copy from start to end within seconds, so one
// untouched for an hour is no longer being written.
void removeAbandonedPartials(const std::string& folder) {
  namespace fs = std::filesystem;
  constexpr std::string_view kPartial = ".db.partial";
  const auto now = fs::file_time_type::clock::now();
  std::vector<fs::path> abandoned;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string file = it->path().filename().string();
    std::string_view name = file;
    for (std::string_view journal : {"-journal", "-wal", "-shm"})
      if (name.ends_with(journal)) {
        name.remove_suffix(journal.size());
        break;
      }
    if (!name.ends_with(kPartial)) continue;
    const std::string_view stem = name.substr(0, name.size() - kPartial.size());
    const bool oldName =
        stem == "newdata" ||
        (stem.size() == 14 && stem.find_first_not_of("0123456789") == std::string_view::npos);
    std::error_code bad;
    if (!oldName || !it->is_regular_file(bad) || it->is_symlink(bad)) continue;
    const auto changed = it->last_write_time(bad);
    if (!bad && now - changed > std::chrono::hours(1)) abandoned.push_back(it->path());
  }
  for (const fs::path& p : abandoned) fs::remove(p, ec);
}

}  // namespace

void warmUpKeyDerivation() {
  unsigned char key[32] = {};
  PKCS5_PBKDF2_HMAC_SHA1("", 0, reinterpret_cast<const unsigned char*>("salt"), 4, 1, sizeof key,
                         key);
  if (EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new()) {
    EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, key, 0);
    EVP_CIPHER_CTX_free(ctx);
  }
}

std::string quoteValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out;
}

void setStatementObserver(std::function<void(const std::string&)> fn) {
  observer() = std::move(fn);
}

void observeStatement(const std::string& sql) {
  if (observer()) observer()(sql);
}

bool Database::open(const std::string& path, const std::string& key, bool useKey) {
  openError_ = sqlite::kCantOpen;
  if (!platform::fileExists(path)) return false;
  connectionKey_.clear();
  // A connection is keyed only when it opened: keying a failed one crashes inside SQLCipher.
  handle_ = openConnection(path, sqlite::kOpenReadWrite);
  const std::string k = useKey ? deriveKey(key) : std::string();
  const bool keyed = handle_ && (!useKey || (!k.empty() && applyKey(handle_, k)));
  // The first statement reads the file and so derives the page key: at full speed.
  platform::releaseUpperVectorState();
  if (keyed && execute(kSynchronousOff)) {
    connectionKey_ = k;
    execute(kPageCache);  // only a matter of speed: the connection works without it
    openError_ = 0;
    return true;
  }
  if (handle_ && sqlite::errcode(handle_) != sqlite::kOk) openError_ = sqlite::errcode(handle_);
  // The connection this call made is closed, not dropped.
  handle_ = closed(handle_);
  return false;
}

bool Database::openDamaged(const std::string& path, const std::string& key) {
  if (!platform::fileExists(path)) return false;
  connectionKey_.clear();
  handle_ = openConnection(path, sqlite::kOpenReadWrite);
  const std::string k = deriveKey(key);
  // Reading the schema's version reads the first page alone: the test that the key fits.
  if (handle_ && !k.empty() && applyKey(handle_, k) && execute("PRAGMA writable_schema = ON;") &&
      execute("PRAGMA schema_version;")) {
    connectionKey_ = k;
    return true;
  }
  handle_ = closed(handle_);
  return false;
}

bool Database::create(const std::string& path) {
  if (platform::fileExists(path)) return false;
  connectionKey_.clear();
  handle_ = openConnection(path, sqlite::kOpenReadWriteCreate);
  if (handle_ && execute(kSynchronousOff)) return true;
  handle_ = closed(handle_);
  return false;
}

sqlite3* Database::connection() const { return handle_; }

void Database::close() {
  if (handle_) sqlite::close_v2(handle_);
  handle_ = nullptr;
  connectionKey_.clear();
}

bool Database::rekey(const std::string& newKey) {
  // SQLCipher reports success for a connection without a key, yet encrypts nothing.
  if (!handle_ || connectionKey_.empty()) return false;
  std::string k = deriveKey(newKey);
  bool ok = sqlite::rekey(handle_, k.data(), static_cast<int>(k.size())) == sqlite::kOk;
  if (ok) connectionKey_ = k;
  return ok;
}

int Database::errorCode() const { return sqlite::errcode(handle_); }

std::string Database::libraryVersion() const {
  const char* v = sqlite::libversion();
  return v ? v : "";
}

bool Database::setBusyTimeout(int milliseconds) {
  if (!handle_) return false;
  return sqlite::busy_timeout(handle_, milliseconds) == sqlite::kOk;
}

bool Database::execute(const std::string& sql) { return executeUtf8(toUtf8(sql), sql); }

bool Database::executeUtf8(const std::string& utf8, const std::string& observed) {
  observeStatement(observed);
  if (!handle_) return false;
  char* error = nullptr;
  int rc = sqlite::exec(handle_, utf8.c_str(), nullptr, nullptr, &error);
  if (error) sqlite::free(error);
  return rc == sqlite::kOk;
}

// Prepares `sql` (length -1), steps it once and finalizes it; returns the step's result.
bool Database::runOnce(const std::string& sql, bool busyOnlyFails) {
  observeStatement(sql);
  if (!handle_) return busyOnlyFails;
  sqlite3_stmt* stmt = nullptr;
  sqlite::prepare_v2(handle_, toUtf8(sql).c_str(), -1, &stmt, nullptr);
  int rc = sqlite::step(stmt);
  sqlite::finalize(stmt);
  return busyOnlyFails ? rc != sqlite::kBusy : rc == sqlite::kDone;
}

bool Database::createTable(const std::string& table, const std::string& idColumn,
                           const std::string& definitions) {
  std::string sql = idColumn.empty()
                        ? "create table " + table + "(" + definitions + ");"
                        : "create table " + table + "(" + idColumn +
                              " INTEGER PRIMARY KEY AUTOINCREMENT ," + definitions + ");";
  return runOnce(sql, true);
}

bool Database::dropTable(const std::string& table) {
  return execute("Drop table if exists " + table);
}

bool Database::clearTable(const std::string& table) {
  if (!execute("Delete From " + table)) return false;
  resetSequence(table);
  return true;
}

bool Database::renameTable(const std::string& oldName, const std::string& newName) {
  return execute("alter table " + oldName + " rename to " + newName);
}

bool Database::addColumn(const std::string& table, const std::string& definition) {
  return execute("alter table " + table + " add column " + definition + " ");
}

bool Database::createIndex(const std::string& table, const std::string& columns,
                           const std::string& indexName) {
  return execute("create index if not exists " + indexName + " on " + table + "(" + columns + ")");
}

bool Database::dropIndex(const std::string& indexName) {
  return execute("drop index if exists " + indexName);
}

std::string Database::tableList() {
  std::vector<std::string> names;
  tableNames(names);
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    if (last)
      list += names[i];
    else if (names[i] != "sqlite_sequence")
      list += names[i] + ",";
  }
  return list;
}

int Database::tableNames(std::vector<std::string>& names) {
  names.clear();
  Recordset rs;
  rs.bindHandle(handle_);
  if (rs.select("sqlite_master", std::string("name as title"),
                std::string("type='table'  and name not like('sqlite%') "))) {
    int n = rs.recordCount();
    for (int i = 1; i <= n; ++i) {
      names.push_back(rs.text("title"));
      rs.moveNext();
    }
    rs.close();
  }
  return static_cast<int>(names.size());
}

bool Database::beginTransaction() {
  inTransaction_ = true;
  return execute("BEGIN TRANSACTION");
}

bool Database::commitTransaction() {
  inTransaction_ = false;
  return execute("COMMIT TRANSACTION");
}

bool Database::rollbackTransaction() { return execute("ROLLBACK TRANSACTION"); }

bool Database::vacuum() { return execute("VACUUM"); }

int Database::changes() const { return handle_ ? sqlite::changes(handle_) : 0; }

bool Database::attach(const std::string& file, const std::string& alias) {
  // The file name keeps its own bytes; only the alias is a text.
  const std::string head = "Attach Database '" + quoteValue(file) + "' as ";
  return executeUtf8(head + toUtf8(alias).c_str(), head + alias);
}

bool Database::detach(const std::string& alias) { return execute("Detach Database " + alias); }

bool Database::resetSequence(const std::string& table) {
  return runOnce("DELETE FROM sqlite_sequence WHERE name = '" + table + "';", true);
}

bool Database::insert(const std::string& table, const std::string& values, const Bytes* blob1,
                      const Bytes* blob2, const Bytes* blob3, const Bytes* blob4,
                      const Bytes* blob5) {
  std::string list;
  for (const auto& part : splitValues(values)) {
    if (!list.empty()) list += ",";
    list += "'" + quoteValue(part) + "'";
  }
  std::string sql = "insert into " + table + " values(null ," + list + ");";
  observeStatement(sql);
  if (!handle_) return false;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite::prepare_v2(handle_, toUtf8(sql).c_str(), -1, &stmt, nullptr) != sqlite::kOk ||
      !stmt) {
    sqlite::finalize(stmt);
    return false;
  }
  const Bytes* blobs[] = {blob1, blob2, blob3, blob4, blob5};
  for (int i = 0; i < 5 && blobs[i]; ++i) {
    sqlite::bind_blob(stmt, i + 1, blobs[i]->data(), static_cast<int>(blobs[i]->size()), nullptr);
  }
  int rc = sqlite::step(stmt);
  sqlite::finalize(stmt);
  if (rc == sqlite::kDone) return true;
  if (inTransaction_) {
    rollbackTransaction();
    inTransaction_ = false;
  }
  return false;
}

int Database::lastInsertRowId() const {
  return handle_ ? static_cast<int>(static_cast<std::uint32_t>(sqlite::last_insert_rowid(handle_)))
                 : 0;
}

bool Database::updateText(const std::string& table, const std::string& column,
                          const std::string& value, const std::optional<std::string>& condition) {
  std::string sql = "update " + table + " set " + column + " = '" + quoteValue(value) + "' " +
                    (condition ? " where " + *condition : std::string()) + ";";
  return execute(sql);
}

bool Database::updateBlob(const std::string& table, const std::string& column, const Bytes& bytes,
                          const std::string& condition) {
  std::string sql = "update " + table + " set " + column + " = ?" + " where " + condition + ";";
  observeStatement(sql);
  if (!handle_) return false;
  sqlite3_stmt* stmt = nullptr;
  sqlite::prepare_v2(handle_, toUtf8(sql).c_str(), -1, &stmt, nullptr);
  sqlite::bind_blob(stmt, 1, bytes.data(), static_cast<int>(bytes.size()), nullptr);
  int rc = sqlite::step(stmt);
  sqlite::finalize(stmt);
  return rc == sqlite::kDone;
}

bool Database::deleteRows(const std::string& table, const std::string& condition) {
  return execute("delete from " + table + " where " + condition + ";");
}

bool Database::backup(const std::string& key, bool rekey, int timestampSelector) {
  backupError_ = 0;
  backupPath_.clear();
  // Paths here are file-system paths; SQLite receives them as they are.
  const std::string here = platform::currentDirectory();
  if (here.empty()) return false;  // the current directory has no name (it was removed)
  return backupInto(here + "/Backup", key, rekey, timestampSelector);
}

bool Database::backupInto(const std::string& folder, const std::string& key, bool rekey,
                          int timestampSelector) {
  // A re-keyed copy is made keyed as this connection is, then re-keyed: this library cannot key a
  // plain database in place.
  backupError_ = 0;
  backupPath_.clear();
  if (!handle_ || (rekey && connectionKey_.empty()) || folder.empty()) return false;
  if (!platform::fileExists(folder) && mkdir(folder.c_str(), 0755) != 0) {
    backupError_ = errno == ENOSPC ? sqlite::kFull : sqlite::kCantOpen;
    return false;
  }
  if (platform::pathKind(folder) != platform::PathKind::Folder) {
    backupError_ = sqlite::kCantOpen;
    return false;
  }
  // The copy is made under a working name of this process and only renamed into place when it is
  // whole. Every backup's working name has the same stem, so that making one first removes what
  // killed backups left, whatever they were writing.
  removeAbandonedPartials(folder);
  const std::string working = platform::workingName(folder + "/backup.db");
  auto giveUp = [&](sqlite3* connection, int code) {
    if (connection) sqlite::close_v2(connection);
    platform::removeWorking(working);
    if (backupError_ == 0) backupError_ = code & 0xff;
    return false;
  };
  // A plain copy reveals the whole bank: the file is made for its owner alone before SQLite
  // opens it (SQLite keeps an existing file's mode, and gives its journal the same).
  const int fd =
      ::open(working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    backupError_ = errno == ENOSPC ? sqlite::kFull : sqlite::kCantOpen;
    return false;  // nothing of this call's own to remove
  }
  const bool privateMode = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  if (!privateMode) return giveUp(nullptr, sqlite::kCantOpen);

  // Without re-key the copy is plain: the target has no key, whatever this connection has.
  sqlite3* dest = openTarget(working, rekey ? connectionKey_ : std::string());
  if (!dest) return giveUp(nullptr, sqlite::kCantOpen);
  sqlite3_backup* job = sqlite::backup_init(dest, "main", handle_, "main");
  if (!job) return giveUp(dest, sqlite::errcode(dest));
  int rc = sqlite::kOk;
  int waits = 0;
  while (true) {
    rc = sqlite::backup_step(job, kBackupPagesPerStep);
    if (rc == sqlite::kOk) continue;
    if ((rc == sqlite::kBusy || rc == sqlite::kLocked) && waits++ < kBackupBusyRetries) {
      sqlite::sleep(kBackupPauseMs);
      continue;
    }
    break;
  }
  int finished = sqlite::backup_finish(job);
  sqlite::close_v2(dest);
  if (rc != sqlite::kDone || finished != sqlite::kOk)
    return giveUp(nullptr, rc != sqlite::kDone ? rc : finished);

  if (rekey) {
    dest = openTarget(working, connectionKey_);
    if (!dest) return giveUp(nullptr, sqlite::kCantOpen);
    const std::string k = deriveKey(key);
    int rekeyed = sqlite::rekey(dest, k.data(), static_cast<int>(k.size()));
    sqlite::close_v2(dest);
    if (rekeyed != sqlite::kOk || !readsWith(working, k) || readsWith(working, "")) {
      return giveUp(nullptr, rekeyed != sqlite::kOk ? rekeyed : sqlite::kCorrupt);
    }
  } else if (!readsWith(working, "")) {
    return giveUp(nullptr, sqlite::kCorrupt);
  }
  // A timestamped backup never takes the place of another: one whose second is taken waits for
  // the next. newdata.db is replaced. A plain copy's name says so.
  const bool stamped = timestampSelector == 1;
  for (int tries = 0;; ++tries) {
    const std::string target =
        folder + "/" +
        (stamped ? backupTimestamp() + (rekey ? ".db" : "-plain.db") : std::string("newdata.db"));
    const platform::FileResult placed =
        stamped ? platform::putInPlaceNew(working, target) : platform::putInPlace(working, target);
    if (placed) {
      backupPath_ = target;
      return true;
    }
    if (!stamped || placed.error != EEXIST || tries == kBackupNameTries)
      return giveUp(nullptr, placed.error == ENOSPC ? sqlite::kFull : sqlite::kCantOpen);
    sqlite::sleep(kBackupNamePauseMs);
  }
}

}  // namespace questionbank
