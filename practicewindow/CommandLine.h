#pragma once
// morvia-practice's command line: --pupil NAME starts that pupil's practice at once.
#include <QString>
#include <QStringList>
#include <optional>

#include "practice/Store.h"

namespace practicewindow {

struct StartRequest {
  QString pupil;
  std::optional<int> count;
  std::optional<int> operands;
  std::optional<int> range;
  std::optional<QString> ops;  // 加减乘除 in that order
  bool mistakes = false;

  // The pupil's remembered options with those given here in their place.
  practice::Options applyTo(practice::Options options) const;
};

struct CommandLine {
  bool help = false;
  std::optional<StartRequest> start;  // nothing: the window opens on its pupils
  QString error;                      // in words; empty when the line is good
};

// The arguments after the program's name.
CommandLine parseCommandLine(const QStringList& arguments);
QString usageText();

}  // namespace practicewindow
