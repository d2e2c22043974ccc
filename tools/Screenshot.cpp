// morvia-screenshot: pictures for the README, made offscreen from the staged program folder.
//   morvia-screenshot PROGRAM_FOLDER WINDOW.png SHEET.png
// The window with a generated sheet (100 questions, three operands, all four operations), then
// the control's view alone with the answer key shown.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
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
  // Taken before start-up makes the program folder the current directory.
  const QString windowPng = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
  const QString sheetPng = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
  app::Application application;
  application.start(argv[1]);
  for (int i = 0; i < 4; ++i) application.window()->operation(i)->setChecked(true);
  application.window()->operandCount()->setCurrentIndex(1);
  application.GenerateSheet();
  QApplication::processEvents();
  bool ok = application.window()->grab().save(windowPng);
  application.ToggleAnswerKey();
  QApplication::processEvents();
  ok = application.window()->sheetFrame()->grab().save(sheetPng) && ok;
  application.exitRoutine();
  return ok ? 0 : 1;
}
