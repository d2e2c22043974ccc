// What is at a path, whole-file reads and replacing writes, on real files of every kind a user's
// folder may hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Files.h"
#include "tests/support/Run.h"
#include "tests/support/Unprivileged.h"

namespace fs = std::filesystem;
using platform::FileResult;
using platform::PathKind;
using Fault = FileResult::Fault;

namespace {

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

TEST(PathKind, NamesWhatALinkLeadsTo) {
  testsupport::ScratchDir dir("pathkind");
  testsupport::writeFile(dir / "file", "x");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "file", dir / "to-file");
  fs::create_symlink(dir / "folder", dir / "to-folder");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_symlink(dir / "loop", dir / "loop");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  const std::pair<std::string, PathKind> cases[] = {
      {dir / "file", PathKind::File},
      {dir / "to-file", PathKind::File},
      {dir / "folder", PathKind::Folder},
      {dir / "to-folder", PathKind::Folder},
      {dir / "dangling", PathKind::DanglingLink},
      {dir / "loop", PathKind::DanglingLink},
      {dir / "fifo", PathKind::Other},
      {"/dev/null", PathKind::Other},
      {dir / "missing", PathKind::Missing},
      {dir / "file/below", PathKind::Missing},
      {"", PathKind::Missing},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(platform::pathKind(path), kind) << path;
}

// Reads say what stood in the way for everything that is not a readable regular file, and never
// wait or throw.
TEST(ReadFile, OnlyAReadableRegularFileReads) {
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
    Fault fault;
    std::string bytes;
  };
  const Case cases[] = {
      {dir / "file", Fault::None, "abc"},    {dir / "link", Fault::None, "abc"},
      {dir / "folder", Fault::Folder, ""},   {dir / "dangling", Fault::DanglingLink, ""},
      {dir / "missing", Fault::Missing, ""}, {dir / "locked", Fault::System, ""},
      {"/dev/zero", Fault::NotAFile, ""},    {"", Fault::Missing, ""},
      {dir / "fifo", Fault::NotAFile, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes{1, 2};
    const FileResult read = platform::readFile(c.path, bytes);
    EXPECT_EQ(read.fault, c.fault) << c.path;
    EXPECT_EQ(platform::readFileBytes(c.path, bytes), c.fault == Fault::None) << c.path;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.path;
  }
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(platform::readFile(dir / "locked", bytes).error, EACCES);
  EXPECT_EQ(platform::readFile(dir / "big", bytes, 99).fault, Fault::TooLarge);
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(platform::readFileBytes(dir / "big", bytes, 100));
  // A file of /proc says it is empty, yet is read to its end.
  ASSERT_TRUE(platform::readFileBytes("/proc/self/status", bytes));
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("Pid:"), std::string::npos);
}

// A write replaces the file a path names whole, keeps its permissions, and leaves no working file;
// what is not a regular file is refused and left as it was; a folder the user may not write
// fails with the old file untouched.
TEST(WriteFile, ReplacesWholeOrNotAtAll) {
  MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  testsupport::ScratchDir dir("writefile");
  const fs::path shut = dir.path() / "shut";
  fs::create_directory(shut);
  testsupport::writeFile(dir / "real", "old");
  fs::permissions(dir / "real",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real", dir / "link");
  ASSERT_TRUE(platform::writeFile(dir / "link", bytesOf("new text")));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(testsupport::readFile(dir / "real"), "new text");
  EXPECT_EQ(fs::status(dir / "real").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(platform::writeFile(dir / "made", bytesOf("")));
  EXPECT_EQ(testsupport::readFile(dir / "made"), "");

  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink("nowhere", dir / "dangling");
  const std::pair<std::string, Fault> refusals[] = {
      {dir / "folder", Fault::Folder},
      {dir / "fifo", Fault::NotAFile},
      {dir / "dangling", Fault::DanglingLink},
      {dir / "no/such/folder/file", Fault::System},
  };
  for (const auto& [path, fault] : refusals)
    EXPECT_EQ(platform::writeFile(path, bytesOf("x")).fault, fault) << path;
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));

  testsupport::writeFile((shut / "kept").string(), "kept");
  fs::permissions(shut, fs::perms::owner_read | fs::perms::owner_exec);
  const FileResult denied = platform::writeFile((shut / "kept").string(), bytesOf("lost"));
  EXPECT_EQ(denied.fault, Fault::System);
  EXPECT_EQ(denied.error, EACCES);
  EXPECT_EQ(testsupport::readFile((shut / "kept").string()), "kept");
  fs::permissions(shut, fs::perms::owner_all);
  EXPECT_EQ(namesIn(shut), std::vector<std::string>{"kept"});
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"dangling", "fifo", "folder", "link",
                                                           "made", "real", "shut"}));
}
