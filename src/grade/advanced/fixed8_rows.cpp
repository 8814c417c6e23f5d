// The generic rows of 8-bit images, in integers. The RGBA pixel and the 4:2:2 pair compose the same stages.
#include <algorithm>
#include <cstdint>

#include "grade/advanced/params.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sample_mix.h"

namespace kojx::grade {
namespace {

// Limits before narrowing, so a value that a stage took out of range saturates instead of
// wrapping: 300 becomes 255 and -5 becomes 0.
inline uint8_t Byte(int64_t value) { return static_cast<uint8_t>(Clamp<int64_t>(value, 0, 255)); }

/// Three channels, as the stages pass them on.
using Channels = std::array<int64_t, 3>;

inline Channels Product(const FixedMatrix& m, const Channels& in, int bits) {
  const auto out = FixedProduct(m, in[0], in[1], in[2], bits);
  return {out[0], out[1], out[2]};
}

/// LumaLut, whose entries above 255 count as 255.
inline int LutLuma(const ColorCorrectionParams& p, int luma) {
  // The luma indexes the table unchecked, so callers pass a byte value. Limiting the entry matters
  // because the result in turn indexes the per-level matrices and alpha offsets.
  return p.LumaLut ? std::min<int>(p.LumaLut[luma], 255) : luma;
}

/// The level matrix of a LUT luma.
inline const FixedMatrix& LevelMatrixOf(const ColorCorrectionParams& p, int lut_luma) {
  // Callers test LevelMatrix for null first.
  return p.LevelMatrix[p.PerLevelMatrices ? lut_luma : 0];
}

inline void ThroughChannelLuts(const ColorCorrectionParams& p, Channels& channels) {
  for (int k = 0; k < 3; ++k) {
    if (const uint16_t* lut = p.ChannelLut(k)) {
      // The matrix before may leave the channel far outside the table, so the index is limited
      // first. The limited value itself is the index, not its distance from ChannelLutMinIndex. A
      // channel without a table passes on unlimited.
      channels[k] = lut[Clamp<int64_t>(channels[k], p.ChannelLutMinIndex, p.ChannelLutMaxIndex)];
    }
  }
}

/// The factor of chroma, in 256ths, for a luma that went from `old_luma` to `new_luma`: at most 511.
inline int64_t ChromaScale(int64_t old_luma, int64_t new_luma) {
  // Luma above black (16), held to 255 by the cap of 271.
  const int64_t gained = new_luma <= 16 ? 0 : std::min<int64_t>(new_luma, 271) - 16;
  // From 116 to 66 the ratio is 50 * 256 / 100 = 128, which halves the chroma. An old luma at or
  // below black would give a zero or negative divisor; there any gain reaches the limit of 511 and
  // no gain gives 0.
  const int64_t ratio = old_luma > 16 ? gained * 256 / (std::min<int64_t>(old_luma, 271) - 16) : gained * 512;
  return Clamp<int64_t>(ratio, 0, 511);
}

// Scaling works on the distance from neutral 128, so grey stays grey: at scale 128, chroma 200
// becomes 72 / 2 + 128 = 164.
inline int64_t ScaleChroma(int64_t chroma, int64_t scale) { return ShiftHalfUp((chroma - 128) * scale, 8) + 128; }

inline void ScaleChromaWithLuma(Channels& channels, int64_t old_luma) {
  // Channel 0 must still hold the corrected luma here. Were the LUT luma put back first, every
  // luma above black would give 256 and chroma would not change.
  const int64_t scale = ChromaScale(old_luma, channels[0]);
  channels[1] = ScaleChroma(channels[1], scale);
  channels[2] = ScaleChroma(channels[2], scale);
}

inline void ClipLuma(const ColorCorrectionParams& p, int64_t& luma) {
  if (p.LumaClipOn) luma = Clamp<int64_t>(luma, p.LumaClipMin, p.LumaClipMax);
}

inline void ClipChroma(const ColorCorrectionParams& p, int64_t& chroma) {
  if (p.ChromaClipOn) chroma = Clamp<int64_t>(chroma, p.ChromaClipMin, p.ChromaClipMax);
}

/// The mean of a 128 by 128 table about chroma (cb, cr), both in [0, 255]: one cell for even codes, and the cell after
/// it on each axis whose code is odd.
template <class T>
int SecondaryMean(const T* table, int cb, int cr) {
  const int row = cb >> 1, column = cr >> 1;
  // At the table's edge the last cell stands in for its missing neighbour: code 255 gives row 127
  // and next row 127.
  const int next_row = std::min(row + 1, 127), next_column = std::min(column + 1, 127);
  const auto at = [table](int r, int c) { return int{table[128 * r + c]}; };
  // The shorter cases equal the four-cell mean with repeated cells: (2a + 2b + 2) >> 2 is (a + b +
  // 1) >> 1. For cb 5 and cr 8, rows 2 and 3 of column 4 are averaged.
  if (cb % 2 == 0 && cr % 2 == 0) return at(row, column);
  if (cb % 2 == 0) return (at(row, column) + at(row, next_column) + 1) >> 1;
  if (cr % 2 == 0) return (at(row, column) + at(next_row, column) + 1) >> 1;
  return (at(row, column) + at(row, next_column) + at(next_row, column) + at(next_row, next_column) + 2) >> 2;
}

/// The new chroma of the secondary table, and the change of luma (0 without the table).
inline int64_t SecondaryDelta(const ColorCorrectionParams& p, int cb, int cr) {
  return p.SecondaryDeltaLuma ? SecondaryMean(p.SecondaryDeltaLuma, cb, cr) : 0;
}

inline void ThroughSecondary(const ColorCorrectionParams& p, Channels& channels) {
  // Both codes are taken before either channel is overwritten, so that all three tables are read
  // at the incoming chroma. The limit to a byte keeps the cells within the tables.
  const int cb = Byte(channels[1]), cr = Byte(channels[2]);
  channels[1] = SecondaryMean(p.SecondaryCbTable, cb, cr);
  if (p.SecondaryCrTable) channels[2] = SecondaryMean(p.SecondaryCrTable, cb, cr);
  channels[0] += SecondaryDelta(p, cb, cr);
}

/// Gain, offset, the level's offset and AlphaLut.
inline int64_t CorrectAlpha(const ColorCorrectionParams& p, int alpha, int lut_luma) {
  // Gain and offset are both in 256ths and the shift rounds down: alpha 200 with gain 128 and
  // offset 0 gives 100, and an offset of 128 would add half a code.
  int64_t result = (int64_t{alpha} * p.AlphaGain + p.AlphaOffset) >> 8;
  if (p.LevelAlphaOffsets) result += p.LevelAlphaOffsets[lut_luma];
  if (p.AlphaLut) result = p.AlphaLut[Clamp<int64_t>(result, 0, 255)];
  return result;
}

/// The stages from the level matrix to the post-LUT matrix.
inline Channels MatricesAndLuts(const ColorCorrectionParams& p, Channels channels, int lut_luma) {
  if (p.LevelMatrix) channels = Product(LevelMatrixOf(p, lut_luma), channels, 11);
  ThroughChannelLuts(p, channels);
  if (p.PostMatrix) channels = Product(*p.PostMatrix, channels, 14);
  return channels;
}

}  // namespace

void AdvancedRgba8Row(const Row& row, const ColorCorrectionParams& p) {
  const uint8_t* in = row.In<uint8_t>();
  uint8_t* out = row.Out<uint8_t>();
  for (int x = 0; x < row.width; ++x, in += 4, out += 4) {
    const uint8_t mask = row.mask.AtOr<uint8_t>(x, 255);
    if (mask == 0) {
      std::copy_n(in, 4, out);
      continue;
    }
    Channels channels = {in[0], in[1], in[2]};
    if (p.RGBToYCCMatrix) {
      channels = Product(*p.RGBToYCCMatrix, channels, 14);
      // Only luma is limited, because it indexes LumaLut next; chroma keeps its excess for the
      // later stages.
      channels[0] = Byte(channels[0]);
    }
    channels[1] += p.CbOffsetCode;
    channels[2] += p.CrOffsetCode;
    const int lut_luma = LutLuma(p, static_cast<int>(channels[0]));
    channels[0] = lut_luma;
    int64_t alpha = CorrectAlpha(p, in[3], lut_luma);

    channels = MatricesAndLuts(p, channels, lut_luma);
    // The order matters: the scale needs the corrected luma, which PreserveLuma then replaces.
    if (p.ScaleChromaWithLuma) ScaleChromaWithLuma(channels, lut_luma);
    if (p.PreserveLuma) channels[0] = lut_luma;
    ClipLuma(p, channels[0]);
    ClipChroma(p, channels[1]);
    ClipChroma(p, channels[2]);
    if (p.SecondaryCbTable) ThroughSecondary(p, channels);
    if (p.YCCToRGBMatrix) channels = Product(*p.YCCToRGBMatrix, channels, 13);

    alpha = Clamp<int64_t>(alpha, p.AlphaClipMin, p.AlphaClipMax);
    const uint8_t result[4] = {Byte(channels[0]), Byte(channels[1]), Byte(channels[2]), static_cast<uint8_t>(alpha)};
    StoreMasked(out, in, result, mask, p.Channels, LerpTable);
  }
}

void AdvancedPairs8Row(const Row& row, const ColorCorrectionParams& p) {
  const PairLayout layout = p.CbCrFirst ? kChromaFirst : kLumaFirst;
  const int pairs = row.width / 2;
  const bool delta = p.SecondaryDeltaLuma != nullptr;
  // The second pixel of a pair is carried only where its luma or its own chroma can show.
  const bool second_pixel = !p.PreserveLuma || delta;
  // With -1 no pair is below the limit, so the next pair's chroma is not read when the second
  // pixel is not carried. Otherwise the last pair repeats its own chroma rather than read past the
  // row.
  const int last = second_pixel ? pairs - 1 : -1;
  const uint8_t* in = row.in;
  uint8_t* out = row.out;
  for (int pair = 0; pair < pairs; ++pair, in += 4, out += 4) {
    const int cb = in[layout.cb], cr = in[layout.cr];
    const int next_cb = pair < last ? in[4 + layout.cb] : cb, next_cr = pair < last ? in[4 + layout.cr] : cr;
    const int lut_luma[2] = {LutLuma(p, in[layout.y0]), LutLuma(p, in[layout.y1])};
    Channels first = {lut_luma[0], cb + p.CbOffsetCode, cr + p.CrOffsetCode};
    // The second pixel lies between two chroma samples and takes their rounded mean: 100 and 103
    // give 102.
    Channels second = {lut_luma[1], ((cb + next_cb + 1) >> 1) + p.CbOffsetCode,
                       ((cr + next_cr + 1) >> 1) + p.CrOffsetCode};

    first = MatricesAndLuts(p, first, lut_luma[0]);
    if (second_pixel) second = MatricesAndLuts(p, second, lut_luma[1]);
    if (p.ScaleChromaWithLuma) {
      ScaleChromaWithLuma(first, lut_luma[0]);
      // The second pixel's chroma is never stored; it serves only to look up its change of luma,
      // hence the test here and at the chroma clips.
      if (delta) ScaleChromaWithLuma(second, lut_luma[1]);
    }
    if (p.PreserveLuma) {
      first[0] = lut_luma[0];
      // This also covers the case where the second pixel skipped the matrices.
      second[0] = lut_luma[1];
    }
    ClipLuma(p, first[0]);
    ClipLuma(p, second[0]);
    ClipChroma(p, first[1]);
    ClipChroma(p, first[2]);
    if (delta) {
      ClipChroma(p, second[1]);
      ClipChroma(p, second[2]);
    }
    if (p.SecondaryCbTable) {
      ThroughSecondary(p, first);
      if (delta) second[0] += SecondaryDelta(p, Byte(second[1]), Byte(second[2]));
    }
    // Everything read from this pair and the next has been read by now, so writing over the input
    // row would not disturb later pairs.
    out[layout.y0] = Byte(first[0]);
    out[layout.cb] = Byte(first[1]);
    out[layout.y1] = Byte(second[0]);
    out[layout.cr] = Byte(first[2]);
  }
}

void AdvancedAlpha8Row(const Row& row, const ColorCorrectionParams& p) {
  const PairLayout layout = p.CbCrFirst ? kChromaFirst : kLumaFirst;
  // Pixels are taken in pairs, so the last one of an odd width is not written.
  for (int x = 0; x + 1 < row.width; x += 2) {
    const uint8_t* pair = row.in + 2 * x;
    for (int k = 0; k < 2; ++k) {
      // CorrectAlpha reads the luma only for the level offsets, so without them the lookup is
      // skipped and 0 passed.
      const int lut_luma = p.LevelAlphaOffsets ? LutLuma(p, pair[k == 0 ? layout.y0 : layout.y1]) : 0;
      const int64_t alpha = CorrectAlpha(p, row.in_alpha[x + k], lut_luma);
      row.out_alpha[x + k] = static_cast<uint8_t>(Clamp<int64_t>(alpha, p.AlphaClipMin, p.AlphaClipMax));
    }
  }
}

}  // namespace kojx::grade
