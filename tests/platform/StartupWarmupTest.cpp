// OpenSSL set up on a helper thread leaves the digests the program computes meanwhile unchanged.
// OpenSSL is set up once per process, so the case runs in a child.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/HashService.h"
#include "platform/StartupWarmup.h"

// The program's first digests are computed while the helper thread sets OpenSSL up.
TEST(CryptoWarmup, DigestsComputedMeanwhileAreRight) {
  auto body = [] {
    int wrong = 0;
    {
      const platform::StartupWarmup warmup;
      for (int i = 0; i < 200; ++i) {
        const auto md5 = platform::hashDigest(platform::HashAlgorithm::Md5, "abc");
        const auto sha1 = platform::hashDigest(platform::HashAlgorithm::Sha1, "abc");
        wrong += md5.size() != 16 || md5[0] != 0x90 || md5[15] != 0x72;
        wrong += sha1.size() != 20 || sha1[0] != 0xa9 || sha1[19] != 0x9d;
      }
    }
    std::_Exit(wrong == 0 ? 0 : 1);
  };
  EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}
