// morvia-admin's bank commands: build-bank (with a teacher's rules), bank-import, bank-export,
// bank-info, bank-restore and backup. The work is bankedit's; these parse arguments and print
// its messages.
#include <cstdio>

#include "bankedit/BankEdit.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "questionbank/Database.h"
#include "questionbank/KeyDigest.h"
#include "questionbank/SqliteLibrary.h"
#include "tools/AdminCommon.h"

namespace admin {
namespace {

int done(const bankedit::Outcome& outcome) {
  if (!outcome.ok) return fail(outcome.message);
  std::printf("%s\n", outcome.message.c_str());
  return 0;
}

// Why a backup failed, from the SQLite result code of the step that failed.
std::string backupFailure(int code, const std::string& bank, const std::string& folder) {
  const std::string head = "无法把题库 " + bank + " 备份到 " + folder + "：";
  switch (code) {
    case questionbank::sqlite::kFull:
      return head + "磁盘已满，没有留下备份文件。";
    case questionbank::sqlite::kCantOpen:
      return head + "不能在其中建立备份文件。";
    case questionbank::sqlite::kReadOnly:
      return head + "文件夹是只读的。";
    case questionbank::sqlite::kIoError:
      return head + "读写出错，没有留下备份文件。";
    case questionbank::sqlite::kBusy:
    case questionbank::sqlite::kLocked:
      return head + "题库正被另一个程序占用。";
    case questionbank::sqlite::kCorrupt:
      return head + "写成的备份没有通过完整性检查，已删除。";
    default:
      return head + "SQLite 错误 " + std::to_string(code) + "，没有留下备份文件。";
  }
}

}  // namespace

int buildBankCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin build-bank OUT [--carry any|with|without] [--borrow "
        "any|with|without]\n"
        "                               [--tens] [--trivial] [--within-range]\n"
        "  Writes the question bank OUT, keyed with the bank key. An existing OUT must be a bank;\n"
        "  it is first backed up into Backup/ under the current folder, then replaced whole.\n"
        "  --carry    addition: with / without a column that carries (any)\n"
        "  --borrow   subtraction: with / without a column that borrows (any)\n"
        "  --tens     addition and subtraction: both numbers whole tens\n"
        "  --trivial  multiplication and division: also factors 1 and quotients 1\n"
        "  --within-range  three- and four-operand questions on a sheet: every number and every\n"
        "             intermediate result within the range, the rules above at every + and - step");
    return 0;
  }
  bankedit::Rules rules;
  rules.tens = takeFlag(args, "--tens");
  rules.trivial = takeFlag(args, "--trivial");
  rules.withinRange = takeFlag(args, "--within-range");
  for (auto [name, choice] : {std::pair{"--carry", &rules.carry}, {"--borrow", &rules.borrow}}) {
    std::string value;
    bool given = false;
    if (!takeOption(args, name, value, given)) return fail(std::string(name) + " 后面要跟一个值。");
    if (!given) continue;
    auto parsed = bankedit::parseChoice(value);
    if (!parsed) return fail(std::string(name) + " 只能是 any、with 或 without。");
    *choice = *parsed;
  }
  if (args.size() != 1 || args[0].rfind("--", 0) == 0)
    return fail("build-bank 要一个参数 OUT 和规则选项（见 build-bank --help）。");
  return done(bankedit::rebuild({args[0]}, rules));
}

int bankImportCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin bank-import BANK TABLE FILE [--append]\n"
        "  The questions of FILE (UTF-8, one a line) replace the rows of TABLE (datajia20 ...\n"
        "  datachu500), or are added to them with --append. One bad line refuses the whole file.\n"
        "  The bank is first backed up into Backup/ under the current folder.");
    return 0;
  }
  const bool append = takeFlag(args, "--append");
  if (args.size() != 3)
    return fail("bank-import 要三个参数 BANK TABLE FILE（见 bank-import --help）。");
  return done(bankedit::importQuestions({args[0]}, args[1], args[2], append));
}

int bankExportCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin bank-export BANK TABLE FILE\n"
        "  Writes the questions of TABLE to FILE, one a line, UTF-8.");
    return 0;
  }
  if (args.size() != 3)
    return fail("bank-export 要三个参数 BANK TABLE FILE（见 bank-export --help）。");
  return done(bankedit::exportQuestions({args[0]}, args[1], args[2]));
}

int bankInfoCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin bank-info BANK\n"
        "  Lists the sixteen tables of BANK with their row counts, then any other tables, the "
        "rules\n"
        "  the bank was built with and the tables that hold a teacher's own questions.");
    return 0;
  }
  if (args.size() != 1) return fail("bank-info 要一个参数 BANK（见 bank-info --help）。");
  const bankedit::BankInfo info = bankedit::info({args[0]});
  if (!info.ok) return fail(info.message);
  for (const auto& t : info.tables) {
    // A table that is not one of the sixteen may have any name: it is shown harmlessly.
    const std::string name = t.ofTheSixteen ? t.name : bankedit::shownText(t.name);
    if (t.rows >= 0)
      std::printf("%-12s %7d%s\n", name.c_str(), t.rows, t.ofTheSixteen ? "" : "  (其他表)");
    else
      std::printf("%-12s %7s%s\n", name.c_str(), "-", t.present ? "  (无法读取)" : "  (缺少此表)");
  }
  for (const std::string& line : questionbank::ruleLines(info.record.rules))
    std::printf("%s\n", line.c_str());
  std::printf("%s\n", bankedit::ownQuestionWords(info.record).c_str());
  return 0;
}

int bankRestoreCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin bank-restore BANK BACKUP\n"
        "  Puts BACKUP (a bank keyed with the bank key) in place of BANK. The bank as it was is\n"
        "  first backed up into Backup/ under the current folder.\n"
        "  Without BACKUP, lists the backups in Backup/ under the current folder, newest first.");
    return 0;
  }
  if (args.size() == 1) {
    const auto list = bankedit::backups();
    if (list.empty())
      return fail(bankedit::backupFolder() + " 中没有备份。题库每次改动前都会在那里留一个备份。");
    for (const auto& b : list) std::printf("%s  %s\n", b.when.c_str(), b.path.c_str());
    return 0;
  }
  if (args.size() != 2)
    return fail("bank-restore 要两个参数 BANK BACKUP（见 bank-restore --help）。");
  return done(bankedit::restore({args[0]}, args[1]));
}

int backupCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin backup BANK [--timestamp] [--rekey [--passphrase TEXT]]\n"
        "  Copies BANK (opened with the bank key) to Backup/newdata.db under the current folder,\n"
        "  or with --timestamp to Backup/YYYYMMDDhhmmssZ.db, named by the time in UTC.\n"
        "  Without --rekey the copy is NOT encrypted: anyone can read it, and no bank can be\n"
        "  restored from it; a timestamped one is named YYYYMMDDhhmmssZ-plain.db. With --rekey\n"
        "  the copy is keyed as a bank of pass phrase TEXT (the bank pass phrase when not given).");
    return 0;
  }
  bool timestamp = takeFlag(args, "--timestamp");
  bool rekey = takeFlag(args, "--rekey");
  std::string passPhrase;
  bool given = false;
  if (!takeOption(args, "--passphrase", passPhrase, given))
    return fail("--passphrase 后面要跟一个 TEXT。");
  if (args.size() != 1) return fail("backup 要一个参数 BANK（见 backup --help）。");
  // The reasons that can be known beforehand, in the words of the other bank commands.
  const bankedit::BankInfo source = bankedit::info({args[0]});
  if (!source.ok) return fail(source.message);
  if (const bankedit::Outcome why = bankedit::backupProblem(); !why.ok) return fail(why.message);
  const std::string folder = bankedit::backupFolder();
  if (!timestamp)
    if (std::string why = platform::outputProblem(folder + "/newdata.db", {args[0]}); !why.empty())
      return fail(why);
  questionbank::Database bank;
  const std::string bankKey = questionbank::deriveKey(platform::bankPassPhrase());
  if (!bank.open(args[0], bankKey, true))
    return fail(args[0] + " 不能用题库的密钥打开（不是 Morvia 的题库，或已损坏）。");
  const std::string newKey = given ? questionbank::deriveKey(platform::gbk(passPhrase)) : bankKey;
  bool ok = bank.backup(newKey, rekey, timestamp ? 1 : 0);
  bank.close();
  if (!ok) return fail(backupFailure(bank.backupError(), args[0], folder));
  if (rekey)
    std::printf("已把题库 %s 备份到 %s（已加密）。\n", args[0].c_str(), bank.backupPath().c_str());
  else
    std::printf(
        "已把题库 %s 复制到 %s。这个副本没有加密，任何人都能读出其中的题目；"
        "它也不能用来恢复题库（要恢复用的备份请加 --rekey）。\n",
        args[0].c_str(), bank.backupPath().c_str());
  return 0;
}

}  // namespace admin
