// One axis of the two-pass resampler, as a table: which source pixels each output pixel weighs, and how.
#pragma once

#include <cstddef>
#include <span>

#include "jx/base/scratch.h"
#include "jx/transform/interpolation.h"
#include "transform/two_pass/line/line_layout.h"
#include "transform/two_pass/line/polyphase_bank.h"

namespace kojx::transform::pan_zoom {

using two_pass::Pixel;
using two_pass::Sampling;
using two_pass::Weight;

/// Steps that differ from 1 or from 0 by no more than this count as that.
inline constexpr double kStepTolerance = 1e-9;

/// Whether the linear interpolation type takes the mean under each output pixel, rather than interpolating.
inline bool IsReduction(double step) { return step > 1 + kStepTolerance || step < -1 - kStepTolerance; }

struct Axis {
  koJXInterpolationType type;
  double start;  ///< The source position of output 0.
  double step;
  int outputs;
  Range window;     ///< The source pixels that may be weighed. The rest of a filter is left to the fill colour.
  int source_size;  ///< Chroma taps may leave the window, but not the image.
  int filter_size;  ///< The most taps of one output.
  PolyphaseBank<float> bank;
  int scale_index;  ///< In the bank.
};

/// The taps of one output.
template <class T>
struct Output {
  int start = 0;
  int count = 0;
  Weight<T> outside = 0;         ///< What the weights leave of one. Negative where a negative lobe was cut off.
  Weight<T> chroma_outside = 0;  ///< The same of the chroma weights, for even outputs.
  bool is_cut = false;           ///< An edge took a tap, although outputs nearer to that edge may have lost none.
};

template <class T>
class TapTable {
 public:
  /// Fills the taps in. With `pairs`, for 4:2:2, the taps of an even output start on an even pixel and have chroma
  /// weights, which are zero on odd pixels. Fails without memory.
  [[nodiscard]] bool CreateFilterWeightLookup(const Axis& axis, bool pairs);
  /// For an output that will not be written.
  void DropTaps(int index) { outputs_[index].count = 0; }
  /// Sets the outside fractions and the inside span, once the taps are final.
  void ComputeOutsideFractions();
  /// Narrows the inside span, so that its outputs can interpolate with the next pixel, or pair, without a test.
  void NarrowForInterpolation(const Range& window);

  int size() const { return static_cast<int>(outputs_.size()); }
  int Stride() const { return stride_; }
  const Output<T>& operator[](int64_t index) const { return outputs_[index]; }
  const Weight<T>* Weights(int64_t index) const { return weights_.data() + index * stride_; }
  const Weight<T>* ChromaWeights(int64_t index) const { return chroma_weights_.data() + index * stride_; }
  /// Weights() with 1.0 for one. Not with pairs.
  const float* FloatWeights(int64_t index) const { return float_weights_.data() + index * stride_; }

  /// The outputs that need no fill colour; in 4:2:2, whole pairs. All others lie before or after them.
  const Range& Inside() const { return inside_; }
  Range Before() const { return {0, inside_.first - 1}; }
  Range After() const { return {inside_.last + 1, size() - 1}; }

  /// The source pixels that any output weighs.
  Range Sources() const;
  /// The first run of pairs of outputs that are not all fill colour.
  Range FindInsideSpan() const;

 private:
  void AlignToPair(int index, int source_size);
  Range MeasureLuma();
  Range MeasureChroma();
  void SetInside(const Range& span) { inside_ = span.IsEmpty() ? Range{size(), size() - 1} : span; }

  bool pairs_ = false;
  int stride_ = 0;
  AlignedBuffer<Output<T>> outputs_;
  AlignedBuffer<Weight<T>> weights_;
  AlignedBuffer<Weight<T>> chroma_weights_;
  AlignedBuffer<float> float_weights_;
  Range inside_;
};

/// The one tap loop: `sum` plus each `stride`-th of the first `count` weights times `sample_at(start + its index)`.
template <class Sum, class SampleAt>
Sum AddTaps(Sum sum, const Sum* weights, int start, int count, int stride, const SampleAt& sample_at) {
  for (int tap = 0; tap < count; tap += stride) sum += weights[tap] * sample_at(start + tap);
  return sum;
}

/// A weighted sum that began at RoundFixedPoint, as a sample.
template <class T>
T Normalized(Weight<T> sum) {
  return static_cast<T>(Sampling<T>::NormalizeAndClamp(sum));
}

/// Between two samples whose weights add up to one.
template <class T>
T Interpolate(T first, T second, Weight<T> first_weight) {
  return LerpFraction<Sampling<T>>(second, first, static_cast<typename Sampling<T>::FractionType>(first_weight));
}

}  // namespace kojx::transform::pan_zoom
