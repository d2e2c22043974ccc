#pragma once
// Message digests through OpenSSL's EVP interface.
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

enum class HashAlgorithm { Md5, Sha1, Sha256 };

// The digest of `data`, or empty when the hash service fails.
std::vector<std::uint8_t> hashDigest(HashAlgorithm algorithm, std::string_view data);

}  // namespace platform
