// The two-pass resampler, through whole effects.
#include <algorithm>
#include <array>

#include "jx/base/error_codes.h"
#include "jx/format/format_predicates.h"
#include "support/runs.h"
#include "support/status.h"
#include "transform/mappings.h"

namespace jxtest {
namespace {

// A pass order as the effects store it: two switches, 0 or 1, that exchange the axes of the input
// and of the output, and the shear between the passes.
struct Order {
  int exchange_input, exchange_output, shear;
};

// Takes the pass order that it is given, however bad.
template <class Effect>
class Ordered : public Effect {
 public:
  explicit Ordered(Order order) : order_(order) {}

  // The eight bounds are ignored. The coefficients of the first pass depend on the order, so they
  // must be set up again here; otherwise the passes would run with a mapping that does not belong
  // to the order just stored.
  void DetermineBestResampleOrder(double, double, double, double, double, double, double, double) override {
    this->m_nPassOrderFlag1 = order_.exchange_input;
    this->m_nPassOrderFlag2 = order_.exchange_output;
    this->m_nPassOrderShear = order_.shear;
    this->SetUpPass1Coefficients(order_.exchange_input, order_.exchange_output, order_.shear);
  }

 private:
  Order order_;
};

// Runs the test for 20 orders. The low bit of the variant exchanges the input and the high bit the
// output, so variant 2 is {0, 1}. The trace names the order in any failure inside the callback.
void ForEachOrder(const std::function<void(Order)>& test) {
  for (int variant = 0; variant < 4; ++variant) {
    for (int shear = -2; shear <= 2; ++shear) {
      SCOPED_TRACE(testing::Message() << "variant " << variant << ", shear " << shear);
      test({variant & 1, variant >> 1, shear});
    }
  }
}

// The output starts as noise from seed 99, so pixels that the effect leaves alone can be
// recognised: a test makes the same noise again to compare them. A failed run is reported with
// EXPECT because ASSERT cannot be used in a function that returns a value.
template <class Effect>
Frame RunOver(Effect& effect, const Frame& back, const Frame& front, koJXVector2l offset = {}) {
  Frame out = Frame::Noise(back.Format(), back.Width(), back.Height(), 99);
  effect.SetInputImgA(back);
  effect.SetInputImgB(front);
  effect.SetInputOffset(offset);
  effect.SetOutputImg(out);
  effect.SetROI(out.Bounds());
  EXPECT_EQ(effect.Execute(), oxelSuccess);
  return out;
}

// Noise whose alpha, the last sample of a pixel, is set to full: 255 in one byte, 16384 in two
// bytes and 1 in float. Formats without alpha come back as they were made.
Frame OpaqueNoise(const _hmwUID& format, int width, int height, uint32_t seed) {
  Frame frame = Frame::Noise(format, width, height, seed);
  if (!oxelIsFormatWithAlpha(format)) return frame;
  const int sample_size = frame.Image2()->GetChannelSize();
  frame.Paint([&](int x, int y) {
    const Samples pixel = frame.Pixel(x, y);
    std::vector<double> samples(pixel.begin(), pixel.end());
    samples.back() = sample_size == 1 ? 255 : sample_size == 2 ? 16384 : 1;
    return Samples(samples);
  });
  return frame;
}

template <class Effect>
class TwoPass : public testing::Test {};
// Pairs the one-input and two-input effects of one kind of mapping, so that a typed test runs for
// both the affine and the perspective family and picks the effect it needs.
template <class One, class Two>
struct Family {
  using OneInput = One;
  using TwoInputs = Two;
};
using Families = testing::Types<Family<koJXAffineTransform, koJXDyaAffineTransform>,
                                Family<koJXPerspectiveTransform, koJXDyaPerspectiveTransform>>;
TYPED_TEST_SUITE(TwoPass, Families);

TYPED_TEST(TwoPass, MirrorsAndQuarterTurnsOnlyMovePixels) {
  constexpr int kSide = 19;
  constexpr double kLast = kSide - 1;
  // The side of 19 pixels makes 18 the last index, so each mapping sends the square onto itself.
  // The fifth, for example, takes (3, 5) to (18 - 5, 3) = (13, 3). Source positions are whole
  // numbers, where a filter must return the sample itself.
  const Mapping mappings[] = {{-1, 0, kLast, 0, 1, 0}, {1, 0, 0, 0, -1, kLast}, {-1, 0, kLast, 0, -1, kLast},
                              {0, 1, 0, 1, 0, 0},      {0, -1, kLast, 1, 0, 0}, {0, 1, 0, -1, 0, kLast}};
  for (const _hmwUID& format : {OXELUID_BGRA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}) {
    const Frame in = Frame::Noise(format, kSide, kSide);
    for (const Mapping& m : mappings) {
      // The expected picture is built forwards, from input to output. That leaves no gaps because
      // the mappings are one to one on the square.
      Frame expected = in.Blank();
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
          expected.SetPixel(int(m.xx * x + m.xy * y + m.x_shift), int(m.yx * x + m.yy * y + m.y_shift), in.Pixel(x, y));
        }
      }
      for (const koJXInterpolationType type : kTwoPassTypes) {
        EXPECT_TRUE(SamePixels(Transformed<typename TypeParam::OneInput>(in, m, type), expected)) << type;
      }
    }
  }
}

// Every filter reproduces a ramp, so whatever the order, each sample must be the ramp's value where it came from.
TYPED_TEST(TwoPass, EveryOrderPutsEverySampleInItsPlace) {
  constexpr int kSide = 90;
  const koJXBbox2l middle(40, 39, 10, 11);
  const auto ramps = [](const _hmwUID& format, koJXVector2d at, int column) -> Samples {
    // Over 90 pixels the luma runs from 10 to 232.5, alpha from 240 down to 17.5 and the chroma
    // from 20 to 198. Nothing reaches the limits of an 8-bit code, where clipping would bend the
    // ramp.
    const double luma = 10 + 1.5 * at.x + at.y, alpha = 240 - at.x - 1.5 * at.y;
    const double cb = 20 + 2 * at.x, cr = 20 + 2 * at.y;
    const Samples codes = !oxelIsFormatYCC422(format)    ? Samples(luma, cb, cr, alpha)
                          : format == OXELUID_YCC_422_16 ? Samples(luma, column % 2 ? cr : cb)
                                                         : Samples(column % 2 ? cr : cb, luma, alpha);
    std::vector<double> rounded;
    for (const double code : codes) rounded.push_back(format == OXELUID_RGBA_FLOAT ? code : std::round(code));
    return rounded;
  };
  for (const _hmwUID& format : {OXELUID_RGBA_FLOAT, OXELUID_YCC_422_16, OXELUID_CbYCrYA_24, OXELUID_CbYCrYA_S2_14}) {
    // The Cr of a pair is sited on its first pixel, though it is stored with the second.
    const auto picture = [&](const std::function<koJXVector2d(int, int)>& source_of) {
      Frame frame(format, kSide, kSide);
      frame.Paint([&](int x, int y) {
        // For column 7, the chroma is taken from the source of column 6 while luma and alpha keep
        // the source of column 7. The column passed on is still 7, which selects Cr.
        const Samples own = ramps(format, source_of(x, y), x), sited = ramps(format, source_of(x & ~1, y), x);
        if (!oxelIsFormatYCC422(format)) return own;
        return format == OXELUID_YCC_422_16 ? Samples(own[0], sited[1]) : Samples(sited[0], own[1], own[2]);
      });
      return frame;
    };
    // Output pixels whose source lies outside the input get the value of the nearest edge. This
    // merely keeps the picture in range, as the comparison is limited to the middle.
    const auto within = [](double value) { return std::clamp(value, 0.0, kSide - 1.0); };
    const Frame in = picture([](int x, int y) { return koJXVector2d(x, y); });
    for (const double scale : {0.8, -1.3}) {
      const Mapping mapping = Mapping::Turn(0.62, scale, {kSide, kSide}).Tilted(0.0004, -0.0003);
      typename TypeParam::OneInput exact;
      SetUpTransform(exact, mapping, kLinear);
      const Frame expected = picture([&](int x, int y) {
        koJXVector2d source(x, y);
        // The direct inverse of the whole mapping gives the source position without any passes, so
        // the expected picture does not depend on the order under test.
        exact.InvertTransform(source);
        return koJXVector2d(within(source.x), within(source.y));
      });
      // The error is estimated at (45, 45), which lies within the compared box of columns 40 to 49
      // and rows 39 to 49.
      ForEachOrder([&](Order order) {
        // Orders whose lines nearly collapse are of no use.
        if (exact.EstimateResamplingError(order.exchange_input, order.exchange_output, order.shear, 45, 45) > 3) return;
        for (const koJXInterpolationType type : {kLinear, kCatmullRom}) {
          Ordered<typename TypeParam::OneInput> effect(order);
          SetUpTransform(effect, mapping, type);
          EXPECT_TRUE(SamePixelsInside(middle, RunTransform(effect, in), expected, 2)) << type << " at " << scale;
        }
      });
    }
  }
}

TYPED_TEST(TwoPass, AFieldGetsItsOwnRowsInEveryOrder) {
  const Frame back = Frame::Noise(OXELUID_CbYCrYA_24, 24, 17, 1);
  Frame front(OXELUID_CbYCrYA_24, 24, 17);
  // A smooth ramp keeps the effect of shifted rounding small, which is what allows the narrow
  // tolerances below.
  front.Paint([](int x, int y) { return Samples(100 + 2 * y, 40 + 3 * x + 2 * y, 255); });
  const auto run = [&](Order order, koJXInterpolationType type, unsigned field_bits) {
    Ordered<typename TypeParam::TwoInputs> effect(order);
    SetUpTransform(effect, Mapping::Turn(0.62, 0.8, {24, 17}), type);
    effect.SetProcessingMode(koJXModeAllChannels | field_bits);
    return RunOver(effect, back, front);
  };
  ForEachOrder([&](Order order) {
    for (const koJXInterpolationType type : kTwoPassTypes) {
      const Frame whole = run(order, type, 0);
      for (const unsigned skipped : {koJXModeSkipEvenLines, koJXModeSkipOddLines}) {
        const Frame untouched = Frame::Noise(back.Format(), 24, 17, 99);
        Frame expected = whole;
        // Skipping odd lines starts this loop at row 1, skipping even lines at row 0. The skipped
        // rows must still hold the noise of seed 99 that RunOver put into the output.
        for (int y = skipped == koJXModeSkipOddLines; y < 17; y += 2) {
          expected.Paste(untouched.Crop({0, y, 24, 1}), 0, y);
        }
        // Spans start on other pixels, which moves their rounding a little.
        EXPECT_TRUE(SamePixels(run(order, type, skipped), expected, type == kCatmullRom ? 4 : 1)) << type;
      }
    }
  });
}

TYPED_TEST(TwoPass, AReductionAveragesAndCatmullRomWidensItsFilter) {
  Frame stripes(OXELUID_RGBA_RAW_32, 64, 1);
  stripes.Paint([](int x, int) { return Samples(x % 2 ? 255 : 0, x * 3, 0, 255); });
  // Output pixel 10 reads position 2 * (10 - shift). A shift of -0.25 gives 20.5, midway between
  // pixels 20 and 21: the stripe averages 127.5 and the ramp (60 + 63) / 2 = 61.5. A shift of 0
  // gives pixel 20 itself, a dark one with a ramp value of 60.
  const auto halved = [&](koJXInterpolationType type, double shift) {
    return Transformed<typename TypeParam::OneInput>(stripes, {0.5, 0, shift, 0, 1, 0}, type).Pixel(10);
  };
  EXPECT_EQ(halved(kLinear, -0.25), Samples(128, 62, 0, 255));
  EXPECT_EQ(halved(kNearest, 0), Samples(0, 60, 0, 255));
  // The plain cubic would land on a dark stripe.
  EXPECT_TRUE(Near(halved(kCatmullRom, 0), {128, 60, 0, 255}, 4));
}

TYPED_TEST(TwoPass, TheFilteringLevelBlursUnlessTheInputIsHalfAsHigh) {
  Frame line(OXELUID_RGBA_RAW_32, 1, 41);
  line.SetPixel(0, 20, {200, 0, 0, 0});
  // The picture is one column with a single bright row, so the result is 200 times the vertical
  // weight of the tap that meets it. Row 20 * scale maps back to row 20 exactly, at phase 0.
  const auto peak = [&](double scale, double level, int half_height) {
    typename TypeParam::OneInput effect;
    SetUpTransform(effect, {1, 0, 0, 0, scale, 0}, kCatmullRom);
    effect.SetFilteringLevel(level);
    effect.SetAdjustFilteringForHalfHeightImg(half_height);
    return RunTransform(effect, line).Sample(0, int(20 * scale));
  };
  // A reduction by 2 takes the cubic stretched by 1 / 0.33, whose middle tap weighs 0.33.
  EXPECT_EQ(peak(0.5, 0, 0), 66);
  // The adjustment for a half-height input cancels the reduction by 2, so the plain cubic applies
  // and its middle tap of 1 keeps the full 200.
  EXPECT_EQ(peak(0.5, 0, 1), 200);
  // A filtering level widens the filter even at full size: 22 of 200 is a weight of about 0.11.
  EXPECT_EQ(peak(1, 0.5, 0), 22);
}

TYPED_TEST(TwoPass, AnOpaqueInputReplacesTheBackgroundAtItsOffset) {
  for (const _hmwUID& format : FormatsFor(kLinear)) {
    const Frame back = OpaqueNoise(format, 30, 21, 1);
    const Frame front = OpaqueNoise(format, 18, 15, 2);
    // The second offset cuts the input at the left and top: its visible part is 14 x 10 pixels and
    // starts at (4, 5) in the input. Both horizontal offsets are even, so 4:2:2 pairs stay aligned
    // with those of the background.
    for (const koJXVector2l offset : {koJXVector2l(6, 3), koJXVector2l(-4, -5)}) {
      const koJXBbox2l shown = front.Bounds().MovedTo(offset) & back.Bounds();
      Frame expected = back;
      expected.Paste(front.Crop(shown.MovedBy(-offset)), shown.offset.x, shown.offset.y);
      for (const koJXInterpolationType type : kTwoPassTypes) {
        typename TypeParam::TwoInputs effect;
        SetUpTransform(effect, {}, type);
        EXPECT_TRUE(SamePixels(RunOver(effect, back, front, offset), expected, 1e-6)) << type;
      }
    }
  }
}

TYPED_TEST(TwoPass, MixesBothByteOrdersAndKeepsAFadedEdgeAtAnOffset) {
  const auto faded = [](const _hmwUID& format, const Samples& back, const Samples& front, double opacity) {
    const ScalarPathGuard guard;
    typename TypeParam::TwoInputs effect;
    SetUpTransform(effect, {}, kLinear);
    effect.SetOpacity(opacity);
    // Half a pixel is cropped from the side where the input begins at row 3 of the output, so that
    // row is covered by half.
    effect.SetCropping(0, 0, 0.5, 0);
    return RunOver(effect, Frame::Solid(format, 24, 16, back), Frame::Solid(format, 12, 10, front), {4, 3});
  };
  const Frame cb_first = faded(OXELUID_CbYCrY_16, {100, 50, 140, 50}, {200, 150, 40, 150}, 0.5);
  const Frame luma_first = faded(OXELUID_YCC_422_16, {50, 100, 50, 140}, {150, 200, 150, 40}, 0.5);
  // At half opacity, well inside the input, the result is the mean of both colours: (100 + 200) /
  // 2 = 150 for Cb and (140 + 40) / 2 = 90 for Cr. The second format has the same values with luma
  // and chroma swapped.
  EXPECT_TRUE(Near(cb_first.Crop({8, 8, 2, 1}).Row(), {150, 100, 90, 100}, 1));
  EXPECT_TRUE(Near(luma_first.Crop({8, 8, 2, 1}).Row(), {100, 150, 100, 90}, 1));

  const Frame edge = faded(OXELUID_CbYCrY_16, {100, 50, 140, 50}, {200, 150, 40, 150}, 1);
  // At full opacity the cropped row 3 gives the same mean through its half coverage, while row 6
  // shows the input unchanged.
  EXPECT_TRUE(Near(edge.Crop({8, 3, 2, 1}).Row(), {150, 100, 90, 100}, 1));
  EXPECT_EQ(edge.Crop({8, 6, 2, 1}).Row(), Samples(200, 150, 40, 150));
}

TYPED_TEST(TwoPass, AStraightBackgroundIsPremultipliedAboutItsBlack) {
  const Frame back = Frame::Solid(OXELUID_RGBA_RAW_32_VIDEO, 20, 6, {235, 235, 16, 128});
  const Frame front = Frame::Solid(OXELUID_RGBA_RAW_32_VIDEO, 6, 6, {60, 16, 60, 128});
  for (const int premultiplied : {0, 1}) {
    typename TypeParam::TwoInputs effect;
    SetUpTransform(effect, {}, kLinear);
    effect.SetImgBPremultiplied(1);
    effect.SetImgAPremultiplied(premultiplied);
    const Frame out = RunOver(effect, back, front);
    // Black is 16 here. A straight 235 becomes 16 + 219 * 128 / 255 = 126, and below the input 60
    // + 110 * 127 / 255 = 115 remains. If the background already counts as premultiplied, its 235
    // is used as it is: 60 + 219 * 127 / 255 = 169.
    EXPECT_EQ(out.Pixel(3, 3), premultiplied ? Samples(169, 125, 60, 192) : Samples(115, 71, 60, 192));
    EXPECT_EQ(out.Pixel(15, 3), premultiplied ? back.Pixel(15, 3) : Samples(126, 126, 16, 128));
  }
}

// A background that ends within a line, in a pair without Cr, has to be pieced together with the default colour.
TYPED_TEST(TwoPass, AShortBackgroundShowsWhereItIsInEveryOrder) {
  const Frame back = Frame::Noise(OXELUID_CbYCrYA_24, 7, 6);
  // The input is fully transparent, so the output must be the background alone, continued by the
  // default colour.
  const Frame clear = Frame::Solid(OXELUID_CbYCrYA_24, 40, 40, {128, 16, 128, 16, 0});
  Frame expected = Frame::Solid(OXELUID_CbYCrYA_24, 12, 9, {128, 235, 128, 235, 255});
  expected.Paste(back, 0, 0);
  // Column 6 ends the background with a Cb and has no Cr. Column 7, the other half of that pair,
  // therefore repeats the Cr stored at column 5, beside the luma and alpha of the default white.
  for (int y = 0; y < 6; ++y) expected.SetPixel(7, y, {back.Sample(5, y), 235, 255});

  ForEachOrder([&](Order order) {
    Ordered<typename TypeParam::TwoInputs> effect(order);
    SetUpTransform(effect, Mapping::Turn(0.62, 1, {12, 9}), kLinear);
    // The noise has arbitrary alpha. Marked as premultiplied, its colours are not scaled by it and
    // can be compared with the pasted original.
    effect.SetImgAPremultiplied(1);
    koJXTransformBase& transform = effect;
    const Frame out = expected.Blank();
    const koJXColor white(1, 1, 1, 1);
    koJXBbox2l covered;
    int error = 0;
    // Prepares the input that the following call draws, and OnCleanData ends the sequence. If
    // preparing fails, ASSERT leaves the callback, as drawing would have nothing to work on.
    ASSERT_EQ(transform.OnPrepareData(clear, {}, out.Bounds(), white, 1, 0, 0, out, nullptr, nullptr, covered, &error),
              oxelSuccess);
    EXPECT_EQ(
        transform.DoDyadicTransformEffect(back, 1, {}, white, out, out.Bounds(), {}, koJXModeAllChannels, 1, 0, &error),
        oxelSuccess);
    transform.OnCleanData(&error);
    EXPECT_TRUE(SamePixels(out, expected));
  });
}

// The view of `frame` that a host's image would have if it kept the even rows first, and then the odd ones.
koJXImageHelper FieldsApart(const Frame& frame) {
  koJXImageHelper view(frame.Image());
  const int pitch = view.m_LineJump;
  // The two jumps alternate and add up to the old pitch. With 14 rows the first goes 7 rows down,
  // from an even row to the odd row that follows it in the picture, and the second goes 6 rows
  // back up to the next even row.
  view.m_bSplitField = 1;
  view.m_LineJump = pitch * (frame.Height() / 2);
  view.m_LineJump2 = pitch - view.m_LineJump;
  return view;
}

Frame SortedByField(const Frame& frame) {
  Frame sorted = frame.Blank();
  // With 14 rows, row 4 goes to 2 and row 5 to 2 + 7 = 9. The height must be even: with 5 rows,
  // rows 4 and 1 would both go to row 2.
  for (int y = 0; y < frame.Height(); ++y) sorted.SetRow(y / 2 + y % 2 * (frame.Height() / 2), frame.Row(y));
  return sorted;
}

TYPED_TEST(TwoPass, FieldsThatLieApartGiveTheSamePictureInEveryOrder) {
  const koJXVector2l offset(2, 3);
  const Frame back = Frame::Noise(OXELUID_CbYCrY_16, 20, 14, 1);
  const Frame front = Frame::Noise(OXELUID_CbYCrY_16, 16, 10, 2);
  ForEachOrder([&](Order order) {
    Ordered<typename TypeParam::TwoInputs> effect(order);
    SetUpTransform(effect, Mapping::Turn(0.62, 0.8, {20, 14}), kLinear);
    koJXTransformBase& transform = effect;
    const Frame plain = back.Blank(), apart = back.Blank();
    // The region begins on row 1, so the first row drawn belongs to the odd field. Pixels outside
    // it stay blank in both outputs and compare equal.
    const koJXBbox2l region(2, 1, 18, 13);
    koJXBbox2l covered;
    int error = 0;
    transform.OnPrepareData(front, offset, region, {}, 1, 0, 0, plain, nullptr, nullptr, covered, &error);
    EXPECT_EQ(
        transform.DoDyadicTransformEffect(back, 1, offset, {}, plain, region, {}, koJXModeAllChannels, 1, 0, &error),
        oxelSuccess);
    // Draws from the data prepared above, so OnCleanData has to wait until both calls are done.
    // The sorted frames are temporaries, which live until the end of this whole expression and
    // thus as long as the views are in use.
    EXPECT_EQ(transform.TransformImageTwoPass(FieldsApart(SortedByField(back)), 1, FieldsApart(SortedByField(front)),
                                              offset, FieldsApart(apart), region, {}, 1, 1, 1, 0, &error),
              oxelSuccess);
    transform.OnCleanData(&error);
    EXPECT_TRUE(SamePixels(apart, SortedByField(plain)));
  });
}

// With a shear, the rows between the passes reach from the output's own to those that the shear moves the input to.
TYPED_TEST(TwoPass, RefusesAPitchThatCutsASample) {
  const Frame input = Frame::Noise(OXELUID_RGBA_FLOAT, 8, 6);
  // Eight pixels of 16 bytes and a padding of 2 make a pitch of 130 bytes, which is not a multiple
  // of the 4 bytes of a float sample.
  const Frame output(OXELUID_RGBA_FLOAT, 8, 6, {.padding = 2});
  typename TypeParam::OneInput effect;
  SetUpTransform(effect, {}, kLinear);
  Connect(effect, input, output);
  EXPECT_EQ(ExecuteError(effect), oxelErrFormatNotSupported);
}

TYPED_TEST(TwoPass, ARunWithoutMemoryForThePassesFailsAndWritesNothing) {
  constexpr int kFar = 500'000'000;
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 16, 16);
  const Frame out = in.Blank();
  // The order is fixed because the test depends on its shear of 1. With the output region 500
  // million pixels away, the sheared rows between the passes span a range of that size. The
  // coordinates themselves still fit an int.
  Ordered<typename TypeParam::OneInput> effect({0, 0, 1});
  SetUpTransform(effect, Mapping::Shift(kFar, 0), kLinear);
  koJXTransformBase& transform = effect;
  koJXBbox2l covered;
  int error = 0;
  transform.OnPrepareData(in, {}, out.Bounds().MovedBy({kFar, 0}), {}, 0, 0, 0, out, nullptr, nullptr, covered, &error);
  EXPECT_EQ(transform.DoMonadicTransformEffect({}, out, out.Bounds(), {kFar, 0}, koJXModeAllChannels, 1, 0, &error),
            oxelFailure);
  EXPECT_EQ(error, oxelErrOutOfMemory);
  transform.OnCleanData(&error);
  // The output still equals a blank frame, so the failure came before any pixel was written.
  EXPECT_EQ(out, in.Blank());
}

TEST(TwoPassPerspective, ALineThatTheFirstPassLeavesOutShowsTheDefaultColor) {
  struct WithHole : koJXPerspectiveTransform {
    int ComputePass1Transformation(double line, double& num_slope, double& num_offset, double& den_slope,
                                   double& den_offset) override {
      const int usable =
          koJXPerspectiveTransform::ComputePass1Transformation(line, num_slope, num_offset, den_slope, den_offset);
      // The line still counts as usable, but its positions are far beyond any pixel index. With
      // this mapping the lines of the first pass are columns, so column 2 gets the default colour
      // over its full height and its neighbours are not affected.
      if (line == 2) num_offset = 1e300;
      return usable;
    }
  } effect;
  SetUpTransform(effect, {}, kNearest);
  effect.SetDefaultColor({1, 0, 1, 1});
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 4);
  Frame expected = in;
  expected.Fill({255, 0, 255, 255}, {2, 0, 1, 4});
  EXPECT_EQ(RunTransform(effect, in), expected);
}

TEST(TwoPassPerspective, TheClipModeHidesASideOfTheProjection) {
  const Frame back = OpaqueNoise(OXELUID_RGBA_RAW_32, 12, 12, 1);
  const Frame front = OpaqueNoise(OXELUID_RGBA_RAW_32, 12, 12, 2);
  // Both pictures are opaque noise from different seeds, so the input is visible exactly when the
  // output differs from the background.
  const auto shows = [&](const Mapping& mapping, int clip_mode) -> bool {
    koJXDyaPerspectiveTransform effect;
    SetUpTransform(effect, mapping, kLinear);
    effect.SetClipMode(static_cast<koJXClipMode>(clip_mode));
    return !SamePixels(RunOver(effect, back, front), back);
  };
  const Mapping mirror{-1, 0, 11};
  // Mode 1 hides the unmirrored picture and mode 2 the mirrored one, while mode 0 shows both. Mode
  // 3 hides the unmirrored picture as well.
  EXPECT_EQ((std::array{shows({}, 0), shows({}, 1), shows({}, 2), shows({}, 3)}),
            (std::array{true, false, true, false}));
  EXPECT_EQ((std::array{shows(mirror, 0), shows(mirror, 1), shows(mirror, 2)}), (std::array{true, true, false}));
}

TEST(TwoPassPerspective, BothSidesOfTheHorizonAreWhereTheOnePassLinesPutThem) {
  Frame in(OXELUID_RGBA_FLOAT, 80, 80);
  // The samples are the pixel's own coordinates, so an output pixel tells which source position it
  // came from, and a tolerance of 0.2 is a fifth of a pixel.
  in.Paint([](int x, int y) { return Samples(x, y, 0, 1); });
  // Input column 40 goes to infinity; the columns before it land on the right, and those after it on the left.
  const double matrix[] = {-1, 0, 55, -1, 0.25, 30, -0.025, 0, 1};
  const auto render = [&](koJXInterpolationType type) {
    koJXPerspectiveTransform effect;
    effect.SetCoefficients(matrix);
    effect.SetInterpolationType(type);
    effect.SetInputImg(in);
    Frame out = in.Blank();
    effect.SetOutputImg(out);
    effect.SetROI(out.Bounds());
    EXPECT_EQ(effect.Execute(), oxelSuccess);
    return out;
  };
  const Frame exact = render(koJXInterpolationBilinear);
  const Frame two_pass = render(kLinear);
  for (const koJXBbox2l& side : {koJXBbox2l(2, 36, 16, 8), koJXBbox2l(62, 36, 16, 8)}) {
    // Proves that the box is really covered; two blank pictures would also agree with each other.
    EXPECT_EQ(exact.Alpha(side.offset.x, side.offset.y), 1);
    EXPECT_TRUE(SamePixelsInside(side, two_pass, exact, 0.2));
  }
}

}  // namespace
}  // namespace jxtest
