// Sealed files come from outside: unsealing any bytes must neither crash nor over-read.
// The first byte chooses the layer, so the LZ4 block decoder is reached directly too
// (AES output of random bytes almost never carries the "Gz" header).
#include <cstddef>
#include <cstdint>

#include "questionbank/FileCipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  questionbank::Bytes bytes(data + 1, data + size);
  if (data[0] & 1)
    questionbank::decompressBlock(bytes);
  else
    questionbank::decryptBytes(bytes, "DC574899d61A");
  return 0;
}
