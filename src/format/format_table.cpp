/*
 * Holds the table of known image formats and finds a format's row from its UID. The compiler
 * enters the rows into a hash table of row numbers, taking the UIDs from the table itself, so a
 * new format needs no second entry for lookup. At run time FindFormat hashes a UID, walks the
 * slots from there and returns the matching row, or the generic one if there is no match.
 * AllFormats exposes the same rows in order for callers that go by index. Everything is constant,
 * so no setup has to precede the first call.
 */
#include <array>
#include <cstddef>
#include <iterator>

#include "jx/format/format_info.h"
#include "jx/format/format_uids.h"

namespace kojx {
namespace {

using enum AlphaLayout;
using enum ChannelKind;
using enum ComponentOrder;
using enum FieldLayout;
using enum LevelRange;
using enum ModelCode;
using enum PixelStorage;
using enum RowOrder;

// Hosts enumerate the formats by their position here.
constexpr FormatInfo kFormats[] = {
    {&OXELUID_NULL, "NULL"},
    {&OXELUID_RGBA_RAW_32, "RGBA_RAW_32", 4, kRedFirst, kRgba, k8Bit, kFull, kAlpha, kBottomUp, kFrame},
    {&OXELUID_RGBA_RAW_32_VIDEO, "RGBA_RAW_32_VIDEO", 4, kRedFirst, kRgba, k8Bit, kVideo, kAlpha, kBottomUp, kFrame},
    {&OXELUID_DIB_RAW_32, "DIB_RAW_32", 4, kBlueFirst, kBgra, k8Bit, kFull, kAlpha, kBottomUp, kFrame},
    {&OXELUID_BGRA_RAW_32, "BGRA_RAW_32", 4, kBlueFirst, kBgra, k8Bit, kFull, kAlpha, kTopDown, kFrame},
    {&OXELUID_BGRA_RAW_32_VIDEO, "BGRA_RAW_32_VIDEO", 4, kBlueFirst, kBgra, k8Bit, kVideo, kAlpha, kTopDown, kFrame},
    {&OXELUID_RGB_RAW_24, "RGB_RAW_24", 3, kRedFirst, kRgb, k8Bit, kFull, kNoAlpha, kBottomUp, kFrame},
    {&OXELUID_RGB_RAW_24_VIDEO, "RGB_RAW_24_VIDEO", 3, kRedFirst, kRgb, k8Bit, kVideo, kNoAlpha, kBottomUp, kFrame},
    {&OXELUID_BGR_RAW_24, "BGR_RAW_24", 3, kBlueFirst, kBgr, k8Bit, kFull, kNoAlpha, kTopDown},
    {&OXELUID_BGR_RAW_24_VIDEO, "BGR_RAW_24_VIDEO", 3, kBlueFirst, kBgr, k8Bit, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_RGB_10BE, "RGB_10BE", 4, kRedFirst, kRgb, k10BE, kFull, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_RGBA_10BE, "RGBA_10BE", 16, kRedFirst, kRgb, k10BE, kFull, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_RGB_10LE, "RGB_10LE", 4, kRedFirst, kRgb, k10LE, kFull, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_RGBA_10LE, "RGBA_10LE", 16, kRedFirst, kRgb, k10LE, kFull, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_RGB_10BE_VIDEO, "RGB_10BE_VIDEO", 4, kRedFirst, kRgb, k10BE, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_RGBA_10BE_VIDEO, "RGBA_10BE_VIDEO", 16, kRedFirst, kRgb, k10BE, kVideo, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_RGB_10LE_VIDEO, "RGB_10LE_VIDEO", 4, kRedFirst, kRgb, k10LE, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_RGBA_10LE_VIDEO, "RGBA_10LE_VIDEO", 16, kRedFirst, kRgb, k10LE, kVideo, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_RGBA_S2_14, "RGBA_S2_14", 8, kRedFirst, kRgba, kS2_14, kExtended, kAlpha, kTopDown, kFrame},
    {&OXELUID_BGRA_S2_14, "BGRA_S2_14", 8, kBlueFirst, kBgra, kS2_14, kExtended, kAlpha, kTopDown, kFrame},
    {&OXELUID_RGBA_10_6, "RGBA_10_6", 8, kRedFirst, kRgba, k10_6, kVideo, kAlpha, kTopDown, kFrame},
    {&OXELUID_BGRA_10_6, "BGRA_10_6", 8, kBlueFirst, kBgra, k10_6, kVideo, kAlpha, kTopDown, kFrame},
    {&OXELUID_RGB_10_6, "RGB_10_6", 6, kRedFirst, kRgb, k10_6, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_RGB_16BE_QTVIDEO, "RGB_16BE_QTVIDEO", 6, kRedFirst, kRgb, k16BE, kQtVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_ARGB_16BE_QTVIDEO, "ARGB_16BE_QTVIDEO", 8, kRedFirst, kArgb, k16BE, kQtVideo, kAlpha, kTopDown, kFrame},
    {&OXELUID_ARGB_16BE, "ARGB_16BE", 8, kRedFirst, kArgb, k16BE, kFull, kAlpha, kTopDown, kFrame},
    {&OXELUID_RGBA_16_QTVIDEO, "RGBA_16_QTVIDEO", 8, kRedFirst, kRgba, k16Bit, kQtVideo, kAlpha, kTopDown, kFrame},
    {&OXELUID_BGRA_16_QTVIDEO, "BGRA_16_QTVIDEO", 8, kBlueFirst, kBgra, k16Bit, kQtVideo, kAlpha, kTopDown, kFrame},
    {&OXELUID_RGB_16, "RGB_16", 6, kRedFirst, kRgb, k16Bit, kFull, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_RGBA_16, "RGBA_16", 8, kRedFirst, kRgba, k16Bit, kFull, kAlpha, kTopDown, kFrame},
    {&OXELUID_RGBA_16BE, "RGBA_16BE", 8, kRedFirst, kRgba, k16BE, kFull, kAlpha, kTopDown, kFrame},
    {&OXELUID_BGRA_16, "BGRA_16", 8, kBlueFirst, kBgra, k16Bit, kFull, kAlpha, kTopDown, kFrame},
    {&OXELUID_RGBA_HALF, "RGBA_HALF", 8, kRedFirst, kRgba, kHalf, kExtended, kAlpha, kTopDown, kFrame},
    {&OXELUID_BGRA_HALF, "BGRA_HALF", 8, kBlueFirst, kBgra, kHalf, kExtended, kAlpha, kTopDown, kFrame},
    {&OXELUID_RGBA_FLOAT, "RGBA_FLOAT", 16, kRedFirst, kRgba, kFloat, kExtended, kAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY_16, "CbYCrY_16", 2, kCbFirst601, kCbYCrY, k8Bit, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY_16_FR, "CbYCrY_16_FR", 2, kCbFirst601, kCbYCrY, k8Bit, kFull, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY_16_SF_TFL, "CbYCrY_16_SF_TFL", 2, kCbFirst601, kCbYCrY, k8Bit, kVideo, kNoAlpha, kTopDown,
     kSplitB},
    {&OXELUID_CbYCrY_16_SF_TFF, "CbYCrY_16_SF_TFF", 2, kCbFirst601, kCbYCrY, k8Bit, kVideo, kNoAlpha, kTopDown,
     kSplitA},
    {&OXELUID_CbYCrYA_24, "CbYCrYA_24", 3, kCbFirst601, kCbYCrY, k8Bit, kVideo, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_CbYCrYA_24_FR, "CbYCrYA_24_FR", 3, kCbFirst601, kCbYCrY, k8Bit, kFull, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_CbYCrY_V210, "CbYCrY_V210", 8, kCbFirst601, kCbYCrY, kV210, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrYA_V210, "CbYCrYA_V210", 12, kCbFirst601, kCbYCrY, kV210, kVideo, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_CbYCrY_S2_14, "CbYCrY_S2_14", 4, kCbFirst601, kCbYCrY, kS2_14, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrYA_S2_14, "CbYCrYA_S2_14", 6, kCbFirst601, kCbYCrY, kS2_14, kVideo, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_CbYCrY_FLOAT, "CbYCrY_FLOAT", 8, kCbFirst601, kCbYCrY, kFloat, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrYA_FLOAT, "CbYCrYA_FLOAT", 12, kCbFirst601, kCbYCrY, kFloat, kVideo, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_CbYCrY709_16, "CbYCrY709_16", 2, kCbFirst709, kCbYCrY, k8Bit, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY709_16_FR, "CbYCrY709_16_FR", 2, kCbFirst709, kCbYCrY, k8Bit, kFull, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY709_16_SF_TFL, "CbYCrY709_16_SF_TFL", 2, kCbFirst709, kCbYCrY, k8Bit, kVideo, kNoAlpha, kTopDown,
     kSplitB},
    {&OXELUID_CbYCrY709_16_SF_TFF, "CbYCrY709_16_SF_TFF", 2, kCbFirst709, kCbYCrY, k8Bit, kVideo, kNoAlpha, kTopDown,
     kSplitA},
    {&OXELUID_CbYCrY709A_24, "CbYCrY709A_24", 3, kCbFirst709, kCbYCrY, k8Bit, kVideo, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_CbYCrY709A_24_FR, "CbYCrY709A_24_FR", 3, kCbFirst709, kCbYCrY, k8Bit, kFull, kAlphaPlane, kTopDown,
     kFrame},
    {&OXELUID_CbYCrY709_V210, "CbYCrY709_V210", 8, kCbFirst709, kCbYCrY, kV210, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY709A_V210, "CbYCrY709A_V210", 12, kCbFirst709, kCbYCrY, kV210, kVideo, kAlphaPlane, kTopDown,
     kFrame},
    {&OXELUID_CbYCrY709_S2_14, "CbYCrY709_S2_14", 4, kCbFirst709, kCbYCrY, kS2_14, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY709A_S2_14, "CbYCrY709A_S2_14", 6, kCbFirst709, kCbYCrY, kS2_14, kVideo, kAlphaPlane, kTopDown,
     kFrame},
    {&OXELUID_CbYCrY709_FLOAT, "CbYCrY709_FLOAT", 8, kCbFirst709, kCbYCrY, kFloat, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY709A_FLOAT, "CbYCrY709A_FLOAT", 12, kCbFirst709, kCbYCrY, kFloat, kVideo, kAlphaPlane, kTopDown,
     kFrame},
    {&OXELUID_MONO_RAW_8, "MONO_RAW_8", 1, kMono, kSingle, k8Bit, kFull, kNoAlpha, kBottomUp},
    {&OXELUID_MONO_RAW_8_TD, "MONO_RAW_8_TD", 1, kMono, kSingle, k8Bit, kFull, kNoAlpha, kTopDown},
    {&OXELUID_MONO_RAW_16, "MONO_RAW_16", 2, kMono, kSingle, k16Bit, kFull, kNoAlpha, kBottomUp},
    {&OXELUID_MONO_RAW_16_TD, "MONO_RAW_16_TD", 2, kMono, kSingle, k16Bit, kFull, kNoAlpha, kTopDown},
    {&OXELUID_MONO_V210, "MONO_V210", 4, kMono, kSingle, kV210, kFull, kNoAlpha, kTopDown},
    {&OXELUID_MONO_10BE, "MONO_10BE", 4, kMono, kSingle, k10BE, kFull, kNoAlpha, kTopDown},
    {&OXELUID_MONO_10LE, "MONO_10LE", 4, kMono, kSingle, k10LE, kFull, kNoAlpha, kTopDown},
    {&OXELUID_MONO_S2_14, "MONO_S2_14", 2, kMono, kSingle, kS2_14, kExtended, kNoAlpha, kTopDown},
    {&OXELUID_MONO_FLOAT, "MONO_FLOAT", 4, kMono, kSingle, kFloat, kExtended, kNoAlpha, kTopDown},
    {&OXELUID_MONO_RAW_10, "MONO_RAW_10", 0, kMono, kSingle, k10Bit, kFull, kNoAlpha, kTopDown},
    {&OXELUID_CbYCrY_20, "CbYCrY_20", 0, kCbFirst601, kCbYCrY, k10Bit, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY_20_FR, "CbYCrY_20_FR", 0, kCbFirst601, kCbYCrY, k10Bit, kFull, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY709_20, "CbYCrY709_20", 0, kCbFirst709, kCbYCrY, k10Bit, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY709_20_FR, "CbYCrY709_20_FR", 0, kCbFirst709, kCbYCrY, k10Bit, kFull, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrYA_30, "CbYCrYA_30", 0, kCbFirst601, kCbYCrY, k10Bit, kVideo, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_CbYCrYA_30_FR, "CbYCrYA_30_FR", 0, kCbFirst601, kCbYCrY, k10Bit, kFull, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_CbYCrY709A_30, "CbYCrY709A_30", 0, kCbFirst709, kCbYCrY, k10Bit, kVideo, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_CbYCrY709A_30_FR, "CbYCrY709A_30_FR", 0, kCbFirst709, kCbYCrY, k10Bit, kFull, kAlphaPlane, kTopDown,
     kFrame},
    {&OXELUID_CbYCrY_10_6, "CbYCrY_10_6", 4, kCbFirst601, kCbYCrY, k10_6, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY709_10_6, "CbYCrY709_10_6", 4, kCbFirst709, kCbYCrY, k10_6, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY_10_6_FR, "CbYCrY_10_6_FR", 4, kCbFirst601, kCbYCrY, k10_6, kFull, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrY709_10_6_FR, "CbYCrY709_10_6_FR", 4, kCbFirst709, kCbYCrY, k10_6, kFull, kNoAlpha, kTopDown,
     kFrame},
    {&OXELUID_CbYCrYA_10_6, "CbYCrYA_10_6", 6, kCbFirst601, kCbYCrY, k10_6, kVideo, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_CbYCrY709A_10_6, "CbYCrY709A_10_6", 6, kCbFirst709, kCbYCrY, k10_6, kVideo, kAlphaPlane, kTopDown,
     kFrame},
    {&OXELUID_CbYCrYA_10_6_FR, "CbYCrYA_10_6_FR", 6, kCbFirst601, kCbYCrY, k10_6, kFull, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_CbYCrY709A_10_6_FR, "CbYCrY709A_10_6_FR", 6, kCbFirst709, kCbYCrY, k10_6, kFull, kAlphaPlane, kTopDown,
     kFrame},
    {&OXELUID_CbYCrA_8_4444, "CbYCrA_8_4444", 4, k4444_601, kCbYCrA, k8Bit, kVideo, kAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCr709A_8_4444, "CbYCr709A_8_4444", 4, k4444_709, kCbYCrA, k8Bit, kVideo, kAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCrA_10_6_4444, "CbYCrA_10_6_4444", 8, k4444_601, kCbYCrA, k10_6, kVideo, kAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCr709A_10_6_4444, "CbYCr709A_10_6_4444", 8, k4444_709, kCbYCrA, k10_6, kVideo, kAlpha, kTopDown,
     kFrame},
    {&OXELUID_CbYCrA_FLOAT_4444, "CbYCrA_FLOAT_4444", 16, k4444_601, kCbYCrA, kFloat, kVideo, kAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCr709A_FLOAT_4444, "CbYCr709A_FLOAT_4444", 16, k4444_709, kCbYCrA, kFloat, kVideo, kAlpha, kTopDown,
     kFrame},
    {&OXELUID_CbYCrA_S2_14_4444, "CbYCrA_S2_14_4444", 8, k4444_601, kCbYCrA, kS2_14, kVideo, kAlpha, kTopDown, kFrame},
    {&OXELUID_CbYCr709A_S2_14_4444, "CbYCr709A_S2_14_4444", 8, k4444_709, kCbYCrA, kS2_14, kVideo, kAlpha, kTopDown,
     kFrame},
    {&OXELUID_RGB_S2_14, "RGB_S2_14", 6, kRedFirst, kRgb, kS2_14, kExtended, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_RGB_FLOAT, "RGB_FLOAT", 12, kRedFirst, kRgb, kFloat, kExtended, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_YCC_422_16, "YCC_422_16", 2, kLumaFirst601, kYCbYCr, k8Bit, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_YCC_422_16_SF_NTSC, "YCC_422_16_SF_NTSC", 2, kLumaFirst601, kYCbYCr, k8Bit, kVideo, kNoAlpha, kTopDown,
     kSplitA},
    {&OXELUID_YCC_422_16_SF_PAL, "YCC_422_16_SF_PAL", 2, kLumaFirst601, kYCbYCr, k8Bit, kVideo, kNoAlpha, kTopDown,
     kSplitB},
    {&OXELUID_YCCA_24, "YCCA_24", 3, kLumaFirst601, kYCbYCr, k8Bit, kVideo, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_YCC709_422_16, "YCC709_422_16", 2, kLumaFirst709, kYCbYCr, k8Bit, kVideo, kNoAlpha, kTopDown, kFrame},
    {&OXELUID_YCC709_422_16_SF_EVEN, "YCC709_422_16_SF_EVEN", 2, kLumaFirst709, kYCbYCr, k8Bit, kVideo, kNoAlpha,
     kTopDown, kSplitA},
    {&OXELUID_YCC709_422_16_SF_ODD, "YCC709_422_16_SF_ODD", 2, kLumaFirst709, kYCbYCr, k8Bit, kVideo, kNoAlpha,
     kTopDown, kSplitB},
    {&OXELUID_YCC709A_24, "YCC709A_24", 3, kLumaFirst709, kYCbYCr, k8Bit, kVideo, kAlphaPlane, kTopDown, kFrame},
    {&OXELUID_RGBA_RAW_64, "RGBA_RAW_64", 8, kRedFirst, kRgba, k16Bit, kFull, kAlpha, kBottomUp, kFrame},
    {&OXELUID_MONO_RAW_32, "MONO_RAW_32", 4, kMono, kSingle, k32Bit, kFull, kNoAlpha, kBottomUp},
    {&OXELUID_DIB_RAW_24, "DIB_RAW_24", 3, kBlueFirst, kBgr, k8Bit, kFull, kNoAlpha, kBottomUp, kFrame},
    {&OXELUID_HLSA_RAW_32, "HLSA_RAW_32", 4, kHls, kHlsa, k8Bit, kFull, kAlpha, kBottomUp, kFrame},
    {&OXELUID_HLSA_RAW_64, "HLSA_RAW_64", 8, kHls, kHlsa, k16Bit, kFull, kAlpha, kBottomUp, kFrame},
    {&OXELUID_RGB_RAW_INDEX_8, "RGB_RAW_INDEX_8", 1, kRedFirst, kNoOrder, k8Bit, kFull, kNoAlpha, kBottomUp, kNoFields,
     kPalette},
    {&OXELUID_RGB_JPEG_32_R5N_WG, "RGB_JPEG_32_R5N_WG", 4, kRedFirst, kNoOrder, k8Bit, kFull, kNoAlpha, kTopDown,
     kNoFields, kJpeg},
    {&OXELUID_MONO_JPEG_8, "MONO_JPEG_8", 0, kMono, kNoOrder, k8Bit, kFull, kNoAlpha, kBottomUp, kNoFields, kJpeg},
    {&OXELUID_YCCA_RAW_32, "YCCA_RAW_32", 4, kCbFirst601, kYCbCrA, k8Bit, kVideo, kAlpha, kBottomUp, kFrame},
    {&OXELUID_YCCA_RAW_64, "YCCA_RAW_64", 8, kCbFirst601, kYCbCrA, k16Bit, kVideo, kAlpha, kBottomUp, kFrame},
    {&OXELUID_GENERIC, "GENERIC"},
};

// Row numbers are kept in one byte, so the table can hold at most 256 rows, numbered 0 to 255.
// This number has a third use besides marking free slots and answering misses: it ends the loop
// that fills the slots.
constexpr uint8_t kGenericRow = std::size(kFormats) - 1;
// The generic row has to be last, so new formats go above it. The check also catches a table that
// outgrows the byte: with 257 rows the last number, 256, would be stored as 0, row 0 is
// OXELUID_NULL, and the build stops.
static_assert(*kFormats[kGenericRow].uid == OXELUID_GENERIC);

// A hash table of row numbers with linear probing. Free slots name the generic row, which is also the answer to a miss.
constexpr int kSlotBits = 9;
// Gives 512 slots. The generic row is not entered, so at most 255 slots are taken and at least 257
// stay free. The searches depend on this, because a free slot is what ends them, and the spare
// room keeps runs of taken slots short. A smaller kSlotBits must still leave more slots than rows.
constexpr size_t kSlotCount = size_t{1} << kSlotBits;

// Multiplies Data1 modulo 2^32 and keeps the top 9 bits by shifting 32 - 9 = 23 places, which
// gives a slot from 0 to 511. The multiplier is odd, so different Data1 values never share a
// product, and neighbours land far apart: 1 gives slot 316 and 2 gives slot 120. UIDs with the
// same Data1 start at the same slot and are told apart later by full comparison. The braces reject
// a product wider than 32 bits, for which the shift would be wrong.
constexpr size_t FirstSlot(const _hmwUID& format) { return uint32_t{format.Data1 * 0x9E3779B1u} >> (32 - kSlotBits); }
// Wraps from slot 511 to slot 0, so a walk that begins near the end can still reach every slot.
// Filling and searching must take the same steps, or rows that were moved on by a collision would
// not be found.
constexpr size_t NextSlot(size_t slot) { return (slot + 1) % kSlotCount; }

// The lambda is called at once and, as part of a constexpr initialiser, runs during compilation.
// That requires UID constants whose values the compiler can read. It also means that a lookup made
// while another file initialises its statics finds the table complete.
constexpr std::array<uint8_t, kSlotCount> kRowInSlot = [] {
  std::array<uint8_t, kSlotCount> rows;
  // Must come before the loop, which reads a slot to learn whether it is taken; until this line
  // the array holds no values, and reading one would not compile.
  rows.fill(kGenericRow);
  // Leaves out the generic row, whose number would look like a free slot anyway; a search for
  // OXELUID_GENERIC ends at a free slot and gets the right row that way. If a UID were listed
  // twice, the upper row would be entered first and lookups would return that one.
  for (uint8_t row = 0; row < kGenericRow; ++row) {
    // Begins at the hashed slot and steps past rows already placed. If two rows hash to slot 511,
    // the first takes it and the second goes to slot 0, or to the next free one after it.
    size_t slot = FirstSlot(*kFormats[row].uid);
    while (rows[slot] != kGenericRow) slot = NextSlot(slot);
    // The slot is known to be free here, so no row replaces another. Rows are never removed
    // either; emptying a slot would cut off the rows that had been moved past it.
    rows[slot] = row;
  }
  return rows;
}();

}  // namespace

// Always returns a row. A caller that must tell an unknown UID from a known one compares the row's
// uid with its own, as oxelIFDHelper::GetName does. The reference leads into the constant table
// and not to the argument, so it stays valid when a caller overwrites the UID it passed in, as
// happens in the finders when input and output share storage.
const FormatInfo& FindFormat(const _hmwUID& format) {
  // Needs no end condition because some slot is always free. For a known UID the walk repeats the
  // steps that placed its row, so it meets that row before any free slot.
  for (size_t slot = FirstSlot(format);; slot = NextSlot(slot)) {
    const uint8_t row = kRowInSlot[slot];
    // A free slot proves that the UID is absent, since filling would have used that slot for it.
    // Comparing whole UIDs is necessary because rows with other hashes can lie on the same path.
    if (row == kGenericRow || *kFormats[row].uid == format) return kFormats[row];
  }
}

// Includes OXELUID_NULL at index 0 and the generic row at the last index, so a caller that lists
// the formats meets both. oxelGetFormat takes these indexes, and a row inserted in the middle
// shifts all those after it.
std::span<const FormatInfo> AllFormats() { return kFormats; }

}  // namespace kojx
