#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QWidget>
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "bankedit/BankEdit.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "questionbank/Database.h"
#include "questionbank/Recordset.h"
#include "sheetgen/PracticeSheet.h"
#include "sheetgen/RangeRule.h"
#include "sheethost/SheetControl.h"
#include "tests/app/AppFixture.h"

using namespace sheetgen;
using questionbank::Database;
using questionbank::Recordset;

namespace {

const std::string kTimes = platform::gbk("×");

// The default bank's questions of an operation (0 +, 1 -, 2 ×, 3 ÷) and range, in GBK.
std::vector<std::string> questionsFor(int op, int range) {
  std::vector<std::string> out;
  for (const auto& q : bankedit::questions({static_cast<bankedit::Operation>(op), range}, {}))
    out.push_back(platform::gbk(q));
  return out;
}
const std::string kDivide = platform::gbk("÷");

// An evaluation of a question text written for the tests: numbers, + - × ÷ with the usual
// precedence, an optional "=" at the end.
std::optional<double> evaluate(std::string q) {
  if (!q.empty() && q.back() == '=') q.pop_back();
  std::vector<double> terms;
  std::vector<char> ops;
  size_t i = 0;
  auto number = [&]() -> std::optional<double> {
    size_t start = i;
    while (i < q.size() && std::isdigit(static_cast<unsigned char>(q[i]))) ++i;
    if (start == i) return std::nullopt;
    return std::stod(q.substr(start, i - start));
  };
  auto first = number();
  if (!first) return std::nullopt;
  double product = *first;
  char sign = '+';
  double sum = 0;
  while (i < q.size()) {
    char op;
    if (q.compare(i, kTimes.size(), kTimes) == 0)
      op = '*', i += kTimes.size();
    else if (q.compare(i, kDivide.size(), kDivide) == 0)
      op = '/', i += kDivide.size();
    else if (q[i] == '+' || q[i] == '-')
      op = q[i++];
    else
      return std::nullopt;
    auto n = number();
    if (!n) return std::nullopt;
    if (op == '*')
      product *= *n;
    else if (op == '/')
      product /= *n;
    else {
      sum += sign == '+' ? product : -product;
      sign = op;
      product = *n;
    }
  }
  return sum + (sign == '+' ? product : -product);
}

// A small bank with known rows: every range-20 table full; within 50 a short addition table,
// an empty subtraction table, and no tables for the other two.
void buildBank(Database& bank, const std::string& path) {
  ASSERT_TRUE(bank.create(path));
  for (int op = 0; op < 4; ++op) {
    const std::string table = questionbank::tableName({questionbank::Operation(op), 20});
    ASSERT_TRUE(bank.createTable(table, "id", "data text"));
    bank.beginTransaction();
    for (const auto& q : questionsFor(op, 20)) ASSERT_TRUE(bank.insert(table, q));
    bank.commitTransaction();
  }
  ASSERT_TRUE(bank.createTable("datajia50", "id", "data text"));
  auto fifty = questionsFor(0, 50);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(bank.insert("datajia50", fifty[static_cast<size_t>(i)]));
  ASSERT_TRUE(bank.createTable("datajian50", "id", "data text"));
}

class GenerateTest : public testing::Test {
 protected:
  QApplication& qt = testsupport::application();
  testsupport::ScratchDir dir{"generate"};
  Database bank;
  Recordset sets[4];
  RandomSource random;
  QWidget parent;
  sheethost::SheetControl sheet;
  DrawContext context{sheet, bank, {&sets[0], &sets[1], &sets[2], &sets[3]}, random, std::nullopt};
  std::string previousFolder;
  std::set<std::string> stored[4];
  std::vector<SeenBox> boxes;

  void SetUp() override {
    buildBank(bank, dir / "bank.db");
    for (int op = 0; op < 4; ++op)
      for (const auto& q : questionsFor(op, op == 0 ? 50 : 20)) stored[op].insert(q);
    for (const auto& q : questionsFor(0, 20)) stored[0].insert(q);
    // The template is found in the current directory, as in the program folder.
    previousFolder = platform::currentDirectory();
    ASSERT_TRUE(platform::setCurrentDirectory(testsupport::stageFolder()));
    ASSERT_NE(sheet.CreateControl(&parent, 0, 0, 737, 520, 0), nullptr);
    random.fixSeed(12345);
  }
  void TearDown() override {
    for (auto& rs : sets) rs.close();
    bank.close();
    platform::setCurrentDirectory(previousFolder);
  }

  PracticeOptions opts(std::string ops, int count, int operands, const char* range = "20") {
    return PracticeOptions::from(
        ops.find('+') != std::string::npos, ops.find('-') != std::string::npos,
        ops.find('x') != std::string::npos, ops.find('/') != std::string::npos, count / 100 - 1,
        operands - 2, range);
  }
  bool generate(const PracticeOptions& o) {
    ModalCloser closer(boxes);
    return GenerateSheet(o, context);
  }
  std::string question(int n) {
    CellPos c = QuestionCell(n);
    return sheet.DoGetPageCellString(c.col, c.row, 0);
  }
  bool isStored(const std::string& q, int op = -1) const {
    for (int i = 0; i < 4; ++i)
      if ((op < 0 || op == i) && stored[i].count(q)) return true;
    return false;
  }
  int operationOf(const std::string& q) const {
    for (int i = 0; i < 4; ++i)
      if (stored[i].count(q)) return i;
    return -1;
  }

  // Closes message boxes like a user and remembers them.
  struct ModalCloser {
    explicit ModalCloser(std::vector<SeenBox>& out) : out_(out) {
      timer_.setInterval(5);
      QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          out_.push_back({mb->text(), mb->windowTitle(), mb->icon(), 1, false, {}, {}});
          mb->button(QMessageBox::Ok)->click();
        }
      });
      timer_.start();
    }
    std::vector<SeenBox>& out_;
    QTimer timer_;
  };
};

}  // namespace

TEST(QuestionCell, TellingValues) {
  struct Case {
    int n, col, row;
  };
  const Case cases[] = {{1, 1, 2},    {34, 1, 35},  {35, 4, 2},   {68, 4, 35},   {69, 7, 2},
                        {100, 7, 33}, {101, 1, 38}, {200, 7, 69}, {901, 1, 326}, {1000, 7, 357}};
  for (const auto& c : cases) EXPECT_EQ(QuestionCell(c.n), (CellPos{c.col, c.row})) << c.n;
  EXPECT_EQ(QuestionCell(0), CellPos{});
  EXPECT_EQ(QuestionCell(1001), CellPos{});
  // Every cell is used once, never in the first two rows of a band or in columns 0, 3, 6.
  std::set<std::pair<int, int>> used;
  for (int n = 1; n <= 1000; ++n) {
    CellPos c = QuestionCell(n);
    EXPECT_TRUE(used.insert({c.col, c.row}).second);
    EXPECT_GE(c.row % 36, 2);
    EXPECT_TRUE(c.col == 1 || c.col == 4 || c.col == 7);
  }
}

TEST(QuestionToFormula, ReplacesWholeCharactersOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {platform::gbk("12×3="), "12*3"},
      {"7+5+3=", "7+5+3"},
      {platform::gbk("15+6×4"), "15+6*4"},
      {platform::gbk("12÷3×2="), "12/3*2"},
      {"", ""},
      // "啊林" is B0 A1 C1 D6: the bytes A1 C1 of "×" straddle two characters and stay.
      {platform::gbk("啊林=1"), platform::gbk("啊林1")},
  };
  for (const auto& c : cases) EXPECT_EQ(QuestionToFormula(c.in), c.out) << c.in;
}

// The within-range rule on a teacher's kinds of questions too: brackets first, × and ÷ before +
// and −, every step checked, nothing for a text that is no such question.
TEST(RangeRule, ChecksEveryStepInThePupilsOrder) {
  using questionbank::Choice;
  using questionbank::Rules;
  const Rules any{};
  const Rules noCarry{Choice::Without};
  const Rules borrow{Choice::Any, Choice::With};
  const Rules tens{Choice::Any, Choice::Any, true};
  struct Case {
    const char* question;  // UTF-8
    int range;
    Rules rules;
    std::optional<long long> value;
  };
  const Case cases[] = {
      {"8+10-7=", 20, any, 11},
      {"8+10+17-7=", 20, any, std::nullopt},  // 35 on the way
      {"17-7+13=", 20, any, std::nullopt},    // 23 at the end
      {"3+4×5=", 20, any, std::nullopt},      // 23
      {"2+3×4=", 20, any, 14},
      {"20-3×4+1=", 20, any, 9},
      {"18÷3×2=", 20, any, 12},
      {"7÷2+1=", 20, any, std::nullopt},    // a remainder
      {"(12-5)×2=", 20, any, 14},           // the bracket first
      {"2×(5+6)=", 20, any, std::nullopt},  // 22 inside
      {"30-12=", 20, any, std::nullopt},    // a number beyond the range
      {"5-7+10=", 20, any, std::nullopt},   // below 0 on the way
      {"5+3+11=", 20, noCarry, 19},
      {"6+4+1=", 20, noCarry, std::nullopt},  // 6+4 carries
      {"15-7+1=", 20, borrow, 9},             // the borrow rule is for differences only
      {"13-5-2=", 20, borrow, std::nullopt},  // 8-2 does not borrow
      {"13-5-9+9=", 20, borrow, std::nullopt},
      {"21-3-9=", 50, borrow, 9},
      {"20+30-10=", 100, tens, 40},
      {"20+35=", 100, tens, std::nullopt},
      {"3+4", 20, any, 7},
      {"3++4=", 20, any, std::nullopt},
      {"-3+4=", 20, any, std::nullopt},
      {"(3+4=", 20, any, std::nullopt},
      {"99999999999999999999+1=", 500, any, std::nullopt},
      {"3+4==", 20, any, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sheetgen::RangeRule(c.rules, c.range).value(platform::gbk(c.question)), c.value)
        << c.question << " within " << c.range;
}

TEST_F(GenerateTest, NoOperationTickedIsRefusedWithNothingTouched) {
  sheet.DoSetCellString(1, 2, "before");
  EXPECT_FALSE(generate(opts("", 100, 2)));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("加减乘除必须选择一个！"));
  EXPECT_EQ(boxes[0].title, QStringLiteral("错误信息"));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
  EXPECT_EQ(question(1), "before");  // no template reload
}

TEST_F(GenerateTest, TheDrawQueriesAreExact) {
  std::vector<std::string> sent;
  questionbank::setStatementObserver([&](const std::string& sql) { sent.push_back(sql); });
  ASSERT_TRUE(generate(opts("+x", 300, 2)));
  questionbank::setStatementObserver(nullptr);
  const std::vector<std::string> expected = {
      "select * from datajia20 order by RANDOM() limit 300;", "select count(*)  from datajia20;",
      "select * from datacheng20 order by RANDOM() limit 300;",
      "select count(*)  from datacheng20;"};
  ASSERT_GE(sent.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4), expected);
}

TEST_F(GenerateTest, EachTableIsQueriedOnceAndRunsAgainOnlyWhenItRunsOutBeforeTheSheetEnds) {
  // Rows in the fixture's bank: within 20, addition 190 and multiplication 66; within 50,
  // addition 30, subtraction none, multiplication and division no table.
  struct Case {
    const char* ops;
    int count;
    const char* range;
    std::map<std::string, int> runs;  // draw query → times it ran (1 + restarts)
  };
  const Case cases[] = {
      // Enough rows: one run, also when the sheet uses every row it asked for.
      {"+", 100, "20", {{"datajia20", 1}}},
      {"+", 200, "20", {{"datajia20", 2}}},  // 190 rows: one start-over, at question 191
      // 27 rows: over after questions 27, 54, …, 999; question 1000 starts it a 38th time.
      {"+x", 1000, "20", {{"datajia20", 6}, {"datacheng20", 38}}},
      // 30 rows, 300 questions: the last question takes the last row, and nothing starts over.
      {"+", 300, "50", {{"datajia50", 10}}},
      // An empty table is asked once and never again; a missing table's query does not even
      // prepare, so SQLite never runs it.
      {"+-x/", 100, "50", {{"datajia50", 4}, {"datajian50", 1}}},
  };
  // The count comes from SQLite itself: its statement trace fires whenever a statement starts
  // running, by whatever route (a reset and a new step, or SQLite restarting a finished one).
  void* sqlite = dlopen((platform::programFolder() + "/data.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(sqlite, nullptr) << "the program's data.dll is not loaded";
  using TraceFn = int (*)(unsigned, void*, void*, void*);
  using TraceV2 = int (*)(sqlite3*, unsigned, TraceFn, void*);
  auto traceV2 = reinterpret_cast<TraceV2>(dlsym(sqlite, "sqlite3_trace_v2"));
  ASSERT_NE(traceV2, nullptr);
  constexpr unsigned kTraceStmt = 0x01;  // SQLITE_TRACE_STMT
  std::function<void(const std::string&)> onStart;
  const TraceFn started = [](unsigned, void* context, void*, void* sql) {
    if (sql)
      (*static_cast<std::function<void(const std::string&)>*>(context))(
          static_cast<const char*>(sql));
    return 0;
  };
  for (const auto& c : cases) {
    const PracticeOptions o = opts(c.ops, c.count, 2, c.range);
    std::map<std::string, int> runs, counts;
    onStart = [&](const std::string& sql) {
      for (const auto& op : questionbank::kOperations) {
        const std::string table = op.stem + o.rangeText;
        if (sql ==
            "select * from " + table + " order by RANDOM() limit " + o.questionCountText + ";")
          ++runs[table];
        else if (sql == "select count(*)  from " + table + ";")
          ++counts[table];
      }
    };
    ASSERT_EQ(traceV2(bank.connection(), kTraceStmt, started, &onStart), 0);
    const bool generated = generate(o);
    traceV2(bank.connection(), 0, nullptr, nullptr);
    ASSERT_TRUE(generated) << c.ops << " " << c.count;
    EXPECT_EQ(runs, c.runs) << c.ops << " " << c.count << " within " << c.range;
    for (const auto& [table, n] : c.runs) EXPECT_EQ(counts[table], 1) << table;
    EXPECT_EQ(counts.size(), c.runs.size());
    for (int n = 1; n <= c.count; ++n)
      ASSERT_TRUE(isStored(question(n).substr(0, question(n).size() - 1))) << n;
  }
  dlclose(sqlite);
}

TEST_F(GenerateTest, TwoOperandsAdditionOnly) {
  ASSERT_TRUE(generate(opts("+", 100, 2)));
  EXPECT_EQ(sheet.rows(), 36);
  EXPECT_TRUE(sheet.readOnly());
  std::set<std::string> seen;
  for (int n = 1; n <= 100; ++n) {
    std::string q = question(n);
    ASSERT_EQ(q.back(), '=') << n;
    EXPECT_TRUE(isStored(q.substr(0, q.size() - 1), 0)) << q;
    seen.insert(q);
  }
  EXPECT_EQ(seen.size(), 100u);  // no row used twice
  EXPECT_EQ(sheet.DoGetPageCellString(0, 0, 0), platform::gbk("口算练习"));
}

TEST_F(GenerateTest, ThreeOperandsAddANumberWithinTheRange) {
  for (const char* ops : {"+", "/"}) {
    ASSERT_TRUE(generate(opts(ops, 100, 3)));
    for (int n = 1; n <= 100; ++n) {
      std::string q = question(n);
      ASSERT_EQ(q.back(), '=');
      auto plus = q.rfind('+');
      ASSERT_NE(plus, std::string::npos);
      int r = std::stoi(q.substr(plus + 1));
      EXPECT_GE(r, 1);
      EXPECT_LE(r, 20);
      EXPECT_TRUE(isStored(q.substr(0, plus), ops[0] == '+' ? 0 : 3)) << q;
    }
  }
}

TEST_F(GenerateTest, FourOperandsFollowTheCompositionTable) {
  // Every form ends with "=", as every question a pupil reads does.
  ASSERT_TRUE(generate(opts("+", 100, 4)));
  for (int n = 1; n <= 100; ++n) {
    std::string q = question(n);
    ASSERT_EQ(q.back(), '=') << q;
    q.pop_back();
    auto p2 = q.rfind('+');
    auto p1 = q.rfind('+', p2 - 1);
    int x = std::stoi(q.substr(p1 + 1, p2 - p1 - 1)), y = std::stoi(q.substr(p2 + 1));
    EXPECT_TRUE(x >= 10 && x <= 20 && y >= 1 && y <= 10) << q;
    EXPECT_TRUE(isStored(q.substr(0, p1), 0)) << q;
  }

  ASSERT_TRUE(generate(opts("/", 100, 4)));
  for (int n = 1; n <= 100; ++n) {
    std::string q = question(n);
    ASSERT_EQ(q.back(), '=') << q;
    q.pop_back();
    auto plus = q.find('+');
    ASSERT_NE(plus, std::string::npos);
    EXPECT_EQ(q.substr(0, plus), q.substr(plus + 1)) << q;  // the same question twice
    EXPECT_TRUE(isStored(q.substr(0, plus), 3));
  }

  ASSERT_TRUE(generate(opts("+x", 300, 4)));
  int pairs = 0, products = 0;
  for (int n = 1; n <= 300; ++n) {
    std::string q = question(n);
    ASSERT_EQ(q.back(), '=') << q;
    q.pop_back();
    // a + "+" + b with a from one operation and b from the other, or c + "+" + x + "×" + y.
    bool split = false;
    for (size_t at = q.find('+'); at != std::string::npos; at = q.find('+', at + 1))
      split = split || (operationOf(q.substr(0, at)) >= 0 && operationOf(q.substr(at + 1)) >= 0 &&
                        operationOf(q.substr(0, at)) != operationOf(q.substr(at + 1)));
    if (split) {
      ++pairs;
    } else {
      ++products;
      auto times = q.rfind(kTimes);
      ASSERT_NE(times, std::string::npos) << q;
      auto plus = q.rfind('+', times);
      int x = std::stoi(q.substr(plus + 1, times - plus - 1)),
          y = std::stoi(q.substr(times + kTimes.size()));
      EXPECT_TRUE(x >= 10 && x <= 20 && y >= 1 && y <= 10) << q;
      EXPECT_TRUE(isStored(q.substr(0, plus))) << q;
    }
  }
  EXPECT_GT(pairs, 0);
  EXPECT_GT(products, 0);
}

TEST_F(GenerateTest, SeveralOperationsMixDifferentlyWithEqualShares) {
  std::vector<int> first, second;
  int counts[4] = {0, 0, 0, 0};
  for (std::uint64_t seed : {1u, 2u}) {
    random.fixSeed(seed);
    ASSERT_TRUE(generate(opts("+-", 1000, 2)));
    std::vector<int>& ops = seed == 1 ? first : second;
    for (int n = 1; n <= 1000; ++n) {
      std::string q = question(n);
      int op = operationOf(q.substr(0, q.size() - 1));
      ASSERT_GE(op, 0) << q;
      ops.push_back(op);
      ++counts[op];
    }
  }
  EXPECT_NE(first, second);
  EXPECT_NEAR(counts[0] / 2000.0, 0.5, 0.05);
  EXPECT_NEAR(counts[1] / 2000.0, 0.5, 0.05);
}

TEST_F(GenerateTest, AThousandQuestionsFillTenBandsAndAShorterSheetLeavesNothingBehind) {
  ASSERT_TRUE(generate(opts("+-x/", 1000, 2)));
  EXPECT_EQ(sheet.rows(), 360);
  EXPECT_NE(sheet.DoGetPageCellString(7, 357, 0), "");
  for (int band = 1; band < 10; ++band)
    for (int row : {36 * band, 36 * band + 1})
      for (int col = 0; col < 9; ++col)
        ASSERT_EQ(sheet.DoGetPageCellString(col, row, 0), "") << row;
  // Multiplication and division within 20 hold 27 and 26 rows: they start over, never a bare "=".
  for (int n = 1; n <= 1000; ++n) {
    std::string q = question(n);
    ASSERT_TRUE(isStored(q.substr(0, q.size() - 1))) << n << ": " << q;
  }
  ASSERT_TRUE(generate(opts("+", 300, 2)));
  EXPECT_EQ(sheet.rows(), 108);
  EXPECT_EQ(sheet.DoGetPageCellString(7, 357, 0), "");
  EXPECT_EQ(question(301), "");
}

TEST_F(GenerateTest, EmptyAndMissingTablesGiveNoCandidatesAndNoRowsAtAllSaysSo) {
  // Within 50: addition has 30 rows, subtraction none, the others no table at all.
  ASSERT_TRUE(generate(opts("+-x/", 100, 2, "50")));
  for (int n = 1; n <= 100; ++n) {
    std::string q = question(n);
    ASSERT_TRUE(isStored(q.substr(0, q.size() - 1), 0)) << q;
  }
  EXPECT_TRUE(boxes.empty());
  ASSERT_FALSE(generate(opts("-x", 100, 2, "50")));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("题目数据库中没有可用的题目！"));
  EXPECT_EQ(question(1), "");
}

TEST_F(GenerateTest, TheAnswerKeyFillsAndClearsExactlyTheQuestionsAnswers) {
  AnswerKey key;
  ASSERT_TRUE(generate(opts("+-x/", 100, 4)));
  key.Toggle(sheet, 100);
  EXPECT_TRUE(key.answersShown());
  EXPECT_TRUE(sheet.readOnly());
  for (int n = 1; n <= 100; ++n) {
    CellPos c = QuestionCell(n);
    auto expected = evaluate(question(n));
    ASSERT_TRUE(expected) << question(n);
    std::string shown = sheet.DoGetPageCellValue(c.col + 1, c.row, 0);
    EXPECT_EQ(std::stod(shown), *expected) << question(n);
    std::string formula =
        sheet.call("DoGetFormula", gscell::MemberKind::Method, {c.col + 1, c.row}).text();
    EXPECT_EQ(formula.find_first_of("=", 1), std::string::npos);
    EXPECT_EQ(formula, "=" + QuestionToFormula(question(n)));
  }
  // Nothing else got a formula: answer columns of rows 34 and 35 of column 8, and the band rows.
  for (int row : {0, 1, 34, 35})
    EXPECT_EQ(sheet.call("DoGetFormula", gscell::MemberKind::Method, {8, row}).text(), "") << row;
  key.Toggle(sheet, 100);
  EXPECT_FALSE(key.answersShown());
  for (int n = 1; n <= 100; ++n) {
    CellPos c = QuestionCell(n);
    EXPECT_EQ(sheet.DoGetPageCellValue(c.col + 1, c.row, 0), "");
    EXPECT_NE(question(n), "");
  }
}

// A restored bank may hold a question megabytes long. Each question drawn from it shows as any
// text too long for its cell: its beginning, cut with "…", in the sheet and on paper; the sheet
// never carries the megabytes, and the answer key gives no number for what it cannot show.
TEST_F(GenerateTest, AQuestionLongerThanItsCellIsShownCutWithAnEllipsis) {
  std::string row;
  while (row.size() < (5u << 20)) row += "12+";
  ASSERT_TRUE(bank.createTable("datajia100", "id", "data text"));
  ASSERT_TRUE(bank.insert("datajia100", row));
  ASSERT_TRUE(generate(opts("+", 100, 2, "100")));
  EXPECT_TRUE(boxes.empty());
  const std::string ellipsis = platform::gbk("…");
  for (int n = 1; n <= 100; ++n) {
    const std::string q = question(n);
    ASSERT_TRUE(q.ends_with(ellipsis + "=")) << n << ": " << q.substr(0, 100);
    const std::string start = q.substr(0, q.size() - ellipsis.size() - 1);
    EXPECT_GT(start.size(), 100u) << n;  // more than its cell can show
    EXPECT_LT(start.size(), 1000u) << n;
    EXPECT_TRUE(row.starts_with(start)) << n;
  }

  ASSERT_TRUE(sheet.DoPrintEx(dir / "long.pdf"));
  const std::string paper = testsupport::pdfText(dir / "long.pdf");
  const std::regex cut(R"((12\+){8,}1?2?\+?…)");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(paper.begin(), paper.end(), cut), std::sregex_iterator()),
      100)
      << paper;

  AnswerKey key;
  key.Toggle(sheet, 100);
  for (int n = 1; n <= 100; ++n) {
    const CellPos c = QuestionCell(n);
    EXPECT_TRUE(sheet.DoGetPageCellValue(c.col + 1, c.row, 0).starts_with("#")) << n;
  }
}

TEST_F(GenerateTest, TheAnswerKeyFollowsTheCountInTheBox) {
  AnswerKey key;
  ASSERT_TRUE(generate(opts("+", 100, 2)));
  key.Toggle(sheet, 200);  // the box says 200, the sheet holds 100
  EXPECT_TRUE(key.answersShown());
  EXPECT_NE(sheet.DoGetPageCellValue(8, 33, 0), "");
  EXPECT_EQ(sheet.rows(), 36);

  {
    ModalCloser closer(boxes);
    ASSERT_TRUE(GenerateSheet(opts("+", 100, 2), context, &key));  // wipes the key shown
  }
  EXPECT_EQ(sheet.DoGetPageCellValue(2, 2, 0), "");
  EXPECT_FALSE(key.answersShown());
  key.Toggle(sheet, 100);  // the first click fills
  EXPECT_TRUE(key.answersShown());
  EXPECT_NE(sheet.DoGetPageCellValue(2, 2, 0), "");

  ASSERT_TRUE(generate(opts("+", 200, 2)));
  AnswerKey fresh;
  fresh.Toggle(sheet, 200);
  fresh.Toggle(sheet, 100);  // clears 1..100 only
  EXPECT_EQ(sheet.DoGetPageCellValue(2, 2, 0), "");
  EXPECT_NE(sheet.DoGetPageCellValue(2, 38, 0), "");  // question 101's answer stays
  EXPECT_FALSE(fresh.answersShown());
}

TEST_F(GenerateTest, AClickDuringAGenerationIsIgnored) {
  // The record sets let window messages through: a timer standing for a click fires mid-draw.
  int reentered = 0, answerClicks = 0;
  AnswerKey key;
  QTimer click;
  click.setInterval(0);
  QObject::connect(&click, &QTimer::timeout, [&] {
    if (!generationRunning()) return;
    ++answerClicks;
    key.Toggle(sheet, 100);
    if (GenerateSheet(opts("-", 100, 2), context)) ++reentered;
  });
  click.start();
  ASSERT_TRUE(generate(opts("+", 1000, 2)));
  click.stop();
  EXPECT_GT(answerClicks, 0);
  EXPECT_EQ(reentered, 0);
  EXPECT_FALSE(key.answersShown());
  for (int n = 1; n <= 1000; ++n)
    ASSERT_TRUE(isStored(question(n).substr(0, question(n).size() - 1), 0));
}

namespace {

// The practice's right answer is what the answer key shows beside the question, for every form
// (2, 3 and 4 operands) and every mix of operations.
TEST_F(GenerateTest, TheRightAnswerIsWhatTheAnswerKeyShows) {
  int compared = 0;
  for (int operands = 2; operands <= 4; ++operands)
    for (int mix = 1; mix < 16; ++mix) {
      std::string ops;
      for (int op = 0; op < 4; ++op)
        if (mix & (1 << op)) ops += "+-x/"[op];
      SCOPED_TRACE(ops + " " + std::to_string(operands));
      ASSERT_TRUE(generate(opts(ops, 100, operands)));
      AnswerKey key;
      key.Toggle(sheet, 100);
      for (int n = 1; n <= 100; ++n) {
        const CellPos c = QuestionCell(n);
        const std::string shown = sheet.DoGetPageCellValue(c.col + 1, c.row, 0);
        ASSERT_FALSE(shown.empty()) << question(n);
        EXPECT_EQ(AnswerOf(question(n)).toStdString(), platform::gbkToUtf8(shown)) << question(n);
        ++compared;
      }
    }
  EXPECT_EQ(compared, 3 * 15 * 100);
}

// A practice's draw: the count asked for (any, not only a sheet's), from the ticked tables, in
// the sheet's forms; without a sheet, and refused with the sheet's words.
TEST_F(GenerateTest, ADrawWithoutASheetGivesTheCountAskedFor) {
  BankSource source = context.source();
  for (int count : {1, 10, 20, 30, 50, 100}) {
    PracticeOptions o = opts("+-", 100, 2);
    o.questionCount = count;
    o.questionCountText = std::to_string(count);
    const Draw draw = DrawQuestions(o, source);
    EXPECT_TRUE(draw.problem.isEmpty()) << draw.problem.toStdString();
    ASSERT_EQ(draw.questions.size(), static_cast<size_t>(count));
    for (const std::string& q : draw.questions) {
      ASSERT_EQ(q.back(), '=');
      EXPECT_TRUE(isStored(q.substr(0, q.size() - 1), 0) || isStored(q.substr(0, q.size() - 1), 1))
          << q;
    }
    // The tables hold more rows than the draw needs: no question twice.
    EXPECT_EQ(std::set<std::string>(draw.questions.begin(), draw.questions.end()).size(),
                draw.questions.size());
  }
  PracticeOptions none = opts("+", 100, 2);
  none.addition = false;
  const Draw refused = DrawQuestions(none, source);
  EXPECT_TRUE(refused.questions.empty());
  EXPECT_EQ(refused.problem.toStdString(), "加减乘除必须选择一个！");
  EXPECT_TRUE(boxes.empty());  // said to the caller, not in a box
}

}  // namespace
