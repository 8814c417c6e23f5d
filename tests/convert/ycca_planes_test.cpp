/*
 * Checks the two converters that take a YCbCr image with alpha apart and put it together again.
 * koJXYCCA2YCCYCC writes the color to output A and the alpha, as the luma of a gray image, to
 * output B; koJXYCCYCC2YCCA reads two such images and writes one. Splitter and Joiner build them
 * with null for an image that is absent, and the tests then set regions, offsets or a fill color
 * before they run. Verify and Execute are asked separately, since their answers differ in some
 * cases.
 */
#include <gtest/gtest.h>

#include <memory>

#include "jx/convert/ycca_joiner.h"
#include "jx/convert/ycca_splitter.h"
#include "support/effect_contract.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

std::unique_ptr<koJXYCCA2YCCYCC> Splitter(IWGImage* whole, IWGImage* color, IWGImage* gray) {
  auto splitter = std::make_unique<koJXYCCA2YCCYCC>();
  splitter->SetInputImg(whole);
  splitter->SetOutputImgA(color);
  splitter->SetOutputImgB(gray);
  return splitter;
}

std::unique_ptr<koJXYCCYCC2YCCA> Joiner(IWGImage* color, IWGImage* gray, IWGImage* whole) {
  auto joiner = std::make_unique<koJXYCCYCC2YCCA>();
  Connect(*joiner, color, gray, whole);
  return joiner;
}

// The gray image holds alpha in video levels with neutral chroma: in bytes, alpha 128 becomes 16 +
// 128 * 219 / 255 = 125.9, so 126, and that decodes to 128 again. S2.14 and float have the same
// scale for both, and pass -7 and 1.5 through without limiting them.
TEST(YccaPlanes, SplitAndJoinAgain) {
  const struct {
    Frame whole;
    Frame color;
    Frame gray;
  } cases[] = {
      {Frame::FromRow(OXELUID_CbYCrYA_24, {10, 20, 30, 40, 50, 60}, {0, 128, 255}),
       Frame::FromRow(OXELUID_YCC_422_16, {20, 10, 40, 30, 60, 50}),
       Frame::FromRow(OXELUID_CbYCrY_16, {128, 16, 128, 126, 128, 235})},
      {Frame::FromRow(OXELUID_CbYCrY709A_24, {10, 20}, {255}), Frame::FromRow(OXELUID_CbYCrY709_16, {10, 20}),
       Frame::FromRow(OXELUID_YCC709_422_16, {235, 128})},
      {Frame::FromRow(OXELUID_CbYCrYA_10_6, {1, 2, 3, 4}, {0, 65535}),
       Frame::FromRow(OXELUID_CbYCrY_10_6, {1, 2, 3, 4}),
       Frame::FromRow(OXELUID_CbYCrY_10_6, {32768, 4096, 32768, 60160})},
      {Frame::FromRow(OXELUID_CbYCrYA_S2_14, {1, 2}, {-7}), Frame::FromRow(OXELUID_CbYCrY_S2_14, {1, 2}),
       Frame::FromRow(OXELUID_CbYCrY_S2_14, {0, -7})},
      {Frame::FromRow(OXELUID_CbYCrYA_FLOAT, {0.1, 0.2}, {1.5}), Frame::FromRow(OXELUID_CbYCrY_FLOAT, {0.1, 0.2}),
       Frame::FromRow(OXELUID_CbYCrY_FLOAT, {0, 1.5})},
  };
  for (const auto& [whole, color, gray] : cases) {
    // The joiner reads the expected planes and not what the splitter wrote, so a failure in one
    // direction does not hide or cause one in the other.
    const Frame new_color = color.Blank(), new_gray = gray.Blank(), new_whole = whole.Blank();
    const std::unique_ptr<koJXProcessor> runs[] = {Splitter(whole, new_color, new_gray),
                                                   Joiner(color, gray, new_whole)};
    for (const auto& run : runs) EXPECT_TRUE(VerifiesAndExecutes(*run));
    EXPECT_EQ(new_color, color);
    EXPECT_EQ(new_gray, gray);
    EXPECT_EQ(new_whole, whole);
  }
}

TEST(YccaPlanes, JoinerFillsAMissingPlaneOnlyWhenAsked) {
  const Frame gray = Frame::FromRow(OXELUID_CbYCrY_16, {1, 0, 2, 250, 3, 126});
  // The 7s mark what a run leaves alone: first the color, which has no source, must still hold
  // them.
  const Frame whole = Frame::Solid(OXELUID_CbYCrYA_24, 3, 1, {7, 7, 7, 7, 7});
  const auto joiner = Joiner(nullptr, gray, whole);
  joiner->SetFillColor(koJXColor(1, 0, 0, 0.2));
  ASSERT_EQ(joiner->Execute(), oxelSuccess);
  // Gray codes outside 16 to 235 are limited, so 0 gives alpha 0 and 250 gives 255.
  EXPECT_EQ(whole, Frame::FromRow(OXELUID_CbYCrYA_24, {7, 7, 7, 7, 7, 7}, {0, 255, 128}));
  joiner->SetFillMissingInput(1);
  ASSERT_EQ(joiner->Execute(), oxelSuccess);
  // Opaque red is Y 81, Cb 90 and Cr 240 in Rec. 601. The color is not multiplied by the fill's
  // alpha of 0.2.
  EXPECT_EQ(whole.Row(), Samples(90, 81, 240, 81, 90, 81));

  const Frame color = Frame::Noise(OXELUID_CbYCrY_V210, 8, 1);
  const Frame packed(OXELUID_CbYCrYA_V210, 8, 1);
  // The same joiner goes on with the other plane missing, and still has its fill color and the
  // wish to fill. The region is set anew for the wider image.
  Connect(*joiner, color, nullptr, packed);
  joiner->SetROI(packed.Bounds());
  ASSERT_EQ(joiner->Execute(), oxelSuccess);
  EXPECT_EQ(packed.Row(), color.Row());
  // The fill's alpha is 0.2 * 1023 = 204.6, rounded to 205.
  EXPECT_EQ(packed.AlphaRow(), Samples::Repeated(205, 8));
}

TEST(YccaPlanes, ClipTheRoiToTheInput) {
  const Frame whole = Frame::FromRow(OXELUID_CbYCrYA_24, {1, 2, 3, 4}, {0, 0});
  const Frame color(OXELUID_CbYCrY_16, 6, 1);
  const auto splitter = Splitter(whole, color, nullptr);
  // The region's left edge, column -2, belongs to output column 0, and clipping does not move the
  // picture: input column 0 lands in output column 2, and the columns around the two pixels stay
  // blank.
  splitter->SetROI({-2, 0, 100, 50});
  ASSERT_EQ(splitter->Execute(), oxelSuccess);
  EXPECT_EQ(color.Row(), Samples(0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0));

  // Now input column 0 would land in output column 3, the second half of a pair.
  splitter->SetOutputOffset({1, 0});
  EXPECT_EQ(ExecuteError(*splitter), oxelErrInvalidYCCRegion);
}

TEST(YccaPlanes, ReportsWhatIsWrong) {
  const Frame whole(OXELUID_CbYCrYA_24, 6, 2), part(OXELUID_CbYCrY_16, 6, 2), low(OXELUID_CbYCrY_16, 6, 1);
  const Frame deep(OXELUID_CbYCrY_FLOAT, 6, 2), full_range(OXELUID_CbYCrY_16_FR, 6, 2), rgb(OXELUID_RGBA_RAW_32, 6, 2);
  const Frame packed_whole(OXELUID_CbYCrYA_V210, 6, 2), packed_part(OXELUID_CbYCrY_V210, 6, 2);
  const Frame deep_whole(OXELUID_CbYCrYA_FLOAT, 6, 2);
  // The two codes are kept apart because Verify is stricter in three of the cases: the output in
  // place of the input, a full-range color plane, and one image as both inputs. Execute runs
  // those.
  const struct {
    std::unique_ptr<koJXProcessor> run;
    int verify;
    int execute;
  } cases[] = {
      {Splitter(nullptr, part, nullptr), oxelErrNoInputImage, oxelErrNoInputImage},
      {Splitter(part, low, nullptr), oxelErrFormatRefused, oxelErrFormatRefused},
      {Splitter(whole, nullptr, nullptr), oxelErrImagesNotDistinct, oxelErrImagesNotDistinct},
      {Splitter(whole, whole, nullptr), oxelErrInPlaceNotSupported, oxelErrNone},
      {Splitter(whole, part, deep), oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {Splitter(whole, full_range, nullptr), oxelErrFormatNotSupported, oxelErrNone},
      {Splitter(packed_whole, packed_part, nullptr), oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {Splitter(whole, part, low), oxelErrRegionOutsideOutput, oxelErrRegionOutsideOutput},
      {Joiner(part, nullptr, nullptr), oxelErrOutputHasNoPixels, oxelErrOutputHasNoPixels},
      {Joiner(part, nullptr, rgb), oxelErrFormatsDiffer, oxelErrFormatsDiffer},
      {Joiner(nullptr, nullptr, whole), oxelErrNoInputImage, oxelErrNoInputImage},
      {Joiner(part, part, whole), oxelErrImagesNotDistinct, oxelErrNone},
      {Joiner(rgb, nullptr, whole), oxelErrFormatRefused, oxelErrFormatRefused},
      {Joiner(part, deep, whole), oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      // Execute cannot run an input of other samples either, and says what Verify finds first: that it has alpha.
      {Joiner(whole, nullptr, deep_whole), oxelErrFormatRefused, oxelErrFormatRefused},
      {Joiner(part, low, whole), oxelErrRegionOutsideOutput, oxelErrRegionOutsideOutput},
      {Joiner(nullptr, packed_part, packed_whole), oxelErrFormatNotSupported, oxelErrFormatNotSupported},
  };
  for (const auto& entry : cases) {
    // The trace is the index of the case in the table, as the cases have no names.
    SCOPED_TRACE(&entry - cases);
    EXPECT_EQ(VerifyError(*entry.run), entry.verify);
    EXPECT_EQ(ExecuteError(*entry.run), entry.execute);
  }
}

TEST(YccaPlanes, ExecuteRefusesARegionWithTheCodeThatVerifyGives) {
  const Frame whole(OXELUID_CbYCrYA_24, 6, 2), part(OXELUID_CbYCrY_16, 6, 2), low(OXELUID_CbYCrY_16, 6, 1);
  const Frame packed_part(OXELUID_CbYCrY_V210, 12, 2), packed_whole(OXELUID_CbYCrYA_V210, 12, 2);
  // Takes the concrete converter by value, sets it up and gives it back as the base class, so that
  // splitters and joiners fit in one table.
  const auto placed = [](auto run, const koJXBbox2l& roi, const koJXVector2l& offset,
                         unsigned mode) -> std::unique_ptr<koJXProcessor> {
    run->SetROI(roi);
    run->SetOutputOffset(offset);
    run->SetProcessingMode(mode);
    return run;
  };
  const struct {
    std::unique_ptr<koJXProcessor> run;
    int code;
  } cases[] = {
      // A region inside a group of V210 pixels, with the alpha alone: the mode is what Verify finds first.
      {placed(Joiner(packed_part, nullptr, packed_whole), {2, 0, 8, 2}, {}, koJXModeAlpha), oxelWarnPartialChannelMask},
      // An output shorter than the region, with the alpha alone.
      {placed(Splitter(whole, part, low), whole.Bounds(), {}, koJXModeAlpha), oxelWarnPartialChannelMask},
      // A region that cuts the output's pairs and passes its edge: the pairs come first.
      {placed(Joiner(part, nullptr, whole), part.Bounds(), {1, 0}, koJXModeAllChannels), oxelErrInvalidYCCRegion},
      {placed(Splitter(whole, part, nullptr), whole.Bounds(), {1, 0}, koJXModeColor), oxelErrInvalidYCCRegion},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(&entry - cases);
    // Execute is asked before Verify, so its code cannot be left over from the check.
    EXPECT_EQ(ExecuteError(*entry.run), entry.code);
    EXPECT_EQ(VerifyError(*entry.run), entry.code);
  }
}

// Runs the shared contract on a converter with one input and one output connected. Make gets the
// scene's first input and its output; region and offset are set here, so the callers choose just
// which plane is absent.
template <class Make>
testing::AssertionResult KeepsContractAs(Make make) {
  const auto staged = [&](const Scene& scene) -> std::unique_ptr<koJXProcessor> {
    auto run = make(scene.inputs[0], scene.output);
    run->SetROI(scene.roi);
    run->SetOutputOffset(scene.output_offset);
    return run;
  };
  return KeepsContract({.make = staged, .takes_mask = false, .converts = true});
}

TEST(YccaPlanes, KeepsTheContract) {
  // The color half and the alpha half are tested by themselves, with the other output left out.
  EXPECT_TRUE(KeepsContractAs([](IWGImage* in, IWGImage* out) { return Splitter(in, out, nullptr); }));
  EXPECT_TRUE(KeepsContractAs([](IWGImage* in, IWGImage* out) { return Splitter(in, nullptr, out); }));
  EXPECT_TRUE(KeepsContractAs([](IWGImage* in, IWGImage* out) {
    auto joiner = Joiner(in, nullptr, out);
    // Without this the joiner would leave the alpha of the output as it found it, and the output
    // would not depend on the input and the settings alone.
    joiner->SetFillMissingInput(1);
    return joiner;
  }));
}

}  // namespace
}  // namespace jxtest
