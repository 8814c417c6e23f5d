/*
 * Recovers the foreground of four-sample RGBA pixels from a given background colour. DoEffect
 * checks the layout, picks the sample type and turns the background once into premultiplied
 * samples of that type. Each row then goes through UnpremultiplyRow, which calls Uncomposite on a
 * pixel and applies the mask and the channel mode to the outcome. The rows share that background
 * and the mode and only read them, so they can run in parallel.
 */
#include "jx/point/unpremultiply.h"

#include <array>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/base/uid_list.h"
#include "jx/format/format.h"
#include "jx/pixel/number_systems.h"
#include "jx/pixel/sample_traits.h"
#include "processor/masked_loop.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

/// The number system of each sample type: how many fraction bits the reciprocal of an opacity has.
template <class Format>
using System = std::conditional_t<
    std::is_same_v<Format, UByte>, koJXFixedPoint<koJXFormat<uint8_t>, 15u>,
    std::conditional_t<std::is_same_v<Format, UShort>, koJXFixedPoint<koJXFormat<uint16_t>, 31u>,
                       std::conditional_t<std::is_same_v<Format, S2_14>, koJXSignedFixedPoint<koJXFormat<int16_t>, 31u>,
                                          koJXFloatingPoint<koJXFormat<float>>>>>;

/// The background, premultiplied, in the samples of the image.
template <class Sample>
std::array<Sample, 4> PremultipliedBackground(const koJXColor& color) {
  const double alpha = color.m_dfAlpha;
  const double components[4] = {color.m_dfRed * alpha, color.m_dfGreen * alpha, color.m_dfBlue * alpha, alpha};
  std::array<Sample, 4> background;
  for (int i = 0; i < 4; ++i) {
    if constexpr (std::is_same_v<Sample, float>) {
      background[i] = float(components[i]);
    } else if constexpr (std::is_same_v<Sample, int16_t>) {
      // S2.14 has 14 fraction bits, so 1.0 is 16384 and a component of 0.25 becomes 4096. A
      // component of 2.0 would be 32768, one past int16_t, hence the saturation.
      background[i] = RoundSaturate<int16_t>(components[i] * 16384);
    } else {
      // The added 0.5 makes the truncation round to the nearest sample: 63.75 becomes 64.25 and
      // then 64.
      background[i] = TruncSaturate<Sample>(components[i] * koJXFormat<Sample>::kMax + 0.5);
    }
  }
  return background;
}

/// source + (result - source) * mask, with the mask at most unity. For floats the product is formed even at unity.
template <class Sample>
Sample MixByMaskSample(Sample source, Sample result, Sample mask) {
  if constexpr (std::is_same_v<Sample, float>) {
    // A float mask can exceed 1, and the clamp keeps the mix from overshooting: source 0.2, result
    // 0.6 and mask 1.5 give 0.6, not 0.8.
    return source + (result - source) * std::min(mask, 1.0f);
  } else {
    return MixByMask<Mix::kNorm>(source, result, mask);
  }
}

template <class Format>
void UnpremultiplyRow(const Row& row, const std::array<SampleOf<Format>, 4>& background, unsigned mode) {
  using Sample = SampleOf<Format>;
  using Math = koJXFixedMath<System<Format>>;
  const Sample* in = row.In<Sample>();
  Sample* out = row.Out<Sample>();
  for (int x = 0; x < row.width; ++x, in += 4, out += 4) {
    const Sample mask = row.mask.AtOr(x, koJXFormat<Sample>::kUnity);
    std::array<Sample, 4> result = {in[0], in[1], in[2], in[3]};
    // Where the mask is zero or negative, the pixel is copied from the input unchanged.
    if (mask > 0) {
      std::array<Sample, 4> foreground;
      Math::Uncomposite(in, background.data(), foreground.data());
      for (int i = 0; i < 4; ++i) {
        const Sample mixed = row.mask ? MixByMaskSample(in[i], foreground[i], mask) : foreground[i];
        // Uncomposite needs all four samples, so a disabled channel is still computed and only
        // here keeps its input value.
        if (IsChannelEnabled(mode, i)) result[i] = mixed;
      }
    }
    // The stores wait until the whole pixel has been read, so input and output may be the same
    // row.
    for (int i = 0; i < 4; ++i) out[i] = result[i];
  }
}

constexpr const _hmwUID* kFormats[] = {&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_64, &OXELUID_RGBA_S2_14,
                                       &OXELUID_RGBA_FLOAT};

}  // namespace

int koJXUnpremultiplyImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return Lists(kFormats, OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXUnpremultiplyImg::DoEffect() {
  const FormatInfo& info = FindFormat(InputFormat());
  // UnpremultiplyRow steps four adjacent samples a pixel, so packed formats and those with a
  // separate alpha plane must be refused.
  const bool four_samples = info.IsRgb() && info.SamplesPerPixel() == 4 && !info.IsPacked() && !info.HasAlphaPlane();
  const auto run = [&]<class Format>(Format) {
    const auto background = PremultipliedBackground<SampleOf<Format>>(m_oBackgroundColor);
    return ForEachRow({.poll = Poll::kFunctionAfterEachRow, .parallel_unless_observed = true},
                      [&](const Row& row) { UnpremultiplyRow<Format>(row, background, m_nProcessingMode); });
  };
  const oxelChannelType type = oxelGetChannelTypeFromFormat(InputFormat());
  const bool offered = VisitSampleType(
      type, [](auto) { return true; }, false);
  if (!four_samples || !offered) return Fail(oxelErrFormatNotSupported);
  return VisitSampleType(type, run);
}
