// A pupil in a real process: starts a practice of the window, answers the first K questions on the
// keyboard (right, wrong, right, ...), says so on a line, and waits in the event loop to be killed.
//   practice_kill_driver PROGRAM_FOLDER RECORDS_FILE K
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdio>

#include "practicewindow/PracticeWindow.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  if (argc != 4) return 2;
  practicewindow::PracticeWindow window(argv[1], argv[2]);
  window.setFeedbackMilliseconds(0);
  window.show();
  practicewindow::StartRequest request;
  request.pupil = QStringLiteral("小明");
  request.count = 20;
  if (!window.startFor(request)) return 3;
  const int k = std::atoi(argv[3]);
  for (int n = 1; n <= k; ++n) {
    const QString expected = window.session()->item(n).question.expected;
    QTest::keyClicks(window.answerEdit(),
                     n % 2 ? expected : QString::number(expected.toDouble() + 1, 'g', 12));
    QTest::keyClick(window.answerEdit(), Qt::Key_Return);
  }
  std::printf("answered %d\n", window.session()->answered());
  std::fflush(stdout);
  return QApplication::exec();
}
