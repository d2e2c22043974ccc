#pragma once
// Key derivation from a pass phrase, built on MD5 digests.
#include <cstdint>
#include <string>
#include <string_view>

namespace questionbank {

constexpr std::uint32_t kCalgMd5 = 0x8003;

// The platform hash of `data` as upper-case hex (two digits a digest byte), empty on failure.
std::string cryptoHashHex(std::string_view data, std::uint32_t algorithm, std::uint32_t size);
// MD5 as 32 hex digits; lower case unless keepUpper; characters 9–24 only when middleOnly.
std::string md5Hex(std::string_view data, bool keepUpper = false, bool middleOnly = false);
// The 12-character key text of a pass phrase (9 for the empty one); empty when hashing fails.
std::string deriveKey(std::string_view passPhrase);

// Fetches the key digest's MD5 from OpenSSL once, whose first fetch builds its tables
// (milliseconds): a start-up step for a helper thread. Safe on any thread.
void warmUpKeyDigest();

}  // namespace questionbank
