#pragma once
// Code pages: the program's narrow texts are GBK (code page 936). Conversions to UTF-16 (for BSTRs
// and Qt) and UTF-8 (for SQLite and file names) all happen here, through iconv.
#include <QString>
#include <string>
#include <string_view>

namespace platform {

// GBK bytes -> UTF-16. A byte sequence that is not GBK becomes '?'.
std::u16string gbkToUtf16(std::string_view gbk);
// UTF-16 -> GBK. A character without a GBK form is written as a zero byte.
std::string utf16ToGbk(std::u16string_view text);
// UTF-8 bytes -> UTF-16. Malformed UTF-8 becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
// UTF-16 -> UTF-8.
std::string utf16ToUtf8(std::u16string_view text);

// The two-call pattern of the SQLite boundary:
// GBK text (up to its first zero byte) -> UTF-8 bytes that end with one zero byte; size() counts
// it.
std::string gbkToUtf8Z(std::string_view gbk);
// UTF-8 bytes (exact count, no terminator) -> GBK text. A character without a GBK form becomes a
// zero byte, which ends the text: the result stops just before it.
std::string utf8ToGbk(std::string_view utf8);

// True for the first byte of a GBK double-byte character: it and the byte after it are one
// character, never to be split.
inline bool isGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Qt and source-literal helpers.
QString gbkToQString(std::string_view gbk);
std::string qStringToGbk(const QString& text);
// A UTF-8 text (such as a literal in this source) as GBK.
std::string gbk(std::string_view utf8);
// A GBK text as UTF-8, for file names and terminals.
std::string gbkToUtf8(std::string_view gbk);

}  // namespace platform
