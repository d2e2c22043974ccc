/*
 * Turns one Invoke's DISPPARAMS into values in parameter order. prepare checks the counts and
 * named arguments against the member's descriptor, converts each given argument into values_, and
 * remembers the host's own VARIANT in raw_. The accessors then read values_, and setOut writes
 * through raw_. prepare must succeed before any accessor or setOut is used, because both vectors
 * stay empty until it fills them.
 */
#include "gscell/Call.h"

#include <cstring>

namespace gscell {
namespace {

// Builds the QString from the BSTR's length, not from a terminating null.
QString fromBstr(com::BSTR s) {
  auto v = com::bstrView(s);
  return QString::fromUtf16(v.data(), static_cast<qsizetype>(v.size()));
}

// The length is passed explicitly from s.size(), counted in UTF-16 units.
com::BSTR toBstr(const QString& s) {
  return com::SysAllocStringLen(reinterpret_cast<const char16_t*>(s.utf16()),
                                static_cast<std::uint32_t>(s.size()));
}

// A host leaves out an optional argument by passing VT_ERROR with DISP_E_PARAMNOTFOUND.
bool isMissing(const com::VARIANT* v) {
  return v->vt == com::VT_ERROR && v->scode == com::DISP_E_PARAMNOTFOUND;
}

}  // namespace

Call::Call(const MemberInfo& member, com::DISPPARAMS* params, com::VARIANT* result)
    : member_(member), params_(params), result_(result) {}

// values_ holds the converted copies, so each one is cleared here, after the handler has run.
Call::~Call() {
  for (auto& v : values_) com::VariantClear(&v);
}

com::HRESULT Call::prepare(std::uint32_t* argError) {
  // The descriptor has two characters per parameter, a passing code and a type code, so a
  // six-character descriptor declares three parameters.
  const size_t total = std::strlen(member_.descriptor) / 2;
  size_t required = 0;
  // Codes '0' and '1' are required and '2' and '3' optional; required ends up one past the last
  // required parameter, so codes '0', '0', '2' give required 2.
  for (size_t i = 0; i < total; ++i)
    if (member_.descriptor[2 * i] == '0' || member_.descriptor[2 * i] == '1') required = i + 1;
  const std::uint32_t count = params_ ? params_->cArgs : 0;
  if (count > 0 && !params_->rgvarg) return com::E_POINTER;
  // With required 2 and total 3, only two or three arguments pass; any other count fails before
  // anything is converted.
  if (count < required || count > total) return com::DISP_E_BADPARAMCOUNT;
  const std::uint32_t named = params_ ? params_->cNamedArgs : 0;
  // A property put carries its new value as one named argument, DISPID_PROPERTYPUT. It still
  // counts in cArgs and sits at rgvarg[0], so it maps to the last parameter.
  if (member_.kind == MemberKind::PropertyPut) {
    if (named != 1 || !params_->rgdispidNamedArgs ||
        params_->rgdispidNamedArgs[0] != com::DISPID_PROPERTYPUT)
      return com::DISP_E_PARAMNOTFOUND;
  } else if (named != 0) {
    return com::DISP_E_PARAMNOTFOUND;
  }
  // One slot per declared parameter, so trailing parameters the host omitted stay null in raw_ and
  // read as not given.
  raw_.assign(total, nullptr);
  values_.assign(total, com::VARIANT{});
  for (std::uint32_t i = 0; i < count; ++i) {
    // rgvarg holds the last parameter first, so parameter i is at count-1-i; argError reports that
    // rgvarg index.
    com::VARIANT* v = &params_->rgvarg[count - 1 - i];
    const char passing = member_.descriptor[2 * i];
    const com::VARTYPE declared = variantTypeOf(member_.descriptor[2 * i + 1]);
    const bool optional = passing == '2' || passing == '3';
    const bool byRef = passing == '1' || passing == '3';
    // A missing optional parameter keeps its null raw_ slot, so the accessors return their
    // fallback for it.
    if (isMissing(v)) {
      if (!optional) return com::DISP_E_PARAMNOTFOUND;
      continue;
    }
    if (byRef && !(v->vt & com::VT_BYREF)) {
      if (argError) *argError = count - 1 - i;
      return com::DISP_E_TYPEMISMATCH;
    }
    // A failed conversion stops the call; the values converted so far are released by the
    // destructor.
    if (com::failed(com::VariantChangeType(&values_[i], v, declared))) {
      if (argError) *argError = count - 1 - i;
      return com::DISP_E_TYPEMISMATCH;
    }
    // Only an argument that passed every check gets a raw_ pointer, which given() and setOut rely
    // on.
    raw_[i] = v;
  }
  return com::S_OK;
}

// Out-of-range indexes, omitted arguments and missing arguments all count as not given.
bool Call::given(int i) const { return i >= 0 && static_cast<size_t>(i) < raw_.size() && raw_[i]; }

// Only the four integer-like variant types yield a value; any other converted type gives the
// fallback.
int Call::integer(int i, int fallback) const {
  if (!given(i)) return fallback;
  const auto& v = values_[i];
  switch (v.vt) {
    case com::VT_I4:
      return v.lVal;
    case com::VT_I2:
      return v.iVal;
    case com::VT_UI1:
      return v.bVal;
    case com::VT_BOOL:
      // A true value reads as 1 here, whatever nonzero value is stored.
      return v.boolVal ? 1 : 0;
    default:
      return fallback;
  }
}

// Types other than R8 and R4 go through integer(), where the fallback is truncated: a fallback of
// 2.5 comes back as 2 if that type is none of integer's either.
double Call::real(int i, double fallback) const {
  if (!given(i)) return fallback;
  const auto& v = values_[i];
  return v.vt == com::VT_R8   ? v.dblVal
         : v.vt == com::VT_R4 ? v.fltVal
                              : integer(i, static_cast<int>(fallback));
}

// Other types count as true when integer() reads them as nonzero, so types integer() cannot read
// give false.
bool Call::boolean(int i, bool fallback) const {
  if (!given(i)) return fallback;
  return values_[i].vt == com::VT_BOOL ? values_[i].boolVal != 0 : integer(i) != 0;
}

// Only a BSTR-typed parameter yields text; any other type gives an empty string.
QString Call::text(int i) const {
  if (!given(i) || values_[i].vt != com::VT_BSTR) return {};
  return fromBstr(values_[i].bstrVal);
}

// Each setResult clears the previous result first, so setting it twice releases the first string.
// A null result pointer makes the call a no-op.
void Call::setResult(int v) {
  if (!result_) return;
  com::VariantClear(result_);
  result_->vt = com::VT_I4;
  result_->lVal = v;
}

void Call::setResult(bool v) {
  if (!result_) return;
  com::VariantClear(result_);
  result_->vt = com::VT_BOOL;
  result_->boolVal = v ? com::VARIANT_TRUE : com::VARIANT_FALSE;
}

void Call::setResult(const QString& v) {
  if (!result_) return;
  com::VariantClear(result_);
  result_->vt = com::VT_BSTR;
  result_->bstrVal = toBstr(v);
}

// Writes only into a by-reference I4, I2 or VARIANT, narrowing to 16 bits for I2; for any other
// type the value is dropped.
void Call::setOut(int i, int v) {
  if (!given(i)) return;
  com::VARIANT* r = raw_[i];
  if (r->vt == (com::VT_BYREF | com::VT_I4))
    *r->plVal = v;
  else if (r->vt == (com::VT_BYREF | com::VT_I2))
    *r->piVal = static_cast<std::int16_t>(v);
  else if (r->vt == (com::VT_BYREF | com::VT_VARIANT)) {
    com::VariantClear(r->pvarVal);
    r->pvarVal->vt = com::VT_I4;
    r->pvarVal->lVal = v;
  }
}

void Call::setOut(int i, bool v) {
  if (!given(i)) return;
  com::VARIANT* r = raw_[i];
  if (r->vt == (com::VT_BYREF | com::VT_BOOL))
    *r->pboolVal = v ? com::VARIANT_TRUE : com::VARIANT_FALSE;
  else if (r->vt == (com::VT_BYREF | com::VT_VARIANT)) {
    com::VariantClear(r->pvarVal);
    r->pvarVal->vt = com::VT_BOOL;
    r->pvarVal->boolVal = v ? com::VARIANT_TRUE : com::VARIANT_FALSE;
  } else {
    // Other by-reference types get the integer form, -1 for true and 0 for false, so a
    // by-reference I4 receives -1.
    setOut(i, v ? -1 : 0);
  }
}

void Call::setOut(int i, const QString& v) {
  if (!given(i)) return;
  com::VARIANT* r = raw_[i];
  if (r->vt == (com::VT_BYREF | com::VT_BSTR)) {
    // The host's old string is freed before the new one replaces it.
    com::SysFreeString(*r->pbstrVal);
    *r->pbstrVal = toBstr(v);
  } else if (r->vt == (com::VT_BYREF | com::VT_VARIANT)) {
    com::VariantClear(r->pvarVal);
    r->pvarVal->vt = com::VT_BSTR;
    r->pvarVal->bstrVal = toBstr(v);
  }
}

}  // namespace gscell
