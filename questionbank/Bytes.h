#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace questionbank {

// Byte strings of this module: keys, blobs, sealed files.
using Bytes = std::vector<std::uint8_t>;

inline Bytes toBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string_view asText(const Bytes& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace questionbank
