// What the practice records do with what a user's disk may hold where practice.db should be: a
// clear message, the file never overwritten or deleted, what can be read offered read-only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "practice/Store.h"
#include "tests/support/Run.h"
#include "tests/support/Unprivileged.h"

namespace {

using practice::Kind;
using practice::Options;
using practice::Store;
using testsupport::ScratchDir;
namespace fs = std::filesystem;

using testsupport::sqlite3Shell;

// A closed practice.db with one pupil and one finished practice.
void makeRecords(const std::string& db) {
  // The Store is a local, so the file is closed when this returns, before a test reads, changes or
  // reopens it. A failed ASSERT here only leaves this helper; the caller carries on.
  Store store;
  ASSERT_TRUE(store.open(db)) << store.problem().toStdString();
  const auto pupil = store.addPupil("小明");
  ASSERT_TRUE(pupil);
  const auto p = store.beginPractice(pupil->id, Kind::Draw, Options{});
  ASSERT_TRUE(p);
  // Question i is "i+1=" with expected i+1. Odd i are answered right and even i with "0", so
  // exactly 10 of the 20 are right, which expectReadOnlyRecords checks.
  for (int i = 1; i <= 20; ++i) {
    ASSERT_TRUE(store.questionShown(*p, i, QString("%1+1=").arg(i), QString::number(i + 1)));
    ASSERT_TRUE(store.answerGiven(*p, i, i % 2 ? QString::number(i + 1) : "0", 1))
        << store.problem().toStdString();
  }
  ASSERT_TRUE(store.finishPractice(*p, 30));
}

// Whether `store` offers the records of makeRecords, read-only, and refuses to write.
void expectReadOnlyRecords(Store& store) {
  // Opening has succeeded, yet the store must report itself read-only and still hold a message
  // that says why.
  EXPECT_TRUE(store.readOnly());
  EXPECT_FALSE(store.problem().isEmpty());
  ASSERT_EQ(store.pupils().size(), 1u);
  const auto practices = store.practices();
  ASSERT_EQ(practices.size(), 1u);
  EXPECT_EQ(practices[0].right, 10);
  EXPECT_EQ(store.answers(practices[0].id).size(), 20u);
  // Both write paths, adding a pupil and beginning a practice for the existing one, must be
  // refused, and the refusal leaves a message.
  EXPECT_FALSE(store.addPupil("小红"));
  EXPECT_FALSE(store.problem().isEmpty());
  EXPECT_FALSE(store.beginPractice(practices[0].pupil, Kind::Draw, Options{}));
}

TEST(PracticeHostileFiles, WhatIsNoRecordsFileGetsAMessageAndStaysAsItWas) {
  // name labels the trace, make puts something at the records path, and says is a fragment the
  // refusal message must contain.
  struct Case {
    const char* name;
    std::function<void(const std::string& db)> make;
    const char* says;  // a part of the message
  };
  // The bytes are not SQLite at two lengths. The SQLite files carry foreign tables under
  // user_version 0, 1 and 7. Three entries are not regular files: a folder, a link whose target
  // does not exist, and a FIFO. Each case expects its own message fragment.
  const Case cases[] = {
      {"garbage", [](const std::string& db) { testsupport::writeFile(db, std::string(5000, 'x')); },
       "损坏"},
      {"short garbage", [](const std::string& db) { testsupport::writeFile(db, "SQLite"); },
       "损坏"},
      {"another program's database",
       [](const std::string& db) {
         // user_version stays 0, so this file differs from the empty version-0 files that are
         // adopted as records only in having tables of its own.
         sqlite3Shell(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('x');");
       },
       "不是 Morvia 的练习记录文件"},
      {"our version without our tables",
       [](const std::string& db) {
         // Version 1 is the one the records are written with, so a version-1 file without their
         // tables counts as damaged rather than foreign.
         sqlite3Shell(db, "CREATE TABLE t(x); PRAGMA user_version = 1;");
       },
       "损坏"},
      {"a later version without our tables",
       [](const std::string& db) {
         // A version above the records' own is reported as a later version even though the tables
         // are missing.
         sqlite3Shell(db, "CREATE TABLE t(x); PRAGMA user_version = 7;");
       },
       "较新版本"},
      {"folder", [](const std::string& db) { fs::create_directory(db); }, "文件夹"},
      {"dangling link", [](const std::string& db) { fs::create_symlink(db + ".gone", db); },
       "链接"},
      {"fifo", [](const std::string& db) { ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0); },
       "不是普通文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh scratch folder, so one case's leftovers cannot touch the next.
    ScratchDir dir("hostile");
    const std::string db = dir / "practice.db";
    c.make(db);
    // symlink_status reports the dangling link as a symlink rather than as not found; the same
    // type is checked again after both opens.
    const auto kind = fs::symlink_status(db).type();
    // Only a regular file's bytes are kept for comparison. Opening the FIFO to read would block
    // with no writer, so for the other kinds the type alone is compared.
    const std::string before = kind == fs::file_type::regular ? testsupport::readFile(db) : "";
    // open() and openForReading() must both refuse, name the whole path, and leave the store
    // closed, with no pupils and no writes.
    for (bool forReading : {false, true}) {
      Store store;
      EXPECT_FALSE(forReading ? store.openForReading(db) : store.open(db));
      EXPECT_TRUE(store.problem().contains(c.says)) << store.problem().toStdString();
      EXPECT_TRUE(store.problem().contains(QString::fromStdString(db)));
      EXPECT_FALSE(store.isOpen());
      EXPECT_TRUE(store.pupils().empty());
      EXPECT_FALSE(store.addPupil("小红"));
    }
    // The entry keeps its kind: the folder is not removed, the link is not replaced, and the FIFO
    // is not turned into a file.
    EXPECT_EQ(fs::symlink_status(db).type(), kind);
    if (kind == fs::file_type::regular) {
      EXPECT_EQ(testsupport::readFile(db), before);
    }
    // Following the dangling link on open would create practice.db.gone; that file must not appear
    // in any case.
    EXPECT_FALSE(fs::exists(db + ".gone")) << "a link's target is never made";
  }
}

// user_version 2 is above the 1 written by the records, so open() still succeeds but read-only.
// The message mentions a newer version, and neither the bytes nor the version change.
TEST(PracticeHostileFiles, ANewerVersionIsReadButNeverWritten) {
  ScratchDir dir("newer");
  const std::string db = dir / "practice.db";
  makeRecords(db);
  // The shell sets the version after makeRecords has closed its Store.
  sqlite3Shell(db, "PRAGMA user_version = 2;");
  const std::string before = testsupport::readFile(db);
  Store store;
  ASSERT_TRUE(store.open(db)) << store.problem().toStdString();
  EXPECT_TRUE(store.problem().contains("较新")) << store.problem().toStdString();
  expectReadOnlyRecords(store);
  EXPECT_EQ(testsupport::readFile(db), before);
  EXPECT_EQ(sqlite3Shell(db, "PRAGMA user_version;"), "2\n");
}

TEST(PracticeHostileFiles, AnEmptyFileBecomesTheRecordsAndAMissingOneIsNotMadeForReading) {
  ScratchDir dir("empty");
  const std::string missing = dir / "missing.db";
  Store reader;
  // A missing file is refused for reading with exactly this message plus the path, and nothing is
  // created there.
  EXPECT_FALSE(reader.openForReading(missing));
  EXPECT_EQ(reader.problem(), "还没有练习记录：" + QString::fromStdString(missing));
  EXPECT_FALSE(fs::exists(missing));

  // Version 0: an empty file, or an SQLite file without tables, is made the records.
  const std::string empty = dir / "empty.db", blank = dir / "blank.db";
  testsupport::writeFile(empty, "");
  // A page size followed by VACUUM writes an SQLite header with no tables. The ASSERT confirms
  // this file is not zero bytes like empty.db.
  sqlite3Shell(blank, "PRAGMA page_size = 1024; VACUUM;");
  ASSERT_GT(fs::file_size(blank), 0u);
  for (const std::string& db : {empty, blank}) {
    SCOPED_TRACE(db);
    const std::string before = testsupport::readFile(db);
    // The same reader is opened again on the second file and must succeed each time.
    ASSERT_TRUE(reader.openForReading(db)) << reader.problem().toStdString();
    EXPECT_TRUE(reader.pupils().empty());
    // Opening for reading shows no pupils and leaves the bytes as they were. Only open() below
    // gives the file its tables and user_version 1.
    EXPECT_EQ(testsupport::readFile(db), before) << "reading never migrates";

    Store store;
    ASSERT_TRUE(store.open(db)) << store.problem().toStdString();
    EXPECT_FALSE(store.readOnly());
    EXPECT_TRUE(store.addPupil("小明"));
    EXPECT_EQ(sqlite3Shell(db, "PRAGMA user_version;"), "1\n");
    EXPECT_EQ(sqlite3Shell(db, "SELECT name FROM pupils;"), "小明\n");
  }
}

TEST(PracticeHostileFiles, AFileTheUserMayNotReadIsRefused) {
  // Mode 0200 lets the owner write but not read, and root would read it anyway, so the refusal can
  // only show up under a user the permissions bind.
  MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  ScratchDir dir("unreadable");
  const std::string db = dir / "practice.db";
  makeRecords(db);
  ASSERT_EQ(::chmod(db.c_str(), 0200), 0);
  Store store;
  EXPECT_FALSE(store.open(db));
  EXPECT_TRUE(store.problem().contains("没有权限读取")) << store.problem().toStdString();
  ::chmod(db.c_str(), 0600);
  // Once 0600 is restored, the shell still counts all 20 answers: the refused open wrote nothing
  // over the file.
  EXPECT_EQ(sqlite3Shell(db, "SELECT count(*) FROM answers;"), "20\n");
}

TEST(PracticeHostileFiles, AReadOnlyFileOrFolderIsOfferedForReading) {
  MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  // In the first variant the file itself is 0400. In the second the folder is 0500, so nothing new
  // can be created in it while the file stays as makeRecords left it.
  for (bool folderReadOnly : {false, true}) {
    SCOPED_TRACE(folderReadOnly ? "read-only folder" : "read-only file");
    ScratchDir dir("readonly");
    const std::string db = dir / "practice.db";
    makeRecords(db);
    const std::string before = testsupport::readFile(db);
    // locked is whichever path had its mode changed, so that same path is restored afterwards.
    const std::string locked = folderReadOnly ? dir.path().string() : db;
    ASSERT_EQ(::chmod(locked.c_str(), folderReadOnly ? 0500 : 0400), 0);
    {
      Store store;
      ASSERT_TRUE(store.open(db)) << store.problem().toStdString();
      EXPECT_TRUE(store.problem().contains("只读")) << store.problem().toStdString();
      expectReadOnlyRecords(store);
      // A second reader opens the same file while the first store is still open on it.
      Store report;
      ASSERT_TRUE(report.openForReading(db)) << report.problem().toStdString();
      EXPECT_EQ(report.practices().size(), 1u);
    }
    if (folderReadOnly) {
      Store none;
      // A new file cannot be made in the read-only folder: open fails with a permission message
      // and other.db does not appear.
      EXPECT_FALSE(none.open(dir / "other.db"));
      EXPECT_TRUE(none.problem().contains("没有权限")) << none.problem().toStdString();
      EXPECT_FALSE(fs::exists(dir / "other.db"));
    }
    ::chmod(locked.c_str(), folderReadOnly ? 0700 : 0600);
    // The bytes match those from before the read-only opens, so neither store wrote.
    EXPECT_EQ(testsupport::readFile(db), before);
  }
}

TEST(PracticeHostileFiles, APathOutsideGbkWorksAndIsNamedWhole) {
  ScratchDir dir("path");
  // Neither the emoji nor the Hangul has a GBK form.
  const std::string folder = dir / "\xF0\x9F\x98\x80 \xED\x95\x9C/morvia";
  const std::string db = folder + "/practice.db";
  makeRecords(db);
  Store store;
  ASSERT_TRUE(store.open(db)) << store.problem().toStdString();
  EXPECT_EQ(store.practices().size(), 1u);
  const std::string inFolder = folder + "/sub";
  // practice.db is made a folder here, so opening it fails, and the message must quote the full
  // path with those characters intact.
  fs::create_directories(inFolder + "/practice.db");
  Store refused;
  EXPECT_FALSE(refused.open(inFolder + "/practice.db"));
  EXPECT_TRUE(refused.problem().contains(QString::fromStdString(inFolder + "/practice.db")))
      << refused.problem().toStdString();
}

TEST(PracticeHostileFiles, AFolderInPlaceOfTheSharedMemoryFileIsNamed) {
  ScratchDir dir("shm");
  const std::string db = dir / "practice.db";
  makeRecords(db);
  // A folder stands in place of the shared-memory file beside a valid records file.
  fs::create_directory(db + "-shm");
  const std::string before = testsupport::readFile(db);
  Store store;
  // open() fails and names the -shm entry. openForReading still reads the one practice, and the
  // folder stays in place.
  EXPECT_FALSE(store.open(db));
  EXPECT_TRUE(store.problem().contains("practice.db-shm")) << store.problem().toStdString();
  Store reader;
  EXPECT_TRUE(reader.openForReading(db)) << reader.problem().toStdString();
  EXPECT_EQ(reader.practices().size(), 1u);
  EXPECT_EQ(testsupport::readFile(db), before);
  EXPECT_TRUE(fs::is_directory(db + "-shm"));
}

}  // namespace
