/*
 * Keeps the practice records (pupils, practices, answers, mistakes books, settings) in one SQLite
 * file, through a Store whose Impl holds the connection, the path, the read-only state and the
 * message of the last call. openFile sorts the path by kind and makes a missing file whole beside
 * it. It then reads the schema version and either migrates the file, opens it for viewing only, or
 * refuses it. Each write is one BEGIN IMMEDIATE transaction through begin, step and commit or
 * rollback, and every failing step leaves its message in problem. Reads start with reading(),
 * which yields empty results on a file not yet written. The CSV exports build the whole file in
 * memory before writeCsv puts it in place.
 */
#include "practice/Store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/DataFolder.h"
#include "platform/Files.h"
#include "platform/ProgramFolder.h"
#include "practice/Schema.h"
#include "practice/Statement.h"
#include "questionbank/SqliteLibrary.h"
#include "questionbank/Tables.h"

namespace practice {

namespace sqlite = questionbank::sqlite;

namespace {

// Its fifteen columns are read by recordOf in this order, and the last one is 1 or 0 for finished.
// The trailing space lets a WHERE or ORDER BY clause be appended directly.
constexpr char kPracticeColumns[] =
    "SELECT r.id, r.pupil, p.name, r.started, r.kind, r.question_count, r.operands,"
    " r.number_range, r.operations, r.feedback_at_once, r.questions, r.answered, r.right_count,"
    " r.seconds, r.finished IS NOT NULL FROM practices r JOIN pupils p ON p.id = r.pupil ";

// The path's bytes are decoded as a file name, only for use in messages.
QString shown(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// Stored times are UTC in ISO form, of fixed width, so comparing their texts (ORDER BY started)
// compares their times.
QString stamp(const QDateTime& t) { return t.toUTC().toString(Qt::ISODate); }

// Text that does not parse gives the invalid QDateTime unchanged.
QDateTime fromStamp(const QString& text) {
  QDateTime t = QDateTime::fromString(text, Qt::ISODate);
  return t.isValid() ? t.toUTC() : t;
}

// The size of a file (links followed); -1 when it cannot be told. Only stat: opening and closing
// the file here would drop the locks SQLite holds on it for another connection of this process.
long long sizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A path as an SQLite URI (file:...), its bytes escaped where a URI would read them.
std::string uriOf(const std::string& path, const char* query) {
  // Example: "/home/a b" with query "immutable=1" becomes "file:/home/a%20b?immutable=1", because
  // the space byte 0x20 gives hex[2] and hex[0]. Each byte of a multi-byte UTF-8 name is escaped
  // on its own.
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c))
      uri.push_back(static_cast<char>(c));
    else {
      uri.push_back('%');
      uri.push_back(hex[c >> 4]);
      uri.push_back(hex[c & 15]);
    }
  }
  return uri + "?" + query;
}

// Makes the missing folders of `folder` (each 0700: the records are the family's own).
bool makeFolders(const std::string& folder, int& error) {
  // Walks up from `folder` and collects each missing level until something exists or the root is
  // reached, then makes the levels from the top down. Example: with /h/u existing, /h/u/a/b
  // collects b and then a, and makes a before b.
  std::vector<std::string> missing;
  for (std::filesystem::path p = folder; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (platform::pathKind(p.string()) != platform::PathKind::Missing) break;
    missing.push_back(p.string());
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is no failure, so a folder made meanwhile by another window is accepted. chmod then
    // sets 0700 exactly, whatever the umask allowed, and its result is not checked.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      error = errno;
      return false;
    }
    ::chmod(it->c_str(), 0700);
  }
  return true;
}

// A system error number in words.
QString reason(int error) {
  // Gives Chinese words for the errors a user can act on, and falls back to the system's own text
  // in the local encoding.
  switch (error) {
    case EACCES:
    case EPERM:
      return QStringLiteral("没有权限");
    case EROFS:
      return QStringLiteral("磁盘是只读的");
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("磁盘满了");
    case ENOTDIR:
      return QStringLiteral("路径中有一部分不是文件夹");
    case ENAMETOOLONG:
      return QStringLiteral("路径太长");
    case ELOOP:
      return QStringLiteral("链接太多层");
    default:
      return QString::fromLocal8Bit(std::strerror(error));
  }
}

// Each character must be one of 加减乘除 and must stand later in that order than the one before it. So
// "加乘" passes, while "乘加" and "加加" fail, and any other character fails because its index of -1 is
// never above last.
bool validOps(const QString& ops) {
  if (ops.isEmpty()) return false;
  const QString order = QStringLiteral("加减乘除");
  qsizetype last = -1;
  for (QChar c : ops) {
    const qsizetype at = order.indexOf(c);
    if (at <= last) return false;
    last = at;
  }
  return true;
}

// Why the options cannot be kept, or empty.
QString optionsProblem(const Options& o) {
  // Only the first problem found is returned, checked in this order. The range must equal one of
  // questionbank::kRanges exactly.
  if (o.count < 1 || o.count > 1000) return QStringLiteral("题数只能在 1 到 1000 之间。");
  if (o.operands < 2 || o.operands > 4) return QStringLiteral("运算数只能是 2、3 或 4 个。");
  bool rangeKnown = false;
  for (int r : questionbank::kRanges) rangeKnown = rangeKnown || r == o.range;
  if (!rangeKnown) return QStringLiteral("数的范围不是题库里有的范围。");
  if (!validOps(o.ops)) return QStringLiteral("运算只能由 加减乘除 组成（按这个次序）。");
  return {};
}

// Callers trim the name first. The 40 counts UTF-16 units, so a character outside the Basic
// Multilingual Plane counts as two. Tabs and other control characters are refused along with line
// breaks.
QString nameProblem(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("名字不能是空的。");
  if (name.size() > 40) return QStringLiteral("名字太长了（最多 40 个字）。");
  for (QChar c : name)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
        c.category() == QChar::Separator_Paragraph)
      return QStringLiteral("名字里不能有换行或控制字符。");
  return {};
}

}  // namespace

struct Store::Impl {
  // Null while closed; every public call checks it before using the connection.
  sqlite3* db = nullptr;
  std::string path;
  bool readOnly = false;
  bool empty = false;  // opened for reading with no records in it yet
  // The message of the last call, left empty when that call succeeded.
  QString problem;
  QString readOnlyWhy;  // why nothing is written, said when a write is asked for
  int busyWaitMs = Store::kBusyWaitMs;
  // Replaceable through setClock; every stored time comes from it.
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };

  ~Impl() { close(); }

  // Clears the connection and its read-only state but keeps path and problem, so a caller's
  // failure message survives the close.
  void close() {
    if (db) sqlite::close_v2(db);
    db = nullptr;
    readOnly = empty = false;
    readOnlyWhy.clear();
  }

  QString file() const { return shown(path); }
  QString now() const { return stamp(clock()); }

  // Always false, so that a bool function can end with return fail(...).
  bool fail(const QString& why) {
    problem = why;
    return false;
  }

  QString damaged() const {
    return QStringLiteral(
               "练习记录文件 %1 已损坏，无法读取。文件原样保留，没有改动；"
               "可以把它交给懂电脑的人查看，或把它移走后重新开始记录。")
        .arg(file());
  }

  // The message for an SQLite failure `code` (a damaged file stops all writing).
  bool sqlFailed(int code) {
    // Cases go by the primary code in the low byte, so every extended code falls into its primary
    // case. The wait is rounded up to whole seconds, so 2500 ms reads as (2500 + 999) / 1000 = 3.
    // Always returns false.
    switch (code & 0xff) {
      case sqlite::kBusy:
      case sqlite::kLocked:
        return fail(QStringLiteral("另一个窗口正在写练习记录，等了 %1 秒还没写完；请稍后再试。")
                        .arg((busyWaitMs + 999) / 1000));
      case sqlite::kCorrupt:
      case sqlite::kNotADb:
        // A damaged or unwritable file sets readOnly, so every later write is refused by mayWrite
        // with this same reason.
        readOnly = true;
        readOnlyWhy = damaged();
        return fail(readOnlyWhy);
      case sqlite::kFull:
        return fail(QStringLiteral("磁盘满了，练习记录没有写入 %1。").arg(file()));
      case sqlite::kReadOnly:
        readOnly = true;
        readOnlyWhy = QStringLiteral("练习记录文件 %1 不能写入，只能查看。").arg(file());
        return fail(readOnlyWhy);
      case sqlite::kCantOpen:
        return fail(QStringLiteral("无法打开练习记录文件 %1 或它旁边的 %2-wal、%2-shm 文件"
                                   "（也许属于别的用户）。")
                        .arg(file(), shown(std::filesystem::path(path).filename().string())));
      case sqlite::kIoError:
        return fail(QStringLiteral("读写练习记录文件 %1 时出错（%2）。")
                        .arg(file(), QString::fromUtf8(sqlite::errmsg(db))));
      default:
        return fail(QStringLiteral("练习记录出错：%1（%2）。")
                        .arg(QString::fromUtf8(db ? sqlite::errmsg(db) : "无法打开"))
                        .arg(code));
    }
  }

  // True on success; otherwise sqlFailed leaves the message and returns false.
  bool exec(const char* sql) {
    Statement s(db, sql);
    return s.run() || sqlFailed(s.code());
  }

  bool mayWrite() {
    if (!db) return fail(QStringLiteral("练习记录文件还没有打开。"));
    if (readOnly)
      return fail(readOnlyWhy.isEmpty()
                      ? QStringLiteral("练习记录文件 %1 只能查看，不能写入。").arg(file())
                      : readOnlyWhy);
    return true;
  }

  // A write transaction, taken at once so that the busy wait applies to it.
  bool begin() {
    // Cleared first so that a write which succeeds reports no stale message.
    problem.clear();
    return mayWrite() && exec("BEGIN IMMEDIATE");
  }
  // When COMMIT fails, its message is saved across the ROLLBACK, whose own result is ignored.
  bool commit() {
    if (exec("COMMIT")) return true;
    const QString why = problem;
    Statement(db, "ROLLBACK").run();
    problem = why;
    return false;
  }
  // A non-empty `why` replaces the message; otherwise the message already set, usually by
  // sqlFailed, is kept. Always false.
  bool rollback(const QString& why = {}) {
    const QString keep = why.isEmpty() ? problem : why;
    Statement(db, "ROLLBACK").run();
    problem = keep;
    return false;
  }
  // Runs one write step of a transaction; on failure the transaction is rolled back.
  bool step(Statement& s) {
    // The failure's message is set before rolling back, and rollback keeps it.
    if (s.run()) return true;
    sqlFailed(s.code());
    return rollback();
  }

  bool openConnection(bool writable) {
    const int flags = writable ? sqlite::kOpenReadWrite : sqlite::kOpenReadOnly;
    // open_v2 can hand back a connection even when it fails, and that connection must still be
    // closed.
    if (sqlite::open_v2(path.c_str(), &db, flags, nullptr) != sqlite::kOk) {
      if (db) sqlite::close_v2(db);
      db = nullptr;
      return fail(QStringLiteral("无法打开练习记录文件 %1。").arg(file()));
    }
    // The busy timeout belongs to the connection, so it is set again on each open; setBusyWait
    // changes it later.
    sqlite::busy_timeout(db, busyWaitMs);
    // 16 MiB of pages: the class view over a big class reads its index from memory again.
    Statement(db, "PRAGMA cache_size = -16384").run();
    // A connection opened only for reading is read-only, and mayWrite refuses writes on it.
    readOnly = !writable;
    return true;
  }

  // A reading connection on a WAL file whose folder may not be written cannot make the shared
  // memory file; such a file is read as it is on disk (nobody can be writing it there).
  bool reopenImmutable() {
    if (db) sqlite::close_v2(db);
    db = nullptr;
    // With immutable=1, SQLite takes no locks and needs no shared memory file; kOpenUri is needed
    // for the file: name to be read as a URI.
    const std::string uri = uriOf(path, "immutable=1");
    if (sqlite::open_v2(uri.c_str(), &db, sqlite::kOpenReadOnly | sqlite::kOpenUri, nullptr) !=
        sqlite::kOk) {
      if (db) sqlite::close_v2(db);
      db = nullptr;
      return false;
    }
    readOnly = true;
    return true;
  }

  // The version in the file, reading its schema first (a damaged file fails here); -1 on failure.
  int readVersion(bool& ours, bool& blank) {
    // Counts every table and those of kOurTables. ours is true only when all five are present, and
    // blank only when there are no tables at all; both are set only when the reads succeed.
    Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    int found = 0, all = 0;
    while (tables.next()) {
      ++all;
      for (const char* t : schema::kOurTables) found += tables.text(0) == QLatin1String(t);
    }
    if (tables.code()) {
      const int code = tables.code() & 0xff;
      // On a read-only connection, a kCantOpen here (the WAL's shared memory could not be made) is
      // retried after reopening as immutable.
      if (code == sqlite::kCantOpen && readOnly && reopenImmutable())
        return readVersion(ours, blank);
      sqlFailed(tables.code());
      return -1;
    }
    Statement v(db, "PRAGMA user_version");
    if (!v.next()) {
      sqlFailed(v.code());
      return -1;
    }
    ours = found == static_cast<int>(std::size(schema::kOurTables));
    blank = all == 0;
    return static_cast<int>(v.integer(0));
  }

  bool migrate() {
    // begin clears problem and takes the write lock, so the version read next cannot change before
    // commit.
    if (!begin()) return false;
    // Another window may have migrated it since it was looked at: the version counts as read
    // inside the transaction.
    int from = 0;
    {
      Statement now(db, "PRAGMA user_version");
      if (!now.next()) {
        sqlFailed(now.code());
        return rollback();
      }
      from = static_cast<int>(now.integer(0));
    }
    // Already current: nothing was written, so rolling back loses nothing, and the open goes on as
    // a success.
    if (from >= Store::kVersion) {
      rollback();
      problem.clear();
      return true;
    }
    if (from < 1) {
      // All the tables and indexes, together with the version below, are made in one transaction,
      // so another window sees either none of them or all of them.
      for (const char* sql : schema::kSchemaV1) {
        Statement s(db, sql);
        if (!step(s)) return false;
      }
    }
    Statement v(db, "PRAGMA user_version = 1");
    if (!step(v)) return false;
    return commit();
  }

  // Makes the records file `at`, missing: made whole beside it (schema, WAL) and then put in
  // place without replacing anything, so that another window opening the same missing file at
  // the same moment finds no file or a whole one, never one being made. One made meanwhile by
  // another window is no failure: it is the one opened.
  bool makeWhole(const std::string& at) {
    // The temporary name adds the process id and a counter shared by all Stores of this process,
    // as in practice.db.making-4242-0, so two windows or two Stores never make the same one.
    // O_EXCL and O_NOFOLLOW refuse any file or link already there.
    static std::atomic<unsigned> made{0};
    const std::string temp =
        at + ".making-" + std::to_string(::getpid()) + "-" + std::to_string(made.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      path = at;
      return fail(QStringLiteral("无法建立练习记录文件 %1：%2").arg(file(), reason(errno)));
    }
    ::fchmod(fd, 0600);  // whatever the umask
    ::close(fd);
    // Reopening the empty temporary file with make goes down the File path: the file is migrated
    // and switched to WAL. It counts as ready only if the connection could write.
    const bool ready = openFile(temp, true) && !readOnly;
    const QString why = problem;
    close();  // the last connection: its log is written into the file and removed
    path = at;
    if (!ready) {
      platform::removeWorking(temp);
      return fail(why.isEmpty() ? QStringLiteral("无法建立练习记录文件 %1。").arg(file()) : why);
    }
    // putInPlaceNew never replaces anything. If another window placed its file first, placed is
    // false, yet `at` is then a File and is the one opened.
    const bool placed = static_cast<bool>(platform::putInPlaceNew(temp, at));
    platform::removeWorking(temp);  // what is left of it: all of it when another was first
    if (!placed && platform::pathKind(at) != platform::PathKind::File)
      return fail(QStringLiteral("无法建立练习记录文件 %1。").arg(file()));
    return true;
  }

  // Opens the file at `path`: `make` for the window (made and migrated when it can be),
  // otherwise only read.
  bool openFile(const std::string& at, bool make) {
    // Any earlier connection is closed first. path is set before any check, so every message names
    // the file that was asked for.
    close();
    path = at;
    problem.clear();
    if (at.empty()) return fail(QStringLiteral("找不到存放练习记录的文件夹（没有主文件夹）。"));
    switch (platform::pathKind(at)) {
      case platform::PathKind::Folder:
        return fail(QStringLiteral("练习记录文件的位置 %1 是一个文件夹，不是文件。请把它移走。")
                        .arg(file()));
      case platform::PathKind::DanglingLink:
        return fail(QStringLiteral("练习记录文件 %1 是一个指向不存在的文件的链接。请把链接移走。")
                        .arg(file()));
      case platform::PathKind::Other:
        return fail(
            QStringLiteral("练习记录文件 %1 不是普通文件（是管道、设备或套接字）。").arg(file()));
      case platform::PathKind::Missing: {
        // Only a window (`make`) creates the records. A reader of a missing file fails with a
        // message that no records exist yet.
        if (!make) return fail(QStringLiteral("还没有练习记录：%1").arg(file()));
        int error = 0;
        const std::string folder = std::filesystem::path(at).parent_path().string();
        if (!makeFolders(folder, error))
          return fail(QStringLiteral("无法建立文件夹 %1：%2").arg(shown(folder), reason(error)));
        // After makeWhole the new file is opened below like any existing file.
        if (!makeWhole(at)) return false;
        break;
      }
      case platform::PathKind::File:
        break;
    }
    if (::access(at.c_str(), R_OK) != 0)
      return fail(errno == EACCES
                      ? QStringLiteral("没有权限读取练习记录文件 %1。").arg(file())
                      : QStringLiteral("无法读取练习记录文件 %1：%2").arg(file(), reason(errno)));
    // A zero-byte file opened for reading sets `empty`, so reading() makes every read return
    // nothing without a message. With `make`, such a file goes on: SQLite reads it as a database
    // with no tables, version 0, which is then migrated.
    if (sizeOf(at) == 0 && !make) {
      empty = true;  // made, never written: no records yet
      return openConnection(false);
    }
    const std::string folder = std::filesystem::path(at).parent_path().string();
    // Writing needs both the file and its folder (for the -wal, -shm and journal files beside it).
    // A bare name such as practice.db has an empty parent, so "." is checked.
    const bool writable = make && ::access(at.c_str(), W_OK) == 0 &&
                          ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
    if (!openConnection(writable)) return false;
    bool ours = false, blank = false;
    const int version = readVersion(ours, blank);
    // A failure while reading the version closes the connection and keeps its message.
    if (version < 0) {
      const QString why = problem;
      close();
      problem = why;
      return false;
    }
    const QString readOnlyFolder =
        QStringLiteral(
            "练习记录文件 %1 或它所在的文件夹是只读的：可以查看记录，但不能记下新的练习。")
            .arg(file());
    // A newer version without our tables is refused. A newer one with them is opened for viewing.
    // At this version without our tables, the file counts as damaged, and version 0 with other
    // tables is a foreign file. An older version is migrated, or only viewed when it cannot be
    // written.
    if (version > Store::kVersion && !ours) {
      // A later format without the tables this version reads: nothing of it can be shown here.
      close();
      return fail(
          QStringLiteral("练习记录文件 %1 是较新版本的 Morvia 写的（格式 %2，这里认识到 %3），"
                         "这个版本读不了它。它原样保留，没有改动。")
              .arg(file())
              .arg(version)
              .arg(Store::kVersion));
    }
    if (version > Store::kVersion) {
      // A connection that could write is reopened read-only, so nothing writes into a format this
      // code does not know.
      if (!readOnly) {
        close();
        if (!openConnection(false)) return false;
      }
      problem = QStringLiteral(
                    "练习记录文件 %1 是较新版本的 Morvia 写的（格式 %2，这里认识到 %3）："
                    "可以查看记录，但不能在这里记下新的练习。")
                    .arg(file())
                    .arg(version)
                    .arg(Store::kVersion);
      // The open succeeds with a message in problem, and each later write repeats it.
      readOnlyWhy = problem;
      return true;
    }
    if ((version == Store::kVersion && !ours) || (version == 0 && !blank)) {
      const QString why =
          version == 0
              ? QStringLiteral(
                    "%1 不是 Morvia 的练习记录文件（里面有别的表）。它原样保留，没有改动。")
                    .arg(file())
              : damaged();
      close();
      return fail(why);
    }
    if (version < Store::kVersion) {
      if (readOnly) {
        // An unmigrated version-0 file has no tables to read, so it is treated as empty. Only a
        // window (`make`) is told why it cannot write; a reader gets no message.
        empty = version == 0;
        readOnlyWhy = readOnlyFolder;
        problem = make ? readOnlyFolder : QString();
        return true;
      }
      if (!migrate()) {
        const QString why = problem;
        close();
        problem = why;
        return false;
      }
    }
    if (!readOnly) {
      // WAL: one disk sync per transaction, and a window reading while another writes. When
      // another connection keeps it from switching now, the file works as it is (rollback
      // journal: as durable, slower) and switches at a later start.
      Statement(db, "PRAGMA journal_mode = WAL").run();
      // Each commit reaches the disk before the next question shows: a power cut loses at most
      // the answer being typed.
      exec("PRAGMA synchronous = FULL");
      exec("PRAGMA foreign_keys = ON");
      problem.clear();
    } else {
      readOnlyWhy = readOnlyFolder;
      // A connection opened read-only because the file or folder may not be written; the same
      // message as for an older read-only file.
      problem = make ? readOnlyFolder : QString();
    }
    return true;
  }

  // False with a message when the file is not open. False with no message when it is empty, so the
  // caller returns its empty default.
  bool reading() {
    problem.clear();
    if (!db) return fail(QStringLiteral("练习记录文件还没有打开。"));
    return !empty;
  }

  // The practice a row of kPracticeColumns describes.
  static PracticeRecord recordOf(const Statement& s) {
    PracticeRecord r;
    r.id = s.integer(0);
    r.pupil = s.integer(1);
    r.pupilName = s.text(2);
    r.started = fromStamp(s.text(3));
    // Any kind other than "mistakes" reads as Draw.
    r.kind = s.text(4) == QLatin1String("mistakes") ? Kind::Mistakes : Kind::Draw;
    r.options.count = static_cast<int>(s.integer(5));
    r.options.operands = static_cast<int>(s.integer(6));
    r.options.range = static_cast<int>(s.integer(7));
    r.options.ops = s.text(8);
    r.options.feedbackAtOnce = s.integer(9) != 0;
    r.questions = static_cast<int>(s.integer(10));
    r.answered = static_cast<int>(s.integer(11));
    r.right = static_cast<int>(s.integer(12));
    r.seconds = s.real(13);
    r.finished = s.integer(14) != 0;
    return r;
  }

  // A practice that is still being answered: its pupil; nothing (with problem()) otherwise.
  std::optional<std::int64_t> runningPractice(std::int64_t practice) {
    // finished stays NULL while a practice runs. The three outcomes are an unknown id, a practice
    // already finished, and the pupil's id.
    Statement s(db, "SELECT pupil, finished IS NOT NULL FROM practices WHERE id = ?1");
    s.bind(1, practice);
    if (!s.next()) {
      if (s.code())
        sqlFailed(s.code());
      else
        fail(QStringLiteral("没有这次练习（%1）。").arg(practice));
      return std::nullopt;
    }
    if (s.integer(1) != 0) {
      fail(QStringLiteral("这次练习已经结束了。"));
      return std::nullopt;
    }
    return s.integer(0);
  }

  bool insertShown(std::int64_t practice, int position, const QString& question,
                   const QString& expected) {
    // Must run inside a transaction, since every failure here rolls it back. Positions are
    // 1-based.
    if (position < 1 || question.trimmed().isEmpty())
      return rollback(QStringLiteral("题目不完整，没有记下。"));
    Statement s(db,
                "INSERT INTO answers(practice, position, question, expected, shown)"
                " VALUES(?1, ?2, ?3, ?4, ?5)");
    s.bind(1, practice).bind(2, position).bind(3, question).bind(4, expected).bind(5, now());
    if (s.run()) return true;
    // (practice, position) is the primary key of answers, so a second insert at the same position
    // fails with this constraint. The transaction is left open for the caller to finish.
    if ((s.code() & 0xff) == 19) {  // a constraint: that position is written already
      // The same question, still unanswered, written again (a window that showed it before
      // writing it with the answer before it) is already as asked.
      Statement same(db,
                     "SELECT 1 FROM answers WHERE practice = ?1 AND position = ?2"
                     " AND question = ?3 AND expected = ?4 AND given IS NULL");
      same.bind(1, practice).bind(2, position).bind(3, question).bind(4, expected);
      if (same.next()) return true;
      return rollback(QStringLiteral("第 %1 题已经记下了。").arg(position));
    }
    sqlFailed(s.code());
    return rollback();
  }

  // Writes `out` (a whole CSV file) to `target`, never over the records themselves or a bank.
  bool writeCsv(const std::string& target, const QByteArray& out);

  // The counts are recomputed from the answers, not incremented, so a repeated write leaves them
  // right. Example: three rows, two of them with a given answer and one right, give 3, 2 and 1;
  // count(given) skips NULLs.
  bool refreshCounts(std::int64_t practice) {
    Statement s(db,
                "UPDATE practices SET"
                " questions = (SELECT count(*) FROM answers WHERE practice = ?1),"
                " answered = (SELECT count(given) FROM answers WHERE practice = ?1),"
                " right_count = (SELECT count(*) FROM answers WHERE practice = ?1 AND is_right = 1)"
                " WHERE id = ?1");
    s.bind(1, practice);
    return step(s);
  }
};

Store::Store() : impl_(std::make_unique<Impl>()) {}
Store::~Store() = default;

// Empty when there is no user data folder; openFile then fails with the message about the missing
// home folder.
std::string Store::defaultPath() {
  const std::string folder = platform::userDataFolder();
  return folder.empty() ? std::string() : folder + "/practice.db";
}

bool Store::open(const std::string& path) { return impl_->openFile(path, true); }
bool Store::openForReading(const std::string& path) { return impl_->openFile(path, false); }
bool Store::isOpen() const { return impl_->db != nullptr; }
// False while closed, whatever readOnly last held.
bool Store::readOnly() const { return impl_->db && impl_->readOnly; }
void Store::setBusyWait(int milliseconds) {
  // A negative wait counts as 0. An open connection takes the new wait at once; otherwise the next
  // open applies it.
  impl_->busyWaitMs = std::max(0, milliseconds);
  if (impl_->db) sqlite::busy_timeout(impl_->db, impl_->busyWaitMs);
}
QString Store::problem() const { return impl_->problem; }
void Store::setClock(std::function<QDateTime()> now) { impl_->clock = std::move(now); }

std::vector<Pupil> Store::pupils() {
  std::vector<Pupil> out;
  if (!impl_->reading()) return out;
  Statement s(impl_->db, "SELECT id, name FROM pupils ORDER BY id");
  while (s.next()) out.push_back({s.integer(0), s.text(1)});
  if (s.code()) impl_->sqlFailed(s.code());
  return out;
}

std::optional<Pupil> Store::pupilNamed(const QString& name) {
  if (!impl_->reading()) return std::nullopt;
  Statement s(impl_->db, "SELECT id, name FROM pupils WHERE name = ?1");
  // The name is trimmed to match how addPupil stores it; the comparison is exact.
  s.bind(1, name.trimmed());
  if (s.next()) return Pupil{s.integer(0), s.text(1)};
  if (s.code()) impl_->sqlFailed(s.code());
  return std::nullopt;
}

std::optional<Pupil> Store::addPupil(const QString& name) {
  Impl& d = *impl_;
  const QString n = name.trimmed();
  if (const QString why = nameProblem(n); !why.isEmpty()) {
    d.fail(why);
    return std::nullopt;
  }
  // The name is checked before the transaction, so a bad name never takes the write lock.
  if (!d.begin()) return std::nullopt;
  Statement s(d.db, "INSERT INTO pupils(name, added) VALUES(?1, ?2)");
  s.bind(1, n).bind(2, d.now());
  if (!s.run()) {
    if ((s.code() & 0xff) == 19)
      d.rollback(QStringLiteral("已经有一个叫“%1”的学生了。").arg(n));
    else {
      d.sqlFailed(s.code());
      d.rollback();
    }
    return std::nullopt;
  }
  // The row id is read before commit, while it still belongs to this insert.
  const Pupil added{sqlite::last_insert_rowid(d.db), n};
  if (!d.commit()) return std::nullopt;
  return added;
}

bool Store::renamePupil(std::int64_t pupil, const QString& name) {
  Impl& d = *impl_;
  const QString n = name.trimmed();
  if (const QString why = nameProblem(n); !why.isEmpty()) return d.fail(why);
  if (!d.begin()) return false;
  Statement s(d.db, "UPDATE pupils SET name = ?2 WHERE id = ?1");
  s.bind(1, pupil).bind(2, n);
  if (!s.run()) {
    if ((s.code() & 0xff) == 19)
      return d.rollback(QStringLiteral("已经有一个叫“%1”的学生了。").arg(n));
    d.sqlFailed(s.code());
    return d.rollback();
  }
  // changes() counts the row that matched even when the name stays the same, so only an unknown id
  // reaches this.
  if (sqlite::changes(d.db) == 0) return d.rollback(QStringLiteral("没有这个学生。"));
  return d.commit();
}

bool Store::removePupil(std::int64_t pupil) {
  Impl& d = *impl_;
  if (!d.begin()) return false;
  // Rows that refer to the pupil are deleted before the pupil, without relying on the cascade. The
  // pupils delete comes last, so the changes() after the loop tells whether the pupil existed.
  const char* const steps[] = {
      "DELETE FROM answers WHERE practice IN (SELECT id FROM practices WHERE pupil = ?1)",
      "DELETE FROM practices WHERE pupil = ?1",
      "DELETE FROM mistakes WHERE pupil = ?1",
      "DELETE FROM settings WHERE name = 'last_pupil' AND value = ?1",
      "DELETE FROM pupils WHERE id = ?1",
  };
  for (const char* sql : steps) {
    Statement s(d.db, sql);
    s.bind(1, pupil);
    if (!d.step(s)) return false;
  }
  if (sqlite::changes(d.db) == 0) return d.rollback(QStringLiteral("没有这个学生。"));
  return d.commit();
}

Options Store::options(std::int64_t pupil) {
  Options o;
  // The defaults come back when the file cannot be read, when there is no such pupil, or when the
  // stored options fail optionsProblem. A message is set only for an SQL failure.
  if (!impl_->reading()) return o;
  Statement s(impl_->db,
              "SELECT question_count, operands, number_range, operations, feedback_at_once"
              " FROM pupils WHERE id = ?1");
  s.bind(1, pupil);
  if (s.next()) {
    Options stored;
    stored.count = static_cast<int>(s.integer(0));
    stored.operands = static_cast<int>(s.integer(1));
    stored.range = static_cast<int>(s.integer(2));
    stored.ops = s.text(3);
    stored.feedbackAtOnce = s.integer(4) != 0;
    // Options another tool wrote wrong give way to the defaults.
    if (optionsProblem(stored).isEmpty()) o = stored;
  } else if (s.code()) {
    impl_->sqlFailed(s.code());
  }
  return o;
}

bool Store::setOptions(std::int64_t pupil, const Options& options) {
  Impl& d = *impl_;
  if (const QString why = optionsProblem(options); !why.isEmpty()) return d.fail(why);
  if (!d.begin()) return false;
  Statement s(d.db,
              "UPDATE pupils SET question_count = ?2, operands = ?3, number_range = ?4,"
              " operations = ?5, feedback_at_once = ?6 WHERE id = ?1");
  s.bind(1, pupil)
      .bind(2, options.count)
      .bind(3, options.operands)
      .bind(4, options.range)
      .bind(5, options.ops)
      .bind(6, options.feedbackAtOnce ? 1 : 0);
  if (!d.step(s)) return false;
  if (sqlite::changes(d.db) == 0) return d.rollback(QStringLiteral("没有这个学生。"));
  return d.commit();
}

std::optional<std::int64_t> Store::lastPupil() {
  if (!impl_->reading()) return std::nullopt;
  // The join drops a last_pupil that names a pupil since removed.
  Statement s(impl_->db,
              "SELECT p.id FROM settings s JOIN pupils p ON p.id = s.value"
              " WHERE s.name = 'last_pupil'");
  if (s.next()) return s.integer(0);
  if (s.code()) impl_->sqlFailed(s.code());
  return std::nullopt;
}

bool Store::setLastPupil(std::int64_t pupil) {
  Impl& d = *impl_;
  if (!d.begin()) return false;
  Statement known(d.db, "SELECT 1 FROM pupils WHERE id = ?1");
  known.bind(1, pupil);
  if (!known.next()) {
    if (known.code()) d.sqlFailed(known.code());
    return d.rollback(known.code() ? QString() : QStringLiteral("没有这个学生。"));
  }
  // name is the settings key, so this replaces any earlier value.
  Statement s(d.db, "INSERT OR REPLACE INTO settings(name, value) VALUES('last_pupil', ?1)");
  s.bind(1, pupil);
  return d.step(s) && d.commit();
}

std::optional<std::int64_t> Store::beginPractice(std::int64_t pupil, Kind kind,
                                                 const Options& options) {
  Impl& d = *impl_;
  if (const QString why = optionsProblem(options); !why.isEmpty()) {
    d.fail(why);
    return std::nullopt;
  }
  if (!d.begin()) return std::nullopt;
  // Inserts through a SELECT from pupils, so nothing is inserted for an unknown pupil, which
  // changes() then reveals. The options are copied into the practice's row, so later changes to
  // the pupil's options leave past practices as they were.
  Statement s(d.db,
              "INSERT INTO practices(pupil, started, kind, question_count, operands, number_range,"
              " operations, feedback_at_once)"
              " SELECT id, ?2, ?3, ?4, ?5, ?6, ?7, ?8 FROM pupils WHERE id = ?1");
  s.bind(1, pupil)
      .bind(2, d.now())
      .bind(3, QString::fromLatin1(kind == Kind::Mistakes ? "mistakes" : "draw"))
      .bind(4, options.count)
      .bind(5, options.operands)
      .bind(6, options.range)
      .bind(7, options.ops)
      .bind(8, options.feedbackAtOnce ? 1 : 0);
  if (!d.step(s)) return std::nullopt;
  if (sqlite::changes(d.db) == 0) {
    d.rollback(QStringLiteral("没有这个学生。"));
    return std::nullopt;
  }
  const std::int64_t id = sqlite::last_insert_rowid(d.db);
  if (!d.commit()) return std::nullopt;
  return id;
}

bool Store::questionShown(std::int64_t practice, int position, const QString& question,
                          const QString& expected) {
  Impl& d = *impl_;
  if (!d.begin()) return false;
  // A finished or unknown practice takes no more questions. The helpers roll back on their own
  // failures, so each && stops at the first one.
  if (!d.runningPractice(practice)) return d.rollback();
  return d.insertShown(practice, position, question, expected) && d.refreshCounts(practice) &&
         d.commit();
}

bool Store::answerGiven(std::int64_t practice, int position, const QString& given, double seconds,
                        const std::optional<Shown>& next) {
  Impl& d = *impl_;
  if (!d.begin()) return false;
  const auto pupil = d.runningPractice(practice);
  if (!pupil) return d.rollback();
  Statement q(
      d.db, "SELECT question, expected, given FROM answers WHERE practice = ?1 AND position = ?2");
  q.bind(1, practice).bind(2, position);
  if (!q.next()) {
    if (q.code()) d.sqlFailed(q.code());
    return d.rollback(q.code() ? QString() : QStringLiteral("第 %1 题还没有出过。").arg(position));
  }
  // An answer is written only once per position.
  if (!q.isNull(2)) return d.rollback(QStringLiteral("第 %1 题已经答过了。").arg(position));
  const QString question = q.text(0), expected = q.text(1);
  const bool right = isRight(given, expected);
  const QString now = d.now();

  Statement a(d.db,
              "UPDATE answers SET given = ?3, is_right = ?4, seconds = ?5, answered = ?6"
              " WHERE practice = ?1 AND position = ?2");
  a.bind(1, practice).bind(2, position).bind(3, given).bind(4, right ? 1 : 0);
  // Seconds that are not finite or not above 0 are stored as 0.
  a.bind(5, std::isfinite(seconds) && seconds > 0 ? seconds : 0.0).bind(6, now);
  if (!d.step(a)) return false;

  // The mistakes book: a wrong answer puts the question in (or back to needing two); a right one
  // counts once per later practice.
  Statement m(d.db, right ? "UPDATE mistakes SET right_needed = right_needed - 1, last_counted = ?3"
                            " WHERE pupil = ?1 AND question = ?2 AND right_needed > 0"
                            " AND last_counted < ?3"
                          : "UPDATE mistakes SET times_wrong = times_wrong + 1, right_needed = 2,"
                            " expected = ?4, last_wrong = ?5, last_counted = ?3"
                            " WHERE pupil = ?1 AND question = ?2");
  m.bind(1, *pupil).bind(2, question).bind(3, practice);
  if (!right) m.bind(4, expected).bind(5, now);
  if (!d.step(m)) return false;
  // changes() here belongs to the mistakes UPDATE just run: a first wrong answer adds the row. A
  // right answer to a question not in the book changes nothing.
  if (!right && sqlite::changes(d.db) == 0) {
    Statement in(d.db,
                 "INSERT INTO mistakes(pupil, question, expected, times_wrong, right_needed,"
                 " last_wrong, last_counted) VALUES(?1, ?2, ?4, 1, 2, ?5, ?3)");
    in.bind(1, *pupil).bind(2, question).bind(3, practice).bind(4, expected).bind(5, now);
    if (!d.step(in)) return false;
  }

  // The next question is written in the same transaction as the answer, so the file never holds
  // this answer without the question shown after it.
  if (next && !d.insertShown(practice, position + 1, next->question, next->expected)) return false;
  return d.refreshCounts(practice) && d.commit();
}

bool Store::setPracticeSeconds(std::int64_t practice, double seconds) {
  Impl& d = *impl_;
  if (!d.begin()) return false;
  if (!d.runningPractice(practice)) return d.rollback();
  Statement s(d.db, "UPDATE practices SET seconds = ?2 WHERE id = ?1");
  s.bind(1, practice).bind(2, std::isfinite(seconds) && seconds > 0 ? seconds : 0.0);
  return d.step(s) && d.commit();
}

bool Store::finishPractice(std::int64_t practice, double seconds) {
  Impl& d = *impl_;
  if (!d.begin()) return false;
  // After finished is set, runningPractice refuses every further write to this practice.
  if (!d.runningPractice(practice)) return d.rollback();
  Statement s(d.db, "UPDATE practices SET seconds = ?2, finished = ?3 WHERE id = ?1");
  s.bind(1, practice)
      .bind(2, std::isfinite(seconds) && seconds > 0 ? seconds : 0.0)
      .bind(3, d.now());
  return d.step(s) && d.commit();
}

std::optional<PracticeRecord> Store::practiceRecord(std::int64_t practice) {
  if (!impl_->reading()) return std::nullopt;
  // The temporary string lives until the constructor has prepared it, and the constructor is the
  // only place that reads the SQL.
  Statement s(impl_->db, (std::string(kPracticeColumns) + "WHERE r.id = ?1").c_str());
  s.bind(1, practice);
  if (s.next()) return Impl::recordOf(s);
  if (s.code()) impl_->sqlFailed(s.code());
  return std::nullopt;
}

std::vector<Answer> Store::answers(std::int64_t practice) {
  std::vector<Answer> out;
  if (!impl_->reading()) return out;
  Statement s(impl_->db,
              "SELECT position, question, expected, given, is_right, seconds FROM answers"
              " WHERE practice = ?1 ORDER BY position");
  s.bind(1, practice);
  while (s.next()) {
    Answer a;
    a.position = static_cast<int>(s.integer(0));
    a.question = s.text(1);
    a.expected = s.text(2);
    // For a question not yet answered, given is nullopt; its NULL is_right and seconds read as 0,
    // that is, as false and 0.0.
    a.given = s.optionalText(3);
    a.right = s.integer(4) != 0;
    a.seconds = s.real(5);
    out.push_back(std::move(a));
  }
  if (s.code()) impl_->sqlFailed(s.code());
  return out;
}

std::vector<PracticeRecord> Store::practices(std::optional<std::int64_t> pupil) {
  std::vector<PracticeRecord> out;
  if (!impl_->reading()) return out;
  // Newest first; practices that started at the same stamp go by id, newest first.
  Statement s(impl_->db, (std::string(kPracticeColumns) + (pupil ? "WHERE r.pupil = ?1 " : "") +
                          "ORDER BY r.started DESC, r.id DESC")
                             .c_str());
  if (pupil) s.bind(1, *pupil);
  while (s.next()) out.push_back(Impl::recordOf(s));
  if (s.code()) impl_->sqlFailed(s.code());
  return out;
}

std::vector<Mistake> Store::mistakes(std::int64_t pupil) {
  std::vector<Mistake> out;
  if (!impl_->reading()) return out;
  // Only questions that still need right answers, most often wrong first, then most recently
  // wrong, then by text.
  Statement s(impl_->db,
              "SELECT question, expected, times_wrong, right_needed, last_wrong FROM mistakes"
              " WHERE pupil = ?1 AND right_needed > 0"
              " ORDER BY times_wrong DESC, last_wrong DESC, question");
  s.bind(1, pupil);
  while (s.next()) {
    Mistake m;
    m.question = s.text(0);
    m.expected = s.text(1);
    m.timesWrong = static_cast<int>(s.integer(2));
    m.rightNeeded = static_cast<int>(s.integer(3));
    m.lastWrong = fromStamp(s.text(4));
    out.push_back(std::move(m));
  }
  if (s.code()) impl_->sqlFailed(s.code());
  return out;
}

std::vector<ProgressPoint> Store::progress(std::int64_t pupil) {
  std::vector<ProgressPoint> out;
  if (!impl_->reading()) return out;
  // Finished practices only, oldest first. A scratch PracticeRecord reuses the score and speed
  // formulas. Example: count 20 with 17 right gives lround(85.0) = 85; 20 answered in 300 s gives
  // 4.0 per minute.
  Statement s(impl_->db,
              "SELECT started, question_count, right_count, answered, seconds FROM practices"
              " WHERE pupil = ?1 AND finished IS NOT NULL ORDER BY started, id");
  s.bind(1, pupil);
  while (s.next()) {
    PracticeRecord r;
    r.options.count = static_cast<int>(s.integer(1));
    r.right = static_cast<int>(s.integer(2));
    r.answered = static_cast<int>(s.integer(3));
    r.seconds = s.real(4);
    out.push_back({fromStamp(s.text(0)), r.score(), r.perMinute()});
  }
  if (s.code()) impl_->sqlFailed(s.code());
  return out;
}

std::vector<PupilSummary> Store::classView() {
  std::vector<PupilSummary> out;
  if (!impl_->reading()) return out;
  // Scores and speeds as PracticeRecord reckons them (round() rounds halves away from zero, as
  // lround does), averaged over each pupil's finished practices.
  Statement s(impl_->db,
              "SELECT p.id, p.name, count(r.id),"
              " ifnull(avg(round(100.0 * r.right_count / r.question_count)), 0),"
              " ifnull(avg(CASE WHEN r.seconds > 0 THEN r.answered * 60.0 / r.seconds ELSE 0 END),"
              " 0),"
              " (SELECT l.id FROM practices l WHERE l.pupil = p.id"
              " ORDER BY l.started DESC, l.id DESC LIMIT 1)"
              " FROM pupils p LEFT JOIN practices r ON r.pupil = p.id AND r.finished IS NOT NULL"
              " GROUP BY p.id ORDER BY p.id");
  std::vector<std::int64_t> lasts;
  while (s.next()) {
    PupilSummary line;
    line.pupil = {s.integer(0), s.text(1)};
    line.practices = static_cast<int>(s.integer(2));
    line.averageScore = s.real(3);
    line.averagePerMinute = s.real(4);
    // 0 marks a pupil with no practice at all, and the loop below skips it.
    lasts.push_back(s.isNull(5) ? 0 : s.integer(5));
    out.push_back(std::move(line));
  }
  if (s.code()) {
    impl_->sqlFailed(s.code());
    // A failed query returns no lines at all rather than a partial list.
    return {};
  }
  for (size_t i = 0; i < out.size(); ++i)
    if (lasts[i]) out[i].last = practiceRecord(lasts[i]);
  return out;
}

std::vector<WrongQuestion> Store::mostWrong(int limit) {
  std::vector<WrongQuestion> out;
  if (!impl_->reading() || limit <= 0) return out;
  // The books keep each pupil's count of wrong answers to a question, also after it left the
  // book: a few rows per pupil instead of every answer of the class.
  Statement s(impl_->db,
              "SELECT question, max(expected), sum(times_wrong), count(*) FROM mistakes"
              " GROUP BY question ORDER BY 3 DESC, 4 DESC, question LIMIT ?1");
  s.bind(1, limit);
  while (s.next())
    out.push_back(
        {s.text(0), s.text(1), static_cast<int>(s.integer(2)), static_cast<int>(s.integer(3))});
  if (s.code()) impl_->sqlFailed(s.code());
  return out;
}

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line break; a text a spreadsheet would
// take for a formula gets a leading apostrophe.
QString csvField(QString text) {
  // Example: "=1+1" becomes "'=1+1", "-x" becomes "'-x", while "-5" stays as it is. The apostrophe
  // goes in before quoting, so a text with a comma is quoted with it: "a,b" becomes "\"a,b\"", and
  // say "hi" becomes "\"say \"\"hi\"\"\"".
  static const QString formulaStart = QStringLiteral("=+@\t\r");
  if (!text.isEmpty() && (formulaStart.contains(text.front()) ||
                          (text.front() == u'-' && (text.size() == 1 || !text[1].isDigit()))))
    text.prepend(u'\'');
  if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'))
    return QLatin1Char('"') + text.replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
  return text;
}

void csvLine(QByteArray& out, const QStringList& fields) {
  QStringList quoted;
  for (const QString& f : fields) quoted << csvField(f);
  out += quoted.join(u',').toUtf8();
  // Lines end in CRLF.
  out += "\r\n";
}

QString localTime(const QDateTime& utc) {
  // Stored UTC times are written in the computer's local time.
  return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString secondsText(double seconds) { return QString::number(seconds, 'f', 1); }

}  // namespace

bool Store::exportCsv(const std::string& path, std::optional<std::int64_t> pupil, bool answersToo) {
  Impl& d = *impl_;
  if (!d.db) return d.fail(QStringLiteral("练习记录文件还没有打开。"));
  QByteArray out("\xEF\xBB\xBF");  // a BOM: spreadsheets then read the file as UTF-8
  // practices() starts with reading(), which clears problem, so a message here means its query
  // failed. An empty file exports only the header line.
  const std::vector<PracticeRecord> records = practices(pupil);
  if (!d.problem.isEmpty()) return false;
  if (!answersToo) {
    csvLine(out, {"学生", "开始时间", "练习", "题数", "已答", "答对", "得分", "用时（秒）",
                  "每分钟题数", "完成"});
    // practices() lists newest first, so walking it backwards writes the file oldest first.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      const PracticeRecord& r = *it;
      csvLine(out, {r.pupilName, localTime(r.started),
                    r.kind == Kind::Mistakes ? QStringLiteral("练错题") : QStringLiteral("抽题"),
                    QString::number(r.options.count), QString::number(r.answered),
                    QString::number(r.right), QString::number(r.score()), secondsText(r.seconds),
                    QString::number(r.perMinute(), 'f', 1),
                    r.finished ? QStringLiteral("完成") : QStringLiteral("未完成")});
    }
  } else {
    csvLine(out,
            {"学生", "开始时间", "第几题", "题目", "正确答案", "学生答案", "对错", "用时（秒）"});
    // One line per answer. A question not answered has empty answer, verdict and seconds.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      for (const Answer& a : answers(it->id))
        csvLine(out, {it->pupilName, localTime(it->started), QString::number(a.position),
                      a.question, a.expected, a.given.value_or(QString()),
                      !a.given  ? QString()
                      : a.right ? QStringLiteral("对")
                                : QStringLiteral("错"),
                      a.given ? secondsText(a.seconds) : QString()});
  }
  return d.writeCsv(path, out);
}

bool Store::exportMistakesCsv(const std::string& path, std::int64_t pupil) {
  Impl& d = *impl_;
  if (!d.db) return d.fail(QStringLiteral("练习记录文件还没有打开。"));
  QByteArray out("\xEF\xBB\xBF");
  const std::vector<Mistake> book = mistakes(pupil);
  if (!d.problem.isEmpty()) return false;
  csvLine(out, {"题目", "正确答案", "错了几次", "还要答对几次", "最近一次答错"});
  // In the order of mistakes(): most often wrong first, and only those still needing right
  // answers.
  for (const Mistake& m : book)
    csvLine(out, {m.question, m.expected, QString::number(m.timesWrong),
                  QString::number(m.rightNeeded), localTime(m.lastWrong)});
  return d.writeCsv(path, out);
}

bool Store::Impl::writeCsv(const std::string& target, const QByteArray& out) {
  Impl& d = *this;
  const std::string& path = target;
  // Never over the records themselves or a bank.
  const platform::BankPlace bank = platform::bankPlace(platform::programFolder());
  // Refuses the records file, its -wal and -shm, and both bank files as the target.
  if (const std::string why = platform::outputProblem(
          path, {d.path, d.path + "-wal", d.path + "-shm", bank.userBank, bank.programBank});
      !why.empty())
    return d.fail(QString::fromStdString(why));
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // An empty parent means a bare name in the current folder, which needs no check.
  if (!folder.empty() && platform::pathKind(folder) != platform::PathKind::Folder)
    return d.fail(QStringLiteral("无法写入 %1：文件夹不存在。").arg(shown(path)));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(out.constData()),
                                            static_cast<size_t>(out.size()));
  const auto failed = [&](const platform::FileResult& r) {
    // A System failure is told in words through reason; anything else means the path cannot be
    // written as a file.
    return d.fail(QStringLiteral("无法写入 %1：%2")
                      .arg(shown(path), r.fault == platform::FileResult::Fault::System
                                            ? reason(r.error)
                                            : QStringLiteral("不是可以写入的文件")));
  };
  if (platform::pathKind(path) == platform::PathKind::File) {
    // In place of the old file whole, keeping its owner and mode.
    if (const auto r = platform::writeFile(path, bytes); !r) return failed(r);
  } else {
    // A new file: only for this user, as the records are.
    const std::string working = platform::workingName(path);
    // Written under a working name with mode 0600, then moved to `path` without replacing anything
    // that appeared there meanwhile; on failure the working file is removed.
    if (const auto r = platform::writeNewFile(working, bytes, 0600); !r) return failed(r);
    if (const auto r = platform::putInPlaceNew(working, path); !r) {
      platform::removeWorking(working);
      return failed(r);
    }
  }
  // Success clears any message left by the earlier reads.
  d.problem.clear();
  return true;
}

}  // namespace practice
