// The rules of the bank, checked row by row in real bank files against a digit-by-digit reading
// written here, and the table counts computed here by formulas of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "bankedit/BankEdit.h"
#include "platform/CodePage.h"
#include "questionbank/Database.h"
#include "questionbank/Recordset.h"
#include "tests/bankedit/BankFixture.h"
#include "tests/support/Columns.h"

using namespace bankedit;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using questionbank::kOperations;
using questionbank::kRanges;


bool accepts(Choice c, bool has) {
  return c == Choice::Any || (c == Choice::With && has) || (c == Choice::Without && !has);
}

// Whether (a, b) belongs in the table of operation `op` and range `r` under the rules.
bool belongs(int op, int r, int a, int b, const Rules& rules) {
  const bool tens = a % 10 == 0 && b % 10 == 0;
  const int least = rules.trivial ? 1 : 2;
  switch (op) {
    case 0:
      return a >= 1 && b >= 1 && a + b <= r && (!rules.tens || tens) &&
             accepts(rules.carry, columnCarries(a, b));
    case 1:
      return b >= 1 && b < a && a <= r && (!rules.tens || tens) &&
             accepts(rules.borrow, columnBorrows(a, b));
    case 2:
      return a >= least && b >= least && (a <= 9 || b <= 9) && a * b <= r;
    default:
      return b >= least && b <= 9 && a <= r && a % b == 0 && a / b >= least;
  }
}

// Reads "a<sign>b": two decimal numbers without sign, spaces or leading zeros.
bool parse(const std::string& q, const std::string& sign, int& a, int& b) {
  const size_t at = q.find(sign);
  if (at == std::string::npos) return false;
  const std::string left = q.substr(0, at), right = q.substr(at + sign.size());
  for (const std::string& s : {left, right}) {
    if (s.empty() || s.size() > 3 || s[0] == '0') return false;
    if (s.find_first_not_of("0123456789") != std::string::npos) return false;
  }
  a = std::stoi(left);
  b = std::stoi(right);
  return true;
}

// The counts of the default bank, by formulas: n(n-1)/2 sums and differences; products and
// quotients by their one-digit factor.
int defaultCount(int op, int r) {
  int n = 0;
  switch (op) {
    case 0:
    case 1:
      return r * (r - 1) / 2;
    case 2:  // a ≤ 9 with any b ≥ 2, then a ≥ 10 with b ≤ 9
      for (int a = 2; a <= 9; ++a) n += std::max(0, r / a - 1);
      for (int b = 2; b <= 9; ++b) n += std::max(0, r / b - 9);
      return n;
    default:  // divisor b, quotient 2 … r/b
      for (int b = 2; b <= 9; ++b) n += std::max(0, r / b - 1);
      return n;
  }
}

// Every row of every table of the bank at `path`, in UTF-8, by table name.
std::map<std::string, std::vector<std::string>> readBank(const std::string& path) {
  std::map<std::string, std::vector<std::string>> out;
  questionbank::Database db;
  EXPECT_TRUE(db.open(path, programBankKey(), true)) << path;
  for (int op = 0; op < 4; ++op)
    for (int r : kRanges) {
      const std::string table = kOperations[size_t(op)].stem + std::to_string(r);
      questionbank::Recordset rs;
      rs.bind(db);
      std::vector<std::string>& rows = out[table];
      if (!rs.select(table, std::string("data"))) continue;
      if (rs.rowIndex() == 0) {
        do rows.push_back(platform::gbkToUtf8(rs.text("data")));
        while (rs.moveNext());
      }
      rs.close();
    }
  db.close();
  return out;
}

std::string describe(const Rules& r) {
  const char* c[] = {"any", "with", "without"};
  return std::string("carry ") + c[static_cast<int>(r.carry)] + ", borrow " +
         c[static_cast<int>(r.borrow)] + (r.tens ? ", tens" : "") + (r.trivial ? ", trivial" : "");
}

}  // namespace

namespace bankedit {
void PrintTo(const Rules& rules, std::ostream* out) { *out << describe(rules); }
}  // namespace bankedit

TEST(BankRulesCheck, TheDigitByDigitReadingItself) {
  EXPECT_TRUE(columnCarries(15, 5));
  EXPECT_TRUE(columnCarries(50, 50));
  EXPECT_TRUE(columnCarries(91, 9));
  EXPECT_FALSE(columnCarries(12, 7));
  EXPECT_FALSE(columnCarries(100, 399));
  EXPECT_TRUE(columnBorrows(100, 10));
  EXPECT_TRUE(columnBorrows(31, 9));
  EXPECT_FALSE(columnBorrows(55, 22));
  EXPECT_FALSE(columnBorrows(500, 400));
  EXPECT_EQ(defaultCount(2, 20), 27);  // 2×2…2×10, 3×2…3×6, 4×2…4×5, 5×2…5×4, 6×2…6×3,
                                       // 7×2, 8×2, 9×2, 10×2
}

// Every row of every table of real banks fits the rules, no row is missing, none is repeated;
// the default bank has the counts computed above. The default rules' bank is the staged one
// (built by morvia-admin build-bank), so that the largest bank is read here, not built again.
class RealBank : public BankFixture, public testing::WithParamInterface<Rules> {};

TEST_P(RealBank, EveryRowFollowsItsRulesExactly) {
  const Rules rules = GetParam();
  {
    SCOPED_TRACE(describe(rules));
    std::string path = stageFolder() + "/data/data.db";
    if (!(rules == Rules{})) {
      path = dir / "bank.db";
      const Outcome made = rebuild({path}, rules);
      ASSERT_TRUE(made.ok) << made.message;
      EXPECT_TRUE(made.backup.empty());  // a new bank needs no backup
    }
    const auto bank = readBank(path);
    for (int op = 0; op < 4; ++op) {
      for (int r : kRanges) {
        const std::string table = kOperations[size_t(op)].stem + std::to_string(r);
        const auto& rows = bank.at(table);
        std::set<std::pair<int, int>> seen;
        for (const std::string& q : rows) {
          int a = 0, b = 0;
          ASSERT_TRUE(parse(q, kOperations[size_t(op)].sign, a, b)) << table << ": " << q;
          ASSERT_TRUE(belongs(op, r, a, b, rules)) << table << ": " << q;
          ASSERT_TRUE(seen.insert({a, b}).second) << table << " repeats " << q;
        }
        // Nothing that belongs is missing: count every pair that belongs.
        int belonging = 0;
        for (int a = 1; a <= r; ++a)
          for (int b = 1; b <= r; ++b) belonging += belongs(op, r, a, b, rules);
        EXPECT_EQ(static_cast<int>(seen.size()), belonging) << table;
        EXPECT_GT(belonging, 0) << table;
        if (rules == Rules{}) {
          EXPECT_EQ(belonging, defaultCount(op, r)) << table;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RuleSets, RealBank,
                         testing::Values(Rules{}, Rules{Choice::With, Choice::Without, false, true},
                                         Rules{Choice::Without, Choice::With, false, false},
                                         Rules{Choice::Without, Choice::Without, true, false},
                                         Rules{Choice::Any, Choice::Any, true, true}),
                         [](const testing::TestParamInfo<Rules>& info) {
                           std::string name;
                           for (char c : describe(info.param))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

// All 36 combinations of the rules: the questions and counts the library gives (and so the
// preview) agree with the reading here, and a combination leaving a table empty names it.
TEST(BankRules, EveryCombinationAgreesAndEmptyTablesAreNamed) {
  int refused = 0;
  std::map<std::tuple<int, int, int, int, bool, bool>, int> counted;
  for (Choice carry : {Choice::Any, Choice::With, Choice::Without})
    for (Choice borrow : {Choice::Any, Choice::With, Choice::Without})
      for (bool tens : {false, true})
        for (bool trivial : {false, true}) {
          const Rules rules{carry, borrow, tens, trivial};
          SCOPED_TRACE(describe(rules));
          const Preview p = preview(rules, 4);
          ASSERT_EQ(p.tables.size(), questionbank::kTableCount);
          std::vector<std::string> empty;
          for (size_t i = 0; i < questionbank::kTableCount; ++i) {
            const int op = static_cast<int>(i / kRanges.size()), r = kRanges[i % kRanges.size()];
            const Table t{static_cast<Operation>(op), r};
            const auto qs = questions(t, rules);
            // Each operation reads only its own rules: count once per table and those rules.
            const auto key = std::make_tuple(op, r, op == 0 ? static_cast<int>(carry) : 0,
                                             op == 1 ? static_cast<int>(borrow) : 0, op < 2 && tens,
                                             op >= 2 && trivial);
            if (!counted.count(key)) {
              int n = 0;
              for (int a = 1; a <= r; ++a)
                for (int b = 1; b <= r; ++b) n += belongs(op, r, a, b, rules);
              counted[key] = n;
            }
            const int belonging = counted[key];
            EXPECT_EQ(static_cast<int>(qs.size()), belonging) << tableName(t);
            EXPECT_EQ(p.tables[i].table, t);
            EXPECT_EQ(p.tables[i].rows, belonging);
            EXPECT_EQ(questionCount(t, rules), belonging);
            EXPECT_EQ(p.tables[i].samples.size(), static_cast<size_t>(std::min(belonging, 4)));
            for (const auto& s : p.tables[i].samples)
              EXPECT_NE(std::find(qs.begin(), qs.end(), s), qs.end()) << s;
            if (belonging == 0) empty.push_back(questionbank::tableWords(t));
          }
          if (empty.empty()) {
            EXPECT_EQ(p.problem, "");
          } else {
            ++refused;
            for (const auto& name : empty) EXPECT_NE(p.problem.find(name), std::string::npos);
          }
        }
  EXPECT_GT(refused, 0);
}

TEST(BankRules, PreviewSamplesSpreadOverTheTable) {
  const Preview p = preview({}, 3);
  EXPECT_EQ(p.tables[0].samples, (std::vector<std::string>{"1+1", "6+10", "19+1"}));
  EXPECT_EQ(p.tables[8].samples.front(), "2×2");
  EXPECT_EQ(p.tables[8].samples.back(), "10×2");
  EXPECT_EQ(p.tables[12].samples.front(), "4÷2");
  EXPECT_EQ(p.tables[12].samples.back(), "20÷5");
}

// The command line: options map onto the rules; a rule leaving a table empty is refused naming
// it, with nothing written (no file, no backup; an existing bank byte for byte the same).
TEST_F(BankFixture, BuildBankOptionsAndRefusals) {
  const std::string bank = dir / "cli.db";
  RunResult r =
      admin("build-bank " + shellQuote(bank) + " --carry without --borrow with --trivial");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const BankInfo made = info({bank});
  ASSERT_TRUE(made.ok) << made.message;
  const Rules rules{Choice::Without, Choice::With, false, true};
  for (size_t i = 0; i < 16; ++i)
    EXPECT_EQ(made.tables[i].rows, questionCount(sixteenTables()[i], rules)) << made.tables[i].name;

  const std::string before = readFile(bank);
  struct Case {
    std::string args;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"--tens --carry with", {"加法 20以内", "加法 50以内"}},
      {"--tens --borrow with", {"减法 20以内", "减法 50以内"}},
      {"--carry maybe", {"--carry 只能是 any、with 或 without"}},
      {"--borrow", {"--borrow 后面要跟一个值"}},
      {"--colour red", {"build-bank 要一个参数 OUT"}},
  };
  for (const auto& c : cases) {
    for (const std::string& target : {bank, dir / "new.db"}) {
      RunResult f = admin("build-bank " + shellQuote(target) + " " + c.args);
      EXPECT_EQ(f.exitCode, 1) << c.args;
      for (const auto& name : c.names)
        EXPECT_NE(f.err.find(name), std::string::npos) << c.args << ": " << f.err;
    }
    EXPECT_EQ(readFile(bank), before) << c.args;
    EXPECT_FALSE(fs::exists(dir / "new.db")) << c.args;
    EXPECT_FALSE(fs::exists(dir / "Backup")) << c.args;
  }
}
