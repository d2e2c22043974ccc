#pragma once
// Whole-file reads that never throw: a path that is no readable regular file (a folder, a
// dangling link, a file the user may not read, a device) is a failed read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Reads the regular file at `path` (a file-system path) into `bytes`; false, with `bytes`
// empty, when it cannot be read whole or is larger than `limit` bytes.
bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes,
                   std::size_t limit = std::size_t{256} << 20);

}  // namespace platform
