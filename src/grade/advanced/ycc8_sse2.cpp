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
  const Chain k(p, clip);
  const __m128i cb_offset = sse2::SplatWords(p.CbOffsetCode), cr_offset = sse2::SplatWords(p.CrOffsetCode);
  const __m128i low_words = _mm_set1_epi32(0xFFFF);
  const int width = p.Width;

  for (int x = 0; x + 8 <= columns; x += 8) {
    const uint8_t* in = row.in + 2 * x;
    const __m128i bytes = sse2::Load(in);
    // Each pair's Cb and Cr, and the next pair's, from the row while it has one.
    const __m128i chroma = sse2::EvenBytes(bytes);
    const int last = x + 9 < width ? 16 : 12;
    __m128i next = _mm_srli_si128(chroma, 4);
    next = _mm_insert_epi16(_mm_insert_epi16(next, in[last], 6), in[last + 2], 7);
    // The first pixel of a pair takes its chroma, the second the mean, rounded up.
    const __m128i mean = _mm_avg_epu16(chroma, next);
    const __m128i low = _mm_shuffle_epi32(_mm_unpacklo_epi16(chroma, mean), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i high = _mm_shuffle_epi32(_mm_unpackhi_epi16(chroma, mean), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i luma_plane = LumaLutStage(k, sse2::OddBytes(bytes));
    Planes c = {luma_plane, _mm_adds_epi16(_mm_unpacklo_epi64(low, high), cb_offset),
                _mm_adds_epi16(_mm_unpackhi_epi64(low, high), cr_offset)};

    CorrectionChain(k, luma_plane, c);

    // Each pair: its first pixel's chroma, and the luma of both.
    const __m128i pairs = _mm_or_si128(_mm_and_si128(c.c1, low_words), _mm_slli_epi32(c.c2, 16));
    const __m128i out = _mm_unpacklo_epi8(_mm_packus_epi16(pairs, pairs), _mm_packus_epi16(c.c0, c.c0));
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
