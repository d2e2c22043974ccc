// morvia-bank: the question bank window ("Morvia 题库") of the program's bank in use.
#include <QApplication>

#include "bankwindow/BankWindow.h"
#include "platform/ProgramFolder.h"
#include "platform/Ui.h"
#include "platform/Version.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Morvia 题库"));
  QApplication::setApplicationVersion(QStringLiteral(MORVIA_FILE_VERSION));
  platform::installQtTranslation();  // Qt's own dialogs and buttons in Chinese too
  // Like the program: its folder is the current directory. The bank and its backups are where
  // platform::bankPlace says (the folder's own, or an installed folder's user's own).
  platform::setProgramFolder(platform::executableFolder());
  platform::setCurrentDirectory(platform::programFolder());
  bankwindow::BankWindow window(platform::programFolder());
  window.show();
  window.startUp();
  return QApplication::exec();
}
