#pragma once
// A scratch folder that is also the current directory (where changes put their Backup folder),
// and morvia-admin run from it.
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "tests/support/Run.h"

// A file-system path as Database takes it.
inline std::string dbPath(const std::string& path) { return platform::utf8ToGbk(path); }

class BankFixture : public testing::Test {
 protected:
  testsupport::ScratchDir dir{"bankedit"};
  std::string previousFolder;

  void SetUp() override {
    previousFolder = platform::currentDirectory();
    ASSERT_TRUE(platform::setCurrentDirectory(dir.path().string()));
  }
  void TearDown() override { platform::setCurrentDirectory(previousFolder); }

  // Runs the staged morvia-admin with `args` in the scratch folder.
  testsupport::RunResult admin(const std::string& args, const std::string& prefix = "") {
    return testsupport::run("cd " + testsupport::shellQuote(dir.path().string()) + " && " + prefix +
                            testsupport::shellQuote(testsupport::stageFolder() + "/morvia-admin") +
                            " " + args);
  }
};
