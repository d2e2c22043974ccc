/*
 * Forwards the two LZ4 block calls to the library through one shared binding, with each function
 * held in its own function-local static, so the library and each symbol are bound on the first
 * call that needs them and reused after that.
 */
#include "questionbank/Lz4Library.h"

#include "platform/DynamicLibrary.h"

namespace questionbank::lz4 {
namespace {

platform::LibraryBinding& library() {
  static platform::LibraryBinding lib("liblz4.dll");
  return lib;
}

using CompressFn = int (*)(const char*, char*, int, int);
using DecompressFn = int (*)(const char*, char*, int, int);

}  // namespace

int compressDefault(const char* src, char* dst, int srcSize, int dstCapacity) {
  static platform::BoundFunction<CompressFn> fn(library(), "LZ4_compress_default");
  return fn.get()(src, dst, srcSize, dstCapacity);
}

int decompressSafe(const char* src, char* dst, int compressedSize, int dstCapacity) {
  static platform::BoundFunction<DecompressFn> fn(library(), "LZ4_decompress_safe");
  return fn.get()(src, dst, compressedSize, dstCapacity);
}

}  // namespace questionbank::lz4
