#include <gtest/gtest.h>

#include "platform/DynamicLibrary.h"
#include "platform/HashService.h"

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
  EXPECT_EXIT(missing.get()(), testing::ExitedWithCode(1), "LZ4_no_such_function.*liblz4\\.dll");
}

TEST(BindingDeathTest, AMissingLibraryEndsTheProgramNamingLibraryAndFunction) {
  LibraryBinding absent("absent.dll");
  BoundFunction<int (*)()> fn(absent, "sqlite3_open_v2");
  EXPECT_EXIT(fn.get()(), testing::ExitedWithCode(1), "sqlite3_open_v2.*absent\\.dll");
}

TEST(HashService, Md5AndShaDigestSizes) {
  EXPECT_EQ(platform::hashDigest(platform::HashAlgorithm::Md5, "abc").size(), 16u);
  EXPECT_EQ(platform::hashDigest(platform::HashAlgorithm::Sha1, "abc").size(), 20u);
  EXPECT_EQ(platform::hashDigest(platform::HashAlgorithm::Sha256, "abc").size(), 32u);
}
