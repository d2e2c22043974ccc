// Formulas are typed by users and written by the program: any text gives a value or an error.
#include <QString>
#include <cstdint>

#include "gscell/Formula.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  gscell::evaluateFormula(text);
  return 0;
}
