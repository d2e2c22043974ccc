// Changes of real bank files: import, export, info, restore; a backup before every change that
// restore puts back; and the bank exactly as it was after any failure.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iomanip>
#include <map>
#include <sstream>
#include <thread>

#include "bankedit/BankEdit.h"
#include "bankedit/Files.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "questionbank/Database.h"
#include "questionbank/Recordset.h"
#include "tests/bankedit/BankFixture.h"
#include "tests/support/DamagedBank.h"
#include "tests/support/SmallDisk.h"

using namespace bankedit;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A small bank: whole tens for + and -, and the trivial products and quotients.
const Rules kSmall{Choice::Any, Choice::Any, true, true};

// The rows of a table, in UTF-8 and in row order; nothing when the table cannot be read.
std::optional<std::vector<std::string>> rowsIn(questionbank::Database& db,
                                               const std::string& table) {
  questionbank::Recordset rs;
  rs.bind(db);
  int rows = 0, columns = 0;
  std::vector<std::vector<std::string>> cells;
  if (!rs.getTable("select data from \"" + table + "\" order by rowid;", rows, columns, cells))
    return std::nullopt;
  std::vector<std::string> out;
  for (int r = 1; r < rows; ++r) out.push_back(platform::gbkToUtf8(cells[r][0]));
  return out;
}

// The rows of one table of the bank at `path`; nothing when the bank does not open with the key
// or the table is missing.
std::optional<std::vector<std::string>> rowsOf(const std::string& path, const std::string& table,
                                               const std::string& key = programBankKey()) {
  questionbank::Database db;
  if (!db.open(path, key, true)) return std::nullopt;
  auto rows = rowsIn(db, table);
  db.close();
  return rows;
}

// Every table of a bank with its rows: what "the same questions" means.
std::map<std::string, std::vector<std::string>> contentOf(const std::string& path) {
  std::map<std::string, std::vector<std::string>> out;
  questionbank::Database db;
  EXPECT_TRUE(db.open(path, programBankKey(), true)) << path;
  std::vector<std::string> names;
  db.tableNames(names);
  for (const auto& name : names)
    out[name] = rowsIn(db, name).value_or(std::vector<std::string>{"?"});
  db.close();
  return out;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Which step fails, and at which of its calls.
std::string g_step;
long long g_call = 0;
bool injectAt(const char* step, long long call) { return g_step == step && call == g_call; }

struct FaultGuard {
  FaultGuard(const std::string& step, long long call) {
    g_step = step;
    g_call = call;
    files::setFaultInjector(&injectAt);
  }
  ~FaultGuard() { files::setFaultInjector(nullptr); }
};

bool runsAsNobody(const std::string& command) {
  return run("setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c " + shellQuote(command))
             .exitCode == 0;
}

}  // namespace

class BankChangeTest : public BankFixture {
 protected:
  std::string bank;
  void SetUp() override {
    BankFixture::SetUp();
    bank = dir / "data.db";
    const Outcome made = rebuild({bank}, kSmall);
    ASSERT_TRUE(made.ok) << made.message;
  }
  std::string file(const std::string& name, const std::string& text) {
    writeFile(dir / name, text);
    return dir / name;
  }
  // The backups in the scratch folder's Backup folder.
  std::vector<BackupFile> made() { return backups(dir / "Backup"); }
};

TEST_F(BankChangeTest, ImportTidiesReplacesAppendsAndBacksUpFirst) {
  const auto before = contentOf(bank);
  const std::string lines =
      "\xEF\xBB\xBF"
      "３＋４＝\r\n"
      " 12 x 3 = \n"
      "\n"
      "18/3\n"
      "（２＋３）X４\n"
      "7 － 2\n"
      "3+4\n"  // the first line again, once tidied
      "\t  \n"
      "9*9=\n"
      "100÷4÷5";  // no line end at the end
  ImportOutcome in = importQuestions({bank}, "datajia20", file("q.txt", lines), false);
  ASSERT_TRUE(in.ok) << in.message;
  const std::vector<std::string> expected = {"3+4", "12×3", "18÷3",   "(2+3)×4",
                                             "7-2", "9×9",  "100÷4÷5"};
  EXPECT_EQ(rowsOf(bank, "datajia20"), expected);
  EXPECT_EQ(in.added, 7);
  EXPECT_TRUE(in.restartNeeded);
  EXPECT_FALSE(in.bankUnchanged);
  // The rest of the bank is as it was.
  auto after = contentOf(bank);
  after.erase("datajia20");
  auto rest = before;
  rest.erase("datajia20");
  EXPECT_EQ(after, rest);
  // The backup holds the bank as it was and opens with the program's key.
  ASSERT_EQ(made().size(), 1u);
  EXPECT_EQ(in.backup, made()[0].path);
  EXPECT_NE(in.message.find(in.backup), std::string::npos) << in.message;
  EXPECT_EQ(contentOf(in.backup), before);

  // --append adds only what the table does not hold yet.
  ImportOutcome more =
      importQuestions({bank}, "datajia20", file("more.txt", "9×9\n1+1\n3+4=\n2+2\n"), true);
  ASSERT_TRUE(more.ok) << more.message;
  EXPECT_EQ(more.added, 2);
  auto grown = expected;
  grown.insert(grown.end(), {"1+1", "2+2"});
  EXPECT_EQ(rowsOf(bank, "datajia20"), grown);
  EXPECT_EQ(made().size(), 2u);
  // Nothing new to add: nothing changes and no backup is made.
  const std::string bytes = readFile(bank);
  ImportOutcome none = importQuestions({bank}, "datajia20", file("same.txt", "1+1\n2+2\n"), true);
  EXPECT_TRUE(none.ok) << none.message;
  EXPECT_EQ(none.added, 0);
  EXPECT_TRUE(none.bankUnchanged);
  EXPECT_FALSE(none.restartNeeded);
  EXPECT_NE(none.message.find("题库未改动"), std::string::npos) << none.message;
  EXPECT_EQ(readFile(bank), bytes);
  EXPECT_EQ(made().size(), 2u);
  // A table the bank lacks is made by an import.
  {
    questionbank::Database db;
    ASSERT_TRUE(db.open(bank, programBankKey(), true));
    ASSERT_TRUE(db.dropTable("datachu50"));
    db.close();
  }
  ImportOutcome fresh = importQuestions({bank}, "datachu50", file("d.txt", "8÷2\n"), true);
  ASSERT_TRUE(fresh.ok) << fresh.message;
  EXPECT_EQ(rowsOf(bank, "datachu50"), std::vector<std::string>{"8÷2"});
}

// The refused lines and their messages; the bank byte for byte the same, and no backup made.
TEST_F(BankChangeTest, ABadLineRefusesTheWholeFileAndNamesEveryBadLine) {
  const std::string bytes = readFile(bank);
  const std::string text =
      "1+2\n"
      "3+\n"
      "5÷0\n"
      "abc\n"
      "123456789012345678901\n"  // 21 characters
      "\n"
      "12345678901234567890\n"  // 20: fine
      "4+4==\n"
      "(1+2\n"
      "6÷(3-3)\n"
      "1.5+2\n"
      "\xB3\xCB\n"  // GBK bytes, not UTF-8
      "=\n";
  RunResult r =
      admin("bank-import " + shellQuote(bank) + " datajia20 " + shellQuote(file("bad.txt", text)));
  EXPECT_EQ(r.exitCode, 1);
  const std::pair<int, std::string> expected[] = {
      {2, "“3+”：算式不完整"},
      {3, "“5÷0”：除数是 0，无法计算"},
      {4, "“abc”：含有不能用的字符“a”"},
      {5, "超过 20 个字符（有 21 个）"},
      {8, "“=”只能写在末尾"},
      {9, "括号不配对"},
      {10, "除数是 0"},
      {11, "含有不能用的字符“.”"},
      {12, "不是 UTF-8 文字"},
      {13, "没有算式"},
  };
  for (const auto& [line, reason] : expected) {
    const std::string head = "第 " + std::to_string(line) + " 行";
    const size_t at = r.err.find(head);
    ASSERT_NE(at, std::string::npos) << head << "\n" << r.err;
    EXPECT_NE(r.err.substr(at, r.err.find('\n', at) - at).find(reason), std::string::npos)
        << head << "\n"
        << r.err;
  }
  for (int good : {1, 6, 7}) {
    EXPECT_EQ(r.err.find("第 " + std::to_string(good) + " 行"), std::string::npos) << r.err;
  }
  EXPECT_NE(r.err.find("10 行不能导入"), std::string::npos) << r.err;
  // The library gives the same lines one by one.
  const ImportOutcome lib = importQuestions({bank}, "datajia20", dir / "bad.txt", false);
  ASSERT_EQ(lib.problems.size(), 10u);
  EXPECT_EQ(lib.problems[0].line, 2);
  EXPECT_EQ(lib.problems[0].text, "3+");
  EXPECT_EQ(lib.problems[9].line, 13);

  struct Case {
    std::string table, file, says;
  };
  const Case refusals[] = {
      {"datajia20", file("empty.txt", "\n  \n\r\n"), "没有题目"},
      {"datajia20", dir / "missing.txt", "不存在"},
      {"datajia20", dir.path().string(), "是文件夹"},
      {"datajia30", file("ok.txt", "1+1\n"), "没有名为 “datajia30” 的题目表"},
      {"datajia20; drop table datajia50", dir / "ok.txt", "没有名为"},
  };
  for (const auto& c : refusals) {
    const ImportOutcome o = importQuestions({bank}, c.table, c.file, false);
    EXPECT_FALSE(o.ok) << c.table;
    EXPECT_NE(o.message.find(c.says), std::string::npos) << o.message;
  }
  EXPECT_EQ(readFile(bank), bytes);
  EXPECT_FALSE(fs::exists(dir / "Backup"));
  EXPECT_EQ(filesIn(dir.path().string()),
            (std::vector<std::string>{"bad.txt", "data.db", "empty.txt", "ok.txt"}));
}

TEST_F(BankChangeTest, ExportThenImportGivesTheSameQuestionsBack) {
  const std::string out1 = dir / "chu500.txt", out2 = dir / "again.txt";
  Outcome e = exportQuestions({bank}, "datachu500", out1);
  ASSERT_TRUE(e.ok) << e.message;
  std::string expected;
  for (const auto& q : questions({Operation::Division, 500}, kSmall)) expected += q + "\n";
  EXPECT_EQ(readFile(out1), expected);
  // Into another table and out again: the same file.
  ASSERT_TRUE(importQuestions({bank}, "datacheng20", out1, false).ok);
  RunResult r = admin("bank-export " + shellQuote(bank) + " datacheng20 " + shellQuote(out2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(out2), expected);
  // A teacher's tidied questions come back as stored.
  ASSERT_TRUE(importQuestions({bank}, "datajia50", file("t.txt", "（1+2）x3=\n"), false).ok);
  ASSERT_TRUE(exportQuestions({bank}, "datajia50", out2).ok);
  EXPECT_EQ(readFile(out2), "(1+2)×3\n");
  // Refusals: no such table, a folder as the file, a missing folder; nothing is written.
  EXPECT_NE(exportQuestions({bank}, "nosuch", dir / "x.txt").message.find("没有名为"),
            std::string::npos);
  EXPECT_NE(exportQuestions({bank}, "datajia20", dir.path().string()).message.find("是文件夹"),
            std::string::npos);
  EXPECT_FALSE(exportQuestions({bank}, "datajia20", dir / "no/such/x.txt").ok);
  EXPECT_FALSE(fs::exists(dir / "x.txt"));
}

// What morvia-admin prints of a bad file reaches the terminal whole and inert; a UTF-16 file is
// named as one instead of line by line.
TEST_F(BankChangeTest, ImportMessagesShowEveryByteHarmlessly) {
  using namespace std::string_literals;
  const std::string bytes = readFile(bank);
  RunResult r = admin("bank-import " + shellQuote(bank) + " datajia20 " +
                      shellQuote(file("raw.txt", "1+2\x1b]0;HACKED\x07\n4\0+1\n\xB3\xCB\n5+5\n"s)));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\0'), std::string::npos) << r.err;
  for (const char* says : {"第 1 行 “1+2\\x1b]0;HACKED\\x07”：含有不能用的字符“\\x1b”",
                           "第 2 行 “4\\x00+1”：含有不能用的字符“\\x00”",
                           "第 3 行 “\\xb3\\xcb”：不是 UTF-8 文字（请把文件存成 UTF-8 编码）"})
    EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n" << r.err;
  EXPECT_EQ(r.err.find("第 4 行"), std::string::npos) << r.err;

  // "12+7\r\n3×4=\r\n" saved as UTF-16 (little-endian, with its mark).
  const std::string utf16 =
      "\xFF\xFE"
      "1\0"
      "2\0+\0"
      "7\0\r\0\n\0"
      "3\0\xD7\0"
      "4\0=\0\r\0\n\0"s;
  r = admin("bank-import " + shellQuote(bank) + " datajia20 " + shellQuote(file("u16.txt", utf16)));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("是 UTF-16 编码，请把文件存成 UTF-8 编码后再导入；题库未改动。"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("第 "), std::string::npos) << r.err;
  EXPECT_EQ(readFile(bank), bytes);
  EXPECT_FALSE(fs::exists(dir / "Backup"));
}

// A huge file of bad lines is refused with the first hundred named and the rest counted: the
// message stays short whatever the file holds.
TEST_F(BankChangeTest, AHugeFileOfBadLinesGetsAShortMessage) {
  const std::string bytes = readFile(bank);
  std::string text = "1+1\n";
  for (int i = 0; i < 200000; ++i) text += i % 2 ? "a\n" : "\xff\n";
  const RunResult r =
      admin("bank-import " + shellQuote(bank) + " datajia20 " + shellQuote(file("bad.txt", text)));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("中有 200000 行不能导入"), std::string::npos) << r.err.substr(0, 500);
  EXPECT_NE(r.err.find("第 2 行 “\\xff”：不是 UTF-8 文字"), std::string::npos);
  EXPECT_NE(r.err.find("第 101 行 “a”：含有不能用的字符“a”"), std::string::npos);
  EXPECT_EQ(r.err.find("第 102 行"), std::string::npos);
  EXPECT_NE(r.err.find("另有 199900 行也不能导入"), std::string::npos);
  EXPECT_LT(r.err.size(), 20000u);
  EXPECT_EQ(readFile(bank), bytes);
  EXPECT_FALSE(fs::exists(dir / "Backup"));
}

// An export writes through a link to the file it names and keeps that file's permissions; what
// is not a regular file (a folder, a pipe, a link to nothing) is refused and left as it was.
TEST_F(BankChangeTest, ExportWritesThroughALinkAndOnlyOverAFile) {
  const std::string real = file("real.txt", "old\n");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  fs::create_symlink("real.txt", dir / "link.txt");
  RunResult r = admin("bank-export " + shellQuote(bank) + " datajia20 link.txt");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(readFile(real), "10+10\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink("fifo", dir / "to-fifo");
  fs::create_symlink("nowhere.txt", dir / "dangling");
  const std::pair<const char*, const char*> refusals[] = {
      {"folder", "是文件夹"},
      {"fifo", "不是普通文件"},
      {"to-fifo", "不是普通文件"},
      {"dangling", "指向不存在文件的链接"},
  };
  for (const auto& [name, says] : refusals) {
    const Outcome o = exportQuestions({bank}, "datajia20", dir / name);
    EXPECT_FALSE(o.ok) << name;
    EXPECT_NE(o.message.find(says), std::string::npos) << o.message;
  }
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_TRUE(fs::is_symlink(dir / "to-fifo"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_EQ(filesIn(dir.path().string()),
            (std::vector<std::string>{"dangling", "data.db", "fifo", "folder", "link.txt",
                                      "real.txt", "to-fifo"}));
}

TEST_F(BankChangeTest, InfoListsTheSixteenThenOtherTables) {
  {
    questionbank::Database db;
    ASSERT_TRUE(db.open(bank, programBankKey(), true));
    ASSERT_TRUE(db.dropTable("datachu20"));
    ASSERT_TRUE(db.createTable("notes", "id", "data text"));
    ASSERT_TRUE(db.insert("notes", "x"));
    ASSERT_TRUE(db.execute("create table \"odd name\"(a);"));
    // A name that would act on a terminal (colour, clear the screen) if printed as it is.
    ASSERT_TRUE(db.execute("create table \"\x1b[31mred\x1b[2J\"(a);"));
    db.close();
  }
  ASSERT_TRUE(zeroTablePage(bank, "datacheng50", programBankKey(), true));
  const BankInfo i = info({bank});
  ASSERT_TRUE(i.ok) << i.message;
  ASSERT_EQ(i.tables.size(), 19u);
  for (size_t k = 0; k < 16; ++k) {
    EXPECT_EQ(i.tables[k].name, tableName(sixteenTables()[k]));
    EXPECT_TRUE(i.tables[k].ofTheSixteen);
    if (i.tables[k].name != "datachu20" && i.tables[k].name != "datacheng50") {
      EXPECT_EQ(i.tables[k].rows, questionCount(sixteenTables()[k], kSmall)) << i.tables[k].name;
    }
  }
  EXPECT_EQ(i.tables[12].rows, -1);  // datachu20 is missing
  EXPECT_FALSE(i.tables[12].present);
  EXPECT_EQ(i.tables[9].rows, -1);  // datacheng50 does not read
  EXPECT_TRUE(i.tables[9].present);
  EXPECT_EQ(i.tables[16].name, "notes");
  EXPECT_EQ(i.tables[16].rows, 1);
  EXPECT_FALSE(i.tables[16].ofTheSixteen);
  EXPECT_EQ(i.tables[17].name, "odd name");
  EXPECT_EQ(i.tables[17].rows, 0);

  RunResult r = admin("bank-info " + shellQuote(bank));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Each of the sixteen by the name a command takes and as a teacher names it.
  EXPECT_NE(r.out.find("datajia20 "), std::string::npos);
  EXPECT_NE(r.out.find("  加法 20以内\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("datachu20          -  除法 20以内（缺少此表）"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("datacheng50        -  乘法 50以内（无法读取）"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("notes              1  其他表"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\\x1b[31mred\\x1b[2J"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  // Not a bank: a message, no crash.
  writeFile(dir / "junk.db", std::string(4096, 'j'));
  for (const std::string& p : {dir / "junk.db", dir / "none.db", dir.path().string()}) {
    RunResult f = admin("bank-info " + shellQuote(p));
    EXPECT_EQ(f.exitCode, 1) << p;
    EXPECT_NE(f.err.find(p), std::string::npos) << f.err;
  }
}

// Every change leaves a backup that opens with the bank's key, and restoring it brings the bank
// back as it was before that change.
TEST_F(BankChangeTest, EveryChangeLeavesABackupThatRestorePutsBack) {
  std::vector<std::map<std::string, std::vector<std::string>>> states{contentOf(bank)};
  std::vector<std::string> taken;
  auto change = [&](const Outcome& o) {
    ASSERT_TRUE(o.ok) << o.message;
    ASSERT_FALSE(o.backup.empty());
    EXPECT_NE(o.message.find(o.backup), std::string::npos);
    taken.push_back(o.backup);
    states.push_back(contentOf(bank));
  };
  change(importQuestions({bank}, "datajia20", file("a.txt", "1+2\n"), false));
  change(importQuestions({bank}, "datajian20", file("b.txt", "9-8\n"), true));
  change(rebuild({bank}, Rules{Choice::Without, Choice::Any, true, false}));
  RunResult r =
      admin("build-bank " + shellQuote(bank) + " --tens --borrow without --trivial --within-range");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string said = r.out.substr(r.out.find(dir.path().string() + "/Backup/"));
  taken.push_back(said.substr(0, said.find(".db") + 3));
  states.push_back(contentOf(bank));
  // Four changes, four backups, newest first in the list; each the state before its change, and
  // noted as made before it.
  const std::vector<std::string> noted[] = {
      {"向 加法 20以内 导入题目前"},
      {"向 减法 20以内 导入题目前"},
      {"重建题库前（新规则：", "进位：不进位，退位：不限，只用整十数：是", "范围以内：否"},
      {"重建题库前（新规则：", "退位：不退位", "乘法和除法也出带 1 的题：是", "范围以内：是"}};
  const auto list = made();
  ASSERT_EQ(list.size(), 4u);
  const RunResult listed = admin("bank-restore " + shellQuote(bank));
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(list[3 - k].path, taken[k]);
    EXPECT_EQ(contentOf(taken[k]), states[k]) << taken[k];
    const std::string words = noteWords(list[3 - k].note);
    for (const std::string& part : noted[k])
      EXPECT_NE(words.find(part), std::string::npos) << words;
    EXPECT_NE(listed.out.find(taken[k] + "  " + words + "\n"), std::string::npos) << listed.out;
  }
  // Restore each, newest back to oldest: the bank holds that state again, and the restore itself
  // backed up what it replaced.
  for (size_t k = 4; k-- > 0;) {
    RunResult back = admin("bank-restore " + shellQuote(bank) + " " + shellQuote(taken[k]));
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(contentOf(bank), states[k]);
  }
  EXPECT_EQ(made().size(), 8u);
  EXPECT_EQ(contentOf(made()[0].path), states[1]);  // what the last restore replaced
  EXPECT_EQ(noteWords(made()[0].note),
            "用备份 " + fs::path(taken[0]).filename().string() + " 恢复题库前");
  // The backups are keyed: they do not open without a key or with another one.
  questionbank::Database plain;
  EXPECT_FALSE(plain.open(taken[0], "", false));
  EXPECT_FALSE(rowsOf(taken[0], "datajia20", "another key"));
}

// Backups are named by the time in UTC, shown in local time, and listed newest first by the
// moment each name gives, whatever zone they were made or are listed in: two changes a moment
// apart in zones sixteen hours apart, listed from two zones. Among them, an earlier version's
// local-time name is read in the zone of the list, and restores.
TEST_F(BankChangeTest, BackupsKeepTheirOrderAcrossTimeZones) {
  const std::string east = "TZ=CST-8 ", west = "TZ=PST8 ", greenwich = "TZ=UTC0 ";
  std::vector<std::string> taken;
  for (const auto& [zone, table] : {std::pair{east, "datajia20"}, {west, "datajian20"}}) {
    const RunResult r = admin(
        "bank-import data.db " + std::string(table) + " " + shellQuote(file("q.txt", "1+1\n")),
        zone);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string said = r.out.substr(r.out.find(dir.path().string() + "/Backup/"));
    taken.push_back(said.substr(0, said.find(".db") + 3));
  }
  const std::string utcName = dir / "Backup/20200101110000Z.db";
  const std::string localName = dir / "Backup/20200101120000.db";
  for (const std::string& copy : {utcName, localName}) fs::copy_file(taken[0], copy);

  // "when  path  what it was made before" lines of the list that bank-restore gives.
  const auto listed = [&](const std::string& zone) {
    const RunResult r = admin("bank-restore data.db", zone);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
      lines.emplace_back(line.substr(0, 19),
                         line.substr(std::min<size_t>(21, line.size()), line.find("  ", 21) - 21));
    return lines;
  };
  // A UTC name's digits as a time, so many hours later.
  const auto shown = [](const std::string& path, int hours) {
    const std::string d = fs::path(path).filename().string();
    std::tm tm{};
    std::istringstream(d.substr(0, 14)) >> std::get_time(&tm, "%Y%m%d%H%M%S");
    const std::time_t t = timegm(&tm) + hours * 3600;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", gmtime_r(&t, &tm));
    return std::string(text);
  };
  using Lines = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(listed(greenwich), (Lines{{shown(taken[1], 0), taken[1]},
                                      {shown(taken[0], 0), taken[0]},
                                      {"2020-01-01 12:00:00", localName},
                                      {"2020-01-01 11:00:00", utcName}}));
  EXPECT_EQ(listed(east), (Lines{{shown(taken[1], 8), taken[1]},
                                 {shown(taken[0], 8), taken[0]},
                                 {"2020-01-01 19:00:00", utcName},
                                 {"2020-01-01 12:00:00", localName}}));
  const auto before = contentOf(taken[0]);
  const RunResult back = admin("bank-restore data.db " + shellQuote(localName), west);
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(contentOf(bank), before);
}

// morvia-admin backup says where it wrote its copy and whether it is encrypted; a plain copy is
// named as one and is never listed among the backups a bank is restored from.
TEST_F(BankChangeTest, APlainCopyIsNamedAsOneAndNotListedAsABackup) {
  const struct {
    const char* args;
    const char* nameEnds;
    bool keyed;
  } cases[] = {
      {"--timestamp", "Z-plain.db", false},
      {"", "/Backup/newdata.db", false},
      {"--timestamp --rekey", "Z.db", true},
  };
  for (const auto& c : cases) {
    const RunResult r = admin("backup data.db " + std::string(c.args));
    ASSERT_EQ(r.exitCode, 0) << c.args << ": " << r.err;
    const size_t at = r.out.find(dir.path().string() + "/Backup/");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string path = r.out.substr(at, r.out.find(".db", at) + 3 - at);
    EXPECT_TRUE(path.ends_with(c.nameEnds)) << path;
    EXPECT_EQ(r.out.find("没有加密") == std::string::npos, c.keyed) << r.out;
    questionbank::Database plain;
    EXPECT_EQ(plain.open(path, "", false), !c.keyed) << path;
    plain.close();
    EXPECT_EQ(rowsOf(path, "datajia20").has_value(), c.keyed) << path;
  }
  ASSERT_EQ(made().size(), 1u);
  EXPECT_TRUE(made()[0].name.ends_with("Z.db")) << made()[0].name;
}

// A note speaks for its own backup alone: a copy by morvia-admin backup and a return to the
// default bank are noted as such; a backup without a note (an earlier version's), one beside
// another backup's note, and one put in place of a noted file all list as not known.
TEST_F(BankChangeTest, ANoteSpeaksForItsOwnBackupAlone) {
  const RunResult copy = admin("backup data.db --timestamp --rekey");
  ASSERT_EQ(copy.exitCode, 0) << copy.err;
  const Outcome imported = importQuestions({bank}, "datacheng500", file("q.txt", "12×3\n"), false);
  ASSERT_TRUE(imported.ok) << imported.message;
  const std::string copied = made()[1].path;
  const fs::path folder = dir / "Backup";
  // What a return to the default bank notes, through the function it calls.
  const std::string reset = (folder / "20200101100000Z.db").string();
  fs::copy_file(imported.backup, reset);
  ASSERT_TRUE(noteBackup(reset, BackupNote::of(BackupNote::Change::Reset)).ok);
  // An earlier version's backup; one that took a noted name; one beside another's note.
  fs::copy_file(imported.backup, folder / "20200101080000.db");
  const std::string replaced = (folder / "20200101090000Z.db").string();
  fs::copy_file(imported.backup, replaced);
  ASSERT_TRUE(noteBackup(replaced, BackupNote::import("datajia20")).ok);
  ASSERT_TRUE(rebuild({dir / "other.db"}, kSmall).ok);
  fs::copy_file(dir / "other.db", replaced, fs::copy_options::overwrite_existing);
  const std::string borrowed = (folder / "20200101070000Z.db").string();
  ASSERT_TRUE(rebuild({borrowed}, kSmall).ok);
  fs::copy_file(imported.backup + ".note", borrowed + ".note");
  // Notes that are no files: a folder, a FIFO (read without waiting) and a link to nothing. The
  // folder is no place to write a note either; the backup stays all the same.
  std::vector<std::string> oddNotes;
  for (const char* name : {"20200101060000Z.db", "20200101050000Z.db", "20200101040000Z.db"}) {
    oddNotes.push_back((folder / name).string());
    fs::copy_file(imported.backup, folder / name);
  }
  fs::create_directory(oddNotes[0] + ".note");
  ASSERT_EQ(::mkfifo((oddNotes[1] + ".note").c_str(), 0600), 0);
  fs::create_symlink(dir / "nowhere", oddNotes[2] + ".note");
  EXPECT_FALSE(noteBackup(oddNotes[0], BackupNote::of(BackupNote::Change::Reset)).ok);

  std::map<std::string, std::string> expected = {
      {imported.backup, "向 乘法 500以内 导入题目前"},
      {copied, "单独复制的备份（没有改动题库）"},
      {reset, "恢复默认题库前"},
      {(folder / "20200101080000.db").string(), "没有记下是哪次改动前的备份"},
      {replaced, "没有记下是哪次改动前的备份"},
      {borrowed, "没有记下是哪次改动前的备份"},
  };
  const auto list = made();
  ASSERT_EQ(list.size(), expected.size() + oddNotes.size());
  for (const std::string& odd : oddNotes)
    EXPECT_EQ(noteWords(readBackupNote(odd)), "没有记下是哪次改动前的备份") << odd;
  for (const std::string& odd : oddNotes) expected.emplace(odd, "没有记下是哪次改动前的备份");
  for (const BackupFile& b : list) EXPECT_EQ(noteWords(b.note), expected.at(b.path)) << b.path;
}

// A plain copy (morvia-admin backup without --rekey) is put back keyed like the bank, once it is
// found whole; anything else at that path is refused and the bank stays as it was.
TEST_F(BankChangeTest, APlainCopyIsKeyedAsItIsPutBack) {
  const RunResult copied = admin("backup data.db");
  ASSERT_EQ(copied.exitCode, 0) << copied.err;
  const std::string plain = dir / "Backup/newdata.db";
  const auto before = contentOf(bank);
  ASSERT_TRUE(importQuestions({bank}, "datajia20", file("q.txt", "1+1\n"), false).ok);

  // A damaged plain copy, and a plain database that is no bank.
  const std::string damaged = dir / "damaged-plain.db";
  {
    std::string bytes = readFile(plain);
    std::fill_n(bytes.begin() + static_cast<long>(bytes.size() / 2), 64, '\0');
    writeFile(damaged, bytes);
  }
  const std::string other = dir / "other-plain.db";
  {
    questionbank::Database db;
    ASSERT_TRUE(db.create(other));
    ASSERT_TRUE(db.createTable("datajia20", "id", "data text"));
    db.close();
  }
  fs::create_directory(dir / "a folder");
  struct Case {
    std::string file, says;
  };
  const Case refused[] = {
      {damaged, "已损坏"},
      {other, "没有 加法 50以内"},
      {dir / "a folder", "是文件夹"},
  };
  const std::string bytes = readFile(bank);
  for (const Case& c : refused) {
    const RunResult r = admin("bank-restore data.db " + shellQuote(c.file));
    EXPECT_EQ(r.exitCode, 1) << c.file;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(bank), bytes) << c.file;
  }

  // The good copy: the bank holds its questions again, keyed, and the restore's own backup says
  // which file was put back.
  const RunResult back = admin("bank-restore data.db " + shellQuote(plain));
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_NE(back.out.find("没有加密的副本"), std::string::npos) << back.out;
  EXPECT_EQ(contentOf(bank), before);
  questionbank::Database unkeyed;
  EXPECT_FALSE(unkeyed.open(bank, "", false));
  EXPECT_EQ(noteWords(made()[0].note), "用备份 " + plain + " 恢复题库前");
}

// A plain copy the user may not read is refused in words, as an unprivileged user.
TEST_F(BankChangeTest, APlainCopyTheUserMayNotReadIsRefused) {
  const std::string admin = stageFolder() + "/morvia-admin";
  if (!runsAsNobody("test -x " + shellQuote(admin) + " && test -r " + shellQuote(bank)))
    GTEST_SKIP() << "cannot run morvia-admin as user nobody here (not root, or the build folder "
                    "is closed to other users)";
  ASSERT_EQ(this->admin("backup data.db").exitCode, 0);
  const std::string plain = dir / "Backup/newdata.db";
  ASSERT_EQ(fs::status(plain).permissions() & fs::perms::others_read, fs::perms::none);
  const std::string open = dir / "open";
  fs::create_directory(open);
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(open, fs::perms::all);
  fs::copy_file(bank, open + "/data.db");
  fs::permissions(open + "/data.db", fs::perms::all);
  const std::string bytes = readFile(open + "/data.db");
  const RunResult r =
      run("cd " + shellQuote(open) + " && setpriv --reuid=nobody --regid=nogroup --clear-groups " +
          shellQuote(admin) + " bank-restore data.db " + shellQuote(plain));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("没有权限读取"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(open + "/data.db"), bytes);
}

// bank-import and bank-info say when a table holds fewer questions than a sheet needs, naming it
// as a teacher does; a table of a sheet's worth is not named.
TEST_F(BankChangeTest, ATableTooSmallForASheetIsSaid) {
  const struct {
    int questions;
    bool tooFew;
  } cases[] = {{1, true}, {99, true}, {100, false}};
  for (const auto& c : cases) {
    std::string text;
    for (int i = 0; i < c.questions; ++i) text += std::to_string(i) + "+1\n";
    file("q.txt", text);
    const RunResult r = admin("bank-import data.db datajia500 q.txt");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string said = "加法 500以内 只有 " + std::to_string(c.questions) + " 道题";
    EXPECT_EQ(r.out.find(said) != std::string::npos, c.tooFew) << r.out;
    EXPECT_NE(r.out.find("导入 加法 500以内"), std::string::npos) << r.out;
    const RunResult i = admin("bank-info data.db");
    ASSERT_EQ(i.exitCode, 0) << i.err;
    EXPECT_EQ(i.out.find(said) != std::string::npos, c.tooFew) << i.out;
    const ImportOutcome again = importQuestions({bank}, "datajia500", dir / "q.txt", true);
    EXPECT_TRUE(again.ok) << again.message;
    EXPECT_EQ(again.tooFewForASheet, c.tooFew);
    EXPECT_EQ(again.message.find(said) != std::string::npos, c.tooFew) << again.message;
  }
  // A rebuild names every table it leaves too small, with its count: the default rules give few
  // products within 20, and sums within 20 enough.
  const RunResult built = admin("build-bank data.db");
  ASSERT_EQ(built.exitCode, 0) << built.err;
  const Table products{Operation::Multiplication, 20}, sums{Operation::Addition, 20};
  ASSERT_LT(questionCount(products, {}), kSheetQuestions);
  ASSERT_GE(questionCount(sums, {}), kSheetQuestions);
  EXPECT_NE(built.out.find("乘法 20以内（" + std::to_string(questionCount(products, {})) + " 道）"),
            std::string::npos)
      << built.out;
  EXPECT_EQ(built.out.find("加法 20以内（"), std::string::npos) << built.out;
}

// Changes keep only the newest backups, as many as morvia.ini says (30 without it); the oldest by
// the moment their names give go first. Never the one a change has just made, even beside names
// of later moments; never the one a restore reads; never a file that is no backup by its name.
TEST_F(BankChangeTest, ChangesKeepOnlyTheNewestBackups) {
  const fs::path folder = dir / "Backup";
  fs::create_directory(folder);
  const std::string lines = file("q.txt", "1+1\n");
  const auto names = [&] {
    std::vector<std::string> out;
    for (const BackupFile& b : made()) out.push_back(b.name);
    return out;
  };
  // 35 backups by name, a day apart, the older half by earlier versions' local-time names.
  std::vector<std::string> older;
  for (int d = 0; d < 35; ++d) {
    char name[32];
    std::snprintf(name, sizeof name, "20200%d%02d120000%s.db", 1 + d / 28, 1 + d % 28,
                  d < 17 ? "" : "Z");
    older.insert(older.begin(), name);
    writeFile(folder / name, "a backup by its name");
  }
  const std::vector<std::string> others = {
      ".backup.db.new-" + std::to_string(::getppid()) + "-1",  // a live backup's working copy
      "20200101120000Z-plain.db",
      "20200101120000Z.db.txt",
      "2020010112000.db",
      "20200230120000.db",
      "20201301120000Z.db",
      "newdata.db",
      "notes.txt"};
  for (const std::string& name : others) writeFile(folder / name, "no backup");
  fs::create_directory(folder / "20200101130000Z.db");
  const auto othersStay = [&] {
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::is_directory(folder / "20200101130000Z.db"));
  };

  // A removed backup's note goes with it.
  const fs::path oldestNote = folder / (older.back() + ".note");
  writeFile(oldestNote, "a note");
  const Outcome first = importQuestions({bank}, "datajia20", lines, false);
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_FALSE(fs::exists(oldestNote));
  std::vector<std::string> expected{fs::path(first.backup).filename()};
  expected.insert(expected.end(), older.begin(), older.begin() + 29);
  EXPECT_EQ(names(), expected);
  othersStay();

  // Three, by morvia.ini; names of later moments than the change's own backup are there.
  testsupport::ScratchDir program("bankedit-program");
  writeFile(program / "morvia.ini", "[backups]\nkeep=3\n");
  const std::string previousProgram = platform::programFolder();
  platform::setProgramFolder(program.path());
  for (const char* later : {"20990101120000Z.db", "20990102120000Z.db", "20990103120000Z.db"})
    writeFile(folder / later, "a backup by its name");
  const Outcome second = importQuestions({bank}, "datajian20", lines, false);
  ASSERT_TRUE(second.ok) << second.message;
  const std::string secondName = fs::path(second.backup).filename();
  EXPECT_EQ(names(),
            (std::vector<std::string>{"20990103120000Z.db", "20990102120000Z.db", secondName}));
  // Restoring the oldest kept: the restore's own backup makes it the fourth, yet it stays.
  const auto before = contentOf(second.backup);
  const Outcome back = restore({bank}, second.backup);
  platform::setProgramFolder(previousProgram);
  ASSERT_TRUE(back.ok) << back.message;
  EXPECT_EQ(contentOf(bank), before);
  EXPECT_EQ(names(), (std::vector<std::string>{"20990103120000Z.db",
                                               fs::path(back.backup).filename(), secondName}));
  othersStay();
}

TEST_F(BankChangeTest, RestoreRefusesWhatIsNotABackupOfABank) {
  const std::string bytes = readFile(bank);
  // No backups yet: the list says so, in the words of the other bank messages.
  RunResult none = admin("bank-restore " + shellQuote(bank));
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find(dir.path().string() + "/Backup 中没有备份。"), std::string::npos)
      << none.err;
  writeFile(dir / "junk.db", std::string(8192, 'j'));
  const std::string partial = dir / "partial.db";
  ASSERT_TRUE(rebuild({partial}, kSmall).ok);
  {
    questionbank::Database db;
    ASSERT_TRUE(db.open(partial, programBankKey(), true));
    ASSERT_TRUE(db.dropTable("datajian100"));
    db.close();
  }
  struct Case {
    std::string backup, says;
  };
  // A backup whose pages are damaged half way through opens with the key and names every table.
  const std::string damaged = dir / "damaged.db";
  fs::copy_file(bank, damaged);
  {
    std::string bytes = readFile(damaged);
    std::fill_n(bytes.begin() + static_cast<long>(bytes.size() / 2), 64, '\0');
    writeFile(damaged, bytes);
  }
  const Case cases[] = {
      {dir / "junk.db", "不能用题库的密钥打开"},
      {dir / "none.db", "不存在"},
      {partial, "没有 减法 100以内 的题目表"},
      {damaged, "已损坏"},
      {bank, "就是题库本身"},
  };
  for (const auto& c : cases) {
    const Outcome o = restore({bank}, c.backup);
    EXPECT_FALSE(o.ok) << c.backup;
    EXPECT_NE(o.message.find(c.says), std::string::npos) << o.message;
  }
  EXPECT_EQ(readFile(bank), bytes);
  EXPECT_FALSE(fs::exists(dir / "Backup"));
  // A bank that is missing is simply put back: no bank was replaced, none was backed up.
  const std::string elsewhere = dir / "copy.db";
  const Outcome back = restore({elsewhere}, bank);
  ASSERT_TRUE(back.ok) << back.message;
  EXPECT_FALSE(back.restartNeeded);
  EXPECT_TRUE(back.backup.empty());
  EXPECT_EQ(contentOf(elsewhere), contentOf(bank));
}

// A damaged bank, cut short or with a page zeroed: real morvia-admin processes refuse to import
// into it, leaving it as it was, and mend it with a rebuild or a restore from a good backup. The
// damaged file is first kept byte for byte in Backup under a name that says so, which the outcome
// names; the backup list leaves it out and a restore from it is refused.
TEST_F(BankChangeTest, ADamagedBankIsKeptAsItWasThenRebuiltOrRestored) {
  const std::string good = dir / "good.db";
  fs::copy_file(bank, good);
  const auto content = contentOf(bank);
  const std::string lines = file("q.txt", "1+1\n");
  const std::string whole = readFile(bank);
  // Whole pages zeroed, whatever the page size up to 4 KB.
  std::string zeroed = whole;
  std::fill_n(zeroed.begin() + static_cast<long>((whole.size() / 2) & ~std::size_t{4095}), 4096,
              '\0');
  const std::pair<const char*, std::string> damages[] = {
      {"cut short by 3 KB", whole.substr(0, whole.size() - 3 * 1024)},
      {"a page zeroed", zeroed},
  };
  const std::string commands[] = {"build-bank " + shellQuote(bank) + " --tens --trivial",
                                  "bank-restore " + shellQuote(bank) + " " + shellQuote(good)};
  for (const auto& [damage, bytes] : damages)
    for (const std::string& command : commands) {
      SCOPED_TRACE(std::string(damage) + ": " + command);
      fs::remove_all(dir / "Backup");
      writeFile(bank, bytes);
      const RunResult refused =
          admin("bank-import " + shellQuote(bank) + " datajia20 " + shellQuote(lines));
      EXPECT_EQ(refused.exitCode, 1);
      EXPECT_NE(refused.err.find("已损坏"), std::string::npos) << refused.err;
      EXPECT_NE(refused.err.find("不能往里导入题目"), std::string::npos) << refused.err;
      EXPECT_EQ(readFile(bank), bytes);
      EXPECT_FALSE(fs::exists(dir / "Backup"));

      const RunResult mended = admin(command);
      ASSERT_EQ(mended.exitCode, 0) << mended.err;
      EXPECT_EQ(contentOf(bank), content);
      const std::vector<std::string> inBackup = filesIn(dir / "Backup");
      ASSERT_EQ(inBackup.size(), 1u);
      const std::string kept = dir / ("Backup/" + inBackup[0]);
      EXPECT_TRUE(kept.ends_with("-damaged.db")) << kept;
      EXPECT_NE(mended.out.find("原题库已损坏，已原样保存到 " + kept), std::string::npos)
          << mended.out;
      EXPECT_EQ(readFile(kept), bytes);
      EXPECT_TRUE(made().empty());
      const Outcome back = restore({bank}, kept);
      EXPECT_FALSE(back.ok);
      EXPECT_NE(back.message.find("已损坏"), std::string::npos) << back.message;
      EXPECT_EQ(contentOf(bank), content);
    }
}

// A failure at any step of a rebuild, an import or a restore leaves the bank byte for byte as it
// was, and no working file behind.
struct Fault {
  const char* what;
  const char* step;
  long long call;
};

void PrintTo(const Fault& f, std::ostream* out) {
  *out << f.what << " failing at " << f.step << " call " << f.call;
}

class FailingChange : public BankChangeTest, public testing::WithParamInterface<Fault> {};

TEST_P(FailingChange, LeavesTheBankAsItWas) {
  const Fault c = GetParam();
  const std::string lines = file("q.txt", "1+1\n2+2\n3+3\n4+4\n5+5\n");
  const std::string earlier = dir / "earlier.db";
  ASSERT_TRUE(rebuild({earlier}, Rules{Choice::Without, Choice::Without, true, false}).ok);
  const std::string bytes = readFile(bank);
  Outcome o;
  {
    FaultGuard fault(c.step, c.call);
    if (std::string(c.what) == "rebuild")
      o = rebuild({bank}, kSmall);
    else if (std::string(c.what) == "import")
      o = importQuestions({bank}, "datajia20", lines, false);
    else
      o = restore({bank}, earlier);
  }
  EXPECT_FALSE(o.ok);
  EXPECT_TRUE(o.bankUnchanged);
  EXPECT_FALSE(o.restartNeeded);
  EXPECT_NE(o.message.find("题库未改动"), std::string::npos) << o.message;
  EXPECT_EQ(readFile(bank), bytes);
  for (const auto& name : filesIn(dir.path().string()))
    EXPECT_EQ(name.find(".new-"), std::string::npos) << name;
  // Once the fault is gone, the same change goes through.
  if (std::string(c.what) == "rebuild")
    o = rebuild({bank}, kSmall);
  else if (std::string(c.what) == "import")
    o = importQuestions({bank}, "datajia20", lines, false);
  else
    o = restore({bank}, earlier);
  EXPECT_TRUE(o.ok) << o.message;
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingChange,
                         testing::Values(Fault{"rebuild", "insert", 2500},  // about half way
                                         Fault{"rebuild", "backup", 1}, Fault{"rebuild", "sync", 1},
                                         Fault{"rebuild", "rename", 1},
                                         Fault{"import", "insert", 3}, Fault{"import", "copy", 1},
                                         Fault{"import", "backup", 1}, Fault{"import", "sync", 1},
                                         Fault{"import", "rename", 1}, Fault{"restore", "copy", 1},
                                         Fault{"restore", "rename", 1}),
                         [](const testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.what) + "_" + info.param.step;
                         });

// A rebuild reports its progress, and one stopped half way changes nothing.
TEST_F(BankChangeTest, ARebuildReportsProgressAndStopsWhenAsked) {
  const std::string bytes = readFile(bank);
  int reports = 0;
  Outcome stopped = rebuild({bank}, kSmall, [&](int done, int total) {
    ++reports;
    EXPECT_LE(done, total);
    return done < total / 2;
  });
  EXPECT_FALSE(stopped.ok);
  EXPECT_NE(stopped.message.find("题库未改动"), std::string::npos) << stopped.message;
  EXPECT_GT(reports, 2);
  EXPECT_EQ(readFile(bank), bytes);
  int last = 0, total = 0, calls = 0;
  const Outcome whole = rebuild({bank}, kSmall, [&](int d, int t) {
    EXPECT_GE(d, last);
    last = d;
    total = t;
    ++calls;
    return true;
  });
  EXPECT_TRUE(whole.ok) << whole.message;
  EXPECT_EQ(last, total);
  int rows = 0;
  for (const Table& t : sixteenTables()) rows += questionCount(t, kSmall);
  EXPECT_EQ(total, rows);
  EXPECT_GE(calls, rows / 2000);  // a report every 2000 rows at least
}

// A real full disk: the file-size limit of the process stops the writes half way (the signal it
// raises is ignored, so writes fail as on a full disk).
TEST_F(BankChangeTest, AFullDiskInTheMiddleLeavesTheBankAsItWas) {
  // A bank of whole tens, and a rebuild that adds ×1 and ÷1 to it: a small bank, and a new one
  // some 30 KB larger than it.
  ASSERT_TRUE(rebuild({bank}, Rules{Choice::Any, Choice::Any, true, false}).ok);
  const std::string bytes = readFile(bank);
  std::string many;
  for (int a = 1; a <= 200; ++a)
    for (int b = 1; b <= 100; ++b) many += std::to_string(a) + "×" + std::to_string(b) + "\n";
  const std::string lines = file("many.txt", many);
  // The backup and the working copy fit under the limit; what the change adds does not.
  const std::string limit =
      "trap '' XFSZ; prlimit --fsize=" + std::to_string(bytes.size() + 16384) + " ";
  RunResult imp =
      admin("bank-import " + shellQuote(bank) + " datacheng500 " + shellQuote(lines), limit);
  EXPECT_EQ(imp.exitCode, 1) << imp.out;
  EXPECT_NE(imp.err.find("题库未改动"), std::string::npos) << imp.err;
  EXPECT_EQ(readFile(bank), bytes);
  RunResult reb = admin("build-bank " + shellQuote(bank) + " --tens --trivial", limit);
  EXPECT_EQ(reb.exitCode, 1) << reb.out;
  EXPECT_NE(reb.err.find("题库未改动"), std::string::npos) << reb.err;
  EXPECT_EQ(readFile(bank), bytes);
  for (const auto& name : filesIn(dir.path().string()))
    EXPECT_EQ(name.find(".new-"), std::string::npos) << name;
  // Without the limit both go through.
  EXPECT_EQ(
      admin("bank-import " + shellQuote(bank) + " datacheng500 " + shellQuote(lines)).exitCode, 0);
  EXPECT_EQ(rowsOf(bank, "datacheng500")->size(), 20000u);
}

// A program folder whose disk fills up during the backup before a change: the change is refused
// with the bank as it was, and neither the half-made backup nor its journal stays behind.
TEST_F(BankChangeTest, ABackupThatFillsTheDiskLeavesNothingBehind) {
  SmallDisk disk(dir / "small", 5 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string here = disk.path() / "data.db";
  fs::copy_file(bank, here);
  const std::string bytes = readFile(here);
  const std::string lines = file("q.txt", "1+1\n");
  // Leave room for less than half a copy of the bank.
  struct statvfs room {};
  ASSERT_EQ(::statvfs(disk.path().c_str(), &room), 0);
  const unsigned long long free = room.f_bavail * room.f_frsize;
  ASSERT_GT(free, bytes.size());
  writeFile(disk.path() / "filler", std::string(free - bytes.size() / 2, 'f'));
  RunResult r = admin("bank-import data.db datajia20 " + shellQuote(lines),
                      "cd " + shellQuote(disk.path().string()) + " && ");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.err.find("磁盘已满"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(here), bytes);
  EXPECT_EQ(filesIn(disk.path().string()),
            (std::vector<std::string>{"Backup", "data.db", "filler"}));
  EXPECT_EQ(filesIn(disk.path() / "Backup"), std::vector<std::string>{});
}

// A change killed half-way leaves its working copy beside the bank; the next change removes the
// copies of processes that are gone, and only those.
TEST_F(BankChangeTest, TheNextChangeRemovesWorkingCopiesOfKilledChanges) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // its number now names no process
  const std::string dead = ".data.db.new-" + std::to_string(child) + "-1";
  const std::string alive = ".data.db.new-" + std::to_string(::getppid()) + "-1";
  for (const std::string& name :
       {dead, dead + "-journal", dead + "-wal", alive, std::string(".data.db.new-x"),
        ".other.db.new-" + std::to_string(child) + "-1"})
    writeFile(dir / name, "left behind");
  ASSERT_TRUE(importQuestions({bank}, "datajia20", file("q.txt", "1+1\n"), false).ok);
  const auto names = filesIn(dir.path().string());
  EXPECT_EQ(std::count(names.begin(), names.end(), dead), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), dead + "-journal"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), dead + "-wal"), 0);
  std::vector<std::string> kept{
      alive,    ".data.db.new-x", ".other.db.new-" + std::to_string(child) + "-1",
      "Backup", "data.db",        "q.txt"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names, kept);
}

// Backups killed half-way (here by the file-size limit, whose signal ends a process) leave their
// working copies in Backup. The next change, or the next backup, removes those of processes that
// are gone, and those that earlier versions left an hour ago or more; a live process's copy and
// anything else stays.
TEST_F(BankChangeTest, TheNextChangeOrBackupRemovesWhatKilledBackupsLeft) {
  const std::string lines = file("q.txt", "1+1\n");
  const fs::path folder = dir / "Backup";
  const std::string killed =
      "ulimit -c 0; prlimit --fsize=" + std::to_string(fs::file_size(bank) / 2) + " ";
  const std::string backUp = "backup data.db --timestamp --rekey";
  const auto leftBehind = [&] {
    std::vector<std::string> names = filesIn(folder.string());
    for (const BackupFile& b : made()) {
      std::erase(names, b.name);
      std::erase(names, b.name + ".note");
    }
    return names;
  };
  EXPECT_NE(admin(backUp, killed).exitCode, 0);
  EXPECT_NE(admin("bank-import data.db datajia20 q.txt", killed).exitCode, 0);
  ASSERT_FALSE(leftBehind().empty());
  ASSERT_TRUE(made().empty());

  const std::string alive = ".backup.db.new-" + std::to_string(::getppid()) + "-1";
  const std::vector<std::string> kept = {alive, "20200101000001.db.partial", "notes.db.partial"};
  const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::minutes(61);
  for (const char* name : {"20200101000000.db.partial", "newdata.db.partial-journal"}) {
    writeFile(folder / name, "left by an earlier version");
    fs::last_write_time(folder / name, anHourAgo);
  }
  for (const std::string& name : kept) {
    writeFile(folder / name, "kept");
    if (name.starts_with("notes")) fs::last_write_time(folder / name, anHourAgo);
  }
  ASSERT_TRUE(importQuestions({bank}, "datajia20", lines, false).ok);
  ASSERT_EQ(made().size(), 1u);
  EXPECT_EQ(leftBehind(), kept);

  EXPECT_NE(admin(backUp, killed).exitCode, 0);
  ASSERT_NE(leftBehind(), kept);
  const RunResult r = admin(backUp);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(made().size(), 2u);
  EXPECT_EQ(leftBehind(), kept);
}

// Changes started while another is under way wait for it and build on the bank it made: real
// morvia-admin imports into different tables all end up in the bank, each with its own backup.
// They start at staggered moments, from all at once to 0.8 s apart (as a teacher's script may),
// and in one round the third starts once one of the others has put its new bank in place, while
// the other waits for (or already holds) the file that was replaced.
TEST_F(BankChangeTest, ChangesStartedTogetherAllEndUpInTheBank) {
  const char* const tables[] = {"datajia20", "datajian20", "datacheng20"};
  const char* const rounds[] = {"0", "0.05", "0.3", "0.8", "wait -n"};
  size_t backups = 0;
  for (size_t round = 0; round < std::size(rounds); ++round) {
    const std::string pause = rounds[round];
    SCOPED_TRACE("started apart by: " + pause);
    std::vector<std::string> commands, questions;
    for (size_t i = 0; i < std::size(tables); ++i) {
      const std::string n = std::to_string(i);
      questions.push_back(std::to_string(round + 1) + "+" + n);
      commands.push_back("(" + shellQuote(stageFolder() + "/morvia-admin") + " bank-import " +
                         shellQuote(bank) + " " + tables[i] + " " +
                         shellQuote(file(tables[i] + std::string(".txt"), questions[i] + "\n")) +
                         " 2>err" + n + " >/dev/null; echo $? >status" + n + ") & ");
    }
    const std::string gap = pause == "wait -n" ? "" : "sleep " + pause + "; ";
    const std::string script = commands[0] + (gap.empty() ? "sleep 0.1; " : gap) + commands[1] +
                               (gap.empty() ? "wait -n; " : gap) + commands[2] + "wait";
    const RunResult r =
        run("cd " + shellQuote(dir.path().string()) + " && bash -c " + shellQuote(script));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (size_t i = 0; i < std::size(tables); ++i) {
      const std::string n = std::to_string(i);
      EXPECT_EQ(readFile(dir / ("status" + n)), "0\n") << readFile(dir / ("err" + n));
      EXPECT_EQ(rowsOf(bank, tables[i]), std::vector<std::string>{questions[i]}) << tables[i];
    }
    backups += std::size(tables);
    EXPECT_EQ(made().size(), backups);
  }
}

// A change that waited for one bank file and then finds another in its place waits for that one
// too, within the same time, and gives up saying the bank is busy: it never changes a file whose
// writer still holds it.
TEST_F(BankChangeTest, AChangeWaitsForTheFileThatTookTheBanksPlace) {
  const std::string lines = file("q.txt", "1+1\n");
  const std::string next = dir / "next.db";
  ASSERT_TRUE(rebuild({next}, kSmall).ok);
  questionbank::Database first, second;
  ASSERT_TRUE(first.open(bank, programBankKey(), true));
  ASSERT_TRUE(first.execute("BEGIN IMMEDIATE TRANSACTION"));
  ImportOutcome waited;
  std::thread change([&] {
    waited = importQuestions({bank, programBankKey(), 1500}, "datajia20", lines, false);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Another writer puts its bank in place and still holds it when the first lets go.
  ASSERT_TRUE(second.open(next, programBankKey(), true));
  ASSERT_TRUE(second.execute("BEGIN IMMEDIATE TRANSACTION"));
  ASSERT_EQ(::rename(next.c_str(), bank.c_str()), 0);
  const std::string bytes = readFile(bank);
  first.execute("ROLLBACK TRANSACTION");
  first.close();
  change.join();
  EXPECT_FALSE(waited.ok);
  EXPECT_NE(waited.message.find("正被另一个程序占用，等了 1.5 秒"), std::string::npos)
      << waited.message;
  EXPECT_TRUE(readFile(bank) == bytes) << "the bank was changed";
  EXPECT_FALSE(fs::exists(dir / "Backup"));
  second.execute("ROLLBACK TRANSACTION");
  second.close();
  // Once nobody holds it, the same change goes through.
  EXPECT_TRUE(importQuestions({bank}, "datajia20", lines, false).ok);
}

// Root changing a bank that belongs to a user: the bank keeps its owner, group and mode through
// every change, and the backups (and the Backup folder made for them) are the owner's too.
TEST_F(BankChangeTest, ChangesKeepTheBanksOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(::chown(bank.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(::chmod(bank.c_str(), 0640), 0);
  const std::string earlier = dir / "earlier.db";
  ASSERT_TRUE(rebuild({earlier}, kSmall).ok);
  const auto expectTheUsers = [&](const std::string& path, unsigned mode) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_uid, nobody->pw_uid) << path;
    EXPECT_EQ(st.st_gid, nobody->pw_gid) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
  };
  const Outcome changes[] = {
      importQuestions({bank}, "datajia20", file("q.txt", "1+1\n"), false),
      rebuild({bank}, kSmall),
      restore({bank}, earlier),
  };
  for (const Outcome& o : changes) {
    ASSERT_TRUE(o.ok) << o.message;
    expectTheUsers(bank, 0640);
    expectTheUsers(o.backup, 0600);
  }
  expectTheUsers(dir / "Backup", 0755);
}

// Another writer holding the bank: the change waits, then gives up with the bank as it was. A
// reader (the running program) does not stop a change, and keeps reading the bank it opened.
TEST_F(BankChangeTest, ALockedBankIsLeftAloneAndAReaderKeepsItsBank) {
  const std::string lines = file("q.txt", "1+1\n");
  const std::string other = dir / "other.db";
  ASSERT_TRUE(rebuild({other}, kSmall).ok);
  const std::string bytes = readFile(bank);
  // A writer in its transaction (reserved lock), and one committing (exclusive lock).
  for (const char* begin : {"BEGIN IMMEDIATE TRANSACTION", "BEGIN EXCLUSIVE TRANSACTION"}) {
    SCOPED_TRACE(begin);
    questionbank::Database writer;
    ASSERT_TRUE(writer.open(bank, programBankKey(), true));
    ASSERT_TRUE(writer.execute(begin));
    const Bank held{bank, programBankKey(), 300};
    const ImportOutcome o = importQuestions(held, "datajia20", lines, false);
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.message.find("正被另一个程序占用，等了 0.3 秒"), std::string::npos) << o.message;
    const Outcome r = rebuild(held, kSmall);
    EXPECT_NE(r.message.find("正被另一个程序占用"), std::string::npos) << r.message;
    const Outcome back = restore(held, other);
    EXPECT_NE(back.message.find("正被另一个程序占用"), std::string::npos) << back.message;
    ASSERT_TRUE(writer.execute("ROLLBACK TRANSACTION"));
    writer.close();
    EXPECT_EQ(readFile(bank), bytes);
  }
  EXPECT_FALSE(fs::exists(dir / "Backup"));

  // The program reads the way generation does: a statement left open on a table.
  questionbank::Database program;
  ASSERT_TRUE(program.open(bank, programBankKey(), true));
  questionbank::Recordset draw;
  draw.bind(program);
  ASSERT_NE(draw.select("datajia20"), nullptr);
  const std::string first = draw.text("data");
  ASSERT_TRUE(importQuestions({bank}, "datajia20", lines, false).ok);
  EXPECT_EQ(rowsOf(bank, "datajia20"), std::vector<std::string>{"1+1"});
  // The program's connection still reads the rows of the file it opened.
  draw.close();
  ASSERT_NE(draw.select("datajia20"), nullptr);
  EXPECT_EQ(draw.recordCount(), questionCount({Operation::Addition, 20}, kSmall));
  EXPECT_EQ(draw.text("data"), first);
  draw.close();
  program.close();
}

TEST_F(BankChangeTest, HostileBankPathsGetAMessageAndNoChange) {
  const std::string lines = file("q.txt", "1+1\n");
  fs::create_directory(dir / "folder.db");
  fs::create_symlink(dir / "nowhere.db", dir / "dangling.db");
  writeFile(dir / "notabank.db", std::string(8192, 'n'));
  struct Case {
    std::string path, says;
  };
  const Case cases[] = {
      {dir / "folder.db", "是文件夹"},
      {dir / "dangling.db", "指向不存在文件的链接"},
      {dir / "notabank.db", "不能用题库的密钥打开"},
      {dir / "missing.db", "不存在"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ImportOutcome i = importQuestions({c.path}, "datajia20", lines, false);
    EXPECT_FALSE(i.ok);
    EXPECT_NE(i.message.find(c.says), std::string::npos) << i.message;
    if (c.path != dir / "missing.db") {
      const Outcome r = rebuild({c.path}, {});
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    }
  }
  EXPECT_EQ(readFile(dir / "notabank.db"), std::string(8192, 'n'));
  // Said before anything is tried: a missing folder, and a Backup that is a file.
  const Outcome noFolder = changeProblem({dir / "no/such/data.db"});
  EXPECT_FALSE(noFolder.ok);
  EXPECT_NE(noFolder.message.find("不存在"), std::string::npos) << noFolder.message;
  EXPECT_TRUE(changeProblem({bank}).ok);
  writeFile(dir / "Backup", "a file");
  const Outcome backupIsAFile = changeProblem({bank});
  EXPECT_FALSE(backupIsAFile.ok);
  EXPECT_NE(backupIsAFile.message.find("不是文件夹"), std::string::npos) << backupIsAFile.message;
  EXPECT_TRUE(changeProblem({dir / "new.db"}).ok);  // a new bank needs no backup
  const std::string bytes = readFile(bank);
  const ImportOutcome blocked = importQuestions({bank}, "datajia20", lines, false);
  EXPECT_FALSE(blocked.ok);
  EXPECT_NE(blocked.message.find("不是文件夹"), std::string::npos) << blocked.message;
  EXPECT_EQ(readFile(bank), bytes);
  fs::remove(dir / "Backup");
  EXPECT_TRUE(fs::is_directory(dir / "folder.db"));
  EXPECT_FALSE(fs::exists(dir / "Backup"));

  // A bank reached through a link: the file it points at changes, the link stays.
  fs::create_symlink(bank, dir / "link.db");
  ASSERT_TRUE(importQuestions({dir / "link.db"}, "datajia20", lines, false).ok);
  EXPECT_TRUE(fs::is_symlink(dir / "link.db"));
  EXPECT_EQ(rowsOf(bank, "datajia20"), std::vector<std::string>{"1+1"});

  // A folder whose name GBK cannot hold.
  const std::string odd = dir / "jürgen-straße-한";
  fs::create_directory(odd);
  ASSERT_TRUE(platform::setCurrentDirectory(odd));
  const std::string oddBank = odd + "/data.db";
  ASSERT_TRUE(rebuild({oddBank}, kSmall).ok);
  const ImportOutcome i = importQuestions({oddBank}, "datajia20", lines, false);
  ASSERT_TRUE(i.ok) << i.message;
  EXPECT_EQ(i.backup.rfind(odd + "/Backup/", 0), 0u) << i.backup;
  EXPECT_EQ(info({oddBank}).tables[0].rows, 1);
  ASSERT_TRUE(restore({oddBank}, i.backup).ok);
  EXPECT_EQ(info({oddBank}).tables[0].rows, questionCount({Operation::Addition, 20}, kSmall));
}

// A new bank whose folder is missing: a rebuild or a restore makes that folder as any new folder
// is made (the umask applies), and only that one level; never where a file or a link to nothing
// is in the way. A rebuild that stops leaves no folder behind.
TEST_F(BankChangeTest, ANewBanksMissingFolderIsMadeOneLevelOnly) {
  const mode_t umask = ::umask(027);
  const Outcome built = rebuild({dir / "data/data.db"}, kSmall);
  const Outcome restored = restore({dir / "other/data.db"}, bank);
  ::umask(umask);
  ASSERT_TRUE(built.ok) << built.message;
  ASSERT_TRUE(restored.ok) << restored.message;
  for (const char* made : {"data", "other"}) {
    EXPECT_EQ(fs::status(dir / made).permissions(), fs::perms(0750)) << made;
    EXPECT_EQ(contentOf(dir / (std::string(made) + "/data.db")), contentOf(bank)) << made;
  }

  writeFile(dir / "afile", "x");
  fs::create_symlink(dir / "gone", dir / "dangling");
  const std::pair<std::string, std::string> refused[] = {
      {dir / "afile/data.db", "不是文件夹"},
      {dir / "dangling/data.db", "指向不存在文件夹的链接"},
      {dir / "no/such/data.db", "不存在"},
  };
  for (const auto& [path, says] : refused) {
    SCOPED_TRACE(path);
    const Outcome problem = changeProblem({path});
    EXPECT_FALSE(problem.ok);
    EXPECT_NE(problem.message.find(says), std::string::npos) << problem.message;
    const Outcome r = rebuild({path}, kSmall);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(says), std::string::npos) << r.message;
  }
  EXPECT_EQ(readFile(dir / "afile"), "x");
  EXPECT_FALSE(fs::exists(dir / "gone"));
  EXPECT_FALSE(fs::exists(dir / "no"));
  EXPECT_FALSE(rebuild({dir / "stopped/data.db"}, kSmall, [](int, int) { return false; }).ok);
  EXPECT_FALSE(fs::exists(dir / "stopped"));
}

// Folders the user may not write: the bank's own, or the one where backups go. Runs as an
// unprivileged user, since root may write anywhere.
TEST_F(BankChangeTest, FoldersThatMayNotBeWrittenAreSaidPlainly) {
  const std::string admin = stageFolder() + "/morvia-admin";
  if (!runsAsNobody("test -x " + shellQuote(admin) + " && test -r " + shellQuote(bank)))
    GTEST_SKIP() << "cannot run morvia-admin as user nobody here (not root, or the build folder "
                    "is closed to other users)";
  const std::string lines = file("q.txt", "1+1\n");
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const std::string bytes = readFile(bank);
  // The bank's folder (also the current one) is not writable for nobody.
  RunResult r =
      run("cd " + shellQuote(dir.path().string()) +
          " && setpriv --reuid=nobody --regid=nogroup --clear-groups " + shellQuote(admin) +
          " bank-import " + shellQuote(bank) + " datajia20 " + shellQuote(lines));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("没有权限写入"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(bank), bytes);
  // The bank's folder is writable, the current one is not: no backup, so no change.
  const std::string open = dir / "open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  fs::copy_file(bank, open + "/data.db");
  fs::permissions(open + "/data.db", fs::perms::all);
  const std::string openBytes = readFile(open + "/data.db");
  r = run("cd " + shellQuote(dir.path().string()) +
          " && setpriv --reuid=nobody --regid=nogroup --clear-groups " + shellQuote(admin) +
          " bank-import " + shellQuote(open + "/data.db") + " datajia20 " + shellQuote(lines));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("不能备份题库"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(open + "/data.db"), openBytes);
  // Working from the folder the user may write, the change goes through.
  r = run("cd " + shellQuote(open) + " && setpriv --reuid=nobody --regid=nogroup --clear-groups " +
          shellQuote(admin) + " bank-import " + shellQuote(open + "/data.db") + " datajia20 " +
          shellQuote(lines));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(rowsOf(open + "/data.db", "datajia20"), std::vector<std::string>{"1+1"});
}

// Two changes making the same new bank at once: the one that finishes second never replaces the
// first one's bank (a new bank takes no lock, so nothing else keeps them apart), and says so.
TEST_F(BankChangeTest, ANewBankMadeMeanwhileIsNeverReplaced) {
  const std::string fresh = dir / "fresh.db";
  Outcome inner;
  bool madeOnce = false;
  const Outcome outer = rebuild({fresh}, kSmall, [&](int, int) {
    if (!madeOnce) {  // another change makes the same bank while this one writes its copy
      madeOnce = true;
      inner = rebuild({fresh}, Rules{Choice::Any, Choice::Any, true, false});
    }
    return true;
  });
  ASSERT_TRUE(inner.ok) << inner.message;
  EXPECT_FALSE(outer.ok);
  EXPECT_NE(outer.message.find("另一个程序刚刚建好了题库"), std::string::npos) << outer.message;
  // The bank is the one made first: whole tens without ×1.
  EXPECT_EQ(
      info({fresh}).tables[8].rows,
      questionCount({Operation::Multiplication, 20}, Rules{Choice::Any, Choice::Any, true, false}));
  for (const auto& name : filesIn(dir.path().string()))
    EXPECT_EQ(name.find(".new-"), std::string::npos) << name;
}

// A user's own bank, missing until her first change: that change starts from the seed (the
// installed folder's bank), which it only reads, makes her folders for her alone, and backs
// nothing up (there was nothing of hers). A change that fails half-way leaves no folder behind,
// and her bank, once there, is changed like any other, with backups where the bank says.
TEST_F(BankChangeTest, AFirstChangeMakesTheBankFromItsSeedInFoldersOfItsOwn) {
  const auto seed = contentOf(bank);
  const std::string seedBytes = readFile(bank);
  const fs::path data = dir.path() / "home/.local/share/morvia";
  Bank own;
  own.path = (data / "data/data.db").string();
  own.backups = (data / "Backup").string();
  own.seed = bank;
  const std::string lines = file("q.txt", "1+1\n2+2\n");
  {
    FaultGuard fail("rename", 1);
    ImportOutcome in = importQuestions(own, "datajia20", lines, false);
    EXPECT_FALSE(in.ok);
    EXPECT_FALSE(fs::exists(dir.path() / "home")) << in.message;
  }
  ImportOutcome in = importQuestions(own, "datajia20", lines, false);
  ASSERT_TRUE(in.ok) << in.message;
  EXPECT_TRUE(in.backup.empty());
  EXPECT_TRUE(in.restartNeeded);  // a running Morvia still reads the seed
  auto expected = seed;
  expected["datajia20"] = {"1+1", "2+2"};
  EXPECT_EQ(contentOf(own.path), expected);
  EXPECT_EQ(readFile(bank), seedBytes);
  for (const fs::path& made : {data.parent_path().parent_path(), data, data / "data"})
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
  EXPECT_FALSE(fs::exists(data / "Backup"));

  // Her bank now exists: the seed plays no part, and the backup goes to her Backup folder.
  in = importQuestions(own, "datajia20", file("more.txt", "3+3\n"), true);
  ASSERT_TRUE(in.ok) << in.message;
  expected["datajia20"].push_back("3+3");
  EXPECT_EQ(fs::path(in.backup).parent_path(), data / "Backup");
  EXPECT_EQ(readFile(bank), seedBytes);
  EXPECT_FALSE(fs::exists(dir / "Backup"));
  // Removing it backs it up there first.
  const Outcome removed = removeBank(own);
  ASSERT_TRUE(removed.ok) << removed.message;
  EXPECT_FALSE(fs::exists(own.path));
  EXPECT_EQ(contentOf(removed.backup), expected);
  const auto kept = backups(own.backups);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(noteWords(kept[0].note), "恢复默认题库前");
  EXPECT_EQ(noteWords(kept[1].note), "向 加法 20以内 导入题目前");

  // What stands in place of her bank and holds no questions: a link to nothing goes; a folder
  // stays, said in words; neither touches a backup.
  fs::create_symlink(data / "nowhere.db", own.path);
  const Outcome unlinked = removeBank(own);
  EXPECT_TRUE(unlinked.ok) << unlinked.message;
  EXPECT_FALSE(fs::exists(fs::symlink_status(own.path)));
  fs::create_directory(own.path);
  const Outcome folder = removeBank(own);
  EXPECT_FALSE(folder.ok);
  EXPECT_NE(folder.message.find("是文件夹"), std::string::npos) << folder.message;
  EXPECT_TRUE(fs::is_directory(own.path));
  EXPECT_EQ(backups(own.backups).size(), 2u);
}
