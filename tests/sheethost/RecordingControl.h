#pragma once
// What the recording test control saw cross IDispatch::Invoke. Shared by the double and its tests.
#include <cstdint>
#include <string>
#include <vector>

#include "com/Com.h"

namespace recording {

struct Argument {
  com::VARTYPE vt = 0;
  std::u16string text;  // a BSTR's characters (by value or by reference)
  std::int64_t number = 0;
  bool nullBstr = false;
};

struct Call {
  com::DISPID id = 0;
  std::uint16_t flags = 0;
  com::LCID lcid = 0;
  std::vector<com::DISPID> named;
  std::vector<Argument> args;  // as they arrived: last parameter first
};

struct Log {
  std::vector<Call> calls;
  int attaches = 0;
  int liveInstances = 0;
  bool failInvoke = false;  // the next Invokes fail, after filling in a result
};

using LogFn = Log* (*)();

// Class identifiers that steer the double.
constexpr char kRecording[] = "{1EAB7671-2630-408A-865C-DC967AB2FBF8}";  // records, can be hosted
constexpr char kCreateFails[] = "{AAAAAAAA-0000-0000-0000-000000000002}";
constexpr char kNoHosting[] = "{AAAAAAAA-0000-0000-0000-000000000003}";
constexpr char kHostingFails[] = "{AAAAAAAA-0000-0000-0000-000000000004}";

}  // namespace recording
