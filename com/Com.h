#pragma once
// The automation layer shared by the program and the sheet control: interfaces as C++ abstract
// classes (both sides are built by the same compiler), BSTR, VARIANT, byte safe arrays, HRESULT
// codes and GUIDs. Written for this program from what its host and control need of each other.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace com {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using VARTYPE = std::uint16_t;
using BSTR = char16_t*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);

inline bool succeeded(HRESULT hr) { return hr >= 0; }
inline bool failed(HRESULT hr) { return hr < 0; }

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;

// Invoke flags.
constexpr std::uint16_t DISPATCH_METHOD = 1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;

struct GUID {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
  friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;

// Parses the braced text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; on failure `out` is the
// all-zero identifier and the result is E_INVALIDARG.
HRESULT CLSIDFromString(std::u16string_view text, GUID& out);
constexpr GUID makeGuid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint8_t d0,
                        std::uint8_t d1, std::uint8_t d2, std::uint8_t d3, std::uint8_t d4,
                        std::uint8_t d5, std::uint8_t d6, std::uint8_t d7) {
  return GUID{a, b, c, {d0, d1, d2, d3, d4, d5, d6, d7}};
}

constexpr GUID GUID_NULL{};
constexpr IID IID_IUnknown = makeGuid(0x00000000, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
constexpr IID IID_IClassFactory = makeGuid(0x00000001, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
constexpr IID IID_IDispatch = makeGuid(0x00020400, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
constexpr IID IID_ITypeInfo = makeGuid(0x00020401, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
// Our own hosting interface, through which a host window asks a control to show its view.
constexpr IID IID_IControlHosting =
    makeGuid(0x6d2f1c3a, 0x8b4e, 0x4f3d, 0x9a, 0x61, 0x2e, 0x7c, 0x5b, 0x90, 0x13, 0xd4);

// ---- BSTR: length-prefixed UTF-16 (a 32-bit byte count before the characters, zero-terminated).
BSTR SysAllocString(const char16_t* text);
BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length);
void SysFreeString(BSTR text);
std::uint32_t SysStringLen(BSTR text);
inline std::u16string_view bstrView(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }

// ---- Variant types.
enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_I8 = 20,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// One-dimensional safe array of bytes (VT_ARRAY | VT_UI1).
struct SAFEARRAY {
  std::uint32_t count = 0;
  std::uint8_t* data = nullptr;
};
SAFEARRAY* SafeArrayCreateBytes(const std::uint8_t* bytes, std::uint32_t count);
void SafeArrayDestroy(SAFEARRAY* array);

struct IUnknown;
struct IDispatch;

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    std::uint8_t bVal;
    std::int16_t iVal;
    std::int32_t lVal;
    std::int64_t llVal;
    float fltVal;
    double dblVal;
    double date;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    std::uint8_t* pbVal;
    std::int16_t* piVal;
    std::int32_t* plVal;
    std::int64_t* pllVal;
    float* pfltVal;
    double* pdblVal;
    double* pdate;
    VARIANT_BOOL* pboolVal;
    BSTR* pbstrVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
  };
  VARIANT() : llVal(0) {}
};

void VariantInit(VARIANT* v);
// Frees what the variant owns (a BSTR, an array, a reference) and leaves it empty.
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
// Converts `source` (by value or by reference) to `type` into `dest`, which it clears first.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, VARTYPE type);

struct DISPPARAMS {
  VARIANT* rgvarg = nullptr;  // arguments, last parameter first
  DISPID* rgdispidNamedArgs = nullptr;
  std::uint32_t cArgs = 0;
  std::uint32_t cNamedArgs = 0;
};

// ---- Interfaces.
struct IUnknown {
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

enum INVOKEKIND : std::uint16_t {
  INVOKE_FUNC = DISPATCH_METHOD,
  INVOKE_PROPERTYGET = DISPATCH_PROPERTYGET,
  INVOKE_PROPERTYPUT = DISPATCH_PROPERTYPUT,
};

// Parameter flags of a member's description.
constexpr std::uint16_t PARAMFLAG_FOPT = 0x10;

struct PARAMDESC {
  VARTYPE vt = VT_EMPTY;  // declared type, with VT_BYREF for by-reference parameters
  std::uint16_t flags = 0;
};

struct FUNCDESC {
  DISPID memid = 0;
  INVOKEKIND invkind = INVOKE_FUNC;
  std::uint16_t cParams = 0;
  const PARAMDESC* params = nullptr;
  VARTYPE resultType = VT_EMPTY;
};

// Type information of a dispatch interface: enough to find a member by name and invoke kind and
// learn its parameters' declared types.
struct ITypeInfo : IUnknown {
  virtual HRESULT GetFuncCount(std::uint32_t* count) = 0;
  virtual HRESULT GetFuncDesc(std::uint32_t index, const FUNCDESC** desc) = 0;
  virtual HRESULT GetNames(DISPID memid, BSTR* name) = 0;
  // The member of that name (case-insensitive) and kind, or DISP_E_MEMBERNOTFOUND.
  virtual HRESULT FindMember(const char16_t* name, INVOKEKIND kind, const FUNCDESC** desc) = 0;

 protected:
  ~ITypeInfo() = default;
};

struct EXCEPINFO;

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
  virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(const IID& iid, const char16_t* const* names, std::uint32_t count,
                                LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, const IID& iid, LCID lcid, std::uint16_t flags,
                         DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                         std::uint32_t* argError) = 0;

 protected:
  ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// A window handle of this port: the QWidget* of that window.
using HWND = void*;

// Asked of a control by its host window: put your view into this window, filling it.
struct IControlHosting : IUnknown {
  virtual HRESULT AttachToWindow(HWND window) = 0;
  virtual HRESULT DetachFromWindow() = 0;

 protected:
  ~IControlHosting() = default;
};

// The reference count of one object: its creator holds the first reference, and the object is
// deleted when the last one is released. Objects with a private destructor befriend it.
class RefCount {
 public:
  ULONG add() { return ++count_; }
  template <typename Object>
  ULONG release(Object* self) {
    const ULONG remaining = --count_;
    if (remaining == 0) delete self;
    return remaining;
  }

 private:
  std::atomic<ULONG> count_{1};
};

using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** out);

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

}  // namespace com
