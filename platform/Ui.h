#pragma once
// Windowing glue that the non-window modules need.
#include <QString>
#include <functional>
#include <string>

namespace platform {

// Lets the user interface handle its pending window messages; does nothing without an application.
void processPendingMessages();

// The program's error box: the GBK text, the given GBK title, a warning icon, one OK button,
// no owner, modal. Returns when the user closes it.
void showMessageBox(const std::string& text, const std::string& title);
// The program's error box: the UTF-8 text (a literal of this source), title "错误信息".
void showError(const char* utf8Text);
// The program's error box for a text made at run time (it may name files whose names GBK cannot
// hold), title "错误信息". A message handler gets it as GBK.
void showErrorText(const QString& text);

// Installs Qt's own Chinese translation (qtbase_zh_CN from Qt's translations folder) on the running
// application once, so that Qt's standard dialogs and buttons read Chinese like the rest of the
// program. False when there is no application or the translation is not installed on the system;
// Qt's dialogs then stay in English and nothing else changes.
bool installQtTranslation();

// Where message boxes go instead, for programs without a user to close them (null: boxes).
void setMessageHandler(
    std::function<void(const std::string& text, const std::string& title)> handler);

}  // namespace platform
