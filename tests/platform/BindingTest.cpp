#include <gtest/gtest.h>

#include <filesystem>

#include "platform/DynamicLibrary.h"
#include "platform/HashService.h"
#include "platform/ProgramFolder.h"
#include "tests/support/Run.h"

using platform::BoundFunction;
using platform::LibraryBinding;

TEST(Binding, FindsAFunctionOfALibraryInTheProgramFolderAndRemembersIt) {
  LibraryBinding lz4("liblz4.dll");
  BoundFunction<int (*)()> version(lz4, "LZ4_versionNumber");
  EXPECT_GE(version.get()(), 10900);
  EXPECT_EQ(version.get(), version.get());
}

TEST(BindingDeathTest, AMissingFunctionEndsTheProgramNamingLibraryAndFunction) {
  LibraryBinding lz4("liblz4.dll");
  BoundFunction<int (*)()> missing(lz4, "LZ4_no_such_function");
  // The library itself loads: the words say the function is missing in it.
  EXPECT_EXIT(missing.get()(), testing::ExitedWithCode(1),
              "致命错误：库文件 liblz4\\.dll 中找不到函数 LZ4_no_such_function，");
}

// A library file that cannot be loaded, in each of its hostile forms: the words say the library
// could not be loaded, name the function that was wanted, and give the loader's reason.
TEST(BindingDeathTest, ALibraryThatCannotBeLoadedEndsTheProgramNamingLibraryAndFunction) {
  namespace fs = std::filesystem;
  testsupport::ScratchDir folder("binding");
  testsupport::writeFile(folder / "garbage.dll", "not a library");
  fs::create_directory(folder.path() / "folder.dll");
  fs::create_symlink(folder.path() / "nowhere.so", folder.path() / "dangling.dll");
  testsupport::writeFile(folder / "jürgen-straße-한.dll", std::string(64, '\0'));
  const std::string previous = platform::programFolder();
  platform::setProgramFolder(folder.path().string());
  for (const char* file :
       {"absent.dll", "garbage.dll", "folder.dll", "dangling.dll", "jürgen-straße-한.dll"}) {
    SCOPED_TRACE(file);
    LibraryBinding library(file);
    BoundFunction<int (*)()> fn(library, "sqlite3_open_v2");
    std::string name = file;
    for (std::string::size_type at = 0; (at = name.find('.', at)) != std::string::npos; at += 2)
      name.insert(at, "\\");
    EXPECT_EXIT(fn.get()(), testing::ExitedWithCode(1),
                "致命错误：无法加载库文件 " + name +
                    "（需要其中的函数 sqlite3_open_v2），程序无法继续运行。\n原因：.+");
  }
  platform::setProgramFolder(previous);
}

TEST(HashService, Md5AndShaDigestSizes) {
  EXPECT_EQ(platform::hashDigest(platform::HashAlgorithm::Md5, "abc").size(), 16u);
  EXPECT_EQ(platform::hashDigest(platform::HashAlgorithm::Sha1, "abc").size(), 20u);
  EXPECT_EQ(platform::hashDigest(platform::HashAlgorithm::Sha256, "abc").size(), 32u);
}
