// Marking: what counts as a right answer, and a practice's score and speed.
#include <cmath>
#include <optional>

#include "practice/Store.h"

namespace practice {
namespace {

// A decimal number as typed: sign, integer digits without leading zeros, fraction digits without
// trailing zeros; nothing when it is not a plain decimal.
struct Decimal {
  bool negative = false;
  QString whole;
  QString fraction;
  bool operator==(const Decimal&) const = default;
};

std::optional<Decimal> parseDecimal(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  Decimal d;
  if (i < t.size() && t[i] == u'-') {
    d.negative = true;
    ++i;
  }
  bool point = false, digits = false;
  for (; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == u'.') {
      if (point) return std::nullopt;
      point = true;
    } else if (c >= u'0' && c <= u'9') {
      digits = true;
      (point ? d.fraction : d.whole).append(c);
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  while (!d.whole.isEmpty() && d.whole.front() == u'0') d.whole.remove(0, 1);
  while (!d.fraction.isEmpty() && d.fraction.back() == u'0') d.fraction.chop(1);
  if (d.whole.isEmpty() && d.fraction.isEmpty()) d.negative = false;  // -0 is 0
  return d;
}

}  // namespace

int PracticeRecord::score() const {
  if (options.count <= 0) return 0;
  return static_cast<int>(std::lround(100.0 * right / options.count));
}

double PracticeRecord::perMinute() const { return seconds > 0 ? answered * 60.0 / seconds : 0; }

bool isRight(const QString& given, const QString& expected) {
  const auto g = parseDecimal(given);
  const auto e = parseDecimal(expected);
  return g && e && *g == *e;
}

}  // namespace practice
