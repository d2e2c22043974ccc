#pragma once
// Formula evaluation: decimal numbers, + - * /, parentheses, unary signs and blanks, with the
// usual precedence. The result is the text a cell shows: a whole number without decimals, others
// with up to six decimals (trailing zeros dropped), "#DIV/0!" for a division by zero and "#ERROR"
// for anything that cannot be evaluated.
#include <QString>
#include <optional>

namespace gscell {

// The value of an expression, or nothing when it cannot be evaluated; divisionByZero tells why.
std::optional<double> evaluateExpression(const QString& text, bool* divisionByZero = nullptr);
QString formatNumber(double value);
QString evaluateFormula(const QString& text);

}  // namespace gscell
