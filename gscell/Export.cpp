// The library's one export: the class factory of coclass GSCell.
#include <atomic>

#include "com/Com.h"
#include "gscell/Control.h"
#include "gscell/TypeLibrary.h"

namespace gscell {
namespace {

// Creates Control objects for callers; its destructor is private and com::RefCount is a friend, so
// the factory is never deleted directly, only through Release.
class ClassFactory final : public com::IClassFactory {
 public:
  com::HRESULT QueryInterface(const com::IID& iid, void** out) override {
    if (!out) return com::E_POINTER;
    if (iid == com::IID_IUnknown || iid == com::IID_IClassFactory) {
      *out = static_cast<com::IClassFactory*>(this);
      AddRef();
      return com::S_OK;
    }
    *out = nullptr;
    return com::E_NOINTERFACE;
  }
  com::ULONG AddRef() override { return refs_.add(); }
  com::ULONG Release() override { return refs_.release(this); }
  com::HRESULT CreateInstance(com::IUnknown* outer, const com::IID& iid, void** out) override {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (outer) return com::CLASS_E_NOAGGREGATION;
    // The constructor's count of 1 belongs to this call; QueryInterface adds the caller's
    // reference, and Release then drops this call's own, leaving the caller's pointer, if any,
    // holding the control.
    auto* control = new Control;  // count 1, held by this call
    com::HRESULT hr = control->QueryInterface(iid, out);
    control->Release();
    return hr;
  }
  // Locking is not tracked: every call succeeds and changes nothing.
  com::HRESULT LockServer(bool) override { return com::S_OK; }

 private:
  ~ClassFactory() = default;
  friend class com::RefCount;
  com::RefCount refs_;
};

}  // namespace
}  // namespace gscell

extern "C" __attribute__((visibility("default"))) com::HRESULT DllGetClassObject(
    const com::CLSID& clsid, const com::IID& iid, void** out) {
  if (!out) return com::E_POINTER;
  *out = nullptr;
  com::CLSID ours;
  // The class id is parsed from its text on each call; any other CLSID is refused.
  com::CLSIDFromString(gscell::kClassIdText, ours);
  if (!(clsid == ours)) return com::CLASS_E_CLASSNOTAVAILABLE;
  // A new factory for each request, released the same way as the control above.
  auto* factory = new gscell::ClassFactory;
  com::HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}
