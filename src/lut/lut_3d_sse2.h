// The vector rows of the 3-D LUT with SSE2: each pixel is one vector of red, green, blue and alpha, and each corner of
// its cell one aligned load from the padded cube. The interpolated values are the scalar method's, bit for bit. The
// trilinear rows find the cells of bytes in a table made for the run, and only their rounding of the stored bytes and
// samples differs, ties going to even; the tetrahedral rows store as the scalar method does.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/base/globals.h"
#include "jx/pixel/sse2.h"
#include "lut/lut_3d_row.h"

namespace kojx {

/// Where the red, green and blue of four normalised inputs lie in the cube: the cells' lattice indices, and the
/// fractions, which are the scalar method's.
struct CubeLanes {
  __m128 fraction;
  alignas(16) int32_t index[4];
};

inline CubeLanes LocateInCube(__m128 input, __m128 low, __m128 top, __m128 scale, __m128 last_cell) {
  // In this order NaN goes to the top.
  const __m128 position = _mm_mul_ps(_mm_sub_ps(_mm_max_ps(_mm_min_ps(input, top), low), low), scale);
  const __m128 cell = _mm_min_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(position)), last_cell);
  CubeLanes lanes = {.fraction = _mm_sub_ps(position, cell)};
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes.index), _mm_cvttps_epi32(cell));
  return lanes;
}

template <class Spec>
void _3DLUTProcessRow<Spec>::MakeByteCells() {
  using namespace sse2;
  const __m128 low = Splat(m_InputMin), top = Splat(m_InputTop), scale = Splat(m_Scale);
  const __m128 last_cell = Splat(static_cast<float>(m_Lut.m_Extents[1] - 2));
  for (int code = 0; code < 256; ++code) {
    const CubeLanes cell =
        LocateInCube(Splat(static_cast<float>(code)) * Splat(kInputScale), low, top, scale, last_cell);
    m_ByteCells.red_offset[code] = m_Lut.Offset(cell.index[0], 0, 0);
    m_ByteCells.green_offset[code] = m_Lut.Offset(0, cell.index[0], 0);
    m_ByteCells.blue_offset[code] = m_Lut.Offset(0, 0, cell.index[0]);
    m_ByteCells.weight[code] = SplatLane<0>(cell.fraction);
    m_ByteCells.rest[code] = Splat(1.0f) - m_ByteCells.weight[code];
  }
}

template <class Spec>
TrilinearCell _3DLUTProcessRow<Spec>::LocateTrilinear(const Sample* pixel, const CubeBounds& bounds) const {
  using namespace sse2;
  TrilinearCell cell = {.codes = LoadAsFloats(pixel)};
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    const ByteCells& cells = m_ByteCells;
    cell.base =
        m_Lut.m_Data + (cells.red_offset[pixel[0]] + cells.green_offset[pixel[1]] + cells.blue_offset[pixel[2]]);
    cell.fr = cells.weight[pixel[0]], cell.fg = cells.weight[pixel[1]], cell.fb = cells.weight[pixel[2]];
    cell.rr = cells.rest[pixel[0]], cell.rg = cells.rest[pixel[1]], cell.rb = cells.rest[pixel[2]];
  } else {
    __m128 input = cell.codes;
    if constexpr (!std::is_same_v<Sample, float>) input = input * Splat(kInputScale);
    const CubeLanes lanes = LocateInCube(input, bounds.low, bounds.top, bounds.scale, bounds.last_cell);
    cell.base = m_Lut.m_Data + m_Lut.Offset(lanes.index[0], lanes.index[1], lanes.index[2]);
    cell.fr = SplatLane<0>(lanes.fraction), cell.fg = SplatLane<1>(lanes.fraction);
    cell.fb = SplatLane<2>(lanes.fraction);
    const __m128 one = Splat(1.0f);
    cell.rr = one - cell.fr, cell.rg = one - cell.fg, cell.rb = one - cell.fb;
  }
  return cell;
}

template <class Spec>
void _3DLUTProcessRow<Spec>::StoreTrilinear(__m128 color, __m128 codes, Sample* dst) {
  // Alpha goes back as it came, a code in the lane of the unscaled input.
  if constexpr (std::is_same_v<Sample, float>) {
    sse2::StreamOrStoreRounded<4>(dst, sse2::Floats<4>{sse2::WithAlpha(color, codes)});
  } else {
    sse2::StoreRounded(dst, sse2::WithAlpha(color * sse2::Splat(Spec::kColor.EncodeScale()), codes));
  }
}

template <class Spec>
int _3DLUTProcessRow<Spec>::ProcessRow_SSE2(const Sample* src, Sample* dst, int begin, int end) const {
  using namespace sse2;
  if (begin >= end - 3) return begin;
  const int groups = (end - begin) / 4;
  const CubeBounds bounds = {Splat(m_InputMin), Splat(m_InputTop), Splat(m_Scale),
                             Splat(static_cast<float>(m_Lut.m_Extents[1] - 2))};
  const uint32_t red_step = m_Lut.m_Strides[1], green_step = m_Lut.m_Strides[0], blue_step = m_Lut.m_Extents[0];

  int x = begin;
  if (UseAvx2()) x = ProcessRow_AVX2(src, dst, begin, begin + 4 * groups, bounds);
  for (; x < begin + 4 * groups; ++x) {
    const TrilinearCell cell = LocateTrilinear(src + 4 * x, bounds);
    const auto p = [&](uint32_t dr, uint32_t dg, uint32_t db) {
      return _mm_load_ps(cell.base + dr * red_step + dg * green_step + db * blue_step);
    };
    const __m128 a00 = p(0, 0, 0) * cell.rr + p(1, 0, 0) * cell.fr;
    const __m128 a10 = p(0, 1, 0) * cell.rr + p(1, 1, 0) * cell.fr;
    const __m128 a01 = p(0, 0, 1) * cell.rr + p(1, 0, 1) * cell.fr;
    const __m128 a11 = p(0, 1, 1) * cell.rr + p(1, 1, 1) * cell.fr;
    const __m128 c0 = a00 * cell.rg + a10 * cell.fg;
    const __m128 c1 = a01 * cell.rg + a11 * cell.fg;
    StoreTrilinear(c0 * cell.rb + c1 * cell.fb, cell.codes, dst + 4 * x);
  }
  return begin + 4 * groups;
}

/// Four pixels located for the tetrahedral rows: each one's origin in the cube, the corners of its tetrahedron after
/// the origin, and the weights of the steps to them. Each tetrahedron steps along the axes from the largest fraction to
/// the smallest, whichever it is among equal ones, so its weights are the fractions sorted.
struct TetrahedralBlock {
  __m128 codes[4];
  const float* origin[4];
  const uint32_t* corners[4];
  alignas(16) float largest[4], middle[4], smallest[4];
};

/// What the tetrahedral rows share: the bounds of the cube's cells, and each tetrahedron's corners after the origin as
/// offsets in the cube.
template <class Spec>
struct TetrahedralWalk {
  using Row = _3DLUTProcessRow<Spec>;
  using Sample = typename Spec::Sample;

  explicit TetrahedralWalk(const Row& row)
      : low(sse2::Splat(row.m_InputMin)),
        top(sse2::Splat(row.m_InputTop)),
        scale(sse2::Splat(row.m_Scale)),
        last_cell(sse2::Splat(static_cast<float>(row.m_Lut.m_Extents[1] - 2))),
        lut(row.m_Lut) {
    const uint32_t steps[3] = {lut.m_Strides[1], lut.m_Strides[0], lut.m_Extents[0]};  // red, green, blue
    for (int t = 0; t < 6; ++t) {
      for (int i = 0; i < 3; ++i) {
        const uint32_t* at = kTetrahedra[t].corners[i];
        corners[t][i] = at[0] * steps[0] + at[1] * steps[1] + at[2] * steps[2];
      }
    }
  }

  /// The four pixels from `src`, their fractions as planes of red, green and blue.
  [[gnu::always_inline]] inline void Locate(const Sample* src, TetrahedralBlock& block) const {
    using namespace sse2;
    CubeLanes cells[4];
    for (int i = 0; i < 4; ++i) {
      block.codes[i] = LoadAsFloats(src + 4 * i);
      __m128 input = block.codes[i];
      if constexpr (!std::is_same_v<Sample, float>) input = input * Splat(Spec::kColor.DecodeScale());
      cells[i] = LocateInCube(input, low, top, scale, last_cell);
      block.origin[i] = lut.m_Data + lut.Offset(cells[i].index[0], cells[i].index[1], cells[i].index[2]);
    }
    __m128 fr = cells[0].fraction, fg = cells[1].fraction, fb = cells[2].fraction, fa = cells[3].fraction;
    _MM_TRANSPOSE4_PS(fr, fg, fb, fa);
    const __m128i choice =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(fb, fr)), _mm_set1_epi32(1)),
                                  _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(fr, fg)), _mm_set1_epi32(2))),
                     _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(fb, fg)), _mm_set1_epi32(4)));
    alignas(16) int32_t choices[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(choices), choice);
    for (int i = 0; i < 4; ++i) block.corners[i] = corners[kTetrahedronOf[choices[i]]];
    const __m128 lower = _mm_min_ps(fr, fg), upper = _mm_max_ps(fr, fg);
    _mm_store_ps(block.largest, _mm_max_ps(upper, fb));
    _mm_store_ps(block.middle, _mm_max_ps(lower, _mm_min_ps(upper, fb)));
    _mm_store_ps(block.smallest, _mm_min_ps(lower, fb));
  }

  __m128 low, top, scale, last_cell;
  const Array4DConstAccessor<float>& lut;
  uint32_t corners[6][3];
};

template <class Spec>
void _3DLUTProcessRow<Spec>::ProcessRow_SSE2_Tetrahedral(const Sample* src, Sample* dst, int width) const {
  using namespace sse2;
  const __m128 low = Splat(m_InputMin), top = Splat(m_InputTop), scale = Splat(m_Scale);
  const __m128 last_cell = Splat(static_cast<float>(m_Lut.m_Extents[1] - 2));
  const uint32_t steps[3] = {m_Lut.m_Strides[1], m_Lut.m_Strides[0], m_Lut.m_Extents[0]};  // red, green, blue
  const float* cube = m_Lut.m_Data;

  const TetrahedralWalk<Spec> tetrahedra(*this);
  int x = UseAvx2() ? ProcessRow_AVX2_Tetrahedral(tetrahedra, src, dst, width) : 0;
  for (; x + 4 <= width; x += 4) {
    TetrahedralBlock block;
    tetrahedra.Locate(src + 4 * x, block);
    for (int i = 0; i < 4; ++i) {
      const float* origin = block.origin[i];
      const uint32_t* corner = block.corners[i];
      const __m128 first = _mm_load_ps(origin), second = _mm_load_ps(origin + corner[0]);
      const __m128 third = _mm_load_ps(origin + corner[1]), fourth = _mm_load_ps(origin + corner[2]);
      const __m128 color = first + (second - first) * Splat(block.largest[i]) +
                           (third - second) * Splat(block.middle[i]) + (fourth - third) * Splat(block.smallest[i]);
      StoreTetrahedral(color, block.codes[i], src + 4 * (x + i), dst + 4 * (x + i));
    }
  }

  for (; x < width; ++x) {
    const __m128 codes = LoadAsFloats(src + 4 * x);
    __m128 input = codes;
    if constexpr (!std::is_same_v<Sample, float>) input = input * Splat(kInputScale);
    const CubeLanes cell = LocateInCube(input, low, top, scale, last_cell);
    alignas(16) float fractions[4];
    _mm_store_ps(fractions, cell.fraction);
    const float fr = fractions[0], fg = fractions[1], fb = fractions[2];
    const Tetrahedron& walk = kTetrahedra[kTetrahedronOf[(fb > fr) | (fr > fg) << 1 | (fb > fg) << 2]];

    const float* origin = cube + m_Lut.Offset(cell.index[0], cell.index[1], cell.index[2]);
    const auto corner = [&](int i) {
      const uint32_t* at = walk.corners[i];
      return _mm_load_ps(origin + at[0] * steps[0] + at[1] * steps[1] + at[2] * steps[2]);
    };
    const __m128 first = _mm_load_ps(origin), second = corner(0), third = corner(1), fourth = corner(2);
    // Added up from the origin, in the scalar method's order.
    const __m128 color = first + (second - first) * Splat(fractions[walk.axes[0]]) +
                         (third - second) * Splat(fractions[walk.axes[1]]) +
                         (fourth - third) * Splat(fractions[walk.axes[2]]);
    StoreTetrahedral(color, codes, src + 4 * x, dst + 4 * x);
  }
}

template <class Spec>
void _3DLUTProcessRow<Spec>::StoreTetrahedral(__m128 color, __m128 codes, const Sample* src, Sample* dst) {
  if constexpr (std::is_same_v<Sample, float>) {
    sse2::StreamOrStoreRounded<4>(dst, sse2::Floats<4>{sse2::WithAlpha(color, codes)});
  } else {
    // Stored with the scalar method's rounding.
    alignas(16) float values[4];
    _mm_store_ps(values, color);
    Write({values[0], values[1], values[2]}, src, dst);
  }
}

}  // namespace kojx
