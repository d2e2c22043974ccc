/*
 * Encrypts and decrypts data with OpenSSL AES-ECB, with padding turned off, inside a container.
 * The container is an 8-byte header whose first four bytes hold the plain length in little-endian
 * order, followed by the data zero-padded to whole 16-byte blocks. encrypt() and decrypt() each
 * call setKey() to build both contexts, run the blocks through one of them, and release both
 * before returning. Static helpers convert between bytes and hex text.
 */
#include "questionbank/AesCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace questionbank {
namespace {

constexpr size_t kBlock = 16;
constexpr size_t kHeader = 8;

// Key sizes other than 128, 192 or 256 bits map to 0, which encrypt() and decrypt() reject.
int keySizeForBits(int bits) {
  switch (bits) {
    case 128:
      return 16;
    case 192:
      return 24;
    case 256:
      return 32;
    default:
      return 0;
  }
}

const EVP_CIPHER* cipherFor(int keySize) {
  // Any size other than 16 or 24 gives AES-256; setKey() has already refused every size but 16, 24
  // and 32.
  return keySize == 16 ? EVP_aes_128_ecb() : keySize == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

// Runs whole blocks through a ready context.
bool runBlocks(EVP_CIPHER_CTX* ctx, const std::uint8_t* in, std::uint8_t* out, size_t length) {
  // With padding off, one update over whole blocks must produce exactly the input length, and
  // anything else counts as failure.
  int produced = 0;
  return EVP_CipherUpdate(ctx, out, &produced, in, static_cast<int>(length)) == 1 &&
         static_cast<size_t>(produced) == length;
}

}  // namespace

AesCipher::~AesCipher() { releaseKey(); }

void AesCipher::releaseKey() {
  EVP_CIPHER_CTX_free(encryptor_);
  EVP_CIPHER_CTX_free(decryptor_);
  encryptor_ = decryptor_ = nullptr;
}

bool AesCipher::setKey(const Bytes& key, int keySize) {
  releaseKey();
  if (keySize != 16 && keySize != 24 && keySize != 32) return false;
  // A zero-filled buffer of the largest key size, so a short key is padded: 10 key bytes with
  // keySize 16 leave 6 zero bytes.
  std::uint8_t material[32] = {};
  std::memcpy(material, key.data(), std::min(key.size(), static_cast<size_t>(keySize)));
  encryptor_ = EVP_CIPHER_CTX_new();
  decryptor_ = EVP_CIPHER_CTX_new();
  bool ok = encryptor_ && decryptor_ &&
            EVP_CipherInit_ex(encryptor_, cipherFor(keySize), nullptr, material, nullptr, 1) == 1 &&
            EVP_CipherInit_ex(decryptor_, cipherFor(keySize), nullptr, material, nullptr, 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(encryptor_, 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(decryptor_, 0) == 1;
  // The key copy is wiped whether or not the setup succeeded.
  OPENSSL_cleanse(material, sizeof material);
  if (!ok) releaseKey();
  return ok;
}

Bytes AesCipher::encrypt(const Bytes& data, const Bytes& key, int bits) {
  // Empty data is refused, and so is any length that will not fit the 4-byte length field.
  if (data.empty() || data.size() > 0xFFFFFFFFu) return {};
  int keySize = keySizeForBits(bits);
  if (!keySize || !setKey(key, keySize)) return {};
  const size_t n = data.size();
  // Rounded up to whole blocks: 20 bytes need 2 blocks, giving a container of 8 + 32 = 40 bytes.
  const size_t blocks = (n + kBlock - 1) / kBlock;
  Bytes out(kHeader + blocks * kBlock, 0);
  // Only bytes 0 to 3 carry the length, and bytes 4 to 7 keep the zeros set when out was made.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(n >> (8 * i));
  Bytes padded(blocks * kBlock, 0);
  std::memcpy(padded.data(), data.data(), n);
  bool ok = runBlocks(encryptor_, padded.data(), out.data() + kHeader, padded.size());
  // The padded copy of the plain data is wiped before it is freed.
  OPENSSL_cleanse(padded.data(), padded.size());
  releaseKey();
  return ok ? out : Bytes{};
}

Bytes AesCipher::decrypt(const Bytes& container, const Bytes& key, int bits) {
  if (container.empty()) return {};
  int keySize = keySizeForBits(bits);
  if (!keySize) return {};
  // The container needs a header and at least one block, so even a zero stored length has a block
  // to read.
  if (container.size() < kHeader + kBlock) return {};
  size_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<size_t>(container[i]) << (8 * i);
  // Never read past the container: the stored length must fit in the whole blocks present.
  const size_t blocks = (container.size() - kHeader) / kBlock;
  // For example, a 40-byte container holds 2 blocks, so any stored length above 32 is refused.
  if (n > blocks * kBlock) return {};
  if (!setKey(key, keySize)) return {};
  Bytes plain(blocks * kBlock);
  bool ok = runBlocks(decryptor_, container.data() + kHeader, plain.data(), plain.size());
  releaseKey();
  if (!ok) return {};
  // Cutting to the stored length drops the zero padding that encrypt() added.
  plain.resize(n);
  return plain;
}

std::string AesCipher::stripSpaces(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out.push_back(c);
  return out;
}

Bytes AesCipher::hexToBytes(std::string_view hex) {
  auto nibble = [](char c) -> std::uint8_t {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return 0;  // not a hex digit: counts as 0
  };
  std::string digits = stripSpaces(hex);
  Bytes out;
  out.reserve(digits.size() / 2 + 1);
  size_t i = 0;
  // Spaces are stripped first, so "0A 1b" and "0A1B" both give the bytes 0x0A and 0x1B.
  for (; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(nibble(digits[i]) << 4 | nibble(digits[i + 1])));
  if (i < digits.size()) out.push_back(nibble(digits[i]));  // odd count: the last digit's value
  return out;
}

std::string AesCipher::bytesToHex(const Bytes& bytes, bool noSpaces) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Bytes are written as uppercase pairs separated by single spaces unless noSpaces is set.
    if (i > 0 && !noSpaces) out.push_back(' ');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace questionbank
