/*
 * Builds a SELECT text from optional clauses, prepares and steps it on a borrowed connection, and
 * moves a cursor over its rows. SQLite statements only step forward, so moveTo walks ahead one
 * step at a time and goes back by resetting and stepping again from the start. The row count comes
 * from a separate count(*) over the same table and condition, capped by the limit, and the first
 * move fetches it when it is still unknown. Field readers convert text from UTF-8 and copy blobs,
 * and every read's result code passes through noteRead, which can raise readFailed.
 */
#include "questionbank/Recordset.h"

#include <charconv>
#include <cstring>

#include "platform/Ui.h"
#include "questionbank/Database.h"
#include "questionbank/SqliteLibrary.h"
#include "questionbank/Text.h"

namespace questionbank {
namespace {

// Prepares `sql` with its UTF-8 byte count (terminator included), as the count query and select do.
sqlite3_stmt* prepareCounted(sqlite3* db, const std::string& sql) {
  observeStatement(sql);
  if (!db) return nullptr;
  std::string utf8 = toUtf8(sql);
  sqlite3_stmt* stmt = nullptr;
  // The return code is dropped: a failed prepare leaves stmt null, and the connection's error code
  // tells why.
  sqlite::prepare_v2(db, utf8.c_str(), static_cast<int>(utf8.size()), &stmt, nullptr);
  return stmt;
}

// A limit text as an integer: after any spaces and tabs, an optional minus sign and the decimal
// digits that follow it (anything after them is ignored). 0 when no digit follows (a plus sign
// included) or the number does not fit an int. A negative limit caps nothing, as in SQLite.
int parseLimit(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return 0;
  int value = 0;
  // from_chars takes a minus sign but no plus and stops at the first non-digit: "10 rows" gives
  // 10, " -3" gives -3 and "+5" gives 0.
  auto r = std::from_chars(text.data() + start, text.data() + text.size(), value);
  return r.ec == std::errc() ? value : 0;
}

// Null, as from a NULL cell, becomes empty text.
std::string cString(const char* s) { return s ? fromUtf8(s, std::strlen(s)) : std::string(); }

}  // namespace

Recordset::~Recordset() = default;  // the statement belongs to the connection's lifetime

sqlite3* Recordset::bind(const Database& database) {
  handle_ = database.connection();
  return handle_;
}

void Recordset::bindHandle(sqlite3* connection) { handle_ = connection; }

sqlite3_stmt* Recordset::statement() const { return statement_; }

sqlite3_stmt* Recordset::select(const std::string& table, const Text& fields, const Text& condition,
                                const Text& grouping, const Text& order, const Text& limit,
                                const Text& offset) {
  if (statement_) {
    sqlite::finalize(statement_);
    statement_ = nullptr;
  }
  const std::string where = condition ? " where " + *condition : std::string();
  // Example: select("q", {}, "id>3", {}, "id", "5") gives "select * from q where id>3 order by id
  // limit 5;".
  const std::string sql = "select " + (fields ? *fields : std::string("*")) + " from " + table +
                          where + (grouping ? " group by " + *grouping : std::string()) +
                          (order ? " order by " + *order : std::string()) +
                          (limit ? " limit " + *limit : std::string()) +
                          (offset ? " offset " + *offset : std::string()) + ";";
  limit_ = limit ? parseLimit(*limit) : 0;
  // The count uses only the table and condition; grouping, order and offset are left out, and the
  // limit is applied later from limit_.
  countSql_ = "select count(*)  from " + table + where + ";";
  row_ = -1;
  // -1 marks the count as unknown, so the first move runs the count query.
  count_ = -1;
  sql_ = sql;
  readFailed_ = false;
  statement_ = prepareCounted(handle_, sql);
  if (!statement_) {
    if (handle_) noteRead(sqlite::errcode(handle_));  // the schema itself may not read
    return nullptr;
  }
  const int rc = sqlite::step(statement_);
  // The cursor is on row 0 only when the first step found a row; with no rows it stays at -1.
  if (rc == sqlite::kRow) row_ = 0;
  noteRead(rc);
  return statement_;
}

int Recordset::countTable(const std::string& table) {
  int n = -1;
  sqlite3_stmt* stmt = prepareCounted(handle_, "select count(*) from " + table + " ;");
  if (stmt && sqlite::step(stmt) == sqlite::kRow) n = sqlite::column_int(stmt, 0);
  sqlite::finalize(stmt);
  // The select statement this recordset held is finalized too: an abandoned statement would keep
  // a read transaction open on the connection.
  if (statement_) sqlite::finalize(statement_);
  statement_ = nullptr;
  return n;
}

int Recordset::countQuery() {
  int n = -1;
  if (!countSql_.empty()) {
    sqlite3_stmt* stmt = prepareCounted(handle_, countSql_);
    // Without a statement, the connection's error code stands in for the step's, so a prepare
    // failure still reaches noteRead; with no connection the code is ok.
    const int rc = stmt ? sqlite::step(stmt) : handle_ ? sqlite::errcode(handle_) : sqlite::kOk;
    if (rc == sqlite::kRow) {
      n = sqlite::column_int(stmt, 0);
      // Example: 12 matching rows with limit 5 give 5, while limit 0 or -1 leaves 12.
      if (limit_ > 0 && limit_ < n) n = limit_;
    }
    noteRead(rc);
    sqlite::finalize(stmt);
  }
  // The count query is used up: a second call returns -1 until the next select.
  countSql_.clear();
  limit_ = 0;
  return n;
}

void Recordset::close() {
  if (statement_) {
    sqlite::finalize(statement_);
    statement_ = nullptr;
  }
}

int Recordset::changes() const { return handle_ ? sqlite::changes(handle_) : 0; }

int Recordset::recordCount() {
  count_ = countQuery();
  return count_;
}

bool Recordset::isOpen() const { return statement_ != nullptr; }

bool Recordset::isBeforeFirst() const { return sqlite::data_count(statement_) == 0 && row_ == -1; }

bool Recordset::isAfterLast() const { return sqlite::data_count(statement_) == 0 && row_ == -2; }

bool Recordset::moveFirst() { return moveTo(0); }

bool Recordset::moveLast() { return moveTo(count_ - 1); }

bool Recordset::moveTo(int target) {
  if (count_ == -1) recordCount();
  // Out of range, the statement is reset and the cursor is parked at -1 below the first row or at
  // -2 past the last.
  if (target < 0 || target >= count_) {
    sqlite::reset(statement_);
    row_ = target < 0 ? -1 : -2;
    return false;
  }
  int steps;
  // Going back means a reset and a restep: moving from row 5 to row 2 takes 3 steps from the
  // start, and moving forward from 2 to 5 also takes 3.
  if (target < row_) {
    if (sqlite::reset(statement_) != sqlite::kOk) {
      row_ = -1;
      return false;
    }
    steps = target + 1;
  } else {
    if (row_ == -2) row_ = -1;  // the statement was reset when it went past the end
    steps = target - row_;
  }
  // From a reset statement the first step runs the query anew (a fresh order for RANDOM()).
  if (statement_ && steps > 0 && (target < row_ || row_ == -1)) observeStatement(sql_);
  for (int i = 0; i < steps; ++i) {
    // A missing row, because the data ended early or a read failed, leaves the cursor before the
    // first row with the statement reset.
    if (const int rc = sqlite::step(statement_); rc != sqlite::kRow) {
      noteRead(rc);
      row_ = -1;
      sqlite::reset(statement_);
      return false;
    }
    platform::processPendingMessages();
  }
  row_ = target;
  return true;
}

bool Recordset::movePrevious() { return moveTo(row_ - 1); }

bool Recordset::moveNext() { return moveTo(row_ + 1); }

int Recordset::rowIndex() const { return row_; }

int Recordset::columnCount() const { return sqlite::column_count(statement_); }

std::string Recordset::columnName(int column) const {
  if (!statement_) return {};
  return cString(sqlite::column_name(statement_, column));
}

std::string Recordset::columnType(int column) const {
  std::string type = statement_ ? cString(sqlite::column_decltype(statement_, column)) : "";
  // An expression column has no declared type and counts as text.
  return type.empty() ? "text" : type;
}

int Recordset::columnIndex(const std::string& name) const {
  const int n = statement_ ? columnCount() : 0;
  for (int i = 0; i < n; ++i)
    if (columnName(i) == name) return i;
  return -1;
}

// The column to read for a field access by name: -1 when missing or when there is no statement.
int Recordset::readableColumn(const std::string& name) const {
  return statement_ ? columnIndex(name) : -1;
}

FieldValue Recordset::value(const std::string& name, int column) const {
  FieldValue v = std::int32_t{0};
  valueInto(name, column, v);
  return v;
}

bool Recordset::valueInto(const std::string& name, int column, FieldValue& out) const {
  if (!name.empty()) column = columnIndex(name);
  if (column == -1 || !statement_) return false;
  const auto* data = static_cast<const std::uint8_t*>(sqlite::column_blob(statement_, column));
  // Only the declared type spelled exactly Blob is copied as bytes; every other type is read as
  // text.
  if (columnType(column) == "Blob") {
    int n = sqlite::column_bytes(statement_, column);
    out = data ? Bytes(data, data + n) : Bytes{};
  } else {
    const auto* t = reinterpret_cast<const char*>(sqlite::column_text(statement_, column));
    out = fromUtf8(t, static_cast<size_t>(sqlite::column_bytes(statement_, column)));
  }
  return true;
}

std::string Recordset::text(const std::string& name) const {
  int c = readableColumn(name);
  if (c < 0) return {};
  const auto* t = reinterpret_cast<const char*>(sqlite::column_text(statement_, c));
  // column_text is called before column_bytes, so the count is of the value's text form.
  return fromUtf8(t, static_cast<size_t>(sqlite::column_bytes(statement_, c)));
}

std::string Recordset::text(const std::string& name, std::size_t maxBytes, bool& cut) const {
  cut = false;
  int c = readableColumn(name);
  if (c < 0) return {};
  const auto* t = reinterpret_cast<const char*>(sqlite::column_text(statement_, c));
  auto bytes = static_cast<size_t>(sqlite::column_bytes(statement_, c));
  if (t && bytes > maxBytes) {
    cut = true;
    bytes = maxBytes;
    // Back to the first byte of the character the limit falls in (UTF-8 goes on with 10xxxxxx).
    while (bytes > 0 && (static_cast<unsigned char>(t[bytes]) & 0xC0) == 0x80) --bytes;
  }
  return fromUtf8(t, bytes);
}

std::int32_t Recordset::integer(const std::string& name) const {
  int c = readableColumn(name);
  return c < 0 ? 0 : sqlite::column_int(statement_, c);
}

double Recordset::integerAsReal(const std::string& name) const { return integer(name); }

Bytes Recordset::blob(const std::string& name) const {
  int c = readableColumn(name);
  if (c < 0) return {};
  const auto* data = static_cast<const std::uint8_t*>(sqlite::column_blob(statement_, c));
  int n = sqlite::column_bytes(statement_, c);
  // A null pointer, as for an empty or NULL blob, gives empty bytes.
  return data ? Bytes(data, data + n) : Bytes{};
}

bool Recordset::getTable(const std::string& sql, int& rows, int& columns,
                         std::vector<std::vector<std::string>>& table) {
  table.clear();
  rows = columns = 0;
  observeStatement(sql);
  if (!handle_) return false;
  char** result = nullptr;
  if (sqlite::get_table(handle_, toUtf8(sql).c_str(), &result, &rows, &columns, nullptr) !=
      sqlite::kOk) {
    sqlite::free_table(nullptr);
    rows = columns = 0;
    return false;
  }
  if (rows <= 0 || columns <= 0) rows = columns = 0;
  if (rows > 0 && columns > 0) {
    // SQLite puts a row of column names first, so table[0] holds the names: 3 data rows in 2
    // columns come back as rows 4 and 8 cells.
    rows += 1;
    table.assign(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(columns)));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) table[r][c] = cString(result[r * columns + c]);
  }
  sqlite::free_table(result);
  return true;
}

bool Recordset::exists(const std::string& table, const std::string& condition) {
  if (!select(table, std::nullopt, condition)) return false;
  return recordCount() > 0;
}

int Recordset::columnBytes(int column) const { return sqlite::column_bytes(statement_, column); }

void Recordset::noteRead(int rc) {
  // Extended codes keep the primary code in the low byte, so their variants count too.
  const int primary = rc & 0xff;
  if (primary == sqlite::kCorrupt || primary == sqlite::kNotADb || primary == sqlite::kIoError)
    readFailed_ = true;
}

}  // namespace questionbank
