/*
 * Implements the automation helpers declared in com/Com.h: parsing GUID text, length-prefixed
 * UTF-16 strings, byte safe arrays, and variant lifetime and conversion. A BSTR points just past a
 * 4-byte byte count in the same malloc block, so SysStringLen and SysFreeString step back 4 bytes
 * and only accept pointers made by SysAllocStringLen. VariantClear frees what a by-value variant
 * owns, and VariantCopy duplicates strings and arrays and adds a reference to interfaces.
 * VariantChangeType reads a by-reference source through dereference, converts through a double,
 * and writes the destination only once the conversion has succeeded.
 */
#include "com/Com.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace com {
namespace {

// Gives the digit's value from 0 to 15, or -1 for any other character so that readHex can reject
// it.
int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` characters starting at `at`, most significant first: "1f" gives 0x1 and then
// 0x1F, which is 31. The caller must keep at+digits within the text, as CLSIDFromString does by
// first checking that the length is 38.
bool readHex(std::u16string_view text, size_t at, size_t digits, std::uint64_t& out) {
  out = 0;
  for (size_t i = 0; i < digits; ++i) {
    int v = hexValue(text[at + i]);
    if (v < 0) return false;
    out = out << 4 | static_cast<std::uint64_t>(v);
  }
  return true;
}

// The value of a non-reference variant as a double, for numeric conversions.
bool numericValue(const VARIANT& v, double& out) {
  switch (v.vt) {
    case VT_UI1:
      out = v.bVal;
      return true;
    case VT_I2:
      out = v.iVal;
      return true;
    case VT_I4:
      out = v.lVal;
      return true;
    case VT_I8:
      out = static_cast<double>(v.llVal);
      return true;
    case VT_R4:
      out = v.fltVal;
      return true;
    case VT_R8:
      out = v.dblVal;
      return true;
    case VT_DATE:
      out = v.date;
      return true;
    case VT_BOOL:
      // VARIANT_TRUE is -1, so true becomes -1, and when converting back any nonzero value counts
      // as true.
      out = v.boolVal ? -1 : 0;
      return true;
    case VT_EMPTY:
      out = 0;
      return true;
    // A string is parsed only if every unit is ASCII. Leading and trailing spaces are skipped, so
    // " 12 " gives 12, while an empty or all-space string fails.
    case VT_BSTR: {
      std::string narrow;
      for (char16_t c : bstrView(v.bstrVal)) {
        if (c > 0x7F) return false;
        narrow.push_back(static_cast<char>(c));
      }
      size_t start = narrow.find_first_not_of(' ');
      if (start == std::string::npos) return false;
      char* end = nullptr;
      out = std::strtod(narrow.c_str() + start, &end);
      while (end && *end == ' ') ++end;
      // A number followed by anything other than spaces, or an infinite or NaN result, falls
      // through to the checks for boolean words below.
      if (end && *end == '\0' && std::isfinite(out)) return true;
      // Texts "True"/"False" as booleans.
      if (narrow == "True" || narrow == "true") return (out = -1), true;
      if (narrow == "False" || narrow == "false") return (out = 0), true;
      return false;
    }
    default:
      return false;
  }
}

// NaN fails the test explicitly. The limits of T are compared as doubles.
template <typename T>
bool fits(double d) {
  return !std::isnan(d) && d >= static_cast<double>(std::numeric_limits<T>::lowest()) &&
         d <= static_cast<double>(std::numeric_limits<T>::max());
}

// Whole numbers under 1e15 in magnitude print as integers, so 3.0 gives "3". Other values use 15
// significant digits, so 0.1 gives "0.1". The text is ASCII, so widening it one char at a time
// gives valid UTF-16.
BSTR numberText(double d) {
  std::string s;
  if (d == std::floor(d) && std::fabs(d) < 1e15) {
    s = std::to_string(static_cast<long long>(d));
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    s = buf;
  }
  std::u16string u(s.begin(), s.end());
  return SysAllocStringLen(u.data(), static_cast<std::uint32_t>(u.size()));
}

// A by-reference variant read as the value it points at (no ownership taken).
VARIANT dereference(const VARIANT& v) {
  // The result shares any string, array or interface the reference points at without taking a
  // reference, so it must never be cleared. VariantChangeType copies it before use.
  if (!(v.vt & VT_BYREF)) return v;
  VARIANT out;
  VARTYPE base = v.vt & ~VT_BYREF;
  out.vt = base;
  switch (base) {
    case VT_UI1:
      out.bVal = *v.pbVal;
      break;
    case VT_I2:
      out.iVal = *v.piVal;
      break;
    case VT_I4:
      out.lVal = *v.plVal;
      break;
    case VT_I8:
      out.llVal = *v.pllVal;
      break;
    case VT_R4:
      out.fltVal = *v.pfltVal;
      break;
    case VT_R8:
      out.dblVal = *v.pdblVal;
      break;
    case VT_DATE:
      out.date = *v.pdate;
      break;
    case VT_BOOL:
      out.boolVal = *v.pboolVal;
      break;
    case VT_BSTR:
      out.bstrVal = *v.pbstrVal;
      break;
    case VT_DISPATCH:
      out.pdispVal = *v.ppdispVal;
      break;
    case VT_VARIANT:
      // A reference to a variant is followed recursively down to a plain value.
      return dereference(*v.pvarVal);
    default:
      // Only byte arrays are carried over; any other referenced type becomes an empty variant.
      if (base == (VT_ARRAY | VT_UI1))
        out.parray = *v.pparray;
      else
        out.vt = VT_EMPTY;
  }
  return out;
}

}  // namespace

HRESULT CLSIDFromString(std::u16string_view text, GUID& out) {
  // Zeroing first means every failure below leaves the all-zero identifier.
  out = GUID{};
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' ||
      text[14] != u'-' || text[19] != u'-' || text[24] != u'-')
    return E_INVALIDARG;
  GUID g;
  std::uint64_t v;
  if (!readHex(text, 1, 8, v)) return E_INVALIDARG;
  g.data1 = static_cast<std::uint32_t>(v);
  if (!readHex(text, 10, 4, v)) return E_INVALIDARG;
  g.data2 = static_cast<std::uint16_t>(v);
  if (!readHex(text, 15, 4, v)) return E_INVALIDARG;
  g.data3 = static_cast<std::uint16_t>(v);
  // These are the offsets of the eight two-digit pairs in the last two groups; the hyphen at 24 is
  // skipped.
  const size_t at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!readHex(text, at[i], 2, v)) return E_INVALIDARG;
    g.data4[i] = static_cast<std::uint8_t>(v);
  }
  out = g;
  return S_OK;
}

BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length) {
  // The cap keeps length*2 within the 32-bit byte count and keeps the allocation size from
  // overflowing.
  if (length > (std::numeric_limits<std::uint32_t>::max() / 2) - 8) return nullptr;
  // The block holds the 4-byte prefix, `length` characters and a terminator.
  auto* block = static_cast<char*>(std::malloc(4 + (static_cast<size_t>(length) + 1) * 2));
  if (!block) return nullptr;
  std::uint32_t bytes = length * 2;
  std::memcpy(block, &bytes, 4);
  auto* chars = reinterpret_cast<char16_t*>(block + 4);
  // Passing a null text yields a zero-filled string of the requested length.
  if (text)
    std::memcpy(chars, text, static_cast<size_t>(length) * 2);
  else
    std::memset(chars, 0, static_cast<size_t>(length) * 2);
  chars[length] = 0;
  // The caller gets the character pointer, not the start of the block.
  return chars;
}

BSTR SysAllocString(const char16_t* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text,
                           static_cast<std::uint32_t>(std::char_traits<char16_t>::length(text)));
}

void SysFreeString(BSTR text) {
  // Steps back over the prefix to the start of the malloc block.
  if (text) std::free(reinterpret_cast<char*>(text) - 4);
}

std::uint32_t SysStringLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<char*>(text) - 4, 4);
  // The prefix counts bytes, so it is halved to get characters.
  return bytes / 2;
}

SAFEARRAY* SafeArrayCreateBytes(const std::uint8_t* bytes, std::uint32_t count) {
  auto* a = new SAFEARRAY;
  a->count = count;
  // An empty array has no data block, so deleting it later handles a null pointer.
  a->data = count ? new std::uint8_t[count] : nullptr;
  if (count && bytes) std::memcpy(a->data, bytes, count);
  return a;
}

void SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return;
  delete[] array->data;
  delete array;
}

void VariantInit(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_POINTER;
  // A by-reference variant owns nothing, so it is only reset.
  if (!(v->vt & VT_BYREF)) {
    if (v->vt == VT_BSTR)
      SysFreeString(v->bstrVal);
    else if (v->vt == (VT_ARRAY | VT_UI1))
      SafeArrayDestroy(v->parray);
    else if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal)
      v->punkVal->Release();
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
  if (!dest || !source) return E_POINTER;
  // Clearing first frees what dest held before. Because of this, dest and source must be different
  // variants: clearing dest would otherwise free the source's string before it is copied.
  VariantClear(dest);
  *dest = *source;
  // References are copied as plain pointers and share their target.
  if (source->vt & VT_BYREF) return S_OK;
  if (source->vt == VT_BSTR) {
    dest->bstrVal = source->bstrVal
                        ? SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal))
                        : nullptr;
  } else if (source->vt == (VT_ARRAY | VT_UI1)) {
    dest->parray = source->parray
                       ? SafeArrayCreateBytes(source->parray->data, source->parray->count)
                       : nullptr;
  } else if ((source->vt == VT_DISPATCH || source->vt == VT_UNKNOWN) && source->punkVal) {
    source->punkVal->AddRef();
  }
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, VARTYPE type) {
  if (!dest || !source) return E_POINTER;
  VARIANT value = dereference(*source);
  VARIANT out;
  // Same type, or a request for VT_VARIANT, copies the value through VariantCopy, which duplicates
  // owned data.
  if (value.vt == type || type == VT_VARIANT) {
    HRESULT hr = VariantCopy(&out, &value);
    if (failed(hr)) return hr;
  } else {
    double d = 0;
    switch (type) {
      case VT_BSTR:
        if (!numericValue(value, d)) return DISP_E_TYPEMISMATCH;
        out.vt = VT_BSTR;
        // Booleans become "True" or "False"; other values go through numberText, so an I4 of 42
        // becomes "42".
        out.bstrVal = value.vt == VT_BOOL ? SysAllocString(d ? u"True" : u"False") : numberText(d);
        break;
      case VT_BOOL:
        if (!numericValue(value, d)) return DISP_E_TYPEMISMATCH;
        out.vt = VT_BOOL;
        out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case VT_UI1:
        // Rounding happens before the range check, so 255.4 rounds to 255 and fits, while 255.6
        // rounds to 256 and fails. lround rounds halves away from zero, so 2.5 gives 3.
        if (!numericValue(value, d) || !fits<std::uint8_t>(std::round(d)))
          return DISP_E_TYPEMISMATCH;
        out.vt = VT_UI1;
        out.bVal = static_cast<std::uint8_t>(std::lround(d));
        break;
      case VT_I2:
        if (!numericValue(value, d) || !fits<std::int16_t>(std::round(d)))
          return DISP_E_TYPEMISMATCH;
        out.vt = VT_I2;
        out.iVal = static_cast<std::int16_t>(std::lround(d));
        break;
      case VT_I4:
        if (!numericValue(value, d) || !fits<std::int32_t>(std::round(d)))
          return DISP_E_TYPEMISMATCH;
        out.vt = VT_I4;
        out.lVal = static_cast<std::int32_t>(std::lround(d));
        break;
      case VT_I8:
        if (!numericValue(value, d) || !fits<std::int64_t>(std::round(d)))
          return DISP_E_TYPEMISMATCH;
        out.vt = VT_I8;
        out.llVal = static_cast<std::int64_t>(std::llround(d));
        break;
      case VT_R4:
        if (!numericValue(value, d)) return DISP_E_TYPEMISMATCH;
        out.vt = VT_R4;
        // Narrowing to float is done with no range check.
        out.fltVal = static_cast<float>(d);
        break;
      case VT_R8:
      case VT_DATE:
        if (!numericValue(value, d)) return DISP_E_TYPEMISMATCH;
        // A date is stored as a double, so it is written through dblVal.
        out.vt = type;
        out.dblVal = d;
        break;
      default:
        return DISP_E_TYPEMISMATCH;
    }
  }
  // Dest is cleared only here, so a failed conversion leaves it untouched.
  VariantClear(dest);
  *dest = out;
  return S_OK;
}

}  // namespace com
