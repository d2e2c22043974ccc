#include "platform/StartupProbe.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

long long clockNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Tells a timer the moment the first window was painted and the processor time used until then,
// on the file descriptor MORVIA_STARTUP_PROBE_FD names (if any), as "MONOTONIC_NS CPU_NS".
void reportFirstWindow() {
  const long long shown = clockNs(CLOCK_MONOTONIC);
  const long long cpu = clockNs(CLOCK_PROCESS_CPUTIME_ID);
  const char* fdText = std::getenv("MORVIA_STARTUP_PROBE_FD");
  if (!fdText || !*fdText) return;
  char* end = nullptr;
  const long fd = std::strtol(fdText, &end, 10);
  if (*end || fd < 0) return;
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%lld %lld\n", shown, cpu);
  if (n > 0) (void)!::write(static_cast<int>(fd), line, static_cast<size_t>(n));
}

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
              reportFirstWindow();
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
