/*
 * Checks the MD5 hex helpers against the published test inputs and pins the output of deriveKey.
 * deriveKey turns a pass phrase into 12 hex characters with a fixed letter-case pattern, and
 * applying it twice gives the bank key.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "questionbank/KeyDigest.h"

using namespace questionbank;

TEST(Md5Hex, Rfc1321TestSuite) {
  struct Case {
    const char* in;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // The default output is the full 32-character lowercase digest.
  for (const auto& c : cases) EXPECT_EQ(md5Hex(c.in), c.digest) << c.in;
}

TEST(Md5Hex, CaseAndMiddleSelection) {
  EXPECT_EQ(md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
  // The middle selection keeps 16 characters starting at index 8 of the 32-character digest.
  EXPECT_EQ(md5Hex("abc", false, true), "3cd24fb0d6963f7d");  // characters 9 to 24
  EXPECT_EQ(md5Hex("abc", true, true), "3CD24FB0D6963F7D");
  // The length is given in bytes, so 16 bytes give 32 uppercase hex digits, the same as md5Hex
  // with upper case set.
  EXPECT_EQ(cryptoHashHex("abc", kCalgMd5, 16), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(cryptoHashHex("abc", 0x1234, 16), "");  // unknown algorithm: the empty text
}

// Expected keys computed independently with Python's hashlib, following the derivation steps.
TEST(DeriveKey, KnownPassPhrases) {
  struct Case {
    std::string pass;
    const char* key;
  };
  const Case cases[] = {
      {"", "7528942B4"},
      {"a", "AE516ec39726"},
      {"kop@519RRTMzxu#plm", "645df27186FF"},
      {"#BF5E1A62C9D370t4t7", "DC574899d61A"},
      {"\xBF\xDA\xCB\xE3", "D1Ca99c1f116"},  // GBK bytes of a Chinese pass phrase
  };
  for (const auto& c : cases) EXPECT_EQ(deriveKey(c.pass), c.key) << c.pass;
  // The bank key: derived twice from the bank pass phrase.
  EXPECT_EQ(deriveKey(deriveKey("kop@519RRTMzxu#plm")), "65199558a69E");
}

TEST(DeriveKey, LengthAndCharacterClasses) {
  for (std::string pass : {"x", "hello world", "0123456789abcdef0123", "p@ss"}) {
    std::string k = deriveKey(pass);
    ASSERT_EQ(k.size(), 12u) << pass;
    for (size_t i = 0; i < k.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(k[i]);
      ASSERT_TRUE(std::isxdigit(c)) << k;
      if (std::isalpha(c)) {
        // Letters are uppercase in the first three and last three positions, and lowercase in
        // positions 3 to 8.
        bool outer = i < 3 || i >= 9;
        EXPECT_EQ(std::isupper(c) != 0, outer) << k << " at " << i;
      }
    }
  }
  // The empty pass phrase is the one case shown here that yields 9 characters instead of 12.
  EXPECT_EQ(deriveKey("").size(), 9u);
}
