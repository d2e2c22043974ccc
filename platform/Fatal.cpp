/*
 * Builds the Chinese fatal-error text and reports it: first to standard error, then in a modal box
 * when a real window system is up, and then it ends the process.
 */
#include "platform/Fatal.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

namespace platform {

std::string fatalBindingText(BindingFailure failure, const std::string& library,
                             const std::string& function, const std::string& reason) {
  if (failure == BindingFailure::FunctionMissing)
    return "库文件 " + library + " 中找不到函数 " + function + "，程序无法继续运行。";
  std::string text =
      "无法加载库文件 " + library + "（需要其中的函数 " + function + "），程序无法继续运行。";
  if (!reason.empty()) text += "\n原因：" + reason;
  return text;
}

void fatalBindingError(BindingFailure failure, const std::string& library,
                       const std::string& function, const std::string& reason) {
  const std::string text = fatalBindingText(failure, library, function, reason);
  std::fprintf(stderr, "morvia: 致命错误：%s\n", text.c_str());
  std::fflush(stderr);
  // qobject_cast yields null when there is no application or it is only a QCoreApplication, so no
  // box is attempted.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  QString platformName = app ? QGuiApplication::platformName() : QString();
  if (app && platformName != QLatin1String("offscreen") &&
      platformName != QLatin1String("minimal")) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误信息"), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
  }
  // _Exit skips atexit handlers and static destructors.
  std::_Exit(1);
}

}  // namespace platform
