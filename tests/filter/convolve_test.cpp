#include "jx/filter/convolve.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "filter/filter_run.h"
#include "jx/base/cpu_support.h"
#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/filter/despeckle.h"
#include "jx/filter/optic_glow.h"
#include "jx/filter/sharpen.h"
#include "jx/maths/matrix.h"
#include "jx/pixel/sample_traits.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/failing_allocation.h"
#include "support/paths.h"
#include "support/processor_time.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

const _hmwUID kFormats[] = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_RGBA_S2_14,
                            OXELUID_RGBA_FLOAT,  OXELUID_MONO_RAW_8,  OXELUID_MONO_RAW_16};

struct Kernel {
  std::vector<float> weights;
  koJXVector2f radius;
};

const Kernel kLopsided = {{0.1f, 0, -0.2f, 0.3f, 0.4f, 0.05f, 0.15f, 0.25f, -0.05f}, {1, 1}};
/// The row 0.1, 0.2, 0.3, 0.15, 0.25 times the column 0.5, 0.4, 0.1.
const Kernel kSeparable = {
    {0.05f, 0.1f, 0.15f, 0.075f, 0.125f, 0.04f, 0.08f, 0.12f, 0.06f, 0.1f, 0.01f, 0.02f, 0.03f, 0.015f, 0.025f},
    {2, 1}};

struct Convolution : FilterRun<koJXConvolveImg> {
  Convolution(const Frame& source, Kernel own_kernel) : FilterRun(source), kernel(own_kernel) {
    SetKernel(kernel.weights.data(), kernel.radius);
  }

  Kernel kernel;
};

Frame ConvolveInDouble(const Frame& in, const Kernel& kernel) {
  const bool is_float = in.Format() == OXELUID_RGBA_FLOAT;
  const double low = in.Format() == OXELUID_RGBA_S2_14 ? -32768 : 0;
  const double high = in.Format() == OXELUID_RGBA_RAW_32 || in.Format() == OXELUID_MONO_RAW_8 ? 255 : 65535;
  Frame out = in.Blank();
  out.Paint([&](int x, int y) {
    std::vector<double> sums(in.SamplesPerPixel());
    const float* weight = kernel.weights.data();
    for (int j = -int(kernel.radius.y); j <= int(kernel.radius.y); ++j) {
      for (int i = -int(kernel.radius.x); i <= int(kernel.radius.x); ++i, ++weight) {
        const Samples pixel = in.Pixel(std::clamp(x + i, 0, in.Width() - 1), std::clamp(y + j, 0, in.Height() - 1));
        for (size_t c = 0; c < sums.size(); ++c) sums[c] += *weight * pixel[c];
      }
    }
    for (double& sum : sums) sum = is_float ? sum : std::clamp(std::round(sum), low, high);
    return Samples(sums);
  });
  return out;
}

/// What one pass of float sums gives: each sample the float sum, from +0, of each tap's weight times its sample made
/// a float, in the kernel's order, where the weight is not 0; then rounded and saturated as its format is, a NaN to the
/// least sample (0, or -32768 in S2.14), as a sum that is not above the least.
Frame FloatSumsInTheKernelsOrder(const Frame& in, const Kernel& kernel) {
  const _hmwUID& format = in.Format();
  const float low = format == OXELUID_RGBA_S2_14 ? -32768 : format == OXELUID_RGBA_FLOAT ? -INFINITY : 0;
  const float high = format == OXELUID_RGBA_RAW_32 || format == OXELUID_MONO_RAW_8 ? 255
                     : format == OXELUID_RGBA_S2_14                                ? 32767
                     : format == OXELUID_RGBA_FLOAT                                ? INFINITY
                                                                                   : 65535;
  std::vector<Samples> pixels;
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) pixels.push_back(in.Pixel(x, y));
  }
  Frame expected = in.Blank();
  expected.Paint([&](int x, int y) {
    std::vector<float> sums(size_t(in.SamplesPerPixel()), 0.0f);
    const float* weight = kernel.weights.data();
    for (int j = -int(kernel.radius.y); j <= int(kernel.radius.y); ++j) {
      for (int i = -int(kernel.radius.x); i <= int(kernel.radius.x); ++i, ++weight) {
        if (*weight == 0) continue;
        const int column = std::clamp(x + i, 0, in.Width() - 1), row = std::clamp(y + j, 0, in.Height() - 1);
        const Samples& pixel = pixels[size_t(row) * size_t(in.Width()) + size_t(column)];
        for (size_t c = 0; c < sums.size(); ++c) sums[c] += *weight * float(pixel[c]);
      }
    }
    std::vector<double> samples;
    for (const float sum : sums) {
      const float near = format == OXELUID_RGBA_S2_14 ? kojx::RoundToSample<int16_t>(sum) : std::trunc(sum + 0.5f);
      samples.push_back(format == OXELUID_RGBA_FLOAT ? sum : std::isnan(sum) ? low : std::clamp(near, low, high));
    }
    return Samples(samples);
  });
  return expected;
}

TEST(Convolve, KeepsTheContract) {
  for (Kernel kernel : {kLopsided, kSeparable}) {
    const auto set_up = [&](koJXConvolveImg& effect) { effect.SetKernel(kernel.weights.data(), kernel.radius); };
    EXPECT_TRUE(KeepsContract<koJXConvolveImg>(set_up, {.in_place = true, .falls_back = true}));
  }
}

TEST(Convolve, OneAndTwoPassesGiveTheUnmirroredWeightedSum) {
  for (const _hmwUID& format : kFormats) {
    for (const Kernel& kernel : {kLopsided, kSeparable}) {
      for (const Path path : kBothPaths) {
        SCOPED_TRACE(FormatName(format));
        const Frame in = Frame::Noise(format, 71, 6);
        Convolution effect(in, kernel);
        EXPECT_EQ(effect.IsKernelSeparable(), kernel.radius.x == 2);
        EXPECT_TRUE(
            SamePixels(effect.VerifyAndRun(), ConvolveInDouble(in, kernel), format == OXELUID_RGBA_FLOAT ? 1e-6 : 1));
      }
    }
  }
}

// One pass adds each tap's product to a float sum in the kernel's order, skipping zero weights; rows of every width,
// which the sums take a few centres at a time, and kernels whose rows have gaps, lie far past the frame (one row of
// them far wider) or are too long to take at once give those float sums exactly.
TEST(Convolve, OnePassGivesTheFloatSumsInTheKernelsOrderAtEveryWidth) {
  const auto far = [] {
    Kernel kernel{{}, {40, 3}};
    for (int y = -3; y <= 3; ++y) {
      for (int x = -40; x <= 40; ++x) kernel.weights.push_back(x % 7 == 3 ? 0 : float(x * 13 + y * 7) * 1e-4f);
    }
    return kernel;
  }();
  Kernel wide{{}, {600, 0}};  // Its row is summed in parts, which a frame wider than it tells apart.
  for (int x = -600; x <= 600; ++x) wide.weights.push_back(float(x % 5 + 5) * 2e-5f);
  // Its taps read the frame's three rows again and again, each from one line of floats.
  Kernel tall{{}, {2, 40}};
  for (int y = -40; y <= 40; ++y) {
    for (int x = -2; x <= 2; ++x) tall.weights.push_back(x == 1 ? 0 : float(x * 11 - y * 3 + 5) * 3e-4f);
  }
  // A row far wider than the frame, whose run reads a row of what it reaches at a time.
  Kernel far_row{{}, {700, 0}};
  for (int x = -700; x <= 700; ++x) far_row.weights.push_back(x % 9 == 4 ? 0 : float(x % 13 - 6) * 1e-4f);
  // A column far taller than the frame, whose run reads the rows of what it reaches from lines of floats.
  Kernel far_column{{}, {0, 300}};
  for (int y = -300; y <= 300; ++y) far_column.weights.push_back(y % 7 == 2 ? 0 : float(y % 11 - 5) * 2e-4f);
  const std::vector<int> widths = {1, 2, 3, 5, 8, 9, 31, 33, 41};
  const struct {
    const Kernel& kernel;
    std::vector<int> widths;
  } kernels[] = {{kLopsided, widths}, {far, widths},     {wide, {1250}},
                 {tall, widths},      {far_row, widths}, {far_column, widths}};
  for (const _hmwUID& format : kFormats) {
    for (const auto& [kernel, kernel_widths] : kernels) {
      for (const int width : kernel_widths) {
        SCOPED_TRACE(testing::Message() << FormatName(format) << " " << width << " wide, radius " << kernel.radius.x);
        const Frame in = Frame::Noise(format, width, 3);
        const Frame expected = FloatSumsInTheKernelsOrder(in, kernel);
        for (const Path path : kBothPaths) {
          if (!path.scalar && format == OXELUID_RGBA_RAW_32) continue;  // Its vector path sums in 1.15.
          Convolution effect(in, kernel);
          EXPECT_EQ(effect.VerifyAndRun(), expected);
        }
      }
    }
  }
}

// Taps of one weight in a row make their products once and only add them at each tap, in the same order: a disc, whose
// rows are each a run of one weight but the centre's, over frames that the taps read where they lie and over frames
// far shorter than it; a kernel whose rows mix stretches of one weight, of 1 to 7 taps, with zeros, negatives and
// lone weights; weights so large that a sum overflows to infinity in the kernel's order and not in another; and a row
// of one weight far wider than the frame. The widths lie either side of the blocks of centres that go at once, with
// AVX2 and without it.
TEST(Convolve, OnePassSumsRunsOfOneWeightAsItSumsAnyOther) {
  const auto disc = [](int radius) {
    Kernel kernel{{}, {float(radius), float(radius)}};
    for (int y = -radius; y <= radius; ++y) {
      for (int x = -radius; x <= radius; ++x) {
        kernel.weights.push_back(x == 0 && y == 0 ? 0.3f : x * x + y * y <= radius * radius ? 0.0021f : 0);
      }
    }
    return kernel;
  };
  Kernel mixed{{}, {14, 2}};
  for (int y = -2; y <= 2; ++y) {
    // Stretches of 1 to 7 taps of one weight, the last of a row running into the next row's first.
    for (int x = -14, stretch = 0, left = 0; x <= 14; ++x, --left) {
      if (left == 0) left = ++stretch % 7 + 1;
      const int kind = (stretch + y) % 4;
      mixed.weights.push_back(kind == 0 ? 0 : float(kind - 2) * 0.013f + float(stretch) * 0.001f);
    }
  }
  // Four products of one large weight overflow where their samples come to more than a few codes, or a float frame's to
  // more than 1.7, and the next four of its negative take a finite sum down to minus infinity; at 2e38 a product of a
  // code overflows, and where the products of both signs do, the sum is a NaN, which writes 0.
  const auto huge = [](float weight) {
    Kernel kernel{{}, {4, 1}};
    for (int y = -1; y <= 1; ++y) {
      for (int x = -4; x <= 4; ++x) kernel.weights.push_back(y != 0 ? 0.01f : x == 4 ? 0 : x < 0 ? weight : -weight);
    }
    return kernel;
  };
  Kernel far_row{{}, {300, 0}};
  for (int x = -300; x <= 300; ++x) far_row.weights.push_back(x % 150 == 7 ? 0 : 0.0017f);

  const _hmwUID formats[] = {OXELUID_MONO_RAW_8,  OXELUID_MONO_RAW_16, OXELUID_RGBA_RAW_64,
                             OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14,  OXELUID_RGBA_FLOAT};
  const Kernel kernels[] = {disc(9), mixed, huge(1e36f), huge(2e38f), far_row};
  for (const _hmwUID& format : formats) {
    const bool mono = format == OXELUID_MONO_RAW_8 || format == OXELUID_MONO_RAW_16;
    // 32 and 64 samples go at once; a pixel of RGBA has four.
    const std::vector<int> widths =
        mono ? std::vector{1, 31, 32, 33, 63, 64, 65, 97} : std::vector{1, 7, 8, 9, 15, 16, 17, 25};
    for (const Kernel& kernel : kernels) {
      for (const int height : {3, 22}) {
        for (const int width : widths) {
          SCOPED_TRACE(testing::Message()
                       << FormatName(format) << " " << width << " by " << height << ", radius " << kernel.radius.x
                       << " by " << kernel.radius.y << ", first weight " << kernel.weights[0]);
          const Frame in = Frame::Noise(format, width, height, uint32_t(width + height));
          const Frame expected = FloatSumsInTheKernelsOrder(in, kernel);
          for (const bool avx2_off : {false, true}) {
            const Avx2OffGuard guard(avx2_off);
            // The float sums of 8-bit RGBA are those of its scalar path.
            const ScalarPathGuard scalar(format == OXELUID_RGBA_RAW_32);
            Convolution effect(in, kernel);
            EXPECT_TRUE(SameBytes(effect.VerifyAndRun(), expected)) << (avx2_off ? "without AVX2" : "with AVX2");
          }
        }
      }
    }
  }
}

// Where two NaNs meet in one pass of float taps, a product keeps its sample's and a sum the later product's, as one
// pass has always kept them; summed side by side in the lanes of vectors, the sums kept the earlier product's, and a
// float frame that holds NaNs came back with other NaNs, their sign or payload changed. NaNs of many payloads and both
// signs, and a weight that is one, at widths that the lanes take whole and in part, down a column far taller than the
// frame, and along stretches of one weight, whose sums add products made once.
TEST(Convolve, OnePassKeepsTheNansThatItsSumsAlwaysKept) {
  const auto nan = [](uint32_t payload, bool negative) {
    return std::bit_cast<float>((negative ? 0xffc00000u : 0x7fc00000u) | (payload & 0x3fffffu));
  };
  std::mt19937 random(11);
  Kernel kernel{{}, {2, 1}};
  for (int i = 0; i < 15; ++i) {
    kernel.weights.push_back(i == 4 ? nan(0x1234, false) : i == 9 ? 0.0f : float(i % 4) * 0.1f - 0.05f);
  }
  // A column far taller than the frame, whose run reads the rows of what it reaches from lines of floats.
  Kernel column{{}, {0, 40}};
  for (int i = 0; i < 81; ++i) column.weights.push_back(i == 30 ? nan(0x4321, true) : float(i % 5) * 0.05f - 0.1f);
  Kernel stretches{{}, {4, 1}};
  for (int i = 0; i < 27; ++i)
    stretches.weights.push_back(i % 9 < 5 ? float(i / 9) * 0.05f + 0.1f : i % 9 == 5 ? 0 : -0.2f);
  for (const Kernel& tested : {kernel, column, stretches}) {
    for (const int width : {1, 5, 37}) {
      SCOPED_TRACE(testing::Message() << width << " wide, radius " << tested.radius.x << " by " << tested.radius.y);
      const int radius_x = int(tested.radius.x), radius_y = int(tested.radius.y);
      Frame in(OXELUID_RGBA_FLOAT, width, 3);
      for (int y = 0; y < in.Height(); ++y) {
        for (int x = 0; x < width; ++x) {
          for (int c = 0; c < 4; ++c) {
            in.At<float>(x, y)[c] = random() % 3 == 0 ? nan(random(), random() % 2 == 0) : float(random() % 100) / 7;
          }
        }
      }
      Frame expected = in.Blank();
      for (int y = 0; y < in.Height(); ++y) {
        for (int x = 0; x < width; ++x) {
          for (int c = 0; c < 4; ++c) {
            float sum = 0;
            const float* weight = tested.weights.data();
            for (int j = -radius_y; j <= radius_y; ++j) {
              for (int i = -radius_x; i <= radius_x; ++i, ++weight) {
                if (*weight == 0) continue;
                const float sample = in.At<float>(std::clamp(x + i, 0, width - 1), std::clamp(y + j, 0, 2))[c];
                const float product = std::isnan(sample) ? sample : *weight * sample;
                sum = std::isnan(product) ? product : product + sum;
              }
            }
            expected.At<float>(x, y)[c] = sum;
          }
        }
      }
      for (const Path path : kBothPaths) {
        Convolution effect(in, tested);
        EXPECT_TRUE(SameBytes(effect.VerifyAndRun(), expected));
      }
    }
  }
}

// A NaN that every centre's kernel reaches makes every sum a NaN, and each group of centres was summed twice, the
// second time keeping the NaNs that float rows keep: a frame of 64 x 42 with one NaN under a kernel far past it
// took 2.5 times as long as one without. The groups that follow one that came out NaN are summed that way at once.
// Each round times it in turn with its twin without the NaN, and the median of the rounds' ratios is held, which a
// round that a change of spell on a loaded machine parts does not move: the least of each over up to five rounds,
// taken again until the bound held, let a fault through once a quick spell came. It takes 1.2 to 1.5 times as long,
// beside two loops that walk memory on its core too, and took 2.0 to 2.4 times before.
TEST(Convolve, AFloatFrameWhoseSumsAreNaNsCostsLittleMoreThanOneWithout) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "The sanitizers weigh on the two sums otherwise";
#endif
  const Frame plain = Frame::Noise(OXELUID_RGBA_FLOAT, 64, 42);
  Frame with_nan = plain;
  with_nan.At<float>(32, 21)[1] = std::numeric_limits<float>::quiet_NaN();
  const int side = 301;
  const Kernel kernel{std::vector<float>(size_t(side) * side, 1.0f / float(side * side)), {150, 150}};
  const auto run = [&](const Frame& in) {
    return [&] {
      Convolution effect(in, kernel);
      effect.SetProcessingConcurrency(1);
      EXPECT_EQ(ExecuteError(effect), oxelErrNone);
    };
  };
  constexpr double kMostShare = 1.9;
  constexpr int kRounds = 9;
  const double share = MedianProcessorSecondsRatio(
      kRounds, [&](int) { run(with_nan)(); }, [&](int) { run(plain)(); });
  EXPECT_LT(share, kMostShare);
}

// The same NaNs pinned bit for bit, with what the test above leaves out: a signalling NaN comes back quieted, a NaN
// that infinities make gives way to a later product's, and a finished sample keeps its sum's NaN rather than that
// of a NaN offset.
TEST(Convolve, OnePassKeepsTheNaNsOfFloatRowsWhereTwoMeet) {
  const auto bits = [](uint32_t value) { return std::bit_cast<float>(value); };
  const float a = bits(0x7FC00123), b = bits(0xFFA00456), w = bits(0x7FC00777), o = bits(0xFFC00999);
  const struct {
    std::vector<float> weights;  // Of the pixels to the left, under and to the right.
    std::vector<float> samples;
    float offset;
    uint32_t expected;
  } cases[] = {
      {{0.5f, 0.25f, 1}, {a, 1, b}, 0, 0xFFE00456},              // The later product's NaN, quieted.
      {{0.5f, 0.25f, 1}, {b, 1, a}, 0, 0x7FC00123},              //
      {{w, 0.25f, 1}, {b, 1, 2}, 0, 0xFFE00456},                 // The sample's NaN under a NaN weight.
      {{0.5f, 0.25f, w}, {a, 1, 2}, 0, 0x7FC00777},              // A NaN weight's product, after the sample's.
      {{0.5f, 0.25f, 1}, {2, a, 2}, o, 0x7FC00123},              // The sum's NaN rather than the offset's.
      {{0.5f, 0.25f, 1}, {2, 4, 2}, o, 0xFFC00999},              // The offset's where the sum is a number.
      {{1, 0.25f, 1}, {INFINITY, -INFINITY, a}, 0, 0x7FC00123},  // The later product's over that of infinities.
  };
  for (const auto& test : cases) {
    for (const int width : {3, 11}) {
      SCOPED_TRACE(testing::Message() << std::hex << test.expected << std::dec << ", " << width << " wide");
      Frame in(OXELUID_RGBA_FLOAT, width, 1);
      // The pixels under the last centre, which at 11 pixels lies in the last and shorter group of sums.
      for (int i = 0; i < 3; ++i) in.At<float>(width - 3 + i)[1] = test.samples[size_t(i)];
      for (const Path path : kBothPaths) {
        Convolution effect(in, {test.weights, {1, 0}});
        effect.SetOffset(test.offset);
        effect.VerifyAndRun();
        EXPECT_EQ(std::bit_cast<uint32_t>(effect.output.At<float>(width - 2)[1]), test.expected);
      }
    }
  }
}

// The kept NaNs over random kernels and frames where NaNs and infinities lie here and there, so that groups of sums
// that come out NaN and groups that do not follow each other along a row and from row to row: weights and samples of
// NaNs of either sign, quiet or signalling, infinities of both signs that meet, and sums that overflow, on frames that
// the taps read where they lie and on frames far shorter than the kernel, whose rows the taps read again and again.
TEST(Convolve, OnePassKeepsTheNaNsOfFloatRowsOverRandomKernelsAndFrames) {
  std::mt19937 random(29);
  const auto quiet = [](float nan) { return std::bit_cast<float>(std::bit_cast<uint32_t>(nan) | 0x400000u); };
  const float default_nan = std::bit_cast<float>(0xFFC00000u);
  const auto odd = [&](uint32_t draw) {
    const uint32_t sign = random() % 2 ? 0x80000000u : 0;
    switch (draw % 4) {
      case 0:
        return std::bit_cast<float>(uint32_t(sign | 0x7FC00000u | (random() & 0x3FFFFFu)));  // Quiet.
      case 1:
        return std::bit_cast<float>(uint32_t(sign | 0x7F800000u | (random() % 0x3FFFFFu + 1)));  // Signalling.
      case 2:
        return std::copysign(std::numeric_limits<float>::infinity(), sign ? -1.0f : 1.0f);
      default:
        return std::copysign(3e38f, sign ? -1.0f : 1.0f);
    }
  };
  for (int trial = 0; trial < 60; ++trial) {
    const int rx = int(random() % 4), ry = int(random() % 7);
    const int width = std::array{1, 7, 8, 9, 16, 37, 70}[random() % 7], height = int(random() % 4) + 1;
    Kernel kernel{{}, {float(rx), float(ry)}};
    for (int i = 0; i < (2 * rx + 1) * (2 * ry + 1); ++i) {
      const uint32_t draw = random() % 40;
      kernel.weights.push_back(draw == 0 ? odd(random()) : draw < 6 ? 0.0f : float(int(random() % 200) - 100) / 64);
    }
    // Rare enough that many groups of 32 sums meet none.
    const uint32_t rarity = std::array{30u, 300u, 3000u}[random() % 3];
    Frame in(OXELUID_RGBA_FLOAT, width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
          in.At<float>(x, y)[c] = random() % rarity == 0 ? odd(random()) : float(int(random() % 1000) - 500) / 8;
        }
      }
    }
    Frame expected = in.Blank();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
          float sum = 0;
          const float* weight = kernel.weights.data();
          for (int j = -ry; j <= ry; ++j) {
            for (int i = -rx; i <= rx; ++i, ++weight) {
              if (*weight == 0) continue;
              const float sample = in.At<float>(std::clamp(x + i, 0, width - 1), std::clamp(y + j, 0, height - 1))[c];
              float product = std::isnan(sample)    ? quiet(sample)
                              : std::isnan(*weight) ? quiet(*weight)
                                                    : *weight * sample;
              if (std::isnan(product) && !std::isnan(sample) && !std::isnan(*weight)) product = default_nan;
              if (std::isnan(product)) {
                sum = product;
              } else if (!std::isnan(sum)) {
                sum = std::isnan(product + sum) ? default_nan : product + sum;
              }
            }
          }
          expected.At<float>(x, y)[c] = sum;
        }
      }
    }
    for (const Path path : kBothPaths) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << width << " x " << height << ", radii " << rx
                                      << ", " << ry);
      Convolution effect(in, kernel);
      EXPECT_TRUE(SameBytes(effect.VerifyAndRun(), expected));
    }
  }
}

TEST(Convolve, OffsetHasTheUnitOfItsFormatAndResultsSaturate) {
  const struct {
    _hmwUID format;
    float offset;
    Samples in, out;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, -10.5f, {0, 6, 100, 255}, {0, 2, 190, 255}},
      {OXELUID_MONO_RAW_16, 10, {0, 1000, 40000}, {10, 2010, 65535}},
      {OXELUID_RGBA_S2_14, -0.5f, {-20000, -1, 4096, 30000}, {-32768, -8194, 0, 32767}},
      {OXELUID_RGBA_FLOAT, 0.25f, {-3, 0, 0.5, 2}, {-5.75, 0.25, 1.25, 4.25}},
  };
  for (const auto& test : cases) {
    Convolution effect(Frame::FromRow(test.format, test.in), {{2}, {0, 0}});
    effect.SetOffset(test.offset);
    EXPECT_EQ(effect.VerifyAndRun().Row(), test.out);
  }
}

TEST(Convolve, InfinityUnderAZeroWeightDoesNotCount) {
  const float infinity = std::numeric_limits<float>::infinity();
  Convolution effect(Frame::FromRow(OXELUID_RGBA_FLOAT, {infinity, 0, 0, 0, 1, 2, 3, 4}), {{0, 0.5f, 0.5f}, {1, 0}});
  EXPECT_EQ(effect.VerifyAndRun().Pixel(1), Samples(1, 2, 3, 4));
}

TEST(Convolve, EachFixedPointRoutineRoundsInItsOwnWay) {
  const Frame threes = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {3, 3, 3, 3});
  const Kernel quarter = {{0.25f}, {0, 0}};
  float half = 0.5f;
  // Each fixed-point pass rounds a half up to 1, where floats get a quarter.
  const Frame ones = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {1, 1, 1, 1});
  EXPECT_EQ(Convolution(ones, quarter).RunRoutine(&koJXConvolveImg::DualPassConvolve_RGBA32_Fixed, &half, &half), ones);
  EXPECT_EQ(
      Convolution(ones, quarter).RunRoutine(&koJXConvolveImg::DualPassConvolve_RGBA32_SSE2, &half, &half).AlphaRow(),
      Samples(1, 1, 0));
  EXPECT_EQ(Convolution(ones, quarter).RunRoutine(&koJXConvolveImg::DualPassConvolve_RGBA32_Float, &half, &half),
            ones.Blank());

  // 0.16667 is 10922.9 in 16.16, which one pass truncates: three times that is just below a half.
  const Kernel sixth = {{0.16667f}, {0, 0}};
  EXPECT_EQ(Convolution(threes, sixth).RunRoutine(&koJXConvolveImg::SinglePassConvolve8_Float), ones);
  EXPECT_EQ(Convolution(threes, sixth).RunRoutine(&koJXConvolveImg::SinglePassConvolve8_Fixed), ones.Blank());
}

TEST(Convolve, OppositeTapsAreNotAddedFirstWhereTheirSumWouldOverflow) {
  // The rows sum to 255 * 75.5, so that two of them exceed 16 bits.
  std::vector<float> row(151, 0.5f);
  std::vector<float> column(5, 1 / 512.0f);
  Convolution effect(Frame::Solid(OXELUID_RGBA_RAW_32, 2, 1, {255, 255, 255, 255}), {{}, {75, 2}});
  EXPECT_EQ(effect.RunRoutine(&koJXConvolveImg::DualPassConvolve_RGBA32_SSE2, row.data(), column.data()).AlphaRow(),
            Samples(188, 188));
}

TEST(Convolve, PairsAndTheLonePixelMixDifferentlyUnderAMask) {
  // From 1 to 2 at 64/255: rounding once gives 1, and rounding each term gives 1 + 1.
  const Frame in = Frame::Solid(OXELUID_RGBA_RAW_32, 5, 3, {1, 1, 1, 1});
  Convolution effect(in, {{0.75f, 0.5f, 0.75f}, {1, 0}});
  const Frame mask = Frame::FromRows(OXELUID_MONO_RAW_8, std::vector<Samples>(3, {0, 255, 64, 64, 64}));
  effect.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  effect.SetProcessingMode(koJXModeChannel0);
  EXPECT_EQ(effect.VerifyAndRun().Row(), Samples(1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1));
}

TEST(Convolve, Q15SumsAtTwiceTheWidthGiveTheSse2Bytes) {
  if (!kojx::ProcessorHasAvx2()) GTEST_SKIP() << "no AVX2";
  // Widths either side of the blocks of 4 and 16 pixels, of both passes. The sums of the horizontal pass start at an
  // offset of 8 bytes for each unit of the radius, so odd radii read their centres off the vector alignment.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> weight(-0.3f, 0.6f);
  const auto weights = [&](int count, bool mirrored) {
    std::vector<float> values(count);
    for (float& value : values) value = weight(random);
    if (mirrored) std::copy(values.begin(), values.begin() + count / 2, values.rbegin());
    return values;
  };
  for (const int width : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 35, 47, 63, 64, 65, 66}) {
    for (const koJXVector2l radius :
         {koJXVector2l{1, 1}, koJXVector2l{2, 3}, koJXVector2l{5, 2}, koJXVector2l{10, 1}}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", radius " << radius.x << " by " << radius.y);
      const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, width, 5, uint32_t(width));
      std::vector<float> across = weights(2 * radius.x + 1, width % 2 == 0);
      std::vector<float> along = weights(2 * radius.y + 1, true);
      std::vector<float> whole;
      for (const float vertical : along) {
        for (const float horizontal : across) whole.push_back(vertical * horizontal / 2);
      }
      const Kernel kernel = {whole, {float(radius.x), float(radius.y)}};
      const auto both_passes = [&] {
        return Convolution(in, kernel)
            .RunRoutine(&koJXConvolveImg::DualPassConvolve_RGBA32_SSE2, across.data(), along.data());
      };
      const auto one_pass = [&] {
        return Convolution(in, kernel).RunRoutine(&koJXConvolveImg::SinglePassConvolve_RGBA32_SSE2);
      };
      const Frame twins[] = {both_passes(), one_pass()};
      const Avx2OffGuard sse2_only;
      EXPECT_EQ(twins[0], both_passes());
      EXPECT_EQ(twins[1], one_pass());
    }
  }
}

// 8-bit RGBA in 1.15 fixed point with SSE2, for a kernel far taller than the frame, adds first the weights of the taps
// of each column that read one row, which comes to the same integer sums: each is the rounding half plus every weight
// in Q15 times its sample, wrapping at 32 bits, shifted and saturated. Pairs of pixels only, whose sums are those.
TEST(Convolve, OnePassInQ15OfAKernelFarTallerThanTheFrameGivesItsIntegerSums) {
  Kernel tall{{}, {3, 300}};
  for (int y = -300; y <= 300; ++y) {
    for (int x = -3; x <= 3; ++x) tall.weights.push_back(float((x * 5 + y * 3) % 23 - 9) * 2e-4f);
  }
  const auto q15 = [](float weight) { return int64_t(std::lround(weight * 32768)); };
  const Path path(Path::kSse2);
  for (const int width : {2, 16, 34}) {
    for (const int height : {1, 3, 7}) {
      SCOPED_TRACE(testing::Message() << width << " by " << height);
      const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, width, height, uint32_t(width + height));
      std::vector<Samples> pixels;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels.push_back(in.Pixel(x, y));
      }
      Frame expected = in.Blank();
      expected.Paint([&](int x, int y) {
        std::vector<double> samples;
        for (int c = 0; c < 4; ++c) {
          uint32_t sum = 1u << 14;
          const float* weight = tall.weights.data();
          for (int j = -300; j <= 300; ++j) {
            for (int i = -3; i <= 3; ++i, ++weight) {
              const int column = std::clamp(x + i, 0, width - 1), row = std::clamp(y + j, 0, height - 1);
              const Samples& pixel = pixels[size_t(row) * size_t(width) + size_t(column)];
              sum += uint32_t(q15(*weight) * int64_t(pixel[size_t(c)]));
            }
          }
          samples.push_back(std::clamp(int32_t(sum) >> 15, 0, 255));
        }
        return Samples(samples);
      });
      for (const bool avx2_off : {false, true}) {
        const Avx2OffGuard guard(avx2_off);
        EXPECT_EQ(Convolution(in, tall).RunRoutine(&koJXConvolveImg::SinglePassConvolve_RGBA32_SSE2), expected);
      }
    }
  }
}

// One pass of a kernel far taller than the frame read its taps from all over the bordered copy, whose rows past the
// frame repeat a few of the input's: a float kernel of 3 by 155,001 on 64 x 64 took 8.5 s on one core. Its float sums
// read each distinct row from one line now, and 8-bit RGBA in Q15 adds the weights of the taps that read one row first
// (15 by 9,799 on 200 x 281, 2.1 s, now 0.26 s): the tall kernel costs what one of the same steps that the frame holds
// does, or less. The two passes of a row times such a column read the bordered copy alike: 3 by 40,001 on 52 x 64 took
// 4.5 times what its twin within the frame takes on RGBA_RAW_64, and 4 times in Q15; they copy what they reach of the
// input now, each row that the edges repeat once.
TEST(Convolve, AKernelFarTallerThanTheFrameCostsWhatItsStepsWithinTheFrameDo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers weigh on the scalar sums more than on the vector ones";
#endif
  constexpr int kRounds = 15;
  const struct {
    _hmwUID format;
    int columns;
    int tall_rows, reference_rows;  ///< Of the kernels: one on a low frame, and one as many steps on a high one.
    koJXVector2l low, high;
    double share;  ///< Of the reference's time that the tall kernel may take.
    bool product;  ///< Whether the kernel is a row times a column, which runs in two passes.
  } cases[] = {{OXELUID_RGBA_FLOAT, 1, 20001, 1001, {52, 64}, {52, 1280}, 2, false},
               {OXELUID_RGBA_RAW_32, 15, 8001, 801, {60, 80}, {60, 800}, 0.5, false},
               {OXELUID_RGBA_RAW_64, 3, 40001, 2001, {52, 64}, {52, 1280}, 2, true},
               {OXELUID_RGBA_RAW_32, 3, 40001, 2001, {52, 64}, {52, 1280}, 1, true}};
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << FormatName(test.format) << (test.product ? ", two passes" : ""));
    const auto kernel_of = [&](int rows) {
      // Weights that 1.15 fixed point takes.
      std::mt19937 random(5);
      std::uniform_real_distribution<float> weight(-0.25f, 0.25f);
      Kernel kernel{{}, {float(test.columns / 2), float(rows / 2)}};
      if (test.product) {
        // Powers of two across, so that each product is exact and the kernel a row times a column, whose factors
        // 1.15 fixed point takes.
        for (int y = 0; y < rows; ++y) {
          const float down = weight(random) / float(rows);
          for (const float across : {0.25f, 0.5f, 0.25f}) kernel.weights.push_back(across * down);
        }
      } else {
        for (int i = 0; i < test.columns * rows; ++i) kernel.weights.push_back(weight(random));
      }
      return kernel;
    };
    Convolution tall(Frame::Noise(test.format, test.low.x, test.low.y), kernel_of(test.tall_rows));
    Convolution reference(Frame::Noise(test.format, test.high.x, test.high.y), kernel_of(test.reference_rows));
    const auto run = [](Convolution& effect) {
      effect.SetProcessingConcurrency(1);
      return [&effect] { EXPECT_EQ(ExecuteError(effect), oxelErrNone); };
    };
    // The median of the ratios of rounds that each time the two in turn, so that a spell of other work on the machine
    // weighs on both of a round alike, and rounds that a change of spell parts are passed over: the least of three
    // runs of each, taken rounds apart, once set a slow spell of the two passes in RGBA_RAW_64 without AVX2 against a
    // quick one of the reference, 0.22 s against 0.083 s, where a round takes 0.95 of it. Their rounds range from 0.9
    // to 2.4 under load, about a median of 1.5 to 1.8, and the median of nine once came to 2.10 at a load of about 10:
    // the median is taken as far as the bound tells it, over up to 15 rounds, which a quiet machine settles in eight.
    for (const bool avx2_off : {false, true}) {
      const Avx2OffGuard guard(avx2_off);
      const auto tall_run = run(tall);
      const auto reference_run = run(reference);
      EXPECT_LT(MedianProcessorSecondsRatioAgainst(
                    kRounds, test.share, [&](int) { tall_run(); }, [&](int) { reference_run(); }),
                test.share)
          << (avx2_off ? "without AVX2" : "with AVX2");
    }
  }
}

// A weight that is not finite made the decomposition run for seconds before it gave up; such a kernel takes one pass
// at the cost of a finite one. Processor time, the two in turn in each round, where the wall clock of one run of each
// was held to its bound on a machine that other work shares: 0.4 to 0.6 times the finite kernel, and 76 to 81 times
// it before.
TEST(Convolve, AWeightThatIsNotFiniteCostsNoMoreThanAFiniteOne) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 3, 3);
  constexpr int kRounds = 3;
  // Discs, which are told apart from an outer product without the decomposition, each of weights of its own, so that
  // no run finds the kernel that another kept.
  const auto discs = [](float odd) {
    std::vector<Kernel> kernels;
    for (int round = 0; round < kRounds; ++round) {
      Kernel kernel{std::vector<float>(), {400, 400}};
      for (int y = -400; y <= 400; ++y) {
        for (int x = -400; x <= 400; ++x) {
          kernel.weights.push_back(x * x + y * y <= 400 * 400 ? 2e-6f * float(round + 1) : 0);
        }
      }
      if (odd != 0) kernel.weights[801 * 400 + 7] = odd;
      kernels.push_back(std::move(kernel));
    }
    return kernels;
  };
  const auto run = [&](const Kernel& kernel) {
    Convolution effect(in, kernel);
    effect.SetProcessingConcurrency(1);
    EXPECT_EQ(ExecuteError(effect), oxelErrNone);
  };
  const std::vector<Kernel> finite = discs(0);
  for (const float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    const std::vector<Kernel> odd_discs = discs(odd);
    const double times = MedianProcessorSecondsRatio(
        kRounds, [&](int round) { run(odd_discs[size_t(round)]); }, [&](int round) { run(finite[size_t(round)]); });
    EXPECT_LT(times, 10) << odd;
  }
}

// A kernel far past the frame that a quick bound could not tell from a row times a column was decomposed for that, at
// the cost of the cube of its side or many times it: 1.7 seconds for one of radius 400 on a frame of 400 pixels,
// minutes at 1000, and a second at 330, while one of 210 took a quarter of a second and runs. One of few rows costs
// its taps, and where the format takes one pass nothing is decomposed. A bound on the kernel's size alone then refused
// a flat kernel of radius 400, or a single weight of radius 500, which decompose in a tenth of a second and a
// hundredth: the decomposition is tried, and given up past its steps.
TEST(Convolve, RefusesAKernelFarPastTheFrameThatWouldTakeSecondsToDecompose) {
  const auto pattern = [](int radius_x, int radius_y, float scale = 1e-7f) {
    Kernel kernel{{}, {float(radius_x), float(radius_y)}};
    for (int y = 0; y <= 2 * radius_y; ++y) {
      for (int x = 0; x <= 2 * radius_x; ++x) kernel.weights.push_back(float((x * 7 + y * 13) % 17) * scale);
    }
    return kernel;
  };
  const auto flat = [](int radius) {
    const size_t side = 2 * size_t(radius) + 1;
    return Kernel{std::vector<float>(side * side, 1.0f / float(side * side)), {float(radius), float(radius)}};
  };
  const auto single = [](int radius) {
    const size_t side = 2 * size_t(radius) + 1;
    Kernel kernel{std::vector<float>(side * side), {float(radius), float(radius)}};
    kernel.weights[kernel.weights.size() / 2] = 1;
    return kernel;
  };
  const struct {
    _hmwUID format;
    Kernel kernel;
    int error;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, pattern(400, 400), oxelErrOutOfMemory},
      {OXELUID_MONO_RAW_16, pattern(330, 330), oxelErrOutOfMemory},
      {OXELUID_MONO_RAW_16, pattern(210, 210), oxelErrNone},
      {OXELUID_RGBA_FLOAT, pattern(400, 400), oxelErrNone},
      {OXELUID_MONO_RAW_8, pattern(3000, 1), oxelErrNone},
      {OXELUID_RGBA_RAW_64, pattern(150, 150), oxelErrNone},
      {OXELUID_RGBA_RAW_32, flat(400), oxelErrNone},
      {OXELUID_MONO_RAW_16, single(500), oxelErrNone},
      {OXELUID_MONO_RAW_8, single(520), oxelErrOutOfMemory},  // More than 2^20 weights.
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << FormatName(test.format) << " " << test.kernel.radius.x << " by "
                                    << test.kernel.radius.y);
    const Frame in = Frame::Noise(test.format, 15, 27);
    Convolution effect(in, test.kernel);
    effect.SetEdgeMode(koJXEdgeModeWrap);
    EXPECT_EQ(VerifyError(effect), test.error);
    const double start = ProcessorSeconds();
    EXPECT_EQ(ExecuteError(effect), test.error);
    if (test.error != oxelErrNone) {
      EXPECT_LT(ProcessorSeconds() - start, 0.5);
      EXPECT_EQ(effect.output, in.Blank());
    }
  }
  // Execute alone gives up as soon. The sanitizers slow each step several times over.
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kSecondsToGiveUp = 15;
#else
  constexpr double kSecondsToGiveUp = 1.5;
#endif
  Convolution far(Frame::Noise(OXELUID_RGBA_RAW_32, 15, 27), pattern(400, 400, 3e-7f));
  const double start = ProcessorSeconds();
  EXPECT_EQ(ExecuteError(far), oxelErrOutOfMemory);
  EXPECT_LT(ProcessorSeconds() - start, kSecondsToGiveUp);
  // Without the memory to decompose it the kernel cannot be told, but what the quick bound tells needs none.
  Convolution untold(Frame::Noise(OXELUID_RGBA_RAW_32, 15, 27), pattern(400, 400, 5e-7f));
  Kernel disc{{}, {400, 400}};
  for (int y = -400; y <= 400; ++y) {
    for (int x = -400; x <= 400; ++x) disc.weights.push_back(x * x + y * y <= 400 * 400 ? 2e-6f : 0);
  }
  Convolution told(Frame::Noise(OXELUID_RGBA_RAW_32, 15, 27), disc);
  const FailingAllocation allocation(0);
  EXPECT_EQ(VerifyError(told), oxelErrNone);
  EXPECT_FALSE(allocation.HasFailed());
  EXPECT_EQ(VerifyError(untold), oxelErrOutOfMemory);
}

// The decomposition walked down each column of the matrix of the weights for every reflection, which far outside the
// cache waits for memory at each entry: a patterned kernel of 1023 by 1023 on a frame of 15 by 27 was given up after
// 1.15 s, one of 511 by 2047 after 1.37, and one of 255 by 4095, which runs, took 3 s. The rows are walked instead,
// with the same operations, so that it gives up, or finishes, with the same factors, in a fraction of that. Each is
// timed in turn with what a reflection does along the rows of a matrix as large, here, the least of two of each, so
// that other work on the machine, which slows both, weighs on them alike: the two that are given up take 3.5 to 4.3
// times that, and the one that runs 11 to 15 times, quiet or loaded, where the walks down the columns took 14 to 27
// and 44 to 58 times it. The sanitizers slow the test's own walk more than the library's, and the library's walks
// down the columns less than the rest of its work, so that there the bounds only hold each call near its time, and
// each is run once.
TEST(Convolve, DecomposesAKernelOutsideTheCacheAlongItsRows) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kGivenUp = 4, kRuns = 13;
  constexpr int kRounds = 1;
#else
  constexpr double kGivenUp = 8, kRuns = 25;
  constexpr int kRounds = 2;
#endif
  const auto pattern = [](int radius_x, int radius_y, float scale) {
    Kernel kernel{{}, {float(radius_x), float(radius_y)}};
    for (int y = 0; y <= 2 * radius_y; ++y) {
      for (int x = 0; x <= 2 * radius_x; ++x) kernel.weights.push_back(float((x * 7 + y * 13) % 17) * 1e-7f * scale);
    }
    return kernel;
  };
  // The sum of each column's products and the addition of a multiple of them to each row, along the rows.
  constexpr size_t kSide = 1023;
  std::vector<double> matrix(kSide * kSide), sums(kSide), vector(kSide);
  for (size_t i = 0; i < matrix.size(); ++i) matrix[i] = double((i * 7 + i / kSide * 13) % 17) * 1e-7;
  for (size_t i = 0; i < kSide; ++i) vector[i] = 1.0 / double(i + 1);
  const auto reflect_rows = [&] {
    for (int pass = 0; pass < 64; ++pass) {
      std::fill(sums.begin(), sums.end(), 0.0);
      for (size_t i = 0; i < kSide; ++i) {
        for (size_t c = 0; c < kSide; ++c) sums[c] += vector[i] * matrix[i * kSide + c];
      }
      for (size_t i = 0; i < kSide; ++i) {
        for (size_t c = 0; c < kSide; ++c) matrix[i * kSide + c] -= 1e-3 * sums[c] * vector[i];
      }
    }
  };
  // Each of weights that the library has not seen, which it would otherwise tell from those of the run before.
  double reference = INFINITY, square = INFINITY, tall = INFINITY, runs = INFINITY;
  for (int scale = 1; scale <= kRounds; ++scale) {
    Convolution square_kernel(Frame::Noise(OXELUID_RGBA_RAW_32, 15, 27), pattern(511, 511, float(scale)));
    Convolution tall_kernel(Frame::Noise(OXELUID_RGBA_RAW_32, 15, 27), pattern(255, 1023, float(scale)));
    Convolution running(Frame::Noise(OXELUID_MONO_RAW_8, 15, 27), pattern(127, 2047, float(scale)));
    running.SetProcessingConcurrency(1);
    const auto [reflected, square_seconds, tall_seconds, run_seconds] = BestProcessorSecondsInTurn(
        1, reflect_rows, [&] { EXPECT_EQ(VerifyError(square_kernel), oxelErrOutOfMemory); },
        [&] { EXPECT_EQ(VerifyError(tall_kernel), oxelErrOutOfMemory); },
        [&] { EXPECT_EQ(ExecuteError(running), oxelErrNone); });
    reference = std::min(reference, reflected);
    square = std::min(square, square_seconds);
    tall = std::min(tall, tall_seconds);
    runs = std::min(runs, run_seconds);
  }
  EXPECT_TRUE(std::isfinite(matrix[kSide]));
  EXPECT_LT(square, kGivenUp * reference) << "1023 by 1023, against " << reference << " s";
  EXPECT_LT(tall, kGivenUp * reference) << "511 by 2047, against " << reference << " s";
  EXPECT_LT(runs, kRuns * reference) << "255 by 4095, against " << reference << " s";
}

// A host's kernel far past the frame that takes one pass summed its taps one by one for every sample: a patterned
// kernel of 255 by 4095 on an RGBA frame of 70 by 70 took 3 s on one core, and a flat one on a float frame, which takes
// one pass whatever the kernel, as long. Past the bound of the disc's taps, such a kernel is refused; a row times a
// column in a format of two passes runs, and so do random kernels that 8-bit RGBA sums in Q15 on SSE2 four times as
// fast, in 0.3 to 0.45 s on one core (0.65 s to 0.9 s without AVX2), which the bound of the other routes refused. A
// column far taller than the frame is bounded so too, however few its weights for each pixel, at half its steps: on
// 600 x 40 it took 53 s, and on 100 x 40 it runs; and so is a row far wider than the frame (140,001 by 3 on 300 x 100,
// 4.6 s). So are the two passes of a row times such a column, which sum each of its taps for every sample: 3 by
// 131,073 on RGBA_RAW_64 of 340 x 396 took 73 s.
TEST(Convolve, RefusesAKernelFarPastTheFrameWhoseOnePassWouldCostItsTapsForEachPixel) {
  const auto patterned = [](bool flat) {
    Kernel kernel{{}, {127, 2047}};
    for (int y = 0; y < 4095; ++y) {
      for (int x = 0; x < 255; ++x) kernel.weights.push_back(flat ? 1e-6f : float((x * 7 + y * 13) % 17) * 1e-7f);
    }
    return kernel;
  };
  const auto random = [](int width, int height) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> weight(-0.25f, 0.25f);
    Kernel kernel{{}, {float(width / 2), float(height / 2)}};
    for (int i = 0; i < width * height; ++i) kernel.weights.push_back(weight(random));
    return kernel;
  };
  // A column of few weights for each pixel, far taller than the frame, whose taps read its rows again and again.
  const Kernel tall{std::vector<float>(200001, 1e-6f), {0, 100000}};
  // So is a row far wider than the frame.
  const Kernel wide{std::vector<float>(3 * 140001, 1e-6f), {70000, 1}};
  // A row times such a column, whose two passes each sum all their factor's taps for every sample.
  Kernel tall_product{{}, {1, 65536}};
  for (int y = 0; y < 131073; ++y) {
    for (const float across : {0.25f, 0.5f, 0.25f}) tall_product.weights.push_back(across / 131073);
  }
  const int q15 = kojx::UseSse2() ? oxelErrNone : oxelErrOutOfMemory;
  const struct {
    _hmwUID format;
    const char* name;
    Kernel kernel;
    koJXVector2l frame;
    int error;
  } cases[] = {{OXELUID_RGBA_RAW_32, "patterned", patterned(false), {70, 70}, oxelErrOutOfMemory},
               {OXELUID_RGBA_FLOAT, "flat", patterned(true), {70, 70}, oxelErrOutOfMemory},
               {OXELUID_RGBA_RAW_32, "flat", patterned(true), {70, 70}, oxelErrNone},
               {OXELUID_RGBA_RAW_32, "random", random(323, 849), {111, 127}, q15},
               {OXELUID_RGBA_RAW_32, "random", random(427, 573), {131, 96}, q15},
               {OXELUID_RGBA_RAW_64, "random", random(427, 573), {131, 96}, oxelErrOutOfMemory},
               {OXELUID_RGBA_FLOAT, "tall", tall, {600, 40}, oxelErrOutOfMemory},
               {OXELUID_RGBA_FLOAT, "tall", tall, {100, 40}, oxelErrNone},
               {OXELUID_RGBA_FLOAT, "wide", wide, {300, 100}, oxelErrOutOfMemory},
               {OXELUID_RGBA_RAW_64, "tall product", tall_product, {340, 396}, oxelErrOutOfMemory}};
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << FormatName(test.format) << ", " << test.name << " "
                                    << test.kernel.weights.size());
    const Frame in = Frame::Noise(test.format, test.frame.x, test.frame.y);
    Convolution effect(in, test.kernel);
    EXPECT_EQ(VerifyError(effect), test.error);
    const double start = ProcessorSeconds();
    EXPECT_EQ(ExecuteError(effect), test.error);
    if (test.error != oxelErrNone) {
      EXPECT_LT(ProcessorSeconds() - start, 0.1);
      EXPECT_EQ(effect.output, in.Blank());
    }
  }
}

// The bound of a kernel far past the frame whose weights alone would not have bounded it counts the taps that its sums
// take, which pass over weights of 0, and where 8-bit RGBA sums them in Q15 at a quarter of the steps it counts them so
// too: each of these was refused, where a shift along a wide row took 0.13 s and one along a tall column 0.6 s, and
// the wide kernel in Q15 0.9 s. So do the two passes of a row times a tall column, whose factors' weights of 0 their
// sums pass over too, and those in Q15, which weigh the few rows that a column far past the frame reads once for each
// row: 0.09 s and 0.07 s, where both were refused.
TEST(Convolve, LetsThroughAKernelFarPastTheFrameWhoseTapsAreFew) {
  const auto shift = [](int width, int height) {
    Kernel kernel{std::vector<float>(size_t(width) * size_t(height)), {float(width / 2), float(height / 2)}};
    kernel.weights[kernel.weights.size() / 2] = 1;
    return kernel;
  };
  // The row 1, 2, 1 times a column of `height` whose middle `taps` weigh alike.
  const auto product = [](int height, int taps) {
    Kernel kernel{std::vector<float>(3 * size_t(height)), {1, float(height / 2)}};
    for (int y = height / 2 - taps / 2; y <= height / 2 + taps / 2; ++y) {
      for (int x = 0; x < 3; ++x) kernel.weights[size_t(y) * 3 + size_t(x)] = float(1 + x % 2) / 4 / float(taps);
    }
    return kernel;
  };
  Kernel wide_q15{{}, {46500, 1}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 93001; ++x) wide_q15.weights.push_back(float(1 + (x + y) % 3) / 32768);
  }
  // What is asked beyond Verify: Execute, where it takes a short time, and for a shift that it gives the input.
  enum Check { kVerifies, kExecutes, kShifts };
  const struct {
    _hmwUID format;
    const char* name;
    Kernel kernel;
    koJXVector2l frame;
    Check check;
  } cases[] = {{OXELUID_RGBA_FLOAT, "wide shift", shift(140001, 3), {300, 100}, kShifts},
               {OXELUID_RGBA_RAW_64, "tall shift", shift(3, 131073), {340, 396}, kShifts},
               {OXELUID_MONO_RAW_8, "tall shift", shift(1, 150001), {300, 400}, kShifts},
               {OXELUID_RGBA_RAW_32, "wide in Q15", wide_q15, {300, 100}, kVerifies},
               {OXELUID_RGBA_RAW_64, "tall product of few taps", product(500001, 10001), {200, 50}, kExecutes},
               {OXELUID_RGBA_RAW_32, "tall product in Q15", product(699001, 699001), {1200, 50}, kExecutes}};
  for (const auto& test : cases) {
    if (test.format == OXELUID_RGBA_RAW_32 && !kojx::UseSse2()) continue;
    SCOPED_TRACE(testing::Message() << FormatName(test.format) << ", " << test.name);
    const Frame in = Frame::Noise(test.format, test.frame.x, test.frame.y);
    Convolution effect(in, test.kernel);
    EXPECT_EQ(VerifyError(effect), oxelErrNone);
    if (test.check == kExecutes) {
      EXPECT_EQ(ExecuteError(effect), oxelErrNone);
    } else if (test.check == kShifts) {
      EXPECT_EQ(effect.VerifyAndRun(), in);
    }
  }
}

// Telling a kernel from a row times a column by the quick bound needs no copy of it: the run made the matrix of its
// weights in doubles, twice their size and twice over, 220 MB for a disc of radius 1856 that the bound tells at once.
TEST(Convolve, TellsAKernelByTheQuickBoundWithoutCopyingIt) {
  Kernel corners{std::vector<float>(801 * 801), {400, 400}};
  corners.weights[400 * 801 + 400] = 0.5f;
  corners.weights[0] = 0.25f;
  corners.weights.back() = 0.25f;
  Convolution effect(Frame::Noise(OXELUID_RGBA_RAW_64, 15, 27), corners);
  const LargeAllocations allocations;
  EXPECT_EQ(ExecuteError(effect), oxelErrNone);
  EXPECT_EQ(effect.IsKernelSeparable(), 0);
  EXPECT_LT(allocations.Largest(), corners.weights.size() * sizeof(float));
}

// The flat kernel that a bound on its size once refused far past the frame gives the weighted sum, in two passes of
// float sums (8-bit RGBA would take 1.15 fixed point, whose weights are coarse).
TEST(Convolve, AFlatKernelFarPastTheFrameRunsInTwoPasses) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 15, 27);
  const int side = 801;
  Convolution effect(in, {std::vector<float>(size_t(side) * side, 1.0f / float(side * side)), {400, 400}});
  EXPECT_EQ(effect.IsKernelSeparable(), 1);
  ASSERT_EQ(VerifyError(effect), oxelErrNone);
  const Frame& out = effect.Run();
  // With the edges repeated, the sum weighs each pixel by how often its column and its row come under the kernel.
  const auto counts = [&](int at, int size) {
    std::vector<double> times(size_t(size), 0);
    for (int i = -side / 2; i <= side / 2; ++i) times[size_t(std::clamp(at + i, 0, size - 1))] += 1;
    return times;
  };
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) {
      const std::vector<double> across = counts(x, in.Width()), down = counts(y, in.Height());
      double sum = 0;
      for (int j = 0; j < in.Height(); ++j) {
        for (int i = 0; i < in.Width(); ++i) sum += across[size_t(i)] * down[size_t(j)] * in.Pixel(i, j)[0];
      }
      EXPECT_NEAR(out.Pixel(x, y)[0], sum / side / side, 0.51) << x << ", " << y;
    }
  }
}

// A kernel that is a row times a column was decomposed twice in a run, once to tell it and once for its factors: 2.4
// seconds for one just within the bound on the decomposition far past the frame. The run costs one decomposition, and
// a run of the same weights after it none.
TEST(Convolve, DecomposesASeparableKernelOnceForARun) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kDecompositions = 1.85;  // The sanitizers weigh on the rest of the run.
#else
  constexpr double kDecompositions = 1.5;
#endif
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(0, 1);
  std::vector<float> column(301), row(301);
  for (float& weight : column) weight = uniform(random);
  for (float& weight : row) weight = uniform(random);
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_64, 15, 27);
  // Each round runs a kernel that the library has not seen, on one thread, whose time no other thread's wait for work
  // adds to, in turn with a decomposition of its weights on their own: a run costs 1.0 to 1.1 of them, and 2.0 when it
  // decomposes twice. Under a load of 80 a round's ratio ranged from 0.64 to 1.6, and from 1.26 where the run
  // decomposed twice, as the processor's pace changed between the two; at loads of 92 to 117 the median of nine came
  // to 0.97 to 1.09, and to 1.85 to 2.12 where the run decomposed twice.
  constexpr int kRounds = 9;
  std::vector<std::unique_ptr<Convolution>> runs;
  std::vector<oxelMatrix> matrices;
  for (int round = 0; round < kRounds; ++round) {
    Kernel kernel{{}, {150, 150}};
    for (const float down : column) {
      for (const float across : row) kernel.weights.push_back(down * across * 1e-5f * float(round + 1));
    }
    const std::vector<double> weights(kernel.weights.begin(), kernel.weights.end());
    matrices.emplace_back(weights.data(), 301, 301);
    runs.push_back(std::make_unique<Convolution>(in, kernel));
    runs.back()->SetProcessingConcurrency(1);
  }
  const double decompositions = MedianProcessorSecondsRatio(
      kRounds, [&](int round) { EXPECT_EQ(ExecuteError(*runs[round]), oxelErrNone); },
      [&](int round) { EXPECT_TRUE(matrices[round].IsSeparable()); });
  EXPECT_LT(decompositions, kDecompositions);
  // The last kernel is kept: another run of it decomposes nothing.
  Convolution once(in, runs.back()->kernel);
  EXPECT_EQ(ExecuteError(once), oxelErrNone);
  Convolution again(in, runs.back()->kernel);
  again.SetProcessingConcurrency(1);
  const auto [ran, decomposed] = BestProcessorSecondsInTurn(
      3, [&] { EXPECT_EQ(ExecuteError(again), oxelErrNone); }, [&] { EXPECT_TRUE(matrices.back().IsSeparable()); });
  EXPECT_LT(ran, 0.5 * decomposed);
  EXPECT_EQ(again.output, once.output);
}

// A host that runs PrepareData itself and then widens the radius, with a kernel of its own of that size, finds the
// routines refused, with nothing written: the bordered copy holds only the radius that PrepareData had, and their taps
// read past it and succeeded.
TEST(Convolve, RoutinesOfAHostsOwnRunRefuseARadiusWiderThanTheBorderedCopy) {
  std::vector<float> wide(81, 1 / 81.0f);
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_32}) {
    SCOPED_TRACE(FormatName(format));
    const Frame in = Frame::Noise(format, 9, 8);
    Convolution effect(in, kLopsided);
    effect.SetOutputImg(effect.input);
    ASSERT_EQ(effect.PrepareData(), oxelSuccess);
    effect.SetKernel(wide.data(), 4);
    EXPECT_EQ(ErrorOf(effect, effect.SinglePassConvolve()), oxelErrInputHasNoPixels);
    std::vector<float> factor(9, 1 / 9.0f);
    EXPECT_EQ(ErrorOf(effect, effect.DualPassConvolve(factor.data(), factor.data())), oxelErrInputHasNoPixels);
    effect.CleanData();
    EXPECT_EQ(effect.input, in);
  }
}

TEST(Convolve, ReportsWhatItCannotRun) {
  Kernel kernel = kLopsided;
  const auto set_up = [&](koJXConvolveImg& effect) { effect.SetKernel(kernel.weights.data(), kernel.radius); };
  EXPECT_EQ(AcceptedFormats<koJXConvolveImg>(set_up).size(), std::size(kFormats));

  Convolution mono_float(Frame(OXELUID_MONO_FLOAT, 2, 2), kSeparable);
  EXPECT_EQ(ExecuteError(mono_float), oxelErrFormatNotSupported);

  Convolution effect(Frame(OXELUID_MONO_RAW_8, 2, 2), kSeparable);
  EXPECT_EQ(ErrorOf(effect, effect.SinglePassConvolve_RGBA<koJXFormatFloat_SSE2>()), oxelErrFormatNotSupported);
  EXPECT_EQ(ErrorOf(effect, effect.DualPassConvolve(nullptr, nullptr)), oxelErrNoKernel);
  effect.SetKernel(nullptr, 1);
  EXPECT_EQ(VerifyError(effect), oxelErrNoKernel);
  EXPECT_EQ(ExecuteError(effect), oxelErrNoKernel);
}

TEST(Convolve, ShortOfMemoryItFailsOrTakesOnePass) {
  Convolution usual(Frame::Noise(OXELUID_MONO_RAW_8, 6, 6), kSeparable);
  ASSERT_EQ(usual.Execute(), oxelSuccess);
  for (int index = 0, ran_short = true; ran_short; ++index) {
    Convolution effect(usual.input, kSeparable);
    int result = 0;
    {
      const FailingAllocation allocation(index);
      result = effect.Execute();
      ran_short = allocation.HasFailed();
    }
    EXPECT_TRUE(result == oxelFailure || SamePixels(effect.output, usual.output, 1)) << "allocation " << index;
  }
}

// The two passes of a row times a column far taller than the frame, in 1.15 fixed point over what they reach, take
// their scratch memory before they write: a run that cannot have it refuses with nothing written. They took some for
// each row, and for the last pixel of an odd width on the first row, after writing rows, or that row's pairs.
TEST(Convolve, TwoPassesFarPastTheFrameShortOfMemoryWriteNothing) {
  Kernel tall{{}, {1, 100}};
  for (int y = 0; y < 201; ++y) {
    for (const float across : {0.25f, 0.5f, 0.25f}) tall.weights.push_back(across / 201);
  }
  for (const int width : {8, 7}) {
    SCOPED_TRACE(width);
    Convolution usual(Frame::Noise(OXELUID_RGBA_RAW_32, width, 6), tall);
    ASSERT_EQ(ExecuteError(usual), oxelErrNone);
    for (int index = 0, ran_short = true; ran_short; ++index) {
      Convolution effect(usual.input, tall);
      const Frame before = effect.output;
      int error = 0;
      {
        const FailingAllocation allocation(index);
        error = ExecuteError(effect);
        ran_short = allocation.HasFailed();
      }
      if (error == oxelErrNone) {
        EXPECT_EQ(effect.output, usual.output) << "allocation " << index;
      } else {
        EXPECT_EQ(error, oxelErrOutOfMemory) << "allocation " << index;
        EXPECT_EQ(effect.output, before) << "allocation " << index;
      }
    }
  }
}

/// Runs effects that `set_up` readies at concurrency 4, with every allocation of scratch memory on other threads
/// failing: each gives the bytes of an ordinary run, or refuses for want of memory with its output as it was.
template <class Effect, class SetUp>
void ExpectBandsShortOfMemoryToWriteNothing(const Frame& in, SetUp set_up) {
  OneInputRun<Effect> usual(in);
  set_up(usual);
  usual.SetProcessingConcurrency(4);
  ASSERT_EQ(ExecuteError(usual), oxelErrNone);
  for (int run = 0; run < 8; ++run) {
    OneInputRun<Effect> effect(in);
    set_up(effect);
    effect.SetProcessingConcurrency(4);
    const Frame before = effect.output;
    int error = 0;
    {
      const FailingAllocationsElsewhere elsewhere;
      error = ExecuteError(effect);
    }
    if (error == oxelErrNone) {
      EXPECT_EQ(effect.output, usual.output) << "run " << run;
    } else {
      EXPECT_EQ(error, oxelErrOutOfMemory) << "run " << run;
      EXPECT_EQ(effect.output, before) << "run " << run;
    }
  }
}

// The convolution, and the filters that run it or the blur, take the memory of every band that runs at once before any
// band writes, as the blur does. Bands took it as they began, on the thread that ran them, so that a band short of it
// refused the run after others had written their rows.
TEST(Convolve, BandsInParallelShortOfMemoryWriteNothing) {
  static Kernel lopsided = kLopsided, separable = kSeparable;
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 61, 96);
  const Frame words = Frame::Noise(OXELUID_MONO_RAW_16, 61, 96);
  const auto kernel = [](Kernel& own) {
    return [&own](koJXConvolveImg& convolution) { convolution.SetKernel(own.weights.data(), own.radius); };
  };
  const auto sharpen = [](koJXSharpenType type) {
    return [type](koJXSharpenImg& effect) {
      effect.SetRadius(3, 3);
      effect.SetDegree(0.5f);
      effect.SetType(type);
    };
  };
  {
    SCOPED_TRACE("one pass");
    ExpectBandsShortOfMemoryToWriteNothing<koJXConvolveImg>(rgba, kernel(lopsided));
  }
  {
    SCOPED_TRACE("two passes in Q15");
    ExpectBandsShortOfMemoryToWriteNothing<koJXConvolveImg>(rgba, kernel(separable));
  }
  {
    SCOPED_TRACE("two passes of floats");
    ExpectBandsShortOfMemoryToWriteNothing<koJXConvolveImg>(words, kernel(separable));
  }
  {
    SCOPED_TRACE("a sharpen");
    ExpectBandsShortOfMemoryToWriteNothing<koJXSharpenImg>(words, sharpen(koJXSharpenPlain));
  }
  {
    SCOPED_TRACE("a sharpen of edges");
    ExpectBandsShortOfMemoryToWriteNothing<koJXSharpenImg>(rgba, sharpen(koJXSharpenEdges));
  }
  {
    SCOPED_TRACE("a glow");
    ExpectBandsShortOfMemoryToWriteNothing<koJXOpticGlowImg>(rgba, [](koJXOpticGlowImg& glow) { glow.SetRadius(3); });
  }
  {
    SCOPED_TRACE("a despeckle");
    ExpectBandsShortOfMemoryToWriteNothing<koJXDespeckleImg>(words, [](koJXDespeckleImg&) {});
  }
}

TEST(Convolve, FailsWhenTheKernelCannotBeSeparatedAfterAll) {
  struct Failing : Convolution {
    using Convolution::Convolution;
    int SeparateKernel(float*, float*) override { return Fail(oxelErrOutOfMemory); }
  } effect(Frame::Noise(OXELUID_MONO_RAW_8, 4, 4), kSeparable);
  EXPECT_EQ(ExecuteError(effect), oxelErrOutOfMemory);
  EXPECT_EQ(effect.output, effect.input.Blank());
}

}  // namespace
}  // namespace jxtest
