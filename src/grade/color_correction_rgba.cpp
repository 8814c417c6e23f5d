// The RGBA kernels of the simple colour correction: one pipeline over the sample size and the way a mask mixes.
#include <cstdint>
#include <limits>

#include "grade/color_correction_kernels.h"
#include "jx/pixel/sample_math.h"
#include "jx/pixel/sample_mix.h"

namespace kojx::grade {
namespace {

/// The result where the effect has no mask.
struct NoMask {
  template <class Sample>
  static bool Passes(const Row&, int) {
    return false;
  }
  template <class Sample>
  static Sample Mix(const Row&, int, Sample, Sample result) {
    return result;
  }
};

/// 8-bit mask samples, mixed as two look-ups in oxelNormMult.
struct TableMask {
  template <class Sample>
  static bool Passes(const Row& row, int x) {
    return row.mask.At<uint8_t>(x) == 0;
  }
  template <class Sample>
  static Sample Mix(const Row& row, int x, Sample input, Sample result) {
    return LerpTable(input, result, row.mask.At<uint8_t>(x));
  }
};

/// 16-bit mask samples, if there is a mask: the input plus the rounded share of the change.
struct WordMask {
  template <class Sample>
  static bool Passes(const Row& row, int x) {
    return row.mask && row.mask.At<uint16_t>(x) == 0;
  }
  template <class Sample>
  static Sample Mix(const Row& row, int x, Sample input, Sample result) {
    if (!row.mask) return result;
    return Wrap<Sample>(input + Mul16(row.mask.At<uint16_t>(x), int64_t{result} - input));
  }
};

/// Offsets in the table of 8-bit images are 16 bits, of 16-bit images 32 bits.
template <class Sample>
using OffsetOf = std::conditional_t<sizeof(Sample) == 1, int16_t, int32_t>;

/// The fourth row, which truncates.
inline int64_t AlphaRow(const FixedMatrix& m, int64_t alpha) {
  return static_cast<int64_t>((__int128{m[3]} * alpha + m[15]) >> 8);
}

template <class Sample, class Mask>
void CorrectRgbaRow(const Row& row, const SimpleCorrection& c) {
  constexpr int64_t kTop = std::numeric_limits<Sample>::max();
  constexpr size_t kTableSize = size_t{kTop} + 1;
  const auto* offsets = static_cast<const OffsetOf<Sample>*>(c.offsets);
  const auto* lut = static_cast<const Sample*>(c.lut);
  const Sample* in = row.In<Sample>();
  Sample* out = row.Out<Sample>();
  for (int x = 0; x < row.width; ++x, in += 4, out += 4) {
    if (Mask::template Passes<Sample>(row, x)) {
      for (int k = 0; k < 4; ++k) out[k] = in[k];
      continue;
    }
    std::array<int32_t, 3> color = FixedProduct(c.correction, in[0], in[1], in[2], 8);
    int64_t alpha = AlphaRow(c.correction, in[3]);
    if (offsets) {
      const OffsetOf<Sample>* entry = offsets + 4 * Clamp<int64_t>(color[0], 0, kTop);
      color = FixedProduct(c.post_offset, int64_t{color[0]} + entry[0], int64_t{color[1]} + entry[1],
                           int64_t{color[2]} + entry[2], 8);
      alpha += entry[3];
    }
    Sample result[4];
    for (int k = 0; k < 3; ++k) result[k] = static_cast<Sample>(Clamp<int64_t>(color[k], 0, kTop));
    result[3] = static_cast<Sample>(Clamp<int64_t>(alpha, 0, kTop));
    if (lut) {
      for (int k = 0; k < 4; ++k) result[k] = lut[k * kTableSize + result[k]];
    }
    for (int k = 0; k < 4; ++k) {
      out[k] = (c.channels >> k & 1) ? Mask::Mix(row, x, in[k], result[k]) : in[k];
    }
  }
}

}  // namespace

void CorrectRgba32Row(const Row& row, const SimpleCorrection& constants) {
  CorrectRgbaRow<uint8_t, TableMask>(row, constants);
}

void CorrectRgba32RowNoMask(const Row& row, const SimpleCorrection& constants) {
  CorrectRgbaRow<uint8_t, NoMask>(row, constants);
}

void CorrectRgba64Row(const Row& row, const SimpleCorrection& constants) {
  CorrectRgbaRow<uint16_t, WordMask>(row, constants);
}

}  // namespace kojx::grade
