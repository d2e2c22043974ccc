#pragma once
// The connection object for SQLite database files (SQLCipher through data.dll). Texts are GBK and
// cross to SQLite as UTF-8; file names are file-system paths (UTF-8 bytes, as the file system has
// them) and cross unchanged. No operation throws or shows a message.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "questionbank/Bytes.h"

struct sqlite3;

namespace questionbank {

class Database {
 public:
  Database() = default;
  ~Database() = default;  // the connection lives until the process ends unless closed
  Database(const Database&) = default;
  Database& operator=(const Database&) = default;

  // `path` is a file-system path, handed to SQLite as it is.
  bool open(const std::string& path, const std::string& key, bool useKey);
  bool create(const std::string& path);
  sqlite3* connection() const;
  void close();
  bool rekey(const std::string& newKey);
  int errorCode() const;
  std::string libraryVersion() const;
  bool setBusyTimeout(int milliseconds);
  bool execute(const std::string& sql);
  bool createTable(const std::string& table, const std::string& idColumn,
                   const std::string& definitions);
  bool dropTable(const std::string& table);
  bool clearTable(const std::string& table);
  bool renameTable(const std::string& oldName, const std::string& newName);
  bool addColumn(const std::string& table, const std::string& definition);
  bool createIndex(const std::string& table, const std::string& columns,
                   const std::string& indexName);
  bool dropIndex(const std::string& indexName);
  std::string tableList();
  int tableNames(std::vector<std::string>& names);
  bool beginTransaction();
  bool commitTransaction();
  bool rollbackTransaction();
  bool vacuum();
  int changes() const;
  // `file` is a file-system path; `alias` is a GBK text.
  bool attach(const std::string& file, const std::string& alias);
  bool detach(const std::string& alias);
  bool resetSequence(const std::string& table);
  bool insert(const std::string& table, const std::string& values, const Bytes* blob1 = nullptr,
              const Bytes* blob2 = nullptr, const Bytes* blob3 = nullptr,
              const Bytes* blob4 = nullptr, const Bytes* blob5 = nullptr);
  int lastInsertRowId() const;
  bool updateText(const std::string& table, const std::string& column, const std::string& value,
                  const std::optional<std::string>& condition = std::nullopt);
  bool updateBlob(const std::string& table, const std::string& column, const Bytes& bytes,
                  const std::string& condition);
  bool deleteRows(const std::string& table, const std::string& condition);
  // Copies the database into the Backup folder under the current directory (made when missing):
  // with `timestampSelector` 1 under a name of the time it is placed (BackupName.h), which never
  // replaces another backup (a second whose name is taken waits for the next); otherwise as
  // newdata.db, replacing it. With `rekey` the copy is keyed with the key derived from `key`;
  // without, it is plain, and a timestamped name says so.
  bool backup(const std::string& key, bool rekey, int timestampSelector);
  // The same into `folder` (made when missing) instead of the Backup folder under the current
  // directory.
  bool backupInto(const std::string& folder, const std::string& key, bool rekey,
                  int timestampSelector);
  // Why the last `backup` failed: the SQLite result code of the step that failed (SQLITE_FULL
  // for a full disk, SQLITE_CANTOPEN for a target that cannot be made, ...); 0 after a backup
  // that succeeded or failed before it touched a file.
  int backupError() const { return backupError_; }
  // The file the last `backup` wrote; empty when it failed.
  const std::string& backupPath() const { return backupPath_; }

  bool inTransaction() const { return inTransaction_; }

  // Why the last `open` failed: the SQLite result code of its first read (SQLITE_NOTADB when the
  // key does not fit or the file is no database, SQLITE_CORRUPT when the first page deciphers but
  // the file is damaged, SQLITE_BUSY when a writer holds it); 0 after an open that succeeded.
  int openError() const { return openError_; }
  // Opens a keyed database file that is damaged, so that it can be held while it is replaced:
  // with the schema writable, SQLite takes the file at its own length (a file shorter than its
  // first page says is otherwise refused before any read or lock) and reads nothing but the first
  // page to begin a transaction. True when the key fits the first page. Nothing is to be written
  // through such a connection.
  bool openDamaged(const std::string& path, const std::string& key);

 private:
  bool runOnce(const std::string& sql, bool busyOnlyFails);
  // Runs a statement that is UTF-8 already; `observed` is what the statement observer sees.
  bool executeUtf8(const std::string& utf8, const std::string& observed);

  sqlite3* handle_ = nullptr;
  bool inTransaction_ = false;
  // The derived key the connection was opened or re-keyed with; empty when the connection has no
  // key. SQLCipher itself cannot say whether a connection is keyed, so this is how rekey and the
  // re-keyed backup know.
  std::string connectionKey_;
  int backupError_ = 0;
  std::string backupPath_;
  int openError_ = 0;
};

// A single quote inside a value doubled, so the value is stored as given.
std::string quoteValue(const std::string& value);

// Seam for tests and diagnostics: sees every SQL text (GBK) this module sends, before it is sent,
// and a select's text again whenever its reset statement runs anew.
void setStatementObserver(std::function<void(const std::string&)> observer);
void observeStatement(const std::string& sql);

// Runs once what SQLCipher's keying takes from OpenSSL: PBKDF2-HMAC-SHA1 and AES-256-CBC, the
// defaults of the SQLCipher that data.dll is (3.x), which uses the same libcrypto as the program.
// The first use of each builds OpenSSL's tables (milliseconds): a start-up step for a helper
// thread. Safe on any thread; touches no database and loads no library.
void warmUpKeyDerivation();

}  // namespace questionbank
