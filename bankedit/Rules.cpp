// The sixteen tables and the questions a set of rules puts into each.
#include <algorithm>

#include "bankedit/BankEdit.h"

namespace bankedit {
namespace {

using questionbank::borrows;
using questionbank::carries;
using questionbank::fits;

// Calls visit(a, b) for every question of the table under the rules, a ascending, then b.
template <typename Visit>
void forEachQuestion(const Table& table, const Rules& rules, Visit&& visit) {
  // Addition keeps each sum within the range: a runs from 1 to r−1 and b grows while a+b ≤ r. For
  // r=20, a=19 pairs only with b=1. With `tens`, both operands must be multiples of 10, so r=20
  // leaves only 10+10.
  const int r = table.range;
  switch (table.operation) {
    case Operation::Addition:
      for (int a = 1; a < r; ++a)
        for (int b = 1; a + b <= r; ++b) {
          if (rules.tens && (a % 10 != 0 || b % 10 != 0)) continue;
          if (fits(rules.carry, carries(a, b))) visit(a, b);
        }
      break;
    case Operation::Subtraction:
      // Subtraction starts a at 2 and keeps b below a, so every difference is at least 1 and never
      // zero or negative.
      for (int a = 2; a <= r; ++a)
        for (int b = 1; b < a; ++b) {
          if (rules.tens && (a % 10 != 0 || b % 10 != 0)) continue;
          if (fits(rules.borrow, borrows(a, b))) visit(a, b);
        }
      break;
    case Operation::Multiplication: {
      // Without `trivial`, factors start at 2, so no ×1 question is made. The min(a,b) ≤ 9 test
      // keeps at least one one-digit factor, so for r=100 the pair 10×10 is dropped.
      const int least = rules.trivial ? 1 : 2;
      for (int a = least; a <= r; ++a)
        for (int b = least; a * b <= r; ++b)
          if (std::min(a, b) <= 9) visit(a, b);
      break;
    }
    case Operation::Division: {
      // Divisors run only up to 9, and a must be a multiple of b. Without `trivial`, 7÷1 is
      // dropped because its divisor is 1, and 7÷7 is dropped because its quotient is 1.
      const int least = rules.trivial ? 1 : 2;  // smallest divisor and smallest quotient
      for (int a = 1; a <= r; ++a)
        for (int b = least; b <= 9; ++b)
          if (a % b == 0 && a / b >= least) visit(a, b);
      break;
    }
  }
}

const char* sign(Operation op) { return questionbank::operationInfo(op).sign; }

}  // namespace

std::vector<std::string> questions(const Table& table, const Rules& rules) {
  std::vector<std::string> out;
  const std::string op = sign(table.operation);
  forEachQuestion(table, rules,
                  [&](int a, int b) { out.push_back(std::to_string(a) + op + std::to_string(b)); });
  return out;
}

int questionCount(const Table& table, const Rules& rules) {
  int n = 0;
  // This walks the same loops as questions(), so the count always equals the length of the list
  // questions() would return.
  forEachQuestion(table, rules, [&](int, int) { ++n; });
  return n;
}

Preview preview(const Rules& rules, int samplesPerTable) {
  Preview p;
  std::string empty;
  for (const Table& t : sixteenTables()) {
    TablePreview tp;
    tp.table = t;
    tp.rows = questionCount(t, rules);
    if (tp.rows > 0 && samplesPerTable > 0) {
      // Evenly spread over the table, first and last included when there are enough.
      const int k = std::min(samplesPerTable, tp.rows);
      std::vector<int> picks;
      for (int i = 0; i < k; ++i)
        picks.push_back(
            k == 1 ? 0 : static_cast<int>(static_cast<long long>(i) * (tp.rows - 1) / (k - 1)));
      int index = 0;
      size_t next = 0;
      const std::string op = sign(t.operation);
      forEachQuestion(t, rules, [&](int a, int b) {
        // The picks rise with i, so one running index compared with the next pick finds every
        // sample in a single walk of the table.
        while (next < picks.size() && picks[next] == index) {
          tp.samples.push_back(std::to_string(a) + op + std::to_string(b));
          ++next;
        }
        ++index;
      });
    }
    // Empty tables are named one after another, joined by “、”. Any one of them gives the preview a
    // problem, and BankWindow will not rebuild while it has one.
    if (tp.rows == 0) empty += (empty.empty() ? "" : "、") + tableName(t);
    p.tables.push_back(std::move(tp));
  }
  if (!empty.empty()) p.problem = "按所选规则，表 " + empty + " 没有题目，不能重建题库。";
  return p;
}

}  // namespace bankedit
