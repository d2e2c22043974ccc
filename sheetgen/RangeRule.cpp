/*
 * Decides whether a question keeps a bank's range rule by evaluating it. Reader parses the text
 * with brackets first, then × and ÷, then + and -, each level left to right, and sends every
 * number and every step through RangeRule's checks. A single step the rule refuses leaves the
 * whole question with no value. The practice-sheet draw calls value, add and multiply to test
 * numbers and questions before it accepts them.
 */
#include "sheetgen/RangeRule.h"

namespace sheetgen {
namespace {

// "×" and "÷" in GBK.
constexpr std::string_view kTimes = "\xA1\xC1";
constexpr std::string_view kDivide = "\xA1\xC2";

// A recursive-descent reading of a question that checks each step as it is computed.
class Reader {
 public:
  Reader(const RangeRule& rule, std::string_view text) : rule_(rule), text_(text) {}

  // A trailing "=" is skipped; any other leftover text, as in "3+4=5", leaves nothing, so only a
  // question read to its end has a value.
  std::optional<long long> whole() {
    std::optional<long long> v = sum(0);
    if (v && text_.substr(at_) == "=") at_ = text_.size();
    return v && at_ == text_.size() ? v : std::nullopt;
  }

 private:
  // Deep enough for any question a cell holds; deeper brackets are refused, not followed.
  static constexpr int kDepth = 64;

  bool take(std::string_view token) {
    if (text_.substr(at_, token.size()) != token) return false;
    at_ += token.size();
    return true;
  }

  // Left to right: "9-3-2" is subtract(subtract(9, 3), 2) = 4 when each step passes.
  std::optional<long long> sum(int depth) {
    std::optional<long long> v = product(depth);
    while (v) {
      if (take("+")) {
        const std::optional<long long> b = product(depth);
        v = b ? rule_.add(*v, *b) : std::nullopt;
      } else if (take("-")) {
        const std::optional<long long> b = product(depth);
        v = b ? rule_.subtract(*v, *b) : std::nullopt;
      } else {
        break;
      }
    }
    return v;
  }

  // Binds tighter than sum: in "2+3×4", 3 is multiplied by 4 before the addition.
  std::optional<long long> product(int depth) {
    std::optional<long long> v = factor(depth);
    while (v) {
      if (take(kTimes)) {
        const std::optional<long long> b = factor(depth);
        v = b ? rule_.multiply(*v, *b) : std::nullopt;
      } else if (take(kDivide)) {
        const std::optional<long long> b = factor(depth);
        v = b ? rule_.divide(*v, *b) : std::nullopt;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<long long> factor(int depth) {
    if (take("(")) {
      // 64 levels of brackets are followed; deeper nesting gives nothing.
      if (depth >= kDepth) return std::nullopt;
      const std::optional<long long> v = sum(depth + 1);
      return v && take(")") ? v : std::nullopt;
    }
    long long n = 0;
    const std::size_t start = at_;
    // Digits only, so "-3" or " 3" is not a number; number checks every prefix, 1 then 12 then 123
    // for "123".
    for (; at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_) {
      n = n * 10 + (text_[at_] - '0');
      if (!rule_.number(n)) return std::nullopt;  // also keeps n far from overflowing
    }
    if (at_ == start) return std::nullopt;
    return n;
  }

  const RangeRule& rule_;
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<long long> RangeRule::add(long long a, long long b) const {
  if (!number(a) || !number(b) || !number(a + b)) return std::nullopt;
  // With tens set, both operands must be multiples of ten: 10+20 passes, 15+5 fails; after that
  // the carry count must fit the rule.
  if (rules_.tens && (a % 10 != 0 || b % 10 != 0)) return std::nullopt;
  if (!questionbank::fits(rules_.carry, questionbank::carries(a, b))) return std::nullopt;
  return a + b;
}

std::optional<long long> RangeRule::subtract(long long a, long long b) const {
  if (!number(a) || !number(b) || !number(a - b)) return std::nullopt;
  if (rules_.tens && (a % 10 != 0 || b % 10 != 0)) return std::nullopt;
  if (!questionbank::fits(rules_.borrow, questionbank::borrows(a, b))) return std::nullopt;
  return a - b;
}

// A bank without the factor 1 (and quotient 1) has none in its × and ÷ steps either: a sheet
// full of "×1" is not what such a bank promises.
std::optional<long long> RangeRule::multiply(long long a, long long b) const {
  if (!number(a) || !number(b) || !number(a * b)) return std::nullopt;
  // Only factors of exactly 1 are refused here; a factor of 0 is not.
  if (!rules_.trivial && (a == 1 || b == 1)) return std::nullopt;
  return a * b;
}

std::optional<long long> RangeRule::divide(long long a, long long b) const {
  // Only exact division passes: 7÷2 fails because 7 % 2 is 1, and b == 0 is refused before the
  // modulo runs.
  if (!number(a) || !number(b) || b == 0 || a % b != 0) return std::nullopt;
  if (!rules_.trivial && (b == 1 || a / b == 1)) return std::nullopt;
  return a / b;
}

std::optional<long long> RangeRule::value(std::string_view question) const {
  return Reader(*this, question).whole();
}

}  // namespace sheetgen
