#include <gtest/gtest.h>

#include "platform/CodePage.h"

using namespace platform;

namespace {
// "口算" in GBK.
const std::string kKousuanGbk = "\xBF\xDA\xCB\xE3";
}  // namespace

TEST(CodePage, GbkRoundTripsThroughUtf16AndUtf8) {
  EXPECT_EQ(gbkToUtf16(kKousuanGbk), u"口算");
  EXPECT_EQ(utf16ToGbk(u"口算"), kKousuanGbk);
  EXPECT_EQ(gbk("口算练习 1+2="), kKousuanGbk + "\xC1\xB7\xCF\xB0 1+2=");
  EXPECT_EQ(gbkToUtf8(kKousuanGbk), "口算");
  EXPECT_EQ(gbkToQString(kKousuanGbk), QStringLiteral("口算"));
  EXPECT_EQ(qStringToGbk(QStringLiteral("口算")), kKousuanGbk);
  // × and ÷ exist in GBK as double-byte characters.
  EXPECT_EQ(gbk("×÷"), "\xA1\xC1\xA1\xC2");
}

TEST(CodePage, ToUtf8EndsWithItsZeroByteAndStopsAtTheFirstZero) {
  std::string z = gbkToUtf8Z(kKousuanGbk);
  ASSERT_EQ(z.size(), std::string("口算").size() + 1);
  EXPECT_EQ(z.back(), '\0');
  EXPECT_EQ(gbkToUtf8Z(std::string("ab\0cd", 5)), std::string("ab\0", 3));
  EXPECT_EQ(gbkToUtf8Z(""), std::string(1, '\0'));
}

TEST(CodePage, FromUtf8CutsTheTextBeforeACharacterWithoutGbkForm) {
  EXPECT_EQ(utf8ToGbk("口算"), kKousuanGbk);
  EXPECT_EQ(utf8ToGbk(""), "");
  // U+20AC euro sign and U+1F600 have no GBK form here: the text ends just before them.
  EXPECT_EQ(utf8ToGbk("ab\xF0\x9F\x98\x80"
                      "cd"),
            "ab");
  EXPECT_EQ(utf8ToGbk("\xF0\x9F\x98\x80"), "");
  // The byte count is exact: bytes past it are not read.
  EXPECT_EQ(utf8ToGbk(std::string_view("abcdef", 3)), "abc");
}

TEST(CodePage, MalformedInputIsReplacedNotFatal) {
  EXPECT_EQ(gbkToUtf16("a\x81"), u"a?");        // a lone lead byte at the end
  EXPECT_EQ(utf8ToUtf16("a\xC3"), u"a\uFFFD");  // a truncated UTF-8 sequence
  EXPECT_EQ(utf8ToUtf16("\xFFz"), u"\uFFFDz");
}
