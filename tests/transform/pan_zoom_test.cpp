// What is particular to the pan-and-zoom transform. It also runs in transform_contract_test.cpp.
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "jx/base/cpu_support.h"
#include "jx/pixel/sampling_traits.h"
#include "jx/processor/fill.h"
#include "support/failing_allocation.h"
#include "support/process_memory.h"
#include "support/processor_time.h"
#include "support/runs.h"
#include "support/status.h"
#include "transform/mappings.h"
#include "transform/one_pass/row_sums.h"
#include "transform/pan_zoom/box_summing.h"

namespace jxtest {
namespace {

Frame Zoomed(const Frame& in, const Mapping& mapping, koJXInterpolationType type, const koJXVector2l& size = {}) {
  return Transformed<koJXPanZoomTransform>(in, mapping, type, size);
}

/// Lays `front` over `back` into `out`, which may be `back`.
void LayOver(koJXDyaPanZoomTransform& effect, const Frame& back, const Frame& front, const Frame& out) {
  Connect(effect, back, front, out);
  effect.SetROI(out.Bounds());
  EXPECT_TRUE(VerifiesAndExecutes(effect));
}

TEST(PanZoom, MapsEachAxisOnItsOwn) {
  koJXPanZoomTransform effect;
  SetUpTransform(effect, {2, 0, 10, 0, 0.5, -4}, kNearest);
  koJXVector2d point(3, 8);
  EXPECT_EQ(effect.Transform(point), oxelSuccess);
  EXPECT_EQ(point, koJXVector2d(16, 0));
  EXPECT_EQ(effect.InvertTransform(point), oxelSuccess);
  EXPECT_EQ(point, koJXVector2d(3, 8));

  const Frame image(OXELUID_RGBA_RAW_32, 4, 4);
  SetUpTransform(effect, {.yy = 0}, kNearest);
  Connect(effect, image, image);
  effect.SetROI(image.Bounds());
  EXPECT_EQ(ExecuteError(effect), oxelErrInvalidTransform);
}

TEST(PanZoom, TheFilterSizeFollowsTheReduction) {
  const struct {
    koJXInterpolationType type;
    double inverse_scale;
    int half_height, size;
  } cases[] = {{kNearest, 9, 0, 1},    {kLinear, 1, 0, 2},       {kLinear, -2, 0, 4},   {kLinear, 2.5, 0, 4},
               {kCatmullRom, 1, 0, 4}, {kCatmullRom, -8, 0, 12}, {kCatmullRom, 2, 1, 4}};
  koJXPanZoomTransform effect;
  for (const auto& [type, inverse_scale, half_height, size] : cases) {
    effect.SetInterpolationType(type);
    EXPECT_EQ(effect.GetMaxFilterSize(inverse_scale, half_height), size) << type << " " << inverse_scale;
  }
}

TEST(PanZoom, OnePassLinesAgreeWithTheAffineTransform) {
  for (const koJXInterpolationType type : Types(koJXInterpolationBilinear, koJXInterpolationPixelSumming)) {
    for (const _hmwUID& format : FormatsFor(type)) {
      SCOPED_TRACE(FormatName(format) + " type " + std::to_string(type));
      const Frame in = Frame::Noise(format, 22, 14);
      const bool is_float = in.Image2()->GetChannelSize() == sizeof(float);
      const auto agree = [&](const Mapping& mapping, double codes) {
        return SamePixels(Zoomed(in, mapping, type), Transformed<koJXAffineTransform>(in, mapping, type),
                          is_float ? 1e-5 : codes);
      };
      EXPECT_TRUE(agree(Mapping::Scale(2, 0.5), type <= koJXInterpolationBicubic ? 0 : 1));
      EXPECT_TRUE(agree({-0.25, 0, 9.125, 0, 0.5, 2.25}, 1));
      EXPECT_TRUE(agree({1, 0, -0.25, 0, 4 / 3.0, -1}, 1));
    }
  }
}

TEST(PanZoom, HalvingAveragesEachSquareOfFour) {
  const Frame in = Frame::FromRows(OXELUID_RGBA_RAW_32, {{0, 1, 255, 9, 0, 0, 255, 8}, {1, 0, 255, 7, 1, 0, 254, 1}});
  for (const auto type : Types(koJXInterpolationBilinearPrefiltered, koJXInterpolationPixelSumming)) {
    EXPECT_EQ(Zoomed(in, Mapping::Scale(0.5, -0.25), type, {1, 1}).Row(), Samples(1, 0, 255, 6)) << type;
  }
}

// At level 14 and half the size, each footprint is 16 x 16 input pixels around its centre, which holds the whole frame:
// every pixel is the sum of the frame and of 256 - 24 pixels of the default colour, black, over 256. The float frame
// is summed in its own order, row by row.
TEST(PanZoom, FootprintsThatHoldTheWholeFrameAllTakeItsMean) {
  const std::vector<Samples> rows = {{200, 100, 150, 250, 50, 0},
                                     {90, 180, 10, 255, 120, 145},
                                     {60, 70, 80, 90, 100, 110},
                                     {255, 255, 255, 255, 100, 20}};
  for (const auto type : Types(koJXInterpolationPixelSummingBilinear, koJXInterpolationPixelSumming)) {
    koJXPanZoomTransform effect;
    SetUpTransform(effect, Mapping::Scale(0.5), type);
    effect.SetFilteringLevel(14);
    // The sum is 3200, and 12.5 rounds up.
    EXPECT_EQ(RunTransform(effect, Frame::FromRows(OXELUID_MONO_RAW_8, rows), {3, 2}),
              Frame::Solid(OXELUID_MONO_RAW_8, 3, 2, {13}))
        << type;

    std::vector<Samples> fractions;
    double sum = 0;
    for (const Samples& row : rows) {
      std::vector<double> scaled;
      for (const double sample : row) sum += scaled.emplace_back(static_cast<float>(sample / 255));
      fractions.push_back(scaled);
    }
    EXPECT_EQ(RunTransform(effect, Frame::FromRows(OXELUID_MONO_FLOAT, fractions), {3, 2}),
              Frame::Solid(OXELUID_MONO_FLOAT, 3, 2, {static_cast<float>(sum * (1 / 256.0))}))
        << type;
  }
}

using kojx::transform::AddKeepingNaN;

// Rows added by their running sums give, to the bit, what adding each sample on its own gives: from sums of either
// sign, -0, a fraction, one below the smallest normal and one near 2^52, over rows of either sign or of both that pass
// many powers of two, and float rows of coarse and fine steps and zeros of both signs, which a sum of -0 meets first,
// and of a few samples far finer than the rest, which are added on their own. Every float row is served, one with a
// sample that is not finite too, where a NaN sum keeps its own NaN. `Format` is the sampling format of the samples,
// which `draw(random, i)` gives.
/// `served_rows` are those that the running sums in units serve.
template <class Format, class DrawSample>
void ExpectRowSumsAddAsEachSampleDoes(const DrawSample& draw, const std::vector<int>& served_rows = {}) {
  using Sample = typename Format::Type;
  constexpr int kWidth = 700, kHeight = 6, kChannels = Format::kChannels;
  std::mt19937 random(7);
  std::vector<Sample> pixels(kWidth * kHeight * kChannels);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = draw(random, i);
  const Sample fill[kChannels] = {};
  const koJXBbox2l box(3, 5, kWidth, kHeight);
  const ptrdiff_t pitch = kWidth * kChannels * sizeof(Sample);
  const auto* origin = reinterpret_cast<const uint8_t*>(pixels.data()) - box.offset.y * pitch -
                       box.offset.x * kChannels * ptrdiff_t{sizeof(Sample)};
  const kojx::transform::Source<Format> source(origin, pitch, box, fill);
  const kojx::transform::RowSums<Format> row_sums(source, box);
  for (const int row : served_rows) EXPECT_TRUE(row_sums.UnitsServe(box.offset.y + row)) << row;
  EXPECT_TRUE(row_sums.Usable());
  for (int y = 5; y < 5 + kHeight; ++y) {
    // Rows of whole numbers are always served, and so are those of floats.
    ASSERT_TRUE(row_sums.ServesRow(y)) << y;
    for (const double start : {0.0, -0.0, 0.1, -1 / 3.0, 0x1p-1030, 0x1p40 + 0.5, -0x1p45 - 0.25, 0x1p52 - 3.5}) {
      for (const auto& [begin, end] : {std::pair{3, 703}, {4, 5}, {100, 690}, {250, 251}, {3, 3}}) {
        for (int c = 0; c < kChannels; ++c) {
          double expected = start;
          for (int x = begin; x < end; ++x) expected = AddKeepingNaN(expected, 1.0 * source.At(x, y)[c]);
          const double sum = row_sums.Add(start, c, y, begin, end);
          EXPECT_EQ(std::bit_cast<uint64_t>(sum), std::bit_cast<uint64_t>(expected))
              << start << " " << begin << " to " << end << " on row " << y << ": " << sum << " for " << expected;
        }
      }
    }
  }
}

/// Runs of one value, of zeros and of the ends of the range, among whole-number noise.
template <class Sample>
auto WholeNumbers(int low, int high) {
  return [=](std::mt19937& random, size_t i) {
    const int kind = static_cast<int>(i / 97 % 4);
    return kind == 0   ? Sample{0}
           : kind == 1 ? static_cast<Sample>(i % 2 ? high : low)
                       : static_cast<Sample>(std::uniform_int_distribution<int>(low, high)(random));
  };
}

TEST(PixelSumming, RowsAddedByTheirRunningSumsRoundAsEachSampleDoes) {
  ExpectRowSumsAddAsEachSampleDoes<koJXFormat1Channel<koJXTransFormatUByte>>(WholeNumbers<uint8_t>(0, 255));
  ExpectRowSumsAddAsEachSampleDoes<koJXFormat4Channel<koJXTransFormatUShort>>(WholeNumbers<uint16_t>(0, 65535));
  ExpectRowSumsAddAsEachSampleDoes<koJXFormat4Channel<koJXTransFormatS2_14>>(WholeNumbers<int16_t>(0, 32767));
  ExpectRowSumsAddAsEachSampleDoes<koJXFormat1Channel<koJXTransFormatS2_14>>(WholeNumbers<int16_t>(-32768, 0));
  ExpectRowSumsAddAsEachSampleDoes<koJXFormat1Channel<koJXTransFormatS2_14>>(WholeNumbers<int16_t>(-40, 32767));
  ExpectRowSumsAddAsEachSampleDoes<koJXFormat4Channel<koJXTransFormatS2_14>>(WholeNumbers<int16_t>(-32768, 32767));
  // Row by row: noise of 0 to 1, of -1 to 1 in channel 1; steps of 1/8 from -4 to 0 and zeros, -0 in channels 1
  // and 3; noise of either sign with now and then a sample of 10^-6 or 10^6; noise with a NaN, an infinity or a -0
  // among it; noise with now and then one of 2^-20 to 2^-130 times as much, of either sign; and noise with one sample
  // of 10^-20 and one of -10^-20. All but the fourth are served, those of samples far finer than the rest too.
  const auto floats = [](std::mt19937& random, size_t i) {
    const size_t row = i / (700 * 4) % 6;
    const float noise = std::uniform_real_distribution<float>(0, 1)(random);
    if (row == 0) return i % 4 == 1 ? 2 * noise - 1 : noise;
    if (row == 1) {
      if (i / 37 % 3 == 0) return i % 2 ? -0.0f : 0.0f;
      return float(std::uniform_int_distribution<int>(-32, 0)(random)) / 8;
    }
    if (row == 2) return i % 101 == 0 ? 1e-6f : i % 103 == 0 ? 1e6f : i % 2 ? noise : -noise;
    if (row == 4) return i % 41 == 0 ? std::ldexp(i % 2 ? noise : -noise, -20 - int(i % 111)) : noise;
    if (row == 5) return i % 700 == 500 ? 1e-20f : i % 700 == 600 ? -1e-20f : noise;
    const float odd[] = {NAN, INFINITY, -0.0f};
    return i % 700 == 321 ? odd[i / 700 % 3] : noise;
  };
  ExpectRowSumsAddAsEachSampleDoes<koJXFormat4Channel<koJXTransFormatFloat>>(floats, {0, 1, 2, 4, 5});
  ExpectRowSumsAddAsEachSampleDoes<koJXFormat1Channel<koJXTransFormatFloat>>(
      [&](std::mt19937& random, size_t i) { return floats(random, i * 4); }, {0, 1, 2, 4, 5});
}

// A stretch of a float row may add more than 2^53 of its units where it starts from a sum of the other sign: from
// -3 x 2^31 a step of 2^-20 and six of 2^31 - 2^18 end at +3 x 2^31 - 6 x 2^18 + 2^-20, each sum exact on the way,
// yet what the stretch adds has 54 bits, and was rounded before it was added. Rows of one sign and of both.
TEST(PixelSumming, AStretchOfMoreUnitsThanADoubleHoldsAddsAsEachSampleDoes) {
  using Format = koJXFormat1Channel<koJXTransFormatFloat>;
  constexpr float kFine = 0x1p-20f, kLarge = 0x1p31f - 0x1p18f;
  const std::vector<float> rows[] = {
      {kFine, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {kFine, -kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const std::vector<float>& row : rows) {
    for (const double sign : {1.0, -1.0}) {
      std::vector<float> pixels;
      for (const float sample : row) pixels.push_back(sample == 0 ? 0 : static_cast<float>(sign * sample));
      const float fill = 0;
      const koJXBbox2l box(0, 0, static_cast<int>(pixels.size()), 1);
      const kojx::transform::Source<Format> source(pixels.data(), 0, box, &fill);
      const kojx::transform::RowSums<Format> row_sums(source, box);
      ASSERT_TRUE(row_sums.ServesRow(0));
      const double start = -sign * 0x1.8p32;
      double expected = start;
      for (const float sample : pixels) expected += sample;
      EXPECT_EQ(std::bit_cast<uint64_t>(row_sums.Add(start, 0, 0, 0, box.size.x)), std::bit_cast<uint64_t>(expected))
          << sign << " " << pixels[1];
    }
  }
}

// Float rows that the running sums in units do not serve, and the rest of a row whose sum has outgrown its unit, are
// added by the roundings of each binade that the sum meets, to the bit as each sample on its own: rows whose steps lie
// far apart, of one sign or of both, crossing powers of two back and forth; random bits, with NaNs of many payloads
// and infinities, where a NaN sum keeps its own NaN; and quarters to threes of a step of sums from 2^52 up, whose
// ties go to the even sum, from sums of either parity. The sums start on either side of 0, at the ends of a binade,
// NaN, infinite and too large for any float to move, and the stretches start and end inside blocks and cover whole
// rows, in each of four channels.
TEST(PixelSumming, RowsOfStepsFarApartOrNotFiniteAddAsEachSampleDoes) {
  using Format = koJXFormat4Channel<koJXTransFormatFloat>;
  constexpr int kWidth = 3000, kKinds = 5, kChannels = 4;
  std::mt19937_64 random(5);
  const auto significand = [&] { return float(random() >> 40 | 1) * 0x1p-24f; };
  const auto sign = [&] { return random() % 2 ? -1.0f : 1.0f; };
  const auto draw = [&](int kind) {
    switch (kind) {
      case 0:
        return std::ldexp(significand(), -int(random() % 41));
      case 1:
        return sign() * std::ldexp(significand(), -int(random() % 41));
      case 2:
        return std::bit_cast<float>(uint32_t(random()));
      case 3: {
        const float steps[] = {0.25f, 0.5f, 0.75f, 1, 1.5f, 2.5f, 3};
        return sign() * steps[random() % 7];
      }
      default:
        return sign() * std::ldexp(1 + significand(), random() % 4 == 0 ? -60 : int(random() % 3) - 1);
    }
  };
  std::vector<float> pixels(kWidth * kKinds * kChannels);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = draw(int(i / (kWidth * kChannels)));
  const float fill[kChannels] = {};
  const koJXBbox2l box(0, 0, kWidth, kKinds);
  const kojx::transform::Source<Format> source(pixels.data(), kWidth * kChannels * sizeof(float), box, fill);
  const kojx::transform::RowSums<Format> row_sums(source, box);
  const double starts[] = {0.0,        -0.0,         0.1,
                           -1 / 3.0,   0x1p-1030,    0x1p52,
                           0x1p52 + 1, 0x1p52 + 2,   0x1p53 - 1,
                           0x1p53 - 2, -0x1p52 - 1,  -0x1p53 + 2,
                           0x1p53 + 2, 0x1.8p54 + 4, 1e30,
                           -1e38,      0x1p182,      -0x1p190,
                           INFINITY,   -INFINITY,    std::bit_cast<double>(0x7ff8000000000123ull)};
  std::vector<std::pair<int, int>> stretches = {{0, kWidth}, {1, kWidth - 1}, {17, 2901}, {1000, 1001}, {5, 300}};
  for (int i = 0; i < 6; ++i) {
    const int begin = int(random() % kWidth);
    stretches.emplace_back(begin, begin + int(random() % (kWidth - begin + 1)));
  }
  for (int y = 0; y < kKinds; ++y) {
    ASSERT_TRUE(row_sums.ServesRow(y));
    for (const double start : starts) {
      for (const auto& [begin, end] : stretches) {
        for (int c = 0; c < kChannels; ++c) {
          double expected = start;
          for (int x = begin; x < end; ++x) expected = AddKeepingNaN(expected, 1.0 * source.At(x, y)[c]);
          EXPECT_EQ(std::bit_cast<uint64_t>(row_sums.Add(start, c, y, begin, end)), std::bit_cast<uint64_t>(expected))
              << "row " << y << " channel " << c << " from " << start << ", " << begin << " to " << end;
        }
      }
    }
  }
}

// A block of the binade sums is taken only where each of its partial sums lies a step inside the binade: one on the
// binade's lower edge may stand for an exact sum half a step below it, which the binade below holds. From 2^52 + 3,
// -0.5 ties to 2^52 + 2 and -2.5 then gives 2^52 - 0.5, where a block that allowed partial sums on the edge would give
// 2^52; likewise for the negative sums, and in a binade far from 1.
TEST(PixelSumming, ABinadeSumOnTheLowerEdgeOfItsBinadeAddsAsEachSampleDoes) {
  using Format = koJXFormat1Channel<koJXTransFormatFloat>;
  for (const double sign : {1.0, -1.0}) {
    for (const int exponent : {0, -70}) {
      const double scale = sign * std::ldexp(1.0, exponent);
      std::vector<float> pixels(64);
      pixels[0] = static_cast<float>(-0.5 * scale);
      pixels[1] = static_cast<float>(-2.5 * scale);
      const float fill = 0;
      const koJXBbox2l box(0, 0, 64, 1);
      const kojx::transform::Source<Format> source(pixels.data(), 0, box, &fill);
      const auto sums = kojx::transform::BinadeSums<Format>::Make(source, box);
      ASSERT_TRUE(sums);
      const double start = (0x1p52 + 3) * scale;
      double expected = start;
      for (const float sample : pixels) expected += sample;
      ASSERT_EQ(expected, (0x1p52 - 0.5) * scale);
      EXPECT_EQ(std::bit_cast<uint64_t>(sums->Add(start, 0, 0, 0, box.size.x)), std::bit_cast<uint64_t>(expected))
          << sign << " " << exponent;
    }
  }
}

// The blocks keep how far their partial sums reach in floats, which hold 2^40 + 2^16 - 1 steps only as a multiple of
// 2^17: rounded to the nearest, a block that dips that far from 2^52 + 2^40 + 2^15 + 1 steps would seem to stay above
// the binade's lower edge, and its half and quarter step would add 0 to the even sum that it meets there, giving the
// start again where adding each sample in turn, the binade below holding the half step, gives a step more; likewise
// for the negative sums, and in a binade far from 1.
TEST(PixelSumming, ABlockThatReachesPastItsBinadeByLessThanAFloatHoldsAddsAsEachSampleDoes) {
  using Format = koJXFormat1Channel<koJXTransFormatFloat>;
  for (const double sign : {1.0, -1.0}) {
    for (const int exponent : {0, -70}) {
      const double step = sign * std::ldexp(1.0, exponent - 52);
      std::vector<float> pixels(64);
      const double steps[] = {-0x1p40, -(0x1p16 - 1), 0.5, 0.25, 0x1p40, 0x1p16 - 1};
      for (size_t i = 0; i < std::size(steps); ++i) pixels[i] = static_cast<float>(steps[i] * step);
      const float fill = 0;
      const koJXBbox2l box(0, 0, 64, 1);
      const kojx::transform::Source<Format> source(pixels.data(), 0, box, &fill);
      const auto sums = kojx::transform::BinadeSums<Format>::Make(source, box);
      ASSERT_TRUE(sums);
      const double start = (0x1p52 + 0x1p40 + 0x1p15 + 1) * step;
      double expected = start;
      for (const float sample : pixels) expected += sample;
      ASSERT_EQ(expected, start + step);
      EXPECT_EQ(std::bit_cast<uint64_t>(sums->Add(start, 0, 0, 0, box.size.x)), std::bit_cast<uint64_t>(expected))
          << sign << " " << exponent;
    }
  }
}

/// Whether the sums over boxes give, for random boxes over samples that `draw(random, x, y, c)` gives, the mean that
/// adding each pixel in turn gives, bit for bit, and for how many of them they give one. `bytes` gives float sums
/// the memory of a packed table of that many bytes a sample only, as a frame too large for the other has, or 0 all
/// they want; -1 where they make none.
template <class Format, class Draw>
double ShareOfBoxesWhoseSumsGiveTheirMean(const Draw& draw, bool fill_takes_part, double bytes = 0) {
  using Sample = typename Format::Type;
  using namespace kojx::transform;
  constexpr int kWidth = 90, kHeight = 70, kChannels = Format::kChannels;
  std::mt19937 random(11);
  std::vector<Sample> pixels(kWidth * kHeight * kChannels);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < kChannels; ++c) pixels[(y * kWidth + x) * kChannels + c] = draw(random, x, y, c);
    }
  }
  Sample fill[kChannels];
  for (int c = 0; c < kChannels; ++c) fill[c] = fill_takes_part ? draw(random, 1, 0, c) : Sample{0};
  const koJXBbox2l box(3, 5, kWidth, kHeight);
  const ptrdiff_t pitch = kWidth * kChannels * sizeof(Sample);
  const auto* origin = reinterpret_cast<const uint8_t*>(pixels.data()) - box.offset.y * pitch -
                       box.offset.x * kChannels * ptrdiff_t{sizeof(Sample)};
  const Source<Format> source(origin, pitch, box, fill);
  const auto packed_bytes = static_cast<int64_t>(bytes * (kWidth + 1) * (kHeight + 1) * kChannels);
  const BoxSums<Format> sums(source, box, bytes != 0 ? packed_bytes : BoxSums<Format>::kMostBytes);
  if (!sums.Usable()) return -1;
  int given = 0;
  constexpr int kBoxes = 3000;
  for (int n = 0; n < kBoxes; ++n) {
    // Boxes on whole pixels, whose means of two values can fall on a tie of their rounding, and boxes that are not;
    // inside the input and cut by its edges.
    const bool whole = n % 2 == 0;
    const auto side = [&](int first, int64_t end) {
      const double center = std::uniform_int_distribution<int>(first - 4, int(end) + 3)(random) + (whole ? 0.5 : 0.3);
      const double half = std::uniform_int_distribution<int>(1, 60)(random) + (whole ? 0.0 : 0.37);
      return std::pair{center, half};
    };
    const auto [x, half_width] = side(box.offset.x, box.EndX());
    const auto [y, half_height] = side(box.offset.y, box.EndY());
    const pan_zoom::BoxSide columns(x, half_width, box.offset.x, box.EndX()),
        rows(y, half_height, box.offset.y, box.EndY());
    const pan_zoom::BoxArea area({half_width, half_height}, true);
    FillTerm<Format> term;
    term.weight = pan_zoom::OutsideArea(area, columns, rows);
    term.pixel = source.Fill();
    if (columns.MissesInput() || rows.MissesInput()) continue;
    const BoxCut column_cut = {columns.First(), columns.Last(), columns.Coverage(columns.First()),
                               columns.Coverage(columns.Last())};
    const BoxCut row_cut = {rows.First(), rows.Last(), rows.Coverage(rows.First()), rows.Coverage(rows.Last())};
    // A box that the counts of the samples that are not finite clear holds none.
    if (sums.AllFiniteIn(column_cut, row_cut)) {
      bool finite = true;
      for (int64_t y = rows.First(); y <= rows.Last(); ++y) {
        for (int64_t x = columns.First(); x <= columns.Last(); ++x) {
          for (int c = 0; c < kChannels; ++c) finite = finite && std::isfinite(source.At(x, y)[c]);
        }
      }
      EXPECT_TRUE(finite) << x << " " << half_width << " " << y << " " << half_height;
    }
    const std::optional<PixelOf<Format>> mean = sums.Mean(column_cut, row_cut, term, area.per_area, source);
    if (!mean) continue;
    ++given;
    const PixelOf<Format> expected = pan_zoom::BoxMean(source, area, columns, rows);
    EXPECT_EQ(std::memcmp(mean->data(), expected.data(), sizeof expected), 0)
        << x << " " << half_width << " " << y << " " << half_height << ": " << 1.0 * (*mean)[0] << " for "
        << 1.0 * expected[0];
  }
  return double(given) / kBoxes;
}

// The sums over boxes tell a box's mean from its exact sum where every sum within the bound of the rounding of adding
// its pixels one by one gives one sample, and only there: on samples of two values whose means fall on ties of their
// rounding, 0 and 1 in 8 bits and two floats a step apart, and on noise, of either sign, with steps far apart, and
// with a fill that takes part, every mean that they give is the one of adding each pixel in turn, and they give most;
// so do float sums packed into the memory of a frame too large for the others, and into less where no sample is
// below 0 or into sums of 64 bits, and sums of samples that span more bits than theirs, which round them to the bits
// that they hold.
TEST(PixelSumming, TheSumsOverBoxesGiveTheMeanThatAddingEachPixelGives) {
  using Byte = koJXFormat1Channel<koJXTransFormatUByte>;
  using Word = koJXFormat4Channel<koJXTransFormatUShort>;
  using S2_14 = koJXFormat1Channel<koJXTransFormatS2_14>;
  using Float = koJXFormat1Channel<koJXTransFormatFloat>;
  using Float4 = koJXFormat4Channel<koJXTransFormatFloat>;
  const auto checkered = [](auto low, auto high) {
    return [=](std::mt19937&, int x, int y, int) { return (x + y) % 2 ? high : low; };
  };
  const auto noise = [](auto low, auto high) {
    return [=](std::mt19937& random, int, int, int) {
      return static_cast<decltype(low)>(std::uniform_real_distribution<double>(low, high)(random));
    };
  };
  const auto far_apart = [](std::mt19937& random, int, int, int) {
    const uint64_t bits = (uint64_t(random()) << 32) | random();
    const float sample = std::ldexp(float(bits >> 40) * 0x1p-24f, -int(bits % 41));
    return (bits >> 39 & 1) != 0 ? -sample : sample;
  };
  // Steps of 2^20 up and down among noise below 2^-14, which rounds wherever the sum is near 2^20.
  const auto cancelling = [](std::mt19937& random, int x, int, int) {
    if (x % 2 == 1) return std::ldexp(std::uniform_real_distribution<float>(0, 1)(random), -14);
    return x / 2 % 2 ? 0x1p20f : -0x1p20f;
  };
  // A channel of finite random bits, which span more bits than any sums hold, and whose magnitudes pass the largest
  // float.
  const auto last_of_random_bits = [](std::mt19937& random, int, int, int c) {
    if (c < 3) return std::uniform_real_distribution<float>(0, 1)(random);
    const float bits = std::bit_cast<float>(uint32_t(random()));
    return std::isfinite(bits) ? bits : 1.0f;
  };
  for (const bool fill : {false, true}) {
    EXPECT_GE((ShareOfBoxesWhoseSumsGiveTheirMean<Byte>(checkered(uint8_t{0}, uint8_t{1}), fill)), 0);
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Byte>(noise(uint8_t{0}, uint8_t{255}), fill)), 0.9);
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Word>(noise(uint16_t{0}, uint16_t{65535}), fill)), 0.9);
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<S2_14>(noise(int16_t{-32768}, int16_t{32767}), fill)), 0.9);
    for (const int bytes : {0, 16}) {
      EXPECT_GE((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(cancelling, fill, bytes)), 0);
      EXPECT_GE((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(checkered(1.0f, std::nextafter(1.0f, 2.0f)), fill, bytes)),
                0);
      EXPECT_GE((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(checkered(0.1f, 0.3f), fill, bytes)), 0);
      EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(noise(-2.0f, 2.0f), fill, bytes)), 0.5);
      EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(far_apart, fill, bytes)), 0.5);
      EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(last_of_random_bits, fill, bytes)), 0.5);
    }
    // Two floats a step apart, whose means fall on ties, and one sample of 2^100 that leaves their last bits below the
    // sums' unit: only the allowance for those bits keeps the boxes that do not hold it from the mean of the bits that
    // the sums keep (4,962 means differ without it), and every mean from the rounded sums is left to adding.
    const auto ties_under_a_far_sample = [](std::mt19937&, int x, int y, int) {
      if (x == 0 && y == 0) return 0x1p100f;
      return (x + y) % 2 ? std::nextafter(1.0f, 2.0f) : 1.0f;
    };
    for (const int bytes : {0, 16, 12}) {
      EXPECT_GE((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(ties_under_a_far_sample, fill, bytes)), 0);
    }
    // Samples of 2^50 on the first three rows, whose magnitudes a packed entry above them rounds by far more than the
    // magnitudes of a box of steps of 2^24 up and down among samples below 2^-5 there, whose additions round: only the
    // allowance for the rounding of the packed entries keeps such a box from the mean of its exact sum (12 means
    // differ without it).
    const auto cancelling_over_large = [](std::mt19937& random, int x, int y, int) {
      if (y < 3) return 0x1p50f;
      if (x % 2 == 1) return std::ldexp(float(random() % (1 << 24)), -29);
      return x / 2 % 2 ? 0x1p24f : -0x1p24f;
    };
    for (const int bytes : {16, 14, 10}) {
      EXPECT_GE((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(cancelling_over_large, fill, bytes)), 0);
    }
    // Twelve bytes a sample hold the sums alone, of samples none of which is below 0: -0 among them, but not -1, nor
    // a NaN.
    for (const int bytes : {0, 12}) {
      EXPECT_GE((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(checkered(1.0f, std::nextafter(1.0f, 2.0f)), fill, bytes)),
                0);
      EXPECT_GE((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(checkered(-0.0f, 0x1p-20f), fill, bytes)), 0);
      EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(noise(0.0f, 2.0f), fill, bytes)), 0.9);
      const auto not_far_apart = [&](std::mt19937& random, int x, int y, int c) {
        return std::abs(far_apart(random, x, y, c));
      };
      EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(not_far_apart, fill, bytes)), 0.5);
    }
    // Samples below 0, or not finite, keep their magnitudes in 12 bytes beside sums of 64 bits, which samples 2^0 to
    // 2^-64 apart do not fit whole; 8 bytes hold sums of 64 bits alone, of samples none of which is below 0.
    const auto now_and_then_nan = [](std::mt19937& random, int, int, int) {
      return random() % 1000 == 0 ? NAN : std::uniform_real_distribution<float>(0, 1)(random);
    };
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(now_and_then_nan, fill)), 0.1);
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(noise(-2.0f, 2.0f), fill, 12)), 0.5);
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(now_and_then_nan, fill, 12)), 0.1);
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(far_apart, fill, 12)), 0.5);
    EXPECT_GE((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(checkered(-0.0f, 0x1p-20f), fill, 8)), 0);
    EXPECT_GE((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(checkered(-1.0f, -std::nextafter(1.0f, 2.0f)), fill, 12)), 0);
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(noise(0.0f, 2.0f), fill, 8)), 0.9);
    EXPECT_EQ((ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(noise(-2.0f, 2.0f), fill, 8)), -1);
    EXPECT_EQ((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(now_and_then_nan, fill, 8)), -1);
    // Where those do not fit, or their sums hold the samples only rounded, sums of 96 bits or of 64 keep the
    // magnitudes over blocks of columns, about a byte a sample more; and fewer than 2^16 samples that are not finite
    // are counted in 2 bytes a pixel, which 14 bytes hold beside sums of 64 bits and 16 beside those of 96.
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(noise(-2.0f, 2.0f), fill, 10)), 0.5);
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(far_apart, fill, 14)), 0.5);
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(far_apart, fill, 10)), 0.5);
    EXPECT_GE((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(checkered(-1.0f, -std::nextafter(1.0f, 2.0f)), fill, 10)), 0);
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(now_and_then_nan, fill, 14)), 0.1);
    const auto far_apart_now_and_then_nan = [&](std::mt19937& random, int x, int y, int c) {
      return random() % 1000 == 0 ? NAN : far_apart(random, x, y, c);
    };
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(far_apart_now_and_then_nan, fill, 16)), 0.1);
    // Where the counts over every pixel fit beside no table, those over squares of 2, 4 or 8 pixels a side tell the
    // boxes that hold none, none of whose squares holds one: noise of either sign beside the magnitudes over blocks of
    // columns, and samples far apart beside sums of 96 bits, in a sliver more than the table. Of the boxes that the
    // counts over each pixel tell, 0.12 and 0.29, those over squares tell 0.08 to 0.25.
    const auto either_sign_now_and_then_nan = [&](std::mt19937& random, int, int, int) {
      return random() % 1000 == 0 ? NAN : std::uniform_real_distribution<float>(-2, 2)(random);
    };
    for (const double bytes : {9.1, 9.5}) {
      EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(either_sign_now_and_then_nan, fill, bytes)), 0.05) << bytes;
      EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(either_sign_now_and_then_nan, fill, bytes)), 0.1) << bytes;
    }
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float>(far_apart_now_and_then_nan, fill, 13.5)), 0.1);
    // A channel whose samples span 94 bits has sums whole, but too wide for a packed table, which rounds them.
    const auto last_farther_apart = [](std::mt19937& random, int, int, int c) {
      if (c < 3) return std::uniform_real_distribution<float>(0, 1)(random);
      const uint64_t bits = (uint64_t(random()) << 32) | random();
      const float sample = std::ldexp(float(bits >> 40 | 1) * 0x1p-24f, -int(bits % 71));
      return (bits >> 39 & 1) != 0 ? -sample : sample;
    };
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(last_farther_apart, fill)), 0.5);
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(last_farther_apart, fill, 16)), 0.5);
    EXPECT_GT((ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(last_farther_apart, fill, 12)), 0.5);
  }
}

// Boxes of one line, which share their rows, may add their pixels side by side, taking turns at each pixel, where no
// addition meets a NaN: each gives, to the bit, what adding its own pixels in turn gives, for every count of boxes
// taken together, boxes of one and two columns and boxes cut by the input's edges among them, with a fill and without.
// Steps of 2^20 up and down among samples far apart and below 2^-14 round wherever the sum is near 2^20, so that a
// mean depends on the order of the additions.
template <class Format, int kMost>
void ExpectBoxesSideBySideToGiveWhatEachGivesAlone() {
  using namespace kojx::transform;
  using Sample = typename Format::Type;
  constexpr int kWidth = 90, kHeight = 70, kChannels = Format::kChannels;
  std::mt19937_64 random(12);
  const auto far_apart = [&] {
    const uint64_t bits = random();
    const float sample = std::ldexp(float(bits >> 40) * 0x1p-24f, -int(bits % 41));
    return (bits >> 39 & 1) != 0 ? -sample : sample;
  };
  std::vector<Sample> pixels(kWidth * kHeight * kChannels);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const size_t x = i / kChannels % kWidth;
    pixels[i] = x % 2 == 1 ? std::ldexp(far_apart(), -14) : x / 2 % 2 ? 0x1p20f : -0x1p20f;
  }
  Sample fill[kChannels];
  for (Sample& sample : fill) sample = far_apart();
  const koJXBbox2l box(3, 5, kWidth, kHeight);
  const ptrdiff_t pitch = kWidth * kChannels * sizeof(Sample);
  const auto* origin = reinterpret_cast<const uint8_t*>(pixels.data()) - box.offset.y * pitch -
                       box.offset.x * kChannels * ptrdiff_t{sizeof(Sample)};
  const Source<Format> source(origin, pitch, box, fill);
  const auto check = [&]<int kBoxes>(std::integral_constant<int, kBoxes>) {
    for (int n = 0; n < 40; ++n) {
      const double half_width = std::uniform_int_distribution<int>(0, 30)(random) + (n % 2 ? 0.5 : 0.37);
      const double half_height = std::uniform_int_distribution<int>(1, 40)(random) + (n % 3 ? 0.5 : 0.21);
      const pan_zoom::BoxArea area({half_width, half_height}, n % 4 != 0);
      const double y = std::uniform_real_distribution<double>(box.offset.y - 10, box.EndY() + 10)(random);
      const pan_zoom::BoxSide rows(y, half_height, box.offset.y, box.EndY());
      std::array<pan_zoom::BoxSide, kBoxes> columns;
      for (pan_zoom::BoxSide& side : columns) {
        const double x = std::uniform_real_distribution<double>(box.offset.x - 10, box.EndX() + 10)(random);
        side = pan_zoom::BoxSide(x, half_width, box.offset.x, box.EndX());
      }
      if (rows.MissesInput() ||
          std::any_of(columns.begin(), columns.end(), [](const auto& c) { return c.MissesInput(); }))
        continue;
      std::array<PixelOf<Format>, kBoxes> means;
      pan_zoom::BoxMeansSideBySide<Format, kBoxes>(source, area, rows, columns.data(), means.data());
      for (int b = 0; b < kBoxes; ++b) {
        const PixelOf<Format> expected = pan_zoom::BoxMean(source, area, columns[b], rows);
        EXPECT_EQ(std::memcmp(means[b].data(), expected.data(), sizeof expected), 0)
            << kBoxes << " boxes, " << b << ": " << columns[b].First() << " to " << columns[b].Last() << ", "
            << 1.0 * means[b][0] << " for " << 1.0 * expected[0];
      }
    }
  };
  [&]<int... kCounts>(std::integer_sequence<int, kCounts...>) {
    (check(std::integral_constant<int, kCounts + 1>()), ...);
  }
  (std::make_integer_sequence<int, kMost>());
}

TEST(PixelSumming, BoxesAddedSideBySideGiveWhatEachGivesAlone) {
  ExpectBoxesSideBySideToGiveWhatEachGivesAlone<koJXFormat1Channel<koJXTransFormatFloat>, 8>();
  ExpectBoxesSideBySideToGiveWhatEachGivesAlone<koJXFormat4Channel<koJXTransFormatFloat>, 4>();
}

// A box that begins where the input ends holds no column of it, and its first column is the one past the input's last:
// adding its pixels side by side reads nothing there, which may lie past the frame's memory or hold a NaN.
TEST(PixelSumming, BoxesAddedSideBySideReadNothingPastTheInput) {
  using namespace kojx::transform;
  using Format = koJXFormat1Channel<koJXTransFormatFloat>;
  constexpr int kWidth = 8, kHeight = 6, kPitch = 11;
  std::vector<float> pixels(kPitch * kHeight, std::numeric_limits<float>::quiet_NaN());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) pixels[y * kPitch + x] = float(x + 1) * (y % 2 ? 0.25f : -0.5f);
  }
  const koJXBbox2l box(0, 0, kWidth, kHeight);
  const float fill[1] = {3.0f};
  const Source<Format> source(reinterpret_cast<const uint8_t*>(pixels.data()), kPitch * sizeof(float), box, fill);
  constexpr double kHalfWidth = 1.5;
  const pan_zoom::BoxSide rows(3, 2.5, box.offset.y, box.EndY());
  const std::array<pan_zoom::BoxSide, 2> columns = {
      pan_zoom::BoxSide(box.EndX() - 0.5 + kHalfWidth, kHalfWidth, box.offset.x, box.EndX()),
      pan_zoom::BoxSide(4, kHalfWidth, box.offset.x, box.EndX())};
  ASSERT_FALSE(columns[0].MissesInput());
  for (const bool finite_fill : {false, true}) {
    const pan_zoom::BoxArea area({kHalfWidth, 2.5}, finite_fill);
    std::array<PixelOf<Format>, 2> means;
    pan_zoom::BoxMeansSideBySide<Format, 2>(source, area, rows, columns.data(), means.data());
    for (int b = 0; b < 2; ++b) {
      const PixelOf<Format> expected = pan_zoom::BoxMean(source, area, columns[b], rows);
      EXPECT_EQ(std::memcmp(means[b].data(), expected.data(), sizeof expected), 0)
          << b << (finite_fill ? " with a fill: " : ": ") << means[b][0] << " for " << expected[0];
    }
    const PixelOf<Format> alone = pan_zoom::FiniteBoxMean(source, area, columns[0], rows);
    const PixelOf<Format> expected = pan_zoom::BoxMean(source, area, columns[0], rows);
    EXPECT_EQ(std::memcmp(alone.data(), expected.data(), sizeof expected), 0) << alone[0] << " for " << expected[0];
  }
}

/// What BoxesWithSamplesThatAreNotFiniteGiveTheMeanOfTheirRows met.
struct NotFiniteBoxes {
  int mixed = 0;  ///< Boxes that held a sample that is not finite in some channels but not all.
  int open = 0;   ///< Channels of those that held none, whose means the sums over boxes left undecided.
};

/// Whether LongBoxMean gives what RowByRowMean gives, bit for bit, for boxes of a float input of samples of both signs
/// far apart with a few that are not finite (NaNs of several payloads and signs, quiet and signalling, and infinities
/// of both signs), in every channel of their pixels or in one, on rows and columns where the boxes' edges fall: a box
/// whose edge is a whole pixel has a last column and row at a weight of 0, where such a sample gives a NaN. With
/// `cancelling`, the samples of each group of four columns from the first are a small one, one of 2^30 and more, its
/// negative and a small one, so that a box of whole groups (and the column at a weight of 0 after them) sums to far
/// below its magnitudes, whose rounding the sums over boxes cannot bound, and each of its channels that holds no sample
/// that is not finite is added on its own, where the large ones hide the last bits of the small ones in every order of
/// additions but the box's.
template <class Format>
NotFiniteBoxes BoxesWithSamplesThatAreNotFiniteGiveTheMeanOfTheirRows(bool every_channel, bool finite_fill,
                                                                      bool cancelling = false) {
  using namespace kojx::transform;
  constexpr int kWidth = 97, kHeight = 61, kChannels = Format::kChannels;
  const float odd[] = {std::bit_cast<float>(0x7fc01234u), std::bit_cast<float>(0xffc04321u), INFINITY, -INFINITY,
                       std::bit_cast<float>(0x7f800001u)};
  std::mt19937 random(5);
  std::vector<float> pixels(kWidth * kHeight * kChannels);
  for (float& sample : pixels) {
    const uint64_t bits = (uint64_t(random()) << 32) | random();
    const float magnitude = std::ldexp(float(bits >> 40) * 0x1p-24f, -int(bits % 41));
    sample = (bits >> 39 & 1) != 0 ? -magnitude : magnitude;
  }
  if (cancelling) {
    for (size_t i = 0; i < pixels.size(); ++i) {
      const size_t x = i / kChannels % kWidth;
      if (x % 4 == 1) pixels[i] = std::ldexp(1 + float(random() >> 9) * 0x1p-23f, 30) * (random() % 2 ? 1 : -1);
      if (x % 4 == 2) pixels[i] = -pixels[i - kChannels];
    }
  }
  for (int i = 0; i < 40; ++i) {
    // On every eighth column or row of the input, where the edges of the boxes below fall.
    const int x = i % 3 == 1 ? int(random() % kWidth) : int(random() % (kWidth / 8 + 1)) * 8;
    const int y = i % 3 == 0 ? int(random() % kHeight) : int(random() % (kHeight / 8 + 1)) * 8;
    for (int c = 0; c < kChannels; ++c) {
      if (every_channel || c == i % kChannels) pixels[(y * kWidth + x) * kChannels + c] = odd[(i + c) % 5];
    }
  }
  float fill[kChannels];
  for (int c = 0; c < kChannels; ++c) fill[c] = !finite_fill && c == kChannels - 1 ? odd[0] : 0.25f * float(c + 1);
  const koJXBbox2l box(3, 5, kWidth, kHeight);
  const ptrdiff_t pitch = kWidth * kChannels * sizeof(float);
  const auto* origin = reinterpret_cast<const uint8_t*>(pixels.data()) - box.offset.y * pitch -
                       box.offset.x * kChannels * ptrdiff_t{sizeof(float)};
  const Source<Format> source(origin, pitch, box, fill);
  const RowSums<Format> row_sums(source, box);
  NotFiniteBoxes met;
  for (int n = 0; n < 3000; ++n) {
    // Edges on every eighth pixel, and edges inside pixels; inside the input and cut by its edges.
    const bool whole = n % 4 != 3;
    const auto side = [&](int first, int64_t end, int shortest) {
      const double center = whole ? first + 8 * std::uniform_int_distribution<int>(-1, int(end - first) / 8 + 1)(random)
                                  : std::uniform_int_distribution<int>(first - 4, int(end) + 3)(random) + 0.3;
      const double half = whole ? 4 * std::uniform_int_distribution<int>(shortest, 12)(random)
                                : std::uniform_int_distribution<int>(shortest * 4, 50)(random) + 0.37;
      return std::pair{center - 0.5, half};
    };
    const auto [x, half_width] = side(box.offset.x, box.EndX(), 3);
    const auto [y, half_height] = side(box.offset.y, box.EndY(), 1);
    const pan_zoom::BoxSide columns(x, half_width, box.offset.x, box.EndX()),
        rows(y, half_height, box.offset.y, box.EndY());
    if (columns.MissesInput() || rows.MissesInput() || !pan_zoom::WantsRowSums<Format>(columns)) continue;
    const pan_zoom::BoxArea area({half_width, half_height}, finite_fill);
    const PixelOf<Format> mean = pan_zoom::LongBoxMean(source, area, columns, rows, row_sums);
    const PixelOf<Format> expected = pan_zoom::RowByRowMean(source, area, columns, rows, row_sums);
    unsigned finite = 0;
    for (int c = 0; c < kChannels; ++c) finite |= std::isfinite(expected[c]) ? 1u << c : 0;
    if (finite != 0 && finite != (1u << kChannels) - 1) {
      ++met.mixed;
      if (const BoxSums<Format>* boxes = row_sums.Boxes(); boxes && finite_fill) {
        FillTerm<Format> fill;
        fill.weight = pan_zoom::OutsideArea(area, columns, rows);
        fill.pixel = source.Fill();
        PixelOf<Format> told;
        met.open += std::popcount(boxes->ChannelMeans(pan_zoom::CutOf(columns), pan_zoom::CutOf(rows), fill,
                                                      area.per_area, source, finite, told));
      }
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' build orders the operands of some additions otherwise, and a sum of two NaNs keeps the payload
    // of one of them: there a NaN stands for any NaN, and only the release build's payloads are held.
    for (int c = 0; c < kChannels; ++c) {
      EXPECT_TRUE(std::isnan(mean[c]) ? std::isnan(expected[c])
                                      : std::bit_cast<uint32_t>(mean[c]) == std::bit_cast<uint32_t>(expected[c]))
          << x << " " << half_width << " " << y << " " << half_height << ", channel " << c << ": "
          << std::bit_cast<uint32_t>(mean[c]) << " for " << std::bit_cast<uint32_t>(expected[c]);
    }
#else
    EXPECT_EQ(std::memcmp(mean.data(), expected.data(), sizeof expected), 0)
        << x << " " << half_width << " " << y << " " << half_height << ": " << std::bit_cast<uint32_t>(mean[0])
        << " for " << std::bit_cast<uint32_t>(expected[0]);
#endif
  }
  return met;
}

// A box that holds samples that are not finite takes its mean from those samples alone, each at its weight, which
// makes one at a weight of 0 a NaN, and the mean of each channel that holds none apart; a box that holds none in a
// frame with others adds its pixels as it would in a frame without them: each gives what adding its rows gives. The
// channels that hold none are told by the sums over boxes on noise, and on samples that cancel, whose sums leave them
// open, are added each on its own.
TEST(PixelSumming, BoxesThatHoldSamplesThatAreNotFiniteGiveWhatAddingTheirRowsGives) {
  for (const bool cancelling : {false, true}) {
    for (const bool finite_fill : {true, false}) {
      for (const bool every_channel : {true, false}) {
        SCOPED_TRACE(testing::Message() << (cancelling ? "cancelling, " : "") << (finite_fill ? "finite fill, " : "")
                                        << (every_channel ? "every channel" : "one channel"));
        BoxesWithSamplesThatAreNotFiniteGiveTheMeanOfTheirRows<koJXFormat1Channel<koJXTransFormatFloat>>(
            every_channel, finite_fill, cancelling);
        const NotFiniteBoxes met =
            BoxesWithSamplesThatAreNotFiniteGiveTheMeanOfTheirRows<koJXFormat4Channel<koJXTransFormatFloat>>(
                every_channel, finite_fill, cancelling);
        if (!every_channel) {
          EXPECT_GT(met.mixed, 100);
          if (cancelling && finite_fill) {
            EXPECT_GT(met.open, 500);
          }
        }
      }
    }
  }
}

// A thread that treats denormals as zero, as loading the library makes the loading thread do, adds a subnormal sample
// as a zero of its sign, so the exact sums, which count it, would give another mean where a box holds little else: -0
// where adding gives 0 over a box of -0 and subnormals, and another float where subnormals lie among samples near the
// smallest normal one. The sums allow each subnormal sample the smallest normal float, which leaves no mean to a
// channel whose samples are all that small, and an input with such a channel has none; one that holds -0 and such
// normals alone, or subnormals among larger samples, in one channel or all, takes from them the means that adding
// gives, on a thread that treats denormals as zero and on one that keeps them.
TEST(PixelSumming, TheSumsOverBoxesGiveTheMeanThatAddingEachPixelGivesWhereDenormalsAreZero) {
  using Float4 = koJXFormat4Channel<koJXTransFormatFloat>;
  const unsigned mode = _mm_getcsr();
  // Noise in the first channel; -0 and normals near the smallest on a checker in the second; -0, subnormals of either
  // sign and those normals in the third; -0 and positive subnormals in the fourth; or without the subnormals, normals
  // near the smallest of their sign in their place.
  const auto tiny = [](bool subnormals) {
    return [=](std::mt19937& random, int x, int y, int c) {
      if (c == 0) return std::uniform_real_distribution<float>(0, 1)(random);
      // From its bits, which a thread that flushes denormal results to zero would not compute.
      const auto subnormal = std::bit_cast<float>(uint32_t(random() % 0x7fffff + 1));
      const float near_normal = std::ldexp(1 + float(random() % 8) / 8, -126);
      const float small = subnormals ? subnormal : near_normal;
      const bool negative = random() % 2 != 0;
      switch (c == 1 ? (x + y) % 2 * 2 : c == 2 ? int(random() % 3) : int(random() % 2)) {
        case 0:
          return c == 3 && negative ? small : -0.0f;
        case 1:
          return negative ? -small : small;
        default:
          return near_normal;
      }
    };
  };
  // Noise of either sign, a few samples of which, in the last channel or in every one, are subnormal of either sign.
  const auto among_noise = [](bool every_channel) {
    return [=](std::mt19937& random, int, int, int c) {
      const float sample = std::uniform_real_distribution<float>(-2, 2)(random);
      if ((!every_channel && c != 3) || random() % 20 != 0) return sample;
      return std::bit_cast<float>(uint32_t(random() % 0x7fffff + 1) | (random() % 2 ? 0x80000000u : 0));
    };
  };
  for (const bool denormals_are_zero : {true, false}) {
    if (denormals_are_zero) {
      koJXEnableFTZAndDAZModesIfSupported();
    } else {
      _mm_setcsr(mode & ~0x8040u);
    }
    for (const bool fill : {false, true}) {
      SCOPED_TRACE(testing::Message() << (denormals_are_zero ? "denormals are zero, " : "") << "fill " << fill);
      for (const int bytes : {0, 16}) {
        EXPECT_EQ(ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(tiny(true), fill, bytes), -1) << bytes;
        EXPECT_GT(ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(tiny(false), fill, bytes), 0.5) << bytes;
      }
      for (const int bytes : {0, 16, 12}) {
        for (const bool every_channel : {false, true}) {
          EXPECT_GT(ShareOfBoxesWhoseSumsGiveTheirMean<Float4>(among_noise(every_channel), fill, bytes), 0.5)
              << bytes << " " << every_channel;
        }
      }
    }
    _mm_setcsr(mode);
  }
}

// The lines of a run share their pixels where each box holds the input's whole height and gives the mean alone; a box
// that also holds the height but covers less than an input pixel mixes in a point sample of its own row (types 5 and
// 6), so that each such line has pixels of its own. Each line of a run of two lines, both of whose boxes hold the
// height, is the line that a run of that line alone gives, at box areas of 1.47, 0.74 and 0.18 input pixels.
TEST(PixelSumming, LinesWhoseBoxesHoldTheHeightAreTheLinesThatEachGivesAlone) {
  for (const _hmwUID& format : {OXELUID_MONO_FLOAT, OXELUID_RGBA_S2_14}) {
    const Frame in = Frame::Noise(format, 4, 59, 5);
    for (const double scale_x : {1000.0, 2000.0, 8000.0}) {
      for (const koJXInterpolationType type :
           Types(koJXInterpolationPixelSummingBilinear, koJXInterpolationPixelSumming)) {
        const auto run = [&](int first_line, int lines) {
          koJXPanZoomTransform effect;
          SetUpTransform(effect, {.xx = scale_x, .yy = 1 / 30.0, .y_shift = -double(first_line)}, type);
          effect.SetFilteringLevel(12);
          return RunTransform(effect, in, {300, lines});
        };
        const Frame both = run(0, 2);
        for (int y = 0; y < 2; ++y) {
          EXPECT_TRUE(both.Row(y) == run(y, 1).Row()) << scale_x << " " << int(type) << " " << y;
        }
        // Below a pixel, only type 7 gives the mean alone, which the two lines share.
        const bool mean_alone = scale_x == 1000 || type == koJXInterpolationPixelSumming;
        EXPECT_EQ(both.Row(0) == both.Row(1), mean_alone) << scale_x << " " << int(type);
      }
    }
  }
}

// The blocks that the sums keep for each binade, and the table of binades of each row and channel that a sum meets,
// stay within 16 bytes a sample in all, past which the sums are added one sample at a time: on rows of 64 samples
// whose steps lie far apart, the tables alone took 50 bytes a sample when every row's sum met a binade.
TEST(PixelSumming, TheBinadesOfShortRowsKeepTo16BytesASample) {
  using Format = koJXFormat1Channel<koJXTransFormatFloat>;
  constexpr int kWidth = 64, kHeight = 16384;
  std::mt19937_64 random(7);
  std::vector<float> pixels(size_t{kWidth} * kHeight);
  for (float& pixel : pixels) pixel = std::ldexp(float(random() >> 40 | 1) * 0x1p-24f, -int(random() % 41));
  const float fill[1] = {};
  const koJXBbox2l box(0, 0, kWidth, kHeight);
  const kojx::transform::Source<Format> source(pixels.data(), kWidth * sizeof(float), box, fill);
  const kojx::transform::RowSums<Format> row_sums(source, box);
  static_cast<void>(jxtest::PeakMemorySinceLastAsked());
  const int64_t before = jxtest::PeakMemorySinceLastAsked();
  int differ = 0;
  for (int y = 0; y < kHeight; ++y) {
    ASSERT_TRUE(row_sums.ServesRow(y));
    double expected = 1.5;
    for (int x = 0; x < kWidth; ++x) expected += pixels[size_t{kWidth} * y + x];
    differ += std::bit_cast<uint64_t>(row_sums.Add(1.5, 0, y, 0, kWidth)) != std::bit_cast<uint64_t>(expected);
  }
  const int64_t peak = jxtest::PeakMemorySinceLastAsked();
  EXPECT_EQ(differ, 0);
  if (before == 0 || peak == 0) GTEST_SKIP() << "The system does not tell the memory that a process holds";
  // 16 MB for the blocks and tables, and room for what the sanitizers keep beside each of them (21 MB in all there).
  EXPECT_LT(peak - before, 24 * int64_t{kWidth} * kHeight / 1024);
}

// A sample far finer than the rest of its row, which the running sums count as 0, is passed over only where it changes
// no sum that it meets: where the sums move away from 0 and it is below half the step between the doubles on either
// side of each, which below a power of two is half the step above. At the edge of that: samples of either sign of
// 2^-56 to 1.5 x 2^-53 times a sum of a power of two, some of them subnormal, which the sum meets after zeros, after
// steps that take it to the power of two, or after steps of the other sign that take it near 0, on rows that rise or
// fall, and stretches that end at the sample, where nothing after it hides what it did, or at the end of the row.
TEST(PixelSumming, ASampleFarFinerThanItsRowIsPassedOverOnlyWhereItChangesNoSum) {
  using Format = koJXFormat1Channel<koJXTransFormatFloat>;
  constexpr int kWidth = 96, kLead = 10, kLone = 30;
  std::mt19937 random(11);
  std::vector<float> pixels(kWidth);
  const float fill = 0;
  const koJXBbox2l box(0, 0, kWidth, 1);
  const kojx::transform::Source<Format> source(pixels.data(), 0, box, &fill);
  enum Lead { kZeros, kSteps, kTowardZero };
  for (const Lead lead : {kZeros, kSteps, kTowardZero}) {
    for (const int power : {-94, -70, -30, 0}) {
      for (const float row_sign : {1.0f, -1.0f}) {
        for (const double start_sign : {1.0, -1.0}) {
          if ((lead != kZeros && power != 0) || (lead == kTowardZero && start_sign == row_sign)) continue;
          // Steps of 2^-8, with 16 of 2^-6 or zeros from kLead on.
          for (float& sample : pixels) sample = row_sign * float(std::uniform_int_distribution(1, 256)(random)) / 256;
          for (int x = kLead; x < kLone && lead != kTowardZero; ++x) {
            pixels[x] = lead == kSteps && x < kLead + 16 ? row_sign * 0x1p-6f : 0.0f;
          }
          // The sum that meets the fine sample.
          double start = start_sign * (lead == kSteps ? 0.75 : std::ldexp(1.0, power));
          int meets = power;
          if (lead == kTowardZero) {
            start = -row_sign * 0x1p-20;
            for (int x = kLead; x < kLone; ++x) start -= pixels[x];
            meets = -20;
          }
          for (const int below : {56, 55, 54, 53}) {
            for (const float significand : {1.0f, 1.5f, 2.0f - 0x1p-23f}) {
              for (const float sign : {1.0f, -1.0f}) {
                const float lone = sign * std::ldexp(significand, meets - below);
                if (lone == 0 || std::ldexp(double{lone}, below - meets) != sign * significand) continue;
                pixels[kLone] = lone;
                const kojx::transform::RowSums<Format> row_sums(source, box);
                ASSERT_TRUE(row_sums.ServesRow(0));
                for (const auto& [begin, end] : {std::pair{kLead, kLone + 1}, {kLead, kWidth}, {kLone, kWidth}}) {
                  double expected = start;
                  for (int x = begin; x < end; ++x) expected += pixels[x];
                  EXPECT_EQ(std::bit_cast<uint64_t>(row_sums.Add(start, 0, 0, begin, end)),
                            std::bit_cast<uint64_t>(expected))
                      << start << " from " << begin << " to " << end << " over " << row_sign << " with " << lone;
                }
              }
            }
          }
        }
      }
    }
  }
}

// The running sums of the input take 2 bytes for each of its 8-bit samples here, 3.2 MB, where they took 4, and the
// sums over boxes that the pan-and-zoom runs make with them 4, 6.4 MB, which only footprints that cover each pixel many
// times over win back: a plain downscale by 20, whose footprints are 20 pixels wide but barely overlap, makes neither,
// and a level that makes them 11 times as wide gives the same bytes where that memory cannot be had.
TEST(PixelSumming, RunningSumsAreMadeOnlyWhereTheyPayAndCanBeDoneWithout) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 2000, 200);
  constexpr size_t kSumsBytes = 2001 * 200 * 4 * 2, kBoxSumsBytes = 2001 * 201 * 4 * 4;
  const auto scaled = [&](double level, size_t refused_from, size_t& largest) {
    koJXPanZoomTransform effect;
    SetUpTransform(effect, Mapping::Scale(1 / 20.0), kSumming);
    effect.SetFilteringLevel(level);
    const LargeAllocations allocations(refused_from);
    Frame out = RunTransform(effect, in, {100, 10});
    largest = allocations.Largest();
    return out;
  };
  size_t largest = 0;
  scaled(0, SIZE_MAX, largest);
  EXPECT_LT(largest, kSumsBytes / 2);
  const Frame with_sums = scaled(20, SIZE_MAX, largest);
  EXPECT_GE(largest, kSumsBytes);
  EXPECT_LE(largest, kBoxSumsBytes);
  EXPECT_EQ(scaled(20, kSumsBytes / 2, largest), with_sums);
}

// A box's mean needs the sums over boxes of every channel. On a 1000 x 400 RGBA float frame of noise scaled by 1/20 at
// level 20, whose sums over boxes take 16 bytes a sample for the sums, the largest block, and 8 for the magnitudes, 38
// MB in all (up to 512 MiB on larger frames), one sample of 2^100, or of -2^-110 in another channel, spans more bits
// than the sums hold, and a subnormal sample is added as a zero on a thread that treats denormals as zero: the sums
// are made all the same, in units that cut the lowest bits off, or that allow for the subnormal, and give the bytes of
// a run that cannot have their memory. A channel whose samples all lie near 2^-120, one of them subnormal, leaves no
// mean to them, and they are not made.
TEST(PixelSumming, SumsOverBoxesAreMadeWhereTheyCanTellAMean) {
  constexpr int kWidth = 1000, kHeight = 400;
  constexpr size_t kBoxSumsBytes = size_t{kWidth + 1} * (kHeight + 1) * 4 * 16;
  const auto scaled = [](const Frame& in, size_t refused_from, size_t& largest) {
    koJXPanZoomTransform effect;
    SetUpTransform(effect, Mapping::Scale(1 / 20.0), kSumming);
    effect.SetFilteringLevel(20);
    const LargeAllocations allocations(refused_from);
    Frame out = RunTransform(effect, in, {kWidth / 20, kHeight / 20});
    largest = allocations.Largest();
    return out;
  };
  const float subnormal = std::bit_cast<float>(uint32_t{0x80001234});
  const struct {
    int channel;
    float sample;  ///< Put in at one pixel; +0 puts in nothing.
    bool tiny;     ///< Whether the channel's other samples lie near 2^-120.
  } cases[] = {
      {0, 0, false}, {0, 0x1p100f, false}, {3, -0x1p-110f, false}, {1, subnormal, false}, {2, subnormal, true}};
  for (const auto& [channel, sample, tiny] : cases) {
    Frame in = Frame::Noise(OXELUID_RGBA_FLOAT, kWidth, kHeight, 3);
    if (tiny) {
      std::mt19937 random(4);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
          in.At<float>(x, y)[channel] = std::bit_cast<float>(uint32_t(7u << 23 | random() >> 9));
      }
    }
    // A thread that treats denormals as zero, as this one may, takes the subnormal sample for 0.
    if (std::bit_cast<uint32_t>(sample) != 0) in.At<float>(kWidth / 2, kHeight / 2)[channel] = sample;
    size_t largest = 0;
    const Frame out = scaled(in, SIZE_MAX, largest);
    if (tiny) {
      EXPECT_LT(largest, kBoxSumsBytes) << channel;
    } else {
      EXPECT_GE(largest, kBoxSumsBytes) << channel << " " << std::bit_cast<uint32_t>(sample);
    }
    EXPECT_EQ(scaled(in, kBoxSumsBytes, largest), out) << channel << " " << std::bit_cast<uint32_t>(sample);
  }
}

TEST(PanZoom, NearestLinesRoundHalvesAwayFromZero) {
  const Frame in = Frame::FromRow(OXELUID_MONO_RAW_8, {10, 20, 30});
  EXPECT_EQ(Zoomed(in, Mapping::Shift(0.5, 0), kNearest, {4, 1}).Row(), Samples(0, 20, 30, 0));
}

TEST(PanZoomTwoPass, MirrorsOnlyMovePixels) {
  // A tall frame has more source rows than a band keeps at once, taken downwards or, mirrored, upwards.
  for (const _hmwUID& format : {OXELUID_BGRA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}) {
    for (const int height : {11, 150}) {
      for (const bool upside_down : {true, false}) {
        const Frame in = Frame::Noise(format, 19, height);
        Frame expected = in.Blank();
        expected.Paint([&](int x, int y) { return in.Pixel(18 - x, upside_down ? height - 1 - y : y); });
        const Mapping mirror = {-1, 0, 18, 0, upside_down ? -1.0 : 1.0, upside_down ? height - 1.0 : 0.0};
        for (const auto type : kTwoPassTypes) {
          EXPECT_TRUE(SamePixels(Zoomed(in, mirror, type), expected))
              << FormatName(format) << " height " << height << (upside_down ? " upside down" : "") << " type " << type;
        }
      }
    }
  }
}

// Every filter reproduces a ramp, so each sample must be the ramp's value where it came from.
TEST(PanZoomTwoPass, EverySampleComesFromItsPlace) {
  const auto ramp = [](int sample, double x, double y) { return 20 + 10 * sample + (sample % 2 ? 3 : 2) * x + y; };
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_YCC_422_16, OXELUID_CbYCrYA_24,
                                OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrYA_FLOAT, OXELUID_CbYCrY_16_SF_TFF}) {
    const auto painted = [&](const Mapping& m) {
      Frame frame(format, 45, 40);
      const int chroma = frame.SamplesPerPixel() == 4 ? -1 : format == OXELUID_YCC_422_16;
      frame.Paint([&](int x, int y) {
        std::vector<double> pixel(frame.Pixel(0, 0).size());
        for (int i = 0; i < std::ssize(pixel); ++i) {
          const int cr = i == chroma && x % 2;
          pixel[i] =
              oxelClamp(std::round(ramp(i + 3 * cr, (x - cr - m.x_shift) / m.xx, (y - m.y_shift) / m.yy)), 0, 255);
        }
        return pixel;
      });
      return frame;
    };
    for (const Path path : kBothPaths) {
      for (const Mapping& m : {Mapping{2.3, 0, -28, 0, 1.7, -15}, Mapping{-1.6, 0, 57, 0, -0.6, 31.3},
                               Mapping{-0.55, 0, 34, 0, 1, 0.4}, Mapping{0.7, 0, 6.3, 0, 0.5, 10}}) {
        for (const auto type : kTwoPassTypes) {
          EXPECT_TRUE(SamePixelsInside({16, 15, 12, 10}, Zoomed(painted({}), m, type), painted(m),
                                       type == kNearest ? 2.6 : 1.6))
              << FormatName(format) << " type " << type << " scale " << m.xx;
        }
      }
    }
  }
}

TEST(PanZoomTwoPass, EachPathRoundsInItsOwnWay) {
  // A quarter of the way from 0 to 3, between 1 and 3, is 17.25 / 32. Cutting each term to 1/32 makes that 15 / 32.
  const int steps[] = {1, 0, 3, 3};
  Frame rows(OXELUID_RGBA_RAW_32, 5, 4);
  rows.Paint([&](int, int y) { return Samples::Repeated(steps[y], 4); });
  Frame columns(OXELUID_CbYCrY_16, 12, 1);
  columns.Paint([&](int x, int) { return Samples(128, steps[(x + 1) % 4]); });
  Frame halves(OXELUID_RGBA_S2_14, 3, 2);
  halves.Fill({1, 1, 1, 1}, {0, 0, 3, 1});

  for (const Path path : kBothPaths) {
    const Frame cubic = Zoomed(rows, Mapping::Shift(0, -0.25), kCatmullRom);
    EXPECT_EQ(Samples(cubic.Sample(3, 1), cubic.Sample(4, 1)), Samples(path.scalar, 1));
    EXPECT_EQ(Zoomed(columns, Mapping::Shift(-0.25, 0), kCatmullRom).Pixel(4), Samples(128, path.scalar));

    const Frame tie = Zoomed(halves, Mapping::Shift(0, -0.5), kLinear);
    EXPECT_EQ(Samples(tie.Sample(1, 0), tie.Sample(2, 0)), Samples(path.scalar, 1));
    const Frame edge =
        Zoomed(Frame::Solid(OXELUID_RGBA_RAW_32, 4, 1, {253, 255, 0, 0}), Mapping::Shift(0.5, 0), kLinear);
    EXPECT_EQ(edge.Pixel(0), Samples(126 + path.scalar, 128, 0, 0));
    const Frame two = Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 1, 254, 9, 1, 2, 255, 9});
    EXPECT_EQ(Zoomed(two, {0.5, 0, -0.25}, kLinear, {1, 1}).Row(), Samples(path.scalar, 2, 254 + path.scalar, 9));
  }
}

TEST(PanZoomTwoPass, NearestAveragesTheChromaOfAnOddPixelAndBorrowsACutCr) {
  const Frame in = Frame::FromRow(OXELUID_CbYCrY_16, {10, 1, 50, 2, 13, 3, 60, 4, 20, 5});
  EXPECT_EQ(Zoomed(in, Mapping::Shift(-1, 0), kNearest, {4, 1}).Row(), Samples(12, 2, 55, 3, 17, 4, 60, 5));
}

// A pixel-summing box that holds the input's whole width but not its height has a mean for its line, which added each
// pixel under it: on a 250 x 3000 float frame at level 3,000, whose boxes are some 1,500 rows high, 2.7 s for a column
// of 3,000 lines against 0.33 s where the boxes are 4 columns narrower than the frame, whose rows the running sums add.
// It adds its rows by them too now. Processor time, the two in turn.
TEST(PanZoom, ABoxThatHoldsTheWholeWidthCostsWhatANarrowerOneDoes) {
  constexpr int kWidth = 250, kHeight = 3000;
  constexpr double kLevel = 3000, kReach = 0.5 + 0.25 * kLevel;
  const Frame in = Frame::Noise(OXELUID_MONO_FLOAT, kWidth, kHeight, 1);
  const auto run = [&](double half_width) {
    return [&, half_width] {
      koJXPanZoomTransform effect;
      // Output column 0 maps to the frame's middle, and a box reaches `half_width` input pixels to either side.
      const double scale = kReach / half_width;
      SetUpTransform(effect, {scale, 0, -scale * (kWidth - 1) / 2.0, 0, 1, 0}, koJXInterpolationPixelSumming);
      effect.SetFilteringLevel(kLevel);
      Frame out(in.Format(), 1, kHeight);
      Connect(effect, in, out);
      effect.SetROI(out.Bounds());
      EXPECT_TRUE(VerifiesAndExecutes(effect));
    };
  };
  const auto holds = [](const auto& seconds) { return seconds[0] < 2 * seconds[1] + 0.1; };
  const auto seconds = BestProcessorSecondsInTurnUntil(3, holds, run(kWidth + 10), run(kWidth / 2.0 - 2));
  EXPECT_TRUE(holds(seconds)) << seconds[0] << " s against " << seconds[1] << " s";
}

// The vector path of 8-bit 4:2:2 loses up to 1/32 of a code with every tap.
TEST(PanZoomTwoPass, AFlatPictureSurvivesALargeReduction) {
  const koJXColor color(0.9, 0.5, 0.1, 1);
  for (const auto& [format, reduction] : {std::pair(OXELUID_RGBA_S2_14, 100.0), {OXELUID_CbYCrYA_24, 31.5}}) {
    const Frame in(format, 400, 300);
    ASSERT_EQ(koJXFillImageWithColor(in, color, koJXModeAllChannels, nullptr, nullptr), oxelResultOk);
    koJXPanZoomTransform effect;
    SetUpTransform(effect, Mapping::Scale(1 / reduction), kLinear);
    effect.SetDefaultColor(color);
    EXPECT_TRUE(SamePixels(RunTransform(effect, in, {4, 3}), in.Crop({0, 0, 4, 3}), 1)) << reduction;
  }
}

TEST(PanZoomOver, AnOpaqueInputReplacesTheBackgroundAtItsOffset) {
  for (const _hmwUID& format : {OXELUID_YCC_422_16, OXELUID_CbYCrY709_S2_14, OXELUID_CbYCrY_FLOAT}) {
    const Frame back = Frame::Noise(format, 30, 21, 1);
    const Frame front = Frame::Noise(format, 18, 15, 2);
    for (const koJXVector2l offset : {koJXVector2l(6, 3), koJXVector2l(-4, -5)}) {
      const koJXBbox2l shown = front.Bounds().MovedTo(offset) & back.Bounds();
      Frame expected = back;
      expected.Paste(front.Crop(shown.MovedBy(-offset)), shown.offset.x, shown.offset.y);
      for (const koJXInterpolationType type : kTwoPassTypes) {
        koJXDyaPanZoomTransform effect;
        SetUpTransform(effect, {}, type);
        effect.SetInputOffset(offset);
        const Frame out = back.Blank();
        LayOver(effect, back, front, out);
        EXPECT_TRUE(SamePixels(out, expected)) << FormatName(format) << " type " << type;
      }
    }
  }
}

TEST(PanZoomOver, MixesByAlphaOrByTheCoveredShare) {
  const struct {
    _hmwUID format;
    Samples back, front;
    int premultiplied_back;
    double opacity, shift;
    Samples expected;  ///< The first pixel.
  } cases[] = {
      {OXELUID_RGBA_RAW_32_VIDEO, {200, 200, 16, 255}, {100, 16, 16, 128}, 1, 1, 0, {192, 108, 16, 255}},
      {OXELUID_RGBA_FLOAT, {1, 0.5, 0, 0.5}, {0.25, 0, 0, 0.75}, 0, 1, 0, {0.375, 0.0625, 0, 0.875}},
      {OXELUID_CbYCrYA_S2_14, {-800, 4000, 0, 4000, 8192}, {8, 80, 0, 80, 8192}, 0, 1, 0, {-192, 1080, 12288}},
      // Half of the first pixel lies outside, and so does half of its chroma.
      {OXELUID_CbYCrY_16, {228, 116, 128, 116}, {128, 104, 128, 104}, 0, 1, 0.5, {178, 110}},
      // The faded copy has an alpha plane, and keeps its byte order.
      {OXELUID_YCC_422_16, {216, 228, 216, 128}, {16, 128, 16, 128}, 0, 0.6, 0, {96, 168}},
  };
  for (const auto& c : cases) {
    koJXDyaPanZoomTransform effect;
    SetUpTransform(effect, Mapping::Shift(c.shift, 0), kLinear);
    effect.SetImgAPremultiplied(c.premultiplied_back);
    effect.SetImgBPremultiplied(1);
    effect.SetOpacity(c.opacity);
    const Frame out(c.format, 8, 2);
    LayOver(effect, Frame::Solid(c.format, 8, 2, c.back), Frame::Solid(c.format, 8, 2, c.front), out);
    EXPECT_EQ(out.Pixel(0), c.expected) << FormatName(c.format);
  }
}

TEST(PanZoomOver, TheBackgroundMayBeTheOutputWhicheverIsDominant) {
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16, OXELUID_CbYCrYA_FLOAT}) {
    const Frame front = Frame::Noise(format, 14, 9, 2);
    for (const bool front_dominates : {false, true}) {
      const auto run = [&](const Frame& back, const Frame& out) {
        koJXDyaPanZoomTransform effect;
        SetUpTransform(effect, Mapping::Scale(1.3, 2.4), kCatmullRom);
        effect.SetDominantInput(front_dominates ? front : back);
        LayOver(effect, back, front, out);
      };
      const Frame back = Frame::Noise(format, 30, 20, 1);
      const Frame separate = back.Blank();
      run(back, separate);
      run(back, back);
      EXPECT_TRUE(SamePixels(back, separate)) << FormatName(format) << " " << front_dominates;
    }
  }
}

TEST(PanZoomOver, TheBackgroundShowsThroughTheLastColumnOfAnOddWidth) {
  const Frame back = Frame::Solid(OXELUID_RGBA_RAW_32, 5, 2, {9, 8, 7, 255});
  const Frame clear = back.Blank();
  const Frame out = back.Blank();
  koJXDyaPanZoomTransform effect;
  SetUpTransform(effect, {}, kLinear);
  effect.SetDominantInput(clear);
  LayOver(effect, back, clear, out);
  EXPECT_EQ(out, back);
}

}  // namespace
}  // namespace jxtest
