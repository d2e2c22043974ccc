#pragma once
// The host window class "AtlAxWin": a child window that carries a hosted control.
#include <string>

class QWidget;

namespace platform {

// Extended styles of the border kinds.
constexpr unsigned kExClientEdge = 0x200;
constexpr unsigned kExDlgModalFrame = 0x1;
constexpr unsigned kExWindowEdge = 0x100;
constexpr unsigned kExStaticEdge = 0x20000;

// Registers the host window class once; false when windows cannot be made (no application).
bool registerHostWindowClass();
// A visible child window of `parent` at the given position and size, framed as the extended style
// says; null when the class is not registered, the class name is not "AtlAxWin", or no parent.
QWidget* createHostWindow(unsigned exStyle, const std::string& className, QWidget* parent, int x,
                          int y, int width, int height);
void destroyHostWindow(QWidget* window);

}  // namespace platform
