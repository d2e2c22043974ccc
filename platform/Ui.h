#pragma once
// Windowing glue that the non-window modules need.
#include <string>

namespace platform {

// Lets the user interface handle its pending window messages; does nothing without an application.
void processPendingMessages();

// The program's error box: the GBK text, the given GBK title, a warning icon, one OK button,
// no owner, modal. Returns when the user closes it.
void showMessageBox(const std::string& text, const std::string& title);

}  // namespace platform
