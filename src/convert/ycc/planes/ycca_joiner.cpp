/*
 * Joins up to two 4:2:2 images into one output with an alpha plane: input A supplies the pixel
 * pairs, and the luma of input B becomes the alpha. The stages of the base class lead to DoEffect,
 * which settles layouts and fill colour once in a Join, builds one row kernel from it and has the
 * row runner call that over the region. Where an input is missing, its part of the output is
 * filled or left as it was. V210 has a kernel of its own and takes no input B. The byte-row
 * methods near the end reuse the same row functions without an image.
 */
#include "jx/convert/ycca_joiner.h"

#include <algorithm>
#include <array>
#include <functional>
#include <type_traits>

#include "convert/ycc/pair_geometry.h"
#include "convert/ycc/planes/plane_formats.h"
#include "convert/ycc/sample_rows.h"
#include "convert/ycc/v210_words.h"
#include "jx/color/color_samples.h"
#include "jx/image/roi_check.h"
#include "jx/pixel/level_maps.h"
#include "jx/processor/run_plan.h"

using namespace kojx;
using namespace kojx::convert;

namespace {

// The order of the members matters: InSamples and FillCbYCrY both initialise them by position.
template <class Sample>
struct YccaColor {
  Sample luma;
  Sample cb;
  Sample cr;
  Sample alpha;
};

// Turns the fill colour into codes of the type that the rows hold, so that filling is a plain
// store. `is_601` picks the matrix, which has to be that of the inputs for the fill to match them.
template <class Sample>
YccaColor<Sample> InSamples(const koJXColor& color, bool is_601) {
  const oxelColorModel model = is_601 ? oxelColorModelYCC : oxelColorModelYCC709;
  std::array<Sample, 4> samples = {};
  if constexpr (std::is_same_v<Sample, uint16_t>) {
    color.GetColorAs10_6(samples.data(), model);
  } else {
    samples = ColorSamples<Sample>(color, model);
  }
  return {samples[0], samples[1], samples[2], samples[3]};
}

/// Fills `width` pixels of Cb Y Cr Y, the first of which is in `column` of its image.
template <class Sample>
void FillPairs(Sample* pairs, int column, int width, YccaColor<Sample> color) {
  for (ptrdiff_t x = 0; x < width; ++x) {
    // The parity is that of the image column, not of the index in the row: from column 3, x = 0
    // gets Cr and x = 1 gets Cb. A region may start on an odd column, where the index alone would
    // exchange the two.
    pairs[2 * x] = (column + x) % 2 == 0 ? color.cb : color.cr;
    pairs[2 * x + 1] = color.luma;
  }
}

// Picks the luma of each pixel at the place that `order` gives and maps it to alpha: bytes through
// a table, 16-bit codes by fixed-point arithmetic, while other types keep their value.
template <class Sample>
void GrayToAlpha(const Sample* pairs, Sample* alpha, int width, PairLayout order) {
  ReadLuma(pairs, alpha, width, order, [](Sample luma) -> Sample {
    if constexpr (std::is_same_v<Sample, uint8_t>) {
      return s_ubYToMono[luma];
    } else if constexpr (std::is_same_v<Sample, uint16_t>) {
      // 4096 to 60160 onto 0 to 65535, in 18.14 fixed point.
      constexpr int kGain = 19152;
      // Luma 4096 gives 78446592 - 78453886 = -7294, which shifts to -1 and needs the saturation
      // to become 0; 60160 gives 1073730434, which shifts to 65535. Even for luma 65535 the
      // product is 1255126320, which fits an int.
      constexpr int kOffset = -78453886;
      return Saturate<uint16_t>((luma * kGain + kOffset) >> 14);
    } else {
      return luma;
    }
  });
}

// The kernels capture this by value, so they read no members of the converter while rows run in
// parallel.
struct Join {
  PairLayout color_order;
  PairLayout gray_order;
  bool fills;
  koJXColor fill_color;
  bool is_601;
  int output_width;
};

using Kernel = std::function<void(const Row&)>;

// Converts the fill colour once for the run. Colour and alpha are handled apart from each other,
// so either input may be missing; without `fills`, that part of the output row is not written at
// all.
template <class Sample>
Kernel MakeKernel(const Join& join) {
  return [join, fill = InSamples<Sample>(join.fill_color, join.is_601)](const Row& row) {
    if (row.in) {
      CopyPairs(row.In<Sample>(), row.Out<Sample>(), row.width, join.color_order != kChromaFirst);
    } else if (join.fills) {
      FillPairs(row.Out<Sample>(), row.x, row.width, fill);
    }
    if (row.in_b) {
      GrayToAlpha(row.InB<Sample>(), row.OutAlpha<Sample>(), row.width, join.gray_order);
    } else if (join.fills) {
      std::fill_n(row.OutAlpha<Sample>(), row.width, fill.alpha);
    }
  };
}

/// There is always an input A, and never an input B.
Kernel MakeV210Kernel(const Join& join) {
  return [join, alpha = V210Alpha(InSamples<float>(join.fill_color, join.is_601).alpha)](const Row& row) {
    // One scratch row serves twice, first for the pixel codes and then for the alpha codes, so the
    // pixels must be packed before the alpha overwrites them.
    uint16_t* const codes = row.Scratch<uint16_t>();
    // The tail depends on where the row ends in the whole output, not in the region, hence the
    // column and the output width.
    const WordTail tail = TailAfter(row.x + row.width, join.output_width);
    UnpackV210(row.in, codes, 2 * ptrdiff_t{row.width});
    PackV210Pixels(codes, row.out, row.width, tail);
    if (!join.fills) return;
    std::fill_n(codes, row.width, alpha);
    PackV210Alpha(codes, row.out_alpha, row.width, tail);
  };
}

}  // namespace

void koJXYCCYCC2YCCA::Init() {
  YccaPlaneProcessor::Init();
  // Filling is off at first, so a run with one input leaves the other's part of the output
  // untouched.
  fill_missing_input_ = 0;
  fill_color_ = koJXColor(0, 0, 0, 1);
}

_hmwUID koJXYCCYCC2YCCA::GetInputFormat() const { return FormatOf(inputs_.First()); }

// Verify asks with kDocumented, Execute with kSafe. The strict form also refuses one image as both
// inputs, parts that have alpha, and differing colours, none of which keeps the rows from being
// read correctly. The output comes first, as each input is compared with its format.
int koJXYCCYCC2YCCA::CheckImages(Strictness strictness) const {
  const bool strict = strictness == Strictness::kDocumented;
  if (!koJXVerifyPixelArray(outputs_.a)) return oxelErrOutputHasNoPixels;
  if (!HasAddressablePixels(outputs_.a)) return oxelErrFormatNotSupported;
  const FormatInfo& whole = FindFormat(FormatOf(outputs_.a));
  if (!whole.IsYcc() || !whole.HasAlpha()) return oxelErrFormatsDiffer;
  if (!inputs_.First()) return oxelErrNoInputImage;
  // Both being null was refused just above, so equal pointers mean one image given twice.
  if (strict && inputs_.a == inputs_.b) return oxelErrImagesNotDistinct;

  for (IWGImage* input : {inputs_.a, inputs_.b}) {
    if (!input) continue;
    if (!koJXVerifyPixelArray(input)) return oxelErrInputHasNoPixels;
    if (!HasAddressablePixels(input)) return oxelErrFormatNotSupported;
    const FormatInfo& part = FindFormat(FormatOf(input));
    if (!part.IsYcc() || (strict && part.HasAlpha())) return oxelErrFormatRefused;
    // DoEffect picks the sample type from the output alone, so an input of another kind would be
    // misread.
    if (!HaveSameSamples(whole, part) || (strict && !HaveSameColors(whole, part))) return oxelErrFormatNotSupported;
  }
  // No rows take the alpha of a V210 output from the luma of input B.
  return whole.IsPacked() && inputs_.b ? oxelErrFormatNotSupported : oxelErrNone;
}

int koJXYCCYCC2YCCA::DoEffect() {
  // These own any clones and must live until the rows have run, as the views below read from them.
  iptr<IWGImage> copies[2];
  IWGImage* const color_image = ApartFromOutputs(inputs_.a, copies[0]);
  IWGImage* const gray_image = ApartFromOutputs(inputs_.b, copies[1]);
  // ApartFromOutputs gives null both for a missing input and for a failed clone; comparing with
  // the original input tells the two apart.
  if (bool(inputs_.a) != bool(color_image) || bool(inputs_.b) != bool(gray_image)) return Fail(oxelErrOutOfMemory);
  const koJXImageHelper color = ViewInput(color_image);
  const koJXImageHelper gray = ViewInput(gray_image);
  const koJXImageHelper output(outputs_.a);
  const FormatInfo& whole = FindFormat(output.m_Format);
  const Join join = {.color_order = PairOrder(FindFormat(color.m_Format), whole),
                     .gray_order = PairOrder(FindFormat(gray.m_Format), whole),
                     .fills = fill_missing_input_ != 0,
                     .fill_color = fill_color_,
                     .is_601 = FindFormat(GetInputFormat()).Is601(),
                     .output_width = output.m_Width};

  const auto make_kernel = [&]<class Coding>(Coding) { return MakeKernel<typename Coding::Sample>(join); };
  // The kernel stays empty for a kind that has no YCbCr coding, and the run is then refused.
  const Kernel kernel = whole.IsPacked() ? MakeV210Kernel(join) : WithYccCoding(whole.kind, make_kernel);
  if (!kernel) return Fail(oxelErrFormatNotSupported);

  RowOptions options = PlaneRowOptions(whole);
  // Room for two 16-bit codes per pixel, which is what UnpackV210 writes: 192 bytes for a region
  // 48 pixels wide.
  if (whole.IsPacked()) options.scratch_bytes = 2 * sizeof(uint16_t) * processed_region_.size.x;
  return ForEachRowOf({.region = processed_region_, .out = &output, .in = &color, .in_b = &gray}, options, kernel);
}

void koJXYCCYCC2YCCA::Convert8_YCC4222CbYCrY(const unsigned char* source, unsigned char* destination, int width,
                                             int same_order) {
  // The two bytes of each pixel are exchanged when `same_order` is zero.
  CopyPairs(source, destination, width, !same_order);
}

void koJXYCCYCC2YCCA::Convert8_YCC4222Alpha(const unsigned char* source, unsigned char* alpha, int width,
                                            oxelColorModel /*model*/, int chroma_first) {
  GrayToAlpha(source, alpha, width, chroma_first ? kChromaFirst : kLumaFirst);
}

void koJXYCCYCC2YCCA::FillCbYCrY(unsigned char* row, unsigned char luma, unsigned char cb, unsigned char cr,
                                 int width) {
  // The row is taken to start on an even column, so Cb comes first. The alpha of 0 is a
  // placeholder that FillPairs never reads.
  FillPairs<uint8_t>(row, 0, width, {luma, cb, cr, 0});
}

void koJXYCCYCC2YCCA::FillAlpha(unsigned char* row, unsigned char alpha, int width) { std::fill_n(row, width, alpha); }

// Expects Cb Y Cr Y order; the first argument has no effect.
template <class Sample>
void Copy_Y_ToAlpha(int /*unused*/, const Sample* source, Sample* alpha, int width) {
  GrayToAlpha(source, alpha, width, kChromaFirst);
}

// The template is defined in a source file, so callers elsewhere can link only to types
// instantiated here.
template void Copy_Y_ToAlpha(int, const unsigned short*, unsigned short*, int);
