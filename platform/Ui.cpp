#include "platform/Ui.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "platform/CodePage.h"

namespace platform {

void processPendingMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

namespace {
std::function<void(const std::string&, const std::string&)>& handler() {
  static std::function<void(const std::string&, const std::string&)> fn;
  return fn;
}
}  // namespace

void setMessageHandler(std::function<void(const std::string&, const std::string&)> fn) {
  handler() = std::move(fn);
}

void showMessageBox(const std::string& text, const std::string& title) {
  if (handler()) return handler()(text, title);
  QMessageBox box(QMessageBox::Warning, gbkToQString(title), gbkToQString(text), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void showError(const char* utf8Text) { showMessageBox(gbk(utf8Text), gbk("错误信息")); }

}  // namespace platform
