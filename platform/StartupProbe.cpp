#include "platform/StartupProbe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>
#include <cerrno>
#include <climits>
#include <csignal>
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
// on the file descriptor MORVIA_STARTUP_PROBE_FD names, as "MONOTONIC_NS CPU_NS". Only a pipe
// gets the line: a number that happens to name one of the program's own files (the question
// bank among them) is ignored, and so is a pipe nobody reads any more.
void reportFirstWindow() {
  const long long shown = clockNs(CLOCK_MONOTONIC);
  const long long cpu = clockNs(CLOCK_PROCESS_CPUTIME_ID);
  const char* fdText = std::getenv("MORVIA_STARTUP_PROBE_FD");
  if (!fdText || *fdText < '0' || *fdText > '9') return;
  char* end = nullptr;
  errno = 0;
  const long fd = std::strtol(fdText, &end, 10);
  if (*end || errno || fd > INT_MAX) return;
  struct stat st {};
  if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%lld %lld\n", shown, cpu);
  std::signal(SIGPIPE, SIG_IGN);  // the process ends right after; a gone reader is no failure
  if (n > 0) (void)!::write(static_cast<int>(fd), line, static_cast<size_t>(n));
}

// Ends the process once the paint that a top-level window's first paint event began has
// finished: the exit is queued behind the painting of the window and its children. When that
// window is a message box, start-up failed: its text goes to standard error and the status is 1.
class FirstPaintExit : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!fired_ && event->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow()) {
        fired_ = true;
        const auto* box = qobject_cast<QMessageBox*>(widget);
        const QByteArray failure = box ? box->text().toUtf8() : QByteArray();
        QMetaObject::invokeMethod(
            this,
            [box, failure] {
              reportFirstWindow();
              if (box) std::fprintf(stderr, "%s\n", failure.constData());
              std::fflush(nullptr);
              ::_exit(box ? 1 : 0);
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
