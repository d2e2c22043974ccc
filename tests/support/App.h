#pragma once
// The one widget application of a test process. It is made on first use and never destroyed:
// Qt's own statics are gone by the time a static application would be torn down.
#include <QApplication>

namespace testsupport {

inline QApplication& application() {
  static int argc = 1;
  static char name[] = "morvia-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace testsupport
