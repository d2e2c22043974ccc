#pragma once
// One prepared SQLite statement of the practice records, through data.dll: values are bound, never
// written into the SQL. Texts cross as UTF-8.
#include <QString>
#include <cstdint>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace practice {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Whether it was prepared; code() then says why not.
  bool ok() const { return stmt_ != nullptr; }
  // SQLite's result code of the last call that failed (0 when none did).
  int code() const { return code_; }

  // Binds the value at 1-based `index`; chains.
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, std::int64_t{value}); }
  Statement& bind(int index, double value);
  Statement& bind(int index, const QString& value);
  Statement& bind(int index, const std::optional<QString>& value);
  Statement& bindNull(int index);

  // Steps once: true while there is a row. After the last row (or a failure) false; done() says
  // which.
  bool next();
  // Runs it to its end; true when it finished without a failure.
  bool run();
  bool done() const { return done_; }

  std::int64_t integer(int column) const;
  double real(int column) const;
  QString text(int column) const;
  std::optional<QString> optionalText(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int code_ = 0;
  bool done_ = false;
};

}  // namespace practice
