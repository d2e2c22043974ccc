// A test control that records what crosses Invoke, steered by its class identifier.
#include "tests/sheethost/RecordingControl.h"

#include <atomic>

#include "gscell/TypeInfo.h"

namespace {

// A function-local static gives one Log per loaded library, made on first use. RecordingLog hands
// out its address so tests read and steer the same object the controls write to.
recording::Log& log() {
  static recording::Log value;
  return value;
}

// The text is widened char by char, which holds for the ASCII class identifier texts in
// RecordingControl.h.
com::CLSID idOf(const char* text) {
  std::u16string u(text, text + std::char_traits<char>::length(text));
  com::CLSID id;
  com::CLSIDFromString(u, id);
  return id;
}

// Each instance counts itself in liveInstances from construction to destruction. hosting decides
// whether IControlHosting is offered, and hostingFails decides whether AttachToWindow fails.
class Recorder final : public com::IDispatch, public com::IControlHosting {
 public:
  Recorder(bool hosting, bool hostingFails) : hosting_(hosting), hostingFails_(hostingFails) {
    ++log().liveInstances;
  }
  // IUnknown and IDispatch share one pointer. When hosting_ is false, IControlHosting gets
  // E_NOINTERFACE, so a host meets a control it cannot attach.
  com::HRESULT QueryInterface(const com::IID& iid, void** out) override {
    if (iid == com::IID_IUnknown || iid == com::IID_IDispatch) {
      *out = static_cast<com::IDispatch*>(this);
    } else if (iid == com::IID_IControlHosting && hosting_) {
      *out = static_cast<com::IControlHosting*>(this);
    } else {
      *out = nullptr;
      return com::E_NOINTERFACE;
    }
    AddRef();
    return com::S_OK;
  }
  com::ULONG AddRef() override { return refs_.add(); }
  com::ULONG Release() override { return refs_.release(this); }
  com::HRESULT GetTypeInfoCount(std::uint32_t* n) override {
    *n = 1;
    return com::S_OK;
  }
  com::HRESULT GetTypeInfo(std::uint32_t, com::LCID, com::ITypeInfo** info) override {
    *info = gscell::newTypeInfo();
    return com::S_OK;
  }
  com::HRESULT GetIDsOfNames(const com::IID&, const char16_t* const*, std::uint32_t, com::LCID,
                             com::DISPID*) override {
    return com::E_NOTIMPL;
  }
  // Records the call, rewrites by-reference BSTR and I4 arguments, then fills result. A
  // VT_BYREF|VT_I4 argument holding 5 is logged with number 0, since its vt is not plain VT_I4,
  // and comes back as 42.
  com::HRESULT Invoke(com::DISPID id, const com::IID&, com::LCID lcid, std::uint16_t flags,
                      com::DISPPARAMS* p, com::VARIANT* result, com::EXCEPINFO*,
                      std::uint32_t*) override {
    recording::Call call;
    call.id = id;
    call.flags = flags;
    call.lcid = lcid;
    for (std::uint32_t i = 0; i < p->cNamedArgs; ++i) call.named.push_back(p->rgdispidNamedArgs[i]);
    for (std::uint32_t i = 0; i < p->cArgs; ++i) {
      com::VARIANT& v = p->rgvarg[i];
      recording::Argument a;
      a.vt = v.vt;
      // base strips VT_BYREF, so a BSTR is read either directly or through pbstrVal. nullBstr
      // keeps a null BSTR apart from its text.
      const com::VARTYPE base = v.vt & ~com::VT_BYREF;
      com::BSTR s = nullptr;
      if (base == com::VT_BSTR) s = (v.vt & com::VT_BYREF) ? *v.pbstrVal : v.bstrVal;
      if (base == com::VT_BSTR) {
        a.nullBstr = s == nullptr;
        a.text = std::u16string(com::bstrView(s));
      }
      if (v.vt == com::VT_I4) a.number = v.lVal;
      if (v.vt == com::VT_I2) a.number = v.iVal;
      if (v.vt == com::VT_BOOL) a.number = v.boolVal;
      if (v.vt == com::VT_ERROR) a.number = v.scode;
      // The double is truncated toward zero, so 3.9 is logged as 3.
      if (v.vt == com::VT_R8) a.number = static_cast<std::int64_t>(v.dblVal);
      // By-reference values come back changed.
      if (v.vt == (com::VT_BYREF | com::VT_BSTR)) {
        // The old string is freed before the new one replaces it, so only "back" remains for the
        // caller to free.
        com::SysFreeString(*v.pbstrVal);
        *v.pbstrVal = com::SysAllocString(u"back");
      }
      if (v.vt == (com::VT_BYREF | com::VT_I4)) *v.plVal = 42;
      call.args.push_back(a);
    }
    log().calls.push_back(call);
    // result is filled even when failInvoke is set, and E_FAIL follows. Tests can then check that
    // a host discards what a failed call returned.
    if (result) {
      com::VariantInit(result);
      result->vt = com::VT_BSTR;
      result->bstrVal = com::SysAllocString(log().failInvoke ? u"must not be seen" : u"cell text");
      // Clearing frees the BSTR allocated above before the type changes: ids 350 and 351 give
      // VT_I4 7, and 320 gives VT_BOOL true.
      if (id == 350 || id == 351) {
        com::VariantClear(result);
        result->vt = com::VT_I4;
        result->lVal = 7;
      }
      if (id == 320) {
        com::VariantClear(result);
        result->vt = com::VT_BOOL;
        result->boolVal = com::VARIANT_TRUE;
      }
    }
    if (log().failInvoke) return com::E_FAIL;
    return com::S_OK;
  }
  com::HRESULT AttachToWindow(com::HWND) override {
    // Failed attaches are counted too.
    ++log().attaches;
    return hostingFails_ ? com::E_FAIL : com::S_OK;
  }
  com::HRESULT DetachFromWindow() override { return com::S_OK; }

 private:
  // With a private destructor, destruction goes through Release, and RefCount is a friend so it
  // can reach it.
  ~Recorder() { --log().liveInstances; }
  friend class com::RefCount;
  com::RefCount refs_;
  bool hosting_;
  bool hostingFails_;
};

class Factory final : public com::IClassFactory {
 public:
  explicit Factory(com::CLSID id) : id_(id) {}
  com::HRESULT QueryInterface(const com::IID& iid, void** out) override {
    if (iid == com::IID_IUnknown || iid == com::IID_IClassFactory) {
      *out = this;
      AddRef();
      return com::S_OK;
    }
    *out = nullptr;
    return com::E_NOINTERFACE;
  }
  com::ULONG AddRef() override { return refs_.add(); }
  com::ULONG Release() override { return refs_.release(this); }
  com::HRESULT CreateInstance(com::IUnknown*, const com::IID& iid, void** out) override {
    *out = nullptr;
    // Fails before any Recorder exists, so liveInstances is unchanged.
    if (id_ == idOf(recording::kCreateFails)) return com::E_OUTOFMEMORY;
    auto* r =
        new Recorder(!(id_ == idOf(recording::kNoHosting)), id_ == idOf(recording::kHostingFails));
    // The Release after QueryInterface leaves the caller's reference as the one that keeps the
    // object. When the query fails, out stays null.
    com::HRESULT hr = r->QueryInterface(iid, out);
    r->Release();
    return hr;
  }
  com::HRESULT LockServer(bool) override { return com::S_OK; }

 private:
  ~Factory() = default;
  friend class com::RefCount;
  com::RefCount refs_;
  com::CLSID id_;
};

}  // namespace

// Only the four identifiers in RecordingControl.h get a factory, each remembering its identifier.
// Any other gets CLASS_E_CLASSNOTAVAILABLE with out null.
extern "C" __attribute__((visibility("default"))) com::HRESULT DllGetClassObject(
    const com::CLSID& clsid, const com::IID& iid, void** out) {
  *out = nullptr;
  for (const char* known : {recording::kRecording, recording::kCreateFails, recording::kNoHosting,
                            recording::kHostingFails}) {
    if (clsid == idOf(known)) {
      auto* f = new Factory(clsid);
      com::HRESULT hr = f->QueryInterface(iid, out);
      f->Release();
      return hr;
    }
  }
  return com::CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) recording::Log* RecordingLog() { return &log(); }
