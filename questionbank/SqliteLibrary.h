/*
 * Declares, in questionbank::sqlite, wrappers with SQLite's own parameter lists, plus the result
 * codes, open flags and column type codes that callers compare their results with. The three
 * structs are never defined here, so their handles pass only as pointers. The usual order is
 * open_v2, then key before any other use of the handle, prepare_v2 and the binds, step until
 * kDone, finalize, and close_v2.
 */
#pragma once
// The SQLite functions the question bank uses, taken by name from data.dll in the program folder
// on their first call (SQLCipher: SQLite with sqlite3_key / sqlite3_rekey). SQLite's documented
// C signatures; the handles are opaque.
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_backup;

namespace questionbank::sqlite {

// Values as SQLite defines them; errcode returns these primary codes, while extended_errcode may
// add higher bits to them.
constexpr int kOk = 0;
constexpr int kBusy = 5;
constexpr int kLocked = 6;
constexpr int kReadOnly = 8;
constexpr int kIoError = 10;
constexpr int kCorrupt = 11;
constexpr int kFull = 13;
constexpr int kCantOpen = 14;
constexpr int kNotADb = 26;
constexpr int kRow = 100;
constexpr int kDone = 101;
constexpr int kOpenReadOnly = 1;
constexpr int kOpenReadWrite = 2;
// kOpenReadWrite (2) together with SQLite's create flag (4); kOpenUri can be OR-ed into any of
// these so the filename is read as a file: URI.
constexpr int kOpenReadWriteCreate = 6;
constexpr int kOpenUri = 0x40;
constexpr int kInteger = 1;
constexpr int kFloat = 2;
constexpr int kText = 3;
constexpr int kNull = 5;

int open_v2(const char* filename, sqlite3** db, int flags, const char* vfs);
int key(sqlite3* db, const void* key, int size);
int close_v2(sqlite3* db);
// rekey re-encrypts a database already opened with key under the new key; size is the key's byte
// count, as it is for key.
int rekey(sqlite3* db, const void* key, int size);
int errcode(sqlite3* db);
const char* libversion();
int busy_timeout(sqlite3* db, int ms);
int exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg,
         char** errmsg);
void free(void* p);
int prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail);
int step(sqlite3_stmt* stmt);
int finalize(sqlite3_stmt* stmt);
int changes(sqlite3* db);
// Bind indexes start at 1 and column indexes at 0; the destructor tells SQLite whether it must
// copy data before the call returns.
int bind_blob(sqlite3_stmt* stmt, int index, const void* data, int bytes,
              void (*destructor)(void*));
std::int64_t last_insert_rowid(sqlite3* db);
sqlite3_backup* backup_init(sqlite3* dest, const char* destName, sqlite3* source,
                            const char* sourceName);
// pages is how many pages one call copies, with -1 for all; kBusy or kLocked means retry, usually
// after sleep.
int backup_step(sqlite3_backup* backup, int pages);
int sleep(int ms);
int backup_finish(sqlite3_backup* backup);
int column_int(sqlite3_stmt* stmt, int column);
int data_count(sqlite3_stmt* stmt);
int reset(sqlite3_stmt* stmt);
int column_count(sqlite3_stmt* stmt);
const char* column_name(sqlite3_stmt* stmt, int column);
const char* column_decltype(sqlite3_stmt* stmt, int column);
const unsigned char* column_text(sqlite3_stmt* stmt, int column);
const void* column_blob(sqlite3_stmt* stmt, int column);
int get_table(sqlite3* db, const char* sql, char*** result, int* rows, int* columns, char** errmsg);
void free_table(char** result);
int column_bytes(sqlite3_stmt* stmt, int column);
int bind_text(sqlite3_stmt* stmt, int index, const char* text, int bytes,
              void (*destructor)(void*));
int bind_int64(sqlite3_stmt* stmt, int index, std::int64_t value);
int bind_double(sqlite3_stmt* stmt, int index, double value);
int bind_null(sqlite3_stmt* stmt, int index);
std::int64_t column_int64(sqlite3_stmt* stmt, int column);
double column_double(sqlite3_stmt* stmt, int column);
int column_type(sqlite3_stmt* stmt, int column);
const char* errmsg(sqlite3* db);
int extended_errcode(sqlite3* db);

}  // namespace questionbank::sqlite
