// What the transforms refuse.
#include <functional>

#include "support/effect_contract.h"
#include "support/refusal_codes.h"
#include "support/status.h"
#include "transform/mappings.h"

namespace jxtest {
namespace {

/// An identity transform of 100 x 20 pixels.
template <class Effect>
struct Staged : Effect {
  // The inputs are one and the same frame, so effects of one input and of two can be staged alike.
  // With an empty mapping, and with formats and sizes equal on both sides, the effect starts out
  // plain; a test then changes the one thing it wants refused.
  explicit Staged(const _hmwUID& format = OXELUID_RGBA_RAW_32, koJXInterpolationType type = kNearest)
      : in(format, 100, 20), out(format, 100, 20) {
    Stage(*this, {.roi = out.Bounds(), .inputs = {in, in}, .output = out});
    SetUpTransform<Effect>(*this, {}, type);
  }

  // Both frames are built after the Effect base but before the constructor's body, which hands
  // them to Stage, and they last as long as the effect that runs on them.
  Frame in, out;
};

TEST(TransformVerify, SupportsEachFormatGroupWithItsTypes) {
  // Indexed by the interpolation type itself. The zeros at both ends belong to types 0 and 10,
  // which lie just outside the valid range and are refused by the next test.
  const size_t formats_by_type[] = {0, 35, 13, 13, 13, 13, 13, 13, 29, 29, 0};
  for (const koJXInterpolationType type : Types(0, 10))
    EXPECT_EQ(FormatsFor(type).size(), formats_by_type[type]) << type;
}

TEST(TransformVerify, ChecksEachParameter) {
  using Effect = koJXAffineTransform;
  // Several rows sit on either side of a limit of the 100 x 20 frame. Crops of 60.9 and 40.9 pass
  // because each is cut to whole pixels first, 60 + 40 = 100, while 61 + 40 = 101 is one too many.
  // Fall-offs of 50 and 51 likewise exceed 100. The border sum ~0u + 2 wraps to 1 in 32 bits,
  // which would look like a border that fits. NaN needs rows of its own, as every ordered
  // comparison with it is false and a test for "too small or too large" would let it through.
  const struct {
    const char* what;
    std::function<void(Effect&)> change;
    int code;
  } cases[] = {
      {"type 0", [](Effect& e) { e.SetInterpolationType(koJXInterpolationType(0)); }, oxelErrInvalidInterpolation},
      {"type 10", [](Effect& e) { e.SetInterpolationType(koJXInterpolationType(10)); }, oxelErrInvalidInterpolation},
      {"filtering level", [](Effect& e) { e.SetFilteringLevel(-0.1); }, oxelErrInvalidInterpolation},
      {"opacity", [](Effect& e) { e.SetOpacity(1.01); }, oxelErrOpacityOutOfRange},
      {"opacity NaN", [](Effect& e) { e.SetOpacity(NAN); }, oxelErrOpacityOutOfRange},
      {"softness", [](Effect& e) { e.SetBorderSize(5, 5, 5, 5), e.SetBorderSoftness(5, 5, 5, 6); },
       oxelErrInvalidBorder},
      {"all cropped", [](Effect& e) { e.SetCropping(60.9, 40.9, 0, 0); }, oxelErrNone},
      {"more cropped", [](Effect& e) { e.SetCropping(61, 40, 0, 0); }, oxelErrCropTooLarge},
      {"huge crops", [](Effect& e) { e.SetCropping(0, 0, 1e30, 1e30); }, oxelErrCropTooLarge},
      {"negative crop", [](Effect& e) { e.SetCropping(0, -0.5, 0, 0); }, oxelErrCropTooLarge},
      {"border", [](Effect& e) { e.SetCropping(0, 0, 1, 0), e.SetBorderSize(0, 0, 10, 10); }, oxelErrInvalidBorder},
      {"border sum wraps", [](Effect& e) { e.SetBorderSize(~0u, 2, 0, 0); }, oxelErrInvalidBorder},
      {"fall-off", [](Effect& e) { e.SetOpacityFalloff(50, 51, 0, 0); }, oxelErrFalloffTooLarge},
      {"transparent red",
       [](Effect& e) {
         // A colour under zero alpha is accepted as long as the output is not premultiplied; the
         // next row changes only that.
         e.SetDefaultColor({0.5, 0, 0, 0});
       },
       oxelErrNone},
      {"premultiplied transparent red",
       [](Effect& e) {
         // In premultiplied form no channel can exceed alpha, so with an alpha of 0 only black is
         // consistent.
         e.SetDefaultColor({0.5, 0, 0, 0}), e.SetCreatePremultipliedOutput(1);
       },
       oxelErrTransparentColorNotBlack},
      {"singular",
       [](Effect& e) {
         // The determinant is 1 * 4 - 2 * 2 = 0, so the matrix has no inverse to take output
         // pixels back to the input.
         SetUpTransform(e, {1, 2, 0, 2, 4, 0}, koJXInterpolationBilinear);
       },
       oxelErrInvalidTransform},
      {"NaN matrix", [](Effect& e) { SetUpTransform(e, {NAN}, koJXInterpolationBilinear); }, oxelErrInvalidTransform},
  };
  for (const auto& c : cases) {
    // A fresh effect for each row keeps one row's bad parameter from causing the refusal expected
    // of the next.
    Staged<Effect> staged;
    c.change(staged);
    EXPECT_EQ(VerifyError(staged), c.code) << c.what;
  }
}

TEST(TransformVerify, RefusesFormatsAlsoInARunThatWasNotVerified) {
  // Verify is asked first, and the run only if Verify gave the expected code. The forwarding
  // reference takes both the temporaries and the named effect below.
  const auto refuses = [](auto&& staged) {
    return VerifyError(staged) == oxelErrFormatNotSupported && ExecuteError(staged) == oxelErrFormatNotSupported;
  };
  EXPECT_TRUE(refuses(Staged<koJXAffineTransform>(OXELUID_RGBA_RAW_64, koJXInterpolationTwoPassLinear)));
  EXPECT_TRUE(refuses(Staged<koJXAffineTransform>(OXELUID_CbYCrY_16, koJXInterpolationBilinear)));
  EXPECT_TRUE(refuses(Staged<koJXPerspectiveTransform>(OXELUID_RGB_RAW_24)));
  EXPECT_TRUE(refuses(Staged<koJXDyaAffineTransform>(OXELUID_MONO_RAW_8)));
  EXPECT_TRUE(refuses(Staged<koJXDyaPerspectiveTransform>(OXELUID_RGBA_RAW_64)));
  EXPECT_TRUE(refuses(Staged<koJXBilinearTransform>(OXELUID_CbYCrY_16)));

  Staged<koJXAffineTransform> faded_mono(OXELUID_MONO_RAW_8);
  // 0.999 is within the range of opacities, so the refusal expected is that of the format, not
  // oxelErrOpacityOutOfRange.
  faded_mono.SetOpacity(0.999);
  EXPECT_TRUE(refuses(faded_mono));
}

TEST(TransformVerify, RendersDibOnlyWithoutVerify) {
  for (const koJXInterpolationType type : Types()) {
    Staged<koJXAffineTransform> staged(OXELUID_DIB_RAW_32, type);
    // Noise makes the comparison below meaningful: an output left blank or shifted would not match
    // it.
    staged.in.FillNoise();
    // The refusal by Verify must not stop the run that follows on the same effect, whose identity
    // mapping has to return the input's pixels for each type.
    EXPECT_EQ(VerifyError(staged), oxelErrFormatNotSupported);
    EXPECT_EQ(ExecuteError(staged), oxelErrNone);
    EXPECT_TRUE(SamePixels(staged.out, staged.in)) << type;
  }
}

TEST(TransformVerify, ARunRefusesWhatWouldReadOutsideTheInput) {
  Staged<koJXAffineTransform> negative_crop;
  // A crop below 0 would widen the input rectangle by 3 pixels past its edge, so the run has to
  // check it without relying on Verify.
  negative_crop.SetCropping(-3, 0, 0, 0);
  EXPECT_EQ(ExecuteError(negative_crop), oxelErrCropTooLarge);

  // Pixels of CbYCrY 16 share their chroma in pairs, so an offset of -3 splits a pair. RGBA has no
  // pairs, and the same offset passes there.
  const auto at_odd_offset = [](auto&& staged) {
    staged.SetInputOffset({-3, 0});
    return ExecuteError(staged);
  };
  EXPECT_EQ(at_odd_offset(Staged<koJXDyaAffineTransform>(OXELUID_CbYCrY_16)), oxelErrInvalidYCCRegion);
  EXPECT_EQ(at_odd_offset(Staged<koJXDyaPerspectiveTransform>(OXELUID_CbYCrY_16)), oxelErrInvalidYCCRegion);
  EXPECT_EQ(at_odd_offset(Staged<koJXDyaAffineTransform>(OXELUID_RGBA_RAW_32)), oxelErrNone);
}

// Input A passes around B's picture, laid over transparent black unless it is premultiplied; where no such copy takes
// its format into the output's, the run refuses before it writes. A premultiplied A is copied as it stands.
template <class Effect>
void RefusesAnInputAThatCannotBeLaidOverBlackBeforeItWrites() {
  const Frame a = Frame::Noise(OXELUID_HLSA_RAW_64, 16, 8, 1);
  // At offset (5, 2) the 6 x 4 picture covers columns 5 to 10 and rows 2 to 5 of the 16 x 8
  // output, which leaves A visible on all four sides.
  const Frame b = Frame::Noise(OXELUID_RGBA_S2_14, 6, 4, 2);
  for (const int a_premultiplied : {0, 1}) {
    SCOPED_TRACE(a_premultiplied);
    // Noise from another seed than the inputs', so that a write before the refusal shows up as a
    // difference.
    const Frame before = Frame::Noise(OXELUID_RGBA_S2_14, 16, 8, 3);
    Frame out = before;
    Effect effect;
    Stage(effect, {.roi = out.Bounds(), .input_b_offset = {5, 2}, .inputs = {a, b}, .output = out});
    SetUpTransform(effect, {}, kLinear);
    effect.SetImgAPremultiplied(a_premultiplied);
    // Verify refuses the differing formats in both rounds; only the run depends on whether A is
    // premultiplied.
    EXPECT_EQ(VerifyError(effect), oxelErrFormatsDiffer);
    if (a_premultiplied) {
      EXPECT_EQ(ExecuteError(effect), oxelErrNone);
    } else {
      EXPECT_EQ(ExecuteError(effect), oxelErrFormatsDiffer);
      EXPECT_EQ(out, before);
    }
  }
}

TEST(TransformVerify, RefusesAnInputAThatCannotBeLaidOverBlackBeforeItWrites) {
  RefusesAnInputAThatCannotBeLaidOverBlackBeforeItWrites<koJXDyaAffineTransform>();
  RefusesAnInputAThatCannotBeLaidOverBlackBeforeItWrites<koJXDyaPerspectiveTransform>();
  RefusesAnInputAThatCannotBeLaidOverBlackBeforeItWrites<koJXDyaPanZoomTransform>();
}

TEST(TransformVerify, EachEffectHasItsOwnLimits) {
  EXPECT_EQ(VerifyError(Staged<koJXDyaAffineTransform>(OXELUID_RGBA_RAW_32, koJXInterpolationBilinear)),
            oxelErrInvalidInterpolation);
  EXPECT_EQ(VerifyError(Staged<koJXBilinearTransform>(OXELUID_RGBA_S2_14)), oxelErrFormatNotSupported);

  Staged<koJXBilinearTransform> two_pass(OXELUID_RGBA_RAW_32, koJXInterpolationTwoPassLinear);
  EXPECT_EQ(VerifyError(two_pass), oxelErrInvalidInterpolation);
  EXPECT_EQ(ExecuteError(two_pass), oxelErrInvalidInterpolation);

  Staged<koJXBilinearTransform> flattened;
  // A scale of 0 takes the whole input to one point, which cannot be inverted.
  SetUpTransform(flattened, Mapping::Scale(0), koJXInterpolationBilinear);
  EXPECT_EQ(VerifyError(flattened), oxelErrInvalidTransform);
}

TEST(TransformVerify, ForgivesACornerAtInfinityButNotASingularPerspective) {
  Staged<koJXPerspectiveTransform> staged;
  // The divisor 1 - x / 99 reaches 0 at x = 99, the last column of the input, yet the matrix as a
  // whole can still be inverted.
  SetUpTransform(staged, Mapping().Tilted(-1 / 99.0, 0), koJXInterpolationBilinear);
  EXPECT_EQ(VerifyError(staged), oxelErrNone);
  SetUpTransform(staged, Mapping::Scale(0), koJXInterpolationBilinear);
  EXPECT_EQ(VerifyError(staged), oxelErrInvalidTransform);
}

TEST(TransformVerify, TheBilinearRefusesCoefficientsWithTheCodeOfVerify) {
  // Coefficients that flatten the input are found once the run sets them up; where Verify finds a mask, a mode or a
  // region first, the refusal records its code, and writes nothing.
  using Cases = RefusalCases<koJXBilinearTransform>;
  const RefusalTally tally = ExpectExecuteRefusesWithTheCodeOfVerify<koJXBilinearTransform>({
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16, OXELUID_RGBA_S2_14},
      .makes = {[] {
        auto effect = std::make_unique<koJXBilinearTransform>();
        SetUpTransform(*effect, Mapping::Scale(0), koJXInterpolationBilinear);
        return effect;
      }},
      .set_ups = {Cases::AsConnected, Cases::UnderTheMask, Cases::UnderAMaskOfAnotherDepth, Cases::OnAlphaAlone,
                  Cases::OverARegionOffTheFrames},
      .connect = [](koJXBilinearTransform& effect, const RefusalFrames& f,
                    IHMWUnknown* out) { Connect(effect, f.a, out); },
      .every_call_refused = true,
  });
  // A floor on the tally, so that the test cannot pass by meeting hardly any of the cases it is
  // about.
  EXPECT_GT(tally.before_the_format, 5);
}

/// Crops below 0 or not a number, and for two inputs an interpolation of one pass, which the run refuses as it sets
/// up, with Verify's code where Verify finds a mask, a mode or a region first (an empty region beside the output
/// among them, which the run takes); and a refusal that writes nothing.
template <class Effect>
void RefusesItsSetUpWithTheCodeOfVerify() {
  using Cases = RefusalCases<Effect>;
  // Tells effects of two inputs by whether they have a setter for input A; as the expression
  // depends on Effect, a missing setter gives false and not a compile error.
  constexpr bool kTwoInputs = requires(Effect & e) { e.SetInputImgA(nullptr); };
  const auto made = [](koJXInterpolationType type, double top) {
    // Captures by value, since the returned factory is called after made has returned and its
    // parameters are gone.
    return [=] {
      auto effect = std::make_unique<Effect>();
      SetUpTransform(*effect, {}, type);
      effect->SetCropping(0, top, 0, 0);
      return effect;
    };
  };
  std::vector<typename Cases::Make> makes = {made(kNearest, -0.5), made(kNearest, NAN)};
  if (kTwoInputs) makes.push_back(made(kBilinear, 0));
  typename Cases::Connection connect;
  // The branch is dropped at compile time for two inputs, where connect stays as
  // default-constructed.
  if constexpr (!kTwoInputs) {
    connect = [](Effect& effect, const RefusalFrames& f, IHMWUnknown* out) { Connect(effect, f.a, out); };
  }
  const RefusalTally tally = ExpectExecuteRefusesWithTheCodeOfVerify<Effect>({
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, OXELUID_RGBA_FLOAT},
      .makes = makes,
      .set_ups = Cases::EverySetUp(),
      .connect = connect,
      .every_call_refused = true,
  });
  EXPECT_GT(tally.before_the_format, 20);
}

TEST(TransformVerify, EachTransformRefusesWhatItsRunSetsUpWithTheCodeOfVerify) {
  RefusesItsSetUpWithTheCodeOfVerify<koJXAffineTransform>();
  RefusesItsSetUpWithTheCodeOfVerify<koJXDyaAffineTransform>();
  RefusesItsSetUpWithTheCodeOfVerify<koJXPerspectiveTransform>();
  RefusesItsSetUpWithTheCodeOfVerify<koJXDyaPerspectiveTransform>();
  RefusesItsSetUpWithTheCodeOfVerify<koJXPanZoomTransform>();
  RefusesItsSetUpWithTheCodeOfVerify<koJXDyaPanZoomTransform>();
  RefusesItsSetUpWithTheCodeOfVerify<koJXBilinearTransform>();
}

}  // namespace
}  // namespace jxtest
