#pragma once
// The bank's tables: one for each operation and range. This is the one place that names the
// operations (in their fixed order), the ranges, the tables' names and the words a teacher reads
// for them; the draw, the bank's rules, the windows and the tools all read them from here, so a
// new range is one edit of kRanges. Texts are UTF-8.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace questionbank {

enum class Operation { Addition, Subtraction, Multiplication, Division };

struct OperationInfo {
  Operation operation;
  const char* stem;  // the table name's stem: "datajia"
  const char* sign;  // in a question as the pupil sees it: "+", "-", "×", "÷"
  const char* tick;  // the one-character word of a checkbox or --ops: "加"
  const char* name;  // how a teacher names the operation: "加法"
};

// Addition, subtraction, multiplication, division: the order of the draw, the bank and every grid.
inline constexpr std::array<OperationInfo, 4> kOperations = {{
    {Operation::Addition, "datajia", "+", "加", "加法"},
    {Operation::Subtraction, "datajian", "-", "减", "减法"},
    {Operation::Multiplication, "datacheng", "×", "乘", "乘法"},
    {Operation::Division, "datachu", "÷", "除", "除法"},
}};

// The number ranges, ascending ("20以内" …).
inline constexpr std::array<int, 4> kRanges = {20, 50, 100, 500};

inline constexpr std::size_t kTableCount = kOperations.size() * kRanges.size();

constexpr const OperationInfo& operationInfo(Operation op) {
  return kOperations[static_cast<std::size_t>(op)];
}

// The position of `range` in kRanges (a grid's column), or -1 when it is not one of them.
constexpr int rangeIndex(int range) {
  for (std::size_t i = 0; i < kRanges.size(); ++i)
    if (kRanges[i] == range) return static_cast<int>(i);
  return -1;
}

struct Table {
  Operation operation = Operation::Addition;
  int range = kRanges.front();
  bool operator==(const Table&) const = default;
};

// Every table: operations in their fixed order, ranges ascending within each. A table's index
// here is its operation's index × the number of ranges + its range's index.
inline constexpr std::array<Table, kTableCount> kTables = [] {
  std::array<Table, kTableCount> tables{};
  std::size_t i = 0;
  for (const OperationInfo& op : kOperations)
    for (int range : kRanges) tables[i++] = {op.operation, range};
  return tables;
}();

// "datajia20".
inline std::string tableName(const Table& table) {
  return operationInfo(table.operation).stem + std::to_string(table.range);
}
// The table a name stands for; nothing for any other text.
inline std::optional<Table> tableFromName(std::string_view name) {
  for (const Table& t : kTables)
    if (tableName(t) == name) return t;
  return std::nullopt;
}
// The ranges for a sentence: "20、50、100 或 500" (with other words: "20, 50, 100 or 500").
inline std::string rangeList(const char* comma = "、", const char* lastComma = " 或 ") {
  std::string out;
  for (std::size_t i = 0; i < kRanges.size(); ++i)
    out += (i == 0 ? "" : i + 1 == kRanges.size() ? lastComma : comma) + std::to_string(kRanges[i]);
  return out;
}
// The stems for a sentence: "datajia、datajian、datacheng、datachu".
inline std::string stemList() {
  std::string out;
  for (const OperationInfo& op : kOperations)
    out += (out.empty() ? "" : "、") + std::string(op.stem);
  return out;
}
// "20以内".
inline std::string rangeWords(int range) { return std::to_string(range) + "以内"; }
// "加法 20以内": how a teacher names a table.
inline std::string tableWords(const Table& table) {
  return std::string(operationInfo(table.operation).name) + " " + rangeWords(table.range);
}

}  // namespace questionbank
