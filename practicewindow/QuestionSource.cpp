/*
 * Draws practice questions from the question bank the program folder uses. open() finds that bank,
 * opens it with a key derived from the pass phrase and reads its rules once. draw() turns practice
 * options into sheet options and lets the sheet generator draw through the bank, four recordsets
 * and one shared random source. A failed open leaves a message that every later draw() returns.
 * mistakeQuestions() builds questions from a mistakes book without touching the bank.
 */
#include "practicewindow/QuestionSource.h"

#include "platform/CodePage.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"
#include "questionbank/BankRules.h"
#include "questionbank/Database.h"
#include "questionbank/KeyDigest.h"
#include "questionbank/Recordset.h"
#include "sheetgen/PracticeSheet.h"

namespace practicewindow {

struct QuestionSource::Impl {
  questionbank::Database bank;
  // Kept open across draws and handed to each BankSource by address; the destructor closes them.
  std::array<questionbank::Recordset, 4> sets;
  sheetgen::RandomSource random;
  std::optional<questionbank::Rules> rules;
  bool open = false;
  QString problem;
};

QuestionSource::QuestionSource() : impl_(std::make_unique<Impl>()) {}

// The recordsets are closed before the database they read from.
QuestionSource::~QuestionSource() {
  for (auto& rs : impl_->sets) rs.close();
  impl_->bank.close();
}

bool QuestionSource::open(const std::string& programFolder) {
  const std::string path = platform::bankPlace(programFolder).inUse;
  if (path.empty() ||
      !impl_->bank.open(path, questionbank::deriveKey(platform::bankPassPhrase()), true)) {
    impl_->problem = QStringLiteral("无法打开题库 %1，现在不能抽新题（错题本仍可练习）。")
                         .arg(QString::fromStdString(path));
    return false;
  }
  // The rules are read once here, and every draw passes this same copy.
  impl_->rules = questionbank::readRecord(impl_->bank).rules;
  impl_->open = true;
  impl_->problem.clear();
  return true;
}

bool QuestionSource::isOpen() const { return impl_->open; }
QString QuestionSource::problem() const { return impl_->problem; }
void QuestionSource::fixSeed(std::uint64_t seed) { impl_->random.fixSeed(seed); }

Drawn QuestionSource::draw(const practice::Options& options) {
  Drawn out;
  // Until open() succeeds, a draw returns no questions and carries the message from the failed
  // open.
  if (!impl_->open) {
    out.problem = impl_->problem;
    return out;
  }
  sheetgen::PracticeOptions o;
  // Matched with contains(), so a value that names several operations, such as "加减", turns on each
  // of them.
  o.addition = options.ops.contains(QStringLiteral("加"));
  o.subtraction = options.ops.contains(QStringLiteral("减"));
  o.multiplication = options.ops.contains(QStringLiteral("乘"));
  o.division = options.ops.contains(QStringLiteral("除"));
  if (!(o.addition || o.subtraction || o.multiplication || o.division)) {
    out.problem = QStringLiteral("请至少选一种运算（加、减、乘、除）。");
    return out;
  }
  o.questionCount = options.count;
  o.questionCountText = std::to_string(options.count);
  // The index counts from 0 for two operands, so 3 operands gives index 1.
  o.operandIndex = options.operands - 2;
  o.range = options.range;
  o.rangeText = std::to_string(options.range);
  sheetgen::BankSource source{impl_->bank,
                              {&impl_->sets[0], &impl_->sets[1], &impl_->sets[2], &impl_->sets[3]},
                              impl_->random,
                              impl_->rules};
  const sheetgen::Draw draw = sheetgen::DrawQuestions(o, source);
  // A problem reported by the generator is passed on as it stands, and any questions it drew are
  // dropped.
  if (!draw.problem.isEmpty()) {
    out.problem = draw.problem;
    return out;
  }
  out.questions.reserve(draw.questions.size());
  // The answer is worked out from the bank's own GBK text; only the text shown to the pupil is
  // converted to UTF-8.
  for (const std::string& q : draw.questions)
    out.questions.push_back(
        {QString::fromStdString(platform::gbkToUtf8(q)), sheetgen::AnswerOf(q)});
  return out;
}

std::vector<Question> mistakeQuestions(const std::vector<practice::Mistake>& book, int count) {
  std::vector<Question> out;
  for (const practice::Mistake& m : book) {
    // The book's order is kept and the loop stops at `count`, so a count of 0 or less gives an
    // empty list.
    if (static_cast<int>(out.size()) >= count) break;
    out.push_back({m.question, m.expected});
  }
  return out;
}

}  // namespace practicewindow
