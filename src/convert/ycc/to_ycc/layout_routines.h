// The row routines of koJXYCCA2YCCA. Each factory is asked only for accepted pairs of its own kind.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "convert/ycc/row_routine.h"
#include "convert/ycc/v210_words.h"
#include "convert/ycc/ycc_samples.h"
#include "jx/pixel/format_traits.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {

struct LayoutConversion : Conversion {
  PairLayout InputOrder() const { return PairOrder(from, to); }
  PairLayout OutputOrder() const { return PairOrder(to, from); }

  int output_image_width;
};

/// Whether the converter has rows for a pair that its IsFormatSupported takes: none read or write the YCbCrA order, or
/// change the matrix from V210 to V210.
bool YccToYccHasRows(const FormatInfo& from, const FormatInfo& to);

// The colour of 4:2:2 rows: to the other matrix, and within one matrix.
RowRoutine MatrixRoutine(const LayoutConversion& conversion);
RowRoutine DepthRoutine(const LayoutConversion& conversion);
/// The alpha plane of a 4:2:2 output, from that of a 4:2:2 input or opaque.
RowRoutine AlphaPlaneRoutine(const LayoutConversion& conversion);

// Colour and alpha, from 4:2:2 to 4:4:4:4 and back.
RowRoutine UpsampleRoutine(const LayoutConversion& conversion);
RowRoutine DownsampleRoutine(const LayoutConversion& conversion);

/// The Cb and Y samples, in float, of the lone last pixel of a V210 row of odd width, which is pixel `column` of the
/// group at `group`: what unpacking the row gives that pixel when a partner follows it. No byte after its Y is read.
void UnpackLoneV210Pixel(const uint8_t* group, int column, float* cb_y);

/// The channels of a RowDither.
enum DitherChannel { kLumaChannel, kCbChannel, kCrChannel, kAlphaChannel };

/// The scratch rows of a run with a V210 side, each with room for two floats to a pixel.
enum ScratchRow { kCodeScratch, kFloatScratch, kScratchRows };

template <class Coding>
inline constexpr bool kIsV210 = std::is_same_v<Coding, coding::Video10>;

/// Calls `select` with the codings of both sides, V210 among them, and returns the routine that it gives.
template <class Select>
RowRoutine WithCodings(const Conversion& conversion, Select select) {
  const auto with_coding = [](ChannelKind kind, auto next) {
    return kind == ChannelKind::kV210 ? next(coding::Video10{}) : WithYccCoding(kind, next);
  };
  return with_coding(conversion.from.kind, [&](auto from) {
    return with_coding(conversion.to.kind, [&](auto to) -> RowRoutine { return select(from, to); });
  });
}

/// A value for each sample of a pair: Cb, Y0, Cr, Y1.
using PairValues = std::array<float, 4>;

constexpr PairValues PerSample(float chroma, float luma) { return {chroma, luma, chroma, luma}; }

/// code * gain + offset
struct LevelMap {
  float gain;
  float offset;
};

/// Takes the codes `from_low` to `from_low + from_span` to those of another depth.
constexpr LevelMap MapRange(double from_low, int from_span, double to_low, int to_span) {
  const auto gain = static_cast<float>(static_cast<double>(to_span) / from_span);
  return {gain, static_cast<float>(to_low - from_low * gain)};
}

template <class From, class To>
inline constexpr LevelMap kLumaMap = MapRange(From::kLuma.zero, From::kLuma.span, To::kLuma.zero, To::kLuma.span);

template <class From, class To>
inline constexpr LevelMap kChromaMap = MapRange(From::kChroma.zero - From::kChroma.span / 2.0, From::kChroma.span,
                                                To::kChroma.zero - To::kChroma.span / 2.0, To::kChroma.span);

/// Both maps, for the samples of a pair.
template <class From, class To>
inline constexpr PairValues kPairGains = PerSample(kChromaMap<From, To>.gain, kLumaMap<From, To>.gain);
template <class From, class To>
inline constexpr PairValues kPairOffsets = PerSample(kChromaMap<From, To>.offset, kLumaMap<From, To>.offset);

/// Turns the lanes Cb Y0 Cr Y1 into `order`, and back. Only bytes come in two orders.
template <class Sample>
inline __m128 Reorder(__m128 pair, PairLayout order) {
  return sizeof(Sample) == 1 && order.y0 == 0 ? sse2::Shuffle<1, 0, 3, 2>(pair) : pair;
}

}  // namespace kojx::convert
