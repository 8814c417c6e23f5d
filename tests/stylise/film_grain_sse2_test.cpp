// The grain's two- and four-pixel kernels give the bytes of the one-pixel arithmetic, on rows of awkward widths and
// alignments and at the extremes of noise and weight; and a frame whose weights are not all finite, which takes the
// one-pixel path throughout, gets the bytes that the vector path gives where the grain saturates alike.
#include "stylise/film_grain_sse2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/stylise/film_grain.h"
#include "stylise/film_grain_avx2.h"
#include "stylise_test.h"
#include "support/paths.h"

namespace jxtest {
namespace {

using namespace ZarnVexor;
namespace sse2 = ZarnVexor::film_grain_sse2;
namespace avx2 = ZarnVexor::film_grain_avx2;
using kojx::TruncSaturate;

constexpr int32_t kLowest = std::numeric_limits<int32_t>::min(), kHighest = std::numeric_limits<int32_t>::max();
constexpr double kMax = std::numeric_limits<double>::max(), kTiny = std::numeric_limits<double>::denorm_min();

// The one-pixel arithmetic: a blend of two noise samples truncated, and a level moved by the truncated grain.
int32_t Blend(int32_t first, int32_t second, double weight) {
  return TruncSaturate<int32_t>(first * (1 - weight) + second * weight);
}
int Grained(int level, int32_t noise, double weight) {
  return int(kojx::Clamp<int64_t>(level + int64_t{TruncSaturate<int32_t>(noise * weight)}, 0, 255));
}

class FilmGrainKernels : public testing::Test {
 public:
  int Uniform(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }
  double Fraction() {
    constexpr double kEdges[] = {0, 0.5, 0x1p-52, 0x1.fffffffffffffp-1};
    return Uniform(0, 3) == 0 ? kEdges[Uniform(0, 3)] : std::uniform_real_distribution(0.0, 1.0)(random_);
  }
  // Samples as the planes hold them, from -128 to 127, with the whole range that a large colour can give.
  int32_t Noise() {
    constexpr int32_t kEdges[] = {kLowest, kLowest + 1, -129, -128, -1, 0, 1, 127, 128, kHighest - 1, kHighest};
    switch (Uniform(0, 3)) {
      case 0:
        return kEdges[Uniform(0, 10)];
      case 1:
        return Uniform(kLowest, kHighest);
      default:
        return Uniform(-128, 127);
    }
  }
  // Finite weights of every size and either sign, which the two-pixel path is for.
  double Weight() {
    constexpr double kEdges[] = {0, -0.0, kTiny, -kTiny, 1e-300, 0.5, 1, 1.0000001, 2, 255.9, 1e300, kMax, -kMax, -3};
    return Uniform(0, 2) == 0 ? kEdges[Uniform(0, 13)] : std::uniform_real_distribution(-3.0, 3.0)(random_);
  }

  /// `count` samples in a buffer of their own, which begin a random number of samples past an aligned address.
  int32_t* Samples(size_t count) {
    const size_t skip = Uniform(0, 3);
    std::vector<int32_t>& buffer = buffers_.emplace_back(skip + count);
    for (int32_t& sample : buffer) sample = Noise();
    return buffer.data() + skip;
  }

  std::mt19937 random_{20261229};

 private:
  std::vector<std::vector<int32_t>> buffers_;
};

constexpr int kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65};

TEST_F(FilmGrainKernels, InterpolationAcrossGivesTheOnePixelSamples) {
  for (int round = 0; round < 40; ++round) {
    for (const int width : kWidths) {
      const int32_t* in = Samples(width);
      std::vector<int> left(width), next(width);
      std::vector<double> weight(width);
      // Any columns, or as the grain reads them: rising by a step of at most one, each with the next after it.
      const bool rising = round % 2 == 1;
      const double step = 1 / (1 + Fraction() * 4);
      for (int x = 0; x < width; ++x) {
        left[x] = rising ? int(x * step) : Uniform(0, width - 1);
        next[x] = rising ? std::min(left[x] + 1, width - 1) : Uniform(0, width - 1);
        weight[x] = Fraction();
      }
      int32_t* out = Samples(width);
      int x = 0;
      for (; x + 1 < width; x += 2) {
        sse2::StoreAcross(_mm_set_pd(in[left[x + 1]], in[left[x]]), _mm_set_pd(in[next[x + 1]], in[next[x]]),
                          _mm_set_pd(weight[x + 1], weight[x]), out + x);
      }
      const int32_t beyond = out[width - 1];
      for (x = 0; x + 1 < width; ++x) {
        ASSERT_EQ(out[x], Blend(in[left[x]], in[next[x]], weight[x]))
            << "width " << width << " column " << x << ": " << in[left[x]] << ", " << in[next[x]] << " by "
            << weight[x];
      }
      // An odd row's last column is the one-pixel path's: the pairs leave it alone.
      if (width % 2) {
        EXPECT_EQ(out[width - 1], beyond);
      }
      // Four at a time, the columns of the last incomplete block are left for the pairs.
      if (kojx::UseAvx2()) {
        int32_t* wide = Samples(width);
        const std::vector<int32_t> before(wide, wide + width);
        const int done = avx2::InterpolateAcross(in, left.data(), next.data(), weight.data(), wide, width);
        ASSERT_EQ(done, width / 4 * 4);
        for (x = 0; x < width; ++x) {
          ASSERT_EQ(wide[x], x < done ? Blend(in[left[x]], in[next[x]], weight[x]) : before[x])
              << "four at a time: width " << width << " column " << x;
        }
      }
    }
  }
}

TEST_F(FilmGrainKernels, GrainOfTwoColumnsGivesTheOnePixelBytes) {
  for (int round = 0; round < 40; ++round) {
    for (const int width : kWidths) {
      for (const bool stretched : {false, true}) {
        // Two noise rows, one `stride` after the other as the planes lay them out, and a frame row of levels.
        const int32_t* top = Samples(2 * size_t(width));
        const double below = Fraction();
        std::vector<int> levels(width);
        std::vector<double> weights(width);
        for (int x = 0; x < width; ++x) {
          levels[x] = Uniform(0, 3) == 0 ? 255 * Uniform(0, 1) : Uniform(0, 255);
          weights[x] = Weight();
        }
        for (int x = 0; x + 1 < width; x += 2) {
          const __m128d noise = stretched ? sse2::BlendedNoise(top + x, width, below) : sse2::PlainNoise(top + x);
          int32_t grain[2];
          sse2::Grain(noise, _mm_set_pd(weights[x + 1], weights[x]), grain);
          for (int k = 0; k < 2; ++k) {
            const int32_t sample = stretched ? Blend(top[x + k], top[x + k + width], below) : top[x + k];
            ASSERT_EQ(int(kojx::Clamp<int32_t>(levels[x + k] + grain[k], 0, 255)),
                      Grained(levels[x + k], sample, weights[x + k]))
                << "width " << width << " column " << x + k << (stretched ? " stretched" : "") << ": level "
                << levels[x + k] << ", noise " << sample << " by " << weights[x + k];
          }
        }
      }
    }
  }
}

Frame GrainedFrame(const Frame& in, FilmGrainInfo params) {
  Frame out = in.Blank();
  CommonInfo info = RecordOf(out);
  info.frameNumber = 3;
  EXPECT_EQ(FilmGrain(in, info, params, out), kResultOk);
  return out;
}

// An infinite amount makes every weight infinite or NaN, so the whole frame takes the one-pixel path (noise 0 by such a
// weight is NaN, which leaves the level, where the limits of the two-pixel kernel would not); an amount of 1e300 keeps
// them finite and takes the pairs. Both saturate every grain that is not 0 and leave the rest, so the bytes
// agree in every column, the last of an odd row too. NaN and 0 leave every level alike.
TEST(FilmGrain, OnePixelAndTwoPixelPathsAgreeOnFrames) {
  struct Case {
    double one_pixel, pairs;
  };
  for (const Case amounts : {Case{INFINITY, 1e300}, Case{-INFINITY, -1e300}, Case{NAN, 0}}) {
    for (const int width : {1, 2, 3, 7, 8, 9, 16, 17, 33}) {
      for (const double size : {1.0, 2.0, 3.7}) {
        for (const double color : {0.0, 60.0, 1e12}) {
          const Frame in = Video(width, 7, uint32_t(width));
          FilmGrainInfo params{amounts.one_pixel, size, color, 100, 0, 0};
          const Frame one_pixel = GrainedFrame(in, params);
          params.amount = amounts.pairs;
          EXPECT_EQ(one_pixel, GrainedFrame(in, params))
              << "amount " << amounts.one_pixel << ", width " << width << ", size " << size << ", color " << color;
        }
      }
    }
  }
}

// The vector path makes the noise rows eight pixels at a time and, with AVX2, grains the frame four at a time; the
// scalar path makes the noise one pixel at a time and grains in pairs. A full strength at every level lets each noise
// sample show in the bytes, with a colour of its own and without, stretched and not, on rows either side of a block;
// none left at black and white weighs each pixel by its own brightness, so that a lane given another's weight shows.
TEST(FilmGrain, BothPathsGrainAlike) {
  for (const int width : {1, 7, 8, 9, 15, 16, 17, 33}) {
    for (const double size : {1.0, 2.0, 3.7}) {
      for (const double color : {0.0, 60.0, -250.0, 1e12, 1e303}) {
        for (const double kept : {100.0, 0.0}) {
          const Frame in = Video(width, 5, uint32_t(width) + 7);
          const FilmGrainInfo params{100, size, color, kept, kept, 0};
          const Frame vector = GrainedFrame(in, params);
          const Path scalar(Path::kScalar);
          EXPECT_EQ(vector, GrainedFrame(in, params))
              << "width " << width << ", size " << size << ", color " << color << ", kept " << kept;
        }
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
