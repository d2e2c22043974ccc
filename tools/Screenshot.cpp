// morvia-screenshot: pictures for the README, made offscreen from the staged program folder.
//   morvia-screenshot PROGRAM_FOLDER WINDOW.png SHEET.png [PREVIEW.png]
// The window with a generated sheet (1000 questions, three operands, all four operations), then
// the control's view alone with the answer key shown, then the print preview as 打印 opens it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "app/Application.h"
#include "app/MainWindow.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr,
                 "usage: morvia-screenshot PROGRAM_FOLDER WINDOW.png SHEET.png [PREVIEW.png]\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  // Taken before start-up makes the program folder the current directory.
  auto absolute = [](const char* path) {
    return QFileInfo(QString::fromLocal8Bit(path)).absoluteFilePath();
  };
  const QString windowPng = absolute(argv[2]);
  const QString sheetPng = absolute(argv[3]);
  const QString previewPng = argc == 5 ? absolute(argv[4]) : QString();
  app::Application application;
  application.start(argv[1]);
  for (int i = 0; i < 4; ++i) application.window()->operation(i)->setChecked(true);
  application.window()->questionCount()->setCurrentIndex(9);
  application.window()->operandCount()->setCurrentIndex(1);
  application.GenerateSheet();
  QApplication::processEvents();
  bool ok = application.window()->grab().save(windowPng);
  application.ToggleAnswerKey();
  QApplication::processEvents();
  ok = application.window()->sheetFrame()->grab().save(sheetPng) && ok;
  if (!previewPng.isEmpty()) {
    bool saved = false;
    QTimer::singleShot(500, [&] {
      if (QWidget* preview = QApplication::activeModalWidget()) {
        saved = preview->grab().save(previewPng);
        preview->close();
      }
    });
    application.PrintSheet();
    ok = saved && ok;
  }
  application.exitRoutine();
  return ok ? 0 : 1;
}
