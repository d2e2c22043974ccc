// morvia-admin export-sheet: practice sheets straight to a PDF file, with the program folder's
// bank and template and the program's own generation, layout and answer key, on a control
// without a window.
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/CodePage.h"
#include "platform/DataFolder.h"
#include "platform/Files.h"
#include "platform/PdfFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "questionbank/BankRules.h"
#include "questionbank/Database.h"
#include "questionbank/KeyDigest.h"
#include "questionbank/Recordset.h"
#include "questionbank/Tables.h"
#include "sheetgen/PracticeSheet.h"
#include "sheethost/SheetControl.h"
#include "tools/AdminCommon.h"

namespace admin {

// The command below calls ensureApplication before loadControl, since the control lives under a
// QWidget.
void ensureApplication();
bool loadControl(sheethost::SheetControl& sheet, QWidget& parent);

namespace {

// The operations of an OPS text: Chinese signs or + - x / (also * and the × ÷ signs).
bool parseOperations(const std::string& text, bool ticked[4]) {
  // Each operation by its word (加), its sign (+ - × ÷), or a keyboard's stand-in for the sign.
  const char* const standIns[] = {"", "", "xX*", "/"};
  // UTF-16 makes each Chinese sign one unit to compare, so "加减" is checked one character at a
  // time. Empty text is refused.
  const std::u16string u = platform::utf8ToUtf16(text);
  if (u.empty()) return false;
  for (char16_t c : u) {
    // Commas and spaces only separate operations; a text of separators alone ticks nothing and
    // fails at the end.
    if (c == u',' || c == u' ') continue;
    bool known = false;
    for (size_t op = 0; op < questionbank::kOperations.size(); ++op) {
      const auto& info = questionbank::kOperations[op];
      const std::u16string names =
          platform::utf8ToUtf16(std::string(info.tick) + info.sign + standIns[op]);
      if (names.find(c) != std::u16string::npos) known = ticked[op] = true;
    }
    if (!known) return false;
  }
  return ticked[0] || ticked[1] || ticked[2] || ticked[3];
}

// Digits only and at most five of them, so std::stoi cannot overflow and signs are refused. "0200"
// passes as 200.
bool parseChoice(const std::string& text, const std::set<int>& allowed, int& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 5)
    return false;
  out = std::stoi(text);
  return allowed.count(out) > 0;
}

}  // namespace

// Every option is parsed and the output path resolved before the current directory becomes the
// program folder. Then the bank is opened, each sheet (and answer key) is printed to its own PDF
// in a temporary folder, and the parts are joined into OUT.
int exportSheetCommand(Args args) {
  if (wantsHelp(args)) {
    std::printf(
        "usage: morvia-admin export-sheet --pdf OUT [--count N] [--operands K] [--range R]\n"
        "                                 [--ops OPS] [--answers] [--copies C]\n"
        "  Writes practice sheets to the PDF file OUT, made as the program makes them.\n"
        "  --count N     questions a sheet: 100, 200, ... 1000 (100)\n"
        "  --operands K  numbers a question combines: 2, 3 or 4 (2)\n"
        "  --range R     numbers within %s (%d)\n"
        "  --ops OPS     any of 加减乘除, or of + - x / (加)\n"
        "  --answers     each sheet's answer key follows it\n"
        "  --copies C    C different sheets, 1 to 100 (1)\n",
        questionbank::rangeList(", ", " or ").c_str(), questionbank::kRanges.front());
    return 0;
  }
  const bool answers = takeFlag(args, "--answers");
  struct Option {
    const char* name;
    std::string value;
    bool given = false;
  };
  Option pdf{"--pdf", ""}, count{"--count", "100"}, operands{"--operands", "2"},
      range{"--range", std::to_string(questionbank::kRanges.front())}, ops{"--ops", "加"},
      copies{"--copies", "1"};
  // Absent options keep their defaults. Anything left in args afterwards is refused below.
  for (Option* o : {&pdf, &count, &operands, &range, &ops, &copies})
    if (!takeOption(args, o->name, o->value, o->given))
      return fail(std::string(o->name) + " 后面要跟一个值。");
  if (!args.empty())
    return fail("export-sheet 不认识参数 “" + args[0] + "”（见 export-sheet --help）。");
  // Refuses both a missing --pdf and an empty value after it.
  if (!pdf.given || pdf.value.empty()) return fail("要用 --pdf OUT 指定写入的 PDF 文件。");
  int n = 0, k = 0, r = 0, c = 0;
  if (!parseChoice(count.value, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}, n))
    return fail("--count 只能是 100、200、300、400、500、600、700、800、900 或 1000。");
  if (!parseChoice(operands.value, {2, 3, 4}, k)) return fail("--operands 只能是 2、3 或 4。");
  if (!parseChoice(range.value, {questionbank::kRanges.begin(), questionbank::kRanges.end()}, r))
    return fail("--range 只能是 " + questionbank::rangeList() + "。");
  std::set<int> copyCounts;
  // The allowed copy counts are every whole number from 1 to 100.
  for (int i = 1; i <= 100; ++i) copyCounts.insert(i);
  if (!parseChoice(copies.value, copyCounts, c)) return fail("--copies 只能是 1 到 100 之间的数。");
  bool ticked[4] = {false, false, false, false};
  if (!parseOperations(ops.value, ticked)) return fail("--ops 只能由 加减乘除（或 + - x /）组成。");

  // Outside paths are taken before the program folder becomes the current directory.
  const QString out = QDir::current().absoluteFilePath(QString::fromLocal8Bit(pdf.value.c_str()));
  if (!QFileInfo(out).absoluteDir().exists())
    return fail("无法写入 " + pdf.value + "：文件夹不存在。");
  // The file a link names is the one replaced; the program's own files never are.
  std::string target = QFile::encodeName(out).toStdString();
  if (std::string why = platform::outputProblem(target); !why.empty()) return fail(why);
  std::error_code linkError;
  if (platform::pathKind(target) == platform::PathKind::File)
    target = std::filesystem::canonical(target, linkError).string();
  // linkError can be set only when canonical ran, that is, when OUT already exists as a file.
  if (linkError) return fail("无法写入 " + pdf.value + "。");
  const std::string folder = platform::programFolder();
  // Required because muban.qtm and the bank are then found relative to the program folder.
  if (!platform::setCurrentDirectory(folder)) return fail("无法进入程序文件夹 " + folder + "。");
  if (!platform::fileExists("muban.qtm"))
    return fail("程序文件夹 " + folder + " 中没有模板 muban.qtm。");
  const std::string bankPath =
      platform::bankPlace(folder).inUse;  // the user's own, when she has one
  questionbank::Database bank;
  // The bank is opened with the key of the bank pass phrase. A wrong key or a file that is not a
  // bank stops here, before any window work.
  if (!bank.open(bankPath, questionbank::deriveKey(platform::bankPassPhrase()), true))
    return fail("无法打开题库 " + bankPath + "。");

  ensureApplication();
  std::string problem;
  // Keeps the last message the program reports, in UTF-8, so a failed generation can say why
  // instead of giving the generic text.
  platform::setMessageHandler(
      [&](const std::string& text, const std::string&) { problem = platform::gbkToUtf8(text); });
  QWidget parent;
  sheethost::SheetControl sheet;
  if (!loadControl(sheet, parent)) return fail("无法加载表格控件 gscellpro.ocx。");
  // One recordset per operation; they are closed at the end before the bank.
  questionbank::Recordset sets[4];
  sheetgen::RandomSource random;
  sheetgen::DrawContext context{sheet,
                                bank,
                                {&sets[0], &sets[1], &sets[2], &sets[3]},
                                random,
                                questionbank::readRecord(bank).rules};
  // The choices become indices: n/100-1 maps 100…1000 to 0…9, and k-2 maps 2…4 to 0…2. For
  // example, --count 300 --operands 4 gives 2 and 2.
  const auto options = sheetgen::PracticeOptions::from(ticked[0], ticked[1], ticked[2], ticked[3],
                                                       n / 100 - 1, k - 2, std::to_string(r));
  // The per-sheet PDFs live here; QTemporaryDir removes the folder when `work` goes out of scope,
  // on success or failure.
  QTemporaryDir work;
  if (!work.isValid()) return fail("无法建立临时文件夹。");
  QStringList parts;
  auto printPart = [&](const QString& name) {
    const QString path = work.filePath(name);
    // A file-system path: handed on as its own bytes, never through GBK.
    if (!sheet.DoPrintEx(std::filesystem::path(QFile::encodeName(path).toStdString())))
      return false;
    parts << path;
    return true;
  };
  // The parts are listed in print order: sheet-1, answers-1, sheet-2 and so on, so each answer key
  // follows its own sheet in the joined file.
  for (int copy = 1; copy <= c; ++copy) {
    if (!sheetgen::GenerateSheet(options, context))
      return fail(problem.empty() ? "生成练习题失败。" : problem);
    if (!printPart(QStringLiteral("sheet-%1.pdf").arg(copy))) return fail("无法打印练习题。");
    if (answers) {
      sheetgen::AnswerKey key;
      // Runs only after the sheet part is printed; the answers part is then printed from the same
      // control.
      key.Toggle(sheet, n);
      if (!printPart(QStringLiteral("answers-%1.pdf").arg(copy))) return fail("无法打印答案。");
    }
  }
  // The recordsets are closed before the bank they read from.
  for (auto& rs : sets) rs.close();
  bank.close();

  // The parts are joined into the resolved target. NotPlaced falls through to the general message
  // below.
  switch (platform::writePdf(parts, target)) {
    case platform::PdfWrite::Done:
      return 0;
    case platform::PdfWrite::Incomplete:
      return fail("无法写入 " + pdf.value + "：PDF 没能完整写出（磁盘已满？）。");
    case platform::PdfWrite::NotPlaced:
      break;
  }
  return fail("无法写入 " + pdf.value + "。");
}

}  // namespace admin
