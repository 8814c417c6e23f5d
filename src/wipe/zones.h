// Where a pixel lies in the wipe: which raster value and which thresholds it is judged by, and on which side of the
// band it falls. Both the RGBA and the 4:2:2 rows decide so.
#pragma once

#include <algorithm>
#include <cstdint>

#include "jx/pixel/sse2.h"
#include "jx/wipe/wipe_base.h"

namespace kojx::wipe {

/// floor(n / d) for a divisor d that is fixed for a run, by a multiplication where that is exact: with m = ceil(2^64 /
/// d), floor(n * m / 2^64) is floor(n / d) whenever n * d <= 2^64. The weights divide n < d * 2^16, so any d up to 2^24
/// qualifies; a larger one is divided.
class ExactDivision {
 public:
  constexpr ExactDivision() = default;
  constexpr explicit ExactDivision(int64_t divisor)
      : divisor_(divisor > 0 ? uint64_t(divisor) : 1),
        reciprocal_(divisor >= 2 && divisor <= (int64_t{1} << 24) ? ~uint64_t{0} / uint64_t(divisor) + 1 : 0) {}

  /// For 0 <= numerator < divisor * 2^16.
  uint64_t Divide(uint64_t numerator) const {
    if (reciprocal_ == 0) return numerator / divisor_;
    return uint64_t((static_cast<unsigned __int128>(numerator) * reciprocal_) >> 64);
  }

 private:
  uint64_t divisor_ = 1;
  uint64_t reciprocal_ = 0;
};

/// One raster's thresholds, as koJXWipeBase works them out for a run.
struct Zone {
  int32_t start = 0;         ///< Values below show the first image.
  int32_t border_start = 0;  ///< The end of the ramp into the border.
  int32_t center = 0;        ///< The edge.
  int32_t border_end = 0;    ///< The start of the ramp out of the border.
  int32_t end = 0;           ///< Values from here on show the second image.
  int32_t width = 0;         ///< end - start.
  int32_t ramp_in = 0;
  int32_t ramp_out = 0;
  int32_t soft_width = 0;  ///< Half the softness, where it exceeds the border.
  // The weights' divisions by width, ramp_in and ramp_out.
  ExactDivision by_width;
  ExactDivision by_ramp_in;
  ExactDivision by_ramp_out;
};

class BorderWeightCache;

/// What the rows of one run read: the thresholds, the switches and the colour pixels, in the output's sample type.
struct Run {
  const koJXWipeBase* wipe = nullptr;  ///< Asked SwapTable.
  Zone zones[2];                       ///< The main raster's, then the alternate one's.
  bool has_left_column = false;        ///< The raster has a value left of each row.
  bool has_right_column = false;       ///< And right of it.
  bool has_border = false;
  bool blend = false;  ///< The border's colour runs from the blend colour to the colour.
  bool soft = false;   ///< The softness exceeds the border, and may: the cross-fade under the border colour.
  unsigned channels = 0xF;
  bool source_is_second = false;
  const void* color = nullptr;
  const void* blend_color = nullptr;
  void* blended = nullptr;          ///< Written with the border colour of each blended border pixel.
  bool* blended_written = nullptr;  ///< Set when `blended` is written.
  const void* black = nullptr;
  const void* alpha = nullptr;                  ///< The border colour's alpha, twice.
  BorderWeightCache* border_weights = nullptr;  ///< Where the border's weights cost divisions in doubles.
};

/// Whether the main raster's value at column k equals that of a neighbour in the row: the left one if k > 0 or the
/// raster has a column left of the row, the right one if k < width - 1 or it has one right of it. A neighbour that
/// does not count is not read.
[[gnu::always_inline]] inline bool IsFlat(const Run& run, const uint16_t* raster, int k, int width) {
  const uint16_t value = raster[k];
  const bool has_left = k > 0 || run.has_left_column, has_right = k < width - 1 || run.has_right_column;
  const bool left = has_left & (raster[has_left ? k - 1 : k] == value);
  const bool right = has_right & (raster[has_right ? k + 1 : k] == value);
  return left | right;
}

/// The value that a pixel is judged by, and the thresholds (0 main, 1 alternate) against which.
struct Choice {
  int32_t value;
  int zone;
};

/// Without the alternate raster, the main value and thresholds. With it, a pixel that is flat along the row takes
/// the alternate thresholds by default, and SwapTable says when the alternate value with the other thresholds lies
/// further along the transition.
template <bool kAlternate>
[[gnu::always_inline]] inline Choice Choose(const Run& run, const uint16_t* raster, const uint16_t* alternate, int k,
                                            int width) {
  const int32_t main = raster[k];
  if constexpr (!kAlternate) {
    return {main, 0};
  } else {
    const bool flat = IsFlat(run, raster, k, width);
    const int32_t other = alternate[k];
    const bool swap = run.wipe->SwapTable(flat, main, other);
    return {swap ? other : main, flat != swap ? 1 : 0};
  }
}

enum class Side { kFirst, kBand, kSecond };

inline Side SideOf(int32_t value, const Zone& zone) {
  if (value < zone.start) return Side::kFirst;
  return value < zone.end ? Side::kBand : Side::kSecond;
}

/// The end of the run of values from k on, before `limit`, that lie below `bound` when `below` and at or above it when
/// not; with `also`, of the places where its values lie so too.
inline int EndOfRun(const uint16_t* values, const uint16_t* also, int k, int limit, int64_t bound, bool below) {
  // A bound outside the values' range leaves every value on one side of it.
  if (bound <= 0 || bound > 0xFFFF) return (bound <= 0) != below ? std::max(k, limit) : k;
  // Eight at a time, as signed words offset by half their range, which keeps their order.
  const __m128i half = sse2::SplatWords(0x8000), offset_bound = sse2::SplatWords(int(bound) ^ 0x8000);
  const int flip = below ? 0 : 0xFFFF;
  const auto lanes = [&](const uint16_t* words) {
    return _mm_movemask_epi8(_mm_cmplt_epi16(_mm_xor_si128(sse2::Load(words), half), offset_bound)) ^ flip;
  };
  for (; k + 8 <= limit; k += 8) {
    const int holding = also ? lanes(values + k) & lanes(also + k) : lanes(values + k);
    if (holding != 0xFFFF) return k + __builtin_ctz(~holding) / 2;
  }
  const auto holds = [&](uint16_t value) { return (value < bound) == below; };
  while (k < limit && holds(values[k]) && (!also || holds(also[k]))) ++k;
  return k;
}

/// The end of the run of pixels from k on that lie on `side` (not the band), before `limit`.
template <bool kAlternate>
int EndOfSide(const Run& run, const uint16_t* raster, const uint16_t* alternate, int k, int limit, int width,
              Side side) {
  if constexpr (!kAlternate) {
    // One band: a plain comparison with its ends.
    if (side == Side::kFirst) return EndOfRun(raster, nullptr, k, limit, run.zones[0].start, true);
    return EndOfRun(raster, nullptr, k, limit, run.zones[0].end, false);
  } else {
    int end = k;
    // A main value past both bands' ends lies on the second side whichever thresholds judge it, since no swap takes a
    // value past its band; a main and an alternate value both short of both bands' starts lie on the first, since the
    // swap needs the alternate value in the other band. Only the values in between are chosen.
    const int32_t lowest_start = std::min(run.zones[0].start, run.zones[1].start);
    const int32_t highest_end = std::max(run.zones[0].end, run.zones[1].end);
    while (end < limit) {
      end = side == Side::kSecond ? EndOfRun(raster, nullptr, end, limit, int64_t{highest_end} + 1, false)
                                  : EndOfRun(raster, alternate, end, limit, lowest_start, true);
      if (end == limit) break;
      const Choice choice = Choose<kAlternate>(run, raster, alternate, end, width);
      if (SideOf(choice.value, run.zones[choice.zone]) != side) break;
      ++end;
    }
    return end;
  }
}

/// The cross-fade's weight of the second image at a value in the band, 0 to 65535.
inline int32_t BandWeight(int32_t value, const Zone& zone) {
  const auto offset = static_cast<uint64_t>(int64_t{value} - zone.start);
  return static_cast<int32_t>(zone.by_width.Divide(offset << 16));
}

}  // namespace kojx::wipe
