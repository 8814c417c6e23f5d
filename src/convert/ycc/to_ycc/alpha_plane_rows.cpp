// The alpha plane of YCbCr 4:2:2 from one depth to another. It is full range in all of them.
#include <algorithm>
#include <type_traits>

#include "convert/ycc/sample_rows.h"
#include "convert/ycc/to_ycc/layout_routines.h"

namespace kojx::convert {
namespace {

// The packer takes ten-bit codes, so the whole run goes to the code scratch row first and is then
// packed in one call. With a null input plane the codes are opaque instead.
template <class From>
void PackAlpha(const Row& row, int image_width) {
  uint16_t* const codes = row.Scratch<uint16_t>(kCodeScratch);
  if (const auto* alpha = row.InAlpha<typename From::Sample>()) {
    for (int x = 0; x < row.width; ++x) codes[x] = V210Alpha(alpha[x] * From::kAlpha.DecodeScale());
  } else {
    std::fill_n(codes, row.width, coding::Video10::kOpaque);
  }
  PackV210Alpha(codes, row.out_alpha, row.width, TailAfter(row.x + row.width, image_width));
}

template <class Sample>
void UnpackAlpha(const Row& row, bool use_sse2, DitherStart dither) {
  constexpr Levels kCodes = coding::Video10::kAlpha;
  uint16_t* const codes = row.Scratch<uint16_t>(kCodeScratch);
  UnpackV210(row.in_alpha, codes, row.width);

  // Without dither every sample rounds as in scalar code.
  if constexpr (std::is_same_v<Sample, uint16_t>) {
    // One multiplication takes the codes straight to 16 bits, so these samples round once and use
    // neither the float row nor the dither.
    ScaleRow(false, codes, row.OutAlpha<Sample>(), row.width, kFullScale<Sample> / kCodes.EncodeScale());
  } else {
    float* const unit = row.Scratch<float>(kFloatScratch);
    ScaleRow(use_sse2, codes, unit, row.width, kCodes.DecodeScale());
    // Errors are diffused for byte output alone. The same flag picks the vector path of the second
    // step.
    const bool diffuses = dither && std::is_same_v<Sample, uint8_t>;
    ConvertFullRange(use_sse2 && diffuses, unit, row.OutAlpha<Sample>(), row.width, dither);
  }
}

template <class From, class To>
void ConvertAlpha(const Row& row, const LayoutConversion& conversion, [[maybe_unused]] DitherStart dither) {
  using Sample = typename To::Sample;
  // V210 output is tested first because PackAlpha handles a null plane itself. The unpacking and
  // converting branches read the plane, so the null test has to stand before them.
  if constexpr (kIsV210<To>) {
    PackAlpha<From>(row, conversion.output_image_width);
  } else if (!row.in_alpha) {
    std::fill_n(row.OutAlpha<Sample>(), row.width, To::kOpaque);
  } else if constexpr (kIsV210<From>) {
    UnpackAlpha<Sample>(row, conversion.use_sse2, dither);
  } else {
    ConvertFullRange(conversion.use_sse2, row.InAlpha<typename From::Sample>(), row.OutAlpha<Sample>(), row.width,
                     dither);
  }
}

}  // namespace

RowRoutine AlphaPlaneRoutine(const LayoutConversion& conversion) {
  return WithCodings(conversion, [&]<class From, class To>(From, To) {
    // The conversion is captured by value, because the routine outlives the reference passed to
    // the factory.
    return [conversion](const Row& row, const RowDither& dither) {
      ConvertAlpha<From, To>(row, conversion, StartOf(dither, kAlphaChannel));
    };
  });
}

}  // namespace kojx::convert
