#pragma once
// AES (FIPS-197) in ECB mode inside a length-prefixed container, through OpenSSL's EVP interface.
// Holds no key between calls: each encrypt or decrypt sets up its key, uses it and releases it.
#include <string>
#include <string_view>

#include "questionbank/Bytes.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace questionbank {

class AesCipher {
 public:
  AesCipher() = default;
  ~AesCipher();
  AesCipher(const AesCipher&) = delete;
  AesCipher& operator=(const AesCipher&) = delete;

  // Key bytes cut to or zero-padded up to keySize bytes (16, 24 or 32); sets up both directions.
  bool setKey(const Bytes& key, int keySize);
  // Container: plain length (4 bytes LE), 4 zero bytes, the zero-padded data in AES blocks.
  Bytes encrypt(const Bytes& data, const Bytes& key, int bits);
  Bytes decrypt(const Bytes& container, const Bytes& key, int bits);
  static std::string stripSpaces(std::string_view text);
  static Bytes hexToBytes(std::string_view hex);
  static std::string bytesToHex(const Bytes& bytes, bool noSpaces);

 private:
  void releaseKey();
  EVP_CIPHER_CTX* encryptor_ = nullptr;
  EVP_CIPHER_CTX* decryptor_ = nullptr;
};

}  // namespace questionbank
