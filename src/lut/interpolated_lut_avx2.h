// The AVX2 twin of LaneLookups::ApplyFloatRow: two float pixels a vector, each half the four lanes of the SSE2 method
// with its operations, so the same bits. What it leaves of a row, and every pixel whose lanes need their records, goes
// to the SSE2 method.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "jx/pixel/avx2.h"
#include "lut/interpolated_lut_sse2.h"

namespace kojx {

template <class I, class E>
class LaneLookupsAvx2 {
 public:
  using Lanes = LaneLookups<I, E>;

  JX_AVX2 explicit LaneLookupsAvx2(const Lanes& lanes)
      : active_(avx2::Twice(lanes.active_)),
        min_(avx2::Twice(lanes.min_)),
        max_(avx2::Twice(lanes.max_)),
        scale_(avx2::Twice(lanes.scale_)),
        low_input_(avx2::Twice(lanes.low_input_)),
        low_output_(avx2::Twice(lanes.low_output_)),
        low_slope_(avx2::Twice(lanes.low_slope_)),
        high_input_(avx2::Twice(lanes.high_input_)),
        high_output_(avx2::Twice(lanes.high_output_)),
        high_slope_(avx2::Twice(lanes.high_slope_)),
        last_lanes_(avx2::Join(lanes.last_lanes_, lanes.last_lanes_)),
        last_biased_(avx2::Join(lanes.last_biased_, lanes.last_biased_)),
        tables_{lanes.tables_[0], lanes.tables_[1], lanes.tables_[2], lanes.tables_[3]},
        always_indexable_(lanes.always_indexable_) {}

  /// Looks up `count` float pixels from `in` to `out`, which may be the same, four a block; gives the first pixel that
  /// it left, from which the SSE2 method goes on. A block with a pixel that needs its records is left to it too.
  JX_AVX2 int Row(int count, const float* in, float* out) const {
    // A copy that no store to the row can reach, so that the constants stay in registers.
    const LaneLookupsAvx2 local = *this;
    int x = 0;
    for (; x + 4 <= count; x += 4) {
      const __m256 first = _mm256_loadu_ps(in + 4 * x), second = _mm256_loadu_ps(in + 4 * x + 8);
      __m256 first_result, second_result;
      if (!local.Lookup(first, first_result) || !local.Lookup(second, second_result)) break;
      _mm256_storeu_ps(out + 4 * x, first_result);
      _mm256_storeu_ps(out + 4 * x + 8, second_result);
    }
    return x;
  }

 private:
  /// LaneLookups::Lanes on each half.
  JX_AVX2 [[gnu::always_inline]] inline bool Lookup(__m256 input, __m256& output) const {
    const __m256 x = avx2::Select(_mm256_cmp_ps(input, input, _CMP_ORD_Q), input, avx2::Splat(kNaNSubstitute));
    const __m256 low = _mm256_cmp_ps(x, min_, _CMP_LE_OQ);
    const __m256 high = _mm256_andnot_ps(low, _mm256_cmp_ps(x, max_, _CMP_GE_OQ));
    __m256 position = _mm256_mul_ps(_mm256_sub_ps(x, min_), scale_);
    if constexpr (std::is_same_v<I, NearestNeighborInterpolationStrategy>) {
      position = _mm256_add_ps(position, avx2::Splat(0.5f));
    }
    if (!always_indexable_) {
      const __m256 inside = _mm256_andnot_ps(_mm256_or_ps(low, high), active_);
      const __m256 indexable = _mm256_and_ps(_mm256_cmp_ps(position, _mm256_setzero_ps(), _CMP_GE_OQ),
                                             _mm256_cmp_ps(position, avx2::Splat(2147483648.0f), _CMP_LT_OQ));
      if (_mm256_movemask_ps(_mm256_andnot_ps(indexable, inside)) != 0) return false;
    }

    const __m256i index = _mm256_cvttps_epi32(position);
    const __m256i beyond = _mm256_cmpgt_epi32(_mm256_xor_si256(index, _mm256_set1_epi32(INT32_MIN)), last_biased_);
    const __m256i clamped = avx2::Select(beyond, last_lanes_, index);
    const float* const* tables = tables_;
    __m256 inner;
    if constexpr (std::is_same_v<I, NearestNeighborInterpolationStrategy>) {
      alignas(32) uint32_t at[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(at), clamped);
      inner = _mm256_setr_ps(tables[0][at[0]], tables[1][at[1]], tables[2][at[2]], tables[3][at[3]], tables[0][at[4]],
                             tables[1][at[5]], tables[2][at[6]], tables[3][at[7]]);
    } else {
      const __m256i last = _mm256_cmpeq_epi32(clamped, last_lanes_);
      alignas(32) uint32_t at[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(clamped, last));
      const auto pair = [&](int lane) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(tables[lane % 4] + at[lane])));
      };
      const __m256 red_green = avx2::Join(_mm_unpacklo_ps(pair(0), pair(1)), _mm_unpacklo_ps(pair(4), pair(5)));
      const __m256 blue_alpha = avx2::Join(_mm_unpacklo_ps(pair(2), pair(3)), _mm_unpacklo_ps(pair(6), pair(7)));
      const __m256 below =
          _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(red_green), _mm256_castps_pd(blue_alpha)));
      const __m256 next =
          _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(red_green), _mm256_castps_pd(blue_alpha)));
      const __m256 fraction = _mm256_sub_ps(position, _mm256_cvtepi32_ps(clamped));
      const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(next, below), fraction), below);
      inner = _mm256_blendv_ps(mixed, next, _mm256_castsi256_ps(last));
    }
    const __m256 result = _mm256_blendv_ps(_mm256_blendv_ps(inner, HighEnd(x), high), LowEnd(x), low);
    output = _mm256_blendv_ps(input, result, active_);
    return true;
  }

  JX_AVX2 __m256 LowEnd(__m256 x) const {
    if constexpr (std::is_same_v<E, LinearExtrapolationStrategy>) {
      return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(x, low_input_), low_slope_), low_output_);
    } else if constexpr (std::is_same_v<E, UnitLinearExtrapolationStrategy>) {
      return _mm256_add_ps(_mm256_sub_ps(low_output_, low_input_), x);
    } else {
      return low_output_;
    }
  }
  JX_AVX2 __m256 HighEnd(__m256 x) const {
    if constexpr (std::is_same_v<E, LinearExtrapolationStrategy>) {
      return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(x, high_input_), high_slope_), high_output_);
    } else if constexpr (std::is_same_v<E, UnitLinearExtrapolationStrategy>) {
      return _mm256_add_ps(_mm256_sub_ps(high_output_, high_input_), x);
    } else {
      return high_output_;
    }
  }

  __m256 active_, min_, max_, scale_;
  __m256 low_input_, low_output_, low_slope_, high_input_, high_output_, high_slope_;
  __m256i last_lanes_, last_biased_;
  const float* tables_[4];
  bool always_indexable_;
};

}  // namespace kojx
