// The start-up warm-up runs each module's step on a helper thread while the user-interface thread
// derives keys, unseals the template and keys the bank: what it computes meanwhile is right. The
// case runs in a process of its own, so that OpenSSL is set up there for the first time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/Settings.h"
#include "platform/StartupWarmup.h"
#include "questionbank/Database.h"
#include "questionbank/FileCipher.h"
#include "questionbank/KeyDigest.h"
#include "tests/support/Run.h"

using namespace questionbank;

namespace {

[[noreturn]] void useEverythingDuringTheWarmUp() {
  const std::string stage = testsupport::stageFolder();
  const Bytes sealedTemplate = toBytes(testsupport::readFile(stage + "/muban.qtm"));
  int wrong = 0;
  {
    const platform::StartupWarmup warmup({warmUpKeyDigest, warmUpFileCipher, warmUpKeyDerivation});
    for (int i = 0; i < 20; ++i) {
      wrong += deriveKey("kop@519RRTMzxu#plm") != "645df27186FF";
      // The template unseals only when AES-128-ECB deciphers it right: LZ4 checks what comes out.
      wrong += decryptBytes(sealedTemplate, deriveKey(platform::templatePassPhrase())).empty();
    }
    // SQLCipher derives the page key from the pass phrase while the helper may still run.
    Database bank;
    std::vector<std::string> tables;
    wrong += !bank.open(stage + "/data/data.db", deriveKey(platform::bankPassPhrase()), true) ||
             bank.tableNames(tables) != 17;  // the sixteen and the bank's record of its rules
    bank.close();
  }
  std::_Exit(wrong == 0 ? 0 : 1);
}

}  // namespace

TEST(StartupWarmUp, KeysTemplateAndBankWorkWhileItRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: OpenSSL not yet set up
  EXPECT_EXIT(useEverythingDuringTheWarmUp(), testing::ExitedWithCode(0), "");
}
