#pragma once
// The sheet control's type library (coclass GSCell, dispatch interface IGSCell).
#include <cstdint>

#include "com/Com.h"

namespace gscell {

// Class identifier of the coclass GSCell.
constexpr char16_t kClassIdText[] = u"{1EAB7671-2630-408A-865C-DC967AB2FBF8}";

enum class MemberKind : std::uint8_t { Method, PropertyGet, PropertyPut };

struct MemberInfo {
  const char* name;
  com::DISPID dispid;
  MemberKind kind;
  bool byName;             // the host reaches it by member name rather than by identifier
  const char* descriptor;  // two characters a parameter: passing (0-3) and type code
  char result;             // '-' for none, else a type code
};

constexpr int kMemberCount = 250;
extern const MemberInfo kMembers[kMemberCount];

// The variant type of a descriptor or result type code (0 for an unknown code).
constexpr com::VARTYPE variantTypeOf(char code) {
  switch (code) {
    case 'B':
      return com::VT_UI1;
    case 'C':
      return com::VT_DISPATCH;
    case 'D':
      return com::VT_R8;
    case 'F':
      return com::VT_R4;
    case 'I':
      return com::VT_I4;
    case 'L':
      return com::VT_I8;
    case 'S':
      return com::VT_I2;
    case 'T':
      return com::VT_BSTR;
    case 'V':
      return com::VT_VARIANT;
    case 'Z':
      return com::VT_ARRAY | com::VT_UI1;
    case 'b':
      return com::VT_BOOL;
    case 'd':
      return com::VT_DATE;
    default:
      return com::VT_EMPTY;
  }
}

}  // namespace gscell
