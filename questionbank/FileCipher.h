#pragma once
// Sealing of byte strings: an LZ4 block with the "Gz" header, enciphered with AES-ECB in a
// length-prefixed container. The sheet template is stored this way.
#include <optional>
#include <string_view>

#include "questionbank/Bytes.h"

namespace questionbank {

// "Gz", 0, the uncompressed length (u32 LE), one LZ4 block. Empty for empty input or failure.
Bytes compressBlock(const Bytes& data);
Bytes decompressBlock(const Bytes& block);

// The key text's bytes handed to AesCipher; bits other than 192 or 256 mean 128.
Bytes aesEncrypt(const Bytes& data, std::string_view keyText, std::optional<int> bits = {});
Bytes aesDecrypt(const Bytes& container, std::string_view keyText, std::optional<int> bits = {});

Bytes encryptBytes(const Bytes& data, std::string_view keyText, std::optional<int> bits = {});
Bytes decryptBytes(const Bytes& sealed, std::string_view keyText, std::optional<int> bits = {});

// Sets up the sealing cipher (AES-ECB with the default key size, the template's) once, whose first
// fetch from OpenSSL builds its tables (milliseconds): a start-up step for a helper thread. Safe on
// any thread.
void warmUpFileCipher();

}  // namespace questionbank
