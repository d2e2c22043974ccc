// morvia-admin practice-report: the practice records (or a pupil's mistakes book) as text or CSV,
// read without a display and without ever writing the records.
#include <cstdio>

#include "practice/Store.h"
#include "tools/AdminCommon.h"

namespace admin {
namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

// One line of tab-separated fields: a script splits it; a name's own tabs and line breaks become
// spaces so that each record stays one line.
void printLine(const QStringList& fields) {
  // Each field is a copy, so its tabs and line breaks are replaced without touching the caller's
  // list; for example "Ann\tLee" prints as "Ann Lee".
  QStringList clean;
  for (QString f : fields)
    clean << f.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
  std::printf("%s\n", utf8(clean.join(u'\t')).c_str());
}

// The practice's UTC start is shown in the machine's local zone, to the minute, for example
// "2024-03-05 14:07".
QString localTime(const QDateTime& utc) {
  return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

// Takes the options, opens the records for reading, turns a pupil's name into an id, then writes
// one of three outputs: a CSV file, the mistakes book, or the practice list. It returns 0 on
// success, otherwise fail's result.
int practiceReportCommand(Args args) {
  if (wantsHelp(args)) {
    std::printf(
        "usage: morvia-admin practice-report [--pupil NAME] [--mistakes] [--csv FILE]\n"
        "                                    [--file PRACTICE_DB]\n"
        "  Prints the practices, oldest first: pupil, start (local time), questions planned,\n"
        "  answered, right, seconds, 完成 or 未完成; tab-separated, one practice a line.\n"
        "  --pupil NAME   only NAME's practices\n"
        "  --mistakes     NAME's mistakes book instead: question, right answer, times wrong,\n"
        "                 right answers in later practices still needed (needs --pupil)\n"
        "  --csv FILE     writes CSV (UTF-8 with BOM) to FILE instead of printing\n"
        "  --file DB      the records to read (%s)\n"
        "  The records are only read, never changed.\n",
        practice::Store::defaultPath().empty() ? "practice.db in your data folder"
                                               : practice::Store::defaultPath().c_str());
    return 0;
  }
  const bool mistakes = takeFlag(args, "--mistakes");
  // The default path may be empty; the check before opening reports that unless --file was given.
  std::string pupilName, csv, file = practice::Store::defaultPath();
  bool pupilGiven = false, csvGiven = false, fileGiven = false;
  if (!takeOption(args, "--pupil", pupilName, pupilGiven))
    return fail("--pupil 后面要跟学生的名字。");
  if (!takeOption(args, "--csv", csv, csvGiven) || (csvGiven && csv.empty()))
    return fail("--csv 后面要跟一个文件。");
  if (!takeOption(args, "--file", file, fileGiven) || (fileGiven && file.empty()))
    return fail("--file 后面要跟练习记录文件。");
  // Anything still in args after the options were taken is unknown, reported by its first word.
  if (!args.empty())
    return fail("practice-report 不认识参数 “" + args[0] + "”（见 practice-report --help）。");
  // This check also guarantees pupil holds a value wherever the mistakes branches dereference it.
  if (mistakes && !pupilGiven)
    return fail("--mistakes 要和 --pupil NAME 一起用：错题本是一个学生的。");
  if (file.empty()) return fail("找不到你的主文件夹（HOME），请用 --file 指定练习记录文件。");

  practice::Store store;
  if (!store.openForReading(file)) return fail(utf8(store.problem()));
  std::optional<std::int64_t> pupil;
  if (pupilGiven) {
    const auto found = store.pupilNamed(QString::fromStdString(pupilName));
    // No pupil and no problem means the name is simply unknown; a problem means the read itself
    // failed.
    if (!found)
      return fail(store.problem().isEmpty() ? "没有叫 “" + pupilName + "” 的学生。"
                                            : utf8(store.problem()));
    pupil = found->id;
  }

  // With --csv, nothing is printed; the export's own success decides the exit code.
  if (csvGiven) {
    // The path as given: the file system's own bytes.
    const bool ok =
        mistakes ? store.exportMistakesCsv(csv, *pupil) : store.exportCsv(csv, pupil, false);
    return ok ? 0 : fail(utf8(store.problem()));
  }
  if (mistakes) {
    const auto book = store.mistakes(*pupil);
    // An empty book can mean either no mistakes or a failed read, so problem() tells the two
    // apart.
    if (!store.problem().isEmpty()) return fail(utf8(store.problem()));
    printLine({"题目", "正确答案", "错了几次", "还要答对几次"});
    for (const auto& m : book)
      printLine(
          {m.question, m.expected, QString::number(m.timesWrong), QString::number(m.rightNeeded)});
    return 0;
  }
  const auto records = store.practices(pupil);
  if (!store.problem().isEmpty()) return fail(utf8(store.problem()));
  printLine({"学生", "开始", "题数", "已答", "答对", "用时（秒）", "完成"});
  // Walks the list in reverse of the order practices() returns it, and rounds the seconds, for
  // example 12.6 to 13.
  for (auto it = records.rbegin(); it != records.rend(); ++it)
    printLine({it->pupilName, localTime(it->started), QString::number(it->options.count),
               QString::number(it->answered), QString::number(it->right),
               QString::number(qRound(it->seconds)),
               it->finished ? QStringLiteral("完成") : QStringLiteral("未完成")});
  return 0;
}

}  // namespace admin
