#pragma once
// The rules a bank was built with, and the record of them that the bank keeps in a table of its
// own. The bank's rules decide which questions its tables hold; the draw reads them (once, when
// the bank is opened) for the multi-operand questions it composes. Texts are UTF-8.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "questionbank/Tables.h"

namespace questionbank {

class Database;

enum class Choice { Any, With, Without };

// Some column carries: the digits of a and b in that column add up to 10 or more.
constexpr bool carries(long long a, long long b) {
  for (; a > 0 || b > 0; a /= 10, b /= 10)
    if (a % 10 + b % 10 >= 10) return true;
  return false;
}

// Some column borrows: a digit of a is smaller than the digit of b in the same column.
constexpr bool borrows(long long a, long long b) {
  for (; a > 0 || b > 0; a /= 10, b /= 10)
    if (a % 10 < b % 10) return true;
  return false;
}

// Whether a step that does (`has`) or does not carry or borrow is what the choice allows.
constexpr bool fits(Choice choice, bool has) {
  return choice == Choice::Any || (choice == Choice::With) == has;
}

// The default rules give the default bank:
//   datajiaR   a+b, a ≥ 1, b ≥ 1, a+b ≤ R
//   datajianR  a-b, 1 ≤ b < a ≤ R
//   datachengR a×b, a ≥ 2, b ≥ 2, the smaller factor at most 9, a×b ≤ R
//   datachuR   a÷b, divisor b from 2 to 9, a÷b a whole number ≥ 2, a ≤ R
struct Rules {
  Choice carry = Choice::Any;   // addition: With = some column's digits add up to 10 or more
  Choice borrow = Choice::Any;  // subtraction: With = some digit of a is smaller than b's
  bool tens = false;            // addition and subtraction: both numbers whole tens
  bool trivial = false;         // multiplication and division: also factors 1 and quotients 1
  // Three- and four-operand questions on a sheet: every number, every intermediate result and
  // the result within 0…range, the carry, borrow and whole-tens rules at every + and − step.
  bool withinRange = false;
  bool operator==(const Rules&) const = default;
};

// "any", "with", "without" → the choice; nothing for any other text.
std::optional<Choice> parseChoice(std::string_view text);
// The choice's word in a command line: "any", "with", "without".
const char* choiceWord(Choice choice);

// What a bank records about itself.
struct BankRecord {
  std::optional<Rules> rules;       // nothing: not recorded (a bank older than the record)
  std::vector<Table> ownQuestions;  // the tables that hold a teacher's own questions, in order
  bool operator==(const BankRecord&) const = default;
};

// The record's table. Its name is none of the question tables' and is left out wherever a bank's
// tables are listed; the draw never queries it.
inline constexpr const char* kRecordTable = "morvia_bank_record";

// The bank's record; with no record table (or one that does not read) the rules are unknown and
// no table is known to hold own questions.
BankRecord readRecord(Database& bank);
// Replaces the bank's record (inside the caller's transaction, when there is one).
bool writeRecord(Database& bank, const BankRecord& record);

// The rules in a teacher's words, one line each: "进位：不进位", … ; when unknown, one line
// "规则：未知（这个题库是旧版本建的，没有记下规则）".
std::vector<std::string> ruleLines(const std::optional<Rules>& rules);

}  // namespace questionbank
