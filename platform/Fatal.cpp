#include "platform/Fatal.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

namespace platform {

void fatalBindingError(const std::string& library, const std::string& function) {
  std::string text = "Morvia cannot continue: the function " + function +
                     " could not be found in the library " + library + ".";
  std::fprintf(stderr, "morvia: fatal: %s\n", text.c_str());
  std::fflush(stderr);
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  QString platformName = app ? QGuiApplication::platformName() : QString();
  if (app && platformName != QLatin1String("offscreen") &&
      platformName != QLatin1String("minimal")) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误信息"), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
  }
  std::_Exit(1);
}

}  // namespace platform
