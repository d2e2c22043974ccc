#pragma once
// The practice window's pages beside 练习: 错题本, 进步 and 全班, each read again when it is
// opened; 练错题 in the book starts the practice of that pupil's mistakes in the window.
#include <string>

namespace practicewindow {

class PracticeWindow;

void addTeacherPages(PracticeWindow& window, const std::string& programFolder);

}  // namespace practicewindow
