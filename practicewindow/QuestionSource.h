#pragma once
// The questions of a practice: drawn from the bank in use as a sheet draws them, each with the
// answer the answer key would show beside it.
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "practice/Store.h"

namespace practicewindow {

struct Question {
  QString text;      // UTF-8, ending in "="
  QString expected;  // the answer key's value
};

struct Drawn {
  std::vector<Question> questions;
  QString problem;  // why there are none, in words; empty when there are
};

// The bank in use of a program folder, opened once with its rules read once; every draw reads it.
class QuestionSource {
 public:
  QuestionSource();
  ~QuestionSource();
  QuestionSource(const QuestionSource&) = delete;
  QuestionSource& operator=(const QuestionSource&) = delete;

  // Opens the bank the programs of `programFolder` use. False with problem() when it cannot.
  bool open(const std::string& programFolder);
  bool isOpen() const;
  QString problem() const;
  // `options.count` questions of the options' operations, operands and range.
  Drawn draw(const practice::Options& options);
  // Fixes the random source, for repeatable draws in tests and benchmarks.
  void fixSeed(std::uint64_t seed);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The questions of a pupil's mistakes book, most often wrong first, at most `count`.
std::vector<Question> mistakeQuestions(const std::vector<practice::Mistake>& book, int count);

}  // namespace practicewindow
