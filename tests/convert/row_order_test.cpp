// The conversions whose rows run one after the other unless nothing can see their order.
#include <gtest/gtest.h>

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
#include "support/frame.h"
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

/// An image of `format`, `width` pixels wide, on the memory of `frame` from its line `lines` on, with its pitch.
iptr<IWGImage2> OnLinesOf(const Frame& frame, int lines, const _hmwUID& format, int width) {
  const unsigned pitch = frame.Image2()->GetVideoPitch();
  void* memory = nullptr;
  frame.Image2()->GetPixelArray(&memory, nullptr);
  iptr<IWGImage2> image;
  koJXCreateImage(IID_IWGImage2, image.Receive());
  image->SetPixelArray(width, frame.Height() - lines, format, static_cast<unsigned char*>(memory) + lines * pitch,
                       nullptr, 0, 0);
  EXPECT_EQ(image->GetVideoPitch(), pitch);
  return image;
}

struct Side {
  _hmwUID format;
  int width;  ///< Of the same line size on both sides.
};

/// Runs `Effect` with its output on the memory of its input, three lines after it and three lines before it, on rows
/// enough for several threads: each concurrency gives the bytes of one thread.
template <class Effect>
testing::AssertionResult OverItsInputGivesOneThreadsBytes(const Side& from, const Side& to) {
  for (const bool output_after : {true, false}) {
    std::optional<Frame> expected;
    for (const unsigned concurrency : {1u, 4u, 0u}) {
      Frame memory = Frame::Noise(output_after ? from.format : to.format, output_after ? from.width : to.width, 200);
      const iptr<IWGImage2> view =
          output_after ? OnLinesOf(memory, 3, to.format, to.width) : OnLinesOf(memory, 3, from.format, from.width);
      Connected<Effect> effect(output_after ? memory.Image2() : view.Get(),
                               output_after ? view.Get() : memory.Image2());
      effect.SetProcessingConcurrency(concurrency);
      if (effect.Execute() != oxelSuccess) return testing::AssertionFailure() << "no run at " << concurrency;
      if (concurrency == 1) {
        expected = memory;
      } else if (testing::AssertionResult same = SameBytes(memory, *expected); !same) {
        return same << " at concurrency " << concurrency
                    << (output_after ? ", the output after" : ", the output before");
      }
    }
  }
  return testing::AssertionSuccess();
}

TEST(RowOrder, ARunOverItsInputGivesTheBytesOfOneThread) {
  constexpr Side kRgba = {OXELUID_RGBA_RAW_32, 40};
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXRGBA2RGBA>(kRgba, {OXELUID_BGRA_RAW_32, 40}));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXRGBA2RGBA>({OXELUID_RGBA_FLOAT, 10}, kRgba));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXRGBAORDIB2YCCA>(kRgba, {OXELUID_CbYCrY_16, 80}));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXYCCA2RGBA>({OXELUID_CbYCrY_16, 80}, kRgba));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXYCCA2YCCA>({OXELUID_CbYCrY_16, 40}, {OXELUID_CbYCrY709_16, 40}));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXMono2RGBAorYCCA>({OXELUID_MONO_RAW_8, 160}, kRgba));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXYCCA2Mono>({OXELUID_CbYCrY_16, 40}, {OXELUID_MONO_RAW_16, 40}));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXRGBA2HLSA>(kRgba, {OXELUID_HLSA_RAW_32, 40}));
  EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXHLSA2RGBA>({OXELUID_HLSA_RAW_32, 40}, kRgba));

  // The same image, its ROI a few lines from where it is written, which Verify refuses.
  for (const koJXBbox2l roi : {koJXBbox2l(0, 3, 40, 197), koJXBbox2l(0, 0, 40, 197)}) {
    const koJXVector2l offset(0, roi.offset.y == 0 ? 3 : 0);
    std::optional<Frame> expected;
    for (const unsigned concurrency : {1u, 4u, 0u}) {
      SCOPED_TRACE(testing::Message() << "ROI at " << roi.offset.y << ", concurrency " << concurrency);
      const Frame frame = Frame::Noise(OXELUID_CbYCrY_16, 40, 200);
      Connected<koJXYCCA2YCCA> effect(frame, frame);
      effect.SetROI(roi);
      effect.SetOutputOffset(offset);
      effect.SetProcessingConcurrency(concurrency);
      ASSERT_EQ(effect.Execute(), oxelSuccess);
      if (concurrency == 1) expected = frame;
      EXPECT_TRUE(SameBytes(frame, *expected));
    }
  }
}

}  // namespace
}  // namespace jxtest
