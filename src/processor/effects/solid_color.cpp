/*
 * Paints one colour over the effect's region, leaving out an excluded box. DoEffect cuts the rest
 * into up to four boxes; FillRegion clips each to the output view, converts the colour once into a
 * Paint and runs the format's row kernel over the rows in parallel. The kernels share that Paint
 * and only read it. For 4:2:2 formats, colour pairs and the alpha plane are filled separately.
 */
#include "jx/processor/solid_color.h"

#include <array>
#include <cstring>
#include <type_traits>

#include "jx/base/memory.h"
#include "jx/color/color_in_format.h"
#include "jx/format/format.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sse2.h"
#include "processor/frame_pieces.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

// The samples of a 4:2:2 pair, and the alpha that oxelGetColorInFormat puts after them.
enum PairSample { kCb, kY0, kCr, kY1, kPairAlpha, kMostSamples };

/// What the rows of a rectangle are filled with.
struct Paint {
  std::array<std::byte, kMostSamples * sizeof(float)> color;  ///< From oxelGetColorInFormat.
  unsigned channels;                                          ///< In memory order.
  bool at_right_edge;                                         ///< Nothing right of the rectangle belongs to the fill.

  template <class Sample>
  std::array<Sample, kMostSamples> Samples() const {
    // The byte array has no alignment for Sample, hence the unaligned load. A narrower type reads
    // fewer of the bytes: 6 for uint8_t, 24 for float.
    return LoadUnaligned<std::array<Sample, kMostSamples>>(color.data());
  }
};

/// Unlike koJXMemFill it writes through the cache, which is twice as fast for a row and suits what reads it next.
template <size_t kBytes>
void Repeat(const void* pattern, int count, void* out) {
  // kBytes must divide 16, or the last copy into the block would run past its end.
  std::array<std::byte, sizeof(__m128i)> block;
  for (size_t i = 0; i < block.size(); i += kBytes) std::memcpy(&block[i], pattern, kBytes);
  const __m128i bytes = sse2::Load(block.data());

  auto* next = static_cast<std::byte*>(out);
  size_t remaining = count * kBytes;
  for (; remaining >= block.size(); remaining -= block.size(), next += block.size()) sse2::Store(next, bytes);
  // The stores advance by whole patterns, so the tail starts at the block's first byte. Seven
  // pixels of 4 bytes make 28: one store of 16 and a tail of 12.
  std::memcpy(next, block.data(), remaining);
}

template <class Sample>
void FillRegionMono(const Row& row, const Paint& paint) {
  Repeat<sizeof(Sample)>(paint.color.data(), row.width, row.out);
}

template <class Sample>
void FillRegionRGBA(const Row& row, const Paint& paint) {
  const auto pixel = paint.Samples<Sample>();
  if (HasAll(paint.channels, koJXModeAllChannels)) {
    Repeat<4 * sizeof(Sample)>(pixel.data(), row.width, row.out);
    return;
  }
  // With a partial mask the pixels already there go in as a source too, so that unselected
  // channels stay.
  Sample* out = row.Out<Sample>();
  for (int x = 0; x < row.width; ++x, out += 4) SelectChannels(paint.channels, out, pixel.data(), out);
}

/// A pair that is cut shares its chroma with a pixel outside the rectangle, so it gets the mean of both colours.
template <class Sample>
void FillPairs(const Row& row, const Paint& paint) {
  const auto color = paint.Samples<Sample>();
  const auto share_chroma = [&](Sample* pair) {
    pair[kCb] = AverageOfTwo(pair[kCb], color[kCb]);
    pair[kCr] = AverageOfTwo(pair[kCr], color[kCr]);
  };

  Sample* pair = row.Out<Sample>();
  int remaining = row.width;
  if (row.x % 2 != 0) {
    // The row starts on a pair's second pixel, so the pair begins two samples earlier. A row from
    // column 3 changes its own Y1 and the chroma shared with column 2, but not that column's Y0.
    share_chroma(pair - 2);
    (pair - 2)[kY1] = color[kY1];
    pair += 2;
    --remaining;
  }

  Repeat<4 * sizeof(Sample)>(color.data(), remaining / 2, pair);
  if (remaining % 2 == 0) return;

  // One pixel is left after the whole pairs: with 5 remaining, two pairs are done and this skips 8
  // samples.
  pair += 2 * ptrdiff_t{remaining - 1};
  pair[kY0] = color[kY0];
  // Cr lies in the next pixel's samples, so at the edge only Cb is set. Otherwise the fill ends
  // short of the view's width, and that pixel exists to be blended.
  if (paint.at_right_edge) {
    pair[kCb] = color[kCb];
  } else {
    share_chroma(pair);
  }
}

template <class Sample>
void FillRegionYUV(const Row& row, const Paint& paint) {
  if (!row.out_alpha || HasAll(paint.channels, koJXModeColor)) FillPairs<Sample>(row, paint);
  if (row.out_alpha && HasAll(paint.channels, koJXModeAlpha)) {
    const Sample alpha = paint.Samples<Sample>()[kPairAlpha];
    Repeat<sizeof alpha>(&alpha, row.width, row.out_alpha);
  }
}

// The sample type must match the format's, because the kernel reads the Paint's bytes as that
// type. RGBA and BGRA share kernels, as colour and mask both arrive in memory order.
constexpr KernelEntry<void(const Row&, const Paint&)> kKernels[] = {
    {&OXELUID_MONO_RAW_8, FillRegionMono<uint8_t>},        {&OXELUID_MONO_RAW_8_TD, FillRegionMono<uint8_t>},
    {&OXELUID_MONO_S2_14, FillRegionMono<int16_t>},        {&OXELUID_MONO_FLOAT, FillRegionMono<float>},

    {&OXELUID_RGBA_RAW_32, FillRegionRGBA<uint8_t>},       {&OXELUID_RGBA_RAW_32_VIDEO, FillRegionRGBA<uint8_t>},
    {&OXELUID_BGRA_RAW_32_VIDEO, FillRegionRGBA<uint8_t>}, {&OXELUID_RGBA_S2_14, FillRegionRGBA<int16_t>},
    {&OXELUID_BGRA_S2_14, FillRegionRGBA<int16_t>},        {&OXELUID_RGBA_FLOAT, FillRegionRGBA<float>},

    {&OXELUID_CbYCrY_16, FillRegionYUV<uint8_t>},          {&OXELUID_CbYCrY709_16, FillRegionYUV<uint8_t>},
    {&OXELUID_CbYCrYA_24, FillRegionYUV<uint8_t>},         {&OXELUID_CbYCrY709A_24, FillRegionYUV<uint8_t>},
    {&OXELUID_CbYCrY_S2_14, FillRegionYUV<int16_t>},       {&OXELUID_CbYCrY709_S2_14, FillRegionYUV<int16_t>},
    {&OXELUID_CbYCrYA_S2_14, FillRegionYUV<int16_t>},      {&OXELUID_CbYCrY709A_S2_14, FillRegionYUV<int16_t>},
    {&OXELUID_CbYCrY_FLOAT, FillRegionYUV<float>},         {&OXELUID_CbYCrY709_FLOAT, FillRegionYUV<float>},
    {&OXELUID_CbYCrYA_FLOAT, FillRegionYUV<float>},        {&OXELUID_CbYCrY709A_FLOAT, FillRegionYUV<float>},
};

}  // namespace

int koJXSolidColor::Verify() {
  if (koJXSrcImgProc::Verify() != oxelSuccess) return oxelFailure;
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);

  const auto& [size, origin] = m_oExcludeBox;
  if (origin.x < 0 || origin.y < 0 || size.x > m_oOutputView.m_Width || size.y > m_oOutputView.m_Height) {
    return Fail(oxelErrInvalidExcludeBox);
  }

  // FillRegionYUV cannot write a single chroma or luma component, so 4:2:2 takes all the colour
  // channels, with or without alpha, or alpha alone.
  const bool whole_planes =
      HasAll(m_nChannelMask, koJXModeColor) || (m_nChannelMask & koJXModeAllChannels) == koJXModeAlpha;
  if (oxelIsFormatYCC(OutputFormat()) && !whole_planes) return Fail(oxelErrInvalidChannelMask);
  return oxelSuccess;
}

int koJXSolidColor::DoEffect() {
  // FillRegion returns silently when there is no kernel, so the error is raised here.
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  for (const koJXBbox2l& piece : FramePieces(m_oExcludeBox & m_oROI, m_oROI)) FillRegion(piece);
  return oxelSuccess;
}

void koJXSolidColor::FillRegion(const koJXBbox2l& region) {
  const auto kernel = SelectKernel(kKernels, OutputFormat(), m_bUseSSE2);
  if (!kernel || !m_oOutputView.HasPixels()) return;

  const koJXBbox2l filled = region & m_oOutputView.Bounds();
  Paint paint{.channels = ChannelsInMemoryOrder(m_nChannelMask, oxelIsFormatDIB(OutputFormat())),
              .at_right_edge = filled.EndX() == m_oROI.EndX() || filled.EndX() == m_oOutputView.m_Width};
  oxelGetColorInFormat(m_oColor, OutputFormat(), paint.color.data());
  ForEachRow(filled, {.parallel = true}, [&](const Row& row) { kernel(row, paint); });
}
