#pragma once
// The rule a bank may set for three- and four-operand questions: every number, every
// intermediate result and the result within 0…range, and the bank's carry, borrow and whole-tens
// rules at every + and − step. × and ÷ come before + and −, then left to right, as a pupil works.
#include <optional>
#include <string_view>

#include "questionbank/BankRules.h"

namespace sheetgen {

class RangeRule {
 public:
  RangeRule(const questionbank::Rules& rules, int range) : rules_(rules), range_(range) {}

  bool number(long long n) const { return n >= 0 && n <= range_; }
  // One step: its result, or nothing when the rule forbids it (a result out of range, a carry
  // or borrow the bank's rules exclude, a number that is not whole tens under that rule, a
  // division with a remainder, a factor, divisor or quotient 1 in a bank without them).
  std::optional<long long> add(long long a, long long b) const;
  std::optional<long long> subtract(long long a, long long b) const;
  std::optional<long long> multiply(long long a, long long b) const;
  std::optional<long long> divide(long long a, long long b) const;

  // The value of a question (GBK: digits, + - × ÷ and brackets, one trailing "=" allowed) with
  // every number and step checked; nothing when the rule forbids some step or the text is no such
  // expression.
  std::optional<long long> value(std::string_view question) const;

 private:
  questionbank::Rules rules_;
  long long range_;
};

}  // namespace sheetgen
