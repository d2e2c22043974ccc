/*
 * Wraps one sqlite3_stmt from preparation to finalization: the constructor prepares it, the bind
 * calls fill its parameters, next or run steps it, and the column getters read the current row.
 * Failures never throw. Each failure leaves SQLite's result code in code_, and every later call on
 * an unprepared statement does nothing. A statement is stepped through only once: done_ is never
 * cleared, so after its end next keeps returning false.
 */
#include "practice/Statement.h"

#include "questionbank/SqliteLibrary.h"

namespace practice {

namespace sqlite = questionbank::sqlite;

namespace {
// SQLite copies a bound text at once (SQLITE_TRANSIENT).
void (*const kTransient)(void*) = reinterpret_cast<void (*)(void*)>(-1);
}  // namespace

// A null connection fails at once with kCantOpen, so that ok() and code() report it like a failed
// prepare.
Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  if (!db_) {
    code_ = sqlite::kCantOpen;
    return;
  }
  const int rc = sqlite::prepare_v2(db_, sql, -1, &stmt_, nullptr);
  if (rc != sqlite::kOk) {
    // The extended code is kept when the connection has one; otherwise the plain result of prepare
    // is kept.
    code_ = sqlite::extended_errcode(db_);
    if (code_ == 0) code_ = rc;
    sqlite::finalize(stmt_);
    // Left null so that ok() is false and every bind and step is skipped.
    stmt_ = nullptr;
  }
}

Statement::~Statement() {
  if (stmt_) sqlite::finalize(stmt_);
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (stmt_) sqlite::bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (stmt_) sqlite::bind_double(stmt_, index, value);
  return *this;
}

Statement& Statement::bind(int index, const QString& value) {
  if (!stmt_) return *this;
  const QByteArray utf8 = value.toUtf8();
  // The QByteArray is destroyed when this call returns, which is why SQLite must take its own
  // copy.
  sqlite::bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), kTransient);
  return *this;
}

Statement& Statement::bind(int index, const std::optional<QString>& value) {
  // An empty optional is bound as SQL NULL.
  return value ? bind(index, *value) : bindNull(index);
}

Statement& Statement::bindNull(int index) {
  if (stmt_) sqlite::bind_null(stmt_, index);
  return *this;
}

bool Statement::next() {
  if (!stmt_ || done_) return false;
  const int rc = sqlite::step(stmt_);
  if (rc == sqlite::kRow) return true;
  done_ = true;
  if (rc != sqlite::kDone) {
    code_ = sqlite::extended_errcode(db_);
    // The connection's extended code is kept only when its low byte matches the step's result, for
    // example an extended 0x0205 for a result of 0x05. When it is zero or belongs to some other
    // call, the step's own result is kept instead.
    if (code_ == 0 || (code_ & 0xff) != (rc & 0xff)) code_ = rc;
  }
  return false;
}

bool Statement::run() {
  while (next()) {
  }
  // True only when the statement was prepared and no step recorded a failure; a statement with no
  // rows still succeeds.
  return stmt_ && code_ == 0;
}

std::int64_t Statement::integer(int column) const { return sqlite::column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite::column_double(stmt_, column); }

QString Statement::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite::column_text(stmt_, column));
  if (!p) return {};
  // The byte count is read after the text pointer, so it measures the UTF-8 form just returned; a
  // NULL column gives an empty QString.
  return QString::fromUtf8(p, sqlite::column_bytes(stmt_, column));
}

std::optional<QString> Statement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

bool Statement::isNull(int column) const {
  return sqlite::column_type(stmt_, column) == sqlite::kNull;
}

}  // namespace practice
