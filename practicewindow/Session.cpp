/*
 * Runs one practice. Each taken answer() records the trimmed text, whether it matches the expected
 * value, and the 用时 since shown() or the answer before, then moves to the next question. 用时 is
 * counted_ plus the clock's time since since_ while running, and is frozen at counted_ while
 * paused. Calling pause() or resume() twice in a row changes nothing.
 */
#include "practicewindow/Session.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

#include "practice/Store.h"

namespace practicewindow {

Clock steadyClock() {
  return [] {
    // Static, so every clock made by steadyClock() shares one zero point, set on its first call.
    static QElapsedTimer timer = [] {
      QElapsedTimer t;
      t.start();
      return t;
    }();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
  };
}

Session::Session(std::vector<Question> questions, Clock clock) : clock_(std::move(clock)) {
  items_.reserve(questions.size());
  for (Question& q : questions) items_.push_back({std::move(q), std::nullopt, false, 0});
  // 用时 starts at construction, even before the first shown().
  since_ = clock_();
}

void Session::shown() { shownAt_ = seconds(); }

bool Session::answer(const QString& given) {
  const QString typed = given.trimmed();
  // Nothing typed, or a sign or point alone, is no answer yet: nothing happens.
  const bool anyDigit =
      std::any_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); });
  // Answers are refused while paused, so no question can take up time that the clock did not
  // count.
  if (finished() || paused_ || !anyDigit) return false;
  Item& item = items_[static_cast<size_t>(current_)];
  const double now = seconds();
  item.given = typed;
  item.right = practice::isRight(typed, item.question.expected);
  // Measured in 用时 rather than raw clock time, so any pause between shown and answered is left
  // out.
  item.seconds = now - shownAt_;
  shownAt_ = now;
  ++current_;
  return true;
}

void Session::pause() {
  if (paused_) return;
  counted_ = seconds();
  paused_ = true;
}

void Session::resume() {
  if (!paused_) return;
  // Restarts from now; counted_ already holds the time before the pause.
  since_ = clock_();
  paused_ = false;
}

double Session::seconds() const { return paused_ ? counted_ : counted_ + (clock_() - since_); }

int Session::right() const {
  int n = 0;
  for (const Item& i : items_) n += i.given && i.right;
  return n;
}

int Session::answered() const {
  int n = 0;
  for (const Item& i : items_) n += i.given.has_value();
  return n;
}

int Session::score() const {
  // Unanswered questions count as wrong: 7 right out of 10 planned gives 70, even with only 8
  // answered.
  return items_.empty() ? 0 : static_cast<int>(std::lround(100.0 * right() / count()));
}

double Session::perMinute() const {
  const double s = seconds();
  return s > 0 ? answered() * 60.0 / s : 0;
}

QString clockText(double seconds) {
  // Cut down to whole seconds: 59.9 shows as 00:59, and 3725 shows as 1:02:05.
  const long total = std::lround(std::floor(std::max(0.0, seconds)));
  const long h = total / 3600, m = total / 60 % 60, s = total % 60;
  if (h > 0)
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
  return QStringLiteral("%1:%2").arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
}

}  // namespace practicewindow
