#include "jx/toolbox/dyadic_pan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/format/format.h"
#include "jx/image/image_view.h"
#include "jx/image/region_copy.h"
#include "jx/pixel/sample_math.h"
#include "jx/processor/frame_copy.h"
#include "jx/toolbox/copy_alpha.h"
#include "toolbox/dyadic_pan_sse2.h"
#include "toolbox/one_call.h"

using namespace kojx;
using namespace kojx::toolbox;

namespace {

// ---- The arithmetic of each depth: a weight from a fraction, the move towards a neighbour, and "over" the base

template <class T>
struct PanArithmetic;

/// Weights of 16 bits made from 8: e * 257 for e = round(255 f).
template <>
struct PanArithmetic<uint8_t> {
  using Wide = int32_t;
  using Weight = int32_t;
  static Weight WeightOf(double fraction) { return FromUnit<uint8_t>(fraction) * 257; }
  static Wide Towards(Wide from, Wide to, Weight weight) { return from + (((to - from) * weight + 32896) >> 16); }
  /// The base taken from its zero, video black or neutral chroma, and scaled by the sample's transparency.
  static uint8_t Over(Wide sample, Wide alpha, Wide base, Wide zero) {
    return Saturate<uint8_t>(sample + Mul8(base - zero, 255 - alpha));
  }
};

/// Weights of 14 bits.
template <>
struct PanArithmetic<int16_t> {
  using Wide = int64_t;
  using Weight = int64_t;
  static Weight WeightOf(double fraction) { return RoundSaturate<int32_t>(Clamp(fraction * 16384, -32768.0, 32767.0)); }
  static Wide Towards(Wide from, Wide to, Weight weight) { return from + Mul14(to - from, weight); }
  static int16_t Over(Wide sample, Wide alpha, Wide base, Wide) {
    return Saturate<int16_t>(sample + Mul14(base, 16384 - Clamp<Wide>(alpha, 0, 16384)));
  }
};

template <>
struct PanArithmetic<float> {
  using Wide = float;
  using Weight = float;
  static Weight WeightOf(double fraction) { return float(fraction); }
  static Wide Towards(Wide from, Wide to, Weight weight) { return from + (to - from) * weight; }
  static float Over(Wide sample, Wide alpha, Wide base, Wide) { return sample + base * (1 - Clamp(alpha, 0.0f, 1.0f)); }
};

/// Where the four values of a 4:2:2 group lie.
struct GroupOrder {
  int cb, y0, cr, y1;
};
constexpr GroupOrder kCbFirst = {0, 1, 2, 3};
constexpr GroupOrder kLumaFirst = {1, 0, 3, 2};

// The components of a panned pixel.
constexpr int kCb = 0, kY = 1, kCr = 2, kA = 3;

/// The row of one depth and one choice of interpolated directions, which are fixed for its inner loop. With
/// `cut_end`, the row's last pixel is the first of a pair that the line ends in: only its Cb and its luma, the pair's
/// first two values, lie in memory, and only they are read and written.
template <class T, bool kAcross, bool kDown>
void PanRowOf(const koJXDyadicPanParams& params, bool cut_end) {
  using Arithmetic = PanArithmetic<T>;
  using Wide = typename Arithmetic::Wide;
  constexpr Wide kLumaZero = koJXFormat<T>::kLumaBlack;
  constexpr Wide kChromaZero = koJXFormat<T>::kNeutralChroma;

  const T* pan = static_cast<const T*>(params.panRow);
  const T* base = static_cast<const T*>(params.baseRow);
  T* output = static_cast<T*>(params.outputRow);
  const ptrdiff_t pitch = params.panPitch;
  const auto line_above = [pitch](const T* pixel) {
    return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(pixel) - pitch);
  };
  const typename Arithmetic::Weight weight_x = Arithmetic::WeightOf(params.fracX);
  const typename Arithmetic::Weight weight_y = Arithmetic::WeightOf(params.fracY);

  // Component c of the sample under the panned pixel at `pixel`.
  const auto sample = [&](const T* pixel, int c) -> Wide {
    const auto along = [&](const T* at) -> Wide {
      if constexpr (kAcross) {
        return Arithmetic::Towards(at[c], at[c - 4], weight_x);
      } else {
        return at[c];
      }
    };
    if constexpr (kDown) {
      return Arithmetic::Towards(along(pixel), along(line_above(pixel)), weight_y);
    } else {
      return along(pixel);
    }
  };
  const GroupOrder order = params.alternateOrder ? kCbFirst : kLumaFirst;
  const auto luma_over = [&](const T* pixel, const T* group) {
    return Arithmetic::Over(sample(pixel, kY), sample(pixel, kA), group[order.y1], kLumaZero);
  };
  // A group's colour from `pixel`; its second luma from the next pixel, or from the base when `whole` is false.
  const auto write_group = [&](const T* pixel, const T* group, T* out, bool whole) {
    const Wide alpha = sample(pixel, kA);
    out[order.cb] = Arithmetic::Over(sample(pixel, kCb), alpha, group[order.cb], kChromaZero);
    out[order.y0] = Arithmetic::Over(sample(pixel, kY), alpha, group[order.y0], kLumaZero);
    out[order.cr] = Arithmetic::Over(sample(pixel, kCr), alpha, group[order.cr], kChromaZero);
    out[order.y1] = whole ? luma_over(pixel + 4, group) : group[order.y1];
  };

  int left = params.width;
  if (!params.evenStart && left > 0) {
    output[order.cb] = base[order.cb];
    output[order.y0] = base[order.y0];
    output[order.cr] = base[order.cr];
    output[order.y1] = luma_over(pan, base);
    pan += 4;
    base += 4;
    output += 4;
    --left;
  }
  if constexpr (std::is_same_v<T, uint8_t> && kAcross && kDown) {
    if (params.useSIMD && params.alternateOrder && left >= 4) {
      const int quads = left / 4;
      PanBilinearByteRuns(pan, line_above(pan), weight_x / 257, weight_y / 257, base, output, quads);
      pan += 16 * quads;
      base += 8 * quads;
      output += 8 * quads;
      left -= 4 * quads;
    }
  }
  if (params.useSIMD && params.alternateOrder && !(kAcross && kDown) && left >= 4) {
    const int quads = left / 4;
    const T* neighbour = kAcross ? pan - 4 : kDown ? line_above(pan) : nullptr;
    const float fraction = float(kAcross ? params.fracX : params.fracY);
    PanFourPixelRuns(pan, neighbour, fraction, base, output, quads);
    pan += 16 * quads;
    base += 8 * quads;
    output += 8 * quads;
    left -= 4 * quads;
  }
  for (; left >= 2; left -= 2, pan += 8, base += 4, output += 4) write_group(pan, base, output, true);
  if (left == 1 && cut_end) {
    const Wide alpha = sample(pan, kA);
    output[order.cb] = Arithmetic::Over(sample(pan, kCb), alpha, base[order.cb], kChromaZero);
    output[order.y0] = Arithmetic::Over(sample(pan, kY), alpha, base[order.y0], kLumaZero);
  } else if (left == 1) {
    write_group(pan, base, output, false);
  }
}

template <class T>
void PanRowIn(const koJXDyadicPanParams& params, bool cut_end) {
  if (params.bilinear) {
    PanRowOf<T, true, true>(params, cut_end);
  } else if (params.horizontalOnly) {
    PanRowOf<T, true, false>(params, cut_end);
  } else if (params.verticalOnly) {
    PanRowOf<T, false, true>(params, cut_end);
  } else {
    PanRowOf<T, false, false>(params, cut_end);
  }
}

/// The row of a line of odd width that the region runs to the end of.
template <class T>
void PanRowToCutEnd(koJXDyadicPanParams& params) {
  PanRowIn<T>(params, true);
}

}  // namespace

template <class Math>
void koJXDyadicPan_Specialized_SrcB_YCC4444_Row(koJXDyadicPanParams& params) {
  PanRowIn<typename Math::Type>(params, false);
}

template JX_API void koJXDyadicPan_Specialized_SrcB_YCC4444_Row<MathOf<uint8_t>>(koJXDyadicPanParams&);
template JX_API void koJXDyadicPan_Specialized_SrcB_YCC4444_Row<MathOf<int16_t>>(koJXDyadicPanParams&);
template JX_API void koJXDyadicPan_Specialized_SrcB_YCC4444_Row<MathOf<float>>(koJXDyadicPanParams&);

namespace {

using PanRow = void (*)(koJXDyadicPanParams&);

/// The formats of one depth, its row, and its row for a line that ends in the first pixel of a pair.
struct PanDepth {
  const _hmwUID* bases[4];
  const _hmwUID* panned[2];
  PanRow row;
  PanRow row_to_cut_end;
};

const PanDepth kDepths[] = {
    {{&OXELUID_CbYCrYA_24, &OXELUID_CbYCrY709A_24, &OXELUID_CbYCrY_16, &OXELUID_CbYCrY709_16},
     {&OXELUID_CbYCrA_8_4444, &OXELUID_CbYCr709A_8_4444},
     koJXDyadicPan_Specialized_SrcB_YCC4444_Row<MathOf<uint8_t>>,
     PanRowToCutEnd<uint8_t>},
    {{&OXELUID_CbYCrYA_S2_14, &OXELUID_CbYCrY709A_S2_14, &OXELUID_CbYCrY_S2_14, &OXELUID_CbYCrY709_S2_14},
     {&OXELUID_CbYCrA_S2_14_4444, &OXELUID_CbYCr709A_S2_14_4444},
     koJXDyadicPan_Specialized_SrcB_YCC4444_Row<MathOf<int16_t>>,
     PanRowToCutEnd<int16_t>},
    {{&OXELUID_CbYCrYA_FLOAT, &OXELUID_CbYCrY709A_FLOAT, &OXELUID_CbYCrY_FLOAT, &OXELUID_CbYCrY709_FLOAT},
     {&OXELUID_CbYCrA_FLOAT_4444, &OXELUID_CbYCr709A_FLOAT_4444},
     koJXDyadicPan_Specialized_SrcB_YCC4444_Row<MathOf<float>>,
     PanRowToCutEnd<float>},
};

/// The depth that takes these formats, or null.
const PanDepth* DepthFor(const _hmwUID& base, const _hmwUID& panned, const _hmwUID& output) {
  if (output != base) return nullptr;
  for (const PanDepth& depth : kDepths) {
    const auto listed = [](const auto& list, const _hmwUID& format) {
      for (const _hmwUID* entry : list) {
        if (*entry == format) return true;
      }
      return false;
    };
    if (listed(depth.bases, base) && listed(depth.panned, panned)) return &depth;
  }
  return nullptr;
}

/// Whether a fraction is there at all.
bool IsFraction(double fraction) { return !(fraction > -1e-9 && fraction < 1e-9); }

/// `region` widened to the 4:2:2 pairs that it touches, within `bounds`.
koJXBbox2l WholePairsOf(const koJXBbox2l& region, const koJXBbox2l& bounds) {
  if (region.IsEmpty()) return region;
  const int left = region.offset.x & ~1;
  const int64_t right = std::min(bounds.EndX(), (region.EndX() + 1) & ~int64_t{1});
  return {left, region.offset.y, int(right - left), region.size.y};
}

}  // namespace

int koJXDyadicPan(IHMWUnknown* base_image, IHMWUnknown* pan_image, IHMWUnknown* output, double pan_x, double pan_y,
                  unsigned mode, const koJXBbox2l* roi) {
  for (IHMWUnknown* image : {base_image, pan_image, output}) {
    if (const int checked = CheckImage(image); checked != oxelResultOk) return checked;
  }
  const koJXImageHelper base(base_image);
  const koJXImageHelper panned(pan_image);
  const koJXImageHelper out(output);
  const PanDepth* depth = DepthFor(base.GetFormat(), panned.GetFormat(), out.GetFormat());
  // An output smaller than the base would be written beyond its lines.
  if (!depth || out.m_Width < base.m_Width || out.m_Height < base.m_Height) return oxelResultFailed;

  const double whole_x = std::floor(pan_x);
  const double whole_y = std::floor(pan_y);
  constexpr double kLowest = std::numeric_limits<int>::min(), kHighest = std::numeric_limits<int>::max();
  if (!(whole_x >= kLowest && whole_x <= kHighest && whole_y >= kLowest && whole_y <= kHighest)) {
    return oxelResultInvalidArgument;
  }
  koJXDyadicPanParams params = {};
  params.fracX = pan_x - whole_x;
  params.fracY = pan_y - whole_y;
  const int shift_x = int(whole_x);
  const int shift_y = int(whole_y);

  const koJXBbox2l base_box = base.Bounds();
  const koJXBbox2l pan_box(shift_x, shift_y, panned.m_Width, panned.m_Height);
  const koJXBbox2l region = ((roi ? *roi : base_box) & base_box) & pan_box;

  if (!region.IsEmpty()) {
    const bool across = IsFraction(params.fracX);
    const bool down = IsFraction(params.fracY);
    params.bilinear = across && down;
    params.horizontalOnly = across && !down;
    params.verticalOnly = down && !across;
    // The region's origin in the panned image, which the interpolation reads one column left of and one line below.
    const int start_x = region.offset.x - shift_x;
    const int start_y = region.offset.y - shift_y;
    if ((across && start_x <= 0) || (down && start_y <= 0)) return oxelResultFailed;

    params.alternateOrder = oxelIsFormatAlternateYUV(out.GetFormat()) ? 1 : 0;
    params.evenStart = region.offset.x % 2 == 0;
    params.width = region.size.x;
    params.useSIMD = UseSse2();
    // A base of odd width ends in half a pair, whose Cr and second luma are not in its lines.
    const bool cut_end = region.EndX() == base.m_Width && base.m_Width % 2 == 1;
    const PanRow row = cut_end ? depth->row_to_cut_end : depth->row;
    params.panPitch = panned.m_LineJump;
    const int group_x = region.offset.x & ~1;
    for (int y = region.offset.y + region.size.y - 1; y >= region.offset.y; --y) {
      if (koJXImageHelper::SkipLine(y, mode)) continue;
      params.panRow = panned.GetPixelPtr(start_x, start_y + (y - region.offset.y));
      params.baseRow = base.GetPixelPtr(group_x, y);
      params.outputRow = out.GetPixelPtr(group_x, y);
      row(params);
    }
  }

  // The rows write the whole pairs at the region's edges, with the base's values in the half that lies outside it.
  // The base is copied around those pairs: a copy from an odd column would start at a pair's Cr.
  const koJXBbox2l written = WholePairsOf(region, base_box);
  int result = oxelResultOk;
  if (!written.IsEmpty() && oxelIsFormatWithAlpha(out.GetFormat())) {
    result = koJXCopyAlpha(base_image, output, mode, &written, nullptr);
    if (result < 0) return result;
  }
  const int copied = koJXCopyImage(base_image, output, written, base_box, nullptr, 0, mode, 0);
  return copied < 0 ? copied : result;
}
