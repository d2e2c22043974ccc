#pragma once
// Loads the sheet control from its library file without any registration, holds one instance
// of it and hosts it in a child window.
#include <QPointer>
#include <QWidget>
#include <string>

#include "com/Com.h"
#include "platform/DynamicLibrary.h"

namespace sheethost {

class ControlHost {
 public:
  ControlHost() = default;
  ~ControlHost();
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  // True when `instance` holds a new instance made by the library's class factory.
  // `libraryPath` is a file-system path, loaded as it is.
  bool Instantiate(const std::string& classIdText, const std::string& libraryPath);
  // The new host window carrying the instance, or null.
  QWidget* CreateHostWindow(QWidget* parent, const std::string& classIdText, int x, int y,
                            int width, int height, int border, const std::string& libraryPath);
  // Drops the instance; the count its Release gave (0 without an instance).
  com::ULONG ReleaseInstance();
  // A further reference to the instance (the caller releases it), or null.
  com::IDispatch* GetInstance();
  QWidget* HostWindow() const { return hostWindow_; }
  // Destroys the host window made by CreateHostWindow, if it is still there.
  void DestroyHostWindow();

  com::HRESULT lastResult() const { return lastResult_; }
  bool libraryLoaded() const { return library_.loaded(); }

 private:
  com::IDispatch* instance_ = nullptr;
  com::HRESULT lastResult_ = com::S_OK;
  platform::DynamicLibrary library_;
  QPointer<QWidget> hostWindow_;  // null also once its parent has taken it down
};

// The extended style of a border kind (0 none, 1 client edge, 2 dialog frame, 3 static edge,
// 4 dialog frame with client edge; anything else as 0).
unsigned extendedStyleOf(int border);

}  // namespace sheethost
