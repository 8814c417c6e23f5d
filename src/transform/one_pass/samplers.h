// A sampler turns a position in the input into a pixel. It takes a Point, or a Site from a caller that splits its
// positions in a way of its own. The samplers of mipmaps are in mipmap.h.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "jx/base/memory.h"
#include "jx/transform/interpolation.h"
#include "transform/geometry/position.h"
#include "transform/one_pass/interpolate.h"
#include "transform/one_pass/interpolate_sse2.h"
#include "transform/one_pass/source.h"

namespace kojx::transform {

/// Writes pixels, or arrays of them, one after the other. The memory needs no alignment.
class PixelWriter {
 public:
  explicit PixelWriter(void* out) : next_(static_cast<uint8_t*>(out)) {}

  template <class Pixels>
  void operator()(const Pixels& pixels) {
    StoreUnaligned(next_, pixels);
    next_ += sizeof pixels;
  }

 private:
  uint8_t* next_;
};

template <class Format>
struct NearestSampler {
  Source<Format> source;

  /// Halves go away from zero.
  PixelOf<Format> operator()(Point point) const { return source.At(NearestPixel(point.x), NearestPixel(point.y)); }
  /// The caller has chosen the pixel.
  template <class Fraction>
  PixelOf<Format> operator()(const Site<Fraction>& site) const {
    return source.At(site.x.pixel, site.y.pixel);
  }
};

/// Interpolates with one of the kernels of interpolate.h. With `kLeavesOutTheFill`, a fill that is not finite takes no
/// part where the kernel weighs it by 0, which the gathering of a square sees to (Source::Square), so that every fill
/// runs the one sampler and its arithmetic; a finite one gives the same pixels either way. The point samples of pixel
/// summing and of koJXTransformHelper, whose code is kept as it was for a finite fill, run the other form and choose
/// once (PointSampleLeavingOutTheFill).
template <class Format, class Kernel, bool kLeavesOutTheFill = true>
class SquareSampler {
 public:
  class Batch;

  SquareSampler() = default;
  explicit SquareSampler(const Source<Format>& source) : source_(source) {}
  SquareSampler(const koJXImageHelper& view, const koJXBbox2l& box, const void* fill) : source_(view, box, fill) {}

  template <class Position>
  PixelOf<Format> operator()(const Position& position) const {
    const auto site = Quantize(position);
    Spare spare;
    return Kernel::Apply(Around(site, spare), Kernel::Weigh(site.x.fraction), Kernel::Weigh(site.y.fraction));
  }

 private:
  static constexpr int kSide = Kernel::kSide;
  /// How many of a square's columns and rows lie before the pixel of its site.
  static constexpr int kBefore = kSide / 2 - 1;
  using Fraction = typename Kernel::Fraction;
  using Spare = typename Source<Format>::template Block<kSide>;

  static Site<Fraction> Quantize(Point point) { return Quantize(Split(point)); }
  template <class Any>
  static Site<Fraction> Quantize(const Site<Any>& site) {
    return {Kernel::Quantize(site.x), Kernel::Quantize(site.y)};
  }

  Window<Format> Around(const Site<Fraction>& site, Spare& spare) const {
    if constexpr (kLeavesOutTheFill) {
      return source_.template Square<kSide>(site.x.pixel - kBefore, site.y.pixel - kBefore, spare, site.x.fraction,
                                            site.y.fraction, &WeightlessLines);
    } else {
      return source_.template Square<kSide>(site.x.pixel - kBefore, site.y.pixel - kBefore, spare);
    }
  }

  /// The columns and rows of the square that the kernel weighs by 0 at the fractions `across` and `down`. The
  /// fixed-point kernels of integer samples, whose fill is always finite, are never asked.
  static typename Source<Format>::Lines WeightlessLines(Fraction across, Fraction down) {
    if constexpr (requires { Kernel::Weightless(across); }) {
      return {Kernel::Weightless(across), Kernel::Weightless(down)};
    } else {
      return {};
    }
  }

  bool Holds(const Site<Fraction>& site) const {
    return source_.template Holds<kSide>(site.x.pixel - kBefore, site.y.pixel - kBefore);
  }

  Source<Format> source_;
};

/// Samples many positions stage by stage. The short loops vectorise and overlap far better than one long one would, and
/// pixels that are not in the cache have time to arrive.
template <class Format, class Kernel, bool kLeavesOutTheFill>
class SquareSampler<Format, Kernel, kLeavesOutTheFill>::Batch {
 public:
  static constexpr int kSize = 64;

  template <class Position>
  void Put(int64_t index, const SquareSampler& sampler, const Position& position) {
    const auto site = Quantize(position);
    squares_[index] = sampler.Around(site, spares_[index]);
    __builtin_prefetch(squares_[index].Address(0, kSide - 1));
    across_[index] = site.x.fraction;
    down_[index] = site.y.fraction;
  }

  /// Takes the next `count` sites of a straight stepper without testing each, if both ends of them lie inside.
  template <class Stepper>
  bool PutStraight(const SquareSampler& sampler, Stepper& stepper, int count) {
    if (!sampler.Holds(stepper.Ahead(0)) || !sampler.Holds(stepper.Ahead(count - 1))) return false;
    for (int i = 0; i < count; ++i) {
      across_[i] = stepper.Ahead(i).x.fraction;
      down_[i] = stepper.Ahead(i).y.fraction;
    }
    for (int i = 0; i < count; ++i) {
      const Site<Fraction> site = stepper.Next();
      squares_[i] = sampler.source_.From(site.x.pixel - kBefore, site.y.pixel - kBefore);
      __builtin_prefetch(squares_[i].Address(0, kSide - 1));
    }
    return true;
  }

  /// The same for a whole batch from a monotonic stepper, which has to be walked to find the other end.
  template <class Stepper>
  bool PutMonotonic(const SquareSampler& sampler, Stepper& stepper) {
    Stepper walked = stepper;
    Point points[kSize];
    for (Point& point : points) point = walked.Next();
    const auto is_inside = [&](Point point) { return point.x >= 0 && point.y >= 0 && sampler.Holds(Quantize(point)); };
    if (!is_inside(points[0]) || !is_inside(points[kSize - 1])) return false;
    stepper = walked;

    int32_t columns[kSize], rows[kSize];
    for (int i = 0; i < kSize; ++i) {
      const Site<Fraction> site = Quantize(Site{SplitNonNegative(points[i].x), SplitNonNegative(points[i].y)});
      columns[i] = static_cast<int32_t>(site.x.pixel);
      rows[i] = static_cast<int32_t>(site.y.pixel);
      across_[i] = site.x.fraction;
      down_[i] = site.y.fraction;
    }
    for (int i = 0; i < kSize; ++i) {
      squares_[i] = sampler.source_.From(columns[i] - kBefore, rows[i] - kBefore);
      __builtin_prefetch(squares_[i].Address(0, kSide - 1));
    }
    return true;
  }

  /// Takes the first `count` of `points`, which may lie in any order. When the box that bounds them holds all their
  /// squares, they are split without testing each; otherwise each is put as by Put. The pixels are the same.
  void PutAll(const SquareSampler& sampler, const Point* points, int count) {
    if (!HoldsAll(sampler, points, count)) {
      for (int i = 0; i < count; ++i) Put(i, sampler, points[i]);
      return;
    }
    for (int i = 0; i < count; ++i) {
      const Site<Fraction> site = Quantize(Site{SplitNonNegative(points[i].x), SplitNonNegative(points[i].y)});
      across_[i] = site.x.fraction;
      down_[i] = site.y.fraction;
      squares_[i] = sampler.source_.From(site.x.pixel - kBefore, site.y.pixel - kBefore);
      __builtin_prefetch(squares_[i].Address(0, kSide - 1));
    }
  }

  /// Whether PutLanes serves the kernel: one that weighs linearly, whose fractions Quantize converts alone, to floats
  /// or to 16-bit fixed point.
  static constexpr bool kPutsInLanes = std::is_base_of_v<LinearWeighing<Format>, Kernel> &&
                                       (std::is_floating_point_v<Fraction> || sizeof(Fraction) == 2);

  /// PutAll for the first `count` positions held as columns `xs` and rows `ys`, two of them at a time in vector lanes
  /// by the operations of SplitNonNegative and Quantize. It puts nothing, and returns false, unless every position is
  /// a number from 0 on and the box that bounds them holds all their squares, which is PutAll's own test.
  bool PutLanes(const SquareSampler& sampler, const double* xs, const double* ys, int count) requires kPutsInLanes {
    const __m128d zero = _mm_setzero_pd();
    __m128d numbers = _mm_cmpeq_pd(zero, zero);
    __m128d low_x = _mm_set1_pd(xs[0]), high_x = low_x, low_y = _mm_set1_pd(ys[0]), high_y = low_y;
    const auto bound = [&](__m128d x, __m128d y) {
      numbers = _mm_and_pd(numbers, _mm_and_pd(_mm_cmpge_pd(x, zero), _mm_cmpge_pd(y, zero)));
      low_x = _mm_min_pd(low_x, x), high_x = _mm_max_pd(high_x, x);
      low_y = _mm_min_pd(low_y, y), high_y = _mm_max_pd(high_y, y);
    };
    int i = 0;
    for (; i + 2 <= count; i += 2) bound(_mm_loadu_pd(xs + i), _mm_loadu_pd(ys + i));
    if (i < count) bound(_mm_set1_pd(xs[i]), _mm_set1_pd(ys[i]));
    const auto lowest = [](__m128d lanes) { return _mm_cvtsd_f64(_mm_min_sd(lanes, _mm_unpackhi_pd(lanes, lanes))); };
    const auto highest = [](__m128d lanes) { return _mm_cvtsd_f64(_mm_max_sd(lanes, _mm_unpackhi_pd(lanes, lanes))); };
    if (_mm_movemask_pd(numbers) != 3 || !sampler.Holds(Quantize(Point{lowest(low_x), lowest(low_y)})) ||
        !sampler.Holds(Quantize(Point{highest(high_x), highest(high_y)}))) {
      return false;
    }

    // The pixel is the truncation, since the value is not negative, and the fraction what is left of the value. Four
    // at a time, which the fractions of two lanes each make one store.
    alignas(16) int32_t columns[kSize], rows[kSize];
    const auto split = [](const double* values, int32_t* pixels, Fraction* fractions) {
      const __m128d front = _mm_loadu_pd(values), back = _mm_loadu_pd(values + 2);
      const __m128i front_pixels = _mm_cvttpd_epi32(front), back_pixels = _mm_cvttpd_epi32(back);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_unpacklo_epi64(front_pixels, back_pixels));
      const __m128d front_rest = _mm_sub_pd(front, _mm_cvtepi32_pd(front_pixels));
      const __m128d back_rest = _mm_sub_pd(back, _mm_cvtepi32_pd(back_pixels));
      if constexpr (std::is_floating_point_v<Fraction>) {
        _mm_storeu_ps(fractions, _mm_movelh_ps(_mm_cvtpd_ps(front_rest), _mm_cvtpd_ps(back_rest)));
      } else {
        const auto fixed = [](__m128d rest) {
          const __m128d one = _mm_set1_pd(Format::OneFixedPoint()), half = _mm_set1_pd(0.5);
          return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(rest, one), half));
        };
        // From 0 to one, which may be 32768: moved down by 32768 to pack as signed words, and back up.
        const __m128i lifted = _mm_set1_epi32(32768);
        const __m128i words = _mm_packs_epi32(
            _mm_sub_epi32(_mm_unpacklo_epi64(fixed(front_rest), fixed(back_rest)), lifted), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(fractions), _mm_xor_si128(words, _mm_set1_epi16(-32768)));
      }
    };
    for (i = 0; i + 4 <= count; i += 4) {
      split(xs + i, columns + i, across_ + i);
      split(ys + i, rows + i, down_ + i);
    }
    for (; i < count; ++i) {
      const Site<Fraction> site = Quantize(Site{SplitNonNegative(xs[i]), SplitNonNegative(ys[i])});
      columns[i] = static_cast<int32_t>(site.x.pixel);
      rows[i] = static_cast<int32_t>(site.y.pixel);
      across_[i] = site.x.fraction;
      down_[i] = site.y.fraction;
    }
    for (i = 0; i < count; ++i) {
      squares_[i] = sampler.source_.From(columns[i] - kBefore, rows[i] - kBefore);
      __builtin_prefetch(squares_[i].Address(0, kSide - 1));
    }
    return true;
  }

  /// Writes the pixels of the first `count` positions.
  void Sample(int count, PixelWriter& write) const {
    int done = 0;
    if constexpr (requires { Kernel::ApplyFour; }) {
      for (; done + 4 <= count; done += 4) write(Kernel::ApplyFour(squares_ + done, across_ + done, down_ + done));
    }
    typename Kernel::Weights across[kSize], down[kSize];
    for (int i = done; i < count; ++i) {
      across[i] = Kernel::Weigh(across_[i]);
      down[i] = Kernel::Weigh(down_[i]);
    }
    for (int i = done; i < count; ++i) write(Kernel::Apply(squares_[i], across[i], down[i]));
  }

 private:
  /// Whether the squares of all the points lie inside, and none has a coordinate that is negative or not a number.
  /// Sites grow with their points, so the corners of the points' box decide.
  static bool HoldsAll(const SquareSampler& sampler, const Point* points, int count) {
    Point low = points[0], high = points[0];
    bool numbers = true;
    for (int i = 0; i < count; ++i) {
      numbers &= points[i].x >= 0 && points[i].y >= 0;
      low = {std::min(low.x, points[i].x), std::min(low.y, points[i].y)};
      high = {std::max(high.x, points[i].x), std::max(high.y, points[i].y)};
    }
    return numbers && sampler.Holds(Quantize(low)) && sampler.Holds(Quantize(high));
  }

  Window<Format> squares_[kSize];
  Fraction across_[kSize];
  Fraction down_[kSize];
  Spare spares_[kSize];
};

template <class Format, FloatForm kForm, bool kLeavesOutTheFill = true>
using BilinearSamplerIn = SquareSampler<Format, Bilinear<Format, kForm>, kLeavesOutTheFill>;
template <class Format, bool kLeavesOutTheFill = true>
using BilinearSampler = BilinearSamplerIn<Format, FloatForm::kByChannels, kLeavesOutTheFill>;
template <class Format>
using ExpandedBilinearSampler = BilinearSamplerIn<Format, FloatForm::kExpanded>;

template <class Format, bool kLeavesOutTheFill = true>
using BicubicSampler = SquareSampler<Format, Bicubic<Format>, kLeavesOutTheFill>;

/// The sample that the pixel-summing `type` falls back to where a footprint is small.
template <FloatForm kForm, bool kLeavesOutTheFill = false, class Format>
PixelOf<Format> PointSample(const Source<Format>& source, koJXInterpolationType type, Point point) {
  if (type == koJXInterpolationPixelSumming) return NearestSampler<Format>{source}(point);
  if (type == koJXInterpolationPixelSummingBilinear) {
    return BilinearSamplerIn<Format, kForm, kLeavesOutTheFill>{source}(point);
  }
  return BicubicSampler<Format, kLeavesOutTheFill>{source}(point);
}

/// PointSample for a fill that is not finite, with its kernels compiled into it: where it shared them with the usual
/// point sample, their copy of their own would take its operands in another order, and keep the other of two NaNs.
template <FloatForm kForm, class Format>
[[gnu::flatten, gnu::noinline]] PixelOf<Format> PointSampleLeavingOutTheFill(const Source<Format>& source,
                                                                             koJXInterpolationType type, Point point) {
  return PointSample<kForm, true>(source, type, point);
}

}  // namespace kojx::transform
