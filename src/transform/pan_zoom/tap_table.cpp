/*
 * Turns the geometry of one axis into a table that gives each output pixel its first source pixel,
 * a count of taps and their weights. A filter chosen by interpolation type and step produces the
 * taps through a writer that drops those outside the window. Filters carry their position along,
 * so they must be asked once per output, in order. For 4:2:2, even outputs are then aligned to
 * pixel pairs and get chroma weights. Once the taps are final, the shortfall of each sum from one
 * is measured, and from that comes the inside span, which can be narrowed afterwards.
 */
#include "transform/pan_zoom/tap_table.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>
#include <utility>

#include "transform/geometry/position.h"

namespace kojx::transform::pan_zoom {
namespace {

template <class T>
constexpr Weight<T> kOne = Sampling<T>::OneFixedPoint();

/// Takes the taps of one output, from left to right. It drops those outside the window, and zeros at either end.
template <class T>
class TapWriter {
 public:
  TapWriter(const Range& window, Output<T>& output, Weight<T>* weights)
      : window_(window), output_(output), weights_(weights) {}

  // Pixels must arrive in ascending order. The count follows from the pixel's distance to the
  // start, so a skipped zero in the middle still takes a slot. Weights 3, 0, 4, 0 for pixels 5 to
  // 8 give start 5 and count 3.
  void Add(int64_t pixel, Weight<T> weight) {
    if (weight == 0 || !window_.Contains(pixel)) return;
    if (output_.count == 0) output_.start = static_cast<int>(pixel);
    output_.count = static_cast<int>(pixel) - output_.start + 1;
    weights_[output_.count - 1] = weight;
  }

  /// For a tap that brings the weights so far up to `total`. Rounding the totals, not the weights, keeps the sum exact.
  void AddUpTo(int64_t pixel, double total) {
    const Weight<T> rounded = Sampling<T>::ConvertToFixedPoint(total);
    // If one were 256, three thirds would have the rounded totals 85, 171 and 256, hence weights
    // 85, 86 and 85; rounded singly they would add up to 255. The total advances even when Add
    // drops the pixel, so the weights after it stay right.
    Add(pixel, rounded - std::exchange(total_, rounded));
  }

  void MarkCut() { output_.is_cut = true; }

 private:
  Range window_;
  Output<T>& output_;
  Weight<T>* weights_;  ///< They start as zeros.
  Weight<T> total_ = 0;
};

// ---- The filters. Each call of Next gives the taps of one output.

/// The step is rounded once, in the arithmetic of the samples.
template <class T>
class NearestFilter {
 public:
  // The half pixel makes rounding down pick the nearest pixel. The step's limit is divided by the
  // number of outputs, so start and steps together stay within 2^62.
  explicit NearestFilter(const Axis& axis)
      : start_(ToPosition(axis.start + 0.5, kFar)), step_(ToPosition(axis.step, kFar / std::max(axis.outputs, 1))) {}

  void Next(TapWriter<T>& taps) {
    // Multiplying rather than accumulating keeps float rounding errors from building up along the
    // row.
    const Position position = start_ + static_cast<Position>(index_++) * step_;
    if constexpr (kIsFloat) {
      taps.Add(Split(position).pixel, kOne<T>);
    } else {
      // The shift rounds down for negative positions too, so a position just left of the image
      // gives pixel -1 and not 0.
      taps.Add(position >> Sampling<T>::NumBits(), kOne<T>);
    }
  }

 private:
  static constexpr bool kIsFloat = std::is_floating_point_v<T>;
  using Position = std::conditional_t<kIsFloat, float, int64_t>;
  /// Beyond every image, and near enough that a start and all its steps cannot overflow.
  static constexpr int64_t kFar = int64_t{1} << 61;

  static Position ToPosition(double pixels, int64_t limit) {
    if constexpr (kIsFloat) {
      return static_cast<float>(pixels);
    } else {
      return std::clamp(RoundSaturate<int64_t>(pixels * kOne<T>), -limit, limit);
    }
  }

  Position start_;
  Position step_;
  int index_ = 0;
};

/// For steps of at most a pixel, which are rounded once too.
template <class T>
class LinearFilter {
 public:
  explicit LinearFilter(const Axis& axis)
      : pixel_(Split(axis.start).pixel),
        fraction_(Sampling<T>::ConvertToFixedPoint(Split(axis.start).fraction)),
        step_(Sampling<T>::ConvertToFixedPoint(std::abs(axis.step))),
        backwards_(axis.step < -kStepTolerance) {
    // A start fraction just below one can round up to one, which belongs to the next pixel.
    Carry();
  }

  // The two weights add up to exactly one in fixed point. When the fraction is zero, the writer
  // drops the second tap.
  void Next(TapWriter<T>& taps) {
    taps.Add(pixel_, kOne<T> - fraction_);
    taps.Add(pixel_ + 1, fraction_);
    fraction_ += backwards_ ? -step_ : step_;
    Carry();
  }

 private:
  void Carry() {
    // A step is at most one pixel, so a single correction is enough. The second test must follow
    // the first and not be its alternative: a tiny negative float plus one can round to one, and
    // then has to carry back.
    if (fraction_ < 0) {
      fraction_ += kOne<T>;
      --pixel_;
    }
    if (fraction_ >= kOne<T>) {
      fraction_ -= kOne<T>;
      ++pixel_;
    }
  }

  int64_t pixel_;
  Weight<T> fraction_;
  Weight<T> step_;
  bool backwards_;
};

/// The mean under the output pixel. Here source pixel k reaches from k to k + 1.
template <class T>
class AreaFilter {
 public:
  // The box is as wide as the step and centred on the middle of the output pixel. Start 1 and step
  // 2.5 give a box from 0.25 to 2.75.
  explicit AreaFilter(const Axis& axis)
      : window_(axis.window), step_(axis.step), begin_(axis.start + 0.5 - std::abs(step_) / 2) {}

  void Next(TapWriter<T>& taps) {
    const double low = std::max(begin_, static_cast<double>(window_.first));
    const double high = std::min(begin_ + std::abs(step_), static_cast<double>(window_.last + 1));
    // Must come before the early return, or outputs off the window would hold back all later ones.
    begin_ += step_;
    if (!(low < high)) return;

    // Divides by the full width of the box, not the clipped one, so an output that hangs over the
    // edge gets weights below one in total.
    const double share_of_pixel = 1 / std::abs(step_);
    const int first = oxelRndDown(low);
    // A box that ends at the window's right edge would round down to the pixel beyond it.
    const int64_t last = std::min<int64_t>(oxelRndDown(high), window_.last);
    // For the box from 0.25 to 2.75 a whole pixel counts 0.4, so the totals are 0.3, 0.7 and 1.0,
    // and the weights 0.3, 0.4 and 0.3. If the box lies within one pixel, the loop is skipped and
    // the last call adds everything.
    double total = (first + 1 - low) * share_of_pixel;
    for (int64_t pixel = first; pixel < last; ++pixel, total += share_of_pixel) taps.AddUpTo(pixel, total);
    taps.AddUpTo(last, (high - low) * share_of_pixel);
  }

 private:
  Range window_;
  double step_;
  double begin_;
};

template <class T>
class PolyphaseFilter {
 public:
  // Keeps a reference, so the axis must outlive the filter.
  explicit PolyphaseFilter(const Axis& axis) : axis_(axis), position_(axis.start) {}

  void Next(TapWriter<T>& taps) {
    const auto [pixel, fraction] = Split(position_);
    position_ += axis_.step;
    // Rounding can give an index equal to the number of phases, when the fraction is close to one.
    const Taps<float> filter = axis_.bank.TapsAt(axis_.scale_index, pixel, oxelRnd(fraction * axis_.bank.phases));

    // Trimming before the window is applied means that losing taps which round to zero does not
    // count as a cut. The second trim is needed because clipping can expose new zeros at the ends.
    const Range whole = WithoutNegligibleEnds(filter, {filter.first, filter.first + std::ssize(filter.weights) - 1});
    const Range kept = WithoutNegligibleEnds(filter, whole & axis_.window);
    if (kept != whole) taps.MarkCut();
    double total = 0;
    for (int64_t source = kept.first; source <= kept.last; ++source) {
      total += filter.weights[source - filter.first];
      taps.AddUpTo(source, total);
    }
  }

 private:
  static Range WithoutNegligibleEnds(const Taps<float>& filter, Range pixels) {
    const auto is_negligible = [&](int64_t pixel) {
      return Sampling<T>::ConvertToFixedPoint(filter.weights[pixel - filter.first]) == 0;
    };
    while (!pixels.IsEmpty() && is_negligible(pixels.first)) ++pixels.first;
    while (!pixels.IsEmpty() && is_negligible(pixels.last)) --pixels.last;
    return pixels;
  }

  const Axis& axis_;
  double position_;
};

// Any type other than the two named ones ends up with the nearest pixel.
template <class T, class Body>
void WithFilter(const Axis& axis, const Body& body) {
  if (axis.type == koJXInterpolationTwoPassCatmullRom) return body(PolyphaseFilter<T>(axis));
  if (axis.type != koJXInterpolationTwoPassLinear) return body(NearestFilter<T>(axis));
  return IsReduction(axis.step) ? body(AreaFilter<T>(axis)) : body(LinearFilter<T>(axis));
}

// ---- Measuring

/// The part of an odd pixel's weight that goes to the chroma on its left.
int LeftHalf(int weight) { return ShiftHalfUp(weight, 1); }
float LeftHalf(float weight) { return 0.5f * weight; }

template <class Weight>
Weight Remainder(Weight one, const Weight* weights, int count) {
  return one - std::accumulate(weights, weights + count, Weight{0});
}

bool IsNothing(int remainder) { return remainder == 0; }
// Sums of float weights rarely reach one exactly.
bool IsNothing(float remainder) { return std::abs(remainder) < 1e-7; }

/// From the first to the last of every `stride`-th index in `range` for which `holds` is true.
template <class Predicate>
Range Outermost(Range range, int stride, const Predicate& holds) {
  while (!range.IsEmpty() && !holds(range.first)) range.first += stride;
  while (!range.IsEmpty() && !holds(range.last)) range.last -= stride;
  // Both ends now satisfy the predicate, or the range is empty; indices between them may fail it.
  return range;
}

// Rounds the first index up to even and the last down to odd: 3 to 8 becomes 4 to 7.
Range WholePairs(const Range& range) { return {(range.first + 1) & ~int64_t{1}, (range.last - 1) | 1}; }

}  // namespace

template <class T>
bool TapTable<T>::CreateFilterWeightLookup(const Axis& axis, bool pairs) {
  // Aligning to pairs can add a tap at either end.
  stride_ = Saturate<int>(std::clamp<int64_t>(axis.window.Size(), 1, axis.filter_size) + (pairs ? 2 : 0));
  pairs_ = pairs;
  if (!outputs_.Allocate(axis.outputs) || !weights_.Allocate(axis.outputs, stride_)) return false;
  if (!(pairs ? chroma_weights_.Allocate(weights_.size()) : float_weights_.Allocate(weights_.size()))) return false;
  // The writer leaves gaps untouched, and pair alignment moves the unused slot behind the taps to
  // the front, so both rely on zeros.
  weights_.Fill(0);
  chroma_weights_.Fill(0);

  WithFilter<T>(axis, [&](auto filter) {
    for (int index = 0; index < size(); ++index) {
      TapWriter<T> taps(axis.window, outputs_[index], weights_.data() + int64_t{index} * stride_);
      filter.Next(taps);
      if (pairs && index % 2 == 0) AlignToPair(index, axis.source_size);
    }
  });
  for (size_t i = 0; i < float_weights_.size(); ++i) float_weights_[i] = static_cast<float>(weights_[i]) / kOne<T>;
  return true;
}

// Chroma lies on the even pixels, so the weight of an odd pixel is split between its two neighbours.
template <class T>
void TapTable<T>::AlignToPair(int index, int source_size) {
  Output<T>& output = outputs_[index];
  if (output.count == 0) return;
  Weight<T>* weights = weights_.data() + int64_t{index} * stride_;
  if (output.start % 2 != 0) {
    // Brings the zero behind the last tap to the front: start 5 with 3, 4, 0 becomes start 4 with
    // 0, 3, 4.
    std::rotate(weights, weights + output.count, weights + output.count + 1);
    --output.start;
    ++output.count;
  }
  // An even count ends on an odd pixel, half of whose weight belongs to the next even pixel. The
  // extra tap makes room for it; at the end of the image that half is lost, and the output is
  // marked as cut.
  if (output.count % 2 == 0) {
    const bool has_next_pair = output.start + output.count < source_size;
    output.count += has_next_pair;
    output.is_cut |= !has_next_pair;
  }

  Weight<T>* chroma = chroma_weights_.data() + int64_t{index} * stride_;
  for (int tap = 0; tap < output.count; tap += 2) {
    chroma[tap] = weights[tap];
    if (tap + 1 < output.count) chroma[tap] += LeftHalf(weights[tap + 1]);
    // Takes the rest rather than a second rounded half, so nothing is lost. An odd pixel's weight
    // of 5 gives 3 to the left and 2 to the right.
    if (tap > 0) chroma[tap] += weights[tap - 1] - LeftHalf(weights[tap - 1]);
  }
}

// Between the first and the last output whose weights are complete, a remainder is only rounding, unless it was cut.
template <class T>
Range TapTable<T>::MeasureLuma() {
  for (int i = 0; i < size(); ++i) outputs_[i].outside = Remainder(kOne<T>, Weights(i), outputs_[i].count);
  const Range complete = Outermost({0, size() - 1}, 1, [&](int64_t i) { return IsNothing(outputs_[i].outside); });
  for (int64_t i = complete.first; i <= complete.last; ++i) {
    if (!outputs_[i].is_cut) outputs_[i].outside = 0;
  }
  return complete;
}

template <class T>
Range TapTable<T>::MeasureChroma() {
  for (int i = 0; i < size(); i += 2) {
    outputs_[i].chroma_outside = Remainder(kOne<T>, ChromaWeights(i), outputs_[i].count);
  }
  // The search begins at the last even output that has a partner, so a lone final pixel of an odd
  // width is left out.
  const Range complete =
      Outermost({0, (size() - 2) & ~1}, 2, [&](int64_t i) { return IsNothing(outputs_[i].chroma_outside); });
  for (int64_t i = complete.first + 2; i < complete.last; i += 2) {
    if (!outputs_[i].is_cut) outputs_[i].chroma_outside = 0;
  }
  return {complete.first, complete.last + 1};
}

template <class T>
void TapTable<T>::ComputeOutsideFractions() {
  const Range complete = pairs_ ? WholePairs(MeasureLuma() & MeasureChroma()) : MeasureLuma();
  Range span = complete;
  for (int64_t i = complete.first; i <= complete.last; ++i) {
    if (!outputs_[i].is_cut) continue;
    // A cut output moves whichever end of the span is nearer. With outputs 0 to 9 complete and
    // cuts at 1, 8 and 9, the span becomes 2 to 7; the minimum keeps 9 from undoing what 8 set.
    if (i - complete.first <= complete.last - i) {
      span.first = i + 1;
    } else {
      span.last = std::min(span.last, i - 1);
    }
  }
  SetInside(pairs_ ? WholePairs(span) : span);
}

template <class T>
void TapTable<T>::NarrowForInterpolation(const Range& window) {
  const int step = pairs_ ? 2 : 1;
  Range span = Outermost(inside_, step, [&](int64_t i) { return outputs_[i].count >= 2; });
  // With a window ending at pixel 9 the last pair starts at 8. A final output with taps on 5 and 6
  // stays, and one with taps on 6 and 7 goes.
  const int64_t last_pair = window.last & ~int64_t{1};
  while (!span.IsEmpty() && outputs_[span.last].start + outputs_[span.last].count >= last_pair) span.last -= step;
  SetInside(span);
}

template <class T>
Range TapTable<T>::Sources() const {
  Range sources;
  for (const Output<T>& output : outputs_) {
    if (output.count == 0) continue;
    const Range taps = {output.start, output.start + output.count - 1};
    // Taking minimum and maximum also suits negative steps, where later outputs lie further left.
    sources = sources.IsEmpty() ? taps : Range{std::min(sources.first, taps.first), std::max(sources.last, taps.last)};
  }
  return sources;
}

template <class T>
Range TapTable<T>::FindInsideSpan() const {
  // Reads the outside fractions, so ComputeOutsideFractions must have run.
  const auto is_all_fill = [&](int64_t even) {
    const int64_t odd = std::min<int64_t>(even + 1, size() - 1);
    return outputs_[even].outside == kOne<T> && outputs_[odd].outside == kOne<T> &&
           (!pairs_ || outputs_[even].chroma_outside == kOne<T>);
  };
  int64_t first = 0;
  while (first < size() && is_all_fill(first)) first += 2;
  int64_t end = first;
  while (end < size() && !is_all_fill(end)) end += 2;
  // The steps of two can overshoot an odd size by one.
  return {first, std::min<int64_t>(end, size()) - 1};
}

// The member templates are defined in this source file, so a further sample type needs its own
// line here.
template class TapTable<uint8_t>;
template class TapTable<int16_t>;
template class TapTable<float>;

}  // namespace kojx::transform::pan_zoom
