// morvia-practice ("Morvia 练习"): a pupil practises on screen with questions of the program's
// bank.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ProgramFolder.h"
#include "platform/Ui.h"
#include "platform/Version.h"
#include "practicewindow/CommandLine.h"
#include "practicewindow/PracticeWindow.h"
#include "practicewindow/TeacherPages.h"

namespace {

// Whether a message box can be seen: a display, and a platform that shows windows.
bool canShowBox() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform &&
      (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0))
    return false;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is read before anything else: a bad one writes nothing and opens no window.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const practicewindow::CommandLine line = practicewindow::parseCommandLine(arguments);
  if (!line.error.isEmpty()) {
    std::fprintf(stderr, "morvia-practice: %s\n", line.error.toUtf8().constData());
    if (canShowBox()) {
      QApplication qt(argc, argv);
      platform::installQtTranslation();
      QMessageBox::warning(nullptr, QStringLiteral("Morvia 练习"), line.error);
    }
    return 2;
  }
  if (line.help) {
    std::fputs(practicewindow::usageText().toUtf8().constData(), stdout);
    return 0;
  }

  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Morvia 练习"));
  QApplication::setApplicationVersion(QStringLiteral(MORVIA_FILE_VERSION));
  platform::installQtTranslation();
  // Like the program: its folder is the current directory, and the bank is the one it uses. The
  // records are in the user's data folder either way.
  platform::setProgramFolder(platform::executableFolder());
  platform::setCurrentDirectory(platform::programFolder());
  practicewindow::PracticeWindow window(platform::programFolder(), practice::Store::defaultPath());
  practicewindow::addTeacherPages(window, platform::programFolder());
  window.show();
  if (line.start) window.startFor(*line.start);
  return QApplication::exec();
}
