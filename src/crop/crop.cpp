/*
 * Keeps the pixels inside a crop box and paints the rest of the processed region with the default
 * colour. PrepareData first turns the box into m_oKeptRegion, in output coordinates, which the
 * pixel work relies on. DoEffect then picks Crop by sample type, Crop picks a painter by component
 * order, and CropRows hands that painter each row with the span to keep. 4:2:2 has a painter of
 * its own, because an edge of the box can fall between two pixels that share chroma.
 */
#include "jx/crop/crop.h"

#include <array>
#include <cstring>

#include "jx/base/uid_list.h"
#include "jx/color/color_in_format.h"
#include "jx/format/format.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_traits.h"

using namespace kojx;

namespace {

// The formats that Verify accepts. An addition also needs a sample type that DoEffect visits and a
// component order that Crop handles, or it passes Verify and fails later.
constexpr const _hmwUID* kFormats[] = {
    &OXELUID_RGBA_RAW_32,          &OXELUID_RGBA_RAW_32_VIDEO,
    &OXELUID_BGRA_RAW_32,          &OXELUID_BGRA_RAW_32_VIDEO,
    &OXELUID_RGBA_FLOAT,           &OXELUID_RGBA_S2_14,
    &OXELUID_BGRA_S2_14,           &OXELUID_MONO_RAW_8,
    &OXELUID_MONO_RAW_8_TD,        &OXELUID_MONO_FLOAT,
    &OXELUID_MONO_S2_14,           &OXELUID_YCC_422_16,
    &OXELUID_YCC_422_16_SF_NTSC,   &OXELUID_YCC_422_16_SF_PAL,
    &OXELUID_YCC709_422_16,        &OXELUID_YCC709_422_16_SF_EVEN,
    &OXELUID_YCC709_422_16_SF_ODD, &OXELUID_CbYCrY_16,
    &OXELUID_CbYCrY709_16,         &OXELUID_CbYCrY_16_SF_TFL,
    &OXELUID_CbYCrY_16_SF_TFF,     &OXELUID_CbYCrY709_16_SF_TFL,
    &OXELUID_CbYCrY709_16_SF_TFF,  &OXELUID_CbYCrYA_24,
    &OXELUID_CbYCrY709A_24,        &OXELUID_YCCA_24,
    &OXELUID_YCC709A_24,           &OXELUID_CbYCrY_FLOAT,
    &OXELUID_CbYCrYA_FLOAT,        &OXELUID_CbYCrY709_FLOAT,
    &OXELUID_CbYCrY709A_FLOAT,     &OXELUID_CbYCrY_S2_14,
    &OXELUID_CbYCrYA_S2_14,        &OXELUID_CbYCrY709_S2_14,
    &OXELUID_CbYCrY709A_S2_14,
};

/// Copies the pixels `begin` to `end` - 1 of a row.
void Keep(const Row& row, size_t pixel_size, int begin, int end) {
  // In place, the kept pixels are already where they belong. Otherwise memmove allows the two rows
  // to overlap.
  if (row.in == row.out) return;
  std::memmove(row.out + begin * pixel_size, row.in + begin * pixel_size, (end - begin) * pixel_size);
}

// A painter writes one row, of which the pixels `begin` to `end` - 1 are kept.

template <class Sample, int kChannels>
struct PixelPainter {
  std::array<Sample, kChannels> color;
  unsigned channels;  ///< A bit for each of four samples, in memory order.

  // The three spans cover the row exactly once. With begin and end both 0, nothing is kept and the
  // last call paints it all.
  void operator()(const Row& row, int begin, int end) const {
    Paint(row, 0, begin);
    Keep(row, sizeof color, begin, end);
    Paint(row, end, row.width);
  }

  void Paint(const Row& row, int begin, int end) const {
    // A mask needs a weight for each pixel, so masked spans are scalar throughout. Otherwise this
    // loop only finishes what PaintVectors left. Channels that are not enabled are copied from the
    // input, which matters when the output is another buffer.
    for (int x = row.mask ? begin : PaintVectors(row, begin, end); x < end; ++x) {
      const Sample* const in = row.In<Sample>() + ptrdiff_t{x} * kChannels;
      Sample* const out = row.Out<Sample>() + ptrdiff_t{x} * kChannels;
      for (int i = 0; i < kChannels; ++i) {
        out[i] = IsChannelEnabled(channels, i) ? Weighted(in[i], color[i], row.mask, x) : in[i];
      }
    }
  }

  // Clamping limits the weight to between 0 and unity, so a mask sample outside that range cannot
  // push the result beyond the input and the paint.
  static Sample Weighted(Sample in, Sample paint, const MaskRow& mask, int x) {
    return mask ? LerpNorm(in, paint, Clamp<Sample>(mask.At<Sample>(x), 0, koJXFormat<Sample>::kUnity)) : paint;
  }

  /// Paints as many whole vectors as fit, unmasked, and gives the column at which it stopped.
  int PaintVectors(const Row& row, int x, int end) const {
    // Pixel sizes here divide 16 bytes: four pixels of 8-bit RGBA, two of S2.14, one of float, or
    // sixteen of 8-bit mono. For ten 8-bit RGBA pixels from column 0 this stops at 8, and the
    // caller paints the last two.
    constexpr int kPixels = sizeof(__m128i) / sizeof color;
    std::array<decltype(color), kPixels> colors;
    colors.fill(color);
    const __m128i paint = sse2::Load(&colors);
    const __m128i enabled = sse2::ChannelMask<Sample>(channels);
    for (; end - x >= kPixels; x += kPixels) {
      sse2::Store(row.out + x * sizeof color, sse2::Select(enabled, paint, sse2::Load(row.in + x * sizeof color)));
    }
    return x;
  }
};

template <class Sample>
PixelPainter<Sample, 4> RgbaPainter(const koJXColor& color, const _hmwUID& format, unsigned mode) {
  Sample samples[5] = {};
  oxelGetColorInFormat(color, format, samples);
  // The colour is already in the order of the format, so the channel bits must follow the same
  // order. For BGR they are rearranged, or the flags for red and blue would act on each other's
  // samples.
  return {{samples[0], samples[1], samples[2], samples[3]}, ChannelsInMemoryOrder(mode, oxelIsFormatBGR(format))};
}

template <class Sample>
PixelPainter<Sample, 1> MonoPainter(const koJXColor& color) {
  if constexpr (std::is_floating_point_v<Sample>) {
    return {{Sample(color.m_dfRed)}, koJXModeAllChannels};
  } else {
    return {{Wrap<Sample>(TruncX86(color.m_dfRed * koJXFormat<Sample>::kUnity))}, koJXModeAllChannels};
  }
}

// Paints 4:2:2 rows, whose pairs start at column 0 of the row. A pair that the edge of the kept
// span divides is neither copied nor painted whole, but goes through PaintHalf.
template <class Sample>
class PairPainter {
 public:
  PairPainter(const koJXColor& color, const _hmwUID& format)
      : layout_(PairLayoutOf(format)), pair_(PairOfColor<Sample>(color, format)) {}

  void operator()(const Row& row, int begin, int end) const {
    // For a width of 8 with 3 to 6 kept (begin 3, end 7), pixels 0 and 1 are painted, the pair at
    // 2 keeps its second pixel, 4 and 5 are copied, and the pair at 6 keeps its first.
    const int cut_at_begin = begin % 2;
    // A span that reaches the end of the row cuts no pair, even at an odd width, since no pixel
    // follows to be painted.
    const int cut_at_end = end < row.width ? end % 2 : 0;
    Paint(row, 0, begin - cut_at_begin);
    if (cut_at_begin) PaintHalf(row, begin - 1, layout_.y0, layout_.y1);
    Keep(row, 2 * sizeof(Sample), begin + cut_at_begin, end - cut_at_end);
    if (cut_at_end) PaintHalf(row, end - 1, layout_.y1, layout_.y0);
    Paint(row, end + cut_at_end, row.width);
  }

 private:
  void Paint(const Row& row, int begin, int end) const {
    // Counting samples from the start of the row keeps the index in step with the pair pattern. An
    // odd width simply ends after half a pattern.
    for (size_t i = size_t{2} * begin; i < size_t{2} * end; ++i) row.Out<Sample>()[i] = pair_[i % 4];
  }

  /// Paints one pixel of the pair at `x`, and keeps the other.
  void PaintHalf(const Row& row, int x, int painted_luma, int kept_luma) const {
    const Sample* const in = row.In<Sample>() + ptrdiff_t{2} * x;
    Sample* const out = row.Out<Sample>() + ptrdiff_t{2} * x;
    out[painted_luma] = pair_[painted_luma];
    out[kept_luma] = in[kept_luma];
    // Both pixels share this chroma, so it becomes the mean of paint and input: 128 and 100 give
    // 114. Each input sample is read before its own place is written, so this also works in place.
    for (const int chroma : {layout_.cb, layout_.cr}) out[chroma] = AverageOfTwo(pair_[chroma], in[chroma]);
  }

  PairLayout layout_;
  std::array<Sample, 4> pair_;
};

}  // namespace

int koJXCropImg::Verify() {
  if (koJXMonadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!Lists(kFormats, InputFormat())) return Fail(oxelErrFormatNotSupported);
  const auto [width, height] = BoundsOf(m_pInput).size;
  const auto [x, y] = crop_box_.offset;
  return x >= 0 && crop_box_.size.x <= width && y >= 0 && y <= height ? oxelSuccess : Fail(oxelErrCropTooLarge);
}

// AdjustCrop reads the regions and offsets of the base class, so it runs only once the base has
// prepared successfully.
int koJXCropImg::PrepareData() {
  return koJXMonadicPixelProcBase::PrepareData() == oxelSuccess ? AdjustCrop() : oxelFailure;
}

int koJXCropImg::AdjustCrop() {
  // The box is clipped to the region of interest, moved from input to output coordinates, and
  // clipped to what is processed. A box over columns 10 to 29, with a region from 5 to 54 and an
  // output offset of 0, is kept at 5 to 24.
  m_oKeptRegion = (crop_box_ & m_oROI).MovedBy(m_oOutputOffset - m_oROI.offset) & m_oProcessedRegion;
  return oxelSuccess;
}

int koJXCropImg::DoEffect() {
  // The visitor yields a pointer to the Crop instance for the sample type. It is tested before the
  // call, so another type ends in an error.
  const auto crop =
      VisitSampleType<UByte, S2_14, Float>(oxelGetChannelTypeFromFormat(InputFormat()),
                                           []<class Format>(Format) { return &koJXCropImg::Crop<SampleOf<Format>>; });
  return crop ? (this->*crop)() : Fail(oxelErrFormatNotSupported);
}

template <class Sample>
int koJXCropImg::Crop() {
  // The processing mode, with its channel flags, goes to the RGBA painter alone.
  switch (FindFormat(InputFormat()).order) {
    case ComponentOrder::kRgba:
    case ComponentOrder::kBgra:
      return CropRows(RgbaPainter<Sample>(m_oDefaultColor, OutputFormat(), m_nProcessingMode));
    case ComponentOrder::kSingle:
      return CropRows(MonoPainter<Sample>(m_oDefaultColor));
    case ComponentOrder::kCbYCrY:
    case ComponentOrder::kYCbYCr:
      return CropRows(PairPainter<Sample>(m_oDefaultColor, InputFormat()));
    default:
      return Fail(oxelErrFormatNotSupported);
  }
}

template <class Painter>
int koJXCropImg::CropRows(const Painter& painter) {
  // Rows may run in parallel, so they share one painter, whose call operator is const and changes
  // no state.
  return ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) {
    const koJXBbox2l kept = m_oKeptRegion & koJXBbox2l(row.x, row.y, row.width, 1);
    // Painters count columns from the start of the row, not of the image. A row of 64 pixels at
    // column 64, with 100 to 199 kept, gives begin 36 and end 64. The offset of an empty
    // intersection is not used.
    const int begin = kept.IsEmpty() ? 0 : kept.offset.x - row.x;
    painter(row, begin, begin + kept.size.x);
  });
}
