#include "gscell/Formula.h"

#include <cmath>

namespace gscell {
namespace {

constexpr int kMaxDepth = 256;

// A small recursive-descent parser:
//   expr   := term (('+' | '-') term)*
//   term   := factor (('*' | '/') factor)*
//   factor := ('+' | '-') factor | number | '(' expr ')'
class Parser {
 public:
  explicit Parser(const QString& text) : s_(text) {}

  std::optional<double> parse() {
    auto v = expr(0);
    skipBlanks();
    if (!v || pos_ != s_.size()) return std::nullopt;
    if (!std::isfinite(*v)) return std::nullopt;
    return v;
  }
  bool divisionByZero() const { return divZero_; }

 private:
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
    if (depth > kMaxDepth) return std::nullopt;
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
        auto r = factor(depth + 1);
        if (!r) return std::nullopt;
        if (*r == 0) {
          divZero_ = true;
          return std::nullopt;
        }
        *v /= *r;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<double> factor(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    if (take(u'-')) {
      auto v = factor(depth + 1);
      if (v) *v = -*v;
      return v;
    }
    if (take(u'+')) return factor(depth + 1);
    if (take(u'(')) {
      auto v = expr(depth + 1);
      if (!v || !take(u')')) return std::nullopt;
      return v;
    }
    return number();
  }

  std::optional<double> number() {
    skipBlanks();
    qsizetype start = pos_;
    bool digits = false;
    while (pos_ < s_.size() && s_[pos_].isDigit() && s_[pos_].unicode() < 128)
      ++pos_, digits = true;
    if (pos_ < s_.size() && s_[pos_] == u'.') {
      ++pos_;
      while (pos_ < s_.size() && s_[pos_].isDigit() && s_[pos_].unicode() < 128)
        ++pos_, digits = true;
    }
    if (!digits) return std::nullopt;
    bool ok = false;
    double v = s_.mid(start, pos_ - start).toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
  }

  const QString& s_;
  qsizetype pos_ = 0;
  bool divZero_ = false;
};

}  // namespace

std::optional<double> evaluateExpression(const QString& text, bool* divisionByZero) {
  Parser p(text);
  auto v = p.parse();
  if (divisionByZero) *divisionByZero = p.divisionByZero();
  return v;
}

QString formatNumber(double value) {
  if (value == 0) return QStringLiteral("0");  // also turns -0 into 0
  double rounded = std::round(value);
  if (std::fabs(value - rounded) < 1e-9 * std::max(1.0, std::fabs(value)) &&
      std::fabs(rounded) < 1e15)
    return QString::number(static_cast<qint64>(rounded));
  QString s = QString::number(value, 'f', 6);
  while (s.endsWith(u'0')) s.chop(1);
  if (s.endsWith(u'.')) s.chop(1);
  if (s == QLatin1String("-0")) s = QStringLiteral("0");
  return s;
}

QString evaluateFormula(const QString& text) {
  bool divZero = false;
  auto v = evaluateExpression(text, &divZero);
  if (v) return formatNumber(*v);
  return divZero ? QStringLiteral("#DIV/0!") : QStringLiteral("#ERROR");
}

}  // namespace gscell
