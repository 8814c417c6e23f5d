#include "measure.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "jx/base/error_codes.h"
#include "jx/base/globals.h"
#include "jx/pixel/sse2.h"
#include "measure_avx2.h"

namespace kojx::correlate {
namespace {

/// The least share of one side's squared deviations that the other side is held to.
constexpr double kContrastFloor = 0.111111;

bool Inside(const Plane& search, const Plane& target, int x, int y) {
  return x >= 0 && y >= 0 && int64_t{x} + target.width <= search.width && int64_t{y} + target.height <= search.height;
}

/// Adds the products of one row of `kChannels` channels. Row totals are whole numbers, so the order is free.
template <int kChannels>
void CrossRow(const uint8_t* search, int search_stride, const uint8_t* target, int target_stride, int width,
              uint64_t* totals) {
  uint64_t sum[kChannels] = {};
  for (int i = 0; i < width; ++i, search += search_stride, target += target_stride) {
    for (int c = 0; c < kChannels; ++c) sum[c] += uint32_t{search[c]} * target[c];
  }
  for (int c = 0; c < kChannels; ++c) totals[c] = sum[c];
}

template <int kChannels>
void CrossSums(const Plane& search, const Plane& target, int x, int y, ChannelSums* sums) {
  double st[kChannels] = {};
  for (int j = 0; j < target.height; ++j) {
    uint64_t row[kChannels];
    CrossRow<kChannels>(search.At(x, y + j), search.stride, target.At(0, j), target.stride, target.width, row);
    for (int c = 0; c < kChannels; ++c) st[c] += double(row[c]);
  }
  for (int c = 0; c < kChannels; ++c) sums[c].st = st[c];
}

/// Gathers the cross sums of the window at (x, y) into `sums`.
void CrossSums(const Plane& search, const Patch& patch, int x, int y, ChannelSums* sums) {
  switch (patch.channels) {
    case 1:
      return CrossSums<1>(search, patch.target, x, y, sums);
    case 2:
      return CrossSums<2>(search, patch.target, x, y, sums);
    case 3:
      return CrossSums<3>(search, patch.target, x, y, sums);
    default:
      return CrossSums<4>(search, patch.target, x, y, sums);
  }
}

/// Gathers every window sum over the unmasked pixels, and returns their count.
double MaskedSums(const Plane& search, const Patch& patch, int x, int y, ChannelSums* sums) {
  const int channels = patch.channels;
  for (int c = 0; c < channels; ++c) sums[c].s = sums[c].ss = sums[c].st = 0;
  uint64_t count = 0;
  for (int j = 0; j < patch.target.height; ++j) {
    uint64_t s[4] = {}, ss[4] = {}, st[4] = {};
    const uint8_t* in = search.At(x, y + j);
    const uint8_t* target = patch.target.At(0, j);
    const uint8_t* mask = patch.mask.At(0, j);
    for (int i = 0; i < patch.target.width; ++i) {
      if (mask[std::ptrdiff_t{i} * patch.mask.stride] == 0) continue;
      ++count;
      const uint8_t* sp = in + std::ptrdiff_t{i} * search.stride;
      const uint8_t* tp = target + std::ptrdiff_t{i} * patch.target.stride;
      for (int c = 0; c < channels; ++c) {
        s[c] += sp[c];
        ss[c] += uint32_t{sp[c]} * sp[c];
        st[c] += uint32_t{sp[c]} * tp[c];
      }
    }
    for (int c = 0; c < channels; ++c) {
      sums[c].s += double(s[c]);
      sums[c].ss += double(ss[c]);
      sums[c].st += double(st[c]);
    }
  }
  return double(count);
}

/// The sums of s and s^2 of each column of `columns` search pixels from x0, over the rows that have been added and not
/// taken away again.
class ColumnSums {
 public:
  ColumnSums(const Plane& search, int x0, int columns, int channels)
      : search_(search),
        x0_(x0),
        columns_(columns),
        channels_(channels),
        s_(size_t(columns) * channels),
        ss_(size_t(columns) * channels) {}

  void Add(int y) { Update(y, true); }
  /// Takes row `leaving` away and adds row `entering`.
  void Slide(int leaving, int entering) { Update(leaving, false), Update(entering, true); }

  double S(int column, int c) const { return double(s_[size_t(column) * channels_ + c]); }
  double SS(int column, int c) const { return double(ss_[size_t(column) * channels_ + c]); }

 private:
  void Update(int y, bool add) {
    const uint8_t* in = search_.At(x0_, y);
    for (int i = 0; i < columns_; ++i, in += search_.stride) {
      for (int c = 0; c < channels_; ++c) {
        const uint64_t value = in[c];
        uint64_t& s = s_[size_t(i) * channels_ + c];
        uint64_t& ss = ss_[size_t(i) * channels_ + c];
        if (add) {
          s += value, ss += value * value;
        } else {
          s -= value, ss -= value * value;
        }
      }
    }
  }

  const Plane& search_;
  int x0_;
  int columns_;
  int channels_;
  std::vector<uint64_t> s_;
  std::vector<uint64_t> ss_;
};

/// Each correlated channel of a block of search rows and of the target, apart: search samples as bytes, target samples
/// as 16-bit words, so that a row of cross products is one dot product.
class Planes {
 public:
  Planes(const Plane& search, const Patch& patch, int x0, int y0, int columns, int rows)
      : channels_(patch.channels), x0_(x0), y0_(y0), columns_(columns), rows_(rows), target_(patch.target) {
    search_.resize(size_t(channels_) * columns * rows);
    for (int c = 0; c < channels_; ++c) {
      for (int j = 0; j < rows; ++j) {
        const uint8_t* in = search.At(x0, y0 + j) + c;
        uint8_t* out = search_.data() + (size_t(c) * rows + j) * columns;
        for (int i = 0; i < columns; ++i, in += search.stride) out[i] = *in;
      }
    }
    const size_t target_pixels = size_t(target_.width) * target_.height;
    // The words start on a cache line, wherever the allocation lies, so that rows of a multiple of 16 of them split
    // no line in their loads.
    words_.resize(size_t(channels_) * target_pixels + kLine / sizeof(int16_t));
    first_word_ = (kLine - reinterpret_cast<uintptr_t>(words_.data()) % kLine) % kLine / sizeof(int16_t);
    for (int c = 0; c < channels_; ++c) {
      for (int j = 0; j < target_.height; ++j) {
        const uint8_t* in = target_.At(0, j) + c;
        int16_t* out = Words(c) + size_t(j) * target_.width;
        for (int i = 0; i < target_.width; ++i, in += target_.stride) out[i] = int16_t{*in};
      }
    }
  }

  /// The cross sums of the window at (x, y) of the search buffer, with AVX2 where `avx2` holds.
  void CrossSums(int x, int y, bool sse2, bool avx2, ChannelSums* sums) const {
    const int width = target_.width;
    const int vector_width = sse2 ? width & ~15 : 0;
    for (int c = 0; c < channels_; ++c) {
      const int16_t* words = Words(c);
      uint64_t total = 0;
      if (avx2 && vector_width > 0) {
        total = WindowDotAvx2(SearchRow(c, y - y0_) + (x - x0_), columns_, words, width, vector_width, target_.height);
      } else {
        // Each 32-bit lane gains at most 4 x 255^2 per 16 samples, so 32768 samples cannot overflow it: the lanes are
        // emptied into the total before a row that would take them past that, and a longer row goes in blocks of
        // 32768, emptied after each.
        constexpr int kBlock = 32768;
        __m128i lanes = _mm_setzero_si128();
        if (vector_width <= kBlock) {
          int pending = 0;
          for (int j = 0; j < target_.height; ++j) {
            if (pending + vector_width > kBlock) total += Flush(lanes), pending = 0;
            lanes = DotSse2(SearchRow(c, y - y0_ + j) + (x - x0_), words + size_t(j) * width, vector_width, lanes);
            pending += vector_width;
          }
        } else {
          for (int j = 0; j < target_.height; ++j) {
            const uint8_t* search = SearchRow(c, y - y0_ + j) + (x - x0_);
            const int16_t* row_words = words + size_t(j) * width;
            for (int from = 0; from < vector_width; from += kBlock) {
              lanes = DotSse2(search + from, row_words + from, std::min(vector_width - from, kBlock), lanes);
              total += Flush(lanes);
            }
          }
        }
        total += Flush(lanes);
      }
      for (int j = 0; j < target_.height && vector_width < width; ++j) {
        total += Dot(SearchRow(c, y - y0_ + j) + (x - x0_), words + size_t(j) * width, vector_width, width);
      }
      sums[c].st = double(total);
    }
  }

 private:
  static constexpr size_t kLine = 64;

  const uint8_t* SearchRow(int c, int j) const { return search_.data() + (size_t(c) * rows_ + j) * columns_; }
  int16_t* Words(int c) { return words_.data() + first_word_ + size_t(c) * target_.width * target_.height; }
  const int16_t* Words(int c) const { return words_.data() + first_word_ + size_t(c) * target_.width * target_.height; }

  static uint64_t Dot(const uint8_t* search, const int16_t* target, int from, int to) {
    uint64_t sum = 0;
    for (int i = from; i < to; ++i) sum += uint32_t(search[i]) * uint32_t(target[i]);
    return sum;
  }

  /// Adds the products of the first `width` samples, a multiple of 16, to the lanes.
  static __m128i DotSse2(const uint8_t* search, const int16_t* target, int width, __m128i lanes) {
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < width; i += 16) {
      const __m128i bytes = sse2::Load(search + i);
      lanes = _mm_add_epi32(lanes, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), sse2::Load(target + i)));
      lanes = _mm_add_epi32(lanes, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), sse2::Load(target + i + 8)));
    }
    return lanes;
  }

  /// The sum of the lanes, which it clears.
  static uint64_t Flush(__m128i& lanes) {
    alignas(16) uint32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
    lanes = _mm_setzero_si128();
    return uint64_t{parts[0]} + parts[1] + parts[2] + parts[3];
  }

  int channels_;
  int x0_;
  int y0_;
  int columns_;
  int rows_;
  Plane target_;
  std::vector<uint8_t> search_;
  std::vector<int16_t> words_;
  size_t first_word_ = 0;  ///< The place in `words_` of the first channel's first word.
};

}  // namespace

double Coefficient(const ChannelSums* sums, int channels, const double* weights, double pixels) {
  double weighted = 0;
  double weight_sum = 0;
  if (pixels > 0) {
    for (int c = 0; c < channels; ++c) {
      const ChannelSums& sum = sums[c];
      const double target = sum.tt - sum.t * sum.t / pixels;
      const double window = sum.ss - sum.s * sum.s / pixels;
      const double cross = sum.st - sum.s * sum.t / pixels;
      if (!(std::fabs(target / pixels) > 0.5 && std::fabs(window / pixels) > 0.5)) continue;
      const double held_window = std::max(window, kContrastFloor * target);
      const double held_target = std::max(target, kContrastFloor * held_window);
      weighted += weights[c] * cross / std::sqrt(held_window * held_target);
      weight_sum += weights[c];
    }
  }
  if (weight_sum == 0) return kNoMatch;
  return channels == 1 ? weighted : weighted / weight_sum;
}

bool IsFlatTarget(const ChannelSums* sums, int channels, const double* weights, double pixels) {
  for (int c = 0; c < channels; ++c) {
    if (weights[c] != 0 && pixels > 0 && !(std::fabs(sums[c].tt - sums[c].t * sums[c].t / pixels) < 0.5)) return false;
  }
  return true;
}

double SumTarget(const Patch& patch, ChannelSums* sums) {
  const int channels = patch.channels;
  for (int c = 0; c < channels; ++c) sums[c].t = sums[c].tt = 0;
  uint64_t count = 0;
  for (int j = 0; j < patch.target.height; ++j) {
    uint64_t t[4] = {}, tt[4] = {};
    const uint8_t* target = patch.target.At(0, j);
    const uint8_t* mask = patch.masked ? patch.mask.At(0, j) : nullptr;
    for (int i = 0; i < patch.target.width; ++i) {
      if (mask && mask[std::ptrdiff_t{i} * patch.mask.stride] == 0) continue;
      ++count;
      const uint8_t* tp = target + std::ptrdiff_t{i} * patch.target.stride;
      for (int c = 0; c < channels; ++c) {
        t[c] += tp[c];
        tt[c] += uint32_t{tp[c]} * tp[c];
      }
    }
    for (int c = 0; c < channels; ++c) {
      sums[c].t += double(t[c]);
      sums[c].tt += double(tt[c]);
    }
  }
  return double(count);
}

double CoefficientAt(const Plane& search, const Patch& patch, ChannelSums* sums, double pixels, int x, int y) {
  if (patch.channels < 1 || patch.channels > 4 || !Inside(search, patch.target, x, y)) return kNoMatch;
  if (patch.masked) {
    pixels = MaskedSums(search, patch, x, y, sums);
  } else {
    CrossSums(search, patch, x, y, sums);
  }
  return Coefficient(sums, patch.channels, patch.weights, pixels);
}

void CoefficientsOver(const Plane& search, const Patch& patch, int x0, int y0, int x1, int y1, const uint8_t* flags,
                      double* out, const RunSettings& threads) {
  const int64_t range_width = int64_t{x1} - x0 + 1;
  const auto flagged = [&](int x, int y) { return !flags || flags[(y - y0) * range_width + (x - x0)] != 0; };
  const auto at = [&](int x, int y) -> double& { return out[(y - y0) * range_width + (x - x0)]; };

  // Narrow the range to the box of the flagged positions.
  int nx0 = x0, ny0 = y0, nx1 = x1, ny1 = y1;
  if (flags) {
    nx0 = x1 + 1, ny0 = y1 + 1, nx1 = x0 - 1, ny1 = y0 - 1;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        if (!flagged(x, y)) continue;
        nx0 = std::min(nx0, x), nx1 = std::max(nx1, x);
        ny0 = std::min(ny0, y), ny1 = std::max(ny1, y);
      }
    }
    if (nx1 < nx0) return;
  }

  ChannelSums sums[4];
  const double pixels = SumTarget(patch, sums);
  const auto fill_no_match = [&] {
    for (int y = ny0; y <= ny1; ++y) {
      for (int x = nx0; x <= nx1; ++x) {
        if (flagged(x, y)) at(x, y) = kNoMatch;
      }
    }
  };
  if (IsFlatTarget(sums, patch.channels, patch.weights, pixels)) return fill_no_match();

  // The positions at which the target lies within the search buffer; the others match nothing.
  const int vx0 = std::max(nx0, 0);
  const int vy0 = std::max(ny0, 0);
  const int vx1 = int(std::min<int64_t>(nx1, int64_t{search.width} - patch.target.width));
  const int vy1 = int(std::min<int64_t>(ny1, int64_t{search.height} - patch.target.height));
  if (vx1 < nx1 || vy1 < ny1 || vx0 > nx0 || vy0 > ny0) fill_no_match();
  if (vx1 < vx0 || vy1 < vy0) return;

  // Each position is scored alone, so bands of rows of positions may run in parallel: the window sums are whole
  // numbers, which every band slides to the same values.
  const koJXBbox2l positions(vx0, vy0, vx1 - vx0 + 1, vy1 - vy0 + 1);
  RunStatus status;
  if (patch.masked) {
    status = WalkBands(threads, positions, [&](const koJXBbox2l& band) {
      ChannelSums window[4] = {sums[0], sums[1], sums[2], sums[3]};
      for (int y = band.offset.y; y < band.offset.y + band.size.y; ++y) {
        for (int x = vx0; x <= vx1; ++x) {
          if (flagged(x, y)) at(x, y) = CoefficientAt(search, patch, window, pixels, x, y);
        }
      }
    });
  } else {
    const int columns = vx1 - vx0 + patch.target.width;
    const Planes planes(search, patch, vx0, vy0, columns, vy1 - vy0 + patch.target.height);
    const bool avx2 = patch.sse2 && UseAvx2();
    status = WalkBands(threads, positions, [&](const koJXBbox2l& band) {
      const int channels = patch.channels;
      ChannelSums window[4] = {sums[0], sums[1], sums[2], sums[3]};
      ColumnSums column(search, vx0, columns, channels);
      for (int j = 0; j < patch.target.height; ++j) column.Add(band.offset.y + j);
      for (int y = band.offset.y; y < band.offset.y + band.size.y; ++y) {
        if (y > band.offset.y) column.Slide(y - 1, y - 1 + patch.target.height);
        double window_s[4] = {}, window_ss[4] = {};
        for (int i = 0; i < patch.target.width; ++i) {
          for (int c = 0; c < channels; ++c) window_s[c] += column.S(i, c), window_ss[c] += column.SS(i, c);
        }
        for (int x = vx0; x <= vx1; ++x) {
          if (x > vx0) {
            const int entering = x - vx0 + patch.target.width - 1, leaving = x - vx0 - 1;
            for (int c = 0; c < channels; ++c) {
              window_s[c] += column.S(entering, c) - column.S(leaving, c);
              window_ss[c] += column.SS(entering, c) - column.SS(leaving, c);
            }
          }
          if (!flagged(x, y)) continue;
          for (int c = 0; c < channels; ++c) window[c].s = window_s[c], window[c].ss = window_ss[c];
          planes.CrossSums(x, y, patch.sse2, avx2, window);
          at(x, y) = Coefficient(window, channels, patch.weights, pixels);
        }
      }
    });
  }
  if (status.error == oxelErrOutOfMemory) throw std::bad_alloc();
}

}  // namespace kojx::correlate
