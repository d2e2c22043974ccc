#pragma once
// File helpers of the maintenance tool: whole-file reads and all-or-nothing writes.
#include <string>

#include "questionbank/Bytes.h"

namespace admin {

bool readWholeFile(const std::string& path, questionbank::Bytes& out);
// Writes to a temporary file beside `path`, then renames it into place: no partial file is left.
bool writeFileAtomically(const std::string& path, const questionbank::Bytes& data);

}  // namespace admin
