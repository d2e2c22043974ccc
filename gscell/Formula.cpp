#include "gscell/Formula.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gscell {
namespace {

constexpr int kMaxDepth = 256;

// A small recursive-descent parser that evaluates as it reads:
//   expr   := term (('+' | '-') term)*
//   term   := factor (('*' | '/') factor)*
//   factor := ('+' | '-') factor | number | '(' expr ')'
// Every step stops at the first fault, so the fault recorded is the one furthest left.
class Parser {
 public:
  explicit Parser(const QString& text) : s_(text) {}

  Evaluation parse() {
    Evaluation out;
    auto v = expr(0);
    if (v) {
      skipBlanks();
      if (pos_ != s_.size())
        fail(s_[pos_] == u')' ? FormulaFault::Unopened : FormulaFault::Misplaced, pos_);
      else if (!std::isfinite(*v))
        fail(FormulaFault::NotFinite, 0);
      else
        out.value = v;
    }
    out.fault = fault_;
    out.position = faultAt_;
    return out;
  }

 private:
  std::nullopt_t fail(FormulaFault fault, qsizetype at) {
    if (fault_ == FormulaFault::None) {
      fault_ = fault;
      faultAt_ = at;
    }
    return std::nullopt;
  }
  // Fails where a token was expected: at the end, or at the character that stands there.
  std::nullopt_t expected(FormulaFault atEnd) {
    skipBlanks();
    return fail(pos_ >= s_.size() ? atEnd : FormulaFault::Misplaced, pos_);
  }
  void skipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == u' ' || s_[pos_] == u'\t')) ++pos_;
  }
  bool take(char16_t c) {
    skipBlanks();
    if (pos_ < s_.size() && s_[pos_] == QChar(c)) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::optional<double> expr(int depth) {
    if (depth > kMaxDepth) return fail(FormulaFault::TooDeep, pos_);
    auto v = term(depth + 1);
    while (v) {
      if (take(u'+')) {
        auto r = term(depth + 1);
        if (!r) return std::nullopt;
        *v += *r;
      } else if (take(u'-')) {
        auto r = term(depth + 1);
        if (!r) return std::nullopt;
        *v -= *r;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<double> term(int depth) {
    auto v = factor(depth + 1);
    while (v) {
      if (take(u'*')) {
        auto r = factor(depth + 1);
        if (!r) return std::nullopt;
        *v *= *r;
      } else if (take(u'/')) {
        const qsizetype slash = pos_ - 1;
        auto r = factor(depth + 1);
        if (!r) return std::nullopt;
        if (*r == 0) return fail(FormulaFault::DivisionByZero, slash);
        *v /= *r;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<double> factor(int depth) {
    if (depth > kMaxDepth) return fail(FormulaFault::TooDeep, pos_);
    if (take(u'-')) {
      auto v = factor(depth + 1);
      if (v) *v = -*v;
      return v;
    }
    if (take(u'+')) return factor(depth + 1);
    if (take(u'(')) {
      auto v = expr(depth + 1);
      if (!v) return std::nullopt;
      if (!take(u')')) return expected(FormulaFault::Unclosed);
      return v;
    }
    return number();
  }

  std::optional<double> number() {
    skipBlanks();
    const qsizetype start = pos_;
    bool digits = false;
    while (pos_ < s_.size() && s_[pos_].isDigit() && s_[pos_].unicode() < 128)
      ++pos_, digits = true;
    if (pos_ < s_.size() && s_[pos_] == u'.') {
      ++pos_;
      while (pos_ < s_.size() && s_[pos_].isDigit() && s_[pos_].unicode() < 128)
        ++pos_, digits = true;
    }
    if (!digits) {
      pos_ = start;
      return expected(FormulaFault::Incomplete);
    }
    // The characters are ASCII digits and a point: std::from_chars reads them, correctly
    // rounded, with no locale (several times faster than QString::toDouble, and the same value).
    std::string digitsText;
    for (qsizetype i = start; i < pos_; ++i)
      digitsText.push_back(static_cast<char>(s_[i].unicode()));
    double v = 0;
    const char* end = digitsText.data() + digitsText.size();
    const auto [stop, error] = std::from_chars(digitsText.data(), end, v);
    if (error != std::errc() || stop != end) return fail(FormulaFault::NumberRange, start);
    return v;
  }

  const QString& s_;
  qsizetype pos_ = 0;
  FormulaFault fault_ = FormulaFault::None;
  qsizetype faultAt_ = 0;
};

}  // namespace

Evaluation evaluate(const QString& text) { return Parser(text).parse(); }

std::optional<double> evaluateExpression(const QString& text) { return evaluate(text).value; }

namespace {

// A decimal value: digits d1 d2 d3 … (no trailing zeros, at least one) meaning d1.d2d3… × 10^exp.
struct Decimal {
  std::string digits;
  int exp = 0;
};

// |value| rounded to 15 significant digits, the digits a double holds for certain.
Decimal toDecimal(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));  // d.dddddddddddddde±x
  Decimal d;
  d.digits.push_back(buf[0]);
  d.digits.append(buf + 2, 14);
  d.exp = std::atoi(std::strchr(buf, 'e') + 1);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Rounds to `count` significant digits, half away from zero.
void roundTo(Decimal& d, int count) {
  if (count < 1 || d.digits.size() <= static_cast<size_t>(count)) return;
  const bool up = d.digits[static_cast<size_t>(count)] >= '5';
  d.digits.resize(static_cast<size_t>(count));
  if (up) {
    int i = count - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9')
      d.digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      d.digits.pop_back();
      ++d.exp;
    }
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
}

bool plainRange(int exp) { return exp >= -4 && exp < 15; }

}  // namespace

QString formatNumber(double value) {
  if (!std::isfinite(value)) return QStringLiteral("#NUM!");
  if (value == 0) return QStringLiteral("0");  // also turns -0 into 0
  Decimal d = toDecimal(value);
  if (plainRange(d.exp))
    roundTo(d, d.exp >= 0 ? d.exp + 1 + 6 : 6);  // six decimals; six significant digits below 1
  else
    roundTo(d, 6);
  std::string s = value < 0 ? "-" : "";
  const auto n = static_cast<int>(d.digits.size());
  if (plainRange(d.exp)) {
    if (d.exp >= 0) {
      s += d.digits.substr(0, static_cast<size_t>(std::min(n, d.exp + 1)));
      if (n <= d.exp) s.append(static_cast<size_t>(d.exp + 1 - n), '0');
      if (n > d.exp + 1) s += "." + d.digits.substr(static_cast<size_t>(d.exp + 1));
    } else {
      s += "0." + std::string(static_cast<size_t>(-d.exp - 1), '0') + d.digits;
    }
  } else {
    s += d.digits.substr(0, 1);
    if (n > 1) s += "." + d.digits.substr(1);
    char exponent[16];  // room for any int exponent
    std::snprintf(exponent, sizeof exponent, "E%c%02d", d.exp < 0 ? '-' : '+', std::abs(d.exp));
    s += exponent;
  }
  return QString::fromLatin1(s);
}

QString evaluateFormula(const QString& text) {
  const Evaluation e = evaluate(text);
  if (e.value) return formatNumber(*e.value);
  return e.fault == FormulaFault::DivisionByZero ? QStringLiteral("#DIV/0!")
                                                 : QStringLiteral("#ERROR");
}

}  // namespace gscell
