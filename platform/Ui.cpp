/*
 * Sends the program's message and error boxes either to a modal Qt warning box or, once
 * setMessageHandler has stored a function, to that function. It also installs Qt's Chinese
 * translation. Texts come as GBK strings or as QString, and the CodePage helpers convert them only
 * where the receiver needs the other form.
 */
#include "platform/Ui.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include "platform/CodePage.h"

namespace platform {

void processPendingMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

namespace {
// A function-local static, made on first use and empty until setMessageHandler fills it; while it
// is empty, real boxes are shown.
std::function<void(const std::string&, const std::string&)>& handler() {
  static std::function<void(const std::string&, const std::string&)> fn;
  return fn;
}
}  // namespace

void setMessageHandler(std::function<void(const std::string&, const std::string&)> fn) {
  handler() = std::move(fn);
}

bool installQtTranslation() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  const QString name = QStringLiteral("morvia-qt-translation");
  // The translator is found by its object name among the application's direct children, so a
  // second call finds the first translator and loads nothing again.
  if (app->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) return true;
  auto* translator = new QTranslator(app);
  translator->setObjectName(name);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

void showMessageBox(const std::string& text, const std::string& title) {
  if (handler()) return handler()(text, title);
  QMessageBox box(QMessageBox::Warning, gbkToQString(title), gbkToQString(text), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void showError(const char* utf8Text) { showMessageBox(gbk(utf8Text), gbk("错误信息")); }

void showErrorText(const QString& text) {
  // Only the handler gets GBK. The box shows the QString itself, so file names that GBK cannot
  // hold still read correctly.
  if (handler()) return handler()(qStringToGbk(text), gbk("错误信息"));
  QMessageBox box(QMessageBox::Warning, QStringLiteral("错误信息"), text, QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace platform
