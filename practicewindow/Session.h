#pragma once
// One practice as it runs: its questions in order, the answers given, and its clock (用时), which
// stops while the practice is paused. The window shows it; the store keeps it.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "practicewindow/QuestionSource.h"

namespace practicewindow {

// Seconds from any fixed point, never going back. Tests put a clock of their own here.
using Clock = std::function<double()>;
// The steady clock of the machine.
Clock steadyClock();

struct Item {
  Question question;
  std::optional<QString> given;
  bool right = false;
  double seconds = 0;  // from shown to answered, pauses left out
};

class Session {
 public:
  Session(std::vector<Question> questions, Clock clock);

  int count() const { return static_cast<int>(items_.size()); }
  // 1.. while questions remain; count() + 1 once all are answered.
  int position() const { return current_ + 1; }
  bool finished() const { return current_ >= count(); }
  const Item& item(int position) const { return items_[static_cast<size_t>(position - 1)]; }
  const std::vector<Item>& items() const { return items_; }

  // The current question is on screen now: its seconds count from here (not from the answer
  // before, whose right or wrong may have been shown in between).
  void shown();
  // Answers the current question; an answer of nothing but spaces is no answer. Returns whether
  // it was taken.
  bool answer(const QString& given);

  bool paused() const { return paused_; }
  void pause();
  void resume();
  // 用时 so far, pauses left out.
  double seconds() const;

  int right() const;
  int answered() const;
  // 得分 out of 100, of the questions planned.
  int score() const;
  // Answered questions per minute of 用时; 0 before any time has passed.
  double perMinute() const;

 private:
  std::vector<Item> items_;
  Clock clock_;
  int current_ = 0;
  bool paused_ = false;
  double counted_ = 0;  // seconds up to the last pause
  double since_ = 0;    // when the clock last started
  double shownAt_ = 0;  // 用时 when the current question was shown
};

// "01:05" for 65 seconds; hours as "1:01:05".
QString clockText(double seconds);

}  // namespace practicewindow
