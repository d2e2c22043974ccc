/*
 * Tests for the byte cipher and the sealed file format. AesCipher turns plaintext into a
 * container: an 8-byte header holding the declared length, followed by whole 16-byte AES blocks.
 * compressBlock wraps LZ4 output behind a 7-byte header. encryptBytes and decryptBytes join the
 * compression and encryption steps, and any failure comes back as an empty result rather than an
 * error. The tests check standard vectors, size rules, round trips, and refusal of damaged,
 * foreign or oversized input.
 */
#include <gtest/gtest.h>

#include <random>

#include "questionbank/AesCipher.h"
#include "questionbank/FileCipher.h"
#include "questionbank/Lz4Library.h"

using namespace questionbank;

namespace {

Bytes hex(std::string_view h) { return AesCipher::hexToBytes(h); }

// A fixed seed makes the "random" input the same on every run, so a failure can be reproduced.
Bytes randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

// Repeats a short arithmetic-style text and cuts it to exactly n bytes, giving highly compressible
// input that still holds non-ASCII bytes.
Bytes sampleText(size_t n) {
  std::string s;
  while (s.size() < n)
    s += "12+7=|25-13=|3\xA1\xC1"
         "4=|";
  s.resize(n);
  return toBytes(s);
}

}  // namespace

TEST(AesCipher, Fips197AppendixCVectors) {
  struct Case {
    int bits;
    const char* key;
    const char* cipher;
  };
  const Case cases[] = {
      {128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {192, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  const Bytes plain = hex("00112233445566778899aabbccddeeff");
  for (const auto& c : cases) {
    AesCipher aes;
    Bytes container = aes.encrypt(plain, hex(c.key), c.bits);
    // 16 plaintext bytes fill exactly one block, so the container is 8 header bytes plus 16 cipher
    // bytes.
    ASSERT_EQ(container.size(), 24u);
    EXPECT_EQ(AesCipher::bytesToHex(Bytes(container.begin(), container.begin() + 8), true),
              "1000000000000000");
    EXPECT_EQ(AesCipher::bytesToHex(Bytes(container.begin() + 8, container.end()), true),
              AesCipher::bytesToHex(hex(c.cipher), true))
        << c.bits;
    EXPECT_EQ(aes.decrypt(container, hex(c.key), c.bits), plain) << c.bits;
  }
}

TEST(AesCipher, ContainerSizesAndKeyRules) {
  AesCipher aes;
  const Bytes key = toBytes("DC574899d61A");
  // The size is rounded up to whole blocks: 16 bytes give 8+16=24, and 17 bytes give 8+32=40.
  EXPECT_EQ(aes.encrypt(Bytes(16, 7), key, 128).size(), 24u);
  Bytes c17 = aes.encrypt(Bytes(17, 7), key, 128);
  ASSERT_EQ(c17.size(), 40u);
  EXPECT_EQ(aes.decrypt(c17, key, 128), Bytes(17, 7));
  // Empty plaintext and any key size other than 128, 192 or 256 both give an empty container.
  EXPECT_TRUE(aes.encrypt({}, key, 128).empty());
  EXPECT_TRUE(aes.encrypt(Bytes(16, 7), key, 100).empty());
  EXPECT_TRUE(aes.decrypt(c17, key, 100).empty());
  // The key is zero-padded to its size: 12 bytes and those bytes with 4 zeros are the same key.
  Bytes padded = key;
  padded.resize(16, 0);
  EXPECT_EQ(aes.encrypt(Bytes(16, 1), key, 128), aes.encrypt(Bytes(16, 1), padded, 128));
}

TEST(AesCipher, DecryptNeverReadsPastTheContainer) {
  AesCipher aes;
  const Bytes key = toBytes("k");
  Bytes c = aes.encrypt(Bytes(20, 3), key, 128);  // 8 + 32 bytes
  ASSERT_EQ(c.size(), 40u);
  // The first header byte is the declared length, and decrypt checks it against the cipher bytes
  // that are actually present.
  c[0] = 33;  // more than the 32 bytes actually present
  EXPECT_TRUE(aes.decrypt(c, key, 128).empty());
  c[0] = 32;
  // A declared length of 32 returns all 32 decrypted bytes, padding included, so the caller gets
  // exactly the declared count.
  EXPECT_EQ(aes.decrypt(c, key, 128).size(), 32u);
  Bytes shortOne(c.begin(), c.begin() + 30);  // one whole block and a torn one
  shortOne[0] = 20;
  EXPECT_TRUE(aes.decrypt(shortOne, key, 128).empty());
  EXPECT_TRUE(aes.decrypt(Bytes(7, 0), key, 128).empty());
  EXPECT_TRUE(aes.decrypt({}, key, 128).empty());
}

TEST(AesCipher, HexHelpers) {
  EXPECT_EQ(AesCipher::bytesToHex({0x0A, 0xFF}, false), "0A FF");
  EXPECT_EQ(AesCipher::bytesToHex({0x0A, 0xFF}, true), "0AFF");
  EXPECT_EQ(AesCipher::bytesToHex({}, false), "");
  EXPECT_EQ(AesCipher::hexToBytes("0a ff"), (Bytes{0x0A, 0xFF}));
  // An odd trailing digit becomes a byte of its own, so "F" becomes 0x0F.
  EXPECT_EQ(AesCipher::hexToBytes("0AF"), (Bytes{0x0A, 0x0F}));  // odd: one byte more
  EXPECT_EQ(AesCipher::stripSpaces(" a b  c "), "abc");
}

TEST(FileCipher, CompressedBlockLayout) {
  Bytes data = sampleText(1000);
  Bytes block = compressBlock(data);
  ASSERT_GT(block.size(), 7u);
  EXPECT_EQ(block[0], 0x47);
  EXPECT_EQ(block[1], 0x7A);
  EXPECT_EQ(block[2], 0x00);
  // Bytes 3 to 6 hold the uncompressed size, least significant byte first.
  EXPECT_EQ(block[3] | block[4] << 8 | block[5] << 16 | block[6] << 24, 1000);
  EXPECT_LT(block.size(), data.size());
  EXPECT_EQ(decompressBlock(block), data);
  EXPECT_TRUE(compressBlock({}).empty());
}

TEST(FileCipher, SealedOutputIsUnchangedWhereTheOldCapacitySufficed) {
  // Compress with the historic capacity directly: the mended capacity must give the same bytes.
  Bytes data = sampleText(5000);
  // For 5000 bytes this is 5000*1.001+12 = 5017 bytes of output room.
  const int capacity = static_cast<int>(data.size() * 1.001 + 12);
  std::vector<char> out(static_cast<size_t>(capacity));
  int c = lz4::compressDefault(reinterpret_cast<const char*>(data.data()), out.data(),
                               static_cast<int>(data.size()), capacity);
  ASSERT_GT(c, 0);
  Bytes block = compressBlock(data);
  // Only the LZ4 payload after the 7-byte header is compared, so the two outputs must match byte
  // for byte.
  EXPECT_EQ(Bytes(block.begin() + 7, block.end()), Bytes(out.begin(), out.begin() + c));
}

TEST(FileCipher, RoundTripForCompressibleAndIncompressibleData) {
  const std::string key = "DC574899d61A";
  const Bytes inputs[] = {Bytes{42},         sampleText(16),     sampleText(100000),
                          randomBytes(1, 1), randomBytes(17, 2), randomBytes(65536, 3),
                          Bytes(1 << 20, 0)};
  for (const auto& x : inputs) {
    Bytes sealed = encryptBytes(x, key);
    ASSERT_FALSE(sealed.empty()) << x.size();
    EXPECT_EQ(decryptBytes(sealed, key), x) << x.size();
    // Sealing and unsealing must use the same key size; 256 is checked here alongside the default
    // 128.
    EXPECT_EQ(decryptBytes(encryptBytes(x, key, 256), key, 256), x);
  }
  // Any size other than 192 or 256 means 128.
  EXPECT_EQ(encryptBytes(sampleText(50), key, 7), encryptBytes(sampleText(50), key));
}

TEST(FileCipher, DamagedOrForeignInputUnsealsToNothing) {
  const std::string key = "DC574899d61A";
  Bytes sealed = encryptBytes(sampleText(3000), key);
  EXPECT_TRUE(decryptBytes(sealed, "DC574899d61B").empty());  // wrong key
  // Half the sealed bytes leave a torn container, which unseals to nothing rather than to partial
  // data.
  EXPECT_TRUE(decryptBytes(Bytes(sealed.begin(), sealed.begin() + sealed.size() / 2), key).empty());
  EXPECT_TRUE(decryptBytes({}, key).empty());
  EXPECT_TRUE(decryptBytes(randomBytes(4096, 9), key).empty());

  Bytes block = compressBlock(sampleText(3000));
  Bytes badHeader = block;
  badHeader[2] = 1;  // "Gz" but the third byte is not zero
  EXPECT_TRUE(decompressBlock(badHeader).empty());
  // The header survives but the payload is cut to a single byte, so decompression must fail.
  EXPECT_TRUE(decompressBlock(Bytes(block.begin(), block.begin() + 8)).empty());
}

TEST(FileCipher, ADeclaredSizeBeyondLz4sReachIsRefused) {
  Bytes block = compressBlock(sampleText(3000));
  // Claim 4 GiB - 1 for a block of a few hundred bytes: refused before any allocation.
  block[3] = block[4] = block[5] = block[6] = 0xFF;
  EXPECT_TRUE(decompressBlock(block).empty());
  // The most compressible input still fits the bound.
  Bytes zeros(16 << 20, 0);
  Bytes z = compressBlock(zeros);
  ASSERT_FALSE(z.empty());
  EXPECT_EQ(decompressBlock(z), zeros);
}
