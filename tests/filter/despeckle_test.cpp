#include "jx/filter/despeckle.h"

#include <limits>
#include <memory>

#include "filter/filter_run.h"
#include "jx/filter/blur.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/refusal_codes.h"
#include "support/status.h"

namespace jxtest {
namespace {

struct Despeckle : FilterRun<koJXDespeckleImg> {
  explicit Despeckle(const Frame& source, double sensitivity = 1, float reduction = 1.5f) : FilterRun(source) {
    SetEdgeSensitivity(sensitivity);
    SetSpeckleReduction(reduction);
  }
};

TEST(Despeckle, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXDespeckleImg>({.in_place = true}));
  EXPECT_EQ(AcceptedFormats<koJXDespeckleImg>().size(), 4u);
}

TEST(Despeckle, WithoutEdgesItIsTheBlur) {
  // Sensitivity 0 finds no edge, so the weight is full everywhere.
  for (const _hmwUID format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16}) {
    const Frame in = Frame::Noise(format, 11, 7);
    Despeckle despeckle(in, 0, 2);
    FilterRun<koJXBlurImg> blur(in);
    blur.SetType(koJXBlurTypeFlat);
    blur.SetDegree(0.333f);
    blur.SetRadius(2);
    EXPECT_EQ(despeckle.VerifyAndRun(), blur.VerifyAndRun());
    EXPECT_NE(despeckle.output, in);
  }
}

TEST(Despeckle, ItsStagesTakeItsConcurrency) {
  // The edge map, its inversion and the blur under it.
  Despeckle despeckle(Frame::Noise(OXELUID_RGBA_RAW_32, 64, 48));
  despeckle.SetProcessingConcurrency(1);
  EXPECT_TRUE(RunsOnOneThread([&] { despeckle.VerifyAndRun(); }));
}

TEST(Despeckle, KeepsAStrongEdge) {
  const Frame step =
      Frame::FromRows(OXELUID_MONO_RAW_8, std::vector<Samples>(5, Samples(0, 0, 0, 0, 250, 250, 250, 250)));
  Despeckle despeckle(step);
  EXPECT_EQ(despeckle.VerifyAndRun(), step);
}

TEST(Despeckle, ASmallReductionOrAnEmptyMaskChangesNothing) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_64, 9, 6);
  Despeckle small(in, 0, 0.9f);
  EXPECT_EQ(small.VerifyAndRun(), in);
  Despeckle masked(in, 0);
  EXPECT_EQ(masked.Through(Frame(OXELUID_MONO_RAW_16, 9, 6)), in);
}

// Its blur refuses a neighbourhood that does not fit the frame, which Verify passed, and the run had by then filled
// the output beyond the input.
TEST(Despeckle, RefusesABlurThatDoesNotFitTheFrameInVerifyAndWritesNothing) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 15, 27);
  // The second ROI reaches past the input, whose missing pixels the run fills before it blurs.
  for (const koJXBbox2l roi : {in.Bounds(), koJXBbox2l(-2, -2, 12, 20)}) {
    Despeckle despeckle(in, 1, 8192);
    despeckle.SetROI(roi);
    despeckle.SetOutputOffset({-roi.offset.x, -roi.offset.y});
    const Frame before = Frame::Noise(in.Format(), in.Width(), in.Height(), 2);
    despeckle.output = before;
    despeckle.SetOutputImg(despeckle.output);
    EXPECT_EQ(VerifyError(despeckle), oxelErrOutOfMemory);
    EXPECT_EQ(ExecuteError(despeckle), oxelErrOutOfMemory);
    EXPECT_EQ(despeckle.output, before);
  }
}

TEST(Despeckle, VerifiesItsParameters) {
  const Frame in(OXELUID_MONO_RAW_8, 4, 4);
  EXPECT_EQ(VerifyError(Despeckle(in, 1.5)), oxelErrEdgeSensitivityOutOfRange);
  EXPECT_EQ(VerifyError(Despeckle(in, 1, -1)), oxelErrRadiusOutOfRange);
  EXPECT_EQ(VerifyError(Despeckle(Frame(OXELUID_MONO_FLOAT, 4, 4))), oxelErrFormatNotSupported);
}

TEST(Despeckle, RefusesWithTheCodeOfVerify) {
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXDespeckleImg>({OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8});
}

// A speckle reduction far out of range leaves the blur a copy too large for memory, which the run refused for want of
// memory where Verify refuses the reduction, or a mask or a region first.
TEST(Despeckle, RefusesAFarSpeckleReductionWithTheCodeOfVerify) {
  using Cases = RefusalCases<koJXDespeckleImg>;
  const auto reduced = [](float reduction) {
    return [reduction] {
      auto despeckle = std::make_unique<koJXDespeckleImg>();
      despeckle->SetSpeckleReduction(reduction);
      return despeckle;
    };
  };
  const Cases cases = {
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8},
      .makes = {reduced(std::numeric_limits<float>::infinity()), reduced(3e9f)},
      .set_ups = Cases::EverySetUp(),
      .connect = [](koJXDespeckleImg& e, const RefusalFrames& f, IHMWUnknown* out) { Connect(e, f.a, out); },
  };
  EXPECT_GE(ExpectExecuteRefusesWithTheCodeOfVerify(cases).refused, 20);
}

}  // namespace
}  // namespace jxtest
