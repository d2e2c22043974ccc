#pragma once
// A scratch folder that is also the current directory (where changes put their Backup folder),
// and morvia-admin run from it.
#include <gtest/gtest.h>

#include <string>

#include "platform/ProgramFolder.h"
#include "tests/support/Run.h"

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
