/*
 * Computes an MD5, SHA-1 or SHA-256 digest in one pass through an OpenSSL digest context; any
 * failed step gives an empty vector.
 */
#include "platform/HashService.h"

#include <openssl/evp.h>

namespace platform {

std::vector<std::uint8_t> hashDigest(HashAlgorithm algorithm, std::string_view data) {
  const EVP_MD* md = algorithm == HashAlgorithm::Md5    ? EVP_md5()
                     : algorithm == HashAlgorithm::Sha1 ? EVP_sha1()
                                                        : EVP_sha256();
  // Room for the largest digest, cut to the size OpenSSL reports, such as 32 bytes for SHA-256.
  std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
            EVP_DigestUpdate(ctx, data.data(), data.size()) == 1 &&
            EVP_DigestFinal_ex(ctx, out.data(), &size) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return {};
  out.resize(size);
  return out;
}

}  // namespace platform
