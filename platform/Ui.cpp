#include "platform/Ui.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "platform/CodePage.h"

namespace platform {

void processPendingMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void showMessageBox(const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::Warning, gbkToQString(title), gbkToQString(text), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace platform
