#pragma once
// LZ4 block functions, taken from liblz4.dll in the program folder on first use.

namespace questionbank::lz4 {

int compressDefault(const char* src, char* dst, int srcSize, int dstCapacity);
int decompressSafe(const char* src, char* dst, int compressedSize, int dstCapacity);

// LZ4's own worst-case output size for n input bytes (0 when n is beyond LZ4's input limit).
constexpr long long compressBound(long long n) {
  return (n < 0 || n > 0x7E000000) ? 0 : n + n / 255 + 16;
}

}  // namespace questionbank::lz4
