// What the converters to and from mono share: their formats, and the maps between mono and luma.
#pragma once

#include <cstdint>
#include <type_traits>

#include "convert/ycc/row_routine.h"
#include "convert/ycc/sample_rows.h"
#include "jx/base/uid_list.h"
#include "jx/format/format_info.h"
#include "jx/format/format_uids.h"
#include "jx/pixel/format_traits.h"
#include "jx/pixel/level_maps.h"

namespace kojx::convert {

/// Calls `select` with a sample of 8-bit, S2.14 or float, the depths of the colour side, and returns its result.
template <class Select>
auto WithColorSample(ChannelKind kind, Select select) {
  if (kind == ChannelKind::kFloat) return select(float{});
  return kind == ChannelKind::kS2_14 ? select(int16_t{}) : select(uint8_t{});
}

/// The same for the mono side, which has 16 bits too.
template <class Select>
auto WithMonoSample(ChannelKind kind, Select select) {
  return kind == ChannelKind::k16Bit ? select(uint16_t{}) : WithColorSample(kind, select);
}

constexpr bool HasColorDepth(const FormatInfo& format) {
  using enum ChannelKind;
  return format.kind == k8Bit || format.kind == kS2_14 || format.kind == kFloat;
}

inline bool IsConvertibleMono(const FormatInfo& format) {
  return Lists({&OXELUID_MONO_RAW_8, &OXELUID_MONO_RAW_8_TD, &OXELUID_MONO_RAW_16, &OXELUID_MONO_RAW_16_TD,
                &OXELUID_MONO_S2_14, &OXELUID_MONO_FLOAT},
               *format.uid);
}

/// Whether the converter from mono to colour has rows for the pair, which its Execute then converts: more pairs than
/// its IsFormatSupported takes, those laid out like them.
bool MonoToColorHasRows(const FormatInfo& from, const FormatInfo& to);

/// Whole-frame Cb Y Cr Y at video levels.
constexpr bool IsPlainYcc422(const FormatInfo& format) {
  return format.order == ComponentOrder::kCbYCrY && HasColorDepth(format) && format.levels == LevelRange::kVideo &&
         !format.IsSplitField();
}

/// Only bytes have video levels here: S2.14 and float luma is full range.
inline constexpr Levels kByteLuma = coding::Video8::kLuma;

template <class Mono, class Luma>
void MonoToLuma(bool use_sse2, const Mono* mono, Luma* luma, int count, [[maybe_unused]] DitherStart dither = {}) {
  if constexpr (!std::is_same_v<Luma, uint8_t>) {
    ConvertFullRange(use_sse2, mono, luma, count);
  } else if (dither) {
    DiffuseRow(use_sse2, mono, luma, count, kByteLuma, *dither);
  } else if constexpr (std::is_same_v<Mono, uint8_t>) {
    for (int x = 0; x < count; ++x) luma[x] = koJXConvertA2Y(mono[x]);
  } else {
    ScaleRow(use_sse2, mono, luma, count, kByteLuma.EncodeScale() / kFullScale<Mono>, kByteLuma.EncodeOffset());
  }
}

/// Luma that is in bytes already is never dithered.
template <class Luma, class Mono>
void LumaToMono(bool use_sse2, const Luma* luma, Mono* mono, int count, [[maybe_unused]] DitherStart dither = {}) {
  if constexpr (!std::is_same_v<Luma, uint8_t>) {
    ConvertFullRange(use_sse2, luma, mono, count, dither);
  } else if constexpr (std::is_same_v<Mono, uint8_t>) {
    for (int x = 0; x < count; ++x) mono[x] = s_ubYToMono[luma[x]];
  } else {
    constexpr float kGain = kFullScale<Mono> / kByteLuma.EncodeScale();
    ScaleRow(use_sse2, luma, mono, count, kGain, -kByteLuma.EncodeOffset() * kGain);
  }
}

}  // namespace kojx::convert
