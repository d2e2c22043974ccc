#include <gtest/gtest.h>

#include "platform/VectorState.h"

#if defined(__x86_64__)
#include <cpuid.h>

namespace {

// XGETBV with ECX=1: the state components in use; bit 2 is the upper halves of the AVX registers.
bool canReadInUseState() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__builtin_cpu_supports("avx")) return false;
  if (__get_cpuid_max(0, nullptr) < 0xD) return false;
  __cpuid_count(0xD, 1, a, b, c, d);
  return (a & (1u << 2)) != 0;
}

unsigned long long inUseState() {
  unsigned a = 0, d = 0;
  asm volatile("xgetbv" : "=a"(a), "=d"(d) : "c"(1));
  return (static_cast<unsigned long long>(d) << 32) | a;
}

}  // namespace

TEST(VectorState, ReleasingLeavesTheUpperHalvesOfTheAvxRegistersUnused) {
  if (!canReadInUseState()) GTEST_SKIP() << "this processor cannot report its AVX state in use";
  asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");  // all ones, upper half too
  ASSERT_NE(inUseState() & 4u, 0u);
  platform::releaseUpperVectorState();
  EXPECT_EQ(inUseState() & 4u, 0u);
}
#else
TEST(VectorState, DoesNothingWithoutAvx) { platform::releaseUpperVectorState(); }
#endif
