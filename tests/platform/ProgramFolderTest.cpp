/*
 * Checks three platform services against the real filesystem: the program folder defaults to the
 * folder holding this test executable, currentDirectory reports what setCurrentDirectory set, and
 * fileExists counts any directory entry, even a link to nothing. Scratch folders are named by
 * process id and removed at the end of each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/ProgramFolder.h"

namespace fs = std::filesystem;

TEST(ProgramFolder, IsTheExecutablesFolderWithoutTrailingSeparator) {
  std::string folder = platform::executableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  // The folder must hold this test binary, platform_tests, itself.
  EXPECT_TRUE(fs::exists(fs::path(folder) / "platform_tests"));
  EXPECT_EQ(platform::programFolder(), folder);
}

TEST(ProgramFolder, CurrentDirectoryFollowsSetCurrentDirectory) {
  auto before = fs::current_path();
  auto dir = fs::temp_directory_path() / ("morvia-cwd-" + std::to_string(getpid()));
  fs::create_directories(dir);
  ASSERT_TRUE(platform::setCurrentDirectory(dir.string()));
  // Compared with the canonical path, because the temporary folder may be reached through a link
  // while the current directory is expected resolved.
  EXPECT_EQ(fs::path(platform::currentDirectory()), fs::canonical(dir));
  EXPECT_FALSE(platform::setCurrentDirectory((dir / "missing").string()));
  // Restores the old working directory before removing the folder, so later tests do not run
  // inside a deleted directory.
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
  // The link's own entry is what counts, although its target does not exist.
  EXPECT_TRUE(platform::fileExists((dir / "dangling").string()));
  EXPECT_FALSE(platform::fileExists((dir / "missing").string()));
  EXPECT_FALSE(platform::fileExists(""));
  fs::remove_all(dir);
}
