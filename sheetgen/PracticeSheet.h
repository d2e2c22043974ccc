#pragma once
// Practice sheets: the draw of questions from the bank, their place on the sheet, the answer key.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QString>

#include "questionbank/BankRules.h"

namespace questionbank {
class Database;
class Recordset;
}  // namespace questionbank
namespace sheethost {
class SheetControl;
}

namespace sheetgen {

// The option values, read from the main window when a command runs.
struct PracticeOptions {
  bool addition = true;
  bool subtraction = false;
  bool multiplication = false;
  bool division = false;
  int questionCountIndex = 0;  // 0..9
  std::string questionCountText = "100";
  int questionCount = 100;  // 100..1000
  int operandIndex = 0;     // 0, 1, 2 for 2, 3, 4 operands
  std::string rangeText = "20";
  int range = 20;  // 20, 50, 100, 500

  // Options from their controls' values (count index 0..9, operand index 0..2, range text).
  static PracticeOptions from(bool add, bool sub, bool mul, bool div, int countIndex,
                              int operandIndex, const std::string& rangeText);
};

struct CellPos {
  int col = -1;
  int row = -1;
  bool operator==(const CellPos&) const = default;
};

// The question cell of question n (1..1000); the answer cell is one column to the right.
// Outside 1..1000: {-1, -1}.
CellPos QuestionCell(int n);

// Back to the template, sized for the question count: 36 rows a hundred, 9 columns, read-only.
void ResetSheet(sheethost::SheetControl& sheet, int questionCountIndex);

// A uniform integer source, reseeded from the clock once per generation unless a test fixed it.
class RandomSource {
 public:
  void reseed();
  int rand(int a, int b);  // uniform in [a, b]
  void fixSeed(std::optional<std::uint64_t> seed) { fixed_ = seed; }

 private:
  std::mt19937_64 engine_;
  std::optional<std::uint64_t> fixed_;
};

// What a draw draws from: the bank, its four record sets, the random source and the bank's rules.
struct BankSource {
  questionbank::Database& bank;
  std::array<questionbank::Recordset*, 4> recordsets;
  RandomSource& random;
  // The bank's rules, read once when it was opened; nothing when the bank does not record them.
  // With withinRange set, three- and four-operand questions keep to it (RangeRule.h).
  std::optional<questionbank::Rules> rules;
};

// What one generation works with: the sheet and what the draw draws from.
struct DrawContext {
  sheethost::SheetControl& sheet;
  questionbank::Database& bank;
  std::array<questionbank::Recordset*, 4> recordsets;
  RandomSource& random;
  std::optional<questionbank::Rules> rules;  // as BankSource::rules

  BankSource source() const { return {bank, recordsets, random, rules}; }
};

// The questions of one draw, in order (GBK, as the bank holds them, each ending in "="), or why
// there are none: a draw gives all it was asked for or nothing.
struct Draw {
  std::vector<std::string> questions;
  QString problem;  // empty when the draw gave its questions
};

// Draws options.questionCount questions (any count from 1; the sheet's are 100..1000) with the
// ticked operations, operands and range of the options, as a sheet draws them. Refused (said in
// `problem`) while another draw runs.
Draw DrawQuestions(const PracticeOptions& options, BankSource& source);

class AnswerKey;  // the sheet's answer key: told when a generation wipes it

// The generate command: the draw, written into a sheet reset for it. Returns false when it wrote
// nothing (refused, no rows, no question that keeps the bank's rule for three and four operands,
// or already running); the reason is shown.
bool GenerateSheet(const PracticeOptions& options, DrawContext& context, AnswerKey* key = nullptr);
// True while a generation runs (its record sets let window messages through).
bool generationRunning();

// "×" to "*", "÷" to "/", "=" removed, on GBK text without splitting a double-byte character.
std::string QuestionToFormula(const std::string& question);
// What the answer key shows beside a question (GBK): its formula's value as the sheet shows it.
QString AnswerOf(const std::string& question);

// The answer-key command and its flag.
class AnswerKey {
 public:
  void Toggle(sheethost::SheetControl& sheet, int questionCount);
  bool answersShown() const { return answersShown_; }
  // The sheet went back to the template, answers and all: the next click fills the key.
  void sheetWiped() { answersShown_ = false; }

 private:
  bool answersShown_ = false;
};

}  // namespace sheetgen
