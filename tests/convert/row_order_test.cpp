// The conversions whose rows run one after the other unless nothing can see their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "jx/convert/hls_to_rgb.h"
#include "jx/convert/mono_to_color.h"
#include "jx/convert/rgb_to_ycc.h"
#include "jx/convert/rgba_to_alpha.h"
#include "jx/convert/rgba_to_hlsa.h"
#include "jx/convert/rgba_to_rgba.h"
#include "jx/convert/ycc_to_mono.h"
#include "jx/convert/ycc_to_rgb.h"
#include "jx/convert/ycc_to_ycc.h"
#include "jx/image/image_tools.h"
#include "support/formats.h"
#include "support/frame.h"
#include "support/over_input.h"
#include "support/runs.h"

namespace jxtest {
namespace {

/// Runs `Effect` on many rows with an interrupt function that stops it after its first row, at the default concurrency:
/// that row alone is converted, as in a serial run from the bottom.
template <class Effect>
testing::AssertionResult StopsAfterTheFirstRow(const _hmwUID& from, const _hmwUID& to) {
  const Frame in = Frame::Noise(from, 5, 40);
  Frame converted(to, 5, 40);
  if (Connected<Effect>(in, converted).Execute() != oxelSuccess) return testing::AssertionFailure() << "no run";

  const Frame out(to, 5, 40);
  Frame expected = out;
  expected.Paste(converted.Crop({0, 0, 5, 1}), 0, 0);
  Connected<Effect> effect(in, out);
  static int polls;
  polls = 0;
  effect.SetInterruptFct([] { return int{++polls > 1}; }, nullptr);
  if (effect.Execute() != oxelSuccess) return testing::AssertionFailure() << "no interrupted run";
  return SamePixels(out, expected);
}

TEST(RowOrder, AWatchedRunIsSerial) {
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXRGBA2RGBA>(OXELUID_RGB_FLOAT, OXELUID_RGBA_FLOAT));
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXRGBA2RGBA>(OXELUID_RGBA_FLOAT, OXELUID_RGB_FLOAT));
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXRGBA2Alpha>(OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32));
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXRGBA2HLSA>(OXELUID_RGBA_RAW_64, OXELUID_HLSA_RAW_64));
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXHLSA2RGBA>(OXELUID_HLSA_RAW_32, OXELUID_RGBA_RAW_32));
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXMono2RGBAorYCCA>(OXELUID_MONO_RAW_8, OXELUID_CbYCrYA_24));
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXYCCA2Mono>(OXELUID_CbYCrY_16, OXELUID_MONO_FLOAT));
}

TEST(RowOrder, ARunOverItsInputGivesTheBytesOfOneThread) {
  constexpr Side kRgba = {OXELUID_RGBA_RAW_32, 40};
  constexpr Side kMono = {OXELUID_MONO_RAW_8, 160};
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXRGBA2RGBA>(kRgba, {OXELUID_BGRA_RAW_32, 40}));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXRGBA2RGBA>({OXELUID_RGBA_FLOAT, 10}, kRgba));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXRGBA2RGBA>({OXELUID_RGB_FLOAT, 40}, {OXELUID_RGBA_FLOAT, 30}));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXRGBAORDIB2YCCA>(kRgba, {OXELUID_CbYCrY_16, 80}));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXYCCA2RGBA>({OXELUID_CbYCrY_16, 80}, kRgba));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXYCCA2YCCA>({OXELUID_CbYCrY_16, 40}, {OXELUID_CbYCrY709_16, 40}));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXMono2RGBAorYCCA>(kMono, kRgba));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXYCCA2Mono>({OXELUID_CbYCrY_16, 40}, {OXELUID_MONO_RAW_16, 40}));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXRGBA2HLSA>(kRgba, {OXELUID_HLSA_RAW_32, 40}));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXHLSA2RGBA>({OXELUID_HLSA_RAW_32, 40}, kRgba));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXRGBA2Alpha>(kRgba, kRgba));
}

/// Whether `Effect`, its output another image on the lines of its input, shares its rows between threads as a run into
/// another image does: each row reads and writes its own line, which no other row's meets, so their order cannot show.
template <class Effect>
testing::AssertionResult OnTheSameLinesSharesItsRows(const Side& from, const Side& to) {
  const Frame memory = Frame::Noise(from.format, from.width, 200);
  const iptr<IWGImage2> view = OnMemoryOf(memory, 0, 0, to.format, to.width);
  return SharesUpToItsConcurrency([&](unsigned concurrency) {
    Connected<Effect> effect(memory.Image2(), view.Get());
    // A region that both images hold, as the rest of the output would be filled on threads of its own.
    effect.SetROI({0, 0, std::min(from.width, to.width), memory.Height()});
    effect.SetProcessingConcurrency(concurrency);
    EXPECT_EQ(effect.Execute(), oxelSuccess);
  });
}

TEST(RowOrder, ARunOnTheLinesOfItsInputSharesItsRows) {
  // Of the same line order: in BGRA_RAW_32 and 4:2:2, unlike RGBA_RAW_32, the first line comes last in memory.
  constexpr Side kBgra = {OXELUID_BGRA_RAW_32, 40};
  EXPECT_TRUE(OnTheSameLinesSharesItsRows<koJXRGBA2RGBA>({OXELUID_RGBA_RAW_32, 40}, {OXELUID_RGBA_RAW_32_VIDEO, 40}));
  EXPECT_TRUE(OnTheSameLinesSharesItsRows<koJXRGBA2RGBA>({OXELUID_RGBA_FLOAT, 10}, kBgra));
  EXPECT_TRUE(OnTheSameLinesSharesItsRows<koJXRGBAORDIB2YCCA>(kBgra, {OXELUID_CbYCrY_16, 80}));
  EXPECT_TRUE(OnTheSameLinesSharesItsRows<koJXRGBAORDIB2YCCA>({OXELUID_RGBA_RAW_32, 40}, {OXELUID_YCCA_RAW_32, 40}));
  EXPECT_TRUE(OnTheSameLinesSharesItsRows<koJXYCCA2RGBA>({OXELUID_CbYCrY_16, 80}, kBgra));
  EXPECT_TRUE(OnTheSameLinesSharesItsRows<koJXYCCA2YCCA>({OXELUID_CbYCrY_16, 40}, {OXELUID_CbYCrY709_16, 40}));
  // The same image, written where it is read.
  const Frame frame = Frame::Noise(OXELUID_CbYCrY_16, 40, 200);
  EXPECT_TRUE(SharesUpToItsConcurrency([&](unsigned concurrency) {
    Connected<koJXYCCA2YCCA> effect(frame, frame);
    effect.SetProcessingConcurrency(concurrency);
    EXPECT_EQ(effect.Execute(), oxelSuccess);
  }));
}

// The same image, its ROI some lines or pixels from where it is written, which Verify refuses.
TEST(RowOrder, ARunInPlaceElsewhereGivesTheBytesOfOneThread) {
  const struct {
    koJXBbox2l roi;
    koJXVector2l offset;
  } placements[] = {
      {{0, 3, 40, 197}, {0, 0}},  {{0, 0, 40, 197}, {0, 3}}, {{0, 1, 40, 199}, {0, 0}}, {{0, 0, 40, 120}, {0, 80}},
      {{0, 80, 40, 120}, {0, 0}}, {{4, 0, 36, 200}, {0, 0}}, {{0, 0, 36, 200}, {4, 0}}, {{2, 5, 30, 150}, {8, 0}},
  };
  for (const _hmwUID& format : {OXELUID_CbYCrY_16, OXELUID_RGBA_RAW_32, OXELUID_RGBA_FLOAT}) {
    for (const auto& [roi, offset] : placements) {
      std::optional<Frame> expected;
      for (const unsigned concurrency : {1u, 4u, 0u}) {
        SCOPED_TRACE(testing::Message() << FormatName(format) << ", ROI at (" << roi.offset.x << ", " << roi.offset.y
                                        << ") written at (" << offset.x << ", " << offset.y << "), concurrency "
                                        << concurrency);
        const Frame frame = Frame::Noise(format, 40, 200);
        std::unique_ptr<koJXMonadicConvertProc> effect;
        if (oxelIsFormatYCC(format)) {
          effect = std::make_unique<Connected<koJXYCCA2YCCA>>(frame, frame);
        } else {
          effect = std::make_unique<Connected<koJXRGBA2RGBA>>(frame, frame);
        }
        effect->SetROI(roi);
        effect->SetOutputOffset(offset);
        effect->SetProcessingConcurrency(concurrency);
        ASSERT_EQ(effect->Execute(), oxelSuccess);
        if (concurrency == 1) expected = frame;
        EXPECT_TRUE(SameBytes(frame, *expected));
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
