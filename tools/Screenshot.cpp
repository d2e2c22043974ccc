// morvia-screenshot: pictures for the README, made offscreen from the staged program folder.
//   morvia-screenshot PROGRAM_FOLDER WINDOW.png SHEET.png
// The window as it starts, then a generated sheet (100 questions, all four operations, answers
// shown), the control's view alone.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QPixmap>
#include <cstdio>

#include "app/Application.h"
#include "app/MainWindow.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: morvia-screenshot PROGRAM_FOLDER WINDOW.png SHEET.png\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  app::Application application;
  application.start(argv[1]);
  QApplication::processEvents();
  bool ok = application.window()->grab().save(QString::fromLocal8Bit(argv[2]));
  for (int i = 0; i < 4; ++i) application.window()->operation(i)->setChecked(true);
  application.window()->operandCount()->setCurrentIndex(1);
  application.GenerateSheet();
  application.ToggleAnswerKey();
  QApplication::processEvents();
  ok = application.window()->sheetFrame()->grab().save(QString::fromLocal8Bit(argv[3])) && ok;
  application.exitRoutine();
  return ok ? 0 : 1;
}
