/*
 * Makes one instance of the control straight from its library file, through the library's
 * DllGetClassObject export and class factory, keeps it as an IDispatch, and attaches it to a new
 * "AtlAxWin" child window. Instantiate drops any earlier instance first; CreateHostWindow also
 * drops any earlier window, instantiates, makes the window with the border's extended style, then
 * hands the window to the instance through IControlHosting. lastResult_ holds the HRESULT of the
 * latest COM step. The library is freed only when the instance's Release reports that no
 * references are left.
 */
#include "sheethost/ControlHost.h"

#include "platform/CodePage.h"
#include "platform/HostWindow.h"

namespace sheethost {

// Each kind maps to fixed extended-style bits; for example, 4 is the dialog frame of 2 combined
// with the client edge of 1.
unsigned extendedStyleOf(int border) {
  using namespace platform;
  switch (border) {
    case 1:
      return kExClientEdge;
    case 2:
      return kExDlgModalFrame | kExWindowEdge;
    case 3:
      return kExStaticEdge;
    case 4:
      return kExDlgModalFrame | kExWindowEdge | kExClientEdge;
    default:
      return 0;
  }
}

ControlHost::~ControlHost() { ReleaseInstance(); }

bool ControlHost::Instantiate(const std::string& classIdText, const std::string& libraryPath) {
  ReleaseInstance();
  com::CLSID clsid;
  com::CLSIDFromString(platform::gbkToUtf16(classIdText),
                       clsid);  // all zero when it does not parse
  // Load or symbol failures return false without touching lastResult_, which still shows the
  // previous COM step.
  if (!library_.load(libraryPath)) return false;
  auto getClassObject =
      reinterpret_cast<com::DllGetClassObjectFn>(library_.symbol("DllGetClassObject"));
  if (!getClassObject) {
    library_.free();
    return false;
  }
  com::IClassFactory* factory = nullptr;
  lastResult_ = getClassObject(clsid, com::IID_IClassFactory, reinterpret_cast<void**>(&factory));
  // A factory call that succeeds but yields no pointer is recorded as E_POINTER, so lastResult()
  // never reads S_OK when this returns false.
  if (lastResult_ != com::S_OK || !factory) {
    if (lastResult_ == com::S_OK) lastResult_ = com::E_POINTER;
    library_.free();
    return false;
  }
  lastResult_ =
      factory->CreateInstance(nullptr, com::IID_IDispatch, reinterpret_cast<void**>(&instance_));
  // Only the factory reference is dropped here; the library stays loaded until ReleaseInstance
  // sees the last instance reference go.
  factory->Release();
  if (lastResult_ != com::S_OK && instance_) {
    // A factory that reports failure yet hands out an object: it is not kept.
    instance_->Release();
    instance_ = nullptr;
  }
  return lastResult_ == com::S_OK && instance_;
}

QWidget* ControlHost::CreateHostWindow(QWidget* parent, const std::string& classIdText, int x,
                                       int y, int width, int height, int border,
                                       const std::string& libraryPath) {
  DestroyHostWindow();  // a host carries one window: an earlier one goes with its instance
  if (!Instantiate(classIdText, libraryPath)) return nullptr;
  if (!platform::registerHostWindowClass()) return nullptr;  // the instance stays held
  QWidget* window = platform::createHostWindow(extendedStyleOf(border), platform::gbk("AtlAxWin"),
                                               parent, x, y, width, height);
  if (!window) {
    ReleaseInstance();
    return nullptr;
  }
  com::IControlHosting* hosting = nullptr;
  // A successful QueryInterface with a null pointer is recorded as E_NOINTERFACE, so the failure
  // branch below catches it.
  lastResult_ =
      instance_->QueryInterface(com::IID_IControlHosting, reinterpret_cast<void**>(&hosting));
  if (lastResult_ == com::S_OK && hosting) {
    lastResult_ = hosting->AttachToWindow(window);
    hosting->Release();
  } else if (lastResult_ == com::S_OK) {
    lastResult_ = com::E_NOINTERFACE;
  }
  if (lastResult_ != com::S_OK) {
    ReleaseInstance();
    platform::destroyHostWindow(window);
    return nullptr;
  }
  hostWindow_ = window;
  return window;
}

com::ULONG ControlHost::ReleaseInstance() {
  if (!instance_) return 0;
  // Other holders, such as callers of GetInstance, keep the count above 0 and the library loaded,
  // but this host forgets its pointer either way.
  com::ULONG remaining = instance_->Release();
  if (remaining == 0 && library_.loaded()) library_.free();
  instance_ = nullptr;
  return remaining;
}

void ControlHost::DestroyHostWindow() {
  if (hostWindow_) platform::destroyHostWindow(hostWindow_);
  hostWindow_ = nullptr;
}

com::IDispatch* ControlHost::GetInstance() {
  // The added reference belongs to the caller, which must Release it.
  if (instance_) instance_->AddRef();
  return instance_;
}

}  // namespace sheethost
