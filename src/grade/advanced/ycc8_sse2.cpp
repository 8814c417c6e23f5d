// The vector kernels of 8-bit CbYCrY: eight pixels, four pairs, a step. The second pixel of a pair takes the mean of
// its pair's chroma and the next pair's. Without a secondary change of luma only the first pixel's chroma reaches the
// output; with one, every pixel carries its own chroma to find its own change of luma.
#include "grade/advanced/fixed8_lanes.h"
#include "grade/advanced/kernels.h"
#include "jx/format/format_predicates.h"

namespace kojx::grade {
using namespace lanes;

namespace {

template <bool kDeltaLuma>
void Ycc8Row(const Row& row, int columns, const ColorCorrectionParams& p) {
  // Without a change of luma the clips act on bytes, so a clip that is off is the range of a byte.
  const ClipBounds clip = {!kDeltaLuma || p.LumaClipOn || p.ChromaClipOn,
                           kDeltaLuma && !p.LumaClipOn ? INT16_MIN : p.LumaClipMin,
                           kDeltaLuma && !p.LumaClipOn ? INT16_MAX : p.LumaClipMax,
                           kDeltaLuma && !p.ChromaClipOn ? INT16_MIN : p.ChromaClipMin,
                           kDeltaLuma && !p.ChromaClipOn ? INT16_MAX : p.ChromaClipMax};
  const __m128i low_words = _mm_set1_epi32(0xFFFF);

  for (int x = 0; x + 8 <= columns; x += 8) {
    const uint8_t* in = row.in + 2 * x;
    const __m128i bytes = sse2::Load(in);
    Words lut_luma, cb, cr;
    StoreWords(lut_luma, sse2::OddBytes(bytes));
    // The next pair's chroma, from the row while it has one.
    const bool next_pair = x + 9 < p.Width;
    for (int pair = 0; pair < 4; ++pair) {
      const int next_cb = pair < 3 ? in[4 * pair + 4] : next_pair ? in[16] : in[12];
      const int next_cr = pair < 3 ? in[4 * pair + 6] : next_pair ? in[18] : in[14];
      cb[2 * pair] = in[4 * pair];
      cr[2 * pair] = in[4 * pair + 2];
      cb[2 * pair + 1] = static_cast<int16_t>((in[4 * pair] + next_cb + 1) >> 1);
      cr[2 * pair + 1] = static_cast<int16_t>((in[4 * pair + 2] + next_cr + 1) >> 1);
    }
    LumaLutStage(p, lut_luma);
    const __m128i luma_plane = LoadWords(lut_luma);
    Planes c = {luma_plane, _mm_adds_epi16(LoadWords(cb), sse2::SplatWords(p.CbOffsetCode)),
                _mm_adds_epi16(LoadWords(cr), sse2::SplatWords(p.CrOffsetCode))};

    CorrectionChain(p, lut_luma, luma_plane, c, clip);

    // Each pair: its first pixel's chroma, and the luma of both.
    const __m128i chroma = _mm_or_si128(_mm_and_si128(c.c1, low_words), _mm_slli_epi32(c.c2, 16));
    const __m128i out = _mm_unpacklo_epi8(_mm_packus_epi16(chroma, chroma), _mm_packus_epi16(c.c0, c.c0));
    sse2::Stream(row.out + 2 * x, out);
  }
}

}  // namespace

void Ycc8KernelRow(const Row& row, int columns, const ColorCorrectionParams& params) {
  Ycc8Row<false>(row, columns, params);
}

void Ycc8DeltaLumaKernelRow(const Row& row, int columns, const ColorCorrectionParams& params) {
  Ycc8Row<true>(row, columns, params);
}

}  // namespace kojx::grade
