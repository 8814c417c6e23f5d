/*
 * Drives the monadic and dyadic transform bases with stub effects that paint a white rectangle
 * instead of warping an image. A base's Execute calls OnPrepareData for the region, then the
 * effect, then OnCleanData; each hook leaves a letter in a string, so tests can compare the exact
 * order. The typed tests run against both bases, and the later ones cover how each base fills,
 * aligns or clones around the region. A new patch is built for each case because its record
 * accumulates.
 */
#include <gtest/gtest.h>

#include <string>

#include "jx/processor/dyadic_transform.h"
#include "jx/processor/fill.h"
#include "jx/processor/transform_processor.h"
#include "support/effect_contract.h"
#include "support/failing_allocation.h"
#include "support/status.h"

namespace jxtest {
namespace {

// Differs from kHookError so that a test can tell a hook's return value from the error code it
// reports.
constexpr int kHookResult = -7;
constexpr int kHookError = oxelErrInvalidTransform;

/// A "transform" that covers a given rectangle with opaque white, and records the calls of its hooks.
template <class Base>
class Patch : public Base {
 public:
  int OnVerify(IWGImage*, IWGImage*, int* error) override { return Record('v', error); }
  int OnCleanData(int* error) override { return Record('c', error); }
  int OnPrepareData(IWGImage*, const koJXVector2l&, const koJXBbox2l& roi, const koJXColor&, int, int, int, IWGImage*,
                    int (*)(), volatile int*, koJXBbox2l& region, int* error) override {
    // Reports the covered part within the ROI. An empty result makes the base skip the effect, so
    // no 'w' is recorded.
    region = covered & roi;
    return Record('p', error);
  }

  // Given as x, y, width, height: an ROI of 8 by 4 at the origin clips this to {3, 1, 5, 3}.
  koJXBbox2l covered = {3, 1, 9, 5};
  char failing_hook = 0;
  std::string calls;
  koJXBbox2l written;
  koJXVector2l to_roi;

 protected:
  // Both effects end here despite their different signatures. The region and offset are kept as
  // the base passed them, after any alignment, so tests can check them.
  int Write(IWGImage* output, const koJXBbox2l& region, const koJXVector2l& offset, unsigned mode, int* error) {
    written = region;
    to_roi = offset;
    koJXFillImageWithColor(output, {1, 1, 1, 1}, mode, &region, nullptr);
    return Record('w', error);
  }

 private:
  // The letter is added before the failure is decided, so a failing hook still shows in the
  // record. The error is written on failure alone.
  int Record(char hook, int* error) {
    calls += hook;
    if (hook != failing_hook) return oxelSuccess;
    *error = kHookError;
    return kHookResult;
  }
};

class MonadicPatch : public Patch<koJXMonadicTransformProc> {
 public:
  int DoMonadicTransformEffect(const koJXColor&, IWGImage* output, const koJXBbox2l& region, const koJXVector2l& offset,
                               unsigned mode, unsigned, int, int* error) override {
    return Write(output, region, offset, mode, error);
  }
  void SetImages(IHMWUnknown* input, IHMWUnknown* output) {
    SetInputImg(input);
    SetOutputImg(output);
  }
};

class DyadicPatch : public Patch<koJXDyadicTransformProc> {
 public:
  int GetImgAPremultiplied() override { return premultiplied; }
  int IsInPlaceProcessingSupported() override { return works_in_place; }
  int DoDyadicTransformEffect(IWGImage* source_a, int, const koJXVector2l&, const koJXColor&, IWGImage* output,
                              const koJXBbox2l& region, const koJXVector2l& offset, unsigned mode, unsigned, int,
                              int* error) override {
    // An image other than the input that was set means that the base handed the effect a copy to
    // read.
    read_a_clone = source_a != m_pInputImgA;
    return Write(output, region, offset, mode, error);
  }
  void SetImages(IHMWUnknown* input, IHMWUnknown* output) {
    SetInputImgA(input);
    // Input A doubles as input B; a test that needs them to differ sets B afterwards.
    SetInputImgB(input);
    SetOutputImg(output);
  }
  koJXBbox2l DominantRegion() const { return m_DominantRegion; }

  bool premultiplied = false;
  bool works_in_place = false;
  bool read_a_clone = false;
};

template <class Effect>
class TransformBase : public testing::Test {};
using Bases = testing::Types<MonadicPatch, DyadicPatch>;
TYPED_TEST_SUITE(TransformBase, Bases);

TYPED_TEST(TransformBase, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<TypeParam>(
      {.formats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_FLOAT, OXELUID_CbYCrYA_24}, .in_place = true}));
}

TYPED_TEST(TransformBase, PassesOnTheFailureOfAHookAndAlwaysCleansUp) {
  const Frame in(OXELUID_RGBA_RAW_32, 8, 4), out(OXELUID_RGBA_RAW_32, 8, 4);
  // A refused Execute asks Verify for the cause; Verify takes the call here, so the hook's own code stands.
  for (const auto& [hook, calls] : {std::pair('v', "v"), {'p', "pcv"}, {'w', "pwcv"}, {'c', "pwcv"}}) {
    TypeParam patch;
    patch.SetImages(in, out);
    patch.failing_hook = hook;
    // With 'p' failing, the effect is skipped but cleanup still runs, then Verify adds its letter:
    // "pcv".
    EXPECT_EQ(hook == 'v' ? patch.Verify() : patch.Execute(), kHookResult);
    EXPECT_EQ(int(patch.GetLastError().GetErrorCode()), kHookError);
    EXPECT_EQ(patch.calls, calls);
  }
}

TYPED_TEST(TransformBase, VerifiesItsSettings) {
  const Frame in(OXELUID_CbYCrYA_24, 8, 4), out(OXELUID_CbYCrYA_24, 8, 4), other(OXELUID_CbYCrY709A_24, 8, 4);
  const Frame mask(OXELUID_MONO_RAW_8, 8, 4);
  const std::pair<std::function<void(TypeParam&)>, int> cases[] = {
      {[&](auto&) {}, oxelErrNone},
      {[&](auto& p) {
         p.SetOutputOffset({3, 0});
       },
       oxelErrInvalidYCCRegion},
      {[&](auto& p) { p.SetOutputImg(other); }, oxelErrFormatsDiffer},
      {[&](auto& p) { p.SetProcessingMode(koJXModeColor); }, oxelWarnPartialChannelMask},
      {[&](auto& p) { p.SetMask(mask.Bounds(), mask, koJXImageChannelMono); }, oxelWarnMaskNotSupported},
      {[&](auto& p) {
         p.SetMask({0, 0, 7, 4}, nullptr, koJXImageChannelMono);
       },
       oxelWarnMaskNotSupported},
  };
  for (const auto& [change, error] : cases) {
    TypeParam patch;
    patch.SetImages(in, out);
    // Four columns leave room for the output offset of 3 (3 + 4 = 7 of 8), so the odd column is
    // what gets refused, not the size.
    patch.SetROI({0, 0, 4, 4});
    change(patch);
    EXPECT_EQ(VerifyError(patch), error);
  }
}

TYPED_TEST(TransformBase, MakesTheTransformedRegionWholePairs) {
  // The odd output width matters in the last case: columns 7 to 10 land on 5 to 8, the start
  // widens to 4, and column 8 is dropped because it has no partner. In the second case 5 and 6
  // land on 3 and 4, which widen to 2 to 5.
  const Frame in(OXELUID_CbYCrY_16, 12, 1), out(OXELUID_CbYCrY_16, 9, 1);
  // The ROI moves everything two columns to the left.
  const std::pair<koJXBbox2l, koJXBbox2l> cases[] = {
      {{4, 0, 2, 1}, {2, 0, 2, 1}},
      {{5, 0, 2, 1}, {2, 0, 4, 1}},
      {{4, 0, 3, 1}, {2, 0, 4, 1}},
      {{7, 0, 4, 1}, {4, 0, 4, 1}},
  };
  for (const auto& [covered, written] : cases) {
    TypeParam patch;
    patch.SetImages(in, out);
    patch.SetROI({2, 0, 9, 1});
    patch.covered = covered;
    ASSERT_EQ(patch.Execute(), oxelSuccess);
    EXPECT_EQ(patch.written, written);
    // The offset leads from output back to input coordinates: output column 2 reads input column
    // 4.
    EXPECT_EQ(patch.to_roi, koJXVector2l(2, 0));
  }
}

TEST(MonadicTransformBase, FillsWhatTheTransformDoesNotCover) {
  const Frame in(OXELUID_MONO_RAW_8, 4, 1);
  // Starting from 9 shows that the uncovered columns are really written, not left as they were.
  Frame out = Frame::FromRow(OXELUID_MONO_RAW_8, {9, 9, 9, 9});
  MonadicPatch patch;
  patch.SetImages(in, out);
  patch.covered = {1, 0, 2, 1};
  ASSERT_EQ(patch.Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(0, 255, 255, 0));

  patch.covered = {};
  ASSERT_EQ(patch.Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(0, 0, 0, 0));
  // Two runs are recorded on one patch: "pwc", then "pc" for the empty region, whose output is
  // filled without the effect.
  EXPECT_EQ(patch.calls, "pwcpc");
}

TEST(DyadicTransformBase, SurroundsTheTransformWithAPremultipliedInputAOrTheDefaultColor) {
  // Alpha 51 of 255 is a fifth, so premultiplying turns 200, 100, 50 into 40, 20, 10. A is two
  // columns wide and the output three.
  const Frame a = Frame::Solid(OXELUID_RGBA_RAW_32, 2, 1, {200, 100, 50, 51});
  const Frame b = a.Blank();
  // With A dominant, column 0 shows A, column 1 the patch, and column 2, beyond A, the default
  // blue. With B dominant, the patch reaches column 2 and column 0 turns blue.
  const struct {
    const Frame& dominant;
    bool premultiplied;
    Samples expected;
  } cases[] = {
      {a, false, {40, 20, 10, 51, 255, 255, 255, 255, 0, 0, 255, 255}},
      {a, true, {200, 100, 50, 51, 255, 255, 255, 255, 0, 0, 255, 255}},
      {b, false, {0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    Frame out(OXELUID_RGBA_RAW_32, 3, 1);
    DyadicPatch patch;
    patch.SetImages(a, out);
    patch.SetInputImgB(b);
    patch.SetDominantInput(c.dominant);
    patch.SetDefaultColor({0, 0, 1, 1});
    patch.premultiplied = c.premultiplied;
    patch.covered = {1, 0, 2, 1};
    ASSERT_EQ(patch.Execute(), oxelSuccess);
    EXPECT_EQ(out.Row(), c.expected);
  }
}

TEST(DyadicTransformBase, FailsWithoutTheMemoryToPremultiplyInputA) {
  const Frame a = Frame::Noise(OXELUID_CbYCrYA_FLOAT, 8, 1), out = a.Blank();
  DyadicPatch patch;
  patch.SetImages(a, out);
  patch.premultiplied = false;
  // Declared after the frames and the patch, so that their own setup is over before allocations
  // begin to fail.
  const FailingAllocation scratch_row(0);
  EXPECT_EQ(ExecuteError(patch), oxelErrOutOfMemory);
}

TEST(DyadicTransformBase, AlignsTheDominantRegionToPairs) {
  // Input A covers columns 1 to 6 of the output.
  const Frame a(OXELUID_CbYCrY_16, 6, 1), out(OXELUID_CbYCrY_16, 10, 1);
  // The whole pairs inside A are columns 2 to 5. A half-covered pair at A's edge joins them when
  // the patch reaches it: in the second case the patch lands on 1 and 2, which adds columns 0 and
  // 1; in the third it lands on 4 to 6, which adds 6 and 7.
  const std::pair<koJXBbox2l, koJXBbox2l> cases[] = {
      {{1, 0, 2, 1}, {2, 0, 4, 1}},
      {{0, 0, 2, 1}, {0, 0, 6, 1}},
      {{3, 0, 3, 1}, {2, 0, 6, 1}},
  };
  for (const auto& [covered, dominant] : cases) {
    DyadicPatch patch;
    patch.SetImages(a, out);
    patch.SetROI({-1, 0, 10, 1});
    patch.covered = covered;
    ASSERT_EQ(patch.Execute(), oxelSuccess);
    EXPECT_EQ(patch.DominantRegion(), dominant);
  }
}

TEST(DyadicTransformBase, ClonesAnInputAThatWouldBeOverwritten) {
  const Frame frame(OXELUID_RGBA_RAW_32, 16, 4);
  // Eight columns are read from 0. Output at 0 overlaps exactly, so the effect's in-place support
  // decides; at 2 the overlap is shifted and a copy is needed even with that support; at 8 the
  // columns 8 to 15 are apart from 0 to 7, so none is made.
  const struct {
    int output_x;
    bool works_in_place, clones;
  } cases[] = {{0, false, true}, {0, true, false}, {2, true, true}, {8, false, false}};
  for (const auto& c : cases) {
    DyadicPatch patch;
    patch.SetImages(frame, frame);
    patch.SetROI({0, 0, 8, 4});
    patch.SetOutputOffset({c.output_x, 0});
    patch.works_in_place = c.works_in_place;
    ASSERT_EQ(patch.Execute(), oxelSuccess);
    EXPECT_EQ(patch.read_a_clone, c.clones) << "at " << c.output_x;
  }
}

}  // namespace
}  // namespace jxtest
