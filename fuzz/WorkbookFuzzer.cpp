// The saved-workbook text comes from template files: any bytes must decode or be rejected,
// without a crash, a leak or an outsized allocation. Accepted ones must save back identically.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "gscell/WorkbookStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  auto decoded = gscell::decodeWorkbook(bytes);
  if (decoded && gscell::encodeWorkbook(*decoded) != bytes) std::abort();
  gscell::readFromBufferText(bytes);
  return 0;
}
