// The wipe on RGBA: the mask first, then a pixel of the first image, the second, the cross-fade or the border, then the
// mask's mix and the channel bits with the image that passes through.
#include <array>
#include <type_traits>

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
  for (int i = 0; i < 4; ++i) {
    if constexpr (std::is_same_v<T, uint8_t>) {
      result[i] = static_cast<uint8_t>(source[i] + ((int64_t{mask} * (result[i] - source[i]) * 257 + 32896) >> 16));
    } else if constexpr (std::is_same_v<T, int16_t>) {
      result[i] = Saturate<int16_t>(source[i] + ((mask * (result[i] - source[i]) + 8192) >> 14));
    } else {
      result[i] = source[i] + (result[i] - source[i]) * mask;
    }
  }
}

template <class T, bool kBorder, bool kAlternate>
void RgbaRow(const Run& run, const Row& row, const uint16_t* raster, const uint16_t* alternate) {
  const T* const black = static_cast<const T*>(run.black);
  const T* first = row.In<T>() ? row.In<T>() : black;
  const T* second = row.InB<T>() ? row.InB<T>() : black;
  const int first_step = row.in ? 4 : 0, second_step = row.in_b ? 4 : 0;
  const T* pass = run.source_is_second ? second : first;
  const int pass_step = run.source_is_second ? second_step : first_step;
  T* out = row.Out<T>();

  for (int k = 0; k < row.width; ++k, out += 4, first += first_step, second += second_step, pass += pass_step) {
    if (row.mask && MasksOut(row.mask.At<T>(k))) {
      Pixels::CopyPixel(out, pass);
      continue;
    }
    const Choice choice = Choose<kAlternate>(run, raster, alternate, k, row.width);
    const Zone& zone = run.zones[choice.zone];
    std::array<T, 4> result;
    switch (SideOf(choice.value, zone)) {
      case Side::kFirst:
        Pixels::CopyPixel(result.data(), first);
        break;
      case Side::kSecond:
        Pixels::CopyPixel(result.data(), second);
        break;
      case Side::kBand:
        if constexpr (kBorder) {
          const BandPixel<T> pixel = {first, second, nullptr, nullptr, result.data(), nullptr};
          PaintBorder<T, OneTermMix>(run, zone, choice.value, pixel, kAllSamples, 0);
        } else {
          const int32_t weight = BandWeight(choice.value, zone);
          for (int i = 0; i < 4; ++i) result[i] = LerpWipe(first[i], second[i], weight);
        }
        break;
    }
    if (row.mask) MixByMask(row.mask.At<T>(k), pass, result.data());
    SelectChannels(run.channels, pass, result.data(), out);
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
