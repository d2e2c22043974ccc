#pragma once
// Damage done on purpose to a real database file, as a failing disk or a cut-off copy does it.
#include <algorithm>
#include <string>
#include <vector>

#include "questionbank/Database.h"
#include "questionbank/Recordset.h"
#include "tests/support/Run.h"

namespace testsupport {

// Zeroes the first page of `table` in the database at `path`, opened as Database::open does with
// `key` and `useKey`; false when the file does not open or has no such table. The rest of the
// file stays as it was.
inline bool zeroTablePage(const std::string& path, const std::string& table, const std::string& key,
                          bool useKey) {
  questionbank::Database db;
  if (!db.open(path, key, useKey)) return false;
  questionbank::Recordset rs;
  rs.bind(db);
  int rows = 0, columns = 0, sizeRows = 0;
  std::vector<std::vector<std::string>> root, size;
  const bool read = rs.getTable("select rootpage from sqlite_master where name = '" + table + "';",
                                rows, columns, root) &&
                    rs.getTable("PRAGMA page_size;", sizeRows, columns, size);
  db.close();
  if (!read || rows != 2 || sizeRows != 2) return false;
  const long page = std::stol(root[1][0]), pageSize = std::stol(size[1][0]);
  std::string bytes = readFile(path);
  if (page < 1 || pageSize < 512 || static_cast<long>(bytes.size()) < page * pageSize) return false;
  std::fill_n(bytes.begin() + (page - 1) * pageSize, pageSize, '\0');
  writeFile(path, bytes);
  return true;
}

}  // namespace testsupport
