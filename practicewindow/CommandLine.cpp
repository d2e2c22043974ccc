/*
 * Turns the program's arguments into a CommandLine: --help and --mistakes stand alone, and five
 * options take the next argument as their value, checked against fixed choices. The first bad
 * argument ends the parse with an error in words. A start request comes out only when --pupil was
 * given, and the other options are refused without it. StartRequest::applyTo later lays the
 * options that were given over the pupil's remembered ones.
 */
#include "practicewindow/CommandLine.h"

#include <set>

#include "questionbank/Tables.h"

namespace practicewindow {

namespace {

// ok is tested first, so front() is never reached on an empty text, which toInt refuses. The
// length and leading-digit tests turn away forms toInt would still read, such as a leading sign.
// For example, "20" with {10, 20, 30, 50, 100} gives 20, and "25" gives nothing.
std::optional<int> choice(const QString& text, const std::set<int>& allowed) {
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok || text.size() > 4 || !text.front().isDigit() || !allowed.count(n)) return std::nullopt;
  return n;
}

// 加减乘除 (or + - x /) in any order and repeated, as the four in their order; nothing when it
// names none or anything else.
std::optional<QString> operations(const QString& text) {
  const QString words[] = {QStringLiteral("加+"), QStringLiteral("减-"), QStringLiteral("乘×xX*"),
                           QStringLiteral("除÷/")};
  bool ticked[4] = {false, false, false, false};
  // Every character must belong to one of the four groups, and a repeat just ticks its group
  // again: "x+x" ticks 加 and 乘 and gives "加乘".
  for (QChar c : text) {
    bool known = false;
    for (int op = 0; op < 4; ++op)
      if (words[op].contains(c)) known = ticked[op] = true;
    if (!known) return std::nullopt;
  }
  QString out;
  for (int op = 0; op < 4; ++op)
    if (ticked[op]) out += words[op].front();
  // An empty text ticks nothing and is refused here.
  if (out.isEmpty()) return std::nullopt;
  return out;
}

}  // namespace

// Only the fields that were given replace the remembered ones; `mistakes` is not applied here.
practice::Options StartRequest::applyTo(practice::Options o) const {
  if (count) o.count = *count;
  if (operands) o.operands = *operands;
  if (range) o.range = *range;
  if (ops) o.ops = *ops;
  return o;
}

QString usageText() {
  return QStringLiteral(
      "用法：morvia-practice [--pupil 名字 [--count N] [--operands N] [--range R] [--ops 加减乘除] "
      "[--mistakes]]\n"
      "  不带参数：打开练习窗口，选学生后开始练习。\n"
      "  --pupil 名字   直接开始这个学生的练习（名单里没有就加进去）\n"
      "  --count N      题数：10、20、30、50 或 100\n"
      "  --operands N   几个数的算式：2、3 或 4\n"
      "  --range R      范围：20、50、100 或 500 以内\n"
      "  --ops 加减乘除  运算，任选几种（也可写 + - x /）\n"
      "  --mistakes     练错题本里的题\n"
      "  没给的选项用这个学生上次的。\n");
}

CommandLine parseCommandLine(const QStringList& arguments) {
  CommandLine line;
  StartRequest start;
  bool named = false, anyOption = false;
  // fail drops any start gathered so far, so a line with an error never carries a request.
  auto fail = [&](const QString& why) {
    line.error = why;
    line.start.reset();
    return line;
  };
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // Help is only marked and the parse runs on, so a later bad argument still returns an error.
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      line.help = true;
      continue;
    }
    if (a == QLatin1String("--mistakes")) {
      start.mistakes = anyOption = true;
      continue;
    }
    const QStringList valued = {QStringLiteral("--pupil"), QStringLiteral("--count"),
                                QStringLiteral("--operands"), QStringLiteral("--range"),
                                QStringLiteral("--ops")};
    if (!valued.contains(a)) return fail(QStringLiteral("不认识的参数“%1”（见 --help）。").arg(a));
    if (i + 1 >= arguments.size()) return fail(QStringLiteral("%1 后面要跟一个值。").arg(a));
    // An option given twice keeps its later value.
    const QString value = arguments[++i];
    if (a == QLatin1String("--pupil")) {
      start.pupil = value.trimmed();
      if (start.pupil.isEmpty()) return fail(QStringLiteral("--pupil 后面要跟学生的名字。"));
      named = true;
    } else if (a == QLatin1String("--count")) {
      if (!(start.count = choice(value, {10, 20, 30, 50, 100})))
        return fail(QStringLiteral("--count 只能是 10、20、30、50 或 100。"));
    } else if (a == QLatin1String("--operands")) {
      if (!(start.operands = choice(value, {2, 3, 4})))
        return fail(QStringLiteral("--operands 只能是 2、3 或 4。"));
    } else if (a == QLatin1String("--range")) {
      if (!(start.range =
                choice(value, {questionbank::kRanges.begin(), questionbank::kRanges.end()})))
        return fail(QStringLiteral("--range 只能是 20、50、100 或 500。"));
    } else {
      if (!(start.ops = operations(value)))
        return fail(QStringLiteral("--ops 只能由 加减乘除（或 + - x /）组成。"));
    }
    // Every option but --pupil counts, so `--count 20` alone is refused after the loop.
    anyOption = anyOption || a != QLatin1String("--pupil");
  }
  // With --help the line returns before the pupil check, so no error is raised for a missing
  // --pupil.
  if (line.help) return line;
  if (anyOption && !named) return fail(QStringLiteral("这些选项要和 --pupil 名字 一起用。"));
  if (named) line.start = start;
  return line;
}

}  // namespace practicewindow
