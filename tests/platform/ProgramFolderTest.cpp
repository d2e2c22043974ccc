#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/FileBytes.h"
#include "platform/ProgramFolder.h"
#include "tests/support/Run.h"
#include "tests/support/Unprivileged.h"

namespace fs = std::filesystem;

TEST(ProgramFolder, IsTheExecutablesFolderWithoutTrailingSeparator) {
  std::string folder = platform::executableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(fs::exists(fs::path(folder) / "platform_tests"));
  EXPECT_EQ(platform::programFolder(), folder);
}

TEST(ProgramFolder, CurrentDirectoryFollowsSetCurrentDirectory) {
  auto before = fs::current_path();
  auto dir = fs::temp_directory_path() / ("morvia-cwd-" + std::to_string(getpid()));
  fs::create_directories(dir);
  ASSERT_TRUE(platform::setCurrentDirectory(dir.string()));
  EXPECT_EQ(fs::path(platform::currentDirectory()), fs::canonical(dir));
  EXPECT_FALSE(platform::setCurrentDirectory((dir / "missing").string()));
  fs::current_path(before);
  fs::remove_all(dir);
}

TEST(FileExists, AnyDirectoryEntryCounts) {
  auto dir = fs::temp_directory_path() / ("morvia-exists-" + std::to_string(getpid()));
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "file") << "x";
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_TRUE(platform::fileExists((dir / "file").string()));
  EXPECT_TRUE(platform::fileExists((dir / "folder").string()));
  EXPECT_TRUE(platform::fileExists((dir / "dangling").string()));
  EXPECT_FALSE(platform::fileExists((dir / "missing").string()));
  EXPECT_FALSE(platform::fileExists(""));
  fs::remove_all(dir);
}

// Whole-file reads say false for everything that is not a readable regular file, never throw.
TEST(ReadFileBytes, OnlyAReadableRegularFileReads) {
  MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  testsupport::ScratchDir dir("readfile");
  testsupport::writeFile(dir / "file", "abc");
  testsupport::writeFile(dir / "big", std::string(100, 'b'));
  testsupport::writeFile(dir / "locked", "secret");
  fs::permissions(dir / "locked", fs::perms::none);
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_symlink(dir / "file", dir / "link");
  // A FIFO with no writer: opening it for reading must not wait for one.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  struct Case {
    std::string path;
    bool reads;
    std::string bytes;
  };
  const Case cases[] = {
      {dir / "file", true, "abc"},  {dir / "link", true, "abc"},
      {dir / "folder", false, ""},  {dir / "dangling", false, ""},
      {dir / "missing", false, ""}, {dir / "locked", false, ""},
      {"/dev/zero", false, ""},     {"", false, ""},
      {dir / "fifo", false, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes{1, 2};
    EXPECT_EQ(platform::readFileBytes(c.path, bytes), c.reads) << c.path;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.path;
  }
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(platform::readFileBytes(dir / "big", bytes, 99));
  EXPECT_TRUE(platform::readFileBytes(dir / "big", bytes, 100));
}
