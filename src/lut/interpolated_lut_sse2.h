// The look-ups of a float pixel's four channels at once, a lane for each channel and each through its own table. Lane
// by lane the same float operations as InterpolatedLUT::Lookup with the table-first ends, so the same bits.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "jx/pixel/sse2.h"
#include "lut/interpolated_lut.h"

namespace kojx {

template <class I, class E>
class LaneLookupsAvx2;

template <class I, class E>
class LaneLookups {
 public:
  using Lut = InterpolatedLUT<I, E>;

  /// `records[c]` is channel c's record, or null where channel c passes through. Not for half-float indices.
  explicit LaneLookups(const Lut* const* records) {
    alignas(16) std::array<float, 4> min = {}, max = {}, scale = {}, low_input = {}, low_output = {}, high_input = {},
                                     high_output = {}, low_slope = {}, high_slope = {};
    unsigned active = 0;
    for (int c = 0; c < 4; ++c) {
      const Lut* record = records[c];
      if (!record) continue;
      active |= 1u << c;
      min[c] = record->m_InputMin, max[c] = record->m_InputMax, scale[c] = record->m_Scale;
      low_input[c] = record->m_Ends.m_LowInput, low_output[c] = record->m_Ends.m_LowOutput;
      high_input[c] = record->m_Ends.m_HighInput, high_output[c] = record->m_Ends.m_HighOutput;
      if constexpr (std::is_base_of_v<SlopedEnds, E>) {
        low_slope[c] = record->m_Ends.m_LowSlope, high_slope[c] = record->m_Ends.m_HighSlope;
      }
      tables_[c] = record->m_Table;
      last_[c] = record->m_LastIndex;
      always_indexable_ &= IndexableWithin(min[c], max[c], scale[c]);
    }
    // A lane that passes through reads the two zeros of kNoTable as if it were a table of two entries.
    for (int c = 0; c < 4; ++c) {
      if (!(active >> c & 1)) last_[c] = 1;
    }
    const auto load = [](const std::array<float, 4>& lanes) { return _mm_load_ps(lanes.data()); };
    active_ = sse2::LaneMask(active);
    last_lanes_ = _mm_setr_epi32(int32_t(last_[0]), int32_t(last_[1]), int32_t(last_[2]), int32_t(last_[3]));
    last_biased_ = _mm_xor_si128(last_lanes_, _mm_set1_epi32(INT32_MIN));
    min_ = load(min), max_ = load(max), scale_ = load(scale);
    low_input_ = load(low_input), low_output_ = load(low_output), low_slope_ = load(low_slope);
    high_input_ = load(high_input), high_output_ = load(high_output), high_slope_ = load(high_slope);
  }

  /// Looks up the four channels of `pixel` in place; `records` are those that the lanes were made from. A position
  /// beyond 32 bits, or not a number, is left to the records themselves.
  void Apply(float* pixel, const Lut* const* records) const {
    __m128 result;
    if (Lanes(_mm_loadu_ps(pixel), result)) {
      _mm_storeu_ps(pixel, result);
    } else {
      LeaveToRecords(pixel, records);
    }
  }

  /// Apply on `count` float pixels from `in` to `out`, which may be the same, four a block with the look-ups inline
  /// and the pixels kept in registers.
  void ApplyFloatRow(int count, const float* in, float* out, const Lut* const* records) const {
    // A copy of the lanes' constants that no store to the row can reach, so that they stay in registers.
    const LaneLookups local = *this;
    int x = 0;
    for (; x + 4 <= count; x += 4) {
      __m128 pixels[4], results[4];
      bool lanes = true;
      for (int i = 0; i < 4; ++i) {
        pixels[i] = _mm_loadu_ps(in + 4 * (x + i));
        lanes &= local.Lanes(pixels[i], results[i]);
      }
      for (int i = 0; i < 4; ++i) {
        if (!lanes) {
          alignas(16) float pixel[4];
          _mm_store_ps(pixel, pixels[i]);
          Apply(pixel, records);
          results[i] = _mm_load_ps(pixel);
        }
        _mm_storeu_ps(out + 4 * (x + i), results[i]);
      }
    }
    for (; x < count; ++x) {
      alignas(16) float pixel[4];
      _mm_store_ps(pixel, _mm_loadu_ps(in + 4 * x));
      Apply(pixel, records);
      _mm_storeu_ps(out + 4 * x, _mm_load_ps(pixel));
    }
  }

  /// Apply on `count` pixels from `in` to `out`, which may be the same, four a block with the look-ups inline.
  template <class Decode, class Write>
  void ApplyRow(int count, const Decode& decode, const Write& write, const Lut* const* records) const {
    int x = 0;
    for (; x + 4 <= count; x += 4) {
      std::array<float, 4> pixels[4];
      __m128 results[4];
      bool lanes = true;
      for (int i = 0; i < 4; ++i) {
        pixels[i] = decode(x + i);
        lanes &= Lanes(_mm_loadu_ps(pixels[i].data()), results[i]);
      }
      for (int i = 0; i < 4; ++i) {
        if (lanes) {
          _mm_storeu_ps(pixels[i].data(), results[i]);
        } else {
          Apply(pixels[i].data(), records);
        }
        write(x + i, pixels[i]);
      }
    }
    for (; x < count; ++x) {
      std::array<float, 4> pixel = decode(x);
      Apply(pixel.data(), records);
      write(x, pixel);
    }
  }

 private:
  friend class LaneLookupsAvx2<I, E>;

  void LeaveToRecords(float* pixel, const Lut* const* records) const {
    for (int c = 0; c < 4; ++c) {
      if (records[c]) pixel[c] = records[c]->template Lookup<EndSum::kTableFirst>(pixel[c]);
    }
  }

  /// The four look-ups of `input` into `output`, or false where a lane needs its record.
  [[gnu::always_inline]] inline bool Lanes(__m128 input, __m128& output) const {
    const __m128 x = sse2::Select(_mm_cmpord_ps(input, input), input, sse2::Splat(kNaNSubstitute));
    const __m128 low = _mm_cmple_ps(x, min_);
    const __m128 high = _mm_andnot_ps(low, _mm_cmpge_ps(x, max_));
    __m128 position = _mm_mul_ps(_mm_sub_ps(x, min_), scale_);
    if constexpr (std::is_same_v<I, NearestNeighborInterpolationStrategy>) {
      position = _mm_add_ps(position, sse2::Splat(0.5f));
    }
    if (!always_indexable_) {
      const __m128 inside = _mm_andnot_ps(_mm_or_ps(low, high), active_);
      const __m128 indexable =
          _mm_and_ps(_mm_cmpge_ps(position, _mm_setzero_ps()), _mm_cmplt_ps(position, sse2::Splat(2147483648.0f)));
      if (_mm_movemask_ps(_mm_andnot_ps(indexable, inside)) != 0) return false;
    }

    // A lane outside the table or passing through reads its last entry, and is thrown away below.
    const __m128i index = _mm_cvttps_epi32(position);
    // The index at most the last, compared without sign, so that a lane outside the table reads its last entry.
    const __m128i beyond = _mm_cmpgt_epi32(_mm_xor_si128(index, _mm_set1_epi32(INT32_MIN)), last_biased_);
    const __m128i clamped = sse2::Select(beyond, last_lanes_, index);
    __m128 inner;
    if constexpr (std::is_same_v<I, NearestNeighborInterpolationStrategy>) {
      alignas(16) uint32_t at[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(at), clamped);
      inner = _mm_setr_ps(tables_[0][at[0]], tables_[1][at[1]], tables_[2][at[2]], tables_[3][at[3]]);
    } else {
      // Each lane reads an entry and the one after in one load, one entry lower at the last, where the entry after
      // it is the last entry itself and the value.
      const __m128i last = _mm_cmpeq_epi32(clamped, last_lanes_);
      alignas(16) uint32_t at[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_add_epi32(clamped, last));
      const auto pair = [this, &at](int c) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(tables_[c] + at[c])));
      };
      const __m128 red_green = _mm_unpacklo_ps(pair(0), pair(1)), blue_alpha = _mm_unpacklo_ps(pair(2), pair(3));
      const __m128 below = _mm_movelh_ps(red_green, blue_alpha), next = _mm_movehl_ps(blue_alpha, red_green);
      const __m128 fraction = _mm_sub_ps(position, _mm_cvtepi32_ps(clamped));
      const __m128 mixed = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(next, below), fraction), below);
      inner = sse2::Select(_mm_castsi128_ps(last), next, mixed);
    }
    const __m128 result = sse2::Select(low, LowEnd(x), sse2::Select(high, HighEnd(x), inner));
    output = sse2::Select(active_, result, input);
    return true;
  }

  /// Whether every input strictly between `min` and `max` has a position in [0, 2^31): with finite bounds in order
  /// and a finite scale, rounding keeps the positions in the order of the inputs, from above 0 to at most that of max.
  static bool IndexableWithin(float min, float max, float scale) {
    if (!(std::isfinite(min) && std::isfinite(max) && min < max && std::isfinite(scale) && scale >= 0.0f)) {
      return false;
    }
    float top = (max - min) * scale;
    if constexpr (std::is_same_v<I, NearestNeighborInterpolationStrategy>) top = top + 0.5f;
    return top < 2147483648.0f;
  }

  /// E's ends, with the table-first order of the unit-linear sums.
  __m128 LowEnd(__m128 x) const {
    if constexpr (std::is_same_v<E, LinearExtrapolationStrategy>) {
      return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, low_input_), low_slope_), low_output_);
    } else if constexpr (std::is_same_v<E, UnitLinearExtrapolationStrategy>) {
      return _mm_add_ps(_mm_sub_ps(low_output_, low_input_), x);
    } else {
      static_assert(std::is_same_v<E, ClampExtrapolationStrategy>);
      return low_output_;
    }
  }
  __m128 HighEnd(__m128 x) const {
    if constexpr (std::is_same_v<E, LinearExtrapolationStrategy>) {
      return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, high_input_), high_slope_), high_output_);
    } else if constexpr (std::is_same_v<E, UnitLinearExtrapolationStrategy>) {
      return _mm_add_ps(_mm_sub_ps(high_output_, high_input_), x);
    } else {
      return high_output_;
    }
  }

  static constexpr float kNoTable[2] = {0.0f, 0.0f};

  __m128 active_, min_, max_, scale_;
  __m128 low_input_, low_output_, low_slope_, high_input_, high_output_, high_slope_;
  __m128i last_lanes_, last_biased_;  ///< The last index of each lane, and the same less 2^31 for unsigned tests.
  std::array<const float*, 4> tables_ = {kNoTable, kNoTable, kNoTable, kNoTable};
  std::array<uint32_t, 4> last_ = {};
  bool always_indexable_ = true;  ///< No input between the bounds of an active lane needs its record.
};

}  // namespace kojx
