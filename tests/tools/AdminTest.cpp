#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Settings.h"
#include "questionbank/FileCipher.h"
#include "questionbank/KeyDigest.h"
#include "tests/support/Run.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {
std::string admin() { return shellQuote(stageFolder() + "/morvia-admin"); }
}  // namespace

TEST(AdminDeriveKey, PrintsTheDerivedKey) {
  RunResult r = run(admin() + " derive-key 'kop@519RRTMzxu#plm'");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "645df27186FF\n");
  EXPECT_EQ(run(admin() + " derive-key ''").out, "7528942B4\n");
  RunResult bad = run(admin() + " derive-key");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("derive-key"), std::string::npos);
  EXPECT_EQ(run(admin() + " derive-key --help").exitCode, 0);
}

TEST(AdminSeal, SealsUnderTheTemplateKeyAndUnsealsBack) {
  ScratchDir dir("seal");
  std::string text = "a workbook text, repeated a few times: " + std::string(500, 'x');
  writeFile(dir / "plain", text);
  RunResult s = run(admin() + " seal " + shellQuote(dir / "plain") + " " + shellQuote(dir / "sealed"));
  ASSERT_EQ(s.exitCode, 0) << s.err;
  // The sealed file opens with the library directly, under deriveKey of the template pass phrase.
  std::string sealed = readFile(dir / "sealed");
  questionbank::Bytes plain = questionbank::decryptBytes(
      questionbank::toBytes(sealed), questionbank::deriveKey("#BF5E1A62C9D370t4t7"));
  EXPECT_EQ(std::string(questionbank::asText(plain)), text);

  RunResult u = run(admin() + " unseal " + shellQuote(dir / "sealed") + " " + shellQuote(dir / "back"));
  ASSERT_EQ(u.exitCode, 0) << u.err;
  EXPECT_EQ(readFile(dir / "back"), text);

  RunResult o = run(admin() + " seal " + shellQuote(dir / "plain") + " " + shellQuote(dir / "other") +
                    " --passphrase other");
  ASSERT_EQ(o.exitCode, 0);
  RunResult wrong = run(admin() + " unseal " + shellQuote(dir / "other") + " " + shellQuote(dir / "x"));
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_EQ(run(admin() + " unseal " + shellQuote(dir / "other") + " " + shellQuote(dir / "y") +
                " --passphrase other")
                .exitCode,
            0);
  EXPECT_EQ(readFile(dir / "y"), text);
}

TEST(AdminSeal, FailuresSayWhyAndLeaveNoOutput) {
  ScratchDir dir("sealfail");
  writeFile(dir / "empty", "");
  writeFile(dir / "junk", std::string(100, 'j'));
  struct Case { std::string args; std::string expect; };
  const Case cases[] = {
      {"seal " + shellQuote(dir / "missing") + " " + shellQuote(dir / "out"), "cannot read"},
      {"seal " + shellQuote(dir / "empty") + " " + shellQuote(dir / "out"), "empty"},
      {"unseal " + shellQuote(dir / "junk") + " " + shellQuote(dir / "out"), "cannot unseal"},
      {"seal " + shellQuote(dir / "junk"), "IN and OUT"},
      {"seal " + shellQuote(dir / "junk") + " " + shellQuote(dir / "no/such/dir/out"), "cannot write"},
      {"frobnicate", "unknown command"},
  };
  for (const auto& c : cases) {
    RunResult r = run(admin() + " " + c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args;
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}
