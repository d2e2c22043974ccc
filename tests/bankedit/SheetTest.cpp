// A teacher's questions and the sheet: the tidying and the checks, the checker's verdicts and
// values against the real sheet control's, and an imported table drawn by a real generation.
#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "bankedit/BankEdit.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "questionbank/Database.h"
#include "questionbank/Recordset.h"
#include "sheetgen/PracticeSheet.h"
#include "sheethost/SheetControl.h"
#include "tests/bankedit/BankFixture.h"
#include "tests/support/App.h"

using namespace bankedit;
using namespace testsupport;

TEST(QuestionTidying, TheWaysATeacherTypes) {
  struct Case {
    const char* line;
    const char* tidied;
    double value;
  };
  const Case cases[] = {
      {"３＋４＝", "3+4", 7},
      {" 12 x 3 = ", "12×3", 36},
      {"12X3", "12×3", 36},
      {"12*3=", "12×3", 36},
      {"12＊3", "12×3", 36},
      {"18/3", "18÷3", 6},
      {"18／3", "18÷3", 6},
      {"（２＋３）×４", "(2+3)×4", 20},
      {"７－２", "7-2", 5},
      {"\t1 0 0\u3000- 1 ", "100-1", 99},
      {"9÷3=", "9÷3", 3},
      {"1+2×3", "1+2×3", 7},
      {"8÷4÷2", "8÷4÷2", 1},
      {"2×(3+4)×5", "2×(3+4)×5", 70},
      {"7÷2", "7÷2", 3.5},
      {"-3+5", "-3+5", 2},  // a sign, as the sheet reads it
      {"10-(-2)", "10-(-2)", 12},
      {"12345678901234567890", "12345678901234567890", 12345678901234567890.0},
      {"((((1))))+(2)", "((((1))))+(2)", 3},
  };
  for (const auto& c : cases) {
    const std::string t = tidyQuestion(c.line);
    EXPECT_EQ(t, c.tidied) << c.line;
    EXPECT_EQ(questionProblem(t), "") << c.line;
    EXPECT_EQ(questionValue(t), c.value) << c.line;
  }
}

TEST(QuestionTidying, RefusedQuestionsSayWhy) {
  struct Case {
    const char* line;
    const char* reason;
  };
  const Case cases[] = {
      {"3+", "算式不完整"},
      {"5÷0", "除数是 0，无法计算"},
      {"5÷(2-2)", "除数是 0，无法计算"},
      {"0÷0", "除数是 0，无法计算"},
      {"abc", "含有不能用的字符“a”"},
      {"3+a", "含有不能用的字符“a”"},
      {"1.5+2", "含有不能用的字符“.”"},
      {"2^3", "含有不能用的字符“^”"},
      {"123456789012345678901", "超过 20 个字符（有 21 个）"},
      {"1+2+3+4+5+6+7+8+9+10+1", "超过 20 个字符（有 22 个）"},
      {"3+4==", "“=”只能写在末尾，且只写一个"},
      {"=3+4", "“=”只能写在末尾，且只写一个"},
      {"=", "没有算式"},
      {"(1+2", "括号不配对：缺少“)”"},
      {"1+2)", "括号不配对：多了“)”"},
      {"()", "“)”的位置不对"},
      {"3(4)", "“(”的位置不对"},
      {"×3", "“×”的位置不对"},
      {"3××4", "“×”的位置不对"},
  };
  for (const auto& c : cases) {
    const std::string t = tidyQuestion(c.line);
    EXPECT_EQ(questionProblem(t), c.reason) << c.line;
    EXPECT_FALSE(questionValue(t)) << c.line;
  }
  // Lines of a file: numbers count every line, blank ones too; repeats are kept once.
  const CheckedLines lines = checkLines("\xEF\xBB\xBF 1+1\r\n\r\n3+\n1 + 1 =\n２×３\n\xC3\x28\n");
  EXPECT_EQ(lines.questions, (std::vector<std::string>{"1+1", "2×3"}));
  EXPECT_EQ(lines.emptyLines, 1);
  EXPECT_EQ(lines.repeated, 1);
  ASSERT_EQ(lines.problems.size(), 2u);
  EXPECT_EQ(lines.problems[0].line, 3);
  EXPECT_EQ(lines.problems[1].line, 6);
  EXPECT_EQ(lines.problems[1].text, "\\xc3(");  // the byte that is not UTF-8, as an escape
  EXPECT_NE(lines.problems[1].reason.find("UTF-8"), std::string::npos);
}

// Whatever ends its lines (LF, CR LF, or a lone CR as old Mac editors save), a file gives the
// same questions, blank lines and bad lines, numbered alike.
TEST(QuestionTidying, EveryKindOfLineEndGivesTheSameLines) {
  const std::pair<const char*, std::string> files[] = {
      {"LF", "1+2\n3+4\n\n5+6\n7+\n"},
      {"CR LF", "1+2\r\n3+4\r\n\r\n5+6\r\n7+\r\n"},
      {"CR", "1+2\r3+4\r\r5+6\r7+\r"},
      {"mixed, no last end", "1+2\r3+4\r\n\n5+6\r7+"},
  };
  for (const auto& [kind, text] : files) {
    const CheckedLines lines = checkLines(text);
    EXPECT_EQ(lines.questions, (std::vector<std::string>{"1+2", "3+4", "5+6"})) << kind;
    EXPECT_EQ(lines.emptyLines, 1) << kind;
    ASSERT_EQ(lines.problems.size(), 1u) << kind;
    EXPECT_EQ(lines.problems[0].line, 5) << kind;
    EXPECT_EQ(lines.problems[0].text, "7+") << kind;
  }
  // CR CR LF is a line end and then a blank line.
  EXPECT_EQ(checkLines("1+2\r\r\n3+4").emptyLines, 1);
}

// The first hundred bad lines are listed, the rest counted; good lines are all kept.
TEST(QuestionTidying, BadLinesPastAHundredAreCounted) {
  struct Case {
    int bad;
    size_t listed;
    int more;
  };
  const Case cases[] = {{99, 99, 0}, {100, 100, 0}, {101, 100, 1}, {5000, 100, 4900}};
  for (const auto& c : cases) {
    std::string text;
    for (int i = 1; i <= c.bad; ++i) text += std::to_string(i) + "+\n" + std::to_string(i) + "+1\n";
    const CheckedLines lines = checkLines(text);
    ASSERT_EQ(lines.problems.size(), c.listed) << c.bad;
    EXPECT_EQ(lines.moreProblems, c.more) << c.bad;
    EXPECT_EQ(lines.questions.size(), static_cast<size_t>(c.bad)) << c.bad;
    EXPECT_EQ(lines.problems.back().line, 2 * static_cast<int>(c.listed) - 1) << c.bad;
    EXPECT_EQ(lines.problems.back().text, std::to_string(c.listed) + "+") << c.bad;
  }
}

// A bad line is quoted so that it shows and does nothing: a NUL does not cut the message, control
// characters do not reach the terminal, bytes that are not UTF-8 are written out.
TEST(QuestionTidying, BadLinesAreQuotedVisiblyAndHarmlessly) {
  using namespace std::string_literals;
  struct Case {
    std::string line, text, reason;
  };
  const Case cases[] = {
      {"1+2\x1b]0;HACKED\x07", "1+2\\x1b]0;HACKED\\x07", "含有不能用的字符“\\x1b”"},
      {"1+2\0"
       "9"s,
       "1+2\\x009", "含有不能用的字符“\\x00”"},
      {"\xC4\xE3\xBA\xC3", "\\xc4\\xe3\\xba\\xc3", "不是 UTF-8 文字（请把文件存成 UTF-8 编码）"},
      {"3\u202E+4", "3\\u202e+4", "含有不能用的字符“\\u202e”"},
      {"3\u0085+4", "3\\u0085+4", "含有不能用的字符“\\u0085”"},
      {"5÷0\x7f", "5÷0\\x7f", "含有不能用的字符“\\x7f”"},
  };
  for (const auto& c : cases) {
    const CheckedLines lines = checkLines(c.line + "\n");
    ASSERT_EQ(lines.problems.size(), 1u) << c.text;
    EXPECT_EQ(lines.problems[0].text, c.text);
    EXPECT_EQ(lines.problems[0].reason, c.reason) << c.text;
  }
  // A long line is cut at 40 characters, an escape counting as one.
  const CheckedLines longLine = checkLines(std::string(50, '\x01'));
  ASSERT_EQ(longLine.problems.size(), 1u);
  EXPECT_EQ(longLine.problems[0].text, [] {
    std::string s;
    for (int k = 0; k < 40; ++k) s += "\\x01";
    return s + "…";
  }());
}

// A text's bytes in UTF-16 of one byte order.
std::string utf16(std::u16string_view text, bool littleEndian) {
  std::string out;
  for (char16_t u : text) {
    const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
    out += littleEndian ? std::string{low, high} : std::string{high, low};
  }
  return out;
}

// A UTF-16 file (either byte order, with or without its mark) is said to be one, once. Without a
// mark, NULs alone do not make one: a UTF-8 file padded with NULs is read line by line.
TEST(QuestionTidying, OnlyTextThatReadsAsUtf16IsCalledUtf16) {
  struct Case {
    const char* what;
    std::string text;
    bool utf16;
    std::vector<std::string> questions;
    std::vector<int> badLines;
  };
  const std::string oddLength = utf16(u"1+2\n", true).substr(0, 7);
  // A lone surrogate read either way: U+00D8 read in the other byte order is one too.
  const std::u16string loneSurrogate = u"1+\xD800\u00D8\n";
  const Case cases[] = {
      {"LE with its mark", utf16(u"\uFEFF1+2\r\n", true), true, {}, {}},
      {"BE with its mark", utf16(u"\uFEFF1+2\n", false), true, {}, {}},
      {"LE, no mark", utf16(u"1+2\n3×4\n", true), true, {}, {}},
      {"BE, no mark", utf16(u"1+2\n3×4\n", false), true, {}, {}},
      {"UTF-8, mostly NUL", "1+2\n" + std::string(100, '\0') + "\n3+4", false, {"1+2", "3+4"}, {2}},
      {"UTF-8, NUL-padded line", "1+2" + std::string(8, '\0') + "\n3+4\n", false, {"3+4"}, {1}},
      {"odd length", oddLength, false, {}, {1}},
      {"a lone surrogate", utf16(loneSurrogate, true), false, {}, {1, 2}},
  };
  for (const auto& c : cases) {
    const CheckedLines lines = checkLines(c.text);
    EXPECT_EQ(lines.fileProblem.find("UTF-16") != std::string::npos, c.utf16) << c.what;
    EXPECT_EQ(lines.questions, c.questions) << c.what;
    std::vector<int> bad;
    for (const auto& p : lines.problems) bad.push_back(p.line);
    EXPECT_EQ(bad, c.badLines) << c.what;
  }
  EXPECT_EQ(checkLines(cases[4].text).problems[0].reason, "含有不能用的字符“\\x00”");
  EXPECT_EQ(checkLines("1+2\n3+4\n").fileProblem, "");
}

class SheetCheck : public BankFixture {
 protected:
  QApplication& qt = application();
  QWidget parent;
  sheethost::SheetControl sheet;

  void SetUp() override {
    BankFixture::SetUp();
    sheet.CreateControl(&parent, 0, 0, 737, 520, 0);
    ASSERT_TRUE(sheet.hasControl());
  }

  // What a cell of the sheet shows for the answer formula of a question (UTF-8).
  std::string shown(const std::string& question) {
    sheet.DoSetFormula(0, 0, sheetgen::QuestionToFormula(platform::gbk(question)));
    return sheet.DoGetPageCellValue(0, 0, 0);
  }
};

// Every text over the question characters: the checker accepts exactly what the sheet computes,
// with the sheet's value. Fixed cases, random strings and random well-formed expressions.
TEST_F(SheetCheck, TheCheckerAgreesWithTheSheetControl) {
  sheet.setRows(10);
  sheet.setCols(10);
  std::vector<std::string> texts = {"3+",
                                    "5÷0",
                                    "5÷(3-3)",
                                    "1+2)",
                                    "(1+2",
                                    "()",
                                    "-3",
                                    "+3",
                                    "--3",
                                    "3--3",
                                    "3+-3",
                                    "3×-3",
                                    "-(2)",
                                    "7÷2",
                                    "1÷3",
                                    "2÷3×3",
                                    "0÷5",
                                    "10-20",
                                    "99999999999999999999",
                                    "(((7)))",
                                    "3(4)",
                                    ")3(",
                                    "×",
                                    "÷5",
                                    "5÷",
                                    "1+2×3-4÷2"};
  std::mt19937 rng(20261212);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> atoms = {"0", "1", "2", "7", "9", "12", "100",
                                          "+", "-", "×", "÷", "(", ")"};
  for (int i = 0; i < 1500; ++i) {
    std::string t;
    for (int k = pick(9) + 1; k > 0; --k) t += atoms[static_cast<size_t>(pick(13))];
    texts.push_back(t);
  }
  std::function<std::string(int)> expr = [&](int depth) -> std::string {
    std::string number = std::to_string(pick(4) == 0 ? 0 : pick(120));
    if (depth > 2 || pick(3) == 0) return pick(8) == 0 ? "-" + number : number;
    const char* ops[] = {"+", "-", "×", "÷"};
    std::string left = expr(depth + 1), right = expr(depth + 1);
    std::string e = left + ops[pick(4)] + right;
    return pick(3) == 0 ? "(" + e + ")" : e;
  };
  for (int i = 0; i < 1500; ++i) texts.push_back(expr(0));
  int accepted = 0, refused = 0;
  for (const std::string& t : texts) {
    if (t.empty()) continue;
    const std::optional<double> mine = questionValue(t);
    const std::string problem = questionProblem(t);
    if (problem.find("超过") != std::string::npos)
      continue;  // length is the cell's, not the sheet's
    const std::string s = shown(t);
    char* end = nullptr;
    const double theirs = std::strtod(s.c_str(), &end);
    const bool sheetComputes = !s.empty() && end == s.c_str() + s.size();
    ASSERT_EQ(mine.has_value(), sheetComputes) << t << " shows " << s << "; checker: " << problem;
    EXPECT_EQ(problem.empty(), mine.has_value()) << t;
    if (mine) {
      ++accepted;
      EXPECT_NEAR(theirs, *mine, std::max(1e-6, std::fabs(*mine) * 1e-9)) << t << " shows " << s;
    } else {
      ++refused;
    }
  }
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 1000);
}

// An imported table drawn by a real generation: every question on the sheet is one of the
// teacher's, and the answer key computes each.
TEST_F(SheetCheck, AnImportedTableIsWhatAGenerationDraws) {
  const std::string bank = dir / "data.db";
  // Only the imported table is drawn: the smallest bank the rules make (whole tens) will do.
  ASSERT_TRUE(rebuild({bank}, Rules{Choice::Any, Choice::Any, true, true}).ok);
  std::map<std::string, double> teacher;  // the stored question and its value
  std::string file;
  for (int i = 1; i <= 120; ++i) {
    const int a = i % 9 + 2, b = i % 7 + 1, c = i;
    switch (i % 4) {
      case 0:  // typed with a Chinese input method
        file += "（" + std::to_string(a) + "＋" + std::to_string(b) + "）x" + std::to_string(c) +
                "＝\n";
        teacher["(" + std::to_string(a) + "+" + std::to_string(b) + ")×" + std::to_string(c)] =
            (a + b) * c;
        break;
      case 1:
        file +=
            std::to_string(a * b) + " / " + std::to_string(b) + " + " + std::to_string(c) + " =\n";
        teacher[std::to_string(a * b) + "÷" + std::to_string(b) + "+" + std::to_string(c)] = a + c;
        break;
      case 2:
        file += std::to_string(c + 50) + "-(" + std::to_string(a) + "+" + std::to_string(b) + ")\n";
        teacher[std::to_string(c + 50) + "-(" + std::to_string(a) + "+" + std::to_string(b) + ")"] =
            c + 50 - (a + b);
        break;
      default:
        file += std::to_string(c) + "*" + std::to_string(a) + "-" + std::to_string(b) + "\n";
        teacher[std::to_string(c) + "×" + std::to_string(a) + "-" + std::to_string(b)] = c * a - b;
        break;
    }
  }
  ASSERT_EQ(teacher.size(), 120u);
  writeFile(dir / "mine.txt", file);
  const ImportOutcome imported = importQuestions({bank}, "datajia20", dir / "mine.txt", false);
  ASSERT_TRUE(imported.ok) << imported.message;
  ASSERT_EQ(imported.added, 120);

  questionbank::Database db;
  ASSERT_TRUE(db.open(bank, programBankKey(), true));
  questionbank::Recordset sets[4];
  sheetgen::RandomSource random;
  sheetgen::DrawContext context{
      sheet, db, {&sets[0], &sets[1], &sets[2], &sets[3]}, random, std::nullopt};
  // The template is found in the current directory, as in the program folder.
  ASSERT_TRUE(platform::setCurrentDirectory(stageFolder()));
  const auto options = sheetgen::PracticeOptions::from(true, false, false, false, 0, 0, "20");
  ASSERT_TRUE(sheetgen::GenerateSheet(options, context));
  sheetgen::AnswerKey key;
  key.Toggle(sheet, 100);
  std::set<std::string> drawn;
  for (int n = 1; n <= 100; ++n) {
    const sheetgen::CellPos cell = sheetgen::QuestionCell(n);
    const std::string q = platform::gbkToUtf8(sheet.DoGetPageCellString(cell.col, cell.row, 0));
    ASSERT_GE(q.size(), 2u);
    ASSERT_EQ(q.back(), '=') << q;
    const std::string stored = q.substr(0, q.size() - 1);
    ASSERT_TRUE(teacher.count(stored)) << "not the teacher's: " << q;
    drawn.insert(stored);
    const std::string answer = sheet.DoGetPageCellValue(cell.col + 1, cell.row, 0);
    EXPECT_EQ(answer, std::to_string(static_cast<long long>(teacher[stored]))) << q;
  }
  EXPECT_EQ(drawn.size(), 100u);  // 100 different rows of the 120
  for (auto& rs : sets) rs.close();
  db.close();
}
