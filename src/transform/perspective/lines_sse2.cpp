// The one-pass lines of the perspective transform, two pixels at a time in single precision. They run under a rounding
// mode of their own, which makes one conversion a floor, and which every other operation of the line obeys as well.
#include <emmintrin.h>

#include <array>

#include "jx/pixel/sse2.h"
#include "jx/transform/perspective/perspective_transform_base.h"
#include "transform/one_pass/line_kernel.h"
#include "transform/perspective/projection.h"

using namespace kojx::transform;

namespace {

using SitePair = std::array<Site<float>, 2>;

SitePair ToSites(__m128i pixel_lanes, __m128 fraction_lanes) {
  int32_t pixels[4];
  float fractions[4];
  kojx::sse2::Store(pixels, pixel_lanes);
  kojx::sse2::Store(fractions, fraction_lanes);
  return {Site<float>{{pixels[0], fractions[0]}, {pixels[1], fractions[1]}},
          Site<float>{{pixels[2], fractions[2]}, {pixels[3], fractions[3]}}};
}

/// How nearest neighbour places pixels: a visible pair with ties to even and in 16 bits, a lone pixel with ties away
/// from zero.
struct NearestPlacing {
  static constexpr unsigned kRoundingMode = _MM_ROUND_NEAREST;

  static SitePair Pair(__m128 positions) {
    const __m128i pixels = _mm_cvtps_epi32(positions);
    const __m128i words = _mm_packs_epi32(pixels, pixels);
    return ToSites(kojx::sse2::WidenLow<int16_t>(words), _mm_setzero_ps());
  }
  static Coordinate<float> Single(double value) { return {NearestPixel(value), 0}; }
};

/// How the interpolating lines place them.
struct FloorPlacing {
  static constexpr unsigned kRoundingMode = _MM_ROUND_DOWN;

  static SitePair Pair(__m128 positions) {
    const __m128i pixels = _mm_cvtps_epi32(positions);
    const __m128 nowhere = _mm_castsi128_ps(_mm_cmpeq_epi32(pixels, _mm_set1_epi32(kNowhere)));
    return ToSites(pixels, _mm_andnot_ps(nowhere, _mm_sub_ps(positions, _mm_cvtepi32_ps(pixels))));
  }
  static Coordinate<float> Single(double value) {
    const Coordinate<double> split = Split(value);
    return {split.pixel, static_cast<float>(split.fraction)};
  }
};

/// One homogeneous coordinate of the first two pixels of a line, and its step from pair to pair.
struct PairStart {
  PairStart(const double* adjugate_row, const koJXVector2l& start)
      : first(static_cast<float>((adjugate_row[1] * start.y + adjugate_row[2]) + adjugate_row[0] * start.x)),
        second(first + static_cast<float>(adjugate_row[0])),
        step(2 * static_cast<float>(adjugate_row[0])) {}

  float first, second, step;
};

template <class Placing>
class PairStepper {
 public:
  PairStepper(const double (&adjugate)[9], koJXClipMode mode, const koJXVector2l& start)
      : shows_negative_(_mm_castsi128_ps(_mm_set1_epi32(ShowsSide(mode, -1) ? -1 : 0))),
        shows_positive_(_mm_castsi128_ps(_mm_set1_epi32(ShowsSide(mode, 1) ? -1 : 0))) {
    const PairStart x(adjugate, start), y(adjugate + 3, start), w(adjugate + 6, start);
    positions_ = _mm_setr_ps(x.first, y.first, x.second, y.second);
    divisors_ = _mm_setr_ps(w.first, w.first, w.second, w.second);
    position_steps_ = _mm_setr_ps(x.step, y.step, x.step, y.step);
    divisor_steps_ = _mm_set1_ps(w.step);
  }

  SitePair NextPair() {
    const __m128 zero = _mm_setzero_ps();
    const int visible = _mm_movemask_ps(_mm_or_ps(_mm_and_ps(_mm_cmplt_ps(divisors_, zero), shows_negative_),
                                                  _mm_and_ps(_mm_cmpgt_ps(divisors_, zero), shows_positive_)));
    const SitePair sites = visible == 0b1111 ? Placing::Pair(_mm_div_ps(positions_, divisors_))
                                             : SitePair{PlaceSingle(0, visible), PlaceSingle(2, visible)};
    positions_ = _mm_add_ps(positions_, position_steps_);
    divisors_ = _mm_add_ps(divisors_, divisor_steps_);
    return sites;
  }

 private:
  /// The pixel whose x is in `lane`. `visible` has a bit for each lane.
  Site<float> PlaceSingle(int lane, int visible) const {
    if (!(visible >> lane & 1)) return {{kHiddenCoordinate, 0}, {kHiddenCoordinate, 0}};
    const double scale = 1.0f / divisors_[lane];
    return {Placing::Single(positions_[lane] * scale), Placing::Single(positions_[lane + 1] * scale)};
  }

  __m128 shows_negative_, shows_positive_;
  __m128 positions_;  ///< The x and y of the first pixel, then of the second.
  __m128 divisors_;   ///< The divisor of each lane of those.
  __m128 position_steps_, divisor_steps_;
};

/// Not inlined, so that the stepper's set-up cannot move under the changed rounding mode.
template <template <class> class Sampler, class Placing>
[[gnu::noinline]] void SamplePairs(const LineInput& input, const PairStepper<Placing>& stepper, int count, void* out) {
  const kojx::sse2::RoundingMode rounding(Placing::kRoundingMode);
  SampleLine<Sampler>(input, stepper, count, out);
}

}  // namespace

void koJXPerspectiveTransformBase::TransformLineWithNearestNeighborInterpolation_SSE(const koJXVector2l& start,
                                                                                     int count, void* out) {
  SamplePairs<NearestSampler>(GetLineInput(), PairStepper<NearestPlacing>(m_dfAdjugate, m_eClipMode, start), count,
                              out);
}

void koJXPerspectiveTransformBase::TransformLineWithBilinearInterpolation_SSE(const koJXVector2l& start, int count,
                                                                              void* out) {
  const PairStepper<FloorPlacing> stepper(m_dfAdjugate, m_eClipMode, start);
  SamplePairs<ExpandedBilinearSampler>(GetLineInput(), stepper, count, out);
}

void koJXPerspectiveTransformBase::TransformLineWithBicubicInterpolation_SSE(const koJXVector2l& start, int count,
                                                                             void* out) {
  SamplePairs<BicubicSampler>(GetLineInput(), PairStepper<FloorPlacing>(m_dfAdjugate, m_eClipMode, start), count, out);
}

void koJXPerspectiveTransformBase::TransformLineWithBilinearInterpolationRgbaOrMono8Bits_SSE(const koJXVector2l& start,
                                                                                             int count, void* out) {
  const LinePixel pixel = LinePixelOf(m_oInputView.m_Format);
  if (pixel != LinePixel::kByte4 && pixel != LinePixel::kByte1) return;
  koJXPerspectiveTransformBase::TransformLineWithBilinearInterpolation_SSE(start, count, out);
}
