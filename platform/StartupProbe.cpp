#include "platform/StartupProbe.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// Ends the process once the paint that a top-level window's first paint event began has
// finished: the exit is queued behind the painting of the window and its children.
class FirstPaintExit : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!fired_ && event->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow()) {
        fired_ = true;
        QMetaObject::invokeMethod(
            this,
            [] {
              std::fflush(nullptr);
              ::_exit(0);
            },
            Qt::QueuedConnection);
      }
    }
    return false;
  }

 private:
  bool fired_ = false;
};

}  // namespace

void armStartupProbe() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  app->installEventFilter(new FirstPaintExit(app));
}

void armStartupProbeIfAsked() {
  if (std::getenv("MORVIA_STARTUP_PROBE")) armStartupProbe();
}

}  // namespace platform
