/*
 * Converts text between GBK, UTF-8 and UTF-16 through iconv. Each conversion keeps its own
 * thread_local Converter, opened on its first call, whose run loop turns each bad sequence into
 * that direction's replacement and goes on. UTF-16 crosses iconv as little-endian bytes: u16Bytes
 * views a u16string as bytes, and bytesToU16 copies the result back. The GBK and UTF-8 paths chain
 * two conversions through UTF-16.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// One cached converter per direction; the program is single-threaded, the cache is per thread.
class Converter {
 public:
  // When iconv_open fails, cd_ holds (iconv_t)-1 and run returns an empty string for any input.
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of `in`; at each unconvertible or incomplete sequence, appends `replacement`
  // and skips the input bytes that `skip` counts for it.
  std::string run(std::string_view in, std::string_view replacement,
                  size_t (*skip)(const char*, size_t)) {
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return out;
    // Resets the shift state so that a previous call's leftovers cannot affect this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    // Room for most outputs in one pass; a larger one fails with E2BIG, and the loop appends the
    // full buffer and runs again.
    std::vector<char> buf(in.size() * 2 + 16);
    while (srcLeft > 0) {
      char* dst = buf.data();
      size_t dstLeft = buf.size();
      size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buf.data(), buf.size() - dstLeft);
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: replace the offending unit and go on after it.
      out.append(replacement);
      // Capped so that a skip count larger than what is left cannot run past the input.
      size_t n = std::min(skip(src, srcLeft), srcLeft);
      src += n;
      srcLeft -= n;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    // With no input, iconv writes any final shift sequence still owed.
    iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf.data(), buf.size() - dstLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

std::u16string bytesToU16(const std::string& bytes) {
  // An odd trailing byte is dropped: 5 bytes give 2 characters.
  std::u16string s(bytes.size() / 2, u'\0');
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

std::string_view u16Bytes(std::u16string_view s) {
  return {reinterpret_cast<const char*>(s.data()), s.size() * 2};
}

constexpr char kQuestionMark[] = {'?', '\0'};
constexpr char kReplacementChar[] = {'\xFD', '\xFF'};
constexpr char kZero[] = {'\0'};

// How many UTF-16LE bytes make the character at `p`: 4 for a surrogate pair, else 2.
size_t utf16Unit(const char* p, size_t left) {
  // With fewer than 4 bytes left, the unit is always 2. Example: 3D D8 00 DE has high bytes D8
  // then DE, so the unit is 4.
  if (left >= 4) {
    auto hi = static_cast<unsigned char>(p[1]);
    auto lo2 = static_cast<unsigned char>(p[3]);
    if (hi >= 0xD8 && hi <= 0xDB && lo2 >= 0xDC && lo2 <= 0xDF) return 4;
  }
  return 2;
}

size_t oneByte(const char*, size_t) { return 1; }

}  // namespace

std::u16string gbkToUtf16(std::string_view gbk) {
  thread_local Converter c("UTF-16LE", "GBK");
  // Two bytes, '?' and zero: one '?' character in UTF-16LE.
  return bytesToU16(c.run(gbk, std::string_view(kQuestionMark, 2), oneByte));
}

std::string utf16ToGbk(std::u16string_view text) {
  thread_local Converter c("GBK", "UTF-16LE");
  return c.run(u16Bytes(text), std::string_view(kZero, 1), utf16Unit);
}

std::u16string utf8ToUtf16(std::string_view utf8) {
  thread_local Converter c("UTF-16LE", "UTF-8");
  return bytesToU16(c.run(utf8, std::string_view(kReplacementChar, 2), oneByte));
}

std::string utf16ToUtf8(std::u16string_view text) {
  thread_local Converter c("UTF-8", "UTF-16LE");
  return c.run(u16Bytes(text), "\xEF\xBF\xBD", utf16Unit);
}

std::string gbkToUtf8Z(std::string_view gbk) {
  auto zero = gbk.find('\0');
  if (zero != std::string_view::npos) gbk = gbk.substr(0, zero);
  // Example: "ab\0cd" converts only "ab" and returns 3 bytes, the last a zero.
  std::string out = utf16ToUtf8(gbkToUtf16(gbk));
  out.push_back('\0');
  return out;
}

std::string utf8ToGbk(std::string_view utf8) {
  std::string out = utf16ToGbk(utf8ToUtf16(utf8));
  // A zero here came from an unconvertible character or from a zero in the input; either way the
  // text ends there.
  auto zero = out.find('\0');
  if (zero != std::string::npos) out.resize(zero);
  return out;
}

QString gbkToQString(std::string_view gbk) {
  std::u16string u = gbkToUtf16(gbk);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

std::string qStringToGbk(const QString& text) {
  return utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                        static_cast<size_t>(text.size())));
}

std::string gbk(std::string_view utf8) { return utf16ToGbk(utf8ToUtf16(utf8)); }

std::string gbkToUtf8(std::string_view gbk) { return utf16ToUtf8(gbkToUtf16(gbk)); }

}  // namespace platform
