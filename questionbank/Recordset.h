#pragma once
// A prepared SELECT with a row cursor and field access, on a borrowed connection.
// Cursor: 0, 1, … the current row; -1 before the first row or none; -2 after the last row.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "questionbank/Bytes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace questionbank {

class Database;

// What `value` gives: a 32-bit integer (the neutral 0), a text, or a byte string.
using FieldValue = std::variant<std::int32_t, std::string, Bytes>;

class Recordset {
 public:
  using Text = std::optional<std::string>;

  Recordset() = default;
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  sqlite3* bind(const Database& database);
  void bindHandle(sqlite3* connection);
  sqlite3_stmt* statement() const;
  sqlite3_stmt* select(const std::string& table, const Text& fields = {},
                       const Text& condition = {}, const Text& grouping = {},
                       const Text& order = {}, const Text& limit = {}, const Text& offset = {});
  int countTable(const std::string& table);
  int countQuery();
  void close();
  int changes() const;
  int recordCount();
  bool isOpen() const;
  bool isBeforeFirst() const;
  bool isAfterLast() const;
  bool moveFirst();
  bool moveLast();
  bool moveTo(int target);
  bool movePrevious();
  bool moveNext();
  int rowIndex() const;
  int columnCount() const;
  std::string columnName(int column) const;
  std::string columnType(int column) const;
  int columnIndex(const std::string& name) const;
  FieldValue value(const std::string& name, int column = -1) const;
  bool valueInto(const std::string& name, int column, FieldValue& out) const;
  std::string text(const std::string& name) const;
  // The text of the field's first `maxBytes` bytes at most, cut before a character the limit
  // would split; only that much is converted, so it costs what it returns however long the
  // field is. `cut` tells whether the field goes on.
  std::string text(const std::string& name, std::size_t maxBytes, bool& cut) const;
  std::int32_t integer(const std::string& name) const;
  double integerAsReal(const std::string& name) const;
  Bytes blob(const std::string& name) const;
  bool getTable(const std::string& sql, int& rows, int& columns,
                std::vector<std::vector<std::string>>& table);
  bool exists(const std::string& table, const std::string& condition);
  int columnBytes(int column) const;
  // Whether a read since the last select (its first row, its count, a move) met data that does
  // not read: a damaged database, one that no longer deciphers, or a failed read of its file. A
  // missing table is no such failure; it has no rows.
  bool readFailed() const { return readFailed_; }

 private:
  int readableColumn(const std::string& name) const;
  // Notes a read that ended in `rc` when that is data that does not read.
  void noteRead(int rc);

  sqlite3* handle_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  int limit_ = 0;
  std::string countSql_;
  std::string sql_;  // the text of the last select, seen again when its statement runs anew
  int row_ = 0;
  int count_ = 0;
  bool readFailed_ = false;
};

}  // namespace questionbank
