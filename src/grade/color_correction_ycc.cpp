// The scalar 4:2:2 and alpha kernels of the simple colour correction.
#include <cstdint>

#include "grade/color_correction_kernels.h"

namespace kojx::grade {
namespace {

using Offsets = int16_t[4];  // Y, Cb, Cr, alpha

/// (a * x + b) >> 8, and the same with two terms, saturated to 32 bits.
inline int32_t Affine(int64_t a, int64_t x, int64_t b) {
  // The product is formed in 128 bits, so two 64-bit factors cannot overflow it, and the shift
  // rounds toward minus infinity: a = 128, x = -3, b = 0 gives -384 >> 8 = -2.
  return Saturate<int32_t>(static_cast<int64_t>((__int128{a} * x + b) >> 8));
}
inline int32_t Affine(int64_t a, int64_t x, int64_t b, int64_t y, int64_t c) {
  return Saturate<int32_t>(static_cast<int64_t>((__int128{a} * x + __int128{b} * y + c) >> 8));
}

/// A component through its output table, continued beyond the ends along the table's end slopes.
inline int64_t ThroughTable(const uint8_t* table, int64_t value) {
  // The line through the two end entries goes on past the table: with table[0] = 10 and table[1] =
  // 12, value -3 gives 10 - 3 * 2 = 4. The result may leave 0 to 255, so the caller limits it
  // after the matrix back to YCbCr.
  if (value < 0) return table[0] + value * (table[1] - table[0]);
  if (value > 255) return table[255] + (value - 255) * (table[255] - table[254]);
  return table[value];
}

/// The luma of the correction matrix, which has no cross terms from chroma when it stays in YCbCr.
inline int32_t CorrectedLuma(const FixedMatrix& t, int luma) { return Affine(t[0], luma, t[12]); }
inline uint8_t LumaIndex(const FixedMatrix& t, int luma) { return Saturate<uint8_t>(CorrectedLuma(t, luma)); }

inline uint8_t Limit(int64_t value, int low, int high) {
  // The clamp comes before the narrowing cast; without it 300 would wrap to 44.
  return static_cast<uint8_t>(Clamp<int64_t>(value, low, high));
}

/// A pair through the output table: to RGB, the table, and back. Chroma comes from the first pixel's RGB.
void CorrectPairWithLut(const uint8_t* in, uint8_t* out, const SimpleCorrection& c, const PairLayout& layout) {
  const FixedMatrix& t = c.correction;
  // The four bytes are read before any is written, so in and out may be the same pair.
  const int luma[2] = {in[layout.y0], in[layout.y1]};
  const int cb = in[layout.cb], cr = in[layout.cr];
  std::array<int32_t, 3> rgb[2];
  if (c.offsets) {
    const auto* table = static_cast<const Offsets*>(c.offsets);
    int64_t y[2];
    const int16_t* first = nullptr;
    for (int p = 0; p < 2; ++p) {
      // The entry is chosen by the corrected luma before the offset is added to it.
      y[p] = CorrectedLuma(t, luma[p]);
      const int16_t* entry = table[Saturate<uint8_t>(y[p])];
      y[p] += entry[0];
      if (p == 0) first = entry;
    }
    // One chroma pair serves both pixels, so only the first pixel's entry shifts it.
    const int64_t u = int64_t{Affine(t[5], cb, t[9], cr, t[13])} + first[1];
    const int64_t v = int64_t{Affine(t[6], cb, t[10], cr, t[14])} + first[2];
    for (int p = 0; p < 2; ++p) rgb[p] = FixedProduct(c.post_offset, y[p], u, v, 8);
  } else {
    for (int p = 0; p < 2; ++p) rgb[p] = FixedProduct(t, luma[p], cb, cr, 8);
  }
  const auto* lut = static_cast<const uint8_t*>(c.lut);
  int64_t mapped[2][3];
  for (int p = 0; p < 2; ++p) {
    for (int k = 0; k < 3; ++k) mapped[p][k] = ThroughTable(lut + 256 * k, rgb[p][k]);
  }
  const FixedMatrix& w = c.post_lut;
  out[layout.y0] = Limit(FixedRow(w, 0, mapped[0][0], mapped[0][1], mapped[0][2], 8), c.low, c.high_luma);
  out[layout.y1] = Limit(FixedRow(w, 0, mapped[1][0], mapped[1][1], mapped[1][2], 8), c.low, c.high_luma);
  out[layout.cb] = Limit(FixedRow(w, 1, mapped[0][0], mapped[0][1], mapped[0][2], 8), c.low, c.high_chroma);
  out[layout.cr] = Limit(FixedRow(w, 2, mapped[0][0], mapped[0][1], mapped[0][2], 8), c.low, c.high_chroma);
}

}  // namespace

// Corrects pairs without an output table. kOffsets chooses which entries shift the shared chroma:
// the SSE2 kernel finishes its row with kEvenPixel, because its vector loop takes chroma offsets
// from the even pixel, while CorrectYcc422Row uses the mean of both.
template <PairOffsets kOffsets>
void CorrectPairs(const uint8_t* in, uint8_t* out, int pairs, const SimpleCorrection& c, const PairLayout& layout) {
  // Result row r uses elements r, 4 + r and 8 + r for the three inputs and 12 + r for the
  // constant; Cb is row 1, hence t[5], t[9] and t[13].
  const FixedMatrix& t = c.correction;
  const FixedMatrix& u = c.post_offset;
  const auto* table = static_cast<const Offsets*>(c.offsets);
  for (int pair = 0; pair < pairs; ++pair, in += 4, out += 4) {
    const int luma[2] = {in[layout.y0], in[layout.y1]};
    const int cb = in[layout.cb], cr = in[layout.cr];
    int64_t y[2] = {CorrectedLuma(t, luma[0]), CorrectedLuma(t, luma[1])};
    int64_t chroma_b = Affine(t[5], cb, t[9], cr, t[13]);
    int64_t chroma_r = Affine(t[6], cb, t[10], cr, t[14]);
    if (table) {
      const int16_t* entry[2] = {table[Saturate<uint8_t>(y[0])], table[Saturate<uint8_t>(y[1])]};
      y[0] += entry[0][0];
      y[1] += entry[1][0];
      if constexpr (kOffsets == PairOffsets::kMeanOfPair) {
        // The sum is halved by a shift, which rounds down: 3 and 4 give 3, -3 and -4 give -4.
        chroma_b += (entry[0][1] + entry[1][1]) >> 1;
        chroma_r += (entry[0][2] + entry[1][2]) >> 1;
      } else {
        chroma_b += entry[0][1];
        chroma_r += entry[0][2];
      }
      // Back from full range, element by element: this matrix has no cross terms.
      y[0] = Affine(u[0], y[0], u[12]);
      y[1] = Affine(u[0], y[1], u[12]);
      chroma_b = Affine(u[5], chroma_b, u[13]);
      chroma_r = Affine(u[10], chroma_r, u[14]);
    }
    out[layout.y0] = Limit(y[0], c.low, c.high_luma);
    out[layout.y1] = Limit(y[1], c.low, c.high_luma);
    out[layout.cb] = Limit(chroma_b, c.low, c.high_chroma);
    out[layout.cr] = Limit(chroma_r, c.low, c.high_chroma);
  }
}

// The template is defined in this source, so its variants are instantiated here for callers in
// other sources, such as the SSE2 kernel.
template void CorrectPairs<PairOffsets::kMeanOfPair>(const uint8_t*, uint8_t*, int, const SimpleCorrection&,
                                                     const PairLayout&);
template void CorrectPairs<PairOffsets::kEvenPixel>(const uint8_t*, uint8_t*, int, const SimpleCorrection&,
                                                    const PairLayout&);

// An odd last pixel is left unwritten: width 7 makes 3 pairs, or 6 pixels.
void CorrectYcc422Row(const Row& row, const SimpleCorrection& constants, const PairLayout& layout) {
  const int pairs = row.width / 2;
  if (!constants.lut) {
    CorrectPairs<PairOffsets::kMeanOfPair>(row.in, row.out, pairs, constants, layout);
    return;
  }
  for (int pair = 0; pair < pairs; ++pair) CorrectPairWithLut(row.in + 4 * pair, row.out + 4 * pair, constants, layout);
}

void CorrectAlphaPairs(const uint8_t* color, const uint8_t* in_alpha, uint8_t* out_alpha, int pairs,
                       const SimpleCorrection& c) {
  const FixedMatrix& t = c.correction;
  const auto* table = static_cast<const Offsets*>(c.offsets);
  const auto* lut = static_cast<const uint8_t*>(c.lut);
  for (int x = 0; x < 2 * pairs; ++x) {
    int64_t alpha = (int64_t{t[3]} * in_alpha[x] + t[15]) >> 8;
    // Luma is taken from the odd bytes, so the colour row must be in chroma-first order. It is
    // read only when there is an offset table.
    if (table) alpha += table[LumaIndex(t, color[2 * x + 1])][3];
    uint8_t result = Saturate<uint8_t>(alpha);
    // The alpha table follows the three colour tables; saturating first keeps the index within its
    // 256 entries.
    if (lut) result = lut[3 * 256 + result];
    out_alpha[x] = result;
  }
}

void CorrectAlpha8Row(const Row& row, const SimpleCorrection& constants) {
  CorrectAlphaPairs(row.in, row.in_alpha, row.out_alpha, row.width / 2, constants);
}

}  // namespace kojx::grade
