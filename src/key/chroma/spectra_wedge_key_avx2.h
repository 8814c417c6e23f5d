// The AVX2 twin of the spectra wedge's mattes: eight pixels at once, each half the four lanes of the SSE2 form.
#pragma once

#include "jx/pixel/avx2.h"
#include "key/chroma/spectra_wedge_key_sse2.h"

namespace kojx::key::chroma::wedge_avx2 {

using wedge_sse2::PlaneLanes;
using wedge_sse2::WedgeLanes;

JX_AVX2 inline __m256 Splat(float value) { return _mm256_set1_ps(value); }

// Blends bit by bit, so each mask lane must be all ones or all zeros, as the comparisons give it.
JX_AVX2 inline __m256 Select(__m256 mask, __m256 if_set, __m256 if_clear) {
  return _mm256_or_ps(_mm256_and_ps(mask, if_set), _mm256_andnot_ps(mask, if_clear));
}

// Ordered comparisons are false for NaN, so both selections fall through to the value itself.
JX_AVX2 inline __m256 ClampKeepingNan(__m256 values, __m256 low, __m256 high) {
  const __m256 upper = Select(_mm256_cmp_ps(values, high, _CMP_GE_OQ), high, values);
  return Select(_mm256_cmp_ps(values, low, _CMP_LE_OQ), low, upper);
}

// The operands are swapped because the instruction returns its second one when either is NaN. That
// makes it a, as std::max(a, b) does.
JX_AVX2 inline __m256 Max(__m256 a, __m256 b) { return _mm256_max_ps(b, a); }

JX_AVX2 inline __m256 Abs(__m256 values) { return _mm256_andnot_ps(Splat(-0.0f), values); }

// Keeps the order of subtractions of the scalar height, since another order could round
// differently.
JX_AVX2 inline __m256 Height(const WedgeLanes& w, const PlaneLanes& p, __m256 cb, __m256 cr) {
  return _mm256_sub_ps(_mm256_sub_ps(_mm256_sub_ps(Splat(w.offset), Splat(p.c)), _mm256_mul_ps(Splat(p.a), cb)),
                       _mm256_mul_ps(Splat(p.b), cr));
}

JX_AVX2 inline __m256 Combine(const WedgeLanes& w, __m256 x, __m256 z) {
  const __m256 larger = Max(x, z);
  if (!w.screen_combine) return larger;
  const __m256 zero = _mm256_setzero_ps(), one = Splat(1.0f);
  // A lane with a NaN fails these tests and so takes the result of Max.
  const __m256 within =
      _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GE_OQ), _mm256_cmp_ps(x, one, _CMP_LE_OQ)),
                    _mm256_and_ps(_mm256_cmp_ps(z, zero, _CMP_GE_OQ), _mm256_cmp_ps(z, one, _CMP_LE_OQ)));
  return Select(within, _mm256_sub_ps(_mm256_add_ps(x, z), _mm256_mul_ps(x, z)), larger);
}

/// wedge_sse2::Mattes of eight pixels.
JX_AVX2 inline __m256 Mattes(const WedgeLanes& w, __m256 y, __m256 cb, __m256 cr) {
  const __m256 zero = _mm256_setzero_ps(), one = Splat(1.0f);
  if (w.boost_on) {
    const __m256 push = _mm256_mul_ps(Splat(w.boost * 0.5f), ClampKeepingNan(_mm256_sub_ps(one, y), zero, one));
    const __m256 tiny = Splat(1e-6f);
    const __m256 chroma =
        _mm256_or_ps(_mm256_cmp_ps(Abs(cb), tiny, _CMP_GT_OQ), _mm256_cmp_ps(Abs(cr), tiny, _CMP_GT_OQ));
    const __m256 squared = _mm256_add_ps(_mm256_mul_ps(cb, cb), _mm256_mul_ps(cr, cr));
    // Short vectors get radius 0 here, which the last test of `pushed` then rules out.
    const __m256 radius = _mm256_andnot_ps(_mm256_cmp_ps(squared, Splat(1e-7f), _CMP_LT_OQ), _mm256_sqrt_ps(squared));
    const __m256 pushed = _mm256_and_ps(_mm256_and_ps(chroma, _mm256_cmp_ps(push, tiny, _CMP_GT_OQ)),
                                        _mm256_cmp_ps(radius, zero, _CMP_GT_OQ));
    if (_mm256_movemask_ps(pushed) != 0) {
      // Lanes with radius 0 divide by zero here; their results are dropped by the selections on
      // `pushed`.
      const __m256 scale = _mm256_add_ps(_mm256_div_ps(push, radius), one);
      const __m256 low = Splat(wedge_sse2::kPushedChromaLow), high = Splat(wedge_sse2::kPushedChromaHigh);
      cb = Select(pushed, ClampKeepingNan(_mm256_mul_ps(cb, scale), low, high), cb);
      cr = Select(pushed, ClampKeepingNan(_mm256_mul_ps(cr, scale), low, high), cr);
    }
  }
  const __m256 sides = Combine(w, Height(w, w.side_a, cb, cr), Height(w, w.side_b, cb, cr));
  // The gain comes last, so that Combine tests the bare heights. With gain 0.5, screened heights
  // 1.5 and 0.5 give 0.75; scaled first, they would give 0.8125.
  return _mm256_mul_ps(Combine(w, sides, Height(w, w.inner, cb, cr)), Splat(w.gain));
}

// The matte has to be the second operand of the minimum, which is the one returned for NaN. The
// mask then clears lanes at or below 0 to +0.
JX_AVX2 inline __m256 Limit(__m256 matte) {
  return _mm256_andnot_ps(_mm256_cmp_ps(matte, _mm256_setzero_ps(), _CMP_LE_OQ), _mm256_min_ps(Splat(1.0f), matte));
}

/// The limited mattes of `count` pixels without a luma table, eight a step. Returns the pixels done.
JX_AVX2 inline int LimitedMattes(const WedgeLanes& w, const float* y, const float* cb, const float* cr, int count,
                                 float* alphas) {
  int done = 0;
  // Up to seven pixels stay undone, and a count below 8 returns 0; the caller goes on from the
  // returned index.
  for (; done + 8 <= count; done += 8) {
    const __m256 mattes =
        Mattes(w, avx2::LoadFloats(y + done), avx2::LoadFloats(cb + done), avx2::LoadFloats(cr + done));
    avx2::Store(alphas + done, Limit(mattes));
  }
  // Comes after the last 256-bit step and before the caller resumes with its SSE2 loop.
  avx2::LeaveAvx();
  return done;
}

}  // namespace kojx::key::chroma::wedge_avx2
