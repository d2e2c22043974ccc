/*
 * Seals a byte string in two stages: compressBlock packs it into one LZ4 block behind a seven-byte
 * header (three marker bytes and the original length), then AesCipher enciphers that block, and
 * decryptBytes runs the stages backwards. The AES pair turns every key size other than 192 or 256
 * bits into 128. Each stage in this file reports failure as an empty Bytes. decompressBlock also
 * returns empty for an empty or short input, so a failed decipher ends empty too.
 */
#include "questionbank/FileCipher.h"

#include <algorithm>

#include "questionbank/AesCipher.h"
#include "questionbank/Lz4Library.h"

namespace questionbank {
namespace {

constexpr size_t kBlockHeader = 7;
// LZ4 cannot expand one compressed byte to more than 255 output bytes.
constexpr unsigned long long kMaxExpansion = 255;

int effectiveBits(std::optional<int> bits) {
  // Example: 256 stays 256, while 512, 0 or no value all give 128.
  return (bits && (*bits == 192 || *bits == 256)) ? *bits : 128;
}

}  // namespace

Bytes compressBlock(const Bytes& data) {
  const size_t n = data.size();
  if (n == 0) return {};
  const long long bound = lz4::compressBound(static_cast<long long>(n));
  if (bound == 0) return {};
  // The historic capacity, raised to LZ4's bound so data that does not compress still seals.
  const long long capacity =
      std::max(static_cast<long long>(static_cast<double>(n) * 1.001 + 12), bound);
  Bytes out(kBlockHeader + static_cast<size_t>(capacity), 0);
  int c = lz4::compressDefault(reinterpret_cast<const char*>(data.data()),
                               reinterpret_cast<char*>(out.data() + kBlockHeader),
                               static_cast<int>(n), static_cast<int>(capacity));
  if (c <= 0) return {};
  out[0] = 0x47;
  out[1] = 0x7A;
  out[2] = 0x00;
  // n fits these four bytes, since compressBound returned 0 for anything above its limit.
  for (int i = 0; i < 4; ++i) out[3 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  out.resize(kBlockHeader + static_cast<size_t>(c));
  return out;
}

Bytes decompressBlock(const Bytes& block) {
  if (block.size() <= 8) return {};
  if (block[0] != 0x47 || block[1] != 0x7A || block[2] != 0x00) return {};
  unsigned long long s = 0;
  for (int i = 0; i < 4; ++i) s |= static_cast<unsigned long long>(block[3 + i]) << (8 * i);
  const size_t compressed = block.size() - kBlockHeader;
  // A declared size beyond what this block could expand to is damage: refuse before allocating.
  if (s == 0 || s > compressed * kMaxExpansion || s > 0x7FFFFFFFull) return {};
  if (compressed > 0x7FFFFFFFull) return {};
  Bytes out(static_cast<size_t>(s), 0);
  int r = lz4::decompressSafe(reinterpret_cast<const char*>(block.data() + kBlockHeader),
                              reinterpret_cast<char*>(out.data()), static_cast<int>(compressed),
                              static_cast<int>(s));
  if (r <= 0) return {};
  out.resize(static_cast<size_t>(r));
  return out;
}

Bytes aesEncrypt(const Bytes& data, std::string_view keyText, std::optional<int> bits) {
  AesCipher cipher;
  return cipher.encrypt(data, toBytes(keyText), effectiveBits(bits));
}

Bytes aesDecrypt(const Bytes& container, std::string_view keyText, std::optional<int> bits) {
  AesCipher cipher;
  return cipher.decrypt(container, toBytes(keyText), effectiveBits(bits));
}

Bytes encryptBytes(const Bytes& data, std::string_view keyText, std::optional<int> bits) {
  return aesEncrypt(compressBlock(data), keyText, bits);
}

Bytes decryptBytes(const Bytes& sealed, std::string_view keyText, std::optional<int> bits) {
  return decompressBlock(aesDecrypt(sealed, keyText, bits));
}

void warmUpFileCipher() {
  AesCipher cipher;
  const int keySize = effectiveBits({}) / 8;
  cipher.setKey(Bytes(static_cast<size_t>(keySize), 0), keySize);
}

}  // namespace questionbank
