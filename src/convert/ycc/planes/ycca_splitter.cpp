/*
 * Splits a 4:2:2 image with an alpha plane into up to two 4:2:2 images: one receives the pixel
 * pairs, the other the alpha as luma with neutral chroma. The base class checks and stages the
 * run, and DoEffect picks one SplitRow for the sample coding and runs it over the region. The
 * runner knows only the input, so each row finds its place in the outputs itself. The two byte-row
 * methods at the end use the same row functions without an image.
 */
#include "jx/convert/ycca_splitter.h"

#include <type_traits>

#include "convert/ycc/pair_geometry.h"
#include "convert/ycc/planes/plane_formats.h"
#include "convert/ycc/sample_rows.h"
#include "jx/image/roi_check.h"
#include "jx/pixel/level_maps.h"
#include "jx/processor/run_plan.h"

using namespace kojx;
using namespace kojx::convert;

namespace {

// Writes alpha as the luma of gray pixels, with the chroma at the coding's zero so that no colour
// shows. The two video codings squeeze the value into the luma range; other codings store it
// unchanged.
template <class Coding, class Sample = typename Coding::Sample>
void AlphaToGray(const Sample* alpha, Sample* pairs, int width, PairLayout order) {
  WriteGrayPairs(alpha, pairs, width, order, Sample{Coding::kChroma.zero}, [](Sample value) -> Sample {
    if constexpr (std::is_same_v<Coding, coding::Video8>) {
      return koJXConvertA2Y(value);
    } else if constexpr (std::is_same_v<Coding, coding::Video10_6>) {
      // The gain is one above 56064 so that the top is reached: 65535 * 56065 rounds to 56064
      // after the shift, where 65535 * 56064 would give 56063. The product, 3674219775, is too
      // large for a signed 32-bit integer, hence uint32_t.
      constexpr uint32_t kGain = 56065;  // 56064 / 65535 in 16.16
      return static_cast<Sample>(ShiftHalfUp(value * kGain, 16) + Coding::kLuma.zero);
    } else {
      return value;
    }
  });
}

// Holds what SplitRow needs of both outputs, as the row runner is not given them. One of the two
// may be absent.
struct Outputs {
  koJXImageHelper color;
  koJXImageHelper gray;
  PairLayout color_order;
  PairLayout gray_order;
};

template <class Coding>
void SplitRow(const Row& row, const Outputs& outputs) {
  using Sample = typename Coding::Sample;
  // The row's position is in output coordinates, so it addresses the output directly. A missing
  // output gives a null address and its half of the work is skipped.
  if (Sample* color = outputs.color.PixelAs<Sample>(row.x, row.y)) {
    CopyPairs(row.In<Sample>(), color, row.width, outputs.color_order != kChromaFirst);
  }
  if (Sample* gray = outputs.gray.PixelAs<Sample>(row.x, row.y)) {
    AlphaToGray<Coding>(row.InAlpha<Sample>(), gray, row.width, outputs.gray_order);
  }
}

}  // namespace

_hmwUID koJXYCCA2YCCYCC::GetOutputFormat() const { return FormatOf(outputs_.First()); }

// The strict form, which Verify uses, also refuses an output that is the input, one image as both
// outputs, and differing colours. Execute's looser form lets the in-place case through, because
// DoEffect clones an input that shares memory with an output.
int koJXYCCA2YCCYCC::CheckImages(Strictness strictness) const {
  const bool strict = strictness == Strictness::kDocumented;
  IWGImage* const input = inputs_.a;
  if (!input) return oxelErrNoInputImage;
  if (!koJXVerifyPixelArray(input)) return oxelErrInputHasNoPixels;
  if (!HasAddressablePixels(input)) return oxelErrFormatNotSupported;
  const FormatInfo& whole = FindFormat(FormatOf(input));
  if (!whole.IsYcc() || !whole.HasAlpha()) return oxelErrFormatRefused;
  if (strict && (outputs_.a == input || outputs_.b == input)) return oxelErrInPlaceNotSupported;
  // Having no output at all is reported with the same code as having one image twice.
  if (!outputs_.First() || (strict && outputs_.a == outputs_.b)) return oxelErrImagesNotDistinct;

  for (IWGImage* output : {outputs_.a, outputs_.b}) {
    if (!output) continue;
    if (!koJXVerifyPixelArray(output)) return oxelErrOutputHasNoPixels;
    if (!HasAddressablePixels(output)) return oxelErrFormatNotSupported;
    const FormatInfo& part = FindFormat(FormatOf(output));
    // Packed formats are refused here, since SplitRow handles plain samples only.
    const bool fits = !whole.IsPacked() && HaveSameSamples(whole, part);
    if (!fits || (strict && !HaveSameColors(whole, part))) return oxelErrFormatNotSupported;
  }
  return oxelErrNone;
}

int koJXYCCA2YCCYCC::DoEffect() {
  iptr<IWGImage> copy;
  IWGImage* const source = ApartFromOutputs(inputs_.a, copy);
  // The input was checked to exist, so a null source means that the clone failed.
  if (bool(inputs_.a) != bool(source)) return Fail(oxelErrOutOfMemory);
  const koJXImageHelper input = ViewInput(source);
  const FormatInfo& whole = FindFormat(input.m_Format);
  const auto order_of = [&](IWGImage* output) { return PairOrder(FindFormat(FormatOf(output)), whole); };
  const Outputs outputs = {koJXImageHelper(outputs_.a), koJXImageHelper(outputs_.b), order_of(outputs_.a),
                           order_of(outputs_.b)};
  // Yields a plain function pointer for the coding, null where the kind has none.
  const auto kernel = WithYccCoding(whole.kind, []<class Coding>(Coding) { return &SplitRow<Coding>; });
  if (!kernel) return Fail(oxelErrFormatNotSupported);
  // Both `kernel` and `outputs` are captured by reference and shared by parallel rows, which only
  // read them.
  return ForEachRowOf({.region = processed_region_, .in = &input}, PlaneRowOptions(whole),
                      [&](const Row& row) { kernel(row, outputs); });
}

void koJXYCCA2YCCYCC::Convert8_CbYCr2YCC422(const unsigned char* source, unsigned char* destination, int width,
                                            int same_order) {
  // A zero `same_order` exchanges the two bytes of each pixel.
  CopyPairs(source, destination, width, !same_order);
}

// The colour model is ignored: the 8-bit video coding is used for either one.
void koJXYCCA2YCCYCC::Convert8_Alpha2YCC422(const unsigned char* alpha, unsigned char* destination, int width,
                                            oxelColorModel /*model*/, int chroma_first) {
  AlphaToGray<coding::Video8>(alpha, destination, width, chroma_first ? kChromaFirst : kLumaFirst);
}
