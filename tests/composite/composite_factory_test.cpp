/*
 * Checks the factory that turns a blending mode number into a composite, and the function that
 * foretells whether the composite's output is premultiplied. The tests walk the mode numbers
 * through a table of class names, build a composite by one helper, connect small frames and then
 * verify or run it. Two of them compare the refusal code of Execute with that of Verify, and add
 * composites built without the factory. One number inside the range gets the over class, so
 * expectations that depend on the mode treat it apart.
 */
#include "jx/composite/composite_factory.h"

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "composite/composite_runs.h"
#include "jx/composite/copy_over.h"
#include "jx/composite/fade_over.h"
#include "jx/composite/general_blend.h"
#include "jx/format/format_predicates.h"
#include "support/effect_contract.h"
#include "support/formats.h"
#include "support/refusal_codes.h"
#include "support/status.h"

namespace jxtest {
namespace {

// Indexed by blending mode number, so the order is itself the expectation: a name inserted here
// shifts the class asked of each later mode. Entry 33 repeats the over class.
const char* const kClassNames[] = {
    "koJXOverImage",
    "koJXInImage",
    "koJXOutImage",
    "koJXAtopImage",
    "koJXXorImage",
    "koJXAddImage",
    "koJXAddNoClipImage",
    "koJXCompExclusionImage",
    "koJXCompDarkAddImage",
    "koJXCompNegativeSumImage",
    "koJXDiffImage",
    "koJXCompSubtractImage",
    "koJXMultImage",
    "koJXCompDivImage",
    "koJXCompLinearInterpImage",
    "koJXCompSmoothInterpImage",
    "koJXCompSteepInterpImage",
    "koJXCompOverlay",
    "koJXCompHardlight",
    "koJXCompSoftlightImage",
    "koJXCompColorDodgeImage",
    "koJXCompColorBurnImage",
    "koJXCompDodgedInvBurnImage",
    "koJXCompDarkDodgeImage",
    "koJXCompBrightBurnImage",
    "koJXLighterImage",
    "koJXDarkerImage",
    "koJXNonAddImage",
    "koJXInvNonAddImage",
    "koJXCompLightnessImage",
    "koJXColImage",
    "koJXCompLumaImage",
    "koJXCompChromaImage",
    "koJXOverImage",
    "koJXCompBurnInvDodgedImage",
    "koJXCompInvSubtractImage",
    "koJXCompUnsharpImage",
    "koJXCompHueImage",
    "koJXCompSaturationImage",
};
constexpr int kModeCount = std::size(kClassNames);
// The factory gives over for this number, yet the premultiplied state foretold for it is 0.
constexpr int kGap = 33;

std::unique_ptr<koJXCompImg> Make(int mode) {
  return std::unique_ptr<koJXCompImg>(koJXGetDyadicCompProcessor(koJXBlendingMode(mode)));
}

// Passes 0 for the two middle flags, so the result depends only on the mode, the fallback and the
// last flag.
int PremultState(int mode, int fallback, int flag) {
  return koJXGetDyadicCompOutPremultState(koJXBlendingMode(mode), koJXBlendingMode(fallback), 0, 0, flag);
}

TEST(CompositeFactory, GivesTheClassOfEachModeAndOverForTheRest) {
  for (int mode = 0; mode < kModeCount; ++mode) EXPECT_STREQ(Make(mode)->GetActualClassName(), kClassNames[mode]);
  for (const int mode : {-1, kModeCount, 1000}) EXPECT_STREQ(Make(mode)->GetJxClassName(), "koJXOverImage");
}

TEST(CompositeFactory, EachModeRunsTheFormatsThatItVerifies) {
  for (int mode = 0; mode < kModeCount; ++mode) {
    int verified = 0;
    for (const _hmwUID& format : FrameFormats()) {
      // One frame serves as front, back and output, so each run here is in place.
      const Frame frame(format, 6, 2);
      const auto composite = Make(mode);
      ConnectLayers(*composite, frame, frame, frame);
      if (composite->Verify() != oxelSuccess) continue;
      ++verified;
      EXPECT_EQ(composite->Execute(), oxelSuccess) << mode << " on " << FormatName(format);
    }
    // The modes numbered up to Add take 9 formats, as does the gap, which runs as over; the others
    // take 3. A format added to one mode changes its count here.
    EXPECT_EQ(verified, mode <= koJXBlendingModeAdd || mode == kGap ? 9 : 3) << mode;
  }
}

TEST(CompositeFactory, EachModeRefusesA4444OutputWithAlphaInExecuteWithTheCodeOfVerify) {
  // No mode takes alpha in each pixel, which a composite runs whole; whatever Verify finds first, Execute refuses the
  // call with that code and writes nothing.
  const std::vector<_hmwUID> formats = FormatsWhere(
      [](const _hmwUID& format) { return oxelIsFormatYCCA(format) && !oxelIsFormatWithSeparateAlpha(format); });
  ASSERT_EQ(formats.size(), 10u);
  const Frame mask(OXELUID_MONO_RAW_8, 6, 2);
  const CompositeSetUp cases[] = {
      [](koJXCompImg&) {},
      [](koJXCompImg& c) { c.SetProcessingMode(koJXModeColor | koJXModeSkipOddLines); },
      [](koJXCompImg& c) {
        c.SetROI({1, 0, 4, 2}), c.SetOutputOffset({1, 0});
      },
      [&](koJXCompImg& c) {
        c.SetMask({0, 0, 6, 2}, mask, koJXImageChannelMono);
      },
      [](koJXCompImg& c) { c.SetMix(2); },
      [](koJXCompImg& c) { c.SetAlphaMode(-1); },
  };
  // Gives a maker rather than a composite, since each case needs two fresh ones. The amount is
  // captured by value because the maker outlives this call.
  const auto fade_over = [](double amount) {
    return [amount] {
      auto fade = std::make_unique<koJXFadeOverImage>();
      fade->SetFadeAmount(amount);
      return std::unique_ptr<koJXCompImg>(std::move(fade));
    };
  };
  std::vector<std::function<std::unique_ptr<koJXCompImg>()>> makes = {fade_over(0.5), fade_over(-1)};
  for (int mode = 0; mode < kModeCount; ++mode) makes.push_back([mode] { return Make(mode); });
  for (const _hmwUID& format : formats) {
    const Frame back = Frame::Noise(format, 6, 2, 1), front = Frame::Noise(format, 6, 2, 2);
    for (const auto& make : makes) {
      for (const auto& set_up : cases) {
        // Noise makes a stray write show, where a flat output could hide a write of its own value.
        Frame out = Frame::Noise(format, 6, 2, 3);
        const Frame before = out;
        // One composite only verifies and the other only executes, so the code of Execute cannot
        // be left over from a Verify on the same object.
        const auto verified = make(), executed = make();
        for (koJXCompImg* composite : {verified.get(), executed.get()}) {
          ConnectLayers(*composite, front, back, out);
          set_up(*composite);
        }
        // The case number is a distance between addresses, which works only while set_up is a
        // reference into the array.
        SCOPED_TRACE(testing::Message() << executed->GetActualClassName() << " on " << FormatName(format) << ", case "
                                        << &set_up - cases);
        const int code = VerifyError(*verified);
        // Equal codes alone would also pass if both calls succeeded or both gave kNoCode, so these
        // are ruled out first.
        EXPECT_NE(code, oxelErrNone);
        EXPECT_NE(code, kNoCode);
        EXPECT_EQ(ExecuteError(*executed), code);
        EXPECT_TRUE(SameBytes(out, before));
      }
    }
    // A run that reaches neither input only fills the output, as it does on any format.
    for (const auto& make : makes) {
      Frame out(format, 6, 2);
      // Only the back is empty; the front keeps its 6 by 2 pixels. That is enough for the
      // composites refused above to succeed on the same formats.
      const Frame empty(format, 0, 2);
      const auto composite = make();
      ConnectLayers(*composite, front, empty, out);
      EXPECT_EQ(ExecuteError(*composite), oxelErrNone)
          << composite->GetActualClassName() << " on " << FormatName(format);
    }
  }
}

TEST(CompositeFactory, EachModeRefusesAFormatThatItsRowsDoNotTakeWithTheCodeOfVerify) {
  // The rows of a mode refuse a format that they do not take, and the fade over a call at a fade amount out of range,
  // its default, for what else Verify finds: Execute gives the code that Verify gives the call, whatever Verify finds
  // first (a mask that the mode does not take, say), and writes nothing.
  using Cases = RefusalCases<koJXDyadicPixelProcBase>;
  Cases cases = {
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32_VIDEO, OXELUID_HLSA_RAW_32, OXELUID_RGB_RAW_24,
                  OXELUID_MONO_RAW_8, OXELUID_CbYCrY_16, OXELUID_YCCA_24, OXELUID_CbYCrYA_24},
      .makes = {[] { return std::make_unique<koJXFadeOverImage>(); },
                [] {
                  auto fade = std::make_unique<koJXFadeOverImage>();
                  fade->SetFadeAmount(0.5);
                  return fade;
                },
                [] { return std::make_unique<koJXCopyOverImg>(); },
                [] { return std::make_unique<koJXGeneralBlendImage>(); }},
      .set_ups = {Cases::AsConnected,
                  [](koJXDyadicPixelProcBase& c, const RefusalFrames&) {
                    c.SetROI({1, 0, 4, 2}), c.SetOutputOffset({1, 0});
                  },
                  [](koJXDyadicPixelProcBase& c, const RefusalFrames&) {
                    // The cast gives null for a composite that is no koJXCompImg, and its call
                    // then stays as connected.
                    if (auto* composite = dynamic_cast<koJXCompImg*>(&c)) composite->SetMix(2);
                  },
                  Cases::UnderTheMask, Cases::UnderAMaskOfAnotherDepth, Cases::OnAlphaAlone},
  };
  for (int mode = 0; mode < kModeCount; ++mode) cases.makes.push_back([mode] { return Make(mode); });
  // 8 formats, 43 makers (4 listed and 39 modes) and 6 set-ups make 2064 combinations; the bound
  // keeps the test from passing when few are refused.
  EXPECT_GT(ExpectExecuteRefusesWithTheCodeOfVerify(cases).refused, 900);
}

TEST(CompositeFactory, EachModeKeepsTheContract) {
  for (int mode = 0; mode < kModeCount; ++mode) {
    const auto make = [&](const Scene& scene) -> std::unique_ptr<koJXProcessor> {
      auto composite = Make(mode);
      Stage(*composite, scene);
      // Straightening gives an operator its largest operands.
      composite->SetFrontPremultiplied(1);
      composite->SetFrontUnpremultiplied(1);
      composite->SetOpacity(0.9);
      return composite;
    };
    // A single pixel has no partner for the vector path, and 71 columns leave one over after 35
    // pairs, so the wide size reaches both paths.
    const Contract contract = {.formats = {kRgba8, kRgbaS2_14, kRgbaFloat},
                               .sizes = {{1, 1}, {71, 3}},
                               .noise = NoiseRange::kWide,
                               .falls_back = true};
    EXPECT_TRUE(KeepsContract({.make = make, .input_count = 2}, contract)) << kClassNames[mode];
  }
}

TEST(CompositeFactory, ForetellsHowARunMarksItsOutput) {
  for (int mode = 0; mode < kModeCount; ++mode) {
    // At most one flag is set at a time: 1 marks the back premultiplied, 2 the front, and 4 asks
    // to premultiply for arithmetic.
    for (const int flags : {0, 1, 2, 4}) {
      const Frame frame(kRgba8, 2, 1);
      const auto composite = Make(mode);
      ConnectLayers(*composite, frame, frame, frame);
      composite->SetBackPremultiplied(flags & 1);
      composite->SetFrontPremultiplied(flags & 2);
      composite->SetPremultiplyForArithmetic(flags & 4);
      ASSERT_EQ(composite->Execute(), oxelSuccess);
      const int foretold = koJXGetDyadicCompOutPremultState(koJXBlendingMode(mode), koJXBlendingModeOver, flags & 1,
                                                            flags & 2, flags & 4);
      EXPECT_EQ(foretold, mode == kGap ? 0 : composite->GetOutputPremultiplied()) << mode << " with flags " << flags;
    }
  }
  // With a mode past the end the fallback decides: out gives 1 and multiply 0. If the fallback is
  // past the end too, or the mode is -1, the answer is 0 even with the last flag set.
  EXPECT_EQ(PremultState(kModeCount, koJXBlendingModeOut, 0), 1);
  EXPECT_EQ(PremultState(kModeCount, koJXBlendingModeMultiply, 0), 0);
  EXPECT_EQ(PremultState(kModeCount, kModeCount, 1), 0);
  EXPECT_EQ(PremultState(-1, koJXBlendingModeOver, 1), 0);
}

}  // namespace
}  // namespace jxtest
