#pragma once
// Formula evaluation: decimal numbers, + - * /, parentheses, unary signs and blanks, with the
// usual precedence. The result is the text a cell shows (formatNumber), "#DIV/0!" for a division
// by zero and "#ERROR" for anything that cannot be evaluated.
#include <QString>
#include <optional>

namespace gscell {

// The value of an expression, or nothing when it cannot be evaluated; divisionByZero tells why.
std::optional<double> evaluateExpression(const QString& text, bool* divisionByZero = nullptr);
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
QString evaluateFormula(const QString& text);

}  // namespace gscell
