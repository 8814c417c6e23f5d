// The rows of the 3-D LUT: each pixel's colour located in a cell of the cube and interpolated between its corners.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/lut/lut_3d.h"
#include "jx/pixel/avx2.h"
#include "jx/pixel/format_traits.h"
#include "lut/array_4d.h"
#include "lut/channel_mask.h"

namespace kojx {

/// Where a component lies in the cube: the cell's lower lattice index, and how far into the cell.
struct CubeCell {
  uint32_t index;
  float fraction;
};

/// A tetrahedron of a cell: the three corners after the origin, each one step further along an axis (red, green,
/// blue), and the axis of each step, whose fraction weighs it.
struct Tetrahedron {
  uint32_t corners[3][3];
  int axes[3];
};

/// In the order in which they are chosen: the first whose condition holds. Ties fall to the later ones.
inline constexpr Tetrahedron kTetrahedra[] = {
    {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, {2, 0, 1}},  // fb > fr > fg
    {{{0, 0, 1}, {0, 1, 1}, {1, 1, 1}}, {2, 1, 0}},  // fb > fr, fb > fg
    {{{0, 1, 0}, {0, 1, 1}, {1, 1, 1}}, {1, 2, 0}},  // fb > fr
    {{{1, 0, 0}, {1, 0, 1}, {1, 1, 1}}, {0, 2, 1}},  // fb > fg
    {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {0, 1, 2}},  // fr > fg
    {{{0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, {1, 0, 2}},  // the rest
};

/// The tetrahedron for (fb > fr) | (fr > fg) << 1 | (fb > fg) << 2, without a branch.
inline constexpr int kTetrahedronOf[8] = {5, 2, 4, 0, 3, 1, 3, 0};

template <class Spec>
struct TetrahedralWalk;

/// The bounds of the cube's cells in every lane, for the vector methods.
struct CubeBounds {
  __m128 low, top, scale, last_cell;
};

/// A pixel located for the trilinear vector methods: its source samples as floats, its cell's first corner in the
/// padded cube, and its fractions along red, green and blue in every lane, with 1 minus each.
struct TrilinearCell {
  __m128 codes;
  const float* base;
  __m128 fr, fg, fb, rr, rg, rb;
};

/// The row functor of one format, shared read-only by every row of a run. The cube has n >= 2 points on each axis
/// and e0 floats to a point: 3 as the host gives it, 4 in the padded copy that the SSE2 method reads.
template <class Spec>
class _3DLUTProcessRow {
 public:
  using Sample = typename Spec::Sample;

  _3DLUTProcessRow(const Array4DConstAccessor<float>& lut, float min, float max, koJX3LUTInterpolationType type)
      : m_Lut(lut),
        m_InputMin(min),
        m_InputTop(max - 1.1920929e-07f),
        m_Scale(static_cast<float>(lut.m_Extents[1] - 1) / (max - min)),
        m_Interpolation(type) {
    if constexpr (std::is_same_v<Sample, uint8_t>) MakeByteCells();
  }

  void ProcessRow_Base(const Sample* src, Sample* dst, int begin, int end) const {
    for (int x = begin; x < end; ++x) {
      const auto [red, green, blue] = Cells(src + 4 * x);
      float out[3];
      for (int k = 0; k < 3; ++k) {
        const auto p = [&](uint32_t dr, uint32_t dg, uint32_t db) { return Corner(red, green, blue, dr, dg, db)[k]; };
        const float fr = red.fraction, fg = green.fraction, fb = blue.fraction;
        const float a00 = p(0, 0, 0) * (1.0f - fr) + p(1, 0, 0) * fr;
        const float a10 = p(0, 1, 0) * (1.0f - fr) + p(1, 1, 0) * fr;
        const float a01 = p(0, 0, 1) * (1.0f - fr) + p(1, 0, 1) * fr;
        const float a11 = p(0, 1, 1) * (1.0f - fr) + p(1, 1, 1) * fr;
        const float c0 = a00 * (1.0f - fg) + a10 * fg;
        const float c1 = a01 * (1.0f - fg) + a11 * fg;
        out[k] = c0 * (1.0f - fb) + c1 * fb;
      }
      Write(out, src + 4 * x, dst + 4 * x);
    }
  }

  /// Ties between the fractions fall to the later tetrahedra of kTetrahedra.
  void ProcessRow_Base_Tetrahedral(const Sample* src, Sample* dst, int begin, int end) const {
    for (int x = begin; x < end; ++x) {
      const auto [red, green, blue] = Cells(src + 4 * x);
      const float fractions[3] = {red.fraction, green.fraction, blue.fraction};
      const float fr = fractions[0], fg = fractions[1], fb = fractions[2];
      const Tetrahedron& walk = kTetrahedra[kTetrahedronOf[(fb > fr) | (fr > fg) << 1 | (fb > fg) << 2]];
      const float* origin = Corner(red, green, blue, 0, 0, 0);
      const float* steps[3];
      for (int i = 0; i < 3; ++i) {
        steps[i] = Corner(red, green, blue, walk.corners[i][0], walk.corners[i][1], walk.corners[i][2]);
      }
      const float f1 = fractions[walk.axes[0]], f2 = fractions[walk.axes[1]], f3 = fractions[walk.axes[2]];
      float out[3];
      for (int k = 0; k < 3; ++k) {
        out[k] = origin[k] + (steps[0][k] - origin[k]) * f1 + (steps[1][k] - steps[0][k]) * f2 +
                 (steps[2][k] - steps[1][k]) * f3;
      }
      Write(out, src + 4 * x, dst + 4 * x);
    }
  }

  /// Trilinear, four pixels at a time, from the padded cube. Gives the first pixel that it left.
  int ProcessRow_SSE2(const Sample* src, Sample* dst, int begin, int end) const;
  /// Its AVX2 twin on [begin, end), two pixels a vector and the same bits. Gives the first pixel that it left.
  JX_AVX2 int ProcessRow_AVX2(const Sample* src, Sample* dst, int begin, int end, const CubeBounds& bounds) const;
  TrilinearCell LocateTrilinear(const Sample* pixel, const CubeBounds& bounds) const;
  static void StoreTrilinear(__m128 color, __m128 codes, Sample* dst);

  /// Tetrahedral, from the padded cube: four pixels located at a time, then each interpolated in one vector, and the
  /// row's last few pixels one at a time. The interpolated values and the stored samples are the scalar method's, bit
  /// for bit.
  void ProcessRow_SSE2_Tetrahedral(const Sample* src, Sample* dst, int width) const;
  /// Its AVX2 twin, two pixels a vector and the same bits. Gives the first pixel that it left.
  JX_AVX2 int ProcessRow_AVX2_Tetrahedral(const TetrahedralWalk<Spec>& walk, const Sample* src, Sample* dst,
                                          int width) const;
  /// Stores a tetrahedral colour, and alpha from the source: `codes`, its samples as floats.
  static void StoreTetrahedral(__m128 color, __m128 codes, const Sample* src, Sample* dst);

  /// A row of the run. The interrupt is never polled.
  void operator()(const Sample* src, Sample* dst, int width, bool use_sse2) const {
    if (m_Interpolation == koJX3LUTTetrahedral) {
      return use_sse2 ? ProcessRow_SSE2_Tetrahedral(src, dst, width) : ProcessRow_Base_Tetrahedral(src, dst, 0, width);
    }
    ProcessRow_Base(src, dst, use_sse2 ? ProcessRow_SSE2(src, dst, 0, width) : 0, width);
  }

  Array4DConstAccessor<float> m_Lut;
  float m_InputMin;
  float m_InputTop;  ///< Inputs above it, and NaN, take it: the top cell, just short of its end.
  float m_Scale;     ///< Lattice steps per input unit.
  koJX3LUTInterpolationType m_Interpolation;

 private:
  /// Where each byte lies along each axis, as the trilinear SSE2 method would find it: the offset of its cell's
  /// lattice point in the cube along red, green and blue, and its fraction in every lane with 1 minus it. Bytes take
  /// only 256 values, so the rows look them up instead of working them out for every pixel. Made for byte samples only.
  struct ByteCells {
    std::array<uint32_t, 256> red_offset, green_offset, blue_offset;
    __m128 weight[256], rest[256];  ///< The fraction in every lane, and 1 minus it.
  };
  void MakeByteCells();
  ByteCells m_ByteCells = {};

  static constexpr float kInputScale = Spec::kColor.DecodeScale();

  /// The cell of a normalised component. Rounding can still take the top input to the last lattice point, or a
  /// little past it; the cell is then the last, and its fraction 1 or a little above. In a range narrower than 2^-23
  /// the top lies below min, and min wins, as in the SSE2 method: the fraction is never negative.
  CubeCell CellOf(float value) const {
    value = value <= m_InputMin ? m_InputMin : std::max(m_InputMin, std::min(m_InputTop, value));
    const float position = (value - m_InputMin) * m_Scale;
    const int64_t last_cell = int64_t{m_Lut.m_Extents[1]} - 2;
    const auto index = static_cast<uint32_t>(std::clamp<int64_t>(TruncSaturate<int64_t>(position), 0, last_cell));
    return {index, position - static_cast<float>(index)};
  }

  struct Cells3 {
    CubeCell red, green, blue;
  };
  Cells3 Cells(const Sample* pixel) const {
    const auto normalised = [](Sample sample) {
      if constexpr (std::is_same_v<Sample, float>) return sample;
      return static_cast<float>(sample) * kInputScale;
    };
    return {CellOf(normalised(pixel[0])), CellOf(normalised(pixel[1])), CellOf(normalised(pixel[2]))};
  }

  const float* Corner(const CubeCell& red, const CubeCell& green, const CubeCell& blue, uint32_t dr, uint32_t dg,
                      uint32_t db) const {
    return m_Lut.m_Data + m_Lut.Offset(red.index + dr, green.index + dg, blue.index + db);
  }

  /// Stores the colour and copies alpha. Bytes add a half in float; S2.14 samples are limited in float and rounded
  /// half away from zero in double. NaN gives 0 in both.
  static void Write(const float (&color)[3], const Sample* src, Sample* dst) {
    for (int k = 0; k < 3; ++k) {
      const float value = color[k];
      if constexpr (std::is_same_v<Sample, float>) {
        dst[k] = value;
      } else if constexpr (std::is_same_v<Sample, uint8_t>) {
        const float rounded = value * 255.0f + 0.5f;
        dst[k] = !(rounded > 0.0f) ? 0 : (rounded >= 255.0f ? 255 : static_cast<uint8_t>(rounded));
      } else {
        const float scaled = value * 16384.0f;
        const float limited =
            scaled <= -32768.0f ? -32768.0f : (std::isnan(scaled) ? 0.0f : std::min(32767.0f, scaled));
        dst[k] = RoundSaturate<int16_t>(limited);
      }
    }
    dst[3] = src[3];
  }
};

}  // namespace kojx
