// Formulas are typed by users and written by the program: any text gives a value or a fault at a
// place in the text, and a value shows as itself, to the precision it shows.
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "gscell/Formula.h"

using gscell::FormulaFault;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  gscell::evaluateFormula(text);
  const gscell::Evaluation e = gscell::evaluate(text);
  if (e.value.has_value() != (e.fault == FormulaFault::None)) std::abort();
  if (e.position < 0 || e.position > text.size()) std::abort();
  const QChar at = e.position < text.size() ? text[e.position] : QChar();
  switch (e.fault) {
    case FormulaFault::Incomplete:
    case FormulaFault::Unclosed:  // the text ends too soon (blanks aside)
      if (e.position != text.size()) std::abort();
      break;
    case FormulaFault::Misplaced:
      if (e.position == text.size() || at == u' ' || at == u'\t') std::abort();
      break;
    case FormulaFault::Unopened:
      if (at != u')') std::abort();
      break;
    case FormulaFault::DivisionByZero:
      if (at != u'/') std::abort();
      break;
    default:
      break;
  }
  if (e.value) {
    bool ok = false;
    const double back = gscell::formatNumber(*e.value).toDouble(&ok);
    const double a = std::fabs(*e.value);
    const double tolerance = a >= 1 && a < 1e15 ? 0.5e-6 + a * 1e-14 : a * 5.0001e-6;
    if (!ok || !(std::fabs(back - *e.value) <= tolerance)) std::abort();
  }
  return 0;
}
