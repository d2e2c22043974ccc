#include "platform/StartupWarmup.h"

#include <fontconfig/fontconfig.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/HashService.h"

namespace platform {
namespace {

// Before 2.13.91, FcConfigSetCurrent frees the configuration it replaces, whoever still holds it;
// from then on configurations are counted references.
constexpr int kSafeSwapVersion = 21391;

bool hasCacheFolder(FcConfig* config) {
  FcStrList* dirs = FcConfigGetCacheDirs(config);
  const bool any = dirs && FcStrListNext(dirs);
  if (dirs) FcStrListDone(dirs);
  return any;
}

}  // namespace

void initFontconfig() {
  static std::once_flag once;
  std::call_once(once, [] {
    // FC_DEBUG's traces come from FcInit's own start-up: someone debugging fontconfig gets them.
    if (FcGetVersion() < kSafeSwapVersion || std::getenv("FC_DEBUG")) {
      FcInit();
      return;
    }
    // What FcInit loads, without its pass over the template folder, accepted as FcInit accepts
    // it. A configuration that FcInit would refuse (missing, unreadable, not well-formed) or that
    // names no cache folder is left to FcInit, which supplies its fallback, defaults and warnings.
    FcConfig* config = FcConfigCreate();
    if (config && FcConfigParseAndLoad(config, nullptr, FcTrue) && hasCacheFolder(config) &&
        FcConfigBuildFonts(config) && FcConfigSetCurrent(config)) {
      // The current configuration lasts as long as the process; this reference goes with it.
      return;
    }
    if (config) FcConfigDestroy(config);
    FcInit();
  });
}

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
