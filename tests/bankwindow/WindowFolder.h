#pragma once
// A program folder for the bank window's tests: the staged run-time libraries linked in, a bank
// made by the rebuild, and the folder made the current directory and the program folder, as the
// program makes it; both are put back afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "bankedit/BankEdit.h"
#include "bankwindow/BankWindow.h"
#include "platform/ProgramFolder.h"
#include "tests/support/App.h"
#include "tests/support/Run.h"

namespace testsupport {

class WindowFolder : public testing::Test {
 protected:
  explicit WindowFolder(const std::string& tag) : folder(tag) {}

  QApplication& qt = application();
  ScratchDir folder;
  std::string bankPath = folder / "data/data.db";
  std::string oldDirectory = platform::currentDirectory();
  std::string oldProgramFolder = platform::programFolder();
  std::unique_ptr<bankwindow::BankWindow> window;

  // The folder, with a bank of `rules`.
  void makeFolder(const bankedit::Rules& rules) {
    namespace fs = std::filesystem;
    fs::create_directories(folder.path() / "data");
    for (const char* file : {"data.dll", "liblz4.dll"}) {
      fs::path source = fs::path(stageFolder()) / file;
      if (fs::is_symlink(source)) source = fs::read_symlink(source);
      fs::create_symlink(source, folder.path() / file);
    }
    platform::setProgramFolder(folder.path().string());
    ASSERT_TRUE(platform::setCurrentDirectory(folder.path().string()));
    const bankedit::Outcome made = bankedit::rebuild(bankedit::Bank{bankPath}, rules);
    ASSERT_TRUE(made.ok) << made.message;
  }
  void TearDown() override {
    window.reset();
    platform::setCurrentDirectory(oldDirectory);
    platform::setProgramFolder(oldProgramFolder);
  }
};

}  // namespace testsupport
