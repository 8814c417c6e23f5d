// The motion-adaptive line kernels: each sample of a new line is a blend from its temporal value (the average of the
// input's own line and a comparison frame's) toward its spatial one (the average of the lines above and below).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "deinterlace/adaptive_kernels_sse2.h"
#include "jx/base/rounding.h"
#include "jx/deinterlace/deinterlace_image.h"
#include "jx/pixel/luma.h"
#include "jx/pixel/sample_mix.h"

namespace kojx::deinterlace {

/// One line to make: the deinterlacers share the record of the one with a motion mask.
using AdaptiveInterpolateAttributes = koJXDeinterlaceImage::AdaptiveInterpolateAttributes;

/// What a deinterlacer works out once for all the lines of a run.
struct LineFacts {
  bool threshold = false;    ///< Weighs by the difference from the comparison line; else by the motion line.
  bool videoLevels = false;  ///< For RGB: the samples have video levels already.
  bool lumaSecond = false;   ///< For 4:2:2: luma is the second and fourth sample of a pair.
};

/// The arithmetic of the blends, for each sample type. A weight runs from 0 (temporal) to kUnity (spatial).
template <class Sample>
struct AdaptiveMath;

/// Unsigned samples, with weights of 2^kBits.
template <class Sample, int kBits, double kVideoScale>
struct UnsignedAdaptiveMath {
  using Measure = int;
  using Weight = int64_t;
  static constexpr Weight kUnity = Weight{1} << kBits;
  static constexpr double kFullScale = std::numeric_limits<Sample>::max();
  static constexpr double kLevelScale = kVideoScale;

  static Measure Level(double threshold, double scale) {
    return TruncSaturate<int>(Clamp(threshold * scale + 0.5, 0.0, kFullScale));
  }
  static double Reciprocal(Measure range) { return std::trunc(double(kUnity) / range + 0.5); }
  static Weight Between(Measure d, Measure low, double reciprocal) { return Weight(reciprocal) * (d - low); }
  static Weight WeightFromMotion(float m) { return TruncSaturate<int64_t>(m * double(kUnity) + 0.5); }
  static Sample Blend(Sample t, Sample s, Weight a) { return Sample(ShiftHalfUp(t * (kUnity - a) + s * a, kBits)); }
};

template <>
struct AdaptiveMath<uint8_t> : UnsignedAdaptiveMath<uint8_t, 20, 219.0> {};
template <>
struct AdaptiveMath<uint16_t> : UnsignedAdaptiveMath<uint16_t, 31, 56283.0> {};

/// S2.14, with weights of 2^31 and every rounding symmetric about zero.
template <>
struct AdaptiveMath<int16_t> {
  using Measure = int;
  using Weight = int64_t;
  static constexpr Weight kUnity = Weight{1} << 31;
  static constexpr double kFullScale = 16384;
  static constexpr double kLevelScale = 16384;

  static Measure Level(double threshold, double scale) {
    return RoundSaturate<int>(Clamp(threshold * scale, -32768.0, 32767.0));
  }
  static double Reciprocal(Measure range) { return double(RoundSaturate<int64_t>(double(kUnity) / range)); }
  static Weight Between(Measure d, Measure low, double reciprocal) {
    return Weight(reciprocal) * d - Weight(reciprocal) * low;
  }
  static Weight WeightFromMotion(float m) { return TruncSaturate<int64_t>(m * double(kUnity) + 0.5); }
  static int16_t Blend(int16_t t, int16_t s, Weight a) {
    return int16_t(ShiftHalfAway(int64_t{t} * (kUnity - a) + int64_t{s} * a, 31));
  }
};

/// Float, blended in double.
template <>
struct AdaptiveMath<float> {
  using Measure = float;
  using Weight = double;
  static constexpr Weight kUnity = 1;
  static constexpr double kFullScale = 1;
  static constexpr double kLevelScale = 1;

  static Measure Level(double threshold, double) { return float(threshold); }
  static double Reciprocal(Measure range) { return 1 / double(range); }
  static Weight Between(Measure d, Measure low, double reciprocal) { return double(d - low) * reciprocal; }
  static Weight WeightFromMotion(float m) { return m; }
  static float Blend(float t, float s, Weight w) { return float(t * (1 - w) + s * w); }
};

/// The weights of one line: from the difference of a unit with the comparison, or from its motion.
template <class Sample>
class LineWeights {
 public:
  using Math = AdaptiveMath<Sample>;
  using Measure = typename Math::Measure;
  using Weight = typename Math::Weight;

  /// The show takes the S2.14 reciprocal as 2^31 times 1 / range, which can round otherwise than 2^31 / range.
  LineWeights(const AdaptiveInterpolateAttributes& line, double scale, bool show = false)
      : low_(Math::Level(line.minThreshold, scale)), high_(Math::Level(line.maxThreshold, scale)) {
    if (!(high_ > low_)) return;
    if constexpr (std::is_same_v<Sample, int16_t>) {
      reciprocal_ = show ? double(RoundSaturate<int64_t>(double(Math::kUnity) * (1.0 / (high_ - low_))))
                         : Math::Reciprocal(high_ - low_);
    } else {
      reciprocal_ = Math::Reciprocal(high_ - low_);
    }
  }

  Weight FromDifference(Measure d) const {
    if (d <= low_) return 0;
    if (d >= high_) return Math::kUnity;
    return Math::Between(d, low_, reciprocal_);
  }

  Measure Low() const { return low_; }
  Measure High() const { return high_; }
  double Reciprocal() const { return reciprocal_; }

  static Weight FromMotion(float m) {
    if (m <= 0) return 0;
    if (m >= 1) return Math::kUnity;
    return Math::WeightFromMotion(m);
  }

 private:
  Measure low_, high_;
  double reciprocal_ = 0;
};

/// `from` at weight 0, `to` at kUnity, a blend between.
template <class Sample>
Sample Mixed(Sample from, Sample to, typename AdaptiveMath<Sample>::Weight weight) {
  using Math = AdaptiveMath<Sample>;
  return weight == 0 ? from : weight == Math::kUnity ? to : Math::Blend(from, to, weight);
}

/// Writes sample i of the unit: the temporal value at weight 0, the spatial one at kUnity, a blend between.
template <class Sample>
void BlendSample(const Sample* above, const Sample* below, const Sample* input, const Sample* comparison, Sample* out,
                 size_t i, typename AdaptiveMath<Sample>::Weight weight) {
  using Math = AdaptiveMath<Sample>;
  const Sample temporal = AverageOfTwo(input[i], comparison[i]);
  const Sample spatial = AverageOfTwo(above[i], below[i]);
  out[i] = weight == 0 ? temporal : weight == Math::kUnity ? spatial : Math::Blend(temporal, spatial, weight);
}

/// |a - b| of two measures.
template <class Measure>
Measure Distance(Measure a, Measure b) {
  return a > b ? a - b : b - a;
}

/// |a - b| of two samples, as a measure.
template <class Sample>
auto Difference(Sample a, Sample b) {
  using Measure = typename AdaptiveMath<Sample>::Measure;
  return Distance(Measure(a), Measure(b));
}

/// The luma of the first three samples of an RGB pixel, on the video scale of the thresholds.
template <class Sample>
auto PixelLuma(const Sample* pixel, bool video_levels) {
  if constexpr (std::is_same_v<Sample, float>) {
    return FloatLuma(pixel[0], pixel[1], pixel[2], true);
  } else if constexpr (std::is_same_v<Sample, int16_t>) {
    return int(ShiftHalfAway(FixedLuma(pixel[0], pixel[1], pixel[2], true), kLumaFractionBits));
  } else if (video_levels) {
    return int(ShiftHalfUp(FixedLuma(pixel[0], pixel[1], pixel[2], true), kLumaFractionBits));
  } else {
    constexpr int64_t kBlack = std::is_same_v<Sample, uint8_t> ? 16 : 16 * 257;
    return int(VideoLuma601(pixel[0], pixel[1], pixel[2], kBlack));
  }
}

/// The three layouts of a line: units of one sample, of one RGBA pixel, or of one 4:2:2 pair.
enum class Layout { kMono, kRgba, kPair };

template <class Sample, Layout kLayout>
void AdaptiveInterpolate(const AdaptiveInterpolateAttributes& line, const LineFacts& facts) {
  using Math = AdaptiveMath<Sample>;
  const auto* above = static_cast<const Sample*>(line.aboveLine);
  const auto* below = static_cast<const Sample*>(line.belowLine);
  const auto* input = static_cast<const Sample*>(line.inputLine);
  const auto* comparison = static_cast<const Sample*>(line.comparisonLine);
  auto* out = static_cast<Sample*>(line.outputLine);
  const LineWeights<Sample> weights(line, kLayout == Layout::kMono ? Math::kFullScale : Math::kLevelScale);
  constexpr int kSamples = kLayout == Layout::kMono ? 1 : 4;
  const int units = int(line.componentCount / kSamples);
  int done = 0;
  if constexpr (std::is_same_v<Sample, uint8_t> && kLayout == Layout::kPair) {
    if (line.useSIMD && facts.threshold && !line.outputAlphaLine) {
      const adaptive_sse2::PairLevels levels{
          .low = weights.Low(), .high = weights.High(), .reciprocal = int32_t(weights.Reciprocal())};
      done = adaptive_sse2::BlendPairs(levels, facts.lumaSecond, above, below, input, comparison, out, units);
    }
  }
  for (int unit = done; unit < units; ++unit) {
    const size_t first = size_t(unit) * kSamples;
    typename Math::Weight weight;
    if constexpr (kLayout == Layout::kMono) {
      weight = facts.threshold ? weights.FromDifference(Difference(comparison[first], input[first]))
                               : weights.FromMotion(line.motionLine[unit]);
    } else if constexpr (kLayout == Layout::kRgba) {
      weight = facts.threshold ? weights.FromDifference(Distance(PixelLuma(comparison + first, facts.videoLevels),
                                                                 PixelLuma(input + first, facts.videoLevels)))
                               : weights.FromMotion(line.motionLine[unit]);
    } else {
      const size_t luma = first + (facts.lumaSecond ? 1 : 0);
      weight = facts.threshold ? weights.FromDifference(std::max(Difference(comparison[luma], input[luma]),
                                                                 Difference(comparison[luma + 2], input[luma + 2])))
                               : weights.FromMotion(std::max(line.motionLine[2 * unit], line.motionLine[2 * unit + 1]));
    }
    for (int i = 0; i < kSamples; ++i) BlendSample(above, below, input, comparison, out, first + i, weight);
    if (kLayout == Layout::kPair && line.outputAlphaLine) {
      for (size_t i = 2 * size_t(unit); i < 2 * size_t(unit) + 2; ++i) {
        BlendSample(static_cast<const Sample*>(line.aboveAlphaLine), static_cast<const Sample*>(line.belowAlphaLine),
                    static_cast<const Sample*>(line.inputAlphaLine),
                    static_cast<const Sample*>(line.comparisonAlphaLine), static_cast<Sample*>(line.outputAlphaLine), i,
                    weight);
      }
    }
  }
}

using AdaptiveFunction = void (*)(const AdaptiveInterpolateAttributes&, const LineFacts&);

// ---- The show: a picture of the measure by which the adaptive modes weigh

/// The samples of the show, for one sample type and level range.
template <class Sample>
struct ShowColors {
  Sample unity;    ///< The alpha of full motion.
  Sample low;      ///< Red and green of the RGBA colour, opaque blue.
  Sample high;     ///< Its blue.
  Sample neutral;  ///< Chroma of grey.
};

template <class Sample>
constexpr ShowColors<Sample> ShowColorsOf(bool video_levels) {
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    return video_levels ? ShowColors<Sample>{255, 16, 235, 128} : ShowColors<Sample>{255, 0, 255, 128};
  } else if constexpr (std::is_same_v<Sample, uint16_t>) {
    return video_levels ? ShowColors<Sample>{65535, 4112, 60395, 32768} : ShowColors<Sample>{65535, 0, 65535, 32768};
  } else if constexpr (std::is_same_v<Sample, int16_t>) {
    return {16384, 0, 16384, 0};
  } else {
    return {1, 0, 1, 0};
  }
}

/// Draws one line of the show. `pair_color` is opaque blue in the format, a 4:2:2 pair and its alpha, for kPair.
template <class Sample, Layout kLayout>
void AdaptiveShow(const AdaptiveInterpolateAttributes& line, const LineFacts& facts, const Sample* pair_color) {
  using Math = AdaptiveMath<Sample>;
  const auto* input = static_cast<const Sample*>(line.inputLine);
  const auto* comparison = static_cast<const Sample*>(line.comparisonLine);
  auto* out = static_cast<Sample*>(line.outputLine);
  const LineWeights<Sample> weights(line, kLayout == Layout::kMono ? Math::kFullScale : Math::kLevelScale, true);
  const ShowColors<Sample> colors = ShowColorsOf<Sample>(facts.videoLevels);
  constexpr int kSamples = kLayout == Layout::kMono ? 1 : 4;
  const int units = int(line.componentCount / kSamples);
  for (int unit = 0; unit < units; ++unit) {
    const size_t first = size_t(unit) * kSamples;
    typename Math::Weight weight;
    if constexpr (kLayout == Layout::kMono) {
      weight = facts.threshold ? weights.FromDifference(Difference(comparison[first], input[first]))
                               : weights.FromMotion(line.motionLine[unit]);
      out[first] = Mixed(Sample(0), colors.unity, weight);
    } else if constexpr (kLayout == Layout::kRgba) {
      weight = facts.threshold ? weights.FromDifference(Distance(PixelLuma(comparison + first, facts.videoLevels),
                                                                 PixelLuma(input + first, facts.videoLevels)))
                               : weights.FromMotion(line.motionLine[unit]);
      const Sample grey = Sample(PixelLuma(input + first, true));
      out[first] = out[first + 1] = Mixed(grey, colors.low, weight);
      out[first + 2] = Mixed(grey, colors.high, weight);
      out[first + 3] = Mixed(Sample(0), colors.unity, weight);
    } else {
      const size_t luma = facts.lumaSecond ? 1 : 0;
      weight = facts.threshold
                   ? weights.FromDifference(std::max(Difference(comparison[first + luma], input[first + luma]),
                                                     Difference(comparison[first + luma + 2], input[first + luma + 2])))
                   : weights.FromMotion(std::max(line.motionLine[2 * unit], line.motionLine[2 * unit + 1]));
      for (size_t j = 0; j < 4; ++j) {
        const bool is_luma = j % 2 == luma;
        const Sample reference = is_luma ? input[first + j] : colors.neutral;
        out[first + j] = Mixed(reference, pair_color[j], weight);
      }
      if (line.outputAlphaLine) {
        auto* alpha = static_cast<Sample*>(line.outputAlphaLine);
        alpha[2 * unit] = alpha[2 * unit + 1] = Mixed(Sample(0), pair_color[4], weight);
      }
    }
  }
}

}  // namespace kojx::deinterlace
