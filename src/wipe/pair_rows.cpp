// The wipe on 4:2:2: pairs of pixels, of which the first writes its luma, the pair's chroma and its alpha, and the
// second its luma and its alpha. Without an alpha plane nothing writes alpha.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_traits.h"
#include "wipe/band_painter.h"
#include "wipe/wipe_rows.h"

namespace kojx::wipe {
namespace {

/// One image's pairs and alpha samples along the row. An absent image stands still on black with alpha 0.
template <class T>
struct Source {
  const T* pairs;
  const T* alpha;  ///< Null for an image without an alpha plane.
  bool moves;      ///< False for an absent image.

  const T* PairAt(int k) const { return moves ? pairs + 2 * ptrdiff_t{k} : pairs; }
  const T* AlphaAt(int k) const { return alpha && moves ? alpha + k : alpha; }
};

template <PairLayout kLayout, class T>
Source<T> SourceOf(const uint8_t* pixels, const uint8_t* alpha) {
  static constexpr std::array<T, 4> kBlack = SolidPair<T>(
      {koJXFormat<T>::kLumaBlack, koJXFormat<T>::kNeutralChroma, koJXFormat<T>::kNeutralChroma, T{0}}, kLayout);
  static constexpr T kTransparent[2] = {};
  if (!pixels) return {kBlack.data(), kTransparent, false};
  return {reinterpret_cast<const T*>(pixels), reinterpret_cast<const T*>(alpha), true};
}

/// Copies the pairs from pixel k up to `end`, and their alpha if both sides have some.
template <class T>
void CopyPairs(const Source<T>& image, T* out, T* out_alpha, int k, int end) {
  if (image.moves) {
    std::memmove(out + 2 * ptrdiff_t{k}, image.PairAt(k), size_t(end - k) * 2 * sizeof(T));
    if (out_alpha && image.alpha) std::memmove(out_alpha + k, image.AlphaAt(k), size_t(end - k) * sizeof(T));
    return;
  }
  for (int i = k; i < end; i += 2) std::memcpy(out + 2 * ptrdiff_t{i}, image.pairs, 4 * sizeof(T));
  if (out_alpha) std::fill(out_alpha + k, out_alpha + end, T{0});
}

template <PairLayout kLayout, class T, class Mix, bool kBorder, bool kAlternate>
void PairRow(const Run& run, const Row& row, const uint16_t* raster, const uint16_t* alternate) {
  static constexpr int kFirstSamples[] = {kLayout.y0, kLayout.cb, kLayout.cr};
  static constexpr int kSecondSamples[] = {kLayout.y1};
  const Source<T> first = SourceOf<kLayout, T>(row.in, row.in_alpha);
  const Source<T> second = SourceOf<kLayout, T>(row.in_b, row.in_b_alpha);
  T* const out_row = row.Out<T>();
  T* const out_alpha_row = row.OutAlpha<T>();

  // Pixel k, the first or the second of its pair, with the samples that it writes.
  const auto paint = [&](int k, const Choice& choice, const auto& samples, int index) {
    const int pair_start = k - index;
    const T* const a = first.PairAt(pair_start);
    const T* const b = second.PairAt(pair_start);
    const T* const a_alpha = first.AlphaAt(pair_start);
    const T* const b_alpha = second.AlphaAt(pair_start);
    T* const out = out_row + 2 * ptrdiff_t{pair_start};
    T* const out_alpha = out_alpha_row ? out_alpha_row + pair_start : nullptr;
    const Zone& zone = run.zones[choice.zone];
    const auto show = [&](const T* pair, const T* alpha) {
      for (const int p : samples) out[p] = pair[p];
      if (out_alpha && alpha) out_alpha[index] = alpha[index];
    };
    switch (SideOf(choice.value, zone)) {
      case Side::kFirst:
        return show(a, a_alpha);
      case Side::kSecond:
        return show(b, b_alpha);
      case Side::kBand:
        break;
    }
    if constexpr (kBorder) {
      PaintBorder<T, Mix>(run, choice, {a, b, a_alpha, b_alpha, out, out_alpha}, samples, index);
    } else {
      const int32_t weight = BandWeight(choice.value, zone);
      for (const int p : samples) out[p] = Mix::Mix(a[p], b[p], weight);
      if (out_alpha && a_alpha && b_alpha) out_alpha[index] = Mix::Mix(a_alpha[index], b_alpha[index], weight);
    }
  };
  // The side that both pixels of a pair lie on, or the band if they part.
  const auto pair_side = [&](const Choice& left, const Choice& right) {
    const Side side = SideOf(left.value, run.zones[left.zone]);
    return side == SideOf(right.value, run.zones[right.zone]) ? side : Side::kBand;
  };

  for (int k = 0; k + 1 < row.width;) {
    const Choice left = Choose<kAlternate>(run, raster, alternate, k, row.width);
    const Choice right = Choose<kAlternate>(run, raster, alternate, k + 1, row.width);
    const Side side = pair_side(left, right);
    if (side == Side::kBand) {
      paint(k, left, kFirstSamples, 0);
      paint(k + 1, right, kSecondSamples, 1);
      k += 2;
      continue;
    }
    // A run of pairs wholly on one side is a copy.
    const int pairs_end = row.width & ~1;
    const int end = k + ((EndOfSide<kAlternate>(run, raster, alternate, k + 2, pairs_end, row.width, side) - k) & ~1);
    CopyPairs(side == Side::kFirst ? first : second, out_row, out_alpha_row, k, end);
    k = end;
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
