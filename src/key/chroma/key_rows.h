// The two row loops of the chroma keyer: a key functor gives each pixel's alpha, and the rows finish it (window,
// alpha table, inversion, the foreground's alpha) and write the matte, the composite or the keyed foreground.
//
// A key functor is called as `key(pixel, with_second, alpha0, alpha1)`: on 4:2:2 rows `pixel` is a pair Cb, Y0, Cr,
// Y1 with the next pair after it when `with_second` is set, and the functor gives the second pixel its own alpha if
// its key interpolates chroma; on RGBA rows it is one pixel and only `alpha0` counts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/image/image_view.h"
#include "jx/image/processing_mode.h"
#include "jx/key/key_base.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_math.h"
#include "jx/processor/row.h"
#include "key/key_switches.h"

namespace kojx::key::chroma {

/// What the keys and rows do differently for each sample type: the rounding of a computed alpha and the alpha table.
/// Unity, the products of the mixes (Mul8 for bytes, Mul14 for S2.14, plain for float) and the store are every
/// keyer's, from KeyMath.
template <class T>
struct KeySample;

template <>
struct KeySample<uint8_t> : KeyMath<uint8_t> {
  static constexpr Wide kNeutral = 128;
  static constexpr Wide kLumaBlack = 16;
  /// A computed alpha, to the nearest.
  static uint8_t Round(double value) { return RoundSaturate<uint8_t>(value); }
  /// The same, keeping the low 8 bits.
  static uint8_t RoundWrap(double value) { return Wrap<uint8_t>(TruncSaturate<int64_t>(value + 0.5)); }
  static uint8_t Lookup(const void* table, uint8_t alpha) { return static_cast<const uint8_t*>(table)[alpha]; }
  static uint8_t Invert(uint8_t alpha) { return uint8_t(255 - alpha); }
  static uint8_t Limit(Wide alpha) { return uint8_t(alpha); }
};

template <>
struct KeySample<int16_t> : KeyMath<int16_t> {
  static constexpr Wide kNeutral = 0;
  static constexpr Wide kLumaBlack = 0;
  /// Halves away from zero.
  static int16_t Round(double value) { return RoundSaturate<int16_t>(value); }
  static int16_t RoundWrap(double value) { return Round(value); }
  static int16_t Lookup(const void* table, int16_t alpha) {
    return static_cast<const int16_t*>(table)[Clamp<int>(alpha, 0, 16384)];
  }
  /// A table may hold keys beyond unity; the inversion wraps them.
  static int16_t Invert(int16_t alpha) { return Wrap<int16_t>(16384 - alpha); }
  static int16_t Limit(Wide alpha) { return int16_t(Clamp<Wide>(alpha, 0, kUnity)); }
};

template <>
struct KeySample<float> : KeyMath<float> {
  static constexpr Wide kNeutral = 0;
  static constexpr Wide kLumaBlack = 0;
  static float Round(double value) { return float(value); }
  static float RoundWrap(double value) { return float(value); }
  /// Between the entries at the floor and ceiling of 16384 times the key, limited to [0, 1], in double. NaN reads
  /// entry 0.
  static float Lookup(const void* table, float alpha) {
    const float* entries = static_cast<const float*>(table);
    double at = Clamp(double{alpha}, 0.0, 1.0) * 16384;
    if (std::isnan(at)) at = 0;
    const int low = FloorSaturate<int>(at);
    const int high = CeilSaturate<int>(at);
    return float(entries[low] + (at - low) * (double{entries[high]} - entries[low]));
  }
  static float Invert(float alpha) { return 1 - alpha; }
  static float Limit(Wide alpha) { return Clamp(alpha, 0.0f, 1.0f); }
};

/// The sample type's mixes of a foreground sample f over a background sample b by the key a, the background's alpha
/// ba counting where `premultiply` asks. `zero` is the black of a video-level sample (16 for luma, 128 for chroma),
/// about which 8-bit video mixes; the other mixes have none.
template <class T>
T MixVideo(int64_t f, int64_t b, int64_t a, int64_t ba, bool premultiply, int64_t zero) {
  static_assert(std::is_same_v<T, uint8_t>);
  const int64_t front = Saturate<uint8_t>(zero + Mul8(f - zero, a));
  const int64_t back = premultiply ? Mul8(b - zero, ba) : b - zero;
  return Saturate<uint8_t>(front + Mul8(back, 255 - a));
}

template <class T>
T MixPlain(typename KeySample<T>::Wide f, typename KeySample<T>::Wide b, typename KeySample<T>::Wide a,
           typename KeySample<T>::Wide ba, bool premultiply) {
  using S = KeySample<T>;
  if constexpr (std::is_same_v<T, uint8_t>) {
    if (!premultiply) return uint8_t(b + Mul8(f - b, a));
    const int64_t p = Mul8(b, ba);
    return Saturate<uint8_t>(p + Mul8(f - p, a));
  } else {
    if (!premultiply) return S::Store(b + S::Mul(f - b, a));
    const auto p = S::Mul(b, ba);
    // S2.14 rounds f a and p a apart; float mixes as p + (f - p) a.
    if constexpr (std::is_same_v<T, float>) return p + (f - p) * a;
    return S::Store(S::Mul(f, a) + p - S::Mul(p, a));
  }
}

/// The grey of a matte on video levels: 16 + a * 219 / 255, rounded down.
inline uint8_t VideoMatte(uint8_t alpha) { return uint8_t(16 + alpha * 219 / 255); }

/// What the rows of one run share. The views are in output coordinates.
struct RowRun {
  const koJXImageHelper* key_source = nullptr;
  const koJXImageHelper* foreground = nullptr;
  const koJXImageHelper* background = nullptr;  ///< Null without one.
  const koJXImageHelper* dominant = nullptr;    ///< One of the three.
  const void* alpha_table = nullptr;
  KeySwitches switches;
  KeyWindow window;
  bool window_empty = false;    ///< Every key is 0.
  bool window_differs = false;  ///< The window is not the region, so pixels are tested.
  bool clamp_key = false;
  /// 4:2:2: without a background alpha plane the premultiplied mix still applies, with a background alpha of 0.
  bool premultiply_without_alpha = false;
  /// RGBA: mix and show the matte about the video-level black, 16.
  bool video_mix = false;
  unsigned channels = koJXModeAllChannels;
  PairLayout layout = kChromaFirst;
  /// A key that keys runs of pixels may key a run before the row writes it, and the fill may be copied a run at a
  /// time, since no input is written but where it is read.
  bool key_runs = false;
  bool vector = false;  ///< The keys of runs may take their vector paths.
};

/// A key that gives the alphas of a run of RGBA pixels at once, as `key.KeyRun(pixels, count, alphas, vector)`.
template <class Key, class T>
concept KeysRuns = requires(const Key& key, const T* pixels, T* alphas) {
  key.KeyRun(pixels, 1, alphas, true);
};

/// A key that gives the alphas of a run of 4:2:2 pairs at once, as
/// `key.KeyPairs(pairs, count, with_next, alphas, vector)`, two for each pair.
template <class Key, class T>
concept KeysPairs = requires(const Key& key, const T* pairs, T* alphas) {
  key.KeyPairs(pairs, 1, 0, alphas, true);
};

/// The keys of the `count` pairs of a 4:2:2 row from pair `first` on, two for each: 0 outside the window, keyed within
/// it, where the second pixel of the row's last pair takes the first one's key.
template <class T, class Key>
void KeyYccRun(const RowRun& run, const Key& key, const Row& row, bool row_outside, int first, int count, T* alphas) {
  const auto x_of = [&](int pair) { return int64_t{row.x} + 2 * int64_t{first + pair}; };
  const auto inside = [&](int pair) {
    return !row_outside && !(run.window_differs && !run.window.ContainsColumn(int(x_of(pair))));
  };
  int begin = 0;
  while (begin < count && !inside(begin)) ++begin;
  int end = begin;
  while (end < count && inside(end)) ++end;
  const int64_t last_with_next = int64_t{row.x} + row.width - 3;
  int with_next = begin;
  while (with_next < end && x_of(with_next) < last_with_next) ++with_next;
  std::fill(alphas, alphas + 2 * begin, T(0));
  const T* source = run.key_source->PixelAs<T>(row.x, row.y) + ptrdiff_t{4} * (first + begin);
  key.KeyPairs(source, end - begin, with_next - begin, alphas + 2 * begin, run.vector);
  std::fill(alphas + 2 * end, alphas + 2 * count, T(0));
}

/// The keys of the `count` pixels of an RGBA row from `first` on: 0 outside the window, keyed within it.
template <class T, class Key>
void KeyRgbaRun(const RowRun& run, const Key& key, const Row& row, bool row_outside, int first, int count, T* alphas) {
  int64_t begin = 0, end = row_outside ? 0 : count;
  if (!row_outside && run.window_differs) {
    const int64_t x = int64_t{row.x} + first;
    begin = Clamp<int64_t>(run.window.left - x, 0, count);
    end = Clamp<int64_t>(int64_t{run.window.right} + 1 - x, begin, count);
  }
  std::fill(alphas, alphas + begin, T(0));
  const T* source = run.key_source->PixelAs<T>(row.x, row.y) + ptrdiff_t{4} * (first + begin);
  key.KeyRun(source, int(end - begin), alphas + begin, run.vector);
  std::fill(alphas + end, alphas + count, T(0));
}

/// The alpha table, the inversion and the limit by the foreground's alpha.
template <class T>
T FinishKey(const RowRun& run, T alpha, const T* fill_alpha) {
  using S = KeySample<T>;
  if (run.alpha_table) alpha = S::Lookup(run.alpha_table, alpha);
  if (run.switches.invert) alpha = S::Invert(alpha);
  if (fill_alpha) alpha = T(LimitByFillAlpha<typename S::Wide>(run.switches, alpha, *fill_alpha));
  return alpha;
}

/// Whether FinishKey gives every key as it is.
inline bool NothingFinishes(const RowRun& run) {
  return !run.alpha_table && !run.switches.invert && !run.switches.min_with_fill && !run.switches.max_with_fill;
}

/// Keys floor(width / 2) pairs of a 4:2:2 row; an odd last pixel is left as it was. The second pixel of the row's last
/// pair takes the first one's alpha.
template <class T, class Key>
void KeyYccRows(const RowRun& run, const Key& key, const Row& row) {
  using S = KeySample<T>;
  using Wide = typename S::Wide;
  const T* source = run.key_source->PixelAs<T>(row.x, row.y);
  const T* fill = run.foreground->PixelAs<T>(row.x, row.y);
  const T* back = run.background ? run.background->PixelAs<T>(row.x, row.y) : nullptr;
  T* out = row.Out<T>();
  T* out_alpha = row.OutAlpha<T>();
  const auto alpha_row = [&](const koJXImageHelper* view) {
    return out_alpha && view && view->HasAlphaPlane() ? view->AlphaAs<T>(row.x, row.y) : nullptr;
  };
  const T* fill_alpha = alpha_row(run.foreground);
  const T* back_alpha = back ? alpha_row(run.background) : nullptr;
  const PairLayout l = run.layout;
  const bool row_outside = run.window_empty || (run.window_differs && !run.window.ContainsRow(row.y));
  const bool premultiply = !run.switches.straight_mix && (back_alpha || run.premultiply_without_alpha);
  const int last_with_next = row.x + row.width - 3;
  constexpr int kRun = 64;
  T keyed[2 * kRun];
  bool runs = false;
  if constexpr (KeysPairs<Key, T>) runs = run.key_runs;

  if (runs && !run.switches.show_matte && !back) {
    // The fill with the keys as its alpha.
    for (int first = 0, pairs = row.width / 2; first < pairs; first += kRun) {
      const int count = std::min(kRun, pairs - first);
      if constexpr (KeysPairs<Key, T>) KeyYccRun<T>(run, key, row, row_outside, first, count, keyed);
      const ptrdiff_t at = ptrdiff_t{4} * first, a_at = ptrdiff_t{2} * first;
      for (ptrdiff_t i = 0; i < ptrdiff_t{4} * count; ++i) out[at + i] = fill[at + i];
      if (!out_alpha) continue;
      if (NothingFinishes(run)) {
        std::copy_n(keyed, 2 * count, out_alpha + a_at);
        continue;
      }
      for (int i = 0; i < 2 * count; ++i) {
        out_alpha[a_at + i] = FinishKey<T>(run, keyed[i], fill_alpha ? fill_alpha + a_at + i : nullptr);
      }
    }
    return;
  }

  for (int p = 0, pairs = row.width / 2; p < pairs; ++p) {
    const int x = row.x + 2 * p;
    const ptrdiff_t at = ptrdiff_t{4} * p;
    const ptrdiff_t a_at = ptrdiff_t{2} * p;
    T alpha[2] = {0, 0};
    if (runs) {
      if constexpr (KeysPairs<Key, T>) {
        if (p % kRun == 0) KeyYccRun<T>(run, key, row, row_outside, p, std::min(kRun, pairs - p), keyed);
      }
      alpha[0] = keyed[2 * (p % kRun)], alpha[1] = keyed[2 * (p % kRun) + 1];
    } else if (!row_outside && !(run.window_differs && !run.window.ContainsColumn(x))) {
      const bool second = x < last_with_next;
      key(source + at, second, alpha[0], alpha[1]);
      if (!second) alpha[1] = alpha[0];
    }
    for (int i = 0; i < 2; ++i) alpha[i] = FinishKey<T>(run, alpha[i], fill_alpha ? fill_alpha + a_at + i : nullptr);

    T* pair = out + at;
    if (run.switches.show_matte) {
      pair[l.cb] = pair[l.cr] = T(S::kNeutral);
      if constexpr (std::is_same_v<T, uint8_t>) {
        pair[l.y0] = VideoMatte(alpha[0]);
        pair[l.y1] = VideoMatte(alpha[1]);
      } else {
        pair[l.y0] = alpha[0];
        pair[l.y1] = alpha[1];
      }
      if (out_alpha) out_alpha[a_at] = out_alpha[a_at + 1] = T(S::kUnity);
      continue;
    }
    const T f[4] = {fill[at], fill[at + 1], fill[at + 2], fill[at + 3]};
    if (!back) {
      std::copy_n(f, 4, pair);
      if (out_alpha) out_alpha[a_at] = alpha[0], out_alpha[a_at + 1] = alpha[1];
      continue;
    }
    Wide a[2] = {alpha[0], alpha[1]};
    if constexpr (!std::is_same_v<T, uint8_t>) {
      if (run.clamp_key) a[0] = S::Limit(a[0]), a[1] = S::Limit(a[1]);
    }
    const Wide ba[2] = {back_alpha ? Wide(back_alpha[a_at]) : Wide(0),
                        back_alpha ? Wide(back_alpha[a_at + 1]) : Wide(0)};
    const T b[4] = {back[at], back[at + 1], back[at + 2], back[at + 3]};
    const auto mix = [&](int sample, int pixel, Wide zero) {
      if constexpr (std::is_same_v<T, uint8_t>) {
        return MixVideo<T>(f[sample], b[sample], a[pixel], ba[pixel], premultiply, zero);
      } else {
        return MixPlain<T>(f[sample], b[sample], a[pixel], ba[pixel], premultiply);
      }
    };
    pair[l.cb] = mix(l.cb, 0, S::kNeutral);
    pair[l.cr] = mix(l.cr, 0, S::kNeutral);
    pair[l.y0] = mix(l.y0, 0, S::kLumaBlack);
    pair[l.y1] = mix(l.y1, 1, S::kLumaBlack);
    if (out_alpha) {
      out_alpha[a_at] = T(MixAlpha<KeyMath<T>>(a[0], ba[0]));
      out_alpha[a_at + 1] = T(MixAlpha<KeyMath<T>>(a[1], ba[1]));
    }
  }
}

/// Keys the pixels of an RGBA row, then mixes them with the dominant pixels by the mask and keeps the dominant's
/// samples in the disabled channels.
template <class T, class Key>
void KeyRgbaRows(const RowRun& run, const Key& key, const Row& row) {
  using S = KeySample<T>;
  using Wide = typename S::Wide;
  const T* source = run.key_source->PixelAs<T>(row.x, row.y);
  const T* fill = run.foreground->PixelAs<T>(row.x, row.y);
  const T* back = run.background ? run.background->PixelAs<T>(row.x, row.y) : nullptr;
  const T* dominant = run.dominant->PixelAs<T>(row.x, row.y);
  T* out = row.Out<T>();
  const bool row_outside = run.window_empty || (run.window_differs && !run.window.ContainsRow(row.y));
  const bool premultiply = !run.switches.straight_mix;
  const bool all_channels = run.channels == koJXModeAllChannels;

  constexpr int kRun = 64;
  T keyed[kRun];
  bool runs = false;
  if constexpr (KeysRuns<Key, T>) runs = run.key_runs;
  if (runs && !run.switches.show_matte && !back && !row.mask && all_channels) {
    // The fill with the key as its alpha.
    for (int first = 0; first < row.width; first += kRun) {
      const int count = std::min(kRun, row.width - first);
      if constexpr (KeysRuns<Key, T>) KeyRgbaRun<T>(run, key, row, row_outside, first, count, keyed);
      if constexpr (std::is_same_v<T, uint8_t>) {
        if (NothingFinishes(run)) {
          // Pixel by pixel, as whole words: the fill may be the output.
          for (int i = 0; i < count; ++i) {
            const ptrdiff_t at = ptrdiff_t{4} * (first + i);
            uint32_t pixel;
            std::memcpy(&pixel, fill + at, 4);
            pixel = (pixel & 0x00FFFFFFu) | uint32_t{keyed[i]} << 24;
            std::memcpy(out + at, &pixel, 4);
          }
          continue;
        }
      }
      for (int i = 0; i < count; ++i) {
        const ptrdiff_t at = ptrdiff_t{4} * (first + i);
        const T alpha = FinishKey<T>(run, keyed[i], fill + at + 3);
        out[at] = fill[at], out[at + 1] = fill[at + 1], out[at + 2] = fill[at + 2], out[at + 3] = alpha;
      }
    }
    return;
  }
  for (int i = 0; i < row.width; ++i) {
    const ptrdiff_t at = ptrdiff_t{4} * i;
    T alpha = 0, unused = 0;
    if (runs) {
      if constexpr (KeysRuns<Key, T>) {
        if (i % kRun == 0) KeyRgbaRun<T>(run, key, row, row_outside, i, std::min(kRun, row.width - i), keyed);
      }
      alpha = keyed[i % kRun];
    } else if (!row_outside && !(run.window_differs && !run.window.ContainsColumn(row.x + i))) {
      key(source + at, false, alpha, unused);
    }
    alpha = FinishKey<T>(run, alpha, fill + at + 3);

    T c[4];
    if (run.switches.show_matte) {
      T grey = alpha;
      if constexpr (std::is_same_v<T, uint8_t>) {
        if (run.video_mix) grey = VideoMatte(alpha);
      }
      c[0] = c[1] = c[2] = grey;
      c[3] = T(S::kUnity);
    } else if (back) {
      Wide a = alpha;
      if constexpr (!std::is_same_v<T, uint8_t>) {
        if (run.clamp_key) a = S::Limit(a);
      }
      const Wide ba = back[at + 3];
      for (int k = 0; k < 3; ++k) {
        if constexpr (std::is_same_v<T, uint8_t>) {
          c[k] = run.video_mix ? MixVideo<T>(fill[at + k], back[at + k], a, ba, premultiply, 16)
                               : MixPlain<T>(fill[at + k], back[at + k], a, ba, premultiply);
        } else {
          c[k] = MixPlain<T>(fill[at + k], back[at + k], a, ba, premultiply);
        }
      }
      c[3] = T(MixAlpha<KeyMath<T>>(a, ba));
    } else {
      c[0] = fill[at], c[1] = fill[at + 1], c[2] = fill[at + 2], c[3] = alpha;
    }

    if (row.mask || !all_channels) {
      const T d[4] = {dominant[at], dominant[at + 1], dominant[at + 2], dominant[at + 3]};
      if (row.mask) {
        const T m = row.mask.At<T>(i);
        for (int k = 0; k < 4; ++k) {
          if (m <= 0) {
            c[k] = d[k];
          } else if (m < S::kUnity) {
            c[k] = S::Store(Wide(d[k]) + S::Mul(Wide(c[k]) - d[k], m));
          }
        }
      }
      if (!all_channels) {
        for (int k = 0; k < 4; ++k) {
          if (!(run.channels >> k & 1)) c[k] = d[k];
        }
      }
    }
    std::copy_n(c, 4, out + at);
  }
}

}  // namespace kojx::key::chroma
