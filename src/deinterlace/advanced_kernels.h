// The line kernels of the motion-mask mode: each new sample is blended from its temporal value toward a spatial one,
// the average of the rows above and below or a class filter of the LUT record, by the pixel's motion mask.
#pragma once

#include <cstdint>
#include <type_traits>

#include "deinterlace/adaptive_kernels.h"
#include "deinterlace/lut_record.h"
#include "deinterlace/motion_mask_sse2.h"
#include "jx/base/rounding.h"

namespace kojx::deinterlace {

/// The rows of the input around a new row, for the class filters: row[l + 3] is the one that line offset l reaches,
/// within the input. Columns are clamped to the input's.
struct TapRows {
  const unsigned char* color[7] = {};
  const unsigned char* alpha[7] = {};
  int first_column = 0;      ///< The input column of the row's first pixel.
  int width = 0;             ///< The input's width in pixels.
  bool luma_second = false;  ///< The record's alternateYUV: for 4:2:2, where the taps find luma and chroma.
};

/// The spatial value of a class filter, accumulated per tap: truncated to an integer in the integer systems, whose
/// result keeps its low bits, unsaturated.
template <class Sample>
class FilterSum {
 public:
  void Add(float run_sum, float weight) {
    if constexpr (std::is_same_v<Sample, float>) {
      sum_ += run_sum * weight;
    } else {
      sum_ += TruncSaturate<int32_t>(run_sum * weight);
    }
  }
  Sample Value() const {
    if constexpr (std::is_same_v<Sample, float>) {
      return sum_;
    } else {
      return static_cast<Sample>(static_cast<std::make_unsigned_t<Sample>>(static_cast<uint64_t>(sum_)));
    }
  }

 private:
  std::conditional_t<std::is_same_v<Sample, float>, float, int64_t> sum_ = 0;
};

/// Applies class filter `type` - 1 of `lut` at `position` of the row, in pixels for luma and alpha, in pairs for 4:2:2
/// chroma: `read(line, position)` gives the sample of a line offset there, clamped into the input.
template <class Sample, class Read>
Sample Filtered(const LUTParameters& lut, unsigned char type, int position, const Read& read) {
  const LUTTap* taps = lut.classFilters[type - 1];
  FilterSum<Sample> sum;
  for (int t = 0; t < taps[0].tapCount; ++t) {
    const LUTCell& cell = *lut.runs[taps[t].runIndex - 1];
    const float weight = taps[t].weight / float(cell.runLength);
    float run_sum = 0;
    for (int k = 0; k < cell.runLength; ++k) run_sum += float(read(cell.lineOffset, position + cell.columnOffset + k));
    sum.Add(run_sum, weight);
  }
  return sum.Value();
}

/// The temporal value at mask 0, the spatial one at 1, a blend between.
template <class Sample>
Sample MaskBlend(Sample temporal, Sample spatial, float mask) {
  using Math = AdaptiveMath<Sample>;
  if (mask == 0) return temporal;
  if (mask == 1) return spatial;
  return Math::Blend(temporal, spatial, Math::WeightFromMotion(mask));
}

template <class Sample>
void AdaptiveInterpolateRGBA_Advanced(const AdaptiveInterpolateAttributes& line, const LUTParameters* lut,
                                      const TapRows& rows) {
  const auto* above = static_cast<const Sample*>(line.aboveLine);
  const auto* below = static_cast<const Sample*>(line.belowLine);
  const auto* input = static_cast<const Sample*>(line.inputLine);
  const auto* comparison = static_cast<const Sample*>(line.comparisonLine);
  auto* out = static_cast<Sample*>(line.outputLine);
  const bool filtered = line.lutBasedInterpolation && lut;
  const int last_column = rows.width - 1;
  const int pixels = int(line.componentCount / 4);
  for (int i = 0; i < pixels; ++i) {
    const float mask = line.maskLine[i];
    for (int j = 0; j < 4; ++j) {
      const size_t at = size_t(i) * 4 + size_t(j);
      const Sample temporal = AverageOfTwo(input[at], comparison[at]);
      if (mask == 0) {
        out[at] = temporal;
        continue;
      }
      Sample spatial;
      if (filtered) {
        const auto read = [&](int offset, int column) {
          const int x = Clamp(rows.first_column + column, 0, last_column);
          return reinterpret_cast<const Sample*>(rows.color[offset + 3])[size_t(x) * 4 + size_t(j)];
        };
        spatial = Filtered<Sample>(*lut, line.itypeLine[i], i, read);
      } else {
        spatial = AverageOfTwo(above[at], below[at]);
      }
      out[at] = MaskBlend(temporal, spatial, mask);
    }
  }
}

template <class Sample>
void AdaptiveInterpolateYCC_Advanced(const AdaptiveInterpolateAttributes& line, const LUTParameters* lut,
                                     const TapRows& rows, bool luma_second) {
  const auto* above = static_cast<const Sample*>(line.aboveLine);
  const auto* below = static_cast<const Sample*>(line.belowLine);
  const auto* input = static_cast<const Sample*>(line.inputLine);
  const auto* comparison = static_cast<const Sample*>(line.comparisonLine);
  auto* out = static_cast<Sample*>(line.outputLine);
  const auto* above_alpha = static_cast<const Sample*>(line.aboveAlphaLine);
  const auto* below_alpha = static_cast<const Sample*>(line.belowAlphaLine);
  const auto* input_alpha = static_cast<const Sample*>(line.inputAlphaLine);
  const auto* comparison_alpha = static_cast<const Sample*>(line.comparisonAlphaLine);
  auto* out_alpha = static_cast<Sample*>(line.outputAlphaLine);
  const bool filtered = line.lutBasedInterpolation && lut;
  // Within a pair: Cb, Y0, Cr, Y1 when Cb comes first, else Y0, Cb, Y1, Cr. The taps go by the record's layout.
  const int luma = luma_second ? 1 : 0, chroma = 1 - luma;
  const int tap_luma = rows.luma_second ? 1 : 0, tap_chroma = 1 - tap_luma;
  const int last_column = rows.width - 1;
  const int last_pair = rows.width / 2 - 1;
  const int pairs = int(line.componentCount / 4);
  if (!filtered) {
    // The spatial value is the average of the rows above and below: no filter to look up.
    const auto blend = [&](size_t at, const Sample* from_input, const Sample* from_comparison, const Sample* from_above,
                           const Sample* from_below, Sample* to, float mask) {
      const Sample temporal = AverageOfTwo(from_input[at], from_comparison[at]);
      to[at] = mask == 0 ? temporal : MaskBlend(temporal, AverageOfTwo(from_above[at], from_below[at]), mask);
    };
    // Whole vectors of 8-bit pairs that are all still or all moving.
    [[maybe_unused]] const bool vectors = std::is_same_v<Sample, uint8_t> && line.useSIMD && !out_alpha;
    for (int pair = 0; pair < pairs; ++pair) {
      if constexpr (std::is_same_v<Sample, uint8_t>) {
        if (vectors && pair + 4 <= pairs &&
            mask_sse2::WholeBlock(input, comparison, above, below, out, line.maskLine, pair)) {
          pair += 3;
          continue;
        }
      }
      const size_t first = size_t(pair) * 4;
      const float mask_0 = line.maskLine[2 * pair], mask_1 = line.maskLine[2 * pair + 1];
      blend(first + size_t(luma), input, comparison, above, below, out, mask_0);
      blend(first + size_t(chroma), input, comparison, above, below, out, mask_0);
      blend(first + size_t(chroma) + 2, input, comparison, above, below, out, mask_0);
      blend(first + 2 + size_t(luma), input, comparison, above, below, out, mask_1);
      if (out_alpha) {
        blend(2 * size_t(pair), input_alpha, comparison_alpha, above_alpha, below_alpha, out_alpha, mask_0);
        blend(2 * size_t(pair) + 1, input_alpha, comparison_alpha, above_alpha, below_alpha, out_alpha, mask_1);
      }
    }
    return;
  }
  for (int pair = 0; pair < pairs; ++pair) {
    for (int p = 0; p < 2; ++p) {
      const int pixel = 2 * pair + p;
      const float mask = line.maskLine[pixel];
      const unsigned char type = filtered && mask != 0 ? line.itypeLine[pixel] : 0;
      // Each pixel decides its luma and alpha; pixel 0 also the pair's chroma.
      const auto blend = [&](size_t at, const Sample* from_input, const Sample* from_comparison,
                             const Sample* from_above, const Sample* from_below, Sample* to, const auto& read,
                             int position) {
        const Sample temporal = AverageOfTwo(from_input[at], from_comparison[at]);
        if (mask == 0) {
          to[at] = temporal;
          return;
        }
        const Sample spatial =
            type != 0 ? Filtered<Sample>(*lut, type, position, read) : AverageOfTwo(from_above[at], from_below[at]);
        to[at] = MaskBlend(temporal, spatial, mask);
      };
      const auto luma_of = [&](int offset, int column) {
        const int x = Clamp(rows.first_column + column, 0, last_column);
        return reinterpret_cast<const Sample*>(rows.color[offset + 3])[size_t(x) * 2 + size_t(tap_luma)];
      };
      blend(size_t(pixel) * 2 + size_t(luma), input, comparison, above, below, out, luma_of, pixel);
      if (p == 0) {
        for (const int chroma_index : {0, 2}) {
          const auto chroma_of = [&](int offset, int pair_column) {
            const int x = 2 * Clamp(rows.first_column / 2 + pair_column, 0, last_pair);
            return reinterpret_cast<const Sample*>(
                rows.color[offset + 3])[size_t(x) * 2 + size_t(tap_chroma) + size_t(chroma_index)];
          };
          blend(size_t(pair) * 4 + size_t(chroma) + size_t(chroma_index), input, comparison, above, below, out,
                chroma_of, pair);
        }
      }
      if (out_alpha) {
        const auto alpha_of = [&](int offset, int column) {
          const int x = Clamp(rows.first_column + column, 0, last_column);
          return reinterpret_cast<const Sample*>(rows.alpha[offset + 3])[size_t(x)];
        };
        blend(size_t(pixel), input_alpha, comparison_alpha, above_alpha, below_alpha, out_alpha, alpha_of, pixel);
      }
    }
  }
}

}  // namespace kojx::deinterlace
