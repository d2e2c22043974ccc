// morvia-screenshot: pictures for the README, made offscreen from the staged program folder.
//   morvia-screenshot PROGRAM_FOLDER WINDOW.png SHEET.png [PREVIEW.png [BANK.png]]
// The window with a generated sheet (1000 questions, three operands, all four operations), then
// the control's view alone with the answer key shown, then the print preview as 打印 opens it;
// then the question bank window with a rule chosen and a refused file's bad lines listed (the
// bank is not changed).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "bankwindow/BankWindow.h"
#include "platform/ProgramFolder.h"
#include "platform/Ui.h"

namespace {

// The bank window as a teacher sees it after choosing "no carry" and trying a file with two bad
// lines: the import is refused before anything is written, so the bank stays as it is.
bool shootBankWindow(const QString& png) {
  bankwindow::BankWindow window(platform::programFolder());
  platform::setMessageHandler([](const std::string&, const std::string&) {});
  window.show();
  window.startUp();
  window.carryChoice()->setCurrentIndex(2);
  window.setCurrentTable({bankedit::Operation::Addition, 20});
  const QString file = QDir::temp().filePath(QStringLiteral("morvia-screenshot-questions.txt"));
  QFile out(file);
  if (out.open(QIODevice::WriteOnly)) {
    out.write("12+7\n3+\n8＋5=\n9+9÷\n");
    out.close();
  }
  window.chooseImportFile = [&](const QString&) { return file; };
  window.importQuestions();
  QFile::remove(file);
  platform::setMessageHandler(nullptr);
  window.statusLine()->clear();
  window.resize(window.sizeHint());  // the whole window, unscrolled
  QApplication::processEvents();
  return window.grab().save(png);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr,
                 "usage: morvia-screenshot PROGRAM_FOLDER WINDOW.png SHEET.png [PREVIEW.png "
                 "[BANK.png]]\n");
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
  const QString previewPng = argc >= 5 ? absolute(argv[4]) : QString();
  const QString bankPng = argc == 6 ? absolute(argv[5]) : QString();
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
  if (!bankPng.isEmpty()) ok = shootBankWindow(bankPng) && ok;
  return ok ? 0 : 1;
}
