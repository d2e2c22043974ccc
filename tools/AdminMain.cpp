// morvia-admin: the maintenance tool. Each command is one function; failures print one line on
// standard error and exit with status 1, leaving no partial output behind.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "questionbank/FileCipher.h"
#include "questionbank/KeyDigest.h"
#include "tools/AdminCommon.h"

namespace {

using namespace admin;

// The text is turned into GBK bytes before the key is derived, so the key depends on those bytes
// rather than on the terminal's UTF-8.
int deriveKeyCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts("usage: morvia-admin derive-key TEXT\n  Prints the key text derived from TEXT.");
    return 0;
  }
  if (args.size() != 1) return fail("derive-key 要一个参数 TEXT（见 derive-key --help）。");
  std::string key = questionbank::deriveKey(platform::gbk(args[0]));
  // An empty key from non-empty text is read as the hashing failing. Empty text giving an empty
  // key is not treated as an error.
  if (key.empty() && !args[0].empty()) return fail("散列服务出错，求不出密钥。");
  std::printf("%s\n", key.c_str());
  return 0;
}

// Shared by seal and unseal: `seal` picks encryptBytes or decryptBytes and the wording. The
// passphrase option is removed before the positional count, so "IN OUT --passphrase T" still
// counts two arguments.
int sealCommand(Args args, bool seal) {
  const char* name = seal ? "seal" : "unseal";
  if (wantsHelp(args)) {
    std::printf(
        "usage: morvia-admin %s IN OUT [--passphrase TEXT]\n"
        "  %s IN into OUT under the template key (or the key of TEXT).\n",
        name, seal ? "Seals" : "Unseals");
    return 0;
  }
  std::string passPhrase;
  bool given = false;
  if (!takeOption(args, "--passphrase", passPhrase, given))
    return fail("--passphrase 后面要跟一个 TEXT。");
  if (args.size() != 2)
    return fail(std::string(name) + " 要两个参数 IN 和 OUT（见 " + name + " --help）。");
  // OUT is checked against IN before anything is read, so a bad output path stops the command
  // before any work is done.
  if (std::string why = platform::outputProblem(args[1], {args[0]}); !why.empty()) return fail(why);
  // A given pass phrase is turned into GBK. Without one, the template pass phrase from platform is
  // used as it comes.
  passPhrase = given ? platform::gbk(passPhrase) : platform::templatePassPhrase();
  questionbank::Bytes in;
  if (!platform::readFileBytes(args[0], in)) return fail("无法读取 " + args[0] + "。");
  // Refused here because an empty result below is the failure signal, so empty input could not be
  // told apart from a failed seal.
  if (in.empty()) return fail(args[0] + " 是空文件。");
  const std::string key = questionbank::deriveKey(passPhrase);
  questionbank::Bytes out =
      seal ? questionbank::encryptBytes(in, key) : questionbank::decryptBytes(in, key);
  if (out.empty())
    return fail(seal ? "无法加密 " + args[0] + "。"
                     : "无法解密 " + args[0] + "：密钥不对，或文件已损坏。");
  if (!platform::writeFile(args[1], out)) return fail("无法写入 " + args[1] + "。");
  return 0;
}

// Goes to standard error when no command is given (status 1), and to standard output when help is
// asked for (status 0).
void usage(FILE* to) {
  std::fputs(
      "usage: morvia-admin COMMAND [ARGS]\n"
      "commands:\n"
      "  derive-key TEXT            print the key text derived from TEXT\n"
      "  seal IN OUT                seal a file under the template key\n"
      "  unseal IN OUT              unseal a file sealed under the template key\n"
      "  build-bank [OUT] [RULES]   write the keyed question bank (rules: see build-bank --help)\n"
      "  bank-import [BANK] TABLE FILE  a teacher's questions into a table of the bank\n"
      "  bank-export [BANK] TABLE FILE  a table's questions into a text file\n"
      "  bank-info [BANK]           the bank's tables and their row counts\n"
      "  bank-restore [BANK] BACKUP put a backup back in place of the bank\n"
      "  backup [BANK]              back up a question bank into Backup/ of the current folder\n"
      "  build-template OUT         design the practice-sheet template and seal it into OUT\n"
      "  export-sheet --pdf OUT     write practice sheets (and answer keys) to a PDF file\n"
      "  write-icon OUT.png         write the program icon\n"
      "  practice-report            print the practice records (or a pupil's mistakes book)\n"
      "Without BANK (or OUT) a command works on the bank Morvia uses for you, and says which.\n"
      "Each command takes --help.\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  // Set before any command runs, so that the commands and settings find their files relative to
  // the executable's folder.
  platform::setProgramFolder(platform::executableFolder());
  if (argc < 2) {
    usage(stderr);
    return 1;
  }
  std::string command = argv[1];
  // Holds only what follows the command name; each command parses its own arguments.
  Args args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    usage(stdout);
    return 0;
  }
  // Each name maps to a function returning the exit status; the two lambdas bind seal's direction
  // flag, so one function serves both names.
  const std::map<std::string, std::function<int(Args)>> commands = {
      {"derive-key", deriveKeyCommand},
      {"seal", [](Args a) { return sealCommand(std::move(a), true); }},
      {"unseal", [](Args a) { return sealCommand(std::move(a), false); }},
      {"build-bank", buildBankCommand},
      {"backup", backupCommand},
      {"bank-import", bankImportCommand},
      {"bank-export", bankExportCommand},
      {"bank-info", bankInfoCommand},
      {"bank-restore", bankRestoreCommand},
      {"build-template", buildTemplateCommand},
      {"export-sheet", exportSheetCommand},
      {"write-icon", writeIconCommand},
      {"practice-report", practiceReportCommand},
  };
  auto it = commands.find(command);
  if (it == commands.end()) return fail("没有 “" + command + "” 这个命令（见 --help）。");
  // Every command but these three may use a pass phrase of morvia.ini: one that cannot be read
  // stops them before they open or write anything under the wrong key.
  if (command != "derive-key" && command != "write-icon" && command != "practice-report" &&
      !wantsHelp(args))
    if (const std::string why = platform::settingsProblem(); !why.empty()) return fail(why);
  // The command's result becomes the process exit status: 0 on success, 1 through fail.
  return it->second(std::move(args));
}
