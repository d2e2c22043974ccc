#pragma once
// Test-side view of the automation wire: builds the variants a host sends and invokes a control
// by dispatch identifier, as any host would.
#include <QString>
#include <string>
#include <vector>

#include "com/Com.h"

namespace wire {

inline com::VARIANT I(int v) {
  com::VARIANT x;
  x.vt = com::VT_I4;
  x.lVal = v;
  return x;
}
inline com::VARIANT S(int v) {
  com::VARIANT x;
  x.vt = com::VT_I2;
  x.iVal = static_cast<std::int16_t>(v);
  return x;
}
inline com::VARIANT B(bool v) {
  com::VARIANT x;
  x.vt = com::VT_BOOL;
  x.boolVal = v ? com::VARIANT_TRUE : com::VARIANT_FALSE;
  return x;
}
inline com::VARIANT T(const QString& s) {
  com::VARIANT x;
  x.vt = com::VT_BSTR;
  x.bstrVal = com::SysAllocStringLen(reinterpret_cast<const char16_t*>(s.utf16()),
                                     static_cast<std::uint32_t>(s.size()));
  return x;
}
inline com::VARIANT Missing() {
  com::VARIANT x;
  x.vt = com::VT_ERROR;
  x.scode = com::DISP_E_PARAMNOTFOUND;
  return x;
}
inline QString text(const com::VARIANT& v) {
  if (v.vt != com::VT_BSTR) return QStringLiteral("<not a text>");
  auto s = com::bstrView(v.bstrVal);
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

struct Outcome {
  com::HRESULT hr = com::E_FAIL;
  com::VARIANT result;
  ~Outcome() { com::VariantClear(&result); }
  QString text() const { return wire::text(result); }
  int integer() const { return result.vt == com::VT_I4 ? result.lVal : -99999; }
  bool boolean() const { return result.vt == com::VT_BOOL && result.boolVal == com::VARIANT_TRUE; }
};

// Invokes with the arguments in parameter order (sent last-first); the argument variants are
// cleared afterwards. A property write names its one argument DISPID_PROPERTYPUT.
inline void invoke(com::IDispatch* d, com::DISPID id, std::uint16_t flags,
                   std::vector<com::VARIANT> args, Outcome& out) {
  std::vector<com::VARIANT> reversed(args.rbegin(), args.rend());
  com::DISPID put = com::DISPID_PROPERTYPUT;
  com::DISPPARAMS p;
  p.rgvarg = reversed.empty() ? nullptr : reversed.data();
  p.cArgs = static_cast<std::uint32_t>(reversed.size());
  if (flags == com::DISPATCH_PROPERTYPUT) {
    p.rgdispidNamedArgs = &put;
    p.cNamedArgs = 1;
  }
  out.hr = d->Invoke(id, com::GUID_NULL, 0, flags, &p, &out.result, nullptr, nullptr);
  for (auto& v : reversed) com::VariantClear(&v);
}

}  // namespace wire
