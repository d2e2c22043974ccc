// Morvia: arithmetic practice sheets.
#include <QApplication>

#include "app/Application.h"
#include "platform/ProgramFolder.h"
#include "platform/StartupProbe.h"
#include "platform/StartupWarmup.h"
#include "platform/Version.h"
#include "questionbank/Database.h"
#include "questionbank/FileCipher.h"
#include "questionbank/KeyDigest.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  // OpenSSL's first use of each algorithm start-up needs (the key digest, the template's cipher,
  // SQLCipher's key derivation) happens on a helper thread while the window is built.
  const platform::StartupWarmup warmup({questionbank::warmUpKeyDigest,
                                        questionbank::warmUpFileCipher,
                                        questionbank::warmUpKeyDerivation});
  QApplication::setApplicationName(QStringLiteral("Morvia"));
  QApplication::setApplicationVersion(QStringLiteral(MORVIA_FILE_VERSION));
  platform::armStartupProbeIfAsked();
  app::Application application;
  application.start(platform::executableFolder());
  const int status = application.run();
  application.exitRoutine();
  return status;
}
