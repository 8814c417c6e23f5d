// The plasma's cells from their waves, two at a time.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/base/rounding.h"

namespace kojx::wipe {

/// One cell of the plasma from its six waves, summed in this order.
inline uint16_t PlasmaCell(double wave1, double wave2, double wave3, double wave4, double diagonal, double radial) {
  const double sum = wave1 + wave2 + wave3 + wave4 + diagonal + radial;
  return Wrap<uint16_t>(TruncSaturate<int32_t>(sum * 5461.333333333333 + 32768));
}

/// The waves of one row: those of the columns, of the row, and of the diagonals and the radial wave by column.
struct PlasmaRow {
  const double* wave1;
  const double* wave3;
  double wave2;
  double wave4;
  const double* diagonal;
  const double* radial;
};

/// Cells begin to end - 1 of `line`, as PlasmaCell gives them.
inline void FillPlasmaRow(uint16_t* line, const PlasmaRow& row, int begin, int end) {
  const __m128d wave2 = _mm_set1_pd(row.wave2), wave4 = _mm_set1_pd(row.wave4);
  const __m128d scale = _mm_set1_pd(5461.333333333333), offset = _mm_set1_pd(32768);
  const auto two = [&](int i) {
    __m128d sum = _mm_add_pd(_mm_loadu_pd(row.wave1 + i), wave2);
    sum = _mm_add_pd(sum, _mm_loadu_pd(row.wave3 + i));
    sum = _mm_add_pd(sum, wave4);
    sum = _mm_add_pd(sum, _mm_loadu_pd(row.diagonal + i));
    sum = _mm_add_pd(sum, _mm_loadu_pd(row.radial + i));
    return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(sum, scale), offset));
  };
  int i = begin;
  for (; i + 4 <= end; i += 4) {
    const __m128i whole = _mm_unpacklo_epi64(two(i), two(i + 2));
    // The processor gives the lowest integer for what does not fit and for NaN, where the saturation may differ.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(whole, _mm_set1_epi32(INT32_MIN))) != 0) {
      for (int k = i; k < i + 4; ++k) {
        line[k] = PlasmaCell(row.wave1[k], row.wave2, row.wave3[k], row.wave4, row.diagonal[k], row.radial[k]);
      }
      continue;
    }
    // The low 16 bits of each, sign-extended so that the signed pack keeps them.
    const __m128i low = _mm_srai_epi32(_mm_slli_epi32(whole, 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(line + i), _mm_packs_epi32(low, low));
  }
  for (; i < end; ++i) {
    line[i] = PlasmaCell(row.wave1[i], row.wave2, row.wave3[i], row.wave4, row.diagonal[i], row.radial[i]);
  }
}

}  // namespace kojx::wipe
