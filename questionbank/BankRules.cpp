// The bank's record of its rules: one row a rule in a table of its own, name and value.
#include "questionbank/BankRules.h"

#include <array>
#include <map>

#include "questionbank/Database.h"
#include "questionbank/Recordset.h"

namespace questionbank {
namespace {

// Each Choice is paired with its command-line word; parseChoice and choiceWord both search this
// one table, so the two directions always agree.
constexpr std::array<std::pair<Choice, const char*>, 3> kChoiceWords = {
    {{Choice::Any, "any"}, {Choice::With, "with"}, {Choice::Without, "without"}}};

// The record's names. A bank records its rules as all five or not at all.
constexpr const char* kCarry = "carry";
constexpr const char* kBorrow = "borrow";
constexpr const char* kTens = "tens";
constexpr const char* kTrivial = "trivial";
constexpr const char* kWithinRange = "within_range";
constexpr const char* kOwn = "own_questions";  // table names, separated by ","

// Only the exact texts "1" and "0" count. Anything else, including the empty string that a missing
// row reads as, gives nothing.
std::optional<bool> flag(const std::string& value) {
  if (value == "1") return true;
  if (value == "0") return false;
  return std::nullopt;
}

}  // namespace

std::optional<Choice> parseChoice(std::string_view text) {
  for (const auto& [choice, word] : kChoiceWords)
    if (text == word) return choice;
  return std::nullopt;
}

const char* choiceWord(Choice choice) {
  for (const auto& [c, word] : kChoiceWords)
    if (c == choice) return word;
  // Reached only for a Choice value outside the table's three.
  return "any";
}

BankRecord readRecord(Database& bank) {
  BankRecord record;
  Recordset rs;
  rs.bind(bank);
  int rows = 0, columns = 0;
  std::vector<std::vector<std::string>> cells;
  // A failed query or a table without exactly two columns leaves the record empty: rules unknown
  // and no own-question tables.
  if (!rs.getTable(std::string("select name, value from ") + kRecordTable + ";", rows, columns,
                   cells) ||
      columns != 2)
    return record;
  std::map<std::string, std::string> values;
  // Row 0 of the cells is skipped. When a name appears twice, the later row's value wins.
  for (int r = 1; r < rows; ++r) values[cells[r][0]] = cells[r][1];
  // A missing name reads as the empty string, which parses as nothing. So one missing or
  // unreadable rule of the five leaves all rules unknown.
  const auto carry = parseChoice(values[kCarry]);
  const auto borrow = parseChoice(values[kBorrow]);
  const auto tens = flag(values[kTens]);
  const auto trivial = flag(values[kTrivial]);
  const auto within = flag(values[kWithinRange]);
  if (carry && borrow && tens && trivial && within)
    record.rules = Rules{*carry, *borrow, *tens, *trivial, *within};
  const std::string& own = values[kOwn];
  // For own "x,y" the first piece is "x" (comma at 1, next from 2). For the second, find gives
  // npos, which is clamped to 3, so the piece is "y". Pieces that name no table, such as an empty
  // one, are dropped.
  for (std::size_t from = 0; from < own.size();) {
    const std::size_t comma = std::min(own.find(',', from), own.size());
    if (const auto table = tableFromName(std::string_view(own).substr(from, comma - from)))
      record.ownQuestions.push_back(*table);
    from = comma + 1;
  }
  return record;
}

bool writeRecord(Database& bank, const BankRecord& record) {
  std::vector<std::pair<std::string, std::string>> rows;
  if (const auto& r = record.rules) {
    rows = {{kCarry, choiceWord(r->carry)},
            {kBorrow, choiceWord(r->borrow)},
            {kTens, r->tens ? "1" : "0"},
            {kTrivial, r->trivial ? "1" : "0"},
            {kWithinRange, r->withinRange ? "1" : "0"}};
  }
  std::string own;
  // Walking kTables on the outside writes the tables in kTables order, and a table listed twice in
  // ownQuestions is written once.
  for (const Table& t : kTables)
    for (const Table& o : record.ownQuestions)
      if (o == t) {
        own += (own.empty() ? "" : ",") + tableName(t);
        break;
      }
  // The own_questions row is written even when rules are unknown or no table is listed.
  rows.emplace_back(kOwn, own);
  // The table is dropped and made anew, so names from an earlier record do not survive.
  if (!bank.execute(std::string("drop table if exists ") + kRecordTable + ";") ||
      !bank.createTable(kRecordTable, "", "name text primary key, value text"))
    return false;
  for (const auto& [name, value] : rows)
    if (!bank.execute(std::string("insert into ") + kRecordTable + "(name, value) values('" +
                      quoteValue(name) + "', '" + quoteValue(value) + "');"))
      return false;
  return true;
}

std::vector<std::string> ruleLines(const std::optional<Rules>& rules) {
  if (!rules) return {"规则：未知（这个题库是旧版本建的，没有记下建库的规则）"};
  // Any gives "不限". With and Without give the caller's own two texts.
  const auto choice = [](Choice c, const char* with, const char* without) -> std::string {
    return c == Choice::Any ? "不限" : c == Choice::With ? with : without;
  };
  return {
      "进位：" + choice(rules->carry, "只要进位的", "不进位"),
      "退位：" + choice(rules->borrow, "只要退位的", "不退位"),
      std::string("只用整十数：") + (rules->tens ? "是" : "否"),
      std::string("乘法和除法也出带 1 的题：") + (rules->trivial ? "是" : "否"),
      std::string("多个数的算式得数也在范围以内：") + (rules->withinRange ? "是" : "否"),
  };
}

}  // namespace questionbank
