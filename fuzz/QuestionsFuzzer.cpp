// A teacher's question file is outside text: any bytes give questions and bad lines, never a
// crash. Every question accepted is tidy, at most 20 characters, and its answer formula (× as *,
// ÷ as /) is one the sheet computes to the same value; the first hundred bad lines say why and
// the rest are counted; lone CRs end lines as LFs do.
#include <QString>
#include <algorithm>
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
  const auto listed = static_cast<size_t>(bankedit::kListedProblems);
  if (lines.problems.size() > listed || lines.moreProblems < 0 ||
      (lines.moreProblems > 0 && lines.problems.size() != listed))
    std::abort();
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
  // Lone CRs in place of LFs give the same lines.
  if (text.find('\r') == std::string_view::npos) {
    std::string cr(text);
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    const bankedit::CheckedLines again = bankedit::checkLines(cr);
    if (again.questions != lines.questions || again.problems.size() != lines.problems.size() ||
        again.emptyLines != lines.emptyLines || again.fileProblem != lines.fileProblem)
      std::abort();
  }
  // The first line on its own, tidied: a value exactly when there is no problem.
  const std::string first = bankedit::tidyQuestion(text.substr(0, text.find('\n')));
  if (bankedit::questionProblem(first).empty() != bankedit::questionValue(first).has_value())
    std::abort();
  return 0;
}
