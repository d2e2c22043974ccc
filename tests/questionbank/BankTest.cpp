/*
 * Checks the question bank: the sixteen generated tables hold every question their rule allows,
 * each exactly once; the staged bank opens with its key and is read by the sqlcipher shell; a
 * database written by that shell reads back; and the admin tool refuses to overwrite a file and
 * backs up into a Backup folder. fitsRule checks each question against its operation's rule on its
 * own terms, and bankKeyText gives the shell its key text.
 */
#include <algorithm>
#include <filesystem>
#include <set>

#include "bankedit/BankEdit.h"
#include "platform/CodePage.h"
#include "platform/Settings.h"
#include "questionbank/KeyDigest.h"
#include "tests/questionbank/DbFixture.h"

using namespace questionbank;
using namespace testsupport;

namespace {

// Two rounds of deriveKey: the shell takes its key text as it is, while Database::open is given
// text derived once and derives it again.
std::string bankKeyText() { return deriveKey(deriveKey("kop@519RRTMzxu#plm")); }

// Parses "a<op>b" (op one of + - × ÷ in UTF-8) and checks the default rule of its table.
bool fitsRule(const std::string& q, int op, int range) {
  // The index op picks the sign: 0 is +, 1 is -, 2 is × and 3 is ÷. × and ÷ take two bytes each in
  // UTF-8, so the right operand starts at at + size() rather than at + 1.
  static const std::string ops[] = {"+", "-", "×", "÷"};
  auto at = q.find(ops[op]);
  // No sign, or a sign in the first place, means there is no left operand.
  if (at == std::string::npos || at == 0) return false;
  // stoi stops at the first non-digit, so a trailing = after the right operand would not matter.
  int a = std::stoi(q.substr(0, at)), b = std::stoi(q.substr(at + ops[op].size()));
  switch (op) {
    case 0:
      return a >= 1 && b >= 1 && a + b <= range;
    case 1:
      return a <= range && a > b && b >= 1;
    case 2:
      // For products, both factors are at least 2 and one is a single digit: 2×10 fits a range of
      // 20, while 10×10 fits no range below 100.
      return a >= 2 && b >= 2 && std::min(a, b) <= 9 && a * b <= range;
    default:
      // For quotients, 12÷3 passes: the divisor 3 lies in 2..9, 12 % 3 is 0, the quotient 4 is at
      // least 2 and 12 is within range. 9÷9 fails on its quotient of 1.
      return b >= 2 && b <= 9 && a % b == 0 && a / b >= 2 && a <= range;
  }
}

}  // namespace

TEST(BankContent, EveryQuestionFitsItsRuleOnceAndAllAreThere) {
  const auto& tables = bankedit::sixteenTables();
  ASSERT_EQ(tables.size(), 16u);
  EXPECT_EQ(bankedit::tableName(tables[0]), "datajia20");
  EXPECT_EQ(bankedit::tableName(tables[5]), "datajian50");
  EXPECT_EQ(bankedit::tableName(tables[15]), "datachu500");
  std::vector<std::vector<std::string>> content;
  for (int op = 0; op < 4; ++op) {
    for (int r = 0; r < 4; ++r) {
      // Tables run in operation order with four ranges each, so the index is op * 4 + r; index 5
      // is subtraction in the second range.
      const auto& t = tables[static_cast<size_t>(op * 4 + r)];
      content.push_back(bankedit::questions(t, {}));
      const auto& questions = content.back();
      std::set<std::string> seen(questions.begin(), questions.end());
      // A duplicate question would make the set smaller than the list.
      EXPECT_EQ(seen.size(), questions.size()) << bankedit::tableName(t);
      for (const auto& q : questions)
        ASSERT_TRUE(fitsRule(q, op, t.range)) << bankedit::tableName(t) << " " << q;
    }
  }
  // Counts: R(R-1)/2 sums and differences; within 20, 27 products (2×2 … 2×10 and 10×2) and
  // 26 quotients (divisors 2 to 9, quotients 2 and more).
  EXPECT_EQ(content[0].size(), 190u);
  // Indexes 3 and 7 are the widest range of addition and of subtraction: 500 × 499 / 2 = 124750.
  EXPECT_EQ(content[3].size(), 124750u);
  EXPECT_EQ(content[7].size(), 124750u);
  EXPECT_EQ(content[8].size(), 27u);
  EXPECT_EQ(content[12].size(), 26u);
}

TEST_F(DbTest, TheStagedBankOpensWithTheBankKeyAndHoldsSixteenTables) {
  Database bank;
  ASSERT_TRUE(
      bank.open(stageFolder() + "/data/data.db", deriveKey(platform::bankPassPhrase()), true));
  std::vector<std::string> names;
  // The sixteen, and the record of the rules it was built with: the default ones.
  ASSERT_EQ(bank.tableNames(names), 17);
  EXPECT_EQ(std::count(names.begin(), names.end(), questionbank::kRecordTable), 1);
  EXPECT_EQ(questionbank::readRecord(bank), (questionbank::BankRecord{questionbank::Rules{}, {}}));
  Recordset rs;
  rs.bind(bank);
  EXPECT_EQ(rs.countTable("datajian500"), 124750);
  // Even ordered randomly with a limit of 100, the select returns all 26 rows of the smallest
  // division table.
  ASSERT_NE(rs.select("datachu20", std::nullopt, std::nullopt, std::nullopt,
                      std::string("RANDOM()"), std::string("100")),
            nullptr);
  EXPECT_EQ(rs.recordCount(), 26);
  EXPECT_EQ(rs.columnName(0), "id");
  // Question text is stored in GBK and converted to UTF-8 before the rule check.
  EXPECT_TRUE(fitsRule(platform::gbkToUtf8(rs.text("data")), 3, 20));
  rs.close();
  bank.close();

  // The sqlcipher shell reads it with the same key text.
  RunResult r =
      run("sqlcipher " + shellQuote(stageFolder() + "/data/data.db") + " \"PRAGMA key='" +
          bankKeyText() +
          "';\" \"select count(*) from sqlite_master where type='table' and name like 'data%';\"");
  EXPECT_NE(r.out.find("16"), std::string::npos) << r.out << r.err;
}

TEST_F(DbTest, ADatabaseWrittenByTheSqlcipherShellReads) {
  const std::string key = deriveKey("shell phrase");
  RunResult w = run("sqlcipher " + shellQuote(path("shell.db")) + " \"PRAGMA key='" + key +
                    "';\" \"create table q(id integer primary key, data text);\" "
                    "\"insert into q(data) values('3+4'),('口算');\"");
  ASSERT_EQ(w.exitCode, 0) << w.err;
  Database db;
  // Open is given the phrase itself and derives from it the same text the shell was handed.
  ASSERT_TRUE(db.open(path("shell.db"), "shell phrase", true));
  Recordset rs;
  rs.bind(db);
  ASSERT_NE(rs.select("q"), nullptr);
  EXPECT_EQ(rs.text("data"), "3+4");
  ASSERT_TRUE(rs.moveNext());
  // The expectation is the GBK form of the characters the shell stored, so text hands them back in
  // GBK.
  EXPECT_EQ(rs.text("data"), platform::gbk("口算"));
  rs.close();
  db.close();
}

TEST(AdminBank, BuildRefusesAnExistingFileAndBackupLandsInBackup) {
  ScratchDir dir("adminbank");
  writeFile(dir / "exists.db", "keep");
  std::string admin = shellQuote(stageFolder() + "/morvia-admin");
  RunResult r = run(admin + " build-bank " + shellQuote(dir / "exists.db"));
  // Exit code 1 and the unchanged content show that build-bank refused to replace the existing
  // file.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(readFile(dir / "exists.db"), "keep");
  // The command first changes into the scratch folder, because the copy goes into a Backup folder
  // under the current directory.
  RunResult b = run("cd " + shellQuote(dir.path().string()) + " && " + admin + " backup " +
                    shellQuote(stageFolder() + "/data/data.db"));
  EXPECT_EQ(b.exitCode, 0) << b.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "Backup/newdata.db"));
  // Without --rekey the copy is plain.
  Database copy;
  // An empty key with false opens the copy as an unkeyed database.
  EXPECT_TRUE(copy.open(dir / "Backup/newdata.db", "", false));
  copy.close();
}
