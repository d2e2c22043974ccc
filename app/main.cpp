// Morvia: arithmetic practice sheets.
#include <QApplication>

#include "app/Application.h"
#include "platform/ProgramFolder.h"
#include "platform/StartupProbe.h"
#include "platform/StartupWarmup.h"
#include "platform/Version.h"

int main(int argc, char** argv) {
  // fontconfig's configuration, read before Qt first asks for it, without the part Qt never uses.
  platform::initFontconfig();
  QApplication qt(argc, argv);
  // OpenSSL sets itself up on a helper thread while the window is built.
  const platform::StartupWarmup warmup;
  QApplication::setApplicationName(QStringLiteral("Morvia"));
  QApplication::setApplicationVersion(QStringLiteral(MORVIA_FILE_VERSION));
  platform::armStartupProbeIfAsked();
  app::Application application;
  application.start(platform::executableFolder());
  const int status = application.run();
  application.exitRoutine();
  return status;
}
