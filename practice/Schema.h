#pragma once
// The practice records' tables, as SQL (see the README's section on practice.db).

namespace practice::schema {

// Version 1 of the schema. Counts of a practice are kept in its row (refreshed with each write) so
// that lists over thousands of practices never read their answers.
inline constexpr const char* kSchemaV1[] = {
    "CREATE TABLE pupils("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL UNIQUE,"
    " question_count INTEGER NOT NULL DEFAULT 20,"
    " operands INTEGER NOT NULL DEFAULT 2,"
    " number_range INTEGER NOT NULL DEFAULT 20,"
    " operations TEXT NOT NULL DEFAULT '加',"
    " feedback_at_once INTEGER NOT NULL DEFAULT 1,"
    " added TEXT NOT NULL)",
    "CREATE TABLE settings(name TEXT PRIMARY KEY, value) WITHOUT ROWID",
    "CREATE TABLE practices("
    " id INTEGER PRIMARY KEY,"
    " pupil INTEGER NOT NULL REFERENCES pupils(id) ON DELETE CASCADE,"
    " started TEXT NOT NULL,"
    " kind TEXT NOT NULL CHECK(kind IN ('draw', 'mistakes')),"
    " question_count INTEGER NOT NULL,"
    " operands INTEGER NOT NULL,"
    " number_range INTEGER NOT NULL,"
    " operations TEXT NOT NULL,"
    " feedback_at_once INTEGER NOT NULL,"
    " seconds REAL NOT NULL DEFAULT 0,"
    " finished TEXT,"
    " questions INTEGER NOT NULL DEFAULT 0,"
    " answered INTEGER NOT NULL DEFAULT 0,"
    " right_count INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX practices_by_pupil ON practices(pupil, started)",
    // The class view's averages read this index alone, never the table.
    "CREATE INDEX practices_summary ON practices(pupil, finished, question_count, right_count,"
    " answered, seconds)",
    "CREATE TABLE answers("
    " practice INTEGER NOT NULL REFERENCES practices(id) ON DELETE CASCADE,"
    " position INTEGER NOT NULL,"
    " question TEXT NOT NULL,"
    " expected TEXT NOT NULL,"
    " given TEXT,"
    " is_right INTEGER,"
    " seconds REAL,"
    " shown TEXT NOT NULL,"
    " answered TEXT,"
    " PRIMARY KEY(practice, position)) WITHOUT ROWID",
    "CREATE TABLE mistakes("
    " pupil INTEGER NOT NULL REFERENCES pupils(id) ON DELETE CASCADE,"
    " question TEXT NOT NULL,"
    " expected TEXT NOT NULL,"
    " times_wrong INTEGER NOT NULL,"
    " right_needed INTEGER NOT NULL,"
    " last_wrong TEXT NOT NULL,"
    " last_counted INTEGER NOT NULL,"
    " PRIMARY KEY(pupil, question)) WITHOUT ROWID",
};

inline constexpr const char* kOurTables[] = {"pupils", "settings", "practices", "answers",
                                             "mistakes"};

}  // namespace practice::schema
