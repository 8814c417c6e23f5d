/*
 * Chooses the kernel that converts one RGB or mono format to another. SetOf reduces a format to
 * one bit, or to 0 if it is unknown, and FindRoute returns the first entry of kRoutes whose two
 * sets contain the bits of the pair. The order of the entries therefore decides: narrow integer
 * routes stand before the broad ones that go through float. The two koJXIs functions answer from
 * the sets alone and do not search the table.
 */
#include "convert/rgb/routes.h"

#include <cstdint>

#include "convert/rgb/route_kernels.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_uids.h"
#include "jx/processor/kernel_table.h"

namespace kojx::convert {
namespace {

/// Sets of formats. Formats that every route treats alike share a bit.
using FormatSet = uint32_t;

// Each constant is one distinct bit, so sets are joined with | and membership is tested with &.
// FormatSet has 32 bits, which limits how many groups there can be.
constexpr FormatSet kRgba8 = 1 << 0;
constexpr FormatSet kBgra8 = 1 << 1;
constexpr FormatSet kRgba8Video = 1 << 2;
constexpr FormatSet kBgra8Video = 1 << 3;
constexpr FormatSet k24Bit = 1 << 4;
constexpr FormatSet kDib24 = 1 << 5;
constexpr FormatSet kDib32 = 1 << 6;
constexpr FormatSet kRgba64 = 1 << 7;
// Kept apart from the other words because these formats have a dithered kernel that works on the
// integers directly, DitherS2_14.
constexpr FormatSet kS2_14WithAlpha = 1 << 8;
// No route names this bit by itself. Its formats are reached through kGeneral, so dithering them
// to 32-bit pixels goes by way of scratch floats.
constexpr FormatSet kOtherWords = 1 << 9;
constexpr FormatSet kRgbaFloat = 1 << 10;
constexpr FormatSet kRgbFloat = 1 << 11;
constexpr FormatSet kPacked = 1 << 12;
// The two directions are separate bits because a change of depth is offered only between images of
// the same direction. Routes to and from S2.14 or float take 8-bit mono of either direction,
// through kMono8.
constexpr FormatSet kMono8BottomUp = 1 << 13;
constexpr FormatSet kMono8TopDown = 1 << 14;
constexpr FormatSet kMono16BottomUp = 1 << 15;
constexpr FormatSet kMono16TopDown = 1 << 16;
constexpr FormatSet kMonoS2_14 = 1 << 17;
constexpr FormatSet kMonoFloat = 1 << 18;
constexpr FormatSet kMono10 = 1 << 19;

constexpr FormatSet k32Bit = kRgba8 | kBgra8 | kRgba8Video | kBgra8Video;
constexpr FormatSet kBytes = k32Bit | k24Bit;
constexpr FormatSet kFloats = kRgbaFloat | kRgbFloat;
// 24-bit, DIB, packed and RGB float formats are not included, so a pair with one of them needs an
// entry that names its set.
constexpr FormatSet kGeneral = k32Bit | kRgba64 | kS2_14WithAlpha | kOtherWords | kRgbaFloat;
constexpr FormatSet kMono8 = kMono8BottomUp | kMono8TopDown;

constexpr struct {
  const _hmwUID* format;
  FormatSet set;
} kNamedFormats[] = {
    {&OXELUID_RGBA_RAW_32, kRgba8},
    {&OXELUID_BGRA_RAW_32, kBgra8},
    {&OXELUID_RGBA_RAW_32_VIDEO, kRgba8Video},
    {&OXELUID_BGRA_RAW_32_VIDEO, kBgra8Video},
    {&OXELUID_RGB_RAW_24, k24Bit},
    {&OXELUID_BGR_RAW_24, k24Bit},
    {&OXELUID_RGB_RAW_24_VIDEO, k24Bit},
    {&OXELUID_BGR_RAW_24_VIDEO, k24Bit},
    {&OXELUID_DIB_RAW_24, kDib24},
    {&OXELUID_DIB_RAW_32, kDib32},
    {&OXELUID_RGBA_RAW_64, kRgba64},
    {&OXELUID_RGBA_S2_14, kS2_14WithAlpha},
    {&OXELUID_BGRA_S2_14, kS2_14WithAlpha},
    {&OXELUID_RGB_S2_14, kOtherWords},
    {&OXELUID_RGBA_FLOAT, kRgbaFloat},
    {&OXELUID_RGB_FLOAT, kRgbFloat},
    {&OXELUID_MONO_RAW_8, kMono8BottomUp},
    {&OXELUID_MONO_RAW_8_TD, kMono8TopDown},
    {&OXELUID_MONO_RAW_16, kMono16BottomUp},
    {&OXELUID_MONO_RAW_16_TD, kMono16TopDown},
    {&OXELUID_MONO_S2_14, kMonoS2_14},
    {&OXELUID_MONO_FLOAT, kMonoFloat},
    {&OXELUID_MONO_10LE, kMono10},
    {&OXELUID_MONO_10BE, kMono10},
};

FormatSet SetOf(const _hmwUID& format) {
  // Named formats are settled first, so a predicate that also holds for one of them cannot change
  // its bit.
  if (const auto* named = FindKernel(kNamedFormats, format)) return named->set;
  if (oxelIsFormatRGB16(format) || oxelIsFormatRGB10_6(format)) return kOtherWords;
  // 0 shares no bit with any set, so a pair with an unknown format matches no entry.
  return oxelIsFormatRGB10(format) ? kPacked : 0;
}

// Runs the same kernel as kMoveBytes below; the two differ in that this one never polls.
constexpr Route kChangeLevels = {.plain = ShuffleBytes, .poll = Poll::kNever};
constexpr Route kMoveBytes = {.plain = ShuffleBytes};
constexpr Route kMoveFloats = {.plain = ConvertViaFloat, .parallel = false, .parallel_unless_observed = true};
constexpr Route kViaFloat = {.plain = ConvertViaFloat};

template <int kChannels>
constexpr Route kWiden = {.plain = Convert8To16<kChannels>, .poll = Poll::kNever};
// The channel count is 4 for RGBA and 1 for mono. It only scales the number of samples in a row,
// since all channels are narrowed alike.
template <int kChannels>
constexpr Route kNarrow = {.plain = Convert16To8<kChannels>, .dithered = Dither16To8<kChannels>, .poll = Poll::kNever};

/// The first row that has both formats of a pair is its route.
constexpr struct {
  // RGBA_RAW_64 to RGBA_RAW_32 stops at kNarrow<4>, while RGBA_RAW_64 to BGRA_RAW_32 matches none
  // of the narrow entries and falls through to the one from kGeneral to k32Bit, which uses float.
  // A broad entry moved up would take pairs away from the special ones after it.
  FormatSet from;
  FormatSet to;
  Route route;
} kRoutes[] = {
    // Bytes to bytes, in integers and never dithered. The pairs that are missing here go by way of float.
    {kRgba8Video | kBgra8Video, kRgba8, kChangeLevels},
    {kRgba8, kRgba8Video | kBgra8Video, kChangeLevels},
    {kRgba8, kBgra8 | kDib32, kMoveBytes},
    {kBgra8 | kDib32, kRgba8, kMoveBytes},
    {kRgba8Video, kBgra8Video, kMoveBytes},
    {kBgra8Video, kRgba8Video, kMoveBytes},
    {kBytes, k24Bit, kMoveBytes},
    {k24Bit, k32Bit, kMoveBytes},
    {kRgba8 | kBgra8, kDib24, kMoveBytes},
    {kDib24, kRgba8 | kBgra8, kMoveBytes},

    // A change of depth alone.
    {kRgba8, kRgba64, kWiden<4>},
    {kMono8BottomUp, kMono16BottomUp, kWiden<1>},
    {kMono8TopDown, kMono16TopDown, kWiden<1>},
    {kRgba64, kRgba8, kNarrow<4>},
    {kMono16BottomUp, kMono8BottomUp, kNarrow<1>},
    {kMono16TopDown, kMono8TopDown, kNarrow<1>},

    // RGB to bytes, which can be dithered.
    {kFloats, kBytes, {ConvertViaFloat, DitherFloat}},
    {kS2_14WithAlpha, kBytes, {ConvertViaFloat, DitherS2_14}},
    {kGeneral | kPacked, k32Bit, {.plain = ConvertViaFloat, .dithered = DitherViaFloat, .dithers_via_scratch = true}},

    // All other RGB.
    {kRgbFloat, kRgbaFloat, kMoveFloats},
    {kRgbaFloat, kRgbFloat, kMoveFloats},
    {kGeneral, kGeneral | kPacked, kViaFloat},
    {kPacked, kGeneral, kViaFloat},
    {kBytes | kS2_14WithAlpha, kRgbFloat, kViaFloat},
    {k24Bit, kRgbaFloat, kViaFloat},
    {k24Bit | kRgbFloat, kS2_14WithAlpha, kViaFloat},

    // All other mono.
    {kMono8, kMonoFloat, {ScaleMono<UByte, Float>}},
    {kMono8, kMonoS2_14, {ScaleMono<UByte, S2_14>}},
    {kMono16TopDown, kMonoFloat, {ScaleMono<UShort, Float>}},
    {kMono16TopDown, kMonoS2_14, {ScaleMono<UShort, S2_14>}},
    {kMonoS2_14, kMono8, {ScaleMono<S2_14, UByte>, DitherMonoS2_14}},
    {kMonoS2_14, kMono16TopDown, {ScaleMono<S2_14, UShort>}},
    {kMonoS2_14, kMonoFloat, {ScaleMono<S2_14, Float>}},
    {kMonoFloat, kMono8, {ScaleMono<Float, UByte>, DitherMonoFloat}},
    {kMonoFloat, kMono16TopDown, {ScaleMono<Float, UShort>}},
    {kMonoFloat, kMonoS2_14, {ScaleMono<Float, S2_14>}},
    {kMonoFloat, kMono10, {PackMono10}},
    {kMono10, kMonoFloat, {UnpackMono10}},
};

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and is not to be
// freed. Null means that the pair has no route.
const Route* FindRoute(const _hmwUID& from, const _hmwUID& to) {
  const FormatSet from_set = SetOf(from);
  const FormatSet to_set = SetOf(to);
  for (const auto& entry : kRoutes) {
    if ((entry.from & from_set) && (entry.to & to_set)) return &entry.route;
  }
  return nullptr;
}

// Narrower than FindRoute: RGB_RAW_24 to RGBA_RAW_32 has a route but gives false here, because
// 24-bit formats are not in kGeneral.
bool koJXIsRGBA2RGBAConversionSupported(const _hmwUID& from, const _hmwUID& to) {
  return (SetOf(from) & kGeneral) && (SetOf(to) & kGeneral);
}

bool koJXIsRGBA2RGB10ConversionSupported(const _hmwUID& from, const _hmwUID& to) {
  // Joining the two sets makes the test work in both directions. Each format has at most one bit,
  // so finding both kinds means that one format is packed and the other general; two packed
  // formats give false.
  const FormatSet both = SetOf(from) | SetOf(to);
  return (both & kPacked) && (both & kGeneral);
}

}  // namespace kojx::convert
