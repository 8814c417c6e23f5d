/*
 * Checks the process-wide flags and processor switches; tests that change them put them back,
 * because later tests share them.
 */
#include "jx/base/globals.h"

#include <gtest/gtest.h>

#include <limits>

#include "jx/base/cpu_support.h"

namespace jxtest {
namespace {

TEST(Globals, FlagsAreTestedAndSetByMask) {
  ASSERT_EQ(koJXGetAllFlags(), 3u);
  EXPECT_EQ(oxelGetFlags(0), 1);
  EXPECT_EQ(oxelGetFlags(3), 1);
  // 5 contains one set bit and one clear bit, so a mask passes only when all its bits are set.
  EXPECT_EQ(oxelGetFlags(5), 0);
  oxelSetFlags(koJXFlagDither, 1);
  oxelSetFlags(koJXFlagFilterRGBToYCC, 0);
  // From 3, setting bit 4 gives 7 and clearing bit 1 gives 6.
  EXPECT_EQ(koJXGetAllFlags(), 6u);
  oxelSetAllFlags(3);
}

TEST(Globals, LoadingChoosesSse2AndFlushesDenormals) {
  EXPECT_TRUE(kojx::UseSse2());
  EXPECT_EQ(koJXIsSupported(koJXProcSupport(0x01000002)), 0);
  // Volatile keeps the division at run time, where the flush mode applies.
  volatile float smallest = std::numeric_limits<float>::min();
  EXPECT_EQ(smallest / 2, 0);
}

TEST(Globals, Avx2IsTakenOnlyWhereTheProcessorHasItAndTheSwitchAllows) {
  const int was_enabled = s_oGlobalInitializer.m_bAVX2Enabled;
  EXPECT_EQ(s_oGlobalInitializer.m_bAVX2Supported != 0, kojx::ProcessorHasAvx2());
  EXPECT_EQ(kojx::UseAvx2(), kojx::ProcessorHasAvx2() && was_enabled);
  s_oGlobalInitializer.m_bAVX2Enabled = 0;
  EXPECT_FALSE(kojx::UseAvx2());
  s_oGlobalInitializer.m_bAVX2Enabled = was_enabled;
}

}  // namespace
}  // namespace jxtest
