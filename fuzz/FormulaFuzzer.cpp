// Formulas are typed by users and written by the program: any text gives a value or an error, and
// a value shows as itself, to the precision it shows.
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "gscell/Formula.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  gscell::evaluateFormula(text);
  if (auto v = gscell::evaluateExpression(text)) {
    bool ok = false;
    const double back = gscell::formatNumber(*v).toDouble(&ok);
    const double a = std::fabs(*v);
    const double tolerance = a >= 1 && a < 1e15 ? 0.5e-6 + a * 1e-14 : a * 5.0001e-6;
    if (!ok || !(std::fabs(back - *v) <= tolerance)) std::abort();
  }
  return 0;
}
