#pragma once
// The two text conversions of the question bank: the program's GBK texts to SQLite's UTF-8 and
// back.
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace questionbank {

// GBK text -> UTF-8 bytes ending with one zero byte; size() counts that terminator.
inline std::string toUtf8(std::string_view gbk) { return platform::gbkToUtf8Z(gbk); }
// UTF-8 bytes (exact count) -> GBK text, cut before a character that has no GBK form.
inline std::string fromUtf8(const char* utf8, size_t bytes) {
  if (!utf8 || bytes == 0) return {};
  return platform::utf8ToGbk(std::string_view(utf8, bytes));
}

}  // namespace questionbank
