// The table of pixel formats. Every format query is answered from it.
#pragma once

#include <cstdint>
#include <span>

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/format/format_enums.h"

namespace kojx {

/// The family of a format. Finer than oxelColorModel, and numbered differently.
enum class ModelCode : uint32_t {
  kNoModel = 0,
  kRedFirst = 1,      ///< RGB, red before blue.
  kBlueFirst = 2,     ///< RGB, blue before red.
  kCbFirst601 = 3,    ///< YCbCr 4:2:2. Also YCCA_RAW_32 and YCCA_RAW_64, although they are not subsampled.
  kCbFirst709 = 4,    ///< YCbCr 4:2:2.
  kLumaFirst601 = 5,  ///< YCbCr 4:2:2.
  kLumaFirst709 = 6,  ///< YCbCr 4:2:2.
  k4444_601 = 7,      ///< YCbCr with alpha, not subsampled.
  k4444_709 = 8,      ///< YCbCr with alpha, not subsampled.
  kMono = 9,
  kHls = 10,
};

/// The order of the samples in the main plane. A separate alpha plane is no part of it.
enum class ComponentOrder : uint32_t {
  kNoOrder,  ///< Palette indices, compressed data, or no pixels at all.
  kSingle,
  kRgb,
  kBgr,
  kRgba,
  kBgra,
  kArgb,
  kHlsa,
  kYCbCrA,
  kCbYCrA,
  kCbYCrY,  ///< A pair of pixels: Cb Y0 Cr Y1.
  kYCbYCr,  ///< A pair of pixels: Y0 Cb Y1 Cr.
};

/// How a sample is stored. Finer than oxelChannelType, and numbered differently.
enum class ChannelKind : uint32_t {
  kNoSamples = 0,
  k8Bit = 2,
  k16Bit = 4,
  k32Bit = 6,
  kFloat = 7,
  kHalf = 9,
  k10Bit = 10,  ///< The `_20` and `_30` formats and MONO_RAW_10, which have no pixel size.
  kV210 = 11,
  k10BE = 12,
  k10LE = 13,
  kS2_14 = 14,
  k10_6 = 15,
  k16BE = 16,
};

/// Where black and white lie among the codes.
enum class LevelRange : uint32_t {
  kNoLevels = 0,
  kFull = 1,
  kVideo = 2,     ///< Also S2.14 and float YCbCr, although those store no offsets.
  kExtended = 3,  ///< S2.14, half and float RGB and mono: 0..1, with room on either side.
  kQtVideo = 4,   ///< The 8-bit video levels times 257.
};

enum class AlphaLayout : uint32_t {
  kNoAlpha,
  kAlpha,       ///< Interleaved with the colour.
  kAlphaPlane,  ///< In a plane of its own.
};

enum class RowOrder : uint32_t { kNoRows = 0, kBottomUp = 1, kTopDown = 2 };

/// The two split layouts do not say which field is the even one: ask oxelIsFormatSplitFieldEven.
enum class FieldLayout : uint32_t {
  kNoFields = 0,
  kFrame = 1,
  kSplitA = 2,  ///< The `TFF`, `NTSC` and `EVEN` formats.
  kSplitB = 3,  ///< The `TFL`, `PAL` and `ODD` formats.
};

enum class PixelStorage : uint32_t { kSamples = 0, kPalette = 1, kJpeg = 2 };

/// What is known of one pixel format.
struct FormatInfo {
  const _hmwUID* uid;
  const char* name;    ///< Without the `OXELUID_` prefix.
  int pixel_size = 0;  ///< Bytes in `PixelGroup()` pixels, a separate alpha plane included; 0 where there is none.
  ModelCode model = ModelCode::kNoModel;
  ComponentOrder order = ComponentOrder::kNoOrder;
  ChannelKind kind = ChannelKind::kNoSamples;
  LevelRange levels = LevelRange::kNoLevels;
  AlphaLayout alpha = AlphaLayout::kNoAlpha;
  RowOrder rows = RowOrder::kNoRows;
  FieldLayout fields = FieldLayout::kNoFields;
  PixelStorage storage = PixelStorage::kSamples;

  constexpr bool IsRgb() const { return model == ModelCode::kRedFirst || model == ModelCode::kBlueFirst; }
  constexpr bool IsMono() const { return model == ModelCode::kMono; }
  constexpr bool IsYcc() const { return Is601() || Is709(); }
  constexpr bool Is601() const {
    return model == ModelCode::kCbFirst601 || model == ModelCode::kLumaFirst601 || model == ModelCode::k4444_601;
  }
  constexpr bool Is709() const {
    return model == ModelCode::kCbFirst709 || model == ModelCode::kLumaFirst709 || model == ModelCode::k4444_709;
  }
  constexpr bool IsYcc4444() const { return model == ModelCode::k4444_601 || model == ModelCode::k4444_709; }
  /// By family, so true of YCCA_RAW_32 and YCCA_RAW_64 too. HasPixelPairs tells the layout.
  constexpr bool IsYcc422() const { return IsYcc() && !IsYcc4444(); }
  /// Whether two neighbouring pixels share their chroma.
  constexpr bool HasPixelPairs() const { return order == ComponentOrder::kCbYCrY || order == ComponentOrder::kYCbYCr; }

  constexpr bool HasAlpha() const { return alpha != AlphaLayout::kNoAlpha; }
  constexpr bool HasAlphaPlane() const { return alpha == AlphaLayout::kAlphaPlane; }
  constexpr bool IsTopDown() const { return rows == RowOrder::kTopDown; }
  constexpr bool IsSplitField() const { return fields == FieldLayout::kSplitA || fields == FieldLayout::kSplitB; }

  /// Single or half precision.
  constexpr bool IsFloat() const { return kind == ChannelKind::kFloat || kind == ChannelKind::kHalf; }
  /// Whether three 10-bit samples share a 32-bit word.
  constexpr bool IsPacked() const {
    return kind == ChannelKind::kV210 || kind == ChannelKind::k10BE || kind == ChannelKind::k10LE;
  }

  /// The pixels that `pixel_size` counts: 3 where one pixel does not fill whole words, else 1.
  constexpr int PixelGroup() const { return IsPacked() && (!IsRgb() || HasAlphaPlane()) ? 3 : 1; }

  /// Bytes in a sample, or in the word of a packed format; 0 where there is no sample size.
  constexpr int SampleSize() const {
    using enum ChannelKind;
    switch (kind) {
      case k8Bit:
        return 1;
      case k16Bit:
      case k16BE:
      case kHalf:
      case kS2_14:
      case k10_6:
        return 2;
      case k32Bit:
      case kFloat:
      case kV210:
      case k10BE:
      case k10LE:
        return 4;
      default:
        return 0;
    }
  }

  /// Samples of one pixel in the main plane: 2 for 4:2:2, and a separate alpha plane is not counted.
  constexpr int SamplesPerPixel() const {
    if (order == ComponentOrder::kNoOrder) return 0;
    if (order == ComponentOrder::kSingle) return 1;
    if (HasPixelPairs()) return 2;
    return alpha == AlphaLayout::kAlpha ? 4 : 3;
  }
};

/// The row of a format, in constant time. An unknown identifier gets the row of OXELUID_GENERIC, which has no
/// properties.
JX_API const FormatInfo& FindFormat(const _hmwUID& format);

/// Every registered format, in the order in which oxelGetFormat enumerates them.
JX_API std::span<const FormatInfo> AllFormats();

}  // namespace kojx
