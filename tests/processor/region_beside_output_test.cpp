// An empty region placed beside the output, which Verify refuses and Execute's checks of the images run, in a call that
// Execute refuses for another cause: the code is the one that Verify gives.

#include <gtest/gtest.h>

#include <memory>

#include "jx/blend/average.h"
#include "jx/blend/blend.h"
#include "jx/composite/blend_modes.h"
#include "jx/key/output_alpha.h"
#include "jx/key/rgb_chroma_keyer.h"
#include "jx/point/grayscale.h"
#include "jx/point/invert.h"
#include "jx/point/tint.h"
#include "support/refusal_codes.h"

namespace jxtest {
namespace {

/// Inputs of another layout than the output's, which every effect here refuses.
const Frame& OtherInput(int seed) {
  static const Frame frames[] = {Frame::Noise(OXELUID_MONO_RAW_16, 6, 2, 5), Frame::Noise(OXELUID_MONO_RAW_16, 6, 2, 6),
                                 Frame::Noise(OXELUID_MONO_RAW_16, 6, 2, 8)};
  return frames[seed];
}

/// The output region, of no width or no height, placed beside the 6 x 2 output, after it or before it.
template <class Effect>
std::vector<std::function<void(Effect&, const RefusalFrames&)>> RegionsBeside() {
  return {
      [](Effect& e, const RefusalFrames&) {
        e.SetROI({0, 0, 0, 2}), e.SetOutputOffset({20, 0});
      },
      [](Effect& e, const RefusalFrames&) {
        e.SetROI({0, 0, 4, 0}), e.SetOutputOffset({0, 9});
      },
      [](Effect& e, const RefusalFrames&) {
        e.SetROI({0, 0, 0, 0}), e.SetOutputOffset({-30, -1});
      },
  };
}

TEST(RegionBesideOutput, OneInputOfAnotherLayoutGetsTheRegionsCode) {
  using Cases = RefusalCases<koJXMonadicPixelProc>;
  Cases cases = {
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_RGB_RAW_24},
      .makes = {[] { return std::make_unique<koJXInvertImg>(); }, [] { return std::make_unique<koJXGrayscaleImg>(); },
                [] { return std::make_unique<koJXTintImg>(); }, [] { return std::make_unique<koJXOutputAlpha>(); }},
      .set_ups = RegionsBeside<koJXMonadicPixelProc>(),
      .connect = [](koJXMonadicPixelProc& e, const RefusalFrames&,
                    IHMWUnknown* output) { Connect(e, OtherInput(0), output); },
      .every_call_refused = true,
  };
  EXPECT_EQ(ExpectExecuteRefusesWithTheCodeOfVerify(cases).before_the_format, 24);
}

TEST(RegionBesideOutput, TwoInputsOfAnotherLayoutGetTheRegionsCode) {
  using Cases = RefusalCases<koJXDyadicPixelProcBase>;
  Cases cases = {
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_RGB_RAW_24},
      .makes = {[] { return std::make_unique<koJXAddImage>(); }, [] { return std::make_unique<koJXBlendImg>(); },
                [] { return std::make_unique<koJXChromaKeyer>(); }},
      .set_ups = RegionsBeside<koJXDyadicPixelProcBase>(),
      .connect = [](koJXDyadicPixelProcBase& e, const RefusalFrames& frames,
                    IHMWUnknown* output) { Connect(e, frames.a, OtherInput(1), output); },
      .every_call_refused = true,
  };
  EXPECT_EQ(ExpectExecuteRefusesWithTheCodeOfVerify(cases).before_the_format, 18);
}

TEST(RegionBesideOutput, ManyInputsOfAnotherLayoutGetTheRegionsCode) {
  using Cases = RefusalCases<koJXMultiImgPixelProc>;
  Cases cases = {
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_RGB_RAW_24},
      .makes = {[] { return std::make_unique<koJXAverageProc>(); }},
      .set_ups = RegionsBeside<koJXMultiImgPixelProc>(),
      .connect =
          [](koJXMultiImgPixelProc& e, const RefusalFrames&, IHMWUnknown* output) {
            IHMWUnknown* inputs[] = {OtherInput(0), OtherInput(2)};
            e.SetInputImages(inputs, 2);
            e.SetOutputImg(output);
          },
      .every_call_refused = true,
  };
  EXPECT_EQ(ExpectExecuteRefusesWithTheCodeOfVerify(cases).before_the_format, 6);
}

}  // namespace
}  // namespace jxtest
