// Kernels of one weight but at the centre, in one run down each column: the sums of the runs from row to row, and the
// one pass of 8-bit RGBA that they serve, against a model that sums every tap.
#include "filter/convolve/column_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "filter/filter_run.h"
#include "jx/filter/blur.h"
#include "jx/filter/convolve.h"
#include "jx/pixel/sample_mix.h"
#include "support/paths.h"

namespace jxtest {
namespace {

using kojx::filter::FindColumnRuns;

/// The samples of an 8-bit RGBA frame, with its edges repeated beyond it.
struct Samples8 {
  explicit Samples8(const Frame& frame) : width(frame.Width()), height(frame.Height()) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = frame.At<uint8_t>(0, y);
      bytes.insert(bytes.end(), row, row + 4 * ptrdiff_t{width});
    }
  }
  int At(int x, int y, int channel) const {
    return bytes[size_t(std::clamp(y, 0, height - 1)) * size_t(width) * 4 + size_t(std::clamp(x, 0, width - 1)) * 4 +
                 size_t(channel)];
  }

  int width;
  int height;
  std::vector<uint8_t> bytes;
};

/// 8-bit RGBA convolved as the one pass sums it: in 1.15 fixed point, where the weights fit it and keep their gain,
/// but for the last pixel of an odd width, which is summed in floats in the kernel's order; and elsewhere, for a disc
/// of the blur's own, the exact sum of its weights times the samples. Both rounded as the library rounds them.
class OnePassModel {
 public:
  OnePassModel(const float* kernel, koJXVector2l radius) : kernel_(kernel), radius_(radius) {
    double error = 0;
    for (int i = 0; i < Width() * Height(); ++i) {
      fits_q15_ = fits_q15_ && std::abs(kernel[i]) < 32767.0f / 32768;
      error += double(ToQ15(kernel[i])) - double(kernel[i]) * 32768;
    }
    sums_q15_ = fits_q15_ && std::abs(error) <= 1024;
  }

  bool SumsInQ15() const { return sums_q15_; }

  /// The sample of the whole frame's output at (x, y).
  uint8_t At(const Samples8& in, int x, int y, int channel) const {
    if (!sums_q15_) return Exact(in, x, y, channel);
    return x == in.width - 1 && in.width % 2 != 0 ? InFloats(in, x, y, channel) : InQ15(in, x, y, channel);
  }

  /// The whole output, on `blank` where the mode skips lines or leaves out channels, with the mask's mix.
  Frame Of(const Frame& in_frame, const Frame& blank, unsigned mode, const Frame* mask = nullptr) const {
    const Samples8 in(in_frame);
    Frame out = blank;
    for (int y = 0; y < in.height; ++y) {
      if ((mode & koJXModeSkipOddLines) && y % 2 != 0) continue;
      if ((mode & koJXModeSkipEvenLines) && y % 2 == 0) continue;
      for (int x = 0; x < in.width; ++x) {
        const bool paired = sums_q15_ && !(x == in.width - 1 && in.width % 2 != 0);
        uint8_t* pixel = out.At<uint8_t>(x, y);
        for (int c = 0; c < 4; ++c) {
          const uint8_t source = uint8_t(in.At(x, y, c));
          uint8_t value = At(in, x, y, c);
          if (mask) {
            const uint8_t m = *mask->At<uint8_t>(x, y);
            value = paired ? kojx::LerpMinMax(source, value, m) : kojx::LerpTable(source, value, m);
          }
          pixel[c] = (mode & (1u << c)) ? value : source;
        }
      }
    }
    return out;
  }

 private:
  static int ToQ15(float weight) {
    return int(int16_t(std::clamp(std::lround(double(weight * 32768.0f)), long{INT32_MIN}, long{INT32_MAX})));
  }
  int Width() const { return 2 * radius_.x + 1; }
  int Height() const { return 2 * radius_.y + 1; }

  template <class Add>
  void ForEachTap(const Samples8& in, int x, int y, int channel, Add add) const {
    for (int j = 0; j < Height(); ++j) {
      for (int i = 0; i < Width(); ++i) {
        const float weight = kernel_[j * Width() + i];
        if (weight != 0)
          add(weight, in.At(x + i - radius_.x, y + j - radius_.y, channel), i == radius_.x && j == radius_.y);
      }
    }
  }

  uint8_t InQ15(const Samples8& in, int x, int y, int channel) const {
    int64_t sum = 1 << 14;
    ForEachTap(in, x, y, channel, [&](float weight, int sample, bool) { sum += int64_t{ToQ15(weight)} * sample; });
    return uint8_t(std::clamp<int64_t>(int64_t{int32_t(uint32_t(sum))} >> 15, 0, 255));
  }

  uint8_t InFloats(const Samples8& in, int x, int y, int channel) const {
    float sum = 0;
    ForEachTap(in, x, y, channel, [&](float weight, int sample, bool) { sum += weight * float(sample); });
    const float value = sum + 0.5f;
    return value > 0 ? uint8_t(std::min(value, 255.0f)) : 0;
  }

  /// trunc(v + 1/2), saturated, of v = w S + wc c for the one weight w of the others and wc of the centre, in integers
  /// of the least power of two of the weights.
  uint8_t Exact(const Samples8& in, int x, int y, int channel) const {
    int64_t others = 0;
    int center = 0;
    float share = 0;
    ForEachTap(in, x, y, channel, [&](float weight, int sample, bool is_center) {
      if (is_center) return;
      share = weight;
      others += sample;
    });
    center = in.At(x, y, channel);
    const float center_weight = kernel_[radius_.y * Width() + radius_.x];
    int share_exponent = 0;
    int center_exponent = 0;
    const int64_t share_digits = int64_t(std::ldexp(std::frexp(share, &share_exponent), 24));
    const int64_t center_digits = int64_t(std::ldexp(std::frexp(center_weight, &center_exponent), 24));
    share_exponent -= 24;
    center_exponent -= 24;
    // v = (share_digits others 2^(share_exponent - least) + center_digits c 2^(center_exponent - least)) 2^least
    const int least = std::min(share_exponent, center_exponent);
    EXPECT_LT(std::max(share_exponent, center_exponent) - least, 60) << "weights too far apart for the model";
    const __int128 value = (__int128(share_digits) * others << (share_exponent - least)) +
                           (__int128(center_digits) * center << (center_exponent - least));
    // floor(v + 1/2) = floor((2 value + 2^-least) / 2^(1 - least)), for least below 0.
    EXPECT_LT(least, 0);
    const __int128 doubled = 2 * value + (__int128(1) << -least);
    const __int128 floor = doubled >= 0 ? doubled >> (1 - least) : -((-doubled - 1) >> (1 - least)) - 1;
    return uint8_t(std::clamp<__int128>(floor, 0, 255));
  }

  const float* kernel_;
  koJXVector2l radius_;
  bool fits_q15_ = true;
  bool sums_q15_ = false;
};

struct Blur : FilterRun<koJXBlurImg> {
  Blur(const Frame& source, koJXVector2f radius, float degree, unsigned mode) : FilterRun(source) {
    SetType(koJXBlurTypeDisc);
    SetRadius(radius);
    SetDegree(degree);
    SetProcessingMode(mode);
  }
};

TEST(ColumnRuns, FindsOneRunDownEachColumnOfOneWeight) {
  const auto identity = [](float weight) { return weight; };
  // A diamond whose centre weighs more.
  const float diamond[] = {0, 1, 0, 1, 3, 1, 0, 1, 0};
  const auto found = FindColumnRuns(diamond, {1, 1}, identity);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->weight, 1);
  EXPECT_EQ(found->center, 3);
  EXPECT_EQ(found->others, 4);
  ASSERT_EQ(found->runs.size(), 3u);
  EXPECT_EQ(found->runs[1].top, 0);
  EXPECT_EQ(found->runs[1].bottom, 2);
  EXPECT_EQ(found->runs[2].top, 1);
  EXPECT_EQ(found->runs[2].bottom, 1);
  // A centre of 0 at or within its column's run still counts; one apart from it, a second weight or a gap does not.
  const float hollow[] = {1, 1, 1, 1, 0, 1, 1, 1, 1};
  EXPECT_TRUE(FindColumnRuns(hollow, {1, 1}, identity));
  const float apart[] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(FindColumnRuns(apart, {1, 2}, identity));
  const float two_weights[] = {1, 1, 1, 1, 3, 1, 2, 1, 1};
  EXPECT_FALSE(FindColumnRuns(two_weights, {1, 1}, identity));
  const float gap[] = {1, 0, 0, 0, 3, 0, 1, 0, 0};
  EXPECT_FALSE(FindColumnRuns(gap, {1, 1}, identity));
}

// Radius 25 keeps the gain of its weights in 1.15 fixed point, and so do a few ellipses; the others here lose it. A
// mask whose lines go up through memory makes the rows of a run in parallel go up too.
TEST(ColumnRuns, TheDiscOfTheBlurGivesTheSumsOfItsModel) {
  enum class Mask { kNone, kPlain, kLinesGoingUp };
  const struct {
    koJXVector2f radius;
    float degree;
    unsigned mode;
    Mask mask;
    int width;
    bool q15;
  } cases[] = {
      {{25, 25}, 1, koJXModeAllChannels, Mask::kNone, 57, true},
      {{25, 25}, 1, koJXModeColor | koJXModeSkipEvenLines, Mask::kPlain, 41, true},
      {{29.5f, 11.3f}, 1, koJXModeAllChannels, Mask::kLinesGoingUp, 45, true},
      // More columns than the sums of 16 bits take at once.
      {{70, 3}, 1, koJXModeAllChannels, Mask::kNone, 43, true},
      {{29, 29}, 1, koJXModeAllChannels, Mask::kNone, 43, false},
      {{30, 30}, 1, koJXModeAllChannels | koJXModeSkipOddLines, Mask::kNone, 40, false},
      {{30, 30}, 1, koJXModeColor, Mask::kPlain, 43, false},
      {{38, 22}, 1, koJXModeAllChannels, Mask::kLinesGoingUp, 45, false},
      {{40, 40}, 0.5f, koJXModeAllChannels, Mask::kPlain, 39, false},
      {{31, 31}, 1e-6f, koJXModeAllChannels, Mask::kNone, 35, false},
      {{70, 70}, 1, koJXModeAllChannels, Mask::kNone, 21, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << test.radius.x << " x " << test.radius.y << ", degree "
                                    << test.degree << ", width " << test.width);
    const int height = 9;
    const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, test.width, height, 11);
    Frame mask = Frame::Noise(OXELUID_MONO_RAW_8, test.width, height, 12);
    for (int x = 0; x < test.width; x += 3) *mask.At<uint8_t>(x, 1) = 0;
    for (int x = 0; x < test.width; x += 4) *mask.At<uint8_t>(x, 2) = 255;
    Frame going_up(OXELUID_MONO_RAW_8_TD, test.width, height, {.padding = 8192});
    going_up.Paint([&](int x, int y) { return Samples(*mask.At<uint8_t>(x, y)); });
    std::optional<Frame> expected;
    for (const bool avx2_off : {false, true}) {
      const Avx2OffGuard guard(avx2_off);
      for (const unsigned concurrency : {1u, 4u}) {
        Blur blur(in, test.radius, test.degree, test.mode);
        blur.SetProcessingConcurrency(concurrency);
        if (test.mask == Mask::kPlain) blur.UseMask(mask);
        if (test.mask == Mask::kLinesGoingUp) blur.UseMask(going_up);
        ASSERT_EQ(blur.BuildKernel(), oxelSuccess);
        const OnePassModel model(blur.GetKernel(), {int(test.radius.x), int(test.radius.y)});
        ASSERT_EQ(model.SumsInQ15(), test.q15);
        if (!expected) expected = model.Of(in, blur.output, test.mode, test.mask != Mask::kNone ? &mask : nullptr);
        EXPECT_EQ(blur.VerifyAndRun(), *expected) << "AVX2 off " << avx2_off << ", concurrency " << concurrency;
      }
    }
  }
}

// A host's kernels of that shape, in 1.15 fixed point, give the sums of every tap, wrapped at 32 bits as theirs are
// where the weights add up to far more than 1.
TEST(ColumnRuns, AHostsBoxOrDiscInQ15GivesTheSumsOfEveryTap) {
  const auto box_with_a_heavier_centre = [](int x, int y) { return x == 0 && y == 0 ? 0.15f : 0.025f; };
  const auto diamond = [](int x, int y) { return std::abs(x) + std::abs(y) <= 9 ? 1.0f / 181 : 0.0f; };
  const auto column = [](int, int y) { return y == 0 ? 0.3f : 0.02f; };
  const auto hollow_and_wrapping = [](int x, int y) { return x == 0 && y == 0 ? 0.0f : -0.9f; };
  const struct {
    const char* name;
    koJXVector2l radius;
    float (*weight)(int, int);
  } kernels[] = {{"box", {3, 2}, box_with_a_heavier_centre},
                 {"diamond", {9, 9}, diamond},
                 {"column", {0, 20}, column},
                 {"hollow and wrapping", {30, 30}, hollow_and_wrapping}};
  for (const auto& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    std::vector<float> weights;
    for (int y = -kernel.radius.y; y <= kernel.radius.y; ++y) {
      for (int x = -kernel.radius.x; x <= kernel.radius.x; ++x) weights.push_back(kernel.weight(x, y));
    }
    const OnePassModel model(weights.data(), kernel.radius);
    ASSERT_TRUE(model.SumsInQ15());
    const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 35, 12, 5);
    for (const bool avx2_off : {false, true}) {
      const Avx2OffGuard guard(avx2_off);
      FilterRun<koJXConvolveImg> convolve(in);
      convolve.SetKernel(weights.data(), float(kernel.radius.x), float(kernel.radius.y));
      EXPECT_EQ(convolve.VerifyAndRun(), model.Of(in, convolve.output, koJXModeAllChannels));
    }
  }
}

}  // namespace
}  // namespace jxtest
