#include "jx/stylise/motion_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "jx/base/globals.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"
#include "stylise/frame_access.h"
#include "stylise/stylise_call.h"

namespace ZarnVexor {

namespace {

constexpr int kMaxTaps = 1000;

struct Taps {
  std::array<double, kMaxTaps> x;
  std::array<double, kMaxTaps> y;
  std::array<double, kMaxTaps> weight;
  int count = 0;
};

// Evenly spaced along the segment, one for each row or column that it spans, from -(n / 2) steps on.
void LayTaps(double length, double angle, double pixel_aspect, Taps& taps) {
  const double theta = -(angle * 0.017453292519943295);
  const double sine = std::sin(theta), cosine = std::cos(theta);
  const double dx_full = cosine * pixel_aspect * length, dy_full = sine * length;
  double longest = 1;
  if (std::fabs(dx_full) > longest) longest = std::fabs(dx_full);
  if (std::fabs(dy_full) > longest) longest = std::fabs(dy_full);
  const int64_t steps = kojx::TruncX86(longest);
  const int64_t count = std::clamp<int64_t>(steps + 1, 0, kMaxTaps);
  int64_t v = -(steps / 2);
  for (int64_t k = 0; k < count; ++k, ++v) {
    taps.x[k] = dx_full * double(v) / double(steps);
    taps.y[k] = double(v) * dy_full / double(steps);
    taps.weight[k] = 1;
  }
  taps.count = int(count);
  if (count == 0) return;
  const double share = 1.0 / double(count);
  for (int k = 0; k < taps.count; ++k) taps.weight[k] *= share;
}

// What a row's taps read: for each, the row of its samples, the row below (the row itself where there is none, which
// then has no weight and blends to the row unchanged) and the fraction between them.
struct RowTaps {
  std::array<kojx::stylise::SampleAxis, kMaxTaps> down;
  std::array<const unsigned char*, kMaxTaps> top, bottom;
};

// One pixel: the sum of its taps' samples, each channel times the tap's weight, in the taps' order.
struct PixelSums {
  double blue = 0, green = 0, red = 0;
};
PixelSums SumTaps(const unsigned char* in, const CommonInfo& info, const Taps& taps, const RowTaps& rows, int x) {
  PixelSums sums;
  for (int k = 0; k < taps.count; ++k) {
    const kojx::stylise::SampleAxis across = kojx::stylise::AxisOf(static_cast<float>(x + taps.x[k]), info.maxX);
    const uint32_t sample = kojx::stylise::SampleCell(in, info.width, across, rows.down[k]);
    sums.blue += double(sample & 0xFF) * taps.weight[k];
    sums.green += double(sample >> 8 & 0xFF) * taps.weight[k];
    sums.red += double(sample >> 16 & 0xFF) * taps.weight[k];
  }
  return sums;
}

// The same for four neighbouring pixels at once, in two lanes of doubles each, which take the same steps as above lane
// by lane. Where the four samples of a tap lie in four neighbouring columns with one fraction, which is so everywhere
// but at the frame's edges, they are blended in 16-bit lanes, which hold the blends exactly since each pair of weights
// sums to 256; elsewhere they are sampled one by one.
void SumTapsSse2(const unsigned char* in, const CommonInfo& info, const Taps& taps, const RowTaps& rows, int x,
                 PixelSums* sums) {
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128), low_byte = _mm_set1_epi32(0xFF);
  const __m128i steps = _mm_set_epi32(3, 2, 1, 0);
  const __m128d to_256ths = _mm_set1_pd(256), last_column = _mm_set1_pd(info.maxX);
  const __m128d first_two = _mm_set_pd(x + 1, x), last_two = _mm_set_pd(x + 3, x + 2);
  // The columns and fractions of two samples, the positions rounded and clamped as the scalar path does.
  const auto axes = [&](__m128d position, __m128i& whole, __m128i& fraction) {
    position = _mm_cvtps_pd(_mm_cvtpd_ps(position));
    position = _mm_min_pd(_mm_max_pd(position, _mm_setzero_pd()), last_column);
    whole = _mm_cvttpd_epi32(position);
    fraction = _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(position, _mm_cvtepi32_pd(whole)), to_256ths));
  };
  // (a * weight_a + b * weight_b + 128) >> 8 in every 16-bit lane.
  const auto blend = [&](__m128i a, __m128i b, __m128i weight_a, __m128i weight_b) {
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, weight_a), _mm_mullo_epi16(b, weight_b)), half), 8);
  };
  // Each channel's sums of the first two pixels and of the last two.
  __m128d blues[2] = {_mm_setzero_pd(), _mm_setzero_pd()}, greens[2] = {_mm_setzero_pd(), _mm_setzero_pd()},
          reds[2] = {_mm_setzero_pd(), _mm_setzero_pd()};

  for (int k = 0; k < taps.count; ++k) {
    const __m128d offset = _mm_set1_pd(taps.x[k]);
    __m128i whole_low, whole_high, fraction_low, fraction_high;
    axes(_mm_add_pd(first_two, offset), whole_low, fraction_low);
    axes(_mm_add_pd(last_two, offset), whole_high, fraction_high);
    const __m128i whole = _mm_unpacklo_epi64(whole_low, whole_high);
    const __m128i fraction = _mm_unpacklo_epi64(fraction_low, fraction_high);
    const int first = _mm_cvtsi128_si32(whole);
    const __m128i alike = _mm_and_si128(_mm_cmpeq_epi32(fraction, _mm_shuffle_epi32(fraction, 0)),
                                        _mm_cmpeq_epi32(_mm_sub_epi32(whole, steps), _mm_set1_epi32(first)));
    __m128i samples;
    // The last of the four needs a column to its right, so that all four blend across.
    if (_mm_movemask_epi8(alike) == 0xFFFF && first + 4 <= info.maxX) {
      const auto across = int16_t(_mm_cvtsi128_si32(fraction));
      const __m128i right_weight = _mm_set1_epi16(across), left_weight = _mm_set1_epi16(int16_t(256 - across));
      const auto down = int16_t(rows.down[k].fraction);
      const __m128i down_weight = _mm_set1_epi16(down), up_weight = _mm_set1_epi16(int16_t(256 - down));
      const __m128i upper_left = kojx::sse2::Load(rows.top[k] + 4 * int64_t{first});
      const __m128i upper_right = kojx::sse2::Load(rows.top[k] + 4 * int64_t{first} + 4);
      const __m128i lower_left = kojx::sse2::Load(rows.bottom[k] + 4 * int64_t{first});
      const __m128i lower_right = kojx::sse2::Load(rows.bottom[k] + 4 * int64_t{first} + 4);
      // Pixels 0 and 1, then 2 and 3, as blue, green, red and alpha in 16-bit lanes.
      const auto pair = [&](auto half_of) {
        const __m128i upper = blend(half_of(upper_left, zero), half_of(upper_right, zero), left_weight, right_weight);
        const __m128i lower = blend(half_of(lower_left, zero), half_of(lower_right, zero), left_weight, right_weight);
        return blend(upper, lower, up_weight, down_weight);
      };
      samples = _mm_packus_epi16(pair([](__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }),
                                 pair([](__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }));
    } else {
      alignas(16) uint32_t each[4];
      for (int i = 0; i < 4; ++i) {
        const kojx::stylise::SampleAxis across_axis =
            kojx::stylise::AxisOf(static_cast<float>(x + i + taps.x[k]), info.maxX);
        each[i] = kojx::stylise::SampleCell(in, info.width, across_axis, rows.down[k]);
      }
      samples = _mm_load_si128(reinterpret_cast<const __m128i*>(each));
    }
    const __m128d weight = _mm_set1_pd(taps.weight[k]);
    // One channel of the four pixels, times the weight, onto its sums.
    const auto add = [&](__m128d* into, __m128i channel) {
      into[0] = _mm_add_pd(into[0], _mm_mul_pd(_mm_cvtepi32_pd(channel), weight));
      into[1] = _mm_add_pd(into[1], _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(channel, 0xEE)), weight));
    };
    add(blues, _mm_and_si128(samples, low_byte));
    add(greens, _mm_and_si128(_mm_srli_epi32(samples, 8), low_byte));
    add(reds, _mm_and_si128(_mm_srli_epi32(samples, 16), low_byte));
  }
  for (int half_index = 0; half_index < 2; ++half_index) {
    _mm_storel_pd(&sums[2 * half_index].blue, blues[half_index]);
    _mm_storeh_pd(&sums[2 * half_index + 1].blue, blues[half_index]);
    _mm_storel_pd(&sums[2 * half_index].green, greens[half_index]);
    _mm_storeh_pd(&sums[2 * half_index + 1].green, greens[half_index]);
    _mm_storel_pd(&sums[2 * half_index].red, reds[half_index]);
    _mm_storeh_pd(&sums[2 * half_index + 1].red, reds[half_index]);
  }
}

}  // namespace

int MotionBlur(IWGImage2* input, CommonInfo& info, MotionBlurInfo& params, IWGImage2* output) {
  std::array<unsigned char*, 2> bases;
  if (const int code = kojx::stylise::CheckImages(info, std::array{input, output}, bases)) return code;
  const kojx::stylise::ReadableSource source(input, output);
  if (source.Result()) return source.Result();
  unsigned char* const in = kojx::stylise::FrameBase(*source.Get());

  Taps taps;
  LayTaps(params.length, params.angle, info.pixelAspect, taps);

  // Every pixel has the same weights, so one sum of them serves all.
  double weights = 0;
  for (int k = 0; k < taps.count; ++k) weights += taps.weight[k];
  const double scale = weights > 0 ? 1 / weights : 1;
  const bool sse2 = kojx::UseSse2();
  const int64_t pitch = int64_t{info.width} * 4;
  kojx::RunRows(0, info.height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    RowTaps row_taps;
    for (int y = rows.begin(); y < rows.end(); ++y) {
      for (int k = 0; k < taps.count; ++k) {
        const kojx::stylise::SampleAxis down = kojx::stylise::AxisOf(static_cast<float>(y + taps.y[k]), info.maxY);
        row_taps.down[k] = down;
        row_taps.top[k] = in + down.whole * pitch;
        row_taps.bottom[k] = down.blends ? row_taps.top[k] + pitch : row_taps.top[k];
      }
      const auto write = [&](int x, PixelSums sums) {
        if (weights > 0) {
          sums.blue *= scale;
          sums.green *= scale;
          sums.red *= scale;
        }
        kojx::stylise::WriteOpaque(bases[1], info.width, x, y,
                                   {kojx::stylise::ClampedByte(sums.red), kojx::stylise::ClampedByte(sums.green),
                                    kojx::stylise::ClampedByte(sums.blue)});
      };
      int x = 0;
      if (sse2) {
        for (; x + 4 <= info.width; x += 4) {
          PixelSums sums[4];
          SumTapsSse2(in, info, taps, row_taps, x, sums);
          for (int i = 0; i < 4; ++i) write(x + i, sums[i]);
        }
      }
      for (; x < info.width; ++x) write(x, SumTaps(in, info, taps, row_taps, x));
    }
  });
  return kResultOk;
}

}  // namespace ZarnVexor
