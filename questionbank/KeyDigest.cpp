/*
 * Hashes text through the platform hash service and writes the digest in hex. From a pass phrase
 * it builds a key text out of fixed character ranges of three MD5 digests: two of the phrase
 * behind different salts and one of the phrase alone. cryptoHashHex hashes and encodes, md5Hex
 * sets case and range, and deriveKey slices the results and joins them.
 */
#include "questionbank/KeyDigest.h"

#include <algorithm>
#include <cctype>

#include "platform/HashService.h"

namespace questionbank {
namespace {

constexpr std::string_view kFirstSalt = "9c07e3b2d48a1f56c0e9b7a3d2f4186b";
constexpr std::string_view kSecondSalt = "740###";

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}
// Characters `first` to `last` of `s`, counting from 1.
std::string chars(const std::string& s, size_t first, size_t last) {
  // Empty when s is too short, so a short digest gives an empty piece; first must be 1 or more.
  if (s.size() < last) return {};
  return s.substr(first - 1, last - first + 1);
}

}  // namespace

std::string cryptoHashHex(std::string_view data, std::uint32_t algorithm, std::uint32_t size) {
  platform::HashAlgorithm alg;
  switch (algorithm) {
    case kCalgMd5:
      alg = platform::HashAlgorithm::Md5;
      break;
    case 0x8004:
      alg = platform::HashAlgorithm::Sha1;
      break;
    case 0x800C:
      alg = platform::HashAlgorithm::Sha256;
      break;
    default:
      return {};
  }
  auto digest = platform::hashDigest(alg, data);
  if (digest.empty()) return {};
  // Pads with zero bytes or cuts to size: SHA-256 with size 8 gives 16 hex digits.
  digest.resize(size, 0);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * size);
  for (std::uint8_t b : digest) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string md5Hex(std::string_view data, bool keepUpper, bool middleOnly) {
  std::string hex = cryptoHashHex(data, kCalgMd5, 16);
  if (hex.empty()) return {};
  if (!keepUpper) hex = lower(hex);
  return middleOnly ? chars(hex, 9, 24) : hex;
}

std::string deriveKey(std::string_view passPhrase) {
  std::string p(passPhrase);
  std::string a = md5Hex(std::string(kFirstSalt) + p, false, false);
  std::string b = md5Hex(std::string(kSecondSalt) + p, true, false);
  std::string c = p.empty() ? std::string() : chars(md5Hex(p, false, false), 19, 21);
  if (a.empty() || b.empty() || (!p.empty() && c.empty())) return {};
  // Three characters from each piece, in the order a upper-cased, a, c, b: 12 in all, or 9 when c
  // is empty.
  return upper(chars(a, 9, 11)) + chars(a, 6, 8) + c + chars(b, 5, 7);
}

void warmUpKeyDigest() { md5Hex({}); }

}  // namespace questionbank
