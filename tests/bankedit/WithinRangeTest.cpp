// The bank's record of its rules, and the rule for three- and four-operand questions on real
// sheets: banks built by the rebuild, their record read as the program reads it, a real
// generation on the real control, every question checked by a reading written here.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "bankedit/BankEdit.h"
#include "platform/CodePage.h"
#include "platform/Ui.h"
#include "questionbank/Database.h"
#include "questionbank/Recordset.h"
#include "sheetgen/PracticeSheet.h"
#include "sheethost/SheetControl.h"
#include "tests/bankedit/BankFixture.h"
#include "tests/support/App.h"
#include "tests/support/Columns.h"

using namespace bankedit;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

bool allowed(Choice c, bool has) { return c == Choice::Any || (c == Choice::With) == has; }

// What is wrong with a question under the within-range rule, or "" when nothing is. The reading:
// the numbers and signs in a row; the × and ÷ done first, left to right; then + and − left to
// right. Every number, product, quotient, sum and difference within 0…range; every sum and
// difference keeps the carry, borrow and whole-tens rules.
std::string fault(const std::string& utf8, int range, const Rules& rules) {
  if (utf8.empty() || utf8.back() != '=') return "no \"=\" at the end";
  std::vector<long long> numbers;
  std::vector<std::string> signs;
  for (size_t i = 0; i + 1 < utf8.size();) {
    if (std::isdigit(static_cast<unsigned char>(utf8[i]))) {
      size_t end = i;
      while (end < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[end]))) ++end;
      if (end - i > 4) return "a number with too many digits";
      numbers.push_back(std::stoll(utf8.substr(i, end - i)));
      i = end;
      continue;
    }
    for (const char* s : {"+", "-", "×", "÷"})
      if (utf8.compare(i, std::string(s).size(), s) == 0) {
        signs.push_back(s);
        i += std::string(s).size();
        goto next;
      }
    return "an unexpected character";
  next:;
  }
  if (numbers.size() != signs.size() + 1) return "not numbers joined by signs";
  const auto inRange = [range](long long v) { return v >= 0 && v <= range; };
  for (long long n : numbers)
    if (!inRange(n)) return "the number " + std::to_string(n) + " out of range";
  // × and ÷ first.
  std::vector<long long> terms = {numbers[0]};
  std::vector<std::string> plusMinus;
  for (size_t k = 0; k < signs.size(); ++k) {
    const long long b = numbers[k + 1];
    if (signs[k] == "×" || signs[k] == "÷") {
      long long& a = terms.back();
      if (signs[k] == "÷" && (b == 0 || a % b != 0)) return "a division with a remainder";
      // A bank without factors 1 has no ×1, ÷1 or quotient 1 in its steps either.
      if (!rules.trivial && (signs[k] == "×" ? a == 1 || b == 1 : b == 1 || a / b == 1))
        return "a factor, divisor or quotient 1 in a bank without them";
      a = signs[k] == "×" ? a * b : a / b;
      if (!inRange(a)) return "a product out of range";
    } else {
      plusMinus.push_back(signs[k]);
      terms.push_back(b);
    }
  }
  long long v = terms[0];
  for (size_t k = 0; k < plusMinus.size(); ++k) {
    const long long b = terms[k + 1];
    if (rules.tens && (v % 10 != 0 || b % 10 != 0)) return "a step not in whole tens";
    if (plusMinus[k] == "+") {
      if (!allowed(rules.carry, columnCarries(v, b))) return "a sum against the carry rule";
      v += b;
    } else {
      if (!allowed(rules.borrow, columnBorrows(v, b)))
        return "a difference against the borrow rule";
      v -= b;
    }
    if (!inRange(v)) return "an intermediate result " + std::to_string(v) + " out of range";
  }
  return "";
}

// The question's shape: every number written n ("n+n+n×n=").
std::string shape(const std::string& utf8) {
  std::string out;
  for (char c : utf8)
    if (!std::isdigit(static_cast<unsigned char>(c)))
      out += c;
    else if (out.empty() || out.back() != 'n')
      out += 'n';
  return out;
}

class WithinRange : public BankFixture {
 protected:
  QApplication& qt = application();
  QWidget parent;
  sheethost::SheetControl sheet;
  std::string said;  // the last message of a generation

  void SetUp() override {
    BankFixture::SetUp();
    sheet.CreateControl(&parent, 0, 0, 737, 520, 0);
    ASSERT_TRUE(sheet.hasControl());
  }

  // One generation from the bank file as the program makes it: the record read once when the
  // bank is opened, then the draw. The questions in UTF-8; empty when the draw refused.
  std::vector<std::string> sheetOf(const std::string& bank, const std::string& ops, int operands,
                                   int range, std::uint64_t seed = 7) {
    questionbank::Database db;
    EXPECT_TRUE(db.open(bank, programBankKey(), true));
    questionbank::Recordset sets[4];
    sheetgen::RandomSource random;
    random.fixSeed(seed);
    sheetgen::DrawContext context{sheet,
                                  db,
                                  {&sets[0], &sets[1], &sets[2], &sets[3]},
                                  random,
                                  questionbank::readRecord(db).rules};
    // The template is found in the current directory, as in the program folder.
    const std::string here = platform::currentDirectory();
    EXPECT_TRUE(platform::setCurrentDirectory(stageFolder()));
    platform::setMessageHandler(
        [this](const std::string& text, const std::string&) { said = platform::gbkToUtf8(text); });
    const auto options = sheetgen::PracticeOptions::from(
        ops.find('+') != std::string::npos, ops.find('-') != std::string::npos,
        ops.find('x') != std::string::npos, ops.find('/') != std::string::npos, 0, operands - 2,
        std::to_string(range));
    // The draw's queries never read the record: the program read it when it opened the bank.
    std::vector<std::string> statements;
    questionbank::setStatementObserver([&](const std::string& sql) { statements.push_back(sql); });
    std::vector<std::string> out;
    const bool drawn = sheetgen::GenerateSheet(options, context);
    questionbank::setStatementObserver({});
    for (const std::string& sql : statements)
      EXPECT_EQ(sql.find(questionbank::kRecordTable), std::string::npos) << sql;
    if (drawn)
      for (int n = 1; n <= 100; ++n) {
        const sheetgen::CellPos cell = sheetgen::QuestionCell(n);
        out.push_back(platform::gbkToUtf8(sheet.DoGetPageCellString(cell.col, cell.row, 0)));
      }
    platform::setMessageHandler({});
    platform::setCurrentDirectory(here);
    for (auto& rs : sets) rs.close();
    db.close();
    return out;
  }
};

Rules within(Rules r) {
  r.withinRange = true;
  return r;
}

// Every range, every operation mix, 3 and 4 operands, with and without carry and borrow rules:
// each question keeps the rule at every step and ends with "=".
TEST_F(WithinRange, EveryQuestionOfEverySheetKeepsTheRuleAtEveryStep) {
  const std::vector<std::pair<const char*, Rules>> ruleSets = {
      {"any", within({})},
      {"no carry, no borrow", within({Choice::Without, Choice::Without})},
      {"carry and borrow", within({Choice::With, Choice::With})},
      {"no carry, borrow", within({Choice::Without, Choice::With, false, true})},
  };
  const std::vector<std::string> mixes = {"+", "-", "x", "/", "+-", "+x", "-/", "+-x/"};
  int checked = 0, refused = 0;
  for (const auto& [name, rules] : ruleSets) {
    const std::string bank = dir / "data.db";
    ASSERT_TRUE(rebuild({bank}, rules).ok) << name;
    for (int range : questionbank::kRanges)
      for (int operands : {3, 4})
        for (const std::string& ops : mixes) {
          const auto questions = sheetOf(bank, ops, operands, range);
          const std::string where = std::string(name) + ", " + ops + ", " +
                                    std::to_string(operands) + " operands, range " +
                                    std::to_string(range);
          // With carries and borrows at every step, two added numbers after a subtraction's
          // result within 20 cannot both carry and stay within 20: the draw says so instead.
          if (questions.empty()) {
            EXPECT_EQ(rules.carry, Choice::With) << where << ": " << said;
            EXPECT_NE(said.find("出不了题"), std::string::npos) << where << ": " << said;
            ++refused;
            continue;
          }
          for (const std::string& q : questions) {
            ASSERT_EQ(fault(q, range, rules), "") << where << ": " << q;
            ++checked;
          }
        }
  }
  EXPECT_GT(checked, 20000);
  // Only a few sheets are refused, each for the rule: most sheets under carrying rules are drawn.
  std::cout << refused << " of "
            << ruleSets.size() * questionbank::kRanges.size() * 2 * mixes.size()
            << " sheets refused under the rule\n";
  EXPECT_LT(refused, 2 * int(mixes.size()));
}

// The forms' shares on 1000 questions, with the rule and without it, as test output; the rule
// keeps every form that can keep it.
TEST_F(WithinRange, TheFormsStayWhereTheRuleAllows) {
  const std::string plain = dir / "plain.db", ruled = dir / "ruled.db";
  ASSERT_TRUE(rebuild({plain}, {}).ok);
  ASSERT_TRUE(rebuild({ruled}, within({})).ok);
  struct Case {
    const char* ops;
    int operands;
    int range;
  };
  for (const Case& c : {Case{"+-x/", 3, 20}, Case{"+x", 4, 20}, Case{"+", 4, 100},
                        Case{"+-x/", 4, 100}, Case{"-/", 4, 50}}) {
    std::map<std::string, int> without, with;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
      for (const auto& q : sheetOf(plain, c.ops, c.operands, c.range, seed)) ++without[shape(q)];
      for (const auto& q : sheetOf(ruled, c.ops, c.operands, c.range, seed)) ++with[shape(q)];
    }
    std::cout << c.ops << " " << c.operands << " operands, range " << c.range << ":";
    for (const auto& [form, n] : without) {
      std::cout << "  " << form << " " << n / 10.0 << "% → " << with[form] / 10.0 << "%";
      // Every form but the one that cannot fit is still drawn: c + x×y has x from half the
      // range up and y from 2 (the bank has no factor 1), so x×y alone reaches the range. With
      // one row of each table to pick from, two products come only from that form.
      if (form == "n×n+n×n=")
        EXPECT_EQ(with[form], 0) << c.ops;
      else
        EXPECT_GT(with[form], 0) << c.ops << " " << form;
    }
    std::cout << "\n";
    int total = 0;
    for (const auto& [form, n] : with) {
      EXPECT_TRUE(without.count(form)) << "a form the draw never makes: " << form;
      total += n;
    }
    EXPECT_EQ(total, 1000) << c.ops;
  }
}

// A bank the rule leaves no question in is said like an empty one: a message, no sheet.
TEST_F(WithinRange, TablesThatCannotKeepTheRuleGiveNoSheet) {
  const std::string bank = dir / "data.db";
  Rules tens = within({});
  tens.tens = true;
  ASSERT_TRUE(rebuild({bank}, tens).ok);
  // 4 operands, addition only, within 20: c + x + y with x from 10 to 20, in whole tens, makes
  // at least 20 + c.
  EXPECT_TRUE(sheetOf(bank, "+", 4, 20).empty());
  // Within 100 it can: every number and step in whole tens.
  const auto questions = sheetOf(bank, "+", 4, 100);
  ASSERT_EQ(questions.size(), 100u);
  for (const std::string& q : questions) ASSERT_EQ(fault(q, 100, tens), "") << q;
}

// The record: written by a rebuild and kept by the file through a copy, a backup and a restore;
// an import adds its table, a rebuild clears that; an older bank without it is drawn from as
// before and says its rules are unknown.
TEST_F(WithinRange, TheBankRemembersItsRules) {
  const std::string bank = dir / "data.db";
  const Rules first = within({Choice::Without, Choice::Any, false, true});
  ASSERT_TRUE(rebuild({bank}, first).ok);
  BankInfo i = info({bank});
  ASSERT_TRUE(i.ok);
  EXPECT_EQ(i.record, (BankRecord{first, {}}));
  for (const auto& t : i.tables) EXPECT_TRUE(t.ofTheSixteen) << t.name;  // the record is no table

  // An import names its table and keeps the rules.
  writeFile(dir / "mine.txt", "1+1\n2+2\n");
  ASSERT_TRUE(importQuestions({bank}, "datajia50", dir / "mine.txt", false).ok);
  ASSERT_TRUE(importQuestions({bank}, "datachu20", dir / "mine.txt", true).ok);
  const BankRecord imported{first, {{Operation::Addition, 50}, {Operation::Division, 20}}};
  EXPECT_EQ(info({bank}).record, imported);
  RunResult r = admin("bank-info " + shellQuote(bank));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line :
       {"进位：不进位", "退位：不限", "只用整十数：否", "乘法和除法也出带 1 的题：是",
        "多个数的算式得数也在范围以内：是", "自己的题目：加法 50以内、除法 20以内"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.out.find("其他表"), std::string::npos) << r.out;

  // A copy of the file carries it.
  fs::copy_file(bank, dir / "copy.db");
  EXPECT_EQ(info({dir / "copy.db"}).record, imported);
  // A rebuild clears the own tables; restoring the backup it made brings the record back.
  ASSERT_TRUE(admin("build-bank " + shellQuote(bank) + " --borrow with --within-range").exitCode ==
              0);
  EXPECT_EQ(info({bank}).record,
            (BankRecord{Rules{Choice::Any, Choice::With, false, false, true}, {}}));
  const auto list = backups();
  ASSERT_FALSE(list.empty());
  ASSERT_TRUE(restore({bank}, list.front().path).ok);
  EXPECT_EQ(info({bank}).record, imported);

  // An older bank: no record. Its rules are unknown, its sheets drawn as before (sums beyond the
  // range), and an import records its table without inventing rules.
  {
    questionbank::Database db;
    ASSERT_TRUE(db.open(bank, programBankKey(), true));
    ASSERT_TRUE(db.dropTable(questionbank::kRecordTable));
    db.close();
  }
  EXPECT_EQ(info({bank}).record, BankRecord{});
  r = admin("bank-info " + shellQuote(bank));
  EXPECT_NE(r.out.find("规则：未知"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("自己的题目：未知"), std::string::npos) << r.out;
  int beyond = 0;
  for (const std::string& q : sheetOf(bank, "+", 3, 20)) beyond += fault(q, 20, {}) != "";
  EXPECT_GT(beyond, 0);
  ASSERT_TRUE(importQuestions({bank}, "datajian20", dir / "mine.txt", false).ok);
  EXPECT_EQ(info({bank}).record, (BankRecord{std::nullopt, {{Operation::Subtraction, 20}}}));
}

}  // namespace
