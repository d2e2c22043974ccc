// morvia-admin build-bank and backup: the question bank, written and copied through the same
// Database class the program reads it with.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/CodePage.h"
#include "platform/Settings.h"
#include "questionbank/Database.h"
#include "questionbank/KeyDigest.h"
#include "tools/AdminCommon.h"
#include "tools/BankContent.h"

namespace admin {
namespace {

// Creates an empty file (a valid empty database) only when nothing is there yet.
bool createEmptyFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

int buildBankCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin build-bank OUT\n"
        "  Writes a new question bank keyed with the bank key; refuses an existing OUT.");
    return 0;
  }
  if (args.size() != 1) return fail("build-bank takes OUT (see build-bank --help)");
  const std::string out = args[0];
  if (!createEmptyFile(out))
    return fail("cannot create " + out + " (it exists or the folder is missing)");
  questionbank::Database bank;
  // open() derives once more from the text it is given: the bank key is derived twice.
  if (!bank.open(out, questionbank::deriveKey(platform::bankPassPhrase()), true)) {
    std::remove(out.c_str());
    return fail("cannot open " + out + " as a keyed database");
  }
  for (const auto& table : bankContent()) {
    bool ok = bank.createTable(table.name, "id", "data text") && bank.beginTransaction();
    for (size_t i = 0; ok && i < table.questions.size(); ++i)
      ok = bank.insert(table.name, table.questions[i]);
    if (!ok || !bank.commitTransaction()) {
      bank.close();
      std::remove(out.c_str());
      return fail("writing table " + table.name + " failed");
    }
  }
  bank.close();
  return 0;
}

int backupCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin backup BANK [--timestamp] [--rekey [--passphrase TEXT]]\n"
        "  Copies BANK (opened with the bank key) to Backup/newdata.db under the current folder,\n"
        "  or to Backup/YYYYMMDDhhmmss.db with --timestamp. Without --rekey the copy is NOT\n"
        "  encrypted: anyone can read it. With --rekey the copy is keyed as a bank of pass\n"
        "  phrase TEXT (the bank pass phrase when not given).");
    return 0;
  }
  bool timestamp = takeFlag(args, "--timestamp");
  bool rekey = takeFlag(args, "--rekey");
  std::string passPhrase;
  bool given = false;
  if (!takeOption(args, "--passphrase", passPhrase, given))
    return fail("--passphrase needs a TEXT");
  if (args.size() != 1) return fail("backup takes BANK (see backup --help)");
  questionbank::Database bank;
  const std::string bankKey = questionbank::deriveKey(platform::bankPassPhrase());
  if (!bank.open(args[0], bankKey, true))
    return fail("cannot open " + args[0] + " with the bank key");
  const std::string newKey = given ? questionbank::deriveKey(platform::gbk(passPhrase)) : bankKey;
  bool ok = bank.backup(newKey, rekey, timestamp ? 1 : 0);
  bank.close();
  if (!ok) return fail("the backup of " + args[0] + " failed");
  return 0;
}

}  // namespace admin
