#pragma once
// Formulas: decimal numbers, + - * /, parentheses, unary signs and blanks, with the usual
// precedence, evaluated left to right in double precision. A cell shows the value as
// formatNumber writes it, "#DIV/0!" for a division by zero and "#ERROR" for anything else that
// cannot be evaluated.
//
// This is the one grammar of arithmetic in the program: the sheet control evaluates its cells
// with it, and the bank's question checker reads a teacher's questions with it, so a question
// the checker accepts is one the sheet computes, to the same value. It needs Qt Core only.
#include <QString>
#include <optional>

namespace gscell {

// Why a text cannot be evaluated.
enum class FormulaFault {
  None,
  Incomplete,      // the text ends where a number or "(" must come
  Misplaced,       // the character at `position` cannot stand there
  Unclosed,        // the text ends before a "(" is closed
  Unopened,        // the ")" at `position` closes no "("
  DivisionByZero,  // the divisor of the "/" at `position` is 0
  NumberRange,     // the number at `position` is beyond what a double holds (overflow, underflow)
  NotFinite,       // the value is not a finite number
  TooDeep,         // brackets or signs nested deeper than the evaluator follows, at `position`
};

struct Evaluation {
  std::optional<double> value;  // set exactly when `fault` is None
  FormulaFault fault = FormulaFault::None;
  qsizetype position = 0;  // index into the text (UTF-16 units) where it fails; its length when
                           // it ends too soon
};

// Reads and evaluates an expression (no leading "="). The first fault met, reading from the left,
// is the one reported.
Evaluation evaluate(const QString& text);
// Its value alone.
std::optional<double> evaluateExpression(const QString& text);

// A number as a cell shows it, like a spreadsheet's General format:
// - the value is first rounded to 15 significant digits, the digits a double holds for certain
//   (so 0.1+0.2 shows 0.3, not 0.30000000000000004);
// - 0 and -0 show "0";
// - from 0.0001 up to below 10^15 it shows in plain decimals: from 1 up with at most six
//   decimals, below 1 with six significant digits (0.333333, 0.000333333); trailing zeros and a
//   bare point are dropped, so a whole number shows without decimals;
// - below 0.0001 and from 10^15 up it shows in scientific notation, six significant digits
//   (trailing zeros dropped) and an exponent of a sign and at least two digits: "3.33333E-07",
//   "1E+15";
// - rounding is half away from zero on the decimal digits; a negative value has a leading "-";
// - infinity and NaN (which no formula gives) show "#NUM!".
// The form is chosen after rounding: 999999999999999.9 shows "1E+15".
QString formatNumber(double value);
// What a cell with this formula shows.
QString evaluateFormula(const QString& text);

}  // namespace gscell
