/*
 * Checks which kernel SelectKernel picks for a format, by calling the result: each kernel returns
 * its own number. The table rows offer all three kernels, two or one.
 */
#include "jx/processor/kernel_table.h"

#include <gtest/gtest.h>

#include "jx/format/format_uids.h"
#include "support/paths.h"

namespace jxtest {
namespace {

int Generic() { return 1; }
int Sse2() { return 2; }
int Avx2() { return 3; }

constexpr kojx::KernelEntry<int()> kKernels[] = {
    {&OXELUID_RGBA_RAW_32, Generic, Sse2, Avx2},
    {&OXELUID_BGRA_RAW_32, Generic, Sse2},
    {&OXELUID_MONO_RAW_8, Generic},
};

// Has no member for an AVX2 kernel, so SelectKernel must also compile for such rows and stop at
// SSE2.
struct NoTwins {
  const _hmwUID* format;
  int (*generic)();
  int (*sse2)();
};
constexpr NoTwins kOtherTable[] = {{&OXELUID_RGBA_RAW_32, Generic, Sse2}};

TEST(KernelTable, TakesTheAvx2TwinOnlyWhereTheSse2KernelWouldRun) {
  using kojx::SelectKernel;
  const int avx2 = kojx::UseAvx2() ? 3 : 2;
  EXPECT_EQ(SelectKernel(kKernels, OXELUID_RGBA_RAW_32, true)(), avx2);
  EXPECT_EQ(SelectKernel(kKernels, OXELUID_RGBA_RAW_32, false)(), 1);
  EXPECT_EQ(SelectKernel(kKernels, OXELUID_BGRA_RAW_32, true)(), 2);
  EXPECT_EQ(SelectKernel(kKernels, OXELUID_MONO_RAW_8, true)(), 1);
  EXPECT_EQ(SelectKernel(kOtherTable, OXELUID_RGBA_RAW_32, true)(), 2);
  // A format without a row gives null, so the result is compared and not called.
  EXPECT_EQ(SelectKernel(kKernels, OXELUID_RGBA_FLOAT, true), nullptr);
  {
    const Avx2OffGuard off;
    EXPECT_EQ(SelectKernel(kKernels, OXELUID_RGBA_RAW_32, true)(), 2);
  }
  EXPECT_EQ(SelectKernel(kKernels, OXELUID_RGBA_RAW_32, true)(), avx2);
}

}  // namespace
}  // namespace jxtest
