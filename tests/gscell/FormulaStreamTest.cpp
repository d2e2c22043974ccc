#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "gscell/Formula.h"
#include "gscell/WorkbookStream.h"

using namespace gscell;

TEST(Formula, EvaluatesArithmeticWithPrecedence) {
  struct Case {
    const char* formula;
    const char* shown;
  };
  const Case cases[] = {
      {"15+6*4", "39"},
      {"(15+6)*4", "84"},
      {"12/3", "4"},
      {"7/3", "2.333333"},
      {"1/8", "0.125"},
      {"-5+2", "-3"},
      {"--5", "5"},
      {"+5", "5"},
      {" 2 * ( 3 + 4 ) ", "14"},
      {"0.1+0.2", "0.3"},
      {"10-20", "-10"},
      {"2.50*2", "5"},
      {"1/0", "#DIV/0!"},
      {"5/(3-3)", "#DIV/0!"},
      {"", "#ERROR"},
      {"1+", "#ERROR"},
      {"abc", "#ERROR"},
      {"(1+2", "#ERROR"},
      {"1+2)", "#ERROR"},
      {"3×4", "#ERROR"},
      {"1e5", "#ERROR"},
      {"..5", "#ERROR"},
      {"100000*100000", "10000000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(evaluateFormula(QString::fromUtf8(c.formula)), c.shown) << c.formula;
}

// Where and why a text fails, as the question checker tells a teacher: the first fault from the
// left, at the character that cannot stand there (blanks skipped) or at the end of a text that
// ends too soon.
TEST(Formula, SaysWhereAndWhyATextFails) {
  struct Case {
    const char* formula;
    FormulaFault fault;
    qsizetype position;
  };
  const Case cases[] = {
      {"", FormulaFault::Incomplete, 0},
      {"1+", FormulaFault::Incomplete, 2},
      {"1 +  ", FormulaFault::Incomplete, 5},
      {"2*(3+", FormulaFault::Incomplete, 5},
      {"(1+2", FormulaFault::Unclosed, 4},
      {"((1)+2 ", FormulaFault::Unclosed, 7},
      {"1+2)", FormulaFault::Unopened, 3},
      {"(1))+(2", FormulaFault::Unopened, 3},
      {"()", FormulaFault::Misplaced, 1},
      {"3(4)", FormulaFault::Misplaced, 1},
      {"1 +  * 2", FormulaFault::Misplaced, 5},
      {"1+2 3", FormulaFault::Misplaced, 4},
      {"(1 2)", FormulaFault::Misplaced, 3},
      {"abc", FormulaFault::Misplaced, 0},
      {"3×4", FormulaFault::Misplaced, 1},
      {"..5", FormulaFault::Misplaced, 0},
      {"1e5", FormulaFault::Misplaced, 1},
      {"8/2/0", FormulaFault::DivisionByZero, 3},
      {"5/(3-3)+(", FormulaFault::DivisionByZero, 1},  // the first fault is the one told
      {"1/0+)", FormulaFault::DivisionByZero, 1},
      {"1+)/0", FormulaFault::Misplaced, 2},
      {"0.1 - (1/0", FormulaFault::DivisionByZero, 8},
  };
  for (const auto& c : cases) {
    const Evaluation e = evaluate(QString::fromUtf8(c.formula));
    EXPECT_EQ(e.fault, c.fault) << c.formula;
    EXPECT_EQ(e.position, c.position) << c.formula;
    EXPECT_FALSE(e.value) << c.formula;
  }
  const QString huge = QString(400, u'9');
  EXPECT_EQ(evaluate("1+" + huge).fault, FormulaFault::NumberRange);
  EXPECT_EQ(evaluate("1+" + huge).position, 2);
  EXPECT_EQ(evaluate("2-0." + QString(400, u'0') + "1").fault, FormulaFault::NumberRange);
  // 10^300 squared is a double's infinity: the value is not finite, though every number is.
  const QString big = "1" + QString(300, u'0');
  EXPECT_EQ(evaluate(big + "*" + big).fault, FormulaFault::NotFinite);
  EXPECT_EQ(evaluate(big + "*" + big + "/" + big).fault, FormulaFault::NotFinite);
  EXPECT_EQ(evaluate(QString(300, u'(') + "1" + QString(300, u')')).fault, FormulaFault::TooDeep);
  const Evaluation fine = evaluate(" (2 + 3) * 4 ");
  EXPECT_EQ(fine.fault, FormulaFault::None);
  EXPECT_EQ(fine.value, 20.0);
}

// Whole numbers without decimals, others with six decimals (six significant digits below 1),
// scientific notation below 0.0001 and from 10^15, never a different number.
TEST(Formula, ShowsValuesAsTheGeneralFormatDoes) {
  struct Case {
    const char* formula;
    const char* shown;
  };
  const Case cases[] = {
      {"1234567899/10", "123456789.9"},
      {"2000000001/2", "1000000000.5"},
      {"-2000000001/2", "-1000000000.5"},
      {"1/3000000", "3.33333E-07"},
      {"-1/3000000", "-3.33333E-07"},
      {"1/3", "0.333333"},
      {"2/3", "0.666667"},
      {"-2/3", "-0.666667"},
      {"0.1+0.2", "0.3"},
      {"0.1*3-0.3", "5.55112E-17"},  // the double's own error, shown, not hidden as 0
      {"1000/3", "333.333333"},
      {"1/3000", "0.000333333"},
      {"1/10000", "0.0001"},
      {"1/100000", "1E-05"},
      {"0.0000999999999", "0.0001"},  // rounds up into the plain range
      {"999999999999999", "999999999999999"},
      {"1000000000000000", "1E+15"},
      {"999999999999999.9", "1E+15"},  // rounds up into scientific notation
      {"123456789*10000000", "1.23457E+15"},
      {"-1000000000000000*1000", "-1E+18"},
      {"10000000000000.5", "10000000000000.5"},
      {"12345678901234.567", "12345678901234.6"},  // fifteen significant digits at most
      {"1.0000005", "1.000001"},                   // half away from zero on the decimal digits
      {"2.9999999", "3"},
      {"0-0", "0"},
      {"-0", "0"},
      {"-0*5", "0"},
      {"1000000001", "1000000001"},
      {"-5/2", "-2.5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(evaluateFormula(QString::fromUtf8(c.formula)), c.shown) << c.formula;
  EXPECT_EQ(formatNumber(-0.0), "0");
  EXPECT_EQ(formatNumber(1.7976931348623157e308), "1.79769E+308");
  EXPECT_EQ(formatNumber(-4.9406564584124654e-324), "-4.94066E-324");
  EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity()), "#NUM!");
  EXPECT_EQ(formatNumber(std::numeric_limits<double>::quiet_NaN()), "#NUM!");
}

// Across every magnitude the shown text reads back as the value, to the precision it shows: at
// most half a unit of the sixth decimal (from 1 up, plus the fifteenth significant digit), else of
// the sixth significant digit.
TEST(Formula, TheShownTextIsTheValueToItsShownPrecision) {
  std::mt19937_64 random(20261212);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  for (int exponent = -30; exponent <= 30; ++exponent) {
    for (int i = 0; i < 400; ++i) {
      const double v = (i % 2 ? -1 : 1) * mantissa(random) * std::pow(10.0, exponent);
      const QString shown = formatNumber(v);
      bool ok = false;
      const double back = shown.toDouble(&ok);
      ASSERT_TRUE(ok) << shown.toStdString();
      const double a = std::fabs(v);
      const double tolerance = a >= 1 && a < 1e15 ? 0.5e-6 + a * 1e-14 : a * 5.0001e-6;
      ASSERT_LE(std::fabs(back - v), tolerance) << v << " shows " << shown.toStdString();
    }
  }
}

TEST(Formula, DeepNestingIsAnErrorNotACrash) {
  QString deep = QString(100000, u'(') + u'1' + QString(100000, u')');
  EXPECT_EQ(evaluateFormula(deep), "#ERROR");
  QString minus = QString(100000, u'-') + u'1';
  EXPECT_EQ(evaluateFormula(minus), "#ERROR");
  QString fine = QString(50, u'(') + u'1' + QString(50, u')');
  EXPECT_EQ(evaluateFormula(fine), "1");
}

namespace {
Workbook sample() {
  Workbook w = Workbook::blank();
  Page& p = w.active();
  p.resize(36, 9);
  p.cellForWrite(1, 0).content = QStringLiteral("口算练习");
  Cell& f = p.cellForWrite(2, 3);
  f.isFormula = true;
  f.content = QStringLiteral("15+6*4");
  p.cellForWrite(4, 5).format.bold = true;
  p.cellForWrite(4, 5).hasFormat = true;
  p.colWidths[1] = 120;
  p.rowHeights[0] = 40;
  p.joins.push_back({0, 0, 8, 0});
  w.print.foot[1] = QStringLiteral("第[第 # 页]页，共[总页数]页");
  w.print.centerH = 1;
  w.view.readOnly = true;
  w.recalculate();
  return w;
}
}  // namespace

TEST(WorkbookStream, SaveLoadSaveIsByteIdentical) {
  QByteArray first = saveToBufferText(sample());
  auto loaded = readFromBufferText(first);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(saveToBufferText(*loaded), first);
  EXPECT_EQ(loaded->active().cell(2, 3)->shown, "39");  // formulas recomputed on load
  EXPECT_EQ(loaded->print.foot[1], QStringLiteral("第[第 # 页]页，共[总页数]页"));
  EXPECT_FALSE(first.contains('\0'));
}

TEST(WorkbookStream, RejectsAnythingThatDoesNotDecodeAndValidate) {
  const QByteArray good = encodeWorkbook(sample());
  EXPECT_FALSE(readFromBufferText("not base64 at all!"));
  EXPECT_FALSE(readFromBufferText(""));
  EXPECT_FALSE(decodeWorkbook(good.left(good.size() - 1)));  // truncated
  EXPECT_FALSE(decodeWorkbook(good + 'x'));                  // trailing bytes
  QByteArray badMagic = good;
  badMagic[0] = 'X';
  EXPECT_FALSE(decodeWorkbook(badMagic));
  QByteArray badVersion = good;
  badVersion[4] = 9;
  EXPECT_FALSE(decodeWorkbook(badVersion));
  // A huge count anywhere is refused before anything is allocated for it: flip each 32-bit
  // field in turn to 0x7FFFFFFF; no variant may be accepted with a different shape or crash.
  for (qsizetype at = 6; at + 4 <= good.size(); at += 4) {
    QByteArray bad = good;
    bad[at] = '\xFF';
    bad[at + 1] = '\xFF';
    bad[at + 2] = '\xFF';
    bad[at + 3] = '\x7F';
    auto w = decodeWorkbook(bad);
    if (w) {
      EXPECT_EQ(w->pages.size(), 1u);
    }
  }
}
