/*
 * Builds a pyramid of per-channel minima and maxima over an 8-bit image and uses it to find the
 * smallest or largest interpolated value in a box with fractional edges. The constructor halves
 * the image level by level, while level 0 is read straight from the caller's buffer, which must
 * therefore outlive the pyramid and stay unchanged. GetImageRange clips the box, covers its whole
 * pixels with the largest aligned blocks that fit, then tests points along its border. Candidates
 * holds one query's running answers and lets it end early once the references are met.
 */
#include "min_max_pyramid.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "jx/base/rounding.h"
#include "reduce.h"

namespace kojx::correlate {

koJXImageMinMax::koJXImageMinMax(const uint8_t* base, int width, int height, int stride, int pitch, int channels)
    : base_(base), width_(width), height_(height), stride_(stride), pitch_(pitch), channels_(channels) {
  const int larger = std::max(width, height);
  if (larger < 1) return;
  // A cell of level k stands for 2^k pixels a side, and the top one is no wider than the larger
  // side: 640 has a log2 of 9.32, which gives levels 0 to 9 and top cells of 512, unless
  // kMostLevels is lower.
  levels_ = std::min(kMostLevels, FloorSaturate<int>(std::log2(double(larger))) + 1);
  widths_.assign(size_t(levels_), width);
  try {
    minima_.resize(size_t(levels_));
    maxima_.resize(size_t(levels_));
    int w = width, h = height;
    for (int k = 1; k < levels_; ++k) {
      // Rounding up keeps a cell for an odd last column or row: a width of 5 goes to 3, then to 2.
      const int next_w = (w + 1) / 2, next_h = (h + 1) / 2;
      minima_[size_t(k)].resize(size_t(next_w) * next_h * channels);
      maxima_[size_t(k)].resize(size_t(next_w) * next_h * channels);
      // The first reduction reads the caller's layout; later ones read the level just made, which
      // is packed without gaps.
      const bool from_base = k == 1;
      const int in_stride = from_base ? stride : channels, in_pitch = from_base ? pitch : w * channels;
      Reduce2x2<kojx::correlate::Minimum>(from_base ? base : minima_[size_t(k - 1)].data(), w, h, in_stride, in_pitch,
                                          channels, minima_[size_t(k)].data(), channels, next_w * channels);
      Reduce2x2<kojx::correlate::Maximum>(from_base ? base : maxima_[size_t(k - 1)].data(), w, h, in_stride, in_pitch,
                                          channels, maxima_[size_t(k)].data(), channels, next_w * channels);
      widths_[size_t(k)] = next_w;
      w = next_w, h = next_h;
    }
  } catch (const std::bad_alloc&) {
    // The base alone answers every query, only more slowly.
    minima_.clear();
    maxima_.clear();
    // With no levels, GetImageRange holds its highest level at 0, so At never indexes the cleared
    // vectors.
    levels_ = 0;
  }
}

int koJXImageMinMax::At(const std::vector<std::vector<uint8_t>>& levels, int level, int x, int y, int channel) const {
  if (level == 0) return base_[std::ptrdiff_t{y} * pitch_ + std::ptrdiff_t{x} * stride_ + channel];
  const size_t index = (size_t(y) * size_t(widths_[size_t(level)]) + size_t(x)) * size_t(channels_) + size_t(channel);
  return levels[size_t(level)][index];
}

namespace {

/// The open channels of a query and the rule by which each value may close one.
class Candidates {
 public:
  Candidates(RangeQuery& query, int channels) : query_(query), channels_(channels) {
    for (int c = 0; c < channels; ++c) open_[c] = true;
    remaining_ = channels;
  }
  // A copy would add its offers to the query a second time when destroyed.
  Candidates(const Candidates&) = delete;
  Candidates& operator=(const Candidates&) = delete;
  /// Adds the values offered to the query's count.
  ~Candidates() { query_.offers += offers_; }

  /// Sets each channel's answer without a test.
  template <class Value>
  void Start(Value value) {
    // A start value already past the reference leaves its channel open until a strictly better
    // value is offered.
    for (int c = 0; c < channels_; ++c) {
      const int v = value(c);
      (query_.search_minimum[c] ? query_.minimum[c] : query_.maximum[c]) = uint8_t(v);
    }
  }

  /// Offers each open channel its value; true once every channel is closed.
  template <class Value>
  bool Offer(Value value) {
    ++offers_;
    for (int c = 0; c < channels_; ++c) {
      if (!open_[c]) continue;
      const int v = value(c);
      if (query_.search_minimum[c]) {
        // With a reference of 40 and a minimum of 90, an offer of 60 is stored and the channel
        // stays open; 38 is stored and closes it, so a later 12 is ignored. A closed channel's
        // answer has met the reference but need not be the true extreme.
        if (v < query_.minimum[c]) {
          query_.minimum[c] = uint8_t(v);
          if (v <= query_.reference[c]) open_[c] = false, --remaining_;
        }
      } else if (v > query_.maximum[c]) {
        query_.maximum[c] = uint8_t(v);
        if (v >= query_.reference[c]) open_[c] = false, --remaining_;
      }
    }
    return remaining_ == 0;
  }

 private:
  RangeQuery& query_;
  int channels_;
  bool open_[4] = {};
  int remaining_ = 0;
  int64_t offers_ = 0;
};

/// The largest level, up to `most`, whose block starts at `position` and ends by `last`.
int AlignedLevel(int position, int last, int most) {
  // For position 4 and last 11, blocks of 2 and 4 fit, but 4 is no multiple of 8, so the level is
  // 2 and the block covers 4 to 7.
  int level = 0;
  while (level < most && position % (2 << level) == 0 && position + (2 << level) - 1 <= last) ++level;
  return level;
}

}  // namespace

int GetImageRange(const koJXImageMinMax& pyramid, double x0, double x1, double y0, double y1, RangeQuery& query) {
  const int width = pyramid.Width(), height = pyramid.Height(), channels = pyramid.Channels();
  const double x_low = std::max(x0, 0.0), x_high = std::min(x1, double(width - 1));
  const double y_low = std::max(y0, 0.0), y_high = std::min(y1, double(height - 1));
  // The negated test also turns away a NaN bound, which fails each comparison. The query's answers
  // are then left untouched.
  if (!(x_low <= x_high && y_low <= y_high)) return 0;

  // A box on the last column or row keeps the cell before it, at the weight of a whole pixel.
  const int i0 = std::min(TruncSaturate<int>(x_low), width - 2), i1 = std::min(width - 2, TruncSaturate<int>(x_high));
  const int j0 = std::min(TruncSaturate<int>(y_low), height - 2), j1 = std::min(height - 2, TruncSaturate<int>(y_high));
  const int p = Weight14(x_low - i0), q = Weight14(x_high - i1), r = Weight14(y_low - j0), s = Weight14(y_high - j1);
  const auto base = [&](int c) { return pyramid.Base(c); };

  // Within one cell the interpolation is linear along each axis, so the box's four corners hold
  // the extremes. This path neither tests the reference nor counts offers.
  if (i0 == i1 && j0 == j1) {
    for (int c = 0; c < channels; ++c) {
      const Samples8 plane = base(c);
      const int corners[4] = {plane.InCell(i0, j0, p, r), plane.InCell(i0, j0, q, r), plane.InCell(i0, j0, p, s),
                              plane.InCell(i0, j0, q, s)};
      if (query.search_minimum[c]) {
        query.minimum[c] = uint8_t(*std::min_element(corners, corners + 4));
      } else {
        query.maximum[c] = uint8_t(*std::max_element(corners, corners + 4));
      }
    }
    return 1;
  }

  Candidates candidates(query, channels);
  candidates.Start([&](int c) { return base(c).InCell(i0, j0, p, r); });

  // The whole pixels inside the box are columns i0 + 1 to i1 and rows j0 + 1 to j1; a box within
  // one row or column of cells has none.
  if (i0 < i1 && j0 < j1) {
    const int most = std::max(pyramid.Levels() - 1, 0);
    const auto block = [&](int level, int x, int y) {
      return candidates.Offer([&](int c) {
        return query.search_minimum[c] ? pyramid.Minimum(level, x, y, c) : pyramid.Maximum(level, x, y, c);
      });
    };
    for (int y = j0 + 1; y <= j1;) {
      const int row_level = AlignedLevel(y, j1, most);
      const int rows = 1 << row_level;
      if (row_level == 0) {
        for (int x = i0 + 1; x <= i1; ++x) {
          if (block(0, x, y)) return 1;
        }
      } else {
        for (int x = i0 + 1; x <= i1;) {
          // Capping at the strip's level keeps blocks from reaching below it. For rows 4 to 7 and
          // columns 3 to 9, column 3 takes four single pixels, columns 4 to 7 one block of 4, and
          // columns 8 to 9 two stacked blocks of 2: 7 offers for 28 pixels.
          const int column_level = AlignedLevel(x, i1, row_level);
          if (column_level > 0) {
            const int side = 1 << column_level;
            for (int row = y; row < y + rows; row += side) {
              if (block(column_level, x >> column_level, row >> column_level)) return 1;
            }
            x += side;
          } else {
            for (int row = y; row < y + rows; ++row) {
              if (block(0, x, row)) return 1;
            }
            x += 1;
          }
        }
      }
      y += rows;
    }
  }

  // Where the border crosses the grid lines, and the other three corners.
  const auto offer = [&](auto value) { return candidates.Offer(value); };
  // Along an edge the interpolated value can only turn at a grid line, so these crossings and the
  // corners complete the search.
  for (int x = i0 + 1; x <= i1; ++x) {
    if (offer([&](int c) { return Lerp14(base(c).At(x, j0), base(c).At(x, j0 + 1), r); })) return 1;
  }
  if (offer([&](int c) { return base(c).InCell(i1, j0, q, r); })) return 1;
  if (offer([&](int c) { return base(c).InCell(i0, j1, p, s); })) return 1;
  for (int x = i0 + 1; x <= i1; ++x) {
    if (offer([&](int c) { return Lerp14(base(c).At(x, j1), base(c).At(x, j1 + 1), s); })) return 1;
  }
  if (offer([&](int c) { return base(c).InCell(i1, j1, q, s); })) return 1;
  for (int y = j0 + 1; y <= j1; ++y) {
    if (offer([&](int c) { return Lerp14(base(c).At(i0, y), base(c).At(i0 + 1, y), p); })) return 1;
  }
  for (int y = j0 + 1; y <= j1; ++y) {
    if (offer([&](int c) { return Lerp14(base(c).At(i1, y), base(c).At(i1 + 1, y), q); })) return 1;
  }
  return 1;
}

}  // namespace kojx::correlate
