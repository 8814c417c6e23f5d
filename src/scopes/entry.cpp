/*
 * Draws up to four scopes of a source image onto a destination of the same format, from one
 * settings record. Waveform checks the images and the record, fills the destination with black or
 * a copy of the source, and picks 8-bit or float processing. SetupAndRun then translates the
 * record into a tqvWaveform and calls its Process once for each slot that is not empty. The slots
 * share that one object, so whatever a slot changes must be set again before the next. SetupAndRun
 * can also be called directly, and then repeats just the check for a zero ratio.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "jx/base/error_codes.h"
#include "jx/base/rounding.h"
#include "jx/color/color.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_uids.h"
#include "jx/image/region_copy.h"
#include "jx/processor/fill.h"
#include "jx/scopes/vector_scope.h"
#include "jx/scopes/waveform.h"

namespace ZarnVectorScope {
namespace {

/// A format that the scopes draw on, and what the checks need of it.
struct ScopeFormat {
  const _hmwUID* format;
  bool pairs;            ///< 4:2:2
  int video_pixel_size;  ///< Bytes of a pixel in the colour plane.
};

// The pixel size feeds the pitch test in FitsImage: a width of 100 needs 200 bytes in 8-bit 4:2:2
// and 1600 in RGBA float.
constexpr ScopeFormat kFormats[] = {
    {&OXELUID_BGRA_RAW_32, false, 4},  {&OXELUID_BGRA_RAW_32_VIDEO, false, 4}, {&OXELUID_YCC_422_16, true, 2},
    {&OXELUID_CbYCrY709_16, true, 2},  {&OXELUID_CbYCrY709A_24, true, 2},      {&OXELUID_CbYCrY_16, true, 2},
    {&OXELUID_CbYCrYA_24, true, 2},    {&OXELUID_RGBA_FLOAT, false, 16},       {&OXELUID_CbYCrY_FLOAT, true, 8},
    {&OXELUID_CbYCrYA_FLOAT, true, 8}, {&OXELUID_CbYCrY709A_FLOAT, true, 8},   {&OXELUID_CbYCrY709_FLOAT, true, 8},
};

// A valid type for SlotTypes, but SetupAndRun skips Process for it, so the slot shows the copy or
// the black fill.
constexpr int kEmptySlot = 11;

/// The types that the slots draw: one outside 0 to 11 draws the one before it.
void SlotTypes(const WaveformInfo& info, int types[5]) {
  // A single scope uses slot 0 and a quad uses slots 1 to 4; the other entries of types stay
  // unset. In a quad, 5, 99, -1, 3 becomes 5, 5, 5, 3, and a bad first slot becomes 0.
  int previous = 0;
  for (int slot = info.quad ? 1 : 0; slot <= (info.quad ? 4 : 0); ++slot) {
    const int type = info.types[slot];
    types[slot] = type >= 0 && type <= kEmptySlot ? type : previous;
    previous = types[slot];
  }
}

/// Whether a slot draws a vectorscope, whose width is the plot's height times the ratio, with a denominator of 0.
bool DividesByAZeroRatio(const WaveformInfo& info) {
  int types[5];
  SlotTypes(info, types);
  for (int slot = info.quad ? 1 : 0; slot <= (info.quad ? 4 : 0); ++slot) {
    // Guards the integer division by aspectDen in SetupAndRun. A zero there is accepted as long as
    // no active slot draws type 5.
    if (types[slot] == 5 && info.aspectDen == 0) return true;
  }
  return false;
}

bool FitsImage(IWGImage2* image, const WaveformInfo& info, const ScopeFormat& format) {
  // The sums are in 64 bits so that a large origin cannot wrap and pass. The pitch must match the
  // region's width exactly, because Process is given a width and no pitch.
  return info.originX >= 0 && info.originY >= 0 && int64_t{info.originX} + info.width <= image->GetResX() &&
         int64_t{info.originY} + info.height <= image->GetResY() &&
         image->GetVideoPitch() == uint64_t(info.width) * uint64_t(format.video_pixel_size);
}

/// Whether the renderer can draw the record on these images without reaching outside them or dividing by zero.
bool IsDrawable(IWGImage2* source, IWGImage2* destination, const WaveformInfo& info, const ScopeFormat& format) {
  // Comes first because FitsImage converts the width to unsigned, which relies on it being
  // positive.
  if (info.width < 2 || info.height < 2) return false;
  if (!FitsImage(source, info, format) || !FitsImage(destination, info, format)) return false;
  // Mode 2 makes SetupAndRun choose RGB, so it must come with a format that is not 4:2:2, and the
  // other modes with one that is.
  if ((info.colorSpaceMode == 2) == format.pairs) return false;
  if (!format.pairs && info.componentsPerPixel != 4) return false;
  for (int k = 0; k < 4; ++k) {
    if (info.rgbIndex[k] < 0 || info.rgbIndex[k] > 3 || info.yuvIndex[k] < 0 || info.yuvIndex[k] > 3) return false;
  }
  if (info.colStep < 1 || info.rowStep < 1 || info.colStartPermille < 0 || info.rowStartPermille < 0) return false;
  // The region must begin and end on whole pixel pairs, since the two pixels of a pair share their
  // chroma.
  if (format.pairs && (info.originX % 2 != 0 || info.width % 2 != 0)) return false;
  return !DividesByAZeroRatio(info);
}

int ToInt(int64_t value) { return int(kojx::Clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

/// A fraction of full scale as a component: rounded and held within 255 for 8 bits, as it is for floats.
template <class T>
T Component(float fraction) {
  // For 8 bits, 0.70980394 gives 181.5 before truncation and so 181, and 1 is held at 255. Zero,
  // negative and NaN results become 0.
  if constexpr (std::is_floating_point_v<T>) {
    return fraction;
  } else {
    const double value = double(fraction) * 255 + 0.5;
    return value > 0 ? kojx::TruncSaturate<T>(std::min(255.0, value)) : T(0);
  }
}

/// A level of the unit, truncated for 8 bits.
template <class T>
T OfUnit(float fraction, T unit) {
  if constexpr (std::is_floating_point_v<T>) {
    return fraction * unit;
  } else {
    return kojx::TruncSaturate<T>(fraction * float(unit));
  }
}

}  // namespace

// T is the component type and unit its full scale: 255 for 8 bits, 1 for float. Both pixel
// pointers are used without a check, so a direct caller must make sure of what IsDrawable tests.
template <class T>
int SetupAndRun(IWGImage2* source, WaveformInfo& info, IWGImage2* destination, T unit) {
  // The rest of the record is the caller's to check; this one would stop the process.
  if (DividesByAZeroRatio(info)) return oxelResultInvalidArgument;
  const int width = info.width, height = info.height;
  // Lines count from the bottom and every format stores the top line first, so the region's top line is the first
  // in memory, and the renderer's rows run down the picture from it.
  T* const source_pixels = reinterpret_cast<T*>(source->GetPixelPtr(info.originX, info.originY + height - 1));
  T* const destination_pixels = reinterpret_cast<T*>(destination->GetPixelPtr(info.originX, info.originY + height - 1));
  tqvWaveform<T> scope(width, height, info.componentsPerPixel);

  // Starts and counts are in thousandths of the size: 250 of a width of 1920 is column 480. The
  // product is taken in 64 bits and the result held within int.
  scope.m_colStart = ToInt(int64_t{info.colStartPermille} * width / 1000);
  scope.m_colCount = ToInt(int64_t{info.colCountPermille} * width / 1000);
  if (info.useRowWindow) {
    scope.m_rowStart = ToInt(int64_t{info.rowStartPermille} * height / 1000);
    scope.m_rowCount = ToInt(int64_t{info.rowCountPermille} * height / 1000);
  } else {
    scope.m_rowStart = 0;
    scope.m_rowCount = height / 2;
  }
  scope.m_colStep = info.colStep;
  scope.m_rowStep = info.rowStep;

  scope.m_graticuleOpacity = float(info.graticuleOpacity) / 100;
  // The targets at 75 % are always on. The graticule writes the colour names with these, so the
  // names show even without the 100 % targets.
  scope.m_targets75 = 1;
  scope.m_targets100 = uint8_t(info.targets100);
  scope.m_setup = uint8_t(info.setup);
  scope.m_colorTrace = uint8_t(info.colorTrace);
  scope.m_opaque = uint8_t(info.opaque);
  scope.m_stacked = uint8_t(info.stacked);
  scope.m_copySource = 0;

  const bool dim = info.dimColors != 0;
  // Dimmed colours run from 46 to 181 in 8-bit terms instead of 0 to 255.
  const float bright = dim ? 0.70980394f : 1.0f, dark = dim ? 0.18039216f : 0.0f;
  scope.m_paradeHigh = OfUnit(bright, unit);
  scope.m_paradeLow = OfUnit(dark, unit);

  scope.SetColorSpace(info.colorSpaceMode == 2 ? tqvColorspaceRGB : tqvColorspaceYCbCr);
  scope.SetComponentType(info.rec709 ? tqvComponentRec709 : tqvComponentRec601);
  scope.SetUnit(unit);

  const T p = Component<T>(bright), s = Component<T>(dark);
  const T middle = std::is_floating_point_v<T> ? T(0.5f) : T(128);
  // When both images are float 4:2:2, chroma is centred on 0 rather than 0.5, so 0.5 is taken off
  // Cb and Cr. This has to follow SetRGB, which works from the RGB values.
  const bool centred =
      oxelIsFormatFloatYCC422(source->GetFormat()) && oxelIsFormatFloatYCC422(destination->GetFormat());
  const auto centre = [centred](tqvColor<T>& color) {
    if (!centred) return;
    color.m_Cb = T(color.m_Cb - 0.5f);
    color.m_Cr = T(color.m_Cr - 0.5f);
  };
  scope.m_graticuleColor.SetRGB(p, middle, s);
  scope.m_chromaColor.SetRGB(s, p, p);
  scope.m_ycLimitColor.SetRGB(p, p, s);
  scope.m_lumaLimitColor.SetRGB(p, p, p);
  scope.m_backgroundColor.SetRGB(0, 0, 0);
  for (tqvColor<T>* color :
       {&scope.m_graticuleColor, &scope.m_chromaColor, &scope.m_ycLimitColor, &scope.m_lumaLimitColor}) {
    centre(*color);
  }

  // In 8 bits these are 0, 16, 235 and 255.
  scope.m_levels[0] = 0;
  scope.m_levels[1] = OfUnit(0.0627451f, unit);
  scope.m_levels[2] = OfUnit(0.92156863f, unit);
  scope.m_levels[3] = unit;
  std::copy_n(info.rgbIndex, 4, scope.m_rgbIndex);
  std::copy_n(info.yuvIndex, 4, scope.m_yuvIndex);
  scope.m_lumaOffset = info.lumaOffset;
  scope.m_lumaRange = info.lumaRange;
  scope.m_chromaOffset = info.chromaOffset;
  scope.m_chromaRange = info.chromaRange;
  scope.m_rgbOffset = info.rgbOffset;
  scope.m_rgbRange = info.rgbRange;
  scope.m_dither = info.dither;
  scope.m_tenBitLabels = info.tenBitLabels;

  int fields = 1;
  // Standards 0 to 2 are interlaced and double the canvas height. The graticule's type 1 scale
  // shows millivolts for a nonzero m_mVScale, so standard 2 and progressive both get them, while 0
  // and 1 get the IRE scale.
  if (info.videoStandard >= 0 && info.videoStandard <= 2) {
    scope.m_mVScale = info.videoStandard == 2 ? 1 : 0;
    scope.m_interlaceType = info.upperField ? tqvFirstField : tqvSecondField;
    fields = 2;
  } else {
    scope.m_mVScale = -1;
    scope.m_interlaceType = tqvProgressive;
  }

  // Maps a percentage to video range as a share of full scale: 0 gives 16/255 and 100 gives
  // 235/255. Values above 100 are not held, so 110 comes out slightly over 1. The result is not
  // multiplied by the unit, unlike the RGB limits below.
  const auto level = [](int percent) { return (float(percent) / 100 * 219 + 16) / 255; };
  scope.m_ycHigh = level(info.ycHighPercent);
  scope.m_ycLow = level(info.ycLowPercent);
  scope.m_lumaHigh = level(info.lumaHighPercent);
  scope.m_lumaLow = level(info.lumaLowPercent);
  const auto limit = [unit](int value) { return OfUnit(float(value) / 255, unit); };
  scope.m_redMax = limit(info.redMax);
  scope.m_redMin = limit(info.redMin);
  scope.m_greenMax = limit(info.greenMax);
  scope.m_greenMin = limit(info.greenMin);
  scope.m_blueMax = limit(info.blueMax);
  scope.m_blueMin = limit(info.blueMin);

  // The plot rectangles, on a canvas of `fields` times the height.
  const int plot_width = kojx::TruncSaturate<int>(width * 0.9);
  const int plot_height = kojx::TruncSaturate<int>(fields * 0.9 * height);
  const int quad_width = kojx::TruncSaturate<int>(plot_width * 0.45);
  const int quad_height = kojx::TruncSaturate<int>(plot_height * 0.45);
  const int lines = fields * height, half_lines = fields * (height / 2);
  struct Slot {
    int left, top, width, height;
  };
  Slot slots[5] = {};
  // For a progressive 1920 x 1080 region the single plot is 1728 x 972 at (96, 54). A quad plot is
  // 777 x 437, and slot 4 lies at (1051, 591).
  slots[0] = {(width - plot_width) / 2, (lines - plot_height) / 2, plot_width, plot_height};
  const int across = (width / 2 - quad_width) / 2, down = (half_lines - quad_height) / 2;
  for (int slot = 1; slot <= 4; ++slot) {
    slots[slot] = {(slot % 2 ? 0 : width / 2) + across, (slot <= 2 ? 0 : half_lines) + down, quad_width, quad_height};
  }
  scope.m_center = info.quad ? 0 : 1;

  int types[5];
  SlotTypes(info, types);
  for (int slot = info.quad ? 1 : 0; slot <= (info.quad ? 4 : 0); ++slot) {
    // The switch below alters this rectangle, so it is set afresh for each slot.
    scope.m_plotLeft = slots[slot].left;
    scope.m_plotTop = slots[slot].top;
    scope.m_plotWidth = slots[slot].width;
    scope.m_plotHeight = slots[slot].height;
    scope.m_traceColor.SetUnit(unit);
    scope.m_traceColor.SetRGB(s, p, s);
    centre(scope.m_traceColor);
    if (info.quad) {
      // Starting from the record's steps each time keeps the tripling for types 6 and 8 from
      // carrying over into the next quad slot.
      scope.m_colStep = ToInt(int64_t{2} * info.colStep);
      scope.m_rowStep = ToInt(int64_t{2} * info.rowStep);
    }
    // Larger steps take fewer samples, so each one is drawn stronger: an intensity of 100 with
    // steps of 2 and 1 gives 0.8. The extra doubling for a quad is not counted.
    scope.m_intensity = float(info.intensity) / 250 * float(info.colStep) * float(info.rowStep);
    // A type outside the table is no type of its own: the renderer keeps the one it has, without that type's fitting.
    const int type = info.types[slot];
    const bool doubled = info.colorTrace != 0;
    switch (type) {
      case 0:
      case 2:
      case 3:
      case 4:
        // The top stays in place, so the lost tenth comes off the bottom, where the unit labels
        // are drawn: 972 lines become 874.
        scope.m_plotHeight = kojx::TruncSaturate<int>(scope.m_plotHeight * 0.9);
        scope.m_center = 0;
        if (doubled) scope.m_intensity *= 2;
        break;
      case 1:
        scope.m_plotHeight = kojx::TruncSaturate<int>(scope.m_plotHeight * 0.9);
        scope.m_center = 0;
        break;
      case 5: {
        const int old_width = scope.m_plotWidth;
        // With 972 lines, a ratio of 4:3 and the default display aspect, the height becomes 1069.
        // The width then goes from 1425, after the integer division, to 534.
        const int tall = kojx::TruncSaturate<int>(scope.m_plotHeight * 1.1);
        const double aspect = info.displayAspect == 0 ? 4.0 / 3.0 : info.displayAspect;
        const int64_t stretched = int64_t{info.aspectNum} * tall / info.aspectDen;
        scope.m_plotHeight = tall;
        scope.m_plotWidth = kojx::TruncSaturate<int>(double(stretched) / aspect * 0.5 + 0.5);
        // A width ratio at the ends of int saturates the width, and centring it is worked out in 64 bits.
        if (info.quad) {
          scope.m_plotLeft =
              kojx::Saturate<int>(int64_t{scope.m_plotLeft} + (int64_t{old_width} - scope.m_plotWidth) / 2);
        }
        // Holds for this slot alone; the record's value is put back after Process.
        scope.m_colorTrace = 0;
        if (doubled) scope.m_intensity *= 2;
        break;
      }
      case 6:
      case 8:
        // The three panes of a parade each get a third of the plot's width, so a third of the
        // columns is enough.
        scope.m_colStep = ToInt(int64_t{3} * scope.m_colStep);
        break;
      case 10:
        if (info.quad) {
          // Type 10 fills its whole quarter or the whole canvas without margins; the graticule
          // draws nothing for it.
          scope.m_plotWidth = width / 2;
          scope.m_plotHeight = half_lines;
          scope.m_plotLeft = slot % 2 ? 0 : width / 2;
          scope.m_plotTop = slot <= 2 ? 0 : half_lines;
        } else {
          scope.m_plotWidth = width;
          scope.m_plotHeight = lines;
          scope.m_plotLeft = 0;
          scope.m_plotTop = 0;
        }
        break;
      default:
        break;
    }
    scope.m_type = types[slot];
    if (type != kEmptySlot) scope.Process(source_pixels, destination_pixels, width, height);
    scope.m_colorTrace = uint8_t(info.colorTrace);
  }
  return 0;
}

template JX_API int SetupAndRun<unsigned char>(IWGImage2*, WaveformInfo&, IWGImage2*, unsigned char);
template JX_API int SetupAndRun<float>(IWGImage2*, WaveformInfo&, IWGImage2*, float);

// Every check runs before the first write, so a rejected call leaves the destination as it was.
// When memory runs out, the destination may already hold the fill or the copy.
int Waveform(IWGImage2* source, WaveformInfo& info, IWGImage2* destination) {
  if (!source || !destination) return oxelResultNullPointer;
  const ScopeFormat* format = nullptr;
  for (const ScopeFormat& candidate : kFormats) {
    if (source->GetFormat() == *candidate.format && destination->GetFormat() == *candidate.format) {
      format = &candidate;
      break;
    }
  }
  if (!format) return oxelResultWrongFormat;
  if (!source->GetPixelPtr(0, 0) || !destination->GetPixelPtr(0, 0)) return oxelResultNullPointer;
  if (!IsDrawable(source, destination, info, *format)) return oxelResultInvalidArgument;

  try {
    if (info.showSource) {
      koJXCopyImage(source, destination, nullptr, nullptr, 0xF, 0);
    } else {
      koJXFillImageWithColor(destination, koJXColor(0, 0, 0, 1), 0xF, nullptr, nullptr, 0);
    }
    // Both images have the same format by now, so the two tests agree. The results of SetupAndRun
    // can be dropped because IsDrawable has already ruled out its one error.
    if (oxelIsFormatFloat(source->GetFormat()) && oxelIsFormatFloat(destination->GetFormat())) {
      SetupAndRun<float>(source, info, destination, 1.0f);
    } else {
      SetupAndRun<unsigned char>(source, info, destination, 255);
    }
  } catch (const std::bad_alloc&) {
    return oxelResultOutOfMemory;
  }
  return 0;
}

}  // namespace ZarnVectorScope
