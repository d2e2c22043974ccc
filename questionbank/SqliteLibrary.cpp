/*
 * Forwards SQLite's C interface to data.dll one function at a time. Each wrapper keeps a
 * function-local static bound to its exported name in the one shared library binding. That static
 * is built on the wrapper's first call, only once even when threads race for it, and reused after.
 * Arguments and results pass through unchanged, so each wrapper follows the rules of the SQLite
 * function it names.
 */
#include "questionbank/SqliteLibrary.h"

#include "platform/DynamicLibrary.h"

namespace questionbank::sqlite {
namespace {

platform::LibraryBinding& library() {
  // One binding serves all the wrappers below and is built on the first call of any of them.
  static platform::LibraryBinding lib("data.dll");
  return lib;
}

}  // namespace

int open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
  static platform::BoundFunction<int (*)(const char*, sqlite3**, int, const char*)> fn(
      library(), "sqlite3_open_v2");
  // SQLite hands back a connection in *db even on most open failures, and that connection still
  // needs close_v2.
  return fn.get()(filename, db, flags, vfs);
}

int key(sqlite3* db, const void* key, int size) {
  static platform::BoundFunction<int (*)(sqlite3*, const void*, int)> fn(library(), "sqlite3_key");
  // Passes size bytes at key for the connection; there is no terminator, so the byte count gives
  // the length.
  return fn.get()(db, key, size);
}

int close_v2(sqlite3* db) {
  static platform::BoundFunction<int (*)(sqlite3*)> fn(library(), "sqlite3_close_v2");
  // While statements are still unfinalized, the connection stays open until the last of them is
  // finalized.
  return fn.get()(db);
}

int rekey(sqlite3* db, const void* key, int size) {
  static platform::BoundFunction<int (*)(sqlite3*, const void*, int)> fn(library(),
                                                                         "sqlite3_rekey");
  return fn.get()(db, key, size);
}

int errcode(sqlite3* db) {
  static platform::BoundFunction<int (*)(sqlite3*)> fn(library(), "sqlite3_errcode");
  return fn.get()(db);
}

const char* libversion() {
  static platform::BoundFunction<const char* (*)()> fn(library(), "sqlite3_libversion");
  return fn.get()();
}

int busy_timeout(sqlite3* db, int ms) {
  static platform::BoundFunction<int (*)(sqlite3*, int)> fn(library(), "sqlite3_busy_timeout");
  // Retries on a locked database for up to ms milliseconds; zero or less turns the handler off.
  return fn.get()(db, ms);
}

int exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg,
         char** errmsg) {
  static platform::BoundFunction<int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**),
                                         void*, char**)>
      fn(library(), "sqlite3_exec");
  // Any error text placed in *errmsg must be released with free below.
  return fn.get()(db, sql, callback, arg, errmsg);
}

void free(void* p) {
  static platform::BoundFunction<void (*)(void*)> fn(library(), "sqlite3_free");
  // Releases memory that SQLite allocated, such as exec's error text; null does nothing.
  fn.get()(p);
}

int prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail) {
  static platform::BoundFunction<int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**)>
      fn(library(), "sqlite3_prepare_v2");
  // A negative byte count reads sql up to its terminator. On failure *stmt is null, and tail, when
  // given, points past the first statement.
  return fn.get()(db, sql, bytes, stmt, tail);
}

int step(sqlite3_stmt* stmt) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*)> fn(library(), "sqlite3_step");
  // Returns row for each result row and done at the end; anything else is an error code.
  return fn.get()(stmt);
}

int finalize(sqlite3_stmt* stmt) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*)> fn(library(), "sqlite3_finalize");
  // Null is accepted and does nothing, which lets callers finalize a statement whose prepare
  // failed.
  return fn.get()(stmt);
}

int changes(sqlite3* db) {
  static platform::BoundFunction<int (*)(sqlite3*)> fn(library(), "sqlite3_changes");
  return fn.get()(db);
}

int bind_blob(sqlite3_stmt* stmt, int index, const void* data, int bytes,
              void (*destructor)(void*)) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*, int, const void*, int, void (*)(void*))> fn(
      library(), "sqlite3_bind_blob");
  // Index counts from 1; the destructor argument tells SQLite whether to copy the bytes or keep
  // the pointer.
  return fn.get()(stmt, index, data, bytes, destructor);
}

std::int64_t last_insert_rowid(sqlite3* db) {
  static platform::BoundFunction<std::int64_t (*)(sqlite3*)> fn(library(),
                                                                "sqlite3_last_insert_rowid");
  return fn.get()(db);
}

sqlite3_backup* backup_init(sqlite3* dest, const char* destName, sqlite3* source,
                            const char* sourceName) {
  static platform::BoundFunction<sqlite3_backup* (*)(sqlite3*, const char*, sqlite3*, const char*)>
      fn(library(), "sqlite3_backup_init");
  // Returns null on failure, with the error stored on dest; a backup that has started must end
  // with backup_finish.
  return fn.get()(dest, destName, source, sourceName);
}

int backup_step(sqlite3_backup* backup, int pages) {
  static platform::BoundFunction<int (*)(sqlite3_backup*, int)> fn(library(),
                                                                   "sqlite3_backup_step");
  // A negative page count copies all remaining pages; done means the copy is complete, and busy or
  // locked ask for a retry.
  return fn.get()(backup, pages);
}

int sleep(int ms) {
  static platform::BoundFunction<int (*)(int)> fn(library(), "sqlite3_sleep");
  return fn.get()(ms);
}

int backup_finish(sqlite3_backup* backup) {
  static platform::BoundFunction<int (*)(sqlite3_backup*)> fn(library(), "sqlite3_backup_finish");
  // Releases the backup and returns the first error it met, or ok.
  return fn.get()(backup);
}

int column_int(sqlite3_stmt* stmt, int column) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*, int)> fn(library(), "sqlite3_column_int");
  // Gives only 32 bits; wider integers come through column_int64.
  return fn.get()(stmt, column);
}

int data_count(sqlite3_stmt* stmt) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*)> fn(library(), "sqlite3_data_count");
  // 0 when the statement has no current row: before the first step, after a reset, or after done.
  return fn.get()(stmt);
}

int reset(sqlite3_stmt* stmt) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*)> fn(library(), "sqlite3_reset");
  return fn.get()(stmt);
}

int column_count(sqlite3_stmt* stmt) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*)> fn(library(), "sqlite3_column_count");
  return fn.get()(stmt);
}

const char* column_name(sqlite3_stmt* stmt, int column) {
  static platform::BoundFunction<const char* (*)(sqlite3_stmt*, int)> fn(library(),
                                                                         "sqlite3_column_name");
  return fn.get()(stmt, column);
}

const char* column_decltype(sqlite3_stmt* stmt, int column) {
  static platform::BoundFunction<const char* (*)(sqlite3_stmt*, int)> fn(library(),
                                                                         "sqlite3_column_decltype");
  return fn.get()(stmt, column);
}

const unsigned char* column_text(sqlite3_stmt* stmt, int column) {
  static platform::BoundFunction<const unsigned char* (*)(sqlite3_stmt*, int)> fn(
      library(), "sqlite3_column_text");
  // The pointer lives until the next step, reset or finalize, or until a type conversion of that
  // value; call column_bytes after it to get its length.
  return fn.get()(stmt, column);
}

const void* column_blob(sqlite3_stmt* stmt, int column) {
  static platform::BoundFunction<const void* (*)(sqlite3_stmt*, int)> fn(library(),
                                                                         "sqlite3_column_blob");
  return fn.get()(stmt, column);
}

int get_table(sqlite3* db, const char* sql, char*** result, int* rows, int* columns,
              char** errmsg) {
  static platform::BoundFunction<int (*)(sqlite3*, const char*, char***, int*, int*, char**)> fn(
      library(), "sqlite3_get_table");
  // The result holds a header row of column names before the data rows and must be freed with
  // free_table.
  return fn.get()(db, sql, result, rows, columns, errmsg);
}

void free_table(char** result) {
  static platform::BoundFunction<void (*)(char**)> fn(library(), "sqlite3_free_table");
  fn.get()(result);
}

int column_bytes(sqlite3_stmt* stmt, int column) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*, int)> fn(library(), "sqlite3_column_bytes");
  return fn.get()(stmt, column);
}

int bind_text(sqlite3_stmt* stmt, int index, const char* text, int bytes,
              void (*destructor)(void*)) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*, int, const char*, int, void (*)(void*))> fn(
      library(), "sqlite3_bind_text");
  return fn.get()(stmt, index, text, bytes, destructor);
}

int bind_int64(sqlite3_stmt* stmt, int index, std::int64_t value) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*, int, std::int64_t)> fn(
      library(), "sqlite3_bind_int64");
  return fn.get()(stmt, index, value);
}

int bind_double(sqlite3_stmt* stmt, int index, double value) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*, int, double)> fn(library(),
                                                                         "sqlite3_bind_double");
  return fn.get()(stmt, index, value);
}

int bind_null(sqlite3_stmt* stmt, int index) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*, int)> fn(library(), "sqlite3_bind_null");
  return fn.get()(stmt, index);
}

std::int64_t column_int64(sqlite3_stmt* stmt, int column) {
  static platform::BoundFunction<std::int64_t (*)(sqlite3_stmt*, int)> fn(library(),
                                                                          "sqlite3_column_int64");
  return fn.get()(stmt, column);
}

double column_double(sqlite3_stmt* stmt, int column) {
  static platform::BoundFunction<double (*)(sqlite3_stmt*, int)> fn(library(),
                                                                    "sqlite3_column_double");
  return fn.get()(stmt, column);
}

int column_type(sqlite3_stmt* stmt, int column) {
  static platform::BoundFunction<int (*)(sqlite3_stmt*, int)> fn(library(), "sqlite3_column_type");
  return fn.get()(stmt, column);
}

const char* errmsg(sqlite3* db) {
  static platform::BoundFunction<const char* (*)(sqlite3*)> fn(library(), "sqlite3_errmsg");
  // English text in UTF-8 about the latest error, valid until the next call on the connection.
  return fn.get()(db);
}

int extended_errcode(sqlite3* db) {
  static platform::BoundFunction<int (*)(sqlite3*)> fn(library(), "sqlite3_extended_errcode");
  // Keeps the primary code in its low eight bits.
  return fn.get()(db);
}

}  // namespace questionbank::sqlite
