/*
 * Stands in for the "AtlAxWin" window class with Qt frames: registration only records that a
 * widget application exists, and creation then makes a visible QFrame child whose border follows
 * the extended-style bits.
 */
#include "platform/HostWindow.h"

#include <QApplication>
#include <QFrame>

namespace platform {
namespace {
bool& registered() {
  static bool value = false;
  return value;
}
}  // namespace

bool registerHostWindowClass() {
  // Once true it stays true; a failed check is tried again on the next call.
  if (registered()) return true;
  // Windows need a widget application on this thread.
  registered() = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  return registered();
}

QWidget* createHostWindow(unsigned exStyle, const std::string& className, QWidget* parent, int x,
                          int y, int width, int height) {
  if (!registered() || className != "AtlAxWin" || !parent) return nullptr;
  auto* window = new QFrame(parent);
  window->setObjectName(QStringLiteral("AtlAxWin"));
  const bool client = exStyle & kExClientEdge;
  // Both bits are needed, so kExDlgModalFrame alone gives no dialog frame; 0x301 is dialog plus
  // client edge, a sunken WinPanel three pixels wide, and a dialog frame outranks a static edge.
  const bool dialog = (exStyle & kExDlgModalFrame) && (exStyle & kExWindowEdge);
  if (dialog && client) {
    window->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    window->setLineWidth(3);
  } else if (dialog) {
    window->setFrameStyle(QFrame::Panel | QFrame::Raised);
    window->setLineWidth(2);
  } else if (client) {
    window->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    window->setLineWidth(2);
  } else if (exStyle & kExStaticEdge) {
    window->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    window->setLineWidth(1);
  } else {
    window->setFrameStyle(QFrame::NoFrame);
  }
  window->setGeometry(x, y, width, height);
  window->show();
  return window;
}

void destroyHostWindow(QWidget* window) { delete window; }

}  // namespace platform
