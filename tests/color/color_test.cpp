/*
 * Checks how a colour converts to and from other colour spaces and how it packs into integer and
 * float samples. Tables of member pointers name the getters and setters, and Get() and Packed()
 * call them and return four doubles to compare. Known answers come first, then round trips, then
 * setters that are given only some components. Salmon serves as the usual subject: its channels
 * all differ and its alpha is not 1, so a swapped channel or a lost alpha shows.
 */
#include "jx/color/color.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "support/colors.h"
#include "support/samples.h"

namespace jxtest {
namespace {

using Four = std::array<double, 4>;
using Getter = void (koJXColor::*)(double*, double*, double*, double*) const;
using Setter = void (koJXColor::*)(const double*, const double*, const double*, const double*);

constexpr koJXColor kSalmon(0.8, 0.4, 0.2, 0.6);

Four Get(const koJXColor& color, Getter getter) {
  Four out;
  (color.*getter)(&out[0], &out[1], &out[2], &out[3]);
  return out;
}

TEST(ColorSpaces, KnownAnswers) {
  struct Case {
    koJXColor color;
    Getter getter;
    Four expected;
  };
  // Hue is a fraction of a full turn: salmon spans 0.8 - 0.2 = 0.6, so its hue is (0.4 - 0.2) /
  // 0.6 / 6 = 1 / 18. HLS takes (-1, 2, 0) as (0, 1, 0) and a span of 0.00008 as grey, while HSV
  // still finds a hue in it. YUV and YIQ move chroma into 0 to 1: V of blue is (-0.1 + 0.615) /
  // 1.23.
  const Case cases[] = {
      {{}, &koJXColor::GetColorAsRGBA_Video, {16. / 255, 16. / 255, 16. / 255, 1}},
      {kSalmon, &koJXColor::GetColorAsCMYA, {0.2, 0.6, 0.8, 0.6}},
      {kSalmon, &koJXColor::GetColorAsHLSA, {1. / 18, 0.5, 0.6, 0.6}},
      {{1, 0.5, 0.75}, &koJXColor::GetColorAsHLSA, {11. / 12, 0.75, 1, 1}},
      {{-1, 2, 0}, &koJXColor::GetColorAsHLSA, {1. / 3, 0.5, 1, 1}},
      {{0.5, 0.5, 0.50008}, &koJXColor::GetColorAsHLSA, {0, 0.50004, 0, 1}},
      {{0.5, 0.5, 0.50008}, &koJXColor::GetColorAsHSVA, {2. / 3, 0.00016, 0.50008, 1}},
      {{}, &koJXColor::GetColorAsHSVA, {0, 0, 0, 1}},
      {{1, 0, 0}, &koJXColor::GetColorAsYCCA, {81.481 / 255, 90.2022 / 255, 240. / 255, 1}},
      {{1, 0, 0}, &koJXColor::GetColorAsYCCA709, {62.5594 / 255, 102.3358 / 255, 240. / 255, 1}},
      {{0, 0, 1}, &koJXColor::GetColorAsYUVA, {0.114, 1, 0.515 / 1.23, 1}},
      {{1, 0, 0}, &koJXColor::GetColorAsYIQA, {0.299, 1, 0.735 / 1.046, 1}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(&entry - cases);
    EXPECT_TRUE(NearInDouble(Get(entry.color, entry.getter), entry.expected, 1e-6));
  }
}

TEST(ColorSpaces, SettersInvertGettersAndKeepWhatIsNotGiven) {
  struct Space {
    Getter get;
    Setter set;
    double tolerance;
  };
  const Space spaces[] = {
      {&koJXColor::GetColorAsRGBA_Video, &koJXColor::SetColorAsRGBA_Video, 1e-12},
      {&koJXColor::GetColorAsCMYA, &koJXColor::SetColorAsCMYA, 1e-12},
      {&koJXColor::GetColorAsHLSA, &koJXColor::SetColorAsHLSA, 1e-12},
      {&koJXColor::GetColorAsHSVA, &koJXColor::SetColorAsHSVA, 1e-12},
      {&koJXColor::GetColorAsYCCA, &koJXColor::SetColorAsYCCA, 1e-5},
      {&koJXColor::GetColorAsYCCA709, &koJXColor::SetColorAsYCCA709, 1e-7},
      {&koJXColor::GetColorAsYUVA, &koJXColor::SetColorAsYUVA, 3e-3},
      {&koJXColor::GetColorAsYIQA, &koJXColor::SetColorAsYIQA, 3e-3},
  };
  for (const Space& space : spaces) {
    SCOPED_TRACE(&space - spaces);
    // The array has to start in ascending order, because next_permutation ends the loop once it
    // has passed the descending one.
    std::array rgb = {0.1, 0.4, 0.8};
    do {  // The six orders visit the six sectors of the colour wheel.
      const koJXColor original(rgb[0], rgb[1], rgb[2], 0.3);
      const Four values = Get(original, space.get);
      // The target starts as opaque black, so a component that the setter dropped would show,
      // alpha included.
      koJXColor color;
      (color.*space.set)(&values[0], &values[1], &values[2], &values[3]);
      EXPECT_TRUE(NearInDouble(Components(color), Components(original), space.tolerance));
    } while (std::next_permutation(rgb.begin(), rgb.end()));

    Four expected = Get(kSalmon, space.get);
    expected[1] = 0.45;
    // A null pointer keeps the component of that space, not a channel of RGB. In HLS, a lightness
    // of 0.45 must leave hue and saturation as they were, though red, green and blue all move.
    koJXColor color = kSalmon;
    (color.*space.set)(nullptr, &expected[1], nullptr, nullptr);
    EXPECT_TRUE(NearInDouble(Get(color, space.get), expected, space.tolerance));
  }
}

TEST(ColorSpaces, HlsSettersDifferAtTheEdges) {
  // Without the clamp, a hue beyond 1 changes nothing. With it, the hue becomes 1, which is red
  // again: lightness 0.5 and saturation 0.6 give 0.5 + 0.3 and 0.5 - 0.3. Wrapping to 0.5 would
  // have given a cyan.
  const double hue = 1.5;
  koJXColor color = kSalmon;
  color.SetColorAsHLSANoClamp(&hue, nullptr, nullptr, nullptr);
  EXPECT_EQ(color, kSalmon);
  color.SetColorAsHLSA(&hue, nullptr, nullptr, nullptr);
  EXPECT_TRUE(NearInDouble(Components(color), {0.8, 0.2, 0.2, 0.6}, 1e-12));

  const double saturation = 1.2;
  // The excess saturation is kept and takes the channels out of the unit range: 0.5 + 0.5 * 1.2 =
  // 1.1.
  color.SetColorAsHLSANoClamp(nullptr, nullptr, &saturation, nullptr);
  EXPECT_TRUE(NearInDouble(Components(color), {1.1, -0.1, -0.1, 0.6}, 1e-12));

  const float float_hue = 0.5f;
  // Through float pointers the null components are not kept, and the colour ends as transparent
  // black.
  color.SetColorAsHLSA(&float_hue, nullptr, nullptr, nullptr);
  EXPECT_EQ(color, koJXColor(0, 0, 0, 0));
}

// Salmon's key is 1 - 0.8 = 0.2, and magenta is (1 - 0.4 - 0.2) / (1 - 0.2) = 0.5. For black that
// divisor is 0 and the inks count as 0, so a key of 0.25 alone gives 0.75 in each channel.
TEST(ColorSpaces, CmykIsDefinedForBlack) {
  Four inks;
  kSalmon.GetColorAsCMYKA(&inks[0], &inks[1], &inks[2], &inks[3], nullptr);
  EXPECT_TRUE(NearInDouble(inks, {0, 0.5, 0.75, 0.2}, 1e-12));

  koJXColor color;
  const double key = 0.25;
  color.SetColorAsCMYKA(nullptr, nullptr, nullptr, &key, nullptr);
  EXPECT_EQ(color, koJXColor(0.75, 0.75, 0.75));
}

template <class Sample>
using Packer = int (koJXColor::*)(Sample*, oxelColorModel) const;

/// What `pack` makes of four samples that were all 7.
template <class Sample>
Four Packed(const koJXColor& color, Packer<Sample> pack, oxelColorModel model, int result = 1) {
  // A 7 that survives marks a sample that the getter did not write.
  Sample samples[4] = {7, 7, 7, 7};
  EXPECT_EQ((color.*pack)(samples, model), result);
  EXPECT_EQ((color.*pack)(nullptr, model), 0);
  return {double(samples[0]), double(samples[1]), double(samples[2]), double(samples[3])};
}

TEST(ColorPacking, RoundsAndSaturates) {
  // Integer samples saturate, 127.5 rounds up to 128 and a NaN alpha becomes 0, except that the
  // 24-bit form writes 255 as its fourth sample. 10.6 video saturates at the ends of 16 bits, not
  // at its white; there 0.5 is (64 + 0.5 * 876) * 64 = 32128. Mono stores red.
  const koJXColor wild(3, -3, 0.5, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(Packed(wild, &koJXColor::GetColorAs24, oxelColorModelRGB), (Four{255, 0, 128, 255}));
  EXPECT_EQ(Packed(wild, &koJXColor::GetColorAs32, oxelColorModelRGB), (Four{255, 0, 128, 0}));
  EXPECT_EQ(Packed(wild, &koJXColor::GetColorAs64, oxelColorModelRGB), (Four{65535, 0, 32768, 0}));
  EXPECT_EQ(Packed(wild, &koJXColor::GetColorAsS2_14, oxelColorModelRGB), (Four{32767, -32768, 8192, 0}));
  EXPECT_EQ(Packed(wild, &koJXColor::GetColorAs10_6, oxelColorModelRGBVideo), (Four{65535, 0, 32128, 0}));
  EXPECT_EQ(Packed(wild, &koJXColor::GetColorAsMonoFloat, oxelColorModelMono), (Four{3, 7, 7, 7}));
  EXPECT_EQ(Packed(kSalmon, &koJXColor::GetColorAs8, oxelColorModelMono), (Four{204, 7, 7, 7}));
}

// The unsigned forms hold chroma about a middle code: 128, 128 * 257 = 32896 or 512 * 64 = 32768.
// S2.14 and float hold it about 0, so the Cr of blue stays negative.
TEST(ColorPacking, OnlySignedSamplesCenterYcc) {
  EXPECT_EQ(Packed(kWhite, &koJXColor::GetColorAs32, oxelColorModelYCC), (Four{235, 128, 128, 255}));
  EXPECT_EQ(Packed(kWhite, &koJXColor::GetColorAs64, oxelColorModelYCC), (Four{60395, 32896, 32896, 65535}));
  EXPECT_EQ(Packed(kWhite, &koJXColor::GetColorAs10_6, oxelColorModelYCC709), (Four{60160, 32768, 32768, 65535}));
  EXPECT_EQ(Packed(kWhite, &koJXColor::GetColorAsS2_14, oxelColorModelYCC), (Four{16384, 0, 0, 16384}));
  EXPECT_TRUE(
      NearInDouble(Packed({0, 0, 1}, &koJXColor::GetColorAsFloat, oxelColorModelYCC), {0.114, 0.5, -0.08131, 1}, 1e-6));
}

// A refusal returns 0, but its effect on the buffer depends on the getter: the 24-bit one clears
// four samples, the 64-bit one two and the S2.14 one none. A caller cannot count on the old
// contents.
TEST(ColorPacking, RefusesOtherModels) {
  EXPECT_EQ(Packed(kWhite, &koJXColor::GetColorAs24, oxelColorModelMono, 0), (Four{0, 0, 0, 0}));
  EXPECT_EQ(Packed(kWhite, &koJXColor::GetColorAs64, oxelColorModelNone, 0), (Four{0, 0, 7, 7}));
  EXPECT_EQ(Packed(kWhite, &koJXColor::GetColorAs10_6, oxelColorModelRGB, 0), (Four{0, 0, 7, 7}));
  EXPECT_EQ(Packed(kWhite, &koJXColor::GetColorAsFloat, oxelColorModelMono, 0), (Four{0, 7, 7, 7}));
  EXPECT_EQ(Packed(kWhite, &koJXColor::GetColorAsS2_14, oxelColorModelMono, 0), (Four{7, 7, 7, 7}));
  EXPECT_EQ(Packed(kWhite, &koJXColor::GetColorAs16, oxelColorModelRGB, 0), (Four{0, 7, 7, 7}));

  koJXColor color = kSalmon;
  const uint8_t bytes[] = {1, 2, 3};
  // A setter that refuses the model, or gets no samples, must leave the colour as it was.
  EXPECT_EQ(color.SetColorAs24(bytes, oxelColorModelMono), 0);
  EXPECT_EQ(color.SetColorAs8(bytes, oxelColorModelRGB), 0);
  EXPECT_EQ(color.SetColorAs10_6(nullptr, oxelColorModelYCC), 0);
  EXPECT_EQ(color, kSalmon);
}

template <class Sample>
void ExpectRoundTrip(Packer<Sample> pack, int (koJXColor::*unpack)(const Sample*, oxelColorModel), oxelColorModel model,
                     double tolerance) {
  Sample samples[4];
  koJXColor color;
  // The samples have no value until `pack` succeeds, so the && keeps `unpack` from reading them
  // after a refusal.
  ASSERT_TRUE((kSalmon.*pack)(samples, model) && (color.*unpack)(samples, model));
  EXPECT_TRUE(NearInDouble(Components(color), Components(kSalmon), tolerance));
}

TEST(ColorPacking, SettersInvertGetters) {
  for (oxelColorModel model :
       {oxelColorModelRGB, oxelColorModelHLS, oxelColorModelHSV, oxelColorModelCMY, oxelColorModelYCC,
        oxelColorModelYUV, oxelColorModelYIQ, oxelColorModelYCC709, oxelColorModelRGBVideo}) {
    SCOPED_TRACE(model);
    // Eight bits need the widest tolerance: one step is 1 / 255, about 0.004, and the way back to
    // RGB can enlarge it.
    ExpectRoundTrip(&koJXColor::GetColorAs32, &koJXColor::SetColorAs32, model, 1e-2);
    ExpectRoundTrip(&koJXColor::GetColorAs64, &koJXColor::SetColorAs64, model, 2e-3);
    ExpectRoundTrip(&koJXColor::GetColorAsS2_14, &koJXColor::SetColorAsS2_14, model, 2e-3);
    ExpectRoundTrip(&koJXColor::GetColorAsFloat, &koJXColor::SetColorAsFloat, model, 2e-3);
  }
  for (oxelColorModel model : {oxelColorModelYCC, oxelColorModelYCC709, oxelColorModelRGBVideo}) {
    ExpectRoundTrip(&koJXColor::GetColorAs10_6, &koJXColor::SetColorAs10_6, model, 1e-4);
  }
}

TEST(ColorPacking, PartialSetters) {
  koJXColor color = kSalmon;
  const int16_t minus_half = -8192;
  // Mono replaces red alone, here with -8192 / 16384 = -0.5, and keeps the other channels and
  // alpha.
  color.SetColorAsMonoS2_14(&minus_half, oxelColorModelMono);
  EXPECT_EQ(color, koJXColor(-0.5, 0.4, 0.2, 0.6));

  const uint8_t bytes[] = {255, 0, 255};
  // Three bytes carry no alpha, and the setter makes the colour opaque instead of keeping 0.6.
  color.SetColorAs24(bytes, oxelColorModelCMY);
  EXPECT_EQ(color, koJXColor(0, 1, 0, 1));

  // Outside video RGB, the second and third words have the span of chroma.
  const uint16_t words[] = {940 * 64, 960 * 64, 512 * 64, 0};
  // Red spans 940 - 64 = 876 codes and the other two 960 - 64 = 896, so 512 gives 448 / 896 = 0.5.
  color.SetColorAs10_6(words, oxelColorModelRGB);
  EXPECT_EQ(color, koJXColor(1, 1, 0.5, 0));
}

}  // namespace
}  // namespace jxtest
