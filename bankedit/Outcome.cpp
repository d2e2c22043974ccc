// The words of an outcome: the one place where what an operation did becomes a message.
#include <string_view>

#include "bankedit/BankEdit.h"

namespace bankedit {
namespace {

// This is checked against the end of `what` as bytes. The Chinese full stop takes several bytes in
// UTF-8, so its size() is what gets replaced.
constexpr std::string_view kFullStop = "。";
constexpr char kUnchanged[] = "题库未改动。";
constexpr char kRestartNote[] = "已打开的 Morvia 要重新启动后才会用到这些题目。";

}  // namespace

Outcome Outcome::done(std::string what) {
  Outcome o;
  o.ok = true;
  o.what = std::move(what);
  // message is built from the fields as they stand here. If a caller later sets bankUnchanged,
  // backup, bankDamaged or restartNeeded, words must be called again for the message to include
  // them.
  o.message = words(o);
  return o;
}

Outcome Outcome::failed(std::string what) {
  Outcome o;
  o.what = std::move(what);
  o.message = words(o);
  return o;
}

// Appends in a fixed order: the unchanged note, then the backup sentence, then the restart note.
// For example, "写入失败。" with bankUnchanged set becomes "写入失败；题库未改动。".
std::string words(const Outcome& outcome) {
  std::string text = outcome.what;
  if (outcome.bankUnchanged) {
    // "…。" becomes "…；题库未改动。"
    if (text.ends_with(kFullStop))
      text.replace(text.size() - kFullStop.size(), kFullStop.size(), "；");
    text += kUnchanged;
  }
  if (!outcome.backup.empty())
    text += (outcome.bankDamaged ? "原题库已损坏，已原样保存到 " : "原题库已备份到 ") +
            outcome.backup + "。";
  if (outcome.restartNeeded) text += kRestartNote;
  return text;
}

std::string tooFewWords(const Table& table, int rows) {
  // Returns empty when rows is negative or already fills a sheet; a count of zero gets its own
  // wording.
  if (rows < 0 || rows >= kSheetQuestions) return {};
  if (rows == 0) return questionbank::tableWords(table) + " 没有题目，练习上出不了这种题。";
  return questionbank::tableWords(table) + " 只有 " + std::to_string(rows) +
         " 道题，少于一张练习（" + std::to_string(kSheetQuestions) +
         " 道题）所需，这张表的题目在练习上会重复出现。";
}

std::string tooFewWords(const std::vector<std::pair<Table, int>>& tables) {
  std::string named;
  for (const auto& [table, rows] : tables)
    if (rows >= 0 && rows < kSheetQuestions)
      named += (named.empty() ? "" : "、") + questionbank::tableWords(table) + "（" +
               std::to_string(rows) + " 道）";
  if (named.empty()) return {};
  return "这些表的题目少于一张练习的 " + std::to_string(kSheetQuestions) +
         " 道，练习上会重复出现：" + named + "。";
}

std::string lineWords(const std::vector<LineProblem>& problems, std::size_t shown,
                      int moreProblems) {
  std::string text;
  // Lists at most `shown` problems, each starting on a new line. moreProblems is used as passed in
  // and is not derived from the list's size.
  for (std::size_t i = 0; i < problems.size() && i < shown; ++i) {
    const LineProblem& p = problems[i];
    text += "\n第 " + std::to_string(p.line) + " 行 “" + p.text + "”：" + p.reason;
  }
  if (moreProblems > 0)
    text += "\n另有 " + std::to_string(moreProblems) + " 行也不能导入，不再逐行列出。";
  return text;
}

}  // namespace bankedit
