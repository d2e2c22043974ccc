/*
 * Helpers every command uses on its argument list: print one error line and give status 1, spot a
 * help request, and take options and flags out of the list so that only positional arguments
 * remain for the count checks that follow.
 */
#include "tools/AdminCommon.h"

#include <cstdio>

namespace admin {

int fail(const std::string& reason) {
  std::fprintf(stderr, "morvia-admin: %s\n", reason.c_str());
  return 1;
}

bool wantsHelp(const Args& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

bool takeOption(Args& args, const std::string& name, std::string& value, bool& present) {
  present = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != name) continue;
    // An option name given as the last argument is the only failure. Only the first occurrence is
    // taken; a repeated option stays in args.
    if (i + 1 >= args.size()) return false;
    value = args[i + 1];
    present = true;
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    return true;
  }
  return true;
}

bool takeFlag(Args& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

}  // namespace admin
