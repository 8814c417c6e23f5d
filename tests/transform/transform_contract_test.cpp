// What holds for every transform, interpolation type and format.
#include "jx/processor/fill.h"
#include "support/effect_contract.h"
#include "support/runs.h"
#include "transform/mappings.h"

namespace jxtest {
namespace {

class EveryInterpolation : public testing::TestWithParam<koJXInterpolationType> {
 protected:
  const koJXInterpolationType type_ = GetParam();
  // Relies on the order of the enumerators: those up to koJXInterpolationPixelSumming count as one
  // pass.
  const bool one_pass_ = type_ <= koJXInterpolationPixelSumming;
  // Not simply the opposite of one_pass_: nearest neighbour is named so that it counts here
  // wherever it stands in the enumeration.
  const bool two_pass_ = type_ == koJXInterpolationNearestNeighbor || !one_pass_;

  template <class Effect>
  testing::AssertionResult TurnKeepsContract(Contract contract) const {
    // These two settings overwrite whatever the caller passed; the tests below choose only the
    // formats and paths_agree.
    contract.in_place = true;
    contract.mask = false;
    const auto set_up = [&](Effect& effect, const Scene& scene) {
      SetUpTransform(effect, Mapping::Turn(0.6, 0.8, scene.size).Tilted(0.002, 0.01), type_);
      effect.SetDefaultColor({0.9, 0.5, 0.1, 1});
    };
    return KeepsContract<Effect>(set_up, contract);
  }
};

INSTANTIATE_TEST_SUITE_P(Transform, EveryInterpolation, testing::ValuesIn(Types()));

TEST_P(EveryInterpolation, AffineKeepsTheContract) {
  EXPECT_TRUE(TurnKeepsContract<koJXAffineTransform>({.formats = FormatsFor(type_), .paths_agree = true}));
  // koJXBilinearTransform is held to the contract with the one-pass types only.
  if (!one_pass_) return;
  EXPECT_TRUE(TurnKeepsContract<koJXBilinearTransform>({.formats = kBilinearTransformFormats, .paths_agree = true}));
}

TEST_P(EveryInterpolation, PerspectiveKeepsTheContract) {
  EXPECT_TRUE(TurnKeepsContract<koJXPerspectiveTransform>({.formats = FormatsFor(type_)}));
}

TEST_P(EveryInterpolation, PanZoomKeepsTheContract) {
  // Nearest neighbour sets two_pass_ as well, so agreement of the paths is not asked of it here,
  // unlike in the affine test.
  EXPECT_TRUE(TurnKeepsContract<koJXPanZoomTransform>({.formats = FormatsFor(type_), .paths_agree = !two_pass_}));
}

/// The transforms with two inputs take only these types, and with all of them the formats of the linear one.
class EveryTwoPassType : public EveryInterpolation {};

// A parameterized test belongs to the fixture it names, so the tests of EveryInterpolation do not
// run a second time for this derived one.
INSTANTIATE_TEST_SUITE_P(Transform, EveryTwoPassType, testing::ValuesIn(kTwoPassTypes));

TEST_P(EveryTwoPassType, AffineOverKeepsTheContract) {
  EXPECT_TRUE(TurnKeepsContract<koJXDyaAffineTransform>({.formats = FormatsFor(kLinear)}));
}

TEST_P(EveryTwoPassType, PerspectiveOverKeepsTheContract) {
  EXPECT_TRUE(TurnKeepsContract<koJXDyaPerspectiveTransform>({.formats = FormatsFor(kLinear)}));
}

TEST_P(EveryTwoPassType, PanZoomOverKeepsTheContract) {
  EXPECT_TRUE(TurnKeepsContract<koJXDyaPanZoomTransform>({.formats = FormatsFor(kLinear)}));
}

TEST_P(EveryInterpolation, TheIdentityReturnsTheInput) {
  for (const Path path : kBothPaths) {
    for (const _hmwUID& format : FormatsFor(type_)) {
      SCOPED_TRACE(FormatName(format));
      const Frame in = Frame::Noise(format, 22, 9);
      // The empty braces make a default Mapping, which is the identity.
      EXPECT_TRUE(SamePixels(Transformed<koJXAffineTransform>(in, {}, type_), in));
      EXPECT_TRUE(SamePixels(Transformed<koJXPerspectiveTransform>(in, {}, type_), in));
      EXPECT_TRUE(SamePixels(Transformed<koJXPanZoomTransform>(in, {}, type_), in));
      if (one_pass_ && std::ranges::count(kBilinearTransformFormats, format)) {
        EXPECT_TRUE(SamePixels(Transformed<koJXBilinearTransform>(in, {}, type_), in));
      }
    }
  }
}

TEST_P(EveryInterpolation, APictureOfTheDefaultColorStaysFlat) {
  const koJXColor color(0.9, 0.5, 0.1, 1);
  // What lies beyond the input has the same colour as the picture, so whatever the mapping
  // uncovers or blends at the edges, the output must equal the input. Each call gets a new effect,
  // so no setting carries over.
  const auto stays_flat = [&](auto&& effect, const Frame& in, const Mapping& mapping) {
    SetUpTransform(effect, mapping, type_);
    effect.SetDefaultColor(color);
    // Rounding may move an integer sample by one step; channels as wide as a float get 1e-4
    // instead.
    const bool is_float = in.Image2()->GetChannelSize() == sizeof(float);
    return SamePixels(RunTransform(effect, in), in, is_float ? 1e-4 : 1);
  };
  for (const _hmwUID& format : FormatsFor(type_)) {
    SCOPED_TRACE(FormatName(format));
    const Frame in(format, 36, 27);
    ASSERT_EQ(koJXFillImageWithColor(in, color, koJXModeAllChannels, nullptr, nullptr), oxelResultOk);
    EXPECT_TRUE(stays_flat(koJXAffineTransform(), in, Mapping::Turn(0.5, 1.1, {36, 27})));
    EXPECT_TRUE(stays_flat(koJXAffineTransform(), in, Mapping::Turn(0, 0.3, {36, 27})));
    // The last mapping mirrors both axes, and its offsets bring the picture back over the frame: x
    // runs from 40 down to 40 - 1.3 * 36 = -6.8.
    for (const Mapping& zoom : {Mapping::Scale(2), Mapping::Scale(0.3, 4), Mapping{-1.3, 0, 40, 0, -0.7, 22}}) {
      EXPECT_TRUE(stays_flat(koJXPanZoomTransform(), in, zoom)) << zoom.xx;
    }
    EXPECT_TRUE(stays_flat(koJXPerspectiveTransform(), in, Mapping::Turn(0.2, 0.9, {36, 27}).Tilted(0.02, -0.01)));
  }
}

// The sanitizers are the judges here: any result will do.
TEST_P(EveryInterpolation, WildParametersAreSafeWithoutVerify) {
  // The extremes aim at arithmetic limits: 1e200 squared overflows a double, and a shift of 3e9
  // does not fit in 32 bits. {NAN} and {INFINITY} set only the first coefficient and leave the
  // others at the identity's.
  const Mapping mappings[] = {Mapping::Scale(1e-9, 3),
                              Mapping::Scale(1e9),
                              Mapping::Scale(1e-160),
                              Mapping::Scale(1e200),
                              Mapping::Shift(3e9, -3e9),
                              {1e-7, 0, 4, 0, 1e7, 0},
                              {1, 1e6, 0, 0, 1, 0},
                              {NAN},
                              {INFINITY},
                              Mapping().Tilted(-0.2, 0),
                              Mapping::Shift(9, 9).Tilted(1, 1),
                              Mapping().Tilted(1e30, 0)};
  // Connects and executes by hand and ignores the result of Execute, since a refusal is as good as
  // a picture here.
  const auto run = [&](auto&& effect, const Frame& in, const Mapping& mapping, double filtering_level) {
    Frame out = in.Blank();
    SetUpTransform(effect, mapping, type_);
    effect.SetFilteringLevel(filtering_level);
    Connect(effect, in, out);
    effect.SetROI(out.Bounds());
    effect.Execute();
  };
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16, OXELUID_RGBA_FLOAT, OXELUID_CbYCrYA_S2_14}) {
    const Frame in = Frame::Noise(format, 14, 11);
    for (const Mapping& mapping : mappings) {
      // NAN is a float, so the braces convert it to give the list a single type.
      for (const double filtering_level : {0.0, 1e12, -3.0, double{NAN}}) {
        run(koJXAffineTransform(), in, mapping, filtering_level);
        run(koJXPerspectiveTransform(), in, mapping, filtering_level);
        run(koJXPanZoomTransform(), in, mapping, filtering_level);
        // Runs with each interpolation type, without the one_pass_ condition of the tests above.
        run(koJXBilinearTransform(), in, mapping, filtering_level);
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
