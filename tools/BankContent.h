#pragma once
// The content of the question bank: for each operation and range, every question that fits,
// as the pupil sees it without "=", in GBK ("×" and "÷" as GBK characters).
#include <string>
#include <vector>

namespace admin {

struct BankTable {
  std::string name;                    // e.g. "datajia20"
  std::vector<std::string> questions;  // GBK texts such as "12+7" or "6×3"
};

// The sixteen tables datajia20 … datachu500, operations in the fixed order, ranges ascending.
std::vector<BankTable> bankContent();
// One table's questions for an operation index (0 +, 1 -, 2 ×, 3 ÷) and a range.
std::vector<std::string> questionsFor(int operation, int range);

}  // namespace admin
