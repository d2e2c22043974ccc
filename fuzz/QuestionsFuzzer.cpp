// A teacher's question file is outside text: any bytes give questions and bad lines, never a
// crash. Every question accepted is tidy, at most 20 characters, and one the sheet's evaluator
// computes to the same value; a tidied text the checker refuses for its grammar or value is one
// the sheet cannot compute either.
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "bankedit/BankEdit.h"
#include "gscell/Formula.h"

namespace {

// The answer formula of a question, as the answer key gives it to the sheet.
QString formula(const std::string& question) {
  QString f = QString::fromStdString(question);
  f.replace(QChar(0x00D7), QLatin1Char('*'));
  f.replace(QChar(0x00F7), QLatin1Char('/'));
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bankedit::CheckedLines lines = bankedit::checkLines(text);
  int last = 0;
  for (const auto& p : lines.problems) {
    if (p.line <= last || p.reason.empty()) std::abort();
    last = p.line;
  }
  for (const std::string& q : lines.questions) {
    if (bankedit::tidyQuestion(q) != q || !bankedit::questionProblem(q).empty()) std::abort();
    if (QString::fromStdString(q).toStdU32String().size() > 20) std::abort();
    const auto mine = bankedit::questionValue(q);
    const auto theirs = gscell::evaluateExpression(formula(q));
    if (!mine || !theirs || *mine != *theirs) std::abort();
  }
  // The first line on its own, tidied: refused for its grammar or value exactly when the sheet
  // cannot compute it.
  const std::string first = bankedit::tidyQuestion(text.substr(0, text.find('\n')));
  const std::string problem = bankedit::questionProblem(first);
  const bool charactersOnly = problem.find("字符") != std::string::npos ||
                              problem.find("“=”") != std::string::npos ||
                              problem.find("UTF-8") != std::string::npos ||
                              problem.find("超过") != std::string::npos || problem == "没有算式";
  if (!charactersOnly) {
    const auto theirs = gscell::evaluateExpression(formula(first));
    if (problem.empty() != theirs.has_value()) std::abort();
  }
  return 0;
}
