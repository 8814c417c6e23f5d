// The vector kernel of 8-bit RGBA: eight pixels a step, as planes of 16-bit lanes with 32-bit products. It differs from
// the generic rows where its lanes saturate or wrap at 16 bits, in chroma scaling (the processor's reciprocal, ties to
// even), in LumaLut entries of 32768 or more (0, not 255) and in clips whose low bound is above the high one (the high
// bound wins).
#include "grade/advanced/fixed8_lanes.h"
#include "grade/advanced/kernels.h"

namespace kojx::grade {
using namespace lanes;

void Rgba8KernelRow(const Row& row, int columns, const ColorCorrectionParams& p) {
  const bool alpha_on = (p.Channels & 8) != 0;
  const ClipBounds clip = {p.LumaClipOn || p.ChromaClipOn, p.LumaClipOn ? p.LumaClipMin : INT16_MIN,
                           p.LumaClipOn ? p.LumaClipMax : INT16_MAX, p.ChromaClipOn ? p.ChromaClipMin : INT16_MIN,
                           p.ChromaClipOn ? p.ChromaClipMax : INT16_MAX};
  const Chain k(p, clip);
  const bool to_ycc = p.RGBToYCCMatrix != nullptr, to_rgb = p.YCCToRGBMatrix != nullptr;
  const LaneMatrix to_ycc_matrix = to_ycc ? LaneMatrix(*p.RGBToYCCMatrix) : LaneMatrix();
  const LaneMatrix to_rgb_matrix = to_rgb ? LaneMatrix(*p.YCCToRGBMatrix) : LaneMatrix();
  const __m128i cb_offset = sse2::SplatWords(p.CbOffsetCode), cr_offset = sse2::SplatWords(p.CrOffsetCode);
  const __m128i gain = sse2::SplatWords(Low16(p.AlphaGain)), alpha_offset = _mm_set1_epi32(p.AlphaOffset);
  const int16_t* const alpha_by_luma = p.LevelAlphaOffsets;
  const uint16_t* const alpha_lut = p.AlphaLut;
  const LaneBounds alpha_clip(p.AlphaClipMin, p.AlphaClipMax);
  // Bytes of disabled channels come from the source copy, and so does alpha, which holds the new alpha when it is on.
  uint32_t keep = 0xFF000000u;
  for (int channel = 0; channel < 3; ++channel) keep |= (p.Channels >> channel & 1) ? 0 : 0xFFu << (8 * channel);
  const __m128i keep_mask = _mm_set1_epi32(static_cast<int32_t>(keep));
  const __m128i zero = _mm_setzero_si128();

  for (int x = 0; x + 8 <= columns; x += 8) {
    const __m128i first = sse2::Load(row.in + 4 * x), second = sse2::Load(row.in + 4 * x + 16);
    // Planes of eight samples, each in 16-bit lanes.
    const __m128i t0 = _mm_unpacklo_epi8(first, second), t1 = _mm_unpackhi_epi8(first, second);
    const __m128i t2 = _mm_unpacklo_epi8(t0, t1), t3 = _mm_unpackhi_epi8(t0, t1);
    const __m128i rg = _mm_unpacklo_epi8(t2, t3), ba = _mm_unpackhi_epi8(t2, t3);
    Planes c = {_mm_unpacklo_epi8(rg, zero), _mm_unpackhi_epi8(rg, zero), _mm_unpacklo_epi8(ba, zero)};
    __m128i alpha = _mm_unpackhi_epi8(ba, zero);

    if (to_ycc) {
      c = Product<14>(to_ycc_matrix, c);
      c.c0 = ClampWords(c.c0, 0, 255);
    }
    c.c1 = _mm_adds_epi16(c.c1, cb_offset);
    c.c2 = _mm_adds_epi16(c.c2, cr_offset);

    const __m128i luma_plane = LumaLutStage(k, c.c0);

    if (alpha_on) {
      const __m128i low = _mm_mullo_epi16(alpha, gain);
      const __m128i high = _mm_mulhi_epi16(alpha, gain);
      alpha = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), alpha_offset), 8),
                              _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), alpha_offset), 8));
      if (alpha_by_luma || alpha_lut) {
        const __m128i scaled = alpha;
        alpha = BuildLanes([&](auto lane) {
          int16_t a = Lane<lane>(scaled);
          if (alpha_by_luma) a = Wrap<int16_t>(a + alpha_by_luma[Lane<lane>(luma_plane)]);
          if (alpha_lut) a = static_cast<int16_t>(alpha_lut[Clamp<int16_t>(a, 0, 255)]);
          return a;
        });
      }
      alpha = _mm_and_si128(alpha_clip(alpha), sse2::SplatWords(0xFF));
    }

    c.c0 = luma_plane;
    CorrectionChain(k, luma_plane, c);
    if (to_rgb) c = Product<13>(to_rgb_matrix, c);

    // Back to pixels: the new bytes, and the source's where they are kept.
    const __m128i red_green = _mm_unpacklo_epi8(_mm_packus_epi16(c.c0, c.c0), _mm_packus_epi16(c.c1, c.c1));
    const __m128i blue_alpha = _mm_unpacklo_epi8(_mm_packus_epi16(c.c2, c.c2), _mm_packus_epi16(alpha, alpha));
    __m128i out_first = _mm_unpacklo_epi16(red_green, blue_alpha);
    __m128i out_second = _mm_unpackhi_epi16(red_green, blue_alpha);
    const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    __m128i source_first = first, source_second = second;
    if (alpha_on) {
      source_first = sse2::Select(alpha_bytes, out_first, first);
      source_second = sse2::Select(alpha_bytes, out_second, second);
    }
    out_first = sse2::Select(keep_mask, source_first, out_first);
    out_second = sse2::Select(keep_mask, source_second, out_second);
    sse2::Stream(row.out + 4 * x, out_first);
    sse2::Stream(row.out + 4 * x + 16, out_second);
  }
}

}  // namespace kojx::grade
