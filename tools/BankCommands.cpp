// morvia-admin's bank commands: build-bank (with a teacher's rules), bank-import, bank-export,
// bank-info, bank-restore and backup. The work is bankedit's; these parse arguments and print
// its messages.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "bankedit/BankEdit.h"
#include "platform/CodePage.h"
#include "platform/DataFolder.h"
#include "platform/Files.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "questionbank/BackupName.h"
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

// The bank Morvia uses for this user when a command is given no BANK (for a change: the bank a
// change writes, with its backups where the program's changes put them), said on standard output.
// Nothing when this user has no data folder for her own bank; `why` says so.
std::optional<bankedit::Bank> usersBank(bool forChange, std::string& why) {
  const platform::BankPlace place = platform::bankPlace(platform::programFolder());
  bankedit::Bank bank = bankedit::changedBank(place);
  if (!forChange) {
    bank.path = place.inUse;
    bank.seed.clear();
  }
  if (bank.path.empty()) {
    why = place.noUserBank + "请给出 BANK。";
    return std::nullopt;
  }
  std::printf("题库：%s\n", bank.path.c_str());
  return bank;
}

// The folders above `folder` that are missing, made readable by the user alone (as her first
// change makes her data folder). What cannot be made is said by the checks that follow.
void makePrivateFolders(const std::string& folder) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path f = std::filesystem::path(folder).parent_path();
       !f.empty() && f != f.parent_path() && platform::pathKind(f) == platform::PathKind::Missing;
       f = f.parent_path())
    missing.push_back(f);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0) return;
}

// BANK as given, its backups under the current folder as always.
bankedit::Bank givenBank(const std::string& path) {
  bankedit::Bank bank;
  bank.path = path;
  return bank;
}

}  // namespace

int buildBankCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin build-bank [OUT] [--carry any|with|without] [--borrow "
        "any|with|without]\n"
        "                               [--tens] [--trivial] [--within-range]\n"
        "  Writes the question bank OUT, keyed with the bank key. An existing OUT must be a bank;\n"
        "  it is first backed up into Backup/ under the current folder, then replaced whole.\n"
        "  Without OUT: the bank Morvia uses for you (installed: your own, made in\n"
        "  $XDG_DATA_HOME/morvia, backups in its Backup/; see BANK in morvia-admin(1)).\n"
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
  if (args.size() > 1 || (args.size() == 1 && args[0].rfind("--", 0) == 0))
    return fail("build-bank 要一个参数 OUT（可省略）和规则选项（见 build-bank --help）。");
  std::string why;
  const std::optional<bankedit::Bank> bank =
      args.empty() ? usersBank(true, why) : givenBank(args[0]);
  if (!bank) return fail(why);
  return done(bankedit::rebuild(*bank, rules));
}

int bankImportCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin bank-import [BANK] TABLE FILE [--append]\n"
        "  The questions of FILE (UTF-8, one a line) replace the rows of TABLE (datajia20 ...\n"
        "  datachu500), or are added to them with --append. One bad line refuses the whole file.\n"
        "  The bank is first backed up into Backup/ under the current folder. Without BANK: the\n"
        "  bank Morvia uses for you (installed: your own, made on the first change).");
    return 0;
  }
  const bool append = takeFlag(args, "--append");
  if (args.size() != 2 && args.size() != 3)
    return fail("bank-import 要参数 [BANK] TABLE FILE（见 bank-import --help）。");
  std::string why;
  const std::optional<bankedit::Bank> bank =
      args.size() == 2 ? usersBank(true, why) : givenBank(args[0]);
  if (!bank) return fail(why);
  const size_t at = args.size() - 2;
  return done(bankedit::importQuestions(*bank, args[at], args[at + 1], append));
}

int bankExportCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin bank-export [BANK] TABLE FILE\n"
        "  Writes the questions of TABLE to FILE, one a line, UTF-8. Without BANK: the bank\n"
        "  Morvia uses for you.");
    return 0;
  }
  if (args.size() != 2 && args.size() != 3)
    return fail("bank-export 要参数 [BANK] TABLE FILE（见 bank-export --help）。");
  std::string why;
  const std::optional<bankedit::Bank> bank =
      args.size() == 2 ? usersBank(false, why) : givenBank(args[0]);
  if (!bank) return fail(why);
  const size_t at = args.size() - 2;
  return done(bankedit::exportQuestions(*bank, args[at], args[at + 1]));
}

int bankInfoCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin bank-info [BANK]\n"
        "  Lists the sixteen tables of BANK with their row counts, then any other tables, the\n"
        "  rules the bank was built with and the tables that hold a teacher's own questions.\n"
        "  Without BANK: the bank Morvia uses for you.");
    return 0;
  }
  if (args.size() > 1) return fail("bank-info 要一个参数 BANK（可省略；见 bank-info --help）。");
  std::string why;
  const std::optional<bankedit::Bank> bank =
      args.empty() ? usersBank(false, why) : givenBank(args[0]);
  if (!bank) return fail(why);
  const bankedit::BankInfo info = bankedit::info(*bank);
  if (!info.ok) return fail(info.message);
  // Each of the sixteen as a teacher names it, with the name bank-import and bank-export take.
  for (const auto& t : info.tables) {
    // A table that is not one of the sixteen may have any name: it is shown harmlessly.
    const std::string name = t.ofTheSixteen ? t.name : bankedit::shownText(t.name);
    const auto table = bankedit::tableFromName(t.name);
    const std::string words = table ? questionbank::tableWords(*table) : "其他表";
    if (t.rows >= 0)
      std::printf("%-12s %7d  %s\n", name.c_str(), t.rows, words.c_str());
    else
      std::printf("%-12s %7s  %s%s\n", name.c_str(), "-", words.c_str(),
                  t.present ? "（无法读取）" : "（缺少此表）");
  }
  for (const std::string& line : questionbank::ruleLines(info.record.rules))
    std::printf("%s\n", line.c_str());
  std::printf("%s\n", bankedit::ownQuestionWords(info.record).c_str());
  // Tables a sheet repeats questions from, said where the teacher can act on them.
  for (const auto& t : info.tables)
    if (const auto table = bankedit::tableFromName(t.name); table && t.ofTheSixteen)
      if (const std::string few = bankedit::tooFewWords(*table, t.rows); !few.empty())
        std::printf("%s\n", few.c_str());
  return 0;
}

int bankRestoreCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin bank-restore [BANK] [BACKUP]\n"
        "  Puts BACKUP in place of BANK: a bank keyed with the bank key, or a plain copy that\n"
        "  morvia-admin backup wrote without --rekey, which is keyed as it is put back. It must\n"
        "  hold the sixteen tables and pass the integrity check. The bank as it was is first\n"
        "  backed up into Backup/ under the current folder.\n"
        "  Without BACKUP, lists the backups in Backup/ under the current folder, newest first,\n"
        "  each with the change it was made before.\n"
        "  Without BANK (no argument, or only a file named as a backup is: 20261212104002Z.db,\n"
        "  or newdata.db, the plain copy of backup):\n"
        "  the bank Morvia uses for you, and the backups of its changes.");
    return 0;
  }
  // A lone argument named as a backup, or as the plain copy `backup` writes (newdata.db), is
  // BACKUP (the bank is then the user's); any other is BANK.
  const auto namedAsBackup = [](const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name == "newdata.db" || questionbank::readBackupName(name).has_value();
  };
  const bool ownBank = args.empty() || (args.size() == 1 && namedAsBackup(args[0]));
  std::string why;
  const std::optional<bankedit::Bank> bank =
      ownBank ? usersBank(true, why) : givenBank(args.empty() ? std::string() : args[0]);
  if (!bank) return fail(why);
  if (args.size() == (ownBank ? 0u : 1u)) {
    const std::string folder = bank->backupsFolder();
    const auto list = bankedit::backups(folder);
    if (list.empty()) return fail(folder + " 中没有备份。题库每次改动前都会在那里留一个备份。");
    for (const auto& b : list)
      std::printf("%s  %s  %s\n", b.when.c_str(), b.path.c_str(),
                  bankedit::noteWords(b.note).c_str());
    return 0;
  }
  if (args.size() != 2 && !ownBank)
    return fail("bank-restore 要参数 [BANK] BACKUP（见 bank-restore --help）。");
  return done(bankedit::restore(*bank, args.back()));
}

int backupCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin backup [BANK] [--timestamp] [--rekey [--passphrase TEXT]]\n"
        "  Copies BANK (opened with the bank key) to Backup/newdata.db under the current folder,\n"
        "  or with --timestamp to Backup/YYYYMMDDhhmmssZ.db, named by the time in UTC.\n"
        "  Without --rekey the copy is NOT encrypted: anyone can read it (bank-restore keys it\n"
        "  as it puts it back); a timestamped one is named YYYYMMDDhhmmssZ-plain.db. With --rekey\n"
        "  the copy is keyed as a bank of pass phrase TEXT (the bank pass phrase when not given).\n"
        "  Without BANK: the bank Morvia uses for you, copied into the folder where its changes\n"
        "  keep their backups.");
    return 0;
  }
  bool timestamp = takeFlag(args, "--timestamp");
  bool rekey = takeFlag(args, "--rekey");
  std::string passPhrase;
  bool given = false;
  if (!takeOption(args, "--passphrase", passPhrase, given))
    return fail("--passphrase 后面要跟一个 TEXT。");
  if (args.size() > 1) return fail("backup 要一个参数 BANK（可省略；见 backup --help）。");
  std::string noBank;
  const std::optional<bankedit::Bank> chosen =
      args.empty() ? usersBank(false, noBank) : givenBank(args[0]);
  if (!chosen) return fail(noBank);
  // Her data folder is made by her first change; a backup before any change makes it too.
  if (args.empty() && !chosen->backups.empty()) makePrivateFolders(chosen->backups);
  const std::string& path = chosen->path;
  // The reasons that can be known beforehand, in the words of the other bank commands.
  const bankedit::BankInfo source = bankedit::info(*chosen);
  if (!source.ok) return fail(source.message);
  if (const bankedit::Outcome why = bankedit::backupProblem(chosen->backups); !why.ok)
    return fail(why.message);
  const std::string folder = chosen->backupsFolder();
  if (!timestamp)
    if (std::string why = platform::outputProblem(folder + "/newdata.db", {path}); !why.empty())
      return fail(why);
  questionbank::Database bank;
  const std::string bankKey = questionbank::deriveKey(platform::bankPassPhrase());
  if (!bank.open(path, bankKey, true))
    return fail(path + " 不能用题库的密钥打开（不是 Morvia 的题库，或已损坏）。");
  const std::string newKey = given ? questionbank::deriveKey(platform::gbk(passPhrase)) : bankKey;
  bool ok = bank.backupInto(folder, newKey, rekey, timestamp ? 1 : 0);
  bank.close();
  if (!ok) return fail(backupFailure(bank.backupError(), path, folder));
  // A keyed backup among the others is listed with what it is: a copy by itself.
  if (rekey && timestamp)
    (void)bankedit::noteBackup(bank.backupPath(),
                               bankedit::BackupNote::of(bankedit::BackupNote::Change::Copy));
  if (rekey)
    std::printf("已把题库 %s 备份到 %s（已加密）。\n", path.c_str(), bank.backupPath().c_str());
  else
    std::printf(
        "已把题库 %s 复制到 %s。这个副本没有加密，任何人都能读出其中的题目，请妥善保管；"
        "要用它恢复题库，用 morvia-admin bank-restore %s（放回时会重新加密）。\n",
        path.c_str(), bank.backupPath().c_str(), bank.backupPath().c_str());
  return 0;
}

}  // namespace admin
