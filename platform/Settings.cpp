#include "platform/Settings.h"

#include <QSettings>

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"

namespace platform {
namespace {

std::string setting(const char* key, const char* fallback) {
  std::string path = programFolder() + "/morvia.ini";
  if (!fileExists(path)) return fallback;
  QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
  QVariant v = ini.value(QStringLiteral("passphrases/") + QLatin1String(key));
  if (!v.isValid()) return fallback;
  return qStringToGbk(v.toString());
}

}  // namespace

std::string bankPassPhrase() { return setting("bank", "kop@519RRTMzxu#plm"); }

std::string templatePassPhrase() { return setting("template", "#BF5E1A62C9D370t4t7"); }

}  // namespace platform
