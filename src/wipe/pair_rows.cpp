// The wipe on 4:2:2: pairs of pixels, of which the first writes its luma, the pair's chroma and its alpha, and the
// second its luma and its alpha. Without an alpha plane nothing writes alpha.
#include <array>

#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_traits.h"
#include "wipe/band_painter.h"
#include "wipe/wipe_rows.h"

namespace kojx::wipe {
namespace {

/// One image's pair and alpha, walked along the row. An absent image stands still on black with alpha 0.
template <class T>
struct Source {
  const T* pair;
  const T* alpha;  ///< Null for an image without an alpha plane.
  int pair_step;
  int alpha_step;
};

template <PairLayout kLayout, class T>
Source<T> SourceOf(const uint8_t* pixels, const uint8_t* alpha) {
  static constexpr std::array<T, 4> kBlack = SolidPair<T>(
      {koJXFormat<T>::kLumaBlack, koJXFormat<T>::kNeutralChroma, koJXFormat<T>::kNeutralChroma, T{0}}, kLayout);
  static constexpr T kTransparent[2] = {};
  if (!pixels) return {kBlack.data(), kTransparent, 0, 0};
  return {reinterpret_cast<const T*>(pixels), reinterpret_cast<const T*>(alpha), 4, 2};
}

template <PairLayout kLayout, class T, class Mix, bool kBorder, bool kAlternate>
void PairRow(const Run& run, const Row& row, const uint16_t* raster, const uint16_t* alternate) {
  static constexpr int kFirstSamples[] = {kLayout.y0, kLayout.cb, kLayout.cr};
  static constexpr int kSecondSamples[] = {kLayout.y1};
  Source<T> first = SourceOf<kLayout, T>(row.in, row.in_alpha);
  Source<T> second = SourceOf<kLayout, T>(row.in_b, row.in_b_alpha);
  T* out = row.Out<T>();
  T* out_alpha = row.OutAlpha<T>();

  const auto show = [&](const Source<T>& image, std::span<const int> samples, int index) {
    for (const int p : samples) out[p] = image.pair[p];
    if (out_alpha && image.alpha) out_alpha[index] = image.alpha[index];
  };
  const auto paint = [&](const Choice& choice, std::span<const int> samples, int index) {
    const Zone& zone = run.zones[choice.zone];
    switch (SideOf(choice.value, zone)) {
      case Side::kFirst:
        return show(first, samples, index);
      case Side::kSecond:
        return show(second, samples, index);
      case Side::kBand:
        break;
    }
    if constexpr (kBorder) {
      const BandPixel<T> pixel = {first.pair, second.pair, first.alpha, second.alpha, out, out_alpha};
      PaintBorder<T, Mix>(run, zone, choice.value, pixel, samples, index);
    } else {
      const int32_t weight = BandWeight(choice.value, zone);
      for (const int p : samples) out[p] = Mix::Mix(first.pair[p], second.pair[p], weight);
      if (out_alpha && first.alpha && second.alpha) {
        out_alpha[index] = Mix::Mix(first.alpha[index], second.alpha[index], weight);
      }
    }
  };

  for (int k = 0; k + 1 < row.width; k += 2) {
    const Choice left = Choose<kAlternate>(run, raster, alternate, k, row.width);
    const Choice right = Choose<kAlternate>(run, raster, alternate, k + 1, row.width);
    paint(left, kFirstSamples, 0);
    paint(right, kSecondSamples, 1);
    out += 4;
    if (out_alpha) out_alpha += 2;
    for (Source<T>* image : {&first, &second}) {
      image->pair += image->pair_step;
      if (image->alpha) image->alpha += image->alpha_step;
    }
  }
}

}  // namespace

template <PairLayout kLayout, class T, class Mix>
void WipePairRow(const Run& run, const Row& row, const uint16_t* raster, const uint16_t* alternate) {
  if (run.has_border) {
    (alternate ? PairRow<kLayout, T, Mix, true, true> : PairRow<kLayout, T, Mix, true, false>)(run, row, raster,
                                                                                               alternate);
  } else {
    (alternate ? PairRow<kLayout, T, Mix, false, true> : PairRow<kLayout, T, Mix, false, false>)(run, row, raster,
                                                                                                 alternate);
  }
}

template void WipePairRow<kLumaFirst, uint8_t, OneTermMix>(const Run&, const Row&, const uint16_t*, const uint16_t*);
template void WipePairRow<kChromaFirst, uint8_t, OneTermMix>(const Run&, const Row&, const uint16_t*, const uint16_t*);
template void WipePairRow<kChromaFirst, int16_t, OneTermMix>(const Run&, const Row&, const uint16_t*, const uint16_t*);
template void WipePairRow<kChromaFirst, float, OneTermMix>(const Run&, const Row&, const uint16_t*, const uint16_t*);
template void WipePairRow<kChromaFirst, float, TwoTermMix>(const Run&, const Row&, const uint16_t*, const uint16_t*);

}  // namespace kojx::wipe
