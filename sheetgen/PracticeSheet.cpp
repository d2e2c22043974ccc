#include "sheetgen/PracticeSheet.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "gscell/Formula.h"
#include "platform/CodePage.h"
#include "platform/Ui.h"
#include "questionbank/Database.h"
#include "questionbank/Recordset.h"
#include "questionbank/Tables.h"
#include "sheetgen/RangeRule.h"
#include "sheethost/SheetControl.h"

namespace sheetgen {
namespace {

bool& running() {
  static bool value = false;
  return value;
}

// Marks a generation as running for its whole extent.
class RunningGuard {
 public:
  RunningGuard() { running() = true; }
  ~RunningGuard() { running() = false; }
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;
};

using platform::isGbkLeadByte;

// A bank text longer than this is cut to it and ends in "…". A question cell shows some thirty
// characters in its font and some fifty in the smallest size the sheet draws a text in, so the
// sheet still shows such a question cut where its cell ends, as it shows any long text; and
// whatever a bank holds, a question costs the sheet no more than this, however long its row.
// ("…" is no part of a formula: the answer key shows an error for it, not the answer of a part.)
constexpr std::size_t kQuestionBytes = 256;

// That the table `name` (GBK) of the bank does not read: a damaged bank is not drawn from.
QString unreadable(const std::string& name) {
  return QStringLiteral("题目数据库已损坏，表 %1 读不出来！请用“Morvia 题库”重建题库，或用备份恢复。")
      .arg(QString::fromStdString(platform::gbkToUtf8(name)));
}

// A draw that gives nothing, for the reason said.
Draw refused(const QString& why) { return {{}, why}; }

// The current row's question text, cut as kQuestionBytes says.
std::string questionText(const questionbank::Recordset& rs) {
  static const std::string kEllipsis = platform::gbk("…");
  bool cut = false;
  std::string text = rs.text("data", kQuestionBytes, cut);
  return cut ? text + kEllipsis : text;
}

}  // namespace

PracticeOptions PracticeOptions::from(bool add, bool sub, bool mul, bool div, int countIndex,
                                      int operandIndex, const std::string& rangeText) {
  PracticeOptions o;
  o.addition = add;
  o.subtraction = sub;
  o.multiplication = mul;
  o.division = div;
  o.questionCountIndex = countIndex;
  o.questionCount = 100 * (countIndex + 1);
  o.questionCountText = std::to_string(o.questionCount);
  o.operandIndex = operandIndex;
  o.rangeText = rangeText;
  o.range = std::atoi(rangeText.c_str());
  return o;
}

CellPos QuestionCell(int n) {
  if (n < 1 || n > 1000) return {};
  const int p = (n - 1) / 100;
  const int k = n - 100 * p;
  if (k <= 34) return {1, 36 * p + 1 + k};
  if (k <= 68) return {4, 36 * p + 1 + (k - 34)};
  return {7, 36 * p + 1 + (k - 68)};
}

void ResetSheet(sheethost::SheetControl& sheet, int questionCountIndex) {
  if (questionCountIndex < 0 || questionCountIndex > 9) return;
  sheet.LoadSheetFile("muban.qtm");
  sheet.setRows(36 * (questionCountIndex + 1));
  sheet.setCols(9);
  sheet.setReadOnly(true);
}

void RandomSource::reseed() {
  engine_.seed(fixed_ ? *fixed_
                      : static_cast<std::uint64_t>(
                            std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

int RandomSource::rand(int a, int b) { return std::uniform_int_distribution<int>(a, b)(engine_); }

bool generationRunning() { return running(); }

namespace {

const QString kNoOperation = QStringLiteral("加减乘除必须选择一个！");

bool anyTicked(const PracticeOptions& o) {
  return o.addition || o.subtraction || o.multiplication || o.division;
}

// The draw, with the running flag already set by its caller.
Draw drawRunning(const PracticeOptions& options, BankSource& context) {
  const bool ticked[4] = {options.addition, options.subtraction, options.multiplication,
                          options.division};
  if (!anyTicked(options)) return refused(kNoOperation);
  Draw draw;
  draw.questions.reserve(static_cast<std::size_t>(std::max(0, options.questionCount)));

  int rows[4] = {0, 0, 0, 0};
  bool anyRows = false;
  const auto table = [&](int op) {
    return std::string(questionbank::kOperations[static_cast<size_t>(op)].stem) + options.rangeText;
  };
  for (int op = 0; op < 4; ++op) {
    if (!ticked[op]) continue;
    questionbank::Recordset& rs = *context.recordsets[static_cast<size_t>(op)];
    rs.bind(context.bank);
    rs.select(table(op), std::nullopt, std::nullopt, std::nullopt, std::string("RANDOM()"),
              options.questionCountText);
    rows[op] = rs.recordCount();
    // What is left of a damaged bank would make a sheet that looks whole: none is made.
    if (rs.readFailed()) return refused(unreadable(table(op)));
    anyRows = anyRows || rows[op] > 0;
  }
  if (!anyRows) return refused(QStringLiteral("题目数据库中没有可用的题目！"));

  RandomSource& random = context.random;
  random.reseed();
  static const std::string kTimes = platform::gbk("×");
  const int range = options.range;
  const int h = range / 2;
  std::vector<std::string> candidates;
  candidates.reserve(4);
  // A pick chooses uniformly among the candidates present: with every ticked operation
  // delivering rows that is one of the N ticked operations, as designed.
  std::size_t picked = 0;  // the candidate the last pick took
  auto pick = [&]() -> const std::string& {
    picked = static_cast<size_t>(random.rand(1, static_cast<int>(candidates.size())) - 1);
    return candidates[picked];
  };
  // Whether the last four-operand draw fell twice on the same question.
  bool same = false;
  // One question from the candidates, drawing in the designed order. Every form ends with "=".
  auto compose = [&]() -> std::string {
    switch (options.operandIndex) {
      case 0:
        return pick() + "=";
      case 1: {
        const int r = random.rand(1, range);
        return pick() + "+" + std::to_string(r) + "=";
      }
      default: {
        const std::string a = pick();
        const std::string b = pick();
        same = a == b;
        if (!same) return a + "+" + b + "=";
        if (!options.addition) return a + "+" + b + "=";
        const std::string c = pick();
        const int x = random.rand(h, range);
        const int y = random.rand(1, h);
        return c + "+" + std::to_string(x) + (options.multiplication ? kTimes : "+") +
               std::to_string(y) + "=";
      }
    }
  };

  // The bank's rule for three- and four-operand questions, when it sets one.
  std::optional<RangeRule> rule;
  if (options.operandIndex > 0 && context.rules && context.rules->withinRange)
    rule.emplace(*context.rules, range);
  constexpr int kTries = 32;
  std::vector<std::optional<long long>> values;
  // Calls yield(make) for every question in a form that keeps the rule, where make() gives its
  // text, until yield returns false.
  const auto plusNumber = [&](std::optional<std::size_t> only) {
    return [&, only](auto&& yield) {
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        if ((only && i != *only) || !values[i]) continue;
        for (int r = 1; r <= range; ++r)
          if (rule->add(*values[i], r) &&
              !yield([&] { return candidates[i] + "+" + std::to_string(r) + "="; }))
            return;
      }
    };
  };
  const auto pairs = [&](auto&& yield) {
    for (std::size_t i = 0; i < candidates.size(); ++i)
      for (std::size_t j = 0; j < candidates.size(); ++j) {
        if (candidates[i] == candidates[j]) continue;
        std::string q = candidates[i] + "+" + candidates[j] + "=";
        if (rule->value(q) && !yield([&] { return q; })) return;
      }
  };
  const auto sameTwice = [&](std::optional<std::size_t> only) {
    return [&, only](auto&& yield) {
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        if ((only && i != *only) || !values[i]) continue;
        if (!options.addition) {
          std::string q = candidates[i] + "+" + candidates[i] + "=";
          if (rule->value(q) && !yield([&] { return q; })) return;
          continue;
        }
        for (int x = h; x <= range; ++x) {
          // c + x×y: x×y first; c + x + y: c + x first.
          const std::optional<long long> cx =
              options.multiplication ? values[i] : rule->add(*values[i], x);
          if (!cx) continue;
          for (int y = 1; y <= h; ++y) {
            const std::optional<long long> xy = rule->multiply(x, y);
            if (options.multiplication ? !xy || !rule->add(*cx, *xy) : !rule->add(*cx, y)) continue;
            if (!yield([&] {
                  return candidates[i] + "+" + std::to_string(x) +
                         (options.multiplication ? kTimes : "+") + std::to_string(y) + "=";
                }))
              return;
          }
        }
      }
    };
  };
  // One of the questions `each` yields, uniformly; empty when it yields none.
  const auto chooseOne = [&](auto&& each) -> std::string {
    int count = 0;
    each([&](auto&&) { return ++count > 0; });
    if (count == 0) return {};
    int k = random.rand(1, count);
    std::string out;
    each([&](auto&& make) {
      if (--k > 0) return true;
      out = make();
      return false;
    });
    return out;
  };
  // The draw as designed when its question keeps the rule, so forms and shares stay as designed
  // where the rule allows. Otherwise the same operations in the same form with other numbers
  // (uniformly among those that keep it, which is what drawing the numbers again until they fit
  // would give); then a few new draws; then every question the candidates give, in the form
  // drawn first, then in the other. Empty when the candidates give none.
  auto composeWithin = [&]() -> std::string {
    std::string q = compose();
    if (rule->value(q)) return q;
    values.clear();
    for (const std::string& c : candidates) values.push_back(rule->value(c));
    // The last pick is the question the numbers join: p, or c (a, when there is no addition).
    q.clear();
    if (options.operandIndex == 1)
      q = chooseOne(plusNumber(picked));
    else if (same)
      q = chooseOne(sameTwice(picked));
    if (!q.empty()) return q;
    for (int i = 0; i < kTries; ++i)
      if (q = compose(); rule->value(q)) return q;
    if (options.operandIndex == 1) return chooseOne(plusNumber(std::nullopt));
    q = same ? chooseOne(sameTwice(std::nullopt)) : chooseOne(pairs);
    if (q.empty()) q = same ? chooseOne(pairs) : chooseOne(sameTwice(std::nullopt));
    return q;
  };

  // Every ticked operation that delivers rows moves one row on. A table with fewer rows than the
  // draw needs starts over at once, freshly shuffled, rather than standing past its end and
  // giving empty questions; starting over runs the whole shuffled query again, so only when
  // another question still needs the rows. The table that does not read, when a row does not.
  auto moveOn = [&](bool more) -> std::optional<int> {
    for (int op = 0; op < 4; ++op) {
      if (rows[op] <= 0) continue;
      questionbank::Recordset& rs = *context.recordsets[static_cast<size_t>(op)];
      if (!rs.moveNext() && more) rs.moveFirst();
      if (rs.readFailed()) return op;  // not half a draw either
    }
    return std::nullopt;
  };
  // Rows the rule passes over before the draw gives up: the rest of the current shuffle and then
  // a whole new one of the largest table, so that every row of a table the query gives whole has
  // been tried.
  int mostRows = 0;
  for (int r : rows) mostRows = std::max(mostRows, r);

  for (int n = 1; n <= options.questionCount; ++n) {
    std::string question;
    for (int skipped = 0;; ++skipped) {
      candidates.clear();
      for (int op = 0; op < 4; ++op)
        if (rows[op] > 0)
          candidates.push_back(questionText(*context.recordsets[static_cast<size_t>(op)]));
      question = rule ? composeWithin() : compose();
      if (!question.empty()) break;
      // None of the current rows gives a question within the rule: the next rows are tried, and
      // when none of those does either, the tables are said to give none, as empty ones are.
      if (skipped > 2 * mostRows)
        return refused(
            QStringLiteral("按题库的规则（多个数的算式得数也在范围以内），所选的题目表出不了题！"));
      if (const auto op = moveOn(true)) return refused(unreadable(table(*op)));
    }
    draw.questions.push_back(std::move(question));
    if (const auto op = moveOn(n < options.questionCount)) return refused(unreadable(table(*op)));
  }
  return draw;
}

}  // namespace

Draw DrawQuestions(const PracticeOptions& options, BankSource& source) {
  // A draw asked for while another runs (moves let window messages through) is refused.
  if (running()) return refused(QStringLiteral("正在出题，请稍候。"));
  RunningGuard guard;
  return drawRunning(options, source);
}

bool GenerateSheet(const PracticeOptions& options, DrawContext& context, AnswerKey* key) {
  // A click that arrives while a generation runs (moves let window messages through) is ignored.
  if (running()) return false;
  RunningGuard guard;
  if (!anyTicked(options)) {
    platform::showErrorText(kNoOperation);
    return false;
  }
  ResetSheet(context.sheet, options.questionCountIndex);
  if (key) key->sheetWiped();  // the template reload wiped a shown key
  BankSource source = context.source();
  const Draw draw = drawRunning(options, source);
  if (!draw.problem.isEmpty()) {
    platform::showErrorText(draw.problem);  // the sheet stays reset: not half a sheet
    return false;
  }
  context.sheet.BeginUpdate();
  for (int n = 1; n <= static_cast<int>(draw.questions.size()); ++n) {
    const CellPos cell = QuestionCell(n);
    context.sheet.DoSetCellString(cell.col, cell.row, draw.questions[static_cast<size_t>(n - 1)]);
  }
  context.sheet.EndUpdate();
  return true;
}

std::string QuestionToFormula(const std::string& question) {
  static const std::string kTimes = platform::gbk("×");
  static const std::string kDivide = platform::gbk("÷");
  auto replaceAll = [](const std::string& in, const std::string& from, const std::string& to) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
      if (in.compare(i, from.size(), from) == 0) {
        out += to;
        i += from.size();
      } else {
        const size_t width =
            isGbkLeadByte(static_cast<unsigned char>(in[i])) && i + 1 < in.size() ? 2 : 1;
        out.append(in, i, width);
        i += width;
      }
    }
    return out;
  };
  return replaceAll(replaceAll(replaceAll(question, kTimes, "*"), kDivide, "/"), "=", "");
}

QString AnswerOf(const std::string& question) {
  return gscell::evaluateFormula(
      QString::fromStdString(platform::gbkToUtf8(QuestionToFormula(question))));
}

void AnswerKey::Toggle(sheethost::SheetControl& sheet, int questionCount) {
  if (running()) return;  // the sheet is being written
  sheet.setReadOnly(false);
  sheet.BeginUpdate();
  for (int n = 1; n <= questionCount; ++n) {
    const CellPos cell = QuestionCell(n);
    if (cell.col < 0) continue;
    if (!answersShown_) {
      const std::string formula =
          QuestionToFormula(sheet.DoGetPageCellString(cell.col, cell.row, 0));
      sheet.DoSetFormula(cell.col + 1, cell.row, formula);
    } else {
      sheet.DoClearCell(cell.col + 1, cell.row, 1);
    }
  }
  sheet.EndUpdate();
  sheet.setReadOnly(true);
  answersShown_ = !answersShown_;
}

}  // namespace sheetgen
