// The wipe on RGBA: the mask first, then a pixel of the first image, the second, the cross-fade or the border, then the
// mask's mix and the channel bits with the image that passes through.
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "jx/image/processing_mode.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_traits.h"
#include "jx/pixel/sampling_traits.h"
#include "wipe/band_painter.h"
#include "wipe/wipe_rows.h"

namespace kojx::wipe {
namespace {

using Pixels = koJXFormat4Channel<koJXFormat<float>>;

constexpr int kAllSamples[] = {0, 1, 2, 3};

/// Whether a mask sample passes the source through unchanged: at or below 0. A float NaN does not.
template <class T>
bool MasksOut(T mask) {
  return mask <= 0;
}

/// Moves a result towards the source by a mask sample below unity; a NaN leaves it.
template <class T>
void MixByMask(T mask, const T* source, T* result) {
  if (!(mask < koJXFormat<T>::kUnity)) return;
  for (int i = 0; i < 4; ++i) result[i] = LerpNorm(source[i], result[i], mask);
}

/// Copies `count` pixels from an image, or repeats black where it is absent (a step of 0).
template <class T>
void CopyPixels(T* out, const T* from, int step, int count) {
  if (step != 0) {
    std::memmove(out, from, size_t(count) * 4 * sizeof(T));
  } else {
    for (int k = 0; k < count; ++k) Pixels::CopyPixel(out + 4 * k, from);
  }
}

template <class T, bool kBorder, bool kAlternate>
void RgbaRow(const Run& run, const Row& row, const uint16_t* raster, const uint16_t* alternate) {
  const T* const black = static_cast<const T*>(run.black);
  const T* const first = row.In<T>() ? row.In<T>() : black;
  const T* const second = row.InB<T>() ? row.InB<T>() : black;
  const int first_step = row.in ? 4 : 0, second_step = row.in_b ? 4 : 0;
  const T* const pass = run.source_is_second ? second : first;
  const int pass_step = run.source_is_second ? second_step : first_step;
  T* const out = row.Out<T>();
  // Without a mask and with every channel, a run of pixels on one side of the band is a copy.
  const bool whole = !row.mask && run.channels == koJXModeAllChannels;

  for (int k = 0; k < row.width;) {
    const T* const a = first + ptrdiff_t{k} * first_step;
    const T* const b = second + ptrdiff_t{k} * second_step;
    const T* const source = pass + ptrdiff_t{k} * pass_step;
    T* const pixel = out + ptrdiff_t{k} * 4;
    if (row.mask && MasksOut(row.mask.At<T>(k))) {
      Pixels::CopyPixel(pixel, source);
      ++k;
      continue;
    }
    const Choice choice = Choose<kAlternate>(run, raster, alternate, k, row.width);
    const Zone& zone = run.zones[choice.zone];
    const Side side = SideOf(choice.value, zone);
    if (whole && side != Side::kBand) {
      const int end = EndOfSide<kAlternate>(run, raster, alternate, k + 1, row.width, row.width, side);
      if (side == Side::kFirst) {
        CopyPixels(pixel, a, first_step, end - k);
      } else {
        CopyPixels(pixel, b, second_step, end - k);
      }
      k = end;
      continue;
    }
    if (whole) {
      // In the band: the border or the cross-fade, straight into the output.
      if constexpr (kBorder) {
        PaintBorder<T, OneTermMix>(run, choice, {a, b, nullptr, nullptr, pixel, nullptr}, kAllSamples, 0);
      } else {
        const int32_t weight = BandWeight(choice.value, zone);
        for (int i = 0; i < 4; ++i) pixel[i] = LerpWipe(a[i], b[i], weight);
      }
      ++k;
      continue;
    }
    std::array<T, 4> result;
    switch (side) {
      case Side::kFirst:
        Pixels::CopyPixel(result.data(), a);
        break;
      case Side::kSecond:
        Pixels::CopyPixel(result.data(), b);
        break;
      case Side::kBand:
        if constexpr (kBorder) {
          const BandPixel<T> band = {a, b, nullptr, nullptr, result.data(), nullptr};
          PaintBorder<T, OneTermMix>(run, choice, band, kAllSamples, 0);
        } else {
          const int32_t weight = BandWeight(choice.value, zone);
          for (int i = 0; i < 4; ++i) result[i] = LerpWipe(a[i], b[i], weight);
        }
        break;
    }
    if (row.mask) MixByMask(row.mask.At<T>(k), source, result.data());
    SelectChannels(run.channels, source, result.data(), pixel);
    ++k;
  }
}

}  // namespace

template <class T>
void WipeRgbaRow(const Run& run, const Row& row, const uint16_t* raster, const uint16_t* alternate) {
  if (run.has_border) {
    (alternate ? RgbaRow<T, true, true> : RgbaRow<T, true, false>)(run, row, raster, alternate);
  } else {
    (alternate ? RgbaRow<T, false, true> : RgbaRow<T, false, false>)(run, row, raster, alternate);
  }
}

template void WipeRgbaRow<uint8_t>(const Run&, const Row&, const uint16_t*, const uint16_t*);
template void WipeRgbaRow<int16_t>(const Run&, const Row&, const uint16_t*, const uint16_t*);
template void WipeRgbaRow<float>(const Run&, const Row&, const uint16_t*, const uint16_t*);

}  // namespace kojx::wipe
