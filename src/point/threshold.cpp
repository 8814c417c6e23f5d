/*
 * Cuts samples against a lower and an upper threshold for each colour, with an optional stretch of
 * what lies between. Thresholds are kept as fractions from 0 to 1 in the order red, green, blue,
 * alpha, and Verify, not the setters, checks their range. DoEffect finds the sample type and
 * channel count, then RunThreshold converts the thresholds to sample units in stored channel order
 * and runs the rows, possibly in parallel. koJXThresholdImage wraps the whole sequence in a single
 * call.
 */
#include "jx/point/threshold.h"

#include <array>
#include <type_traits>
#include <utility>

#include "jx/base/interface_ptr.h"
#include "jx/base/rounding.h"
#include "jx/base/uid_list.h"
#include "jx/format/format.h"
#include "jx/pixel/norm_tables.h"
#include "processor/masked_loop.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

/// A threshold in the units of a sample. Integers saturate.
template <class Sample>
Sample ToUnits(double threshold) {
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    return FromUnit<uint8_t>(threshold);
  } else if constexpr (std::is_same_v<Sample, int16_t>) {
    // In this format 1.0 is stored as 16384, so a threshold of 0.5 becomes 8192.
    return RoundSaturate<int16_t>(threshold * 16384);
  } else {
    return float(threshold);
  }
}

// The band holds its lower edge but not its upper one. If lower is not below upper the band is
// empty, and the result is a plain step at lower: 0 beneath it, full scale from it on.
template <class Sample>
struct Band {
  Sample lower;
  Sample upper;
};

/// 0 below the band, full scale from its top on, and between them the value itself or, stretched, spread over the
/// range.
template <class Sample>
Sample ThresholdOf(Sample value, Band<Sample> band, bool stretch) {
  if (value < band.lower) return 0;
  if (value >= band.upper) return koJXFormat<Sample>::kUnity;
  if (!stretch) return value;
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    // The row is the distance above the lower edge, the column the width of the band. For a band
    // from 50 to 150, the value 100 reads entry 50 * 256 + 100 = 12900. The two tests above ensure
    // that the width is at least 1 and the distance is less than it.
    return oxelNormDiv[(value - band.lower) * 256 + (band.upper - band.lower)];
  } else if constexpr (std::is_same_v<Sample, int16_t>) {
    // The product needs 32 bits. Adding half the width rounds to the nearest: in a band from 4096
    // to 12288, the value 8192 gives (4096 * 16384 + 4096) / 8192, which is 8192, or 0.5.
    const int32_t width = band.upper - band.lower;
    return Saturate<int16_t>(((value - band.lower) * 16384 + width / 2) / width);
  } else {
    const float width = band.upper - band.lower;
    // A band narrower than 1e-7 gives 0, the result at its lower edge, instead of dividing by a
    // tiny width.
    return width > -1e-7f && width < 1e-7f ? 0.0f : (value - band.lower) / width;
  }
}

// The bands are indexed by stored channel, so any exchange of red and blue has to be done before
// the rows start.
template <class Sample, int kChannels>
void ThresholdRow(const Row& row, const std::array<Band<Sample>, 4>& bands, bool stretch, unsigned mode) {
  const Sample* in = row.In<Sample>();
  RunMaskedLoop<kNormMix>(row, kChannels, mode, in, [&](ptrdiff_t index, int channel) {
    return ThresholdOf(in[index], bands[channel], stretch);
  });
}

/// The samples a pixel of a format that the effect runs has, 1 or 4; 0 for any other.
int ChannelsOf(const _hmwUID& format) {
  const FormatInfo& info = FindFormat(format);
  // The row loop needs each sample at its own index, with alpha, if there is one, beside the
  // colours.
  if (info.IsPacked() || info.HasAlphaPlane()) return 0;
  if (info.IsMono() && info.SamplesPerPixel() == 1) return 1;
  return info.IsRgb() && info.SamplesPerPixel() == 4 ? 4 : 0;
}

// Verify tests the output format against this list, while DoEffect goes by ChannelsOf and the
// sample type. A format added here must suit both, or it passes Verify and is then refused by
// DoEffect.
constexpr const _hmwUID* kFormats[] = {
    &OXELUID_MONO_RAW_8,  &OXELUID_MONO_RAW_8_TD, &OXELUID_MONO_S2_14, &OXELUID_MONO_FLOAT,
    &OXELUID_RGBA_RAW_32, &OXELUID_RGBA_S2_14,    &OXELUID_RGBA_FLOAT,
};

}  // namespace

void koJXThresholdImg::Init() {
  SetThresholds(0.0);
  m_bStretch = 0;
}

void koJXThresholdImg::SetThresholds(double lower, double upper) {
  SetMinThreshold(lower, lower, lower, lower);
  SetMaxThreshold(upper, upper, upper, upper);
}

void koJXThresholdImg::SetThresholds(const koJXColor& lower, const koJXColor& upper) {
  SetMinThreshold(lower.m_dfRed, lower.m_dfGreen, lower.m_dfBlue, lower.m_dfAlpha);
  SetMaxThreshold(upper.m_dfRed, upper.m_dfGreen, upper.m_dfBlue, upper.m_dfAlpha);
}

// The order is by colour, not by storage; RunThreshold does the exchange for images that store
// blue first.
void koJXThresholdImg::SetMinThreshold(double red, double green, double blue, double alpha) {
  m_dfLower[0] = red, m_dfLower[1] = green, m_dfLower[2] = blue, m_dfLower[3] = alpha;
}

void koJXThresholdImg::SetMaxThreshold(double red, double green, double blue, double alpha) {
  m_dfUpper[0] = red, m_dfUpper[1] = green, m_dfUpper[2] = blue, m_dfUpper[3] = alpha;
}

// A null pointer skips that colour, so a caller can ask for just some of them.
void koJXThresholdImg::GetMinThreshold(double* red, double* green, double* blue, double* alpha) const {
  if (red) *red = m_dfLower[0];
  if (green) *green = m_dfLower[1];
  if (blue) *blue = m_dfLower[2];
  if (alpha) *alpha = m_dfLower[3];
}

void koJXThresholdImg::GetMaxThreshold(double* red, double* green, double* blue, double* alpha) const {
  if (red) *red = m_dfUpper[0];
  if (green) *green = m_dfUpper[1];
  if (blue) *blue = m_dfUpper[2];
  if (alpha) *alpha = m_dfUpper[3];
}

void koJXThresholdImg::GetThresholds(koJXColor& lower, koJXColor& upper) const {
  lower = {m_dfLower[0], m_dfLower[1], m_dfLower[2], m_dfLower[3]};
  upper = {m_dfUpper[0], m_dfUpper[1], m_dfUpper[2], m_dfUpper[3]};
}

int koJXThresholdImg::Verify() {
  if (koJXMonadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!Lists(kFormats, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  // Indexed by colour, in the same order as the threshold arrays.
  constexpr int kCodes[] = {oxelErrRedThresholdOutOfRange, oxelErrGreenThresholdOutOfRange,
                            oxelErrBlueThresholdOutOfRange, oxelErrAlphaThresholdOutOfRange};
  for (const double* thresholds : {m_dfLower, m_dfUpper}) {
    for (int color = 0; color < 4; ++color) {
      // The negated test refuses NaN as well. A lower threshold above the upper one is accepted,
      // and acts as a step at the lower.
      if (!(thresholds[color] >= 0 && thresholds[color] <= 1)) return Fail(kCodes[color]);
    }
  }
  return oxelSuccess;
}

int koJXThresholdImg::DoEffect() {
  const int channels = ChannelsOf(InputFormat());
  const auto run = [&]<class Format>(Format) { return RunThreshold<SampleOf<Format>>(channels); };
  const oxelChannelType type = oxelGetChannelTypeFromFormat(InputFormat());
  // This first visit only asks whether the sample type is one of the three, so that an unsupported
  // format gets its own error code and is not mistaken for a result of the run.
  const bool offered = VisitSampleType<UByte, S2_14, Float>(
      type, [](auto) { return true; }, false);
  if (channels == 0 || !offered) return Fail(oxelErrFormatNotSupported);
  return VisitSampleType<UByte, S2_14, Float>(type, run);
}

template <class Sample>
int koJXThresholdImg::ThresholdRGBA() {
  // Does nothing and reports success unless the input has four channels of exactly this sample
  // type.
  return ChannelsOf(InputFormat()) == 4 &&
                 oxelGetChannelTypeFromFormat(InputFormat()) == (std::is_same_v<Sample, uint8_t>   ? OXEL_CHANNEL_8BIT
                                                                 : std::is_same_v<Sample, int16_t> ? OXEL_CHANNEL_S2_14
                                                                                                   : OXEL_CHANNEL_FLOAT)
             ? RunThreshold<Sample>(4)
             : oxelSuccess;
}

// The template's body is in this source file, so callers elsewhere depend on these instantiations;
// another sample type would need its own line.
template JX_API int koJXThresholdImg::ThresholdRGBA<uint8_t>();
template JX_API int koJXThresholdImg::ThresholdRGBA<int16_t>();
template JX_API int koJXThresholdImg::ThresholdRGBA<float>();

template <class Sample>
int koJXThresholdImg::RunThreshold(int channels) {
  // Red's and blue's thresholds change places for a format that stores blue first.
  const bool blue_first = channels == 4 && oxelIsFormatBGR(InputFormat());
  std::array<Band<Sample>, 4> bands;
  for (int sample = 0; sample < 4; ++sample) {
    // 2 - sample swaps 0 and 2, while green and alpha stay in place. For a blue-first image,
    // stored sample 0 gets the thresholds of colour 2, blue. Mono uses only the first band, which
    // is red's.
    const int color = blue_first && sample != 1 && sample != 3 ? 2 - sample : sample;
    bands[sample] = {ToUnits<Sample>(m_dfLower[color]), ToUnits<Sample>(m_dfUpper[color])};
  }
  const bool stretch = m_bStretch != 0;
  const auto threshold = channels == 4 ? ThresholdRow<Sample, 4> : ThresholdRow<Sample, 1>;
  return ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                    [&](const Row& row) { threshold(row, bands, stretch, m_nProcessingMode); });
}

int koJXThresholdImage(IHMWUnknown* input, IHMWUnknown* output, const koJXColor& lower, const koJXColor& upper,
                       int stretch, const koJXBbox2l* roi, const koJXVector2l* output_offset,
                       unsigned processing_mode) {
  if (!input || !output) return oxelResultNullPointer;
  iptr<IWGImage> output_image;
  // The output must offer the image interface, since its size is the default region.
  if (output_image.Set(output) < 0 || !output_image) return oxelResultNoInterface;
  int width = 0, height = 0;
  output_image->GetRes(&width, &height);
  const koJXBbox2l region = roi ? *roi : koJXBbox2l(0, 0, width, height);

  koJXThresholdImg threshold;
  threshold.SetInputImg(input);
  threshold.SetOutputImg(output);
  threshold.SetThresholds(lower, upper);
  threshold.m_bStretch = stretch;
  threshold.SetROI(region);
  // Without an offset the region is written at its own position: one that starts at (10, 20) lands
  // at (10, 20) in the output.
  threshold.SetOutputOffset(output_offset ? *output_offset : region.offset);
  threshold.SetProcessingMode(processing_mode);
  // Every failure becomes one general result; the detailed error code goes away with the local
  // object.
  return threshold.Execute() == oxelSuccess ? oxelResultOk : oxelResultFailed;
}
