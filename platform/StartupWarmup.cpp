#include "platform/StartupWarmup.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <system_error>

#include "platform/HashService.h"

namespace platform {

void initCryptoAlgorithms() {
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  // Fetching an algorithm the first time builds OpenSSL's tables for it: the key digest's MD5,
  // the template's AES-128-ECB and the question bank's PBKDF2-HMAC-SHA1 and AES-256-CBC.
  hashDigest(HashAlgorithm::Md5, "");
  unsigned char key[32] = {};
  PKCS5_PBKDF2_HMAC_SHA1("", 0, reinterpret_cast<const unsigned char*>("salt"), 4, 1, 20, key);
  for (const EVP_CIPHER* cipher : {EVP_aes_128_ecb(), EVP_aes_256_cbc()}) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx) EVP_CipherInit_ex(ctx, cipher, nullptr, key, key, 0);
    EVP_CIPHER_CTX_free(ctx);
  }
}

StartupWarmup::StartupWarmup() {
  try {
    thread_ = std::thread(initCryptoAlgorithms);
  } catch (const std::system_error&) {
    // No helper thread: OpenSSL sets itself up when first used.
  }
}

StartupWarmup::~StartupWarmup() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform
