#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "questionbank/BackupName.h"
#include "questionbank/KeyDigest.h"
#include "tests/questionbank/DbFixture.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/Unprivileged.h"

using namespace questionbank;
using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

TEST_F(DbTest, OpenSucceedsOnlyWithTheRightKey) {
  {
    Database db;
    makeKeyed(db, "bank.db", "secret");
    fillTable(db, "t", 3);
    db.close();
  }
  Database right, noKey, wrong, emptyKey;
  EXPECT_TRUE(right.open(path("bank.db"), "secret", true));
  EXPECT_NE(right.connection(), nullptr);
  EXPECT_FALSE(noKey.open(path("bank.db"), "secret", false));
  EXPECT_FALSE(wrong.open(path("bank.db"), "Secret", true));
  EXPECT_FALSE(emptyKey.open(path("bank.db"), "", true));
  EXPECT_EQ(noKey.connection(), nullptr);
  EXPECT_EQ(wrong.connection(), nullptr);
  right.close();
  right.close();  // closing a closed object does nothing
  EXPECT_EQ(right.connection(), nullptr);
}

TEST_F(DbTest, OpenFailsOnForeignAndMissingFilesWithoutCreatingAnything) {
  writeFile(path("text.db"), std::string(4096, 'x'));
  Database db;
  EXPECT_FALSE(db.open(path("text.db"), "k", true));
  EXPECT_FALSE(db.open(path("text.db"), "k", false));
  EXPECT_FALSE(db.open(path("missing.db"), "k", true));
  EXPECT_FALSE(fs::exists(path("missing.db")));
  EXPECT_EQ(db.connection(), nullptr);
}

TEST_F(DbTest, AnEmptyKeyTextKeysWithTheNineCharacterDerivedText) {
  Database db;
  makeKeyed(db, "e.db", "");
  fillTable(db, "t", 1);
  db.close();
  // The sqlcipher shell opens it with the derived text of the empty key text as pass phrase.
  auto r = testsupport::run("sqlcipher " + testsupport::shellQuote(path("e.db")) +
                            " \"PRAGMA key='" + deriveKey("") + "';\" \"select data from t;\"");
  EXPECT_NE(r.out.find("q1"), std::string::npos) << r.out << r.err;
}

TEST_F(DbTest, CreateMakesAnUnkeyedDatabaseAndNeverTouchesAnExistingFile) {
  writeFile(path("existing"), "keep me");
  Database db;
  EXPECT_FALSE(db.create(path("existing")));
  EXPECT_EQ(readFile(path("existing")), "keep me");
  ASSERT_TRUE(db.create(path("new.db")));
  fillTable(db, "t", 2);
  db.close();
  Database again;
  EXPECT_TRUE(again.open(path("new.db"), "", false));
  again.close();
}

TEST_F(DbTest, StatementTextsAreExact) {
  Database db;
  ASSERT_TRUE(db.create(path("s.db")));
  struct Case {
    std::function<void()> call;
    std::string sql;
  };
  const Case cases[] = {
      {[&] { db.createTable("t", "", "a text"); }, "create table t(a text);"},
      {[&] { db.createTable("u", "id", "a text,b blob"); },
       "create table u(id INTEGER PRIMARY KEY AUTOINCREMENT ,a text,b blob);"},
      {[&] { db.dropTable("x"); }, "Drop table if exists x"},
      {[&] { db.renameTable("x", "y"); }, "alter table x rename to y"},
      {[&] { db.addColumn("t", "c int"); }, "alter table t add column c int "},
      {[&] { db.createIndex("t", "a", "ia"); }, "create index if not exists ia on t(a)"},
      {[&] { db.dropIndex("ia"); }, "drop index if exists ia"},
      {[&] { db.insert("u", "a|||b"); }, "insert into u values(null ,'a','b');"},
      {[&] { db.insert("u", "a|||"); }, "insert into u values(null ,'a');"},
      {[&] { db.insert("u", "a||||||b"); }, "insert into u values(null ,'a','','b');"},
      {[&] { db.insert("u", "x|||?"); }, "insert into u values(null ,'x','?');"},
      {[&] { db.updateText("u", "a", "v"); }, "update u set a = 'v' ;"},
      {[&] { db.updateText("u", "a", "v", std::string("id=1")); },
       "update u set a = 'v'  where id=1;"},
      {[&] {
         db.updateBlob("u", "b", Bytes{1, 2}, "id=1");
       },
       "update u set b = ? where id=1;"},
      {[&] { db.deleteRows("u", "id=9"); }, "delete from u where id=9;"},
      {[&] { db.resetSequence("u"); }, "DELETE FROM sqlite_sequence WHERE name = 'u';"},
      {[&] { db.vacuum(); }, "VACUUM"},
      {[&] { db.detach("nope"); }, "Detach Database nope"},
      {[&] { db.attach(path("o.db"), "o"); }, "Attach Database '" + path("o.db") + "' as o"},
      {[&] { db.beginTransaction(); }, "BEGIN TRANSACTION"},
      {[&] { db.rollbackTransaction(); }, "ROLLBACK TRANSACTION"},
      {[&] { db.commitTransaction(); }, "COMMIT TRANSACTION"},
  };
  for (const auto& c : cases) {
    sent.clear();
    c.call();
    EXPECT_EQ(lastSent(), c.sql);
  }
  sent.clear();
  db.clearTable("u");
  EXPECT_EQ(sent, (std::vector<std::string>{"Delete From u",
                                            "DELETE FROM sqlite_sequence WHERE name = 'u';"}));
  db.close();
}

TEST_F(DbTest, StatementOutcomes) {
  Database db;
  ASSERT_TRUE(db.create(path("o.db")));
  fillTable(db, "t", 2);
  EXPECT_TRUE(db.createTable("t", "id", "data text"));  // exists already: only busy fails
  EXPECT_FALSE(db.execute("this is not sql"));
  EXPECT_NE(db.errorCode(), 0);
  EXPECT_EQ(db.lastInsertRowId(), 2);
  EXPECT_TRUE(db.updateText("t", "data", "z", std::string("id=1")));
  EXPECT_EQ(db.changes(), 1);
  EXPECT_FALSE(db.updateText("nope", "data", "z"));
  EXPECT_TRUE(db.deleteRows("t", "id=2"));
  EXPECT_FALSE(db.detach("never"));
  EXPECT_FALSE(db.libraryVersion().empty());
  EXPECT_TRUE(db.setBusyTimeout(10));
  db.close();
}

TEST_F(DbTest, QuotesInValuesAreStoredAsGiven) {
  Database db;
  ASSERT_TRUE(db.create(path("q.db")));
  ASSERT_TRUE(db.createTable("t", "id", "a text,b text"));
  ASSERT_TRUE(db.insert("t", "it's|||'); drop table t; --"));
  EXPECT_EQ(lastSent(), "insert into t values(null ,'it''s','''); drop table t; --');");
  ASSERT_TRUE(db.updateText("t", "b", "O'Brien", std::string("id=1")));
  Recordset rs;
  rs.bind(db);
  ASSERT_NE(rs.select("t"), nullptr);
  EXPECT_EQ(rs.text("a"), "it's");
  EXPECT_EQ(rs.text("b"), "O'Brien");
  rs.close();
  Database other;
  ASSERT_TRUE(other.create(path("o'ther.db")));
  other.close();
  EXPECT_TRUE(db.attach(path("o'ther.db"), "o"));
  EXPECT_TRUE(db.detach("o"));
  db.close();
}

TEST_F(DbTest, InsertDropsUnplacedBlobsAndRollsBackWhenItsStepFails) {
  Database db;
  ASSERT_TRUE(db.create(path("b.db")));
  ASSERT_TRUE(db.createTable("t", "id", "name text unique"));
  Bytes one{1, 0, 2}, two{9};
  ASSERT_TRUE(db.beginTransaction());
  // The value list is quoted, so it has no placeholder: given blobs are dropped, not an error.
  EXPECT_TRUE(db.insert("t", "n|||", &one, &two, &two));
  EXPECT_EQ(lastSent(), "insert into t values(null ,'n');");
  EXPECT_FALSE(db.insert("t", "a|||b|||c"));  // fails to prepare: the transaction stays open
  EXPECT_TRUE(db.inTransaction());
  EXPECT_FALSE(db.insert("t", "n"));  // fails in its step: rolls the transaction back
  EXPECT_FALSE(db.inTransaction());
  Recordset rs;
  rs.bind(db);
  EXPECT_EQ(rs.countTable("t"), 0);
  ASSERT_TRUE(db.insert("t", "m"));
  EXPECT_TRUE(db.updateBlob("t", "name", one, "name='m'"));
  EXPECT_FALSE(db.updateBlob("t", "nosuch", one, "1=1"));
  db.close();
}

namespace {

// Runs `body` with `folder` as the current directory, then goes back.
void inFolder(const fs::path& folder, const std::function<void()>& body) {
  const auto before = fs::current_path();
  ASSERT_EQ(chdir(folder.c_str()), 0) << folder;
  body();
  ASSERT_EQ(chdir(before.c_str()), 0);
}

// The whole copy reads: every row, and SQLite's own integrity check.
void expectWholeCopy(Database& copy, int rows) {
  Recordset rs;
  rs.bind(copy);
  EXPECT_EQ(rs.countTable("t"), rows);
  int n = 0, cols = 0;
  std::vector<std::vector<std::string>> table;
  ASSERT_TRUE(rs.getTable("PRAGMA integrity_check;", n, cols, table));
  ASSERT_EQ(n, 2);
  EXPECT_EQ(table[1][0], "ok");
}

}  // namespace

TEST_F(DbTest, BackupCopiesAWholeMultiPageDatabase) {
  Database db;
  makeKeyed(db, "big.db", "bank");
  fillTable(db, "t", 20000);  // several hundred pages: many backup steps of five pages
  inFolder(dir.path(), [&] {
    EXPECT_TRUE(db.backup("ignored", false, 0));
    EXPECT_TRUE(db.backup("other", true, 1));
  });
  ASSERT_TRUE(fs::exists(path("Backup/newdata.db")));
  EXPECT_FALSE(fs::exists(path("Backup/newdata.db.partial")));
  // A plain copy reveals the whole bank: every backup is its owner's alone.
  for (const auto& e : fs::directory_iterator(path("Backup")))
    EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << e.path();

  // Without re-key the copy of a keyed bank is plain: it opens without a key, not with the bank's.
  Database copy, withBankKey;
  ASSERT_TRUE(copy.open(path("Backup/newdata.db"), "", false));
  expectWholeCopy(copy, 20000);
  copy.close();
  EXPECT_FALSE(withBankKey.open(path("Backup/newdata.db"), "bank", true));
  auto shell = testsupport::run("sqlcipher " + testsupport::shellQuote(path("Backup/newdata.db")) +
                                " 'PRAGMA integrity_check;'");
  EXPECT_EQ(shell.out, "ok\n") << shell.err;

  // The re-keyed copy has a name of the time in UTC and opens only with the key derived from
  // "other".
  std::string stamped;
  for (const auto& e : fs::directory_iterator(path("Backup")))
    if (e.path().filename() != "newdata.db") stamped = e.path().string();
  const auto named = readBackupName(fs::path(stamped).filename().string());
  ASSERT_TRUE(named && named->utc) << stamped;
  Database rekeyed, oldKey, noKey;
  EXPECT_TRUE(rekeyed.open(stamped, "other", true));
  EXPECT_FALSE(oldKey.open(stamped, "bank", true));
  EXPECT_FALSE(noKey.open(stamped, "", false));
  expectWholeCopy(rekeyed, 20000);
  rekeyed.close();
  db.close();
}

// Backups are named by the second; those made within one second wait for the next rather than
// replace one another.
TEST_F(DbTest, TimestampedBackupsNeverReplaceOneAnother) {
  Database db;
  makeKeyed(db, "bank.db", "bank");
  fillTable(db, "t", 10);
  inFolder(dir.path(), [&] {
    for (int i = 0; i < 3; ++i) {
      fillTable(db, "t" + std::to_string(i), i + 1);
      EXPECT_TRUE(db.backup("bank", true, 1));
    }
  });
  db.close();
  std::vector<fs::path> made;
  for (const auto& e : fs::directory_iterator(path("Backup"))) made.push_back(e.path());
  std::sort(made.begin(), made.end());
  ASSERT_EQ(made.size(), 3u);
  // Each holds the bank as it was when it was made.
  for (int i = 0; i < 3; ++i) {
    Database copy;
    ASSERT_TRUE(copy.open(made[size_t(i)].string(), "bank", true)) << made[size_t(i)];
    Recordset rs;
    rs.bind(copy);
    EXPECT_EQ(rs.countTable("t" + std::to_string(i)), i + 1) << made[size_t(i)];
    EXPECT_EQ(rs.countTable("t" + std::to_string(i + 1)), -1) << made[size_t(i)];
    copy.close();
  }
}

// The copy's own connection writes without syncing; the connection that is copied keeps its
// setting, in both kinds of backup.
TEST_F(DbTest, BackupLeavesTheSourceConnectionsSyncSettingAlone) {
  Database db;
  makeKeyed(db, "bank.db", "bank");
  fillTable(db, "t", 10);
  auto synchronous = [&db] {
    Recordset rs;
    rs.bind(db);
    int rows = 0, columns = 0;
    std::vector<std::vector<std::string>> table;
    return rs.getTable("PRAGMA synchronous;", rows, columns, table) && rows == 2 ? table[1][0]
                                                                                 : "?";
  };
  ASSERT_TRUE(db.execute("PRAGMA synchronous = FULL;"));
  ASSERT_EQ(synchronous(), "2");
  inFolder(dir.path(), [&] {
    EXPECT_TRUE(db.backup("bank", false, 0));
    EXPECT_EQ(synchronous(), "2");
    EXPECT_TRUE(db.backup("bank", true, 1));
    EXPECT_EQ(synchronous(), "2");
  });
  db.close();
}

TEST_F(DbTest, RekeyNeedsAKeyedConnection) {
  Database plain;
  ASSERT_TRUE(plain.create(path("plain.db")));
  fillTable(plain, "t", 3);
  // SQLCipher says yes here and encrypts nothing: the file must stay plain and copy as before.
  EXPECT_FALSE(plain.rekey("k"));
  inFolder(dir.path(), [&] { EXPECT_TRUE(plain.backup("", false, 0)); });
  plain.close();
  Database reopened;
  EXPECT_TRUE(reopened.open(path("plain.db"), "", false));
  reopened.close();

  Database keyed;
  makeKeyed(keyed, "keyed.db", "old");
  fillTable(keyed, "t", 3);
  EXPECT_TRUE(keyed.rekey("new"));
  keyed.close();
  Database withNew, withOld;
  EXPECT_TRUE(withNew.open(path("keyed.db"), "new", true));
  EXPECT_FALSE(withOld.open(path("keyed.db"), "old", true));
  withNew.close();
}

TEST_F(DbTest, BackupThatCannotBeMadeSaysSoAndLeavesNoFile) {
  Database plain;
  ASSERT_TRUE(plain.create(path("plain.db")));
  fillTable(plain, "t", 10);
  inFolder(dir.path(), [&] {
    EXPECT_TRUE(plain.backup("", false, 0));   // an unkeyed database copies as it is
    EXPECT_FALSE(plain.backup("k", true, 0));  // but cannot be keyed in place by this library
    Database closed;
    EXPECT_FALSE(closed.backup("k", false, 0));
  });
  Database copy;
  EXPECT_TRUE(copy.open(path("Backup/newdata.db"), "", false));
  copy.close();
  EXPECT_FALSE(fs::exists(path("Backup/newdata.db.partial")));
  plain.close();
}

namespace {

// Every file in `folder` and below (links too), by relative path.
std::vector<std::string> entriesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec))
    names.push_back(fs::relative(it->path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

struct HostileFolder {
  const char* name;
  bool needsModes;  // means something only where file modes bind
  std::function<void(const fs::path& work)> make;
};

}  // namespace

// Where the copy cannot go: each backup is false, leaves nothing behind and never writes
// elsewhere. A keyed and a plain source, with and without re-key.
TEST_F(DbTest, BackupIntoAFolderItCannotUseFails) {
  MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  const HostileFolder cases[] = {
      {"BackupIsAFile", false,
       [](const fs::path& w) { testsupport::writeFile((w / "Backup").string(), "keep"); }},
      {"BackupIsADanglingLink", false,
       [](const fs::path& w) { fs::create_symlink(w / "nowhere", w / "Backup"); }},
      {"BackupIsReadOnly", true,
       [](const fs::path& w) {
         fs::create_directory(w / "Backup");
         fs::permissions(w / "Backup", fs::perms::owner_read | fs::perms::owner_exec);
       }},
      {"WorkingFolderIsReadOnly", true,
       [](const fs::path& w) {
         fs::permissions(w, fs::perms::owner_read | fs::perms::owner_exec);
       }},
  };
  Database keyed, plain;
  makeKeyed(keyed, "keyed.db", "bank");
  fillTable(keyed, "t", 5);
  ASSERT_TRUE(plain.create(path("plain.db")));
  fillTable(plain, "t", 5);
  for (const auto& c : cases) {
    if (c.needsModes && !testsupport::fileModesBind()) continue;
    const fs::path work = dir.path() / c.name;
    fs::create_directory(work);
    c.make(work);
    const auto before = entriesBelow(work);
    inFolder(work, [&] {
      EXPECT_FALSE(keyed.backup("k", false, 0)) << c.name;
      EXPECT_FALSE(keyed.backup("k", true, 1)) << c.name;
      EXPECT_FALSE(plain.backup("k", false, 0)) << c.name;
    });
    EXPECT_EQ(entriesBelow(work), before) << c.name;
    fs::permissions(work, fs::perms::owner_all);
  }
  keyed.close();
  plain.close();
}

// Onto a full disk: false, the reason is SQLite's "full", and neither the working copy nor the
// journal SQLite kept beside it is left.
TEST_F(DbTest, BackupOntoAFullDiskFailsAndLeavesNothing) {
  testsupport::SmallDisk disk(dir.path() / "disk", 96);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  Database keyed;
  makeKeyed(keyed, "keyed.db", "bank");
  fillTable(keyed, "t", 20000);
  inFolder(disk.path(), [&] {
    EXPECT_FALSE(keyed.backup("k", false, 0));
    EXPECT_EQ(keyed.backupError(), 13);  // SQLITE_FULL
    EXPECT_EQ(entriesBelow(disk.path()), std::vector<std::string>{"Backup"});
    EXPECT_FALSE(keyed.backup("k", true, 1));
    EXPECT_EQ(entriesBelow(disk.path()), std::vector<std::string>{"Backup"});
  });
  keyed.close();
}

TEST_F(DbTest, BackupWithoutANameableCurrentFolderFails) {
  Database keyed;
  makeKeyed(keyed, "keyed.db", "bank");
  fillTable(keyed, "t", 5);
  const bool rootHadBackup = fs::exists("/Backup");
  const fs::path gone = dir.path() / "gone";
  fs::create_directory(gone);
  inFolder(gone, [&] {
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    EXPECT_FALSE(keyed.backup("k", false, 0));
    EXPECT_FALSE(keyed.backup("k", true, 1));
  });
  EXPECT_EQ(fs::exists("/Backup"), rootHadBackup);
  EXPECT_FALSE(fs::exists("/Backup/newdata.db.partial"));
  keyed.close();
}

// Files that are no readable database: open says false and keys nothing (keying a connection
// that did not open crashed inside SQLCipher); create refuses anything already there.
TEST_F(DbTest, OpenRefusesWhatIsNoReadableDatabaseFile) {
  MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  Database source;
  makeKeyed(source, "good.db", "bank");
  fillTable(source, "t", 5);
  source.close();
  const HostileFolder cases[] = {
      {"AFolder", false, [](const fs::path& f) { fs::create_directory(f); }},
      {"ADanglingLink", false,
       [](const fs::path& f) { fs::create_symlink(f.string() + ".nowhere", f); }},
      {"ALinkToAFolder", false,
       [](const fs::path& f) {
         fs::create_directory(f.string() + ".folder");
         fs::create_symlink(f.string() + ".folder", f);
       }},
      {"AnUnreadableBank", true,
       [&](const fs::path& f) {
         fs::copy_file(path("good.db"), f);
         fs::permissions(f, fs::perms::none);
       }},
  };
  for (const auto& c : cases) {
    if (c.needsModes && !testsupport::fileModesBind()) continue;
    const fs::path f = dir.path() / c.name;
    c.make(f);
    Database db;
    EXPECT_FALSE(db.open(f.string(), "bank", true)) << c.name;
    EXPECT_EQ(db.connection(), nullptr) << c.name;
    EXPECT_FALSE(db.open(f.string(), "", false)) << c.name;
    EXPECT_FALSE(db.create(f.string())) << c.name;
    EXPECT_FALSE(db.rekey("k")) << c.name;
    EXPECT_FALSE(db.backup("k", false, 0)) << c.name;
  }
  // A folder where a new database should go is refused too.
  Database db;
  EXPECT_FALSE(db.create(path("AFolder")));
  EXPECT_FALSE(db.create(path("nofolder/new.db")));
  EXPECT_EQ(db.connection(), nullptr);
}

TEST_F(DbTest, AttachDetachAndVacuum) {
  Database other;
  ASSERT_TRUE(other.create(path("other.db")));
  fillTable(other, "x", 4);
  other.close();
  Database db;
  ASSERT_TRUE(db.create(path("main.db")));
  fillTable(db, "t", 50);
  ASSERT_TRUE(db.attach(path("other.db"), "o"));
  Recordset rs;
  rs.bind(db);
  EXPECT_EQ(rs.countTable("o.x"), 4);
  EXPECT_TRUE(db.detach("o"));
  EXPECT_FALSE(db.detach("o"));
  // countTable finalizes the select it abandons, so VACUUM is not blocked by an open read.
  ASSERT_NE(rs.select("t"), nullptr);
  EXPECT_EQ(rs.countTable("t"), 50);
  EXPECT_FALSE(rs.isOpen());
  EXPECT_TRUE(db.vacuum());
  db.close();
}

TEST_F(DbTest, TableListAndNames) {
  Database db;
  ASSERT_TRUE(db.create(path("l.db")));
  EXPECT_EQ(db.tableList(), "");
  fillTable(db, "alpha", 1);  // autoincrement makes sqlite_sequence, which never shows
  fillTable(db, "beta", 1);
  EXPECT_EQ(db.tableList(), "alpha,beta");
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(db.tableNames(names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));
  db.close();
}
