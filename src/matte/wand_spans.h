// The connected fill by tolerance: span after span, with a map of the pixels that it has seen.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "jx/base/geometry.h"
#include "jx/base/memory.h"
#include "jx/image/image_view.h"
#include "jx/pixel/luma.h"
#include "jx/pixel/sample_traits.h"

namespace kojx::matte {

/// Which pixels are selected, and what they are marked with.
template <class Sample, int kChannels>
struct Tolerance {
  static constexpr int kCompared = std::min(kChannels, 3);

  std::array<Sample, kCompared> seed;
  int distance;
  bool clears;
  bool is_soft;

  bool Matches(const Sample* pixel) const {
    for (int i = 0; i < kCompared; ++i) {
      if (std::abs(pixel[i] - seed[i]) > distance) return false;
    }
    return true;
  }

  Sample Mark(const Sample* pixel) const {
    if (clears) return 0;
    return Sample(koJXFormat<Sample>::kUnity - (is_soft ? std::abs(Gray(pixel) - Gray(seed.data())) : 0));
  }

  static Sample Gray(const Sample* pixel) {
    if constexpr (kChannels == 1) {
      return pixel[0];
    } else {
      return Luma601(pixel[0], pixel[1], pixel[2]);
    }
  }
};

/// Where a wand works. Everything is in input coordinates.
struct WandImages {
  koJXImageHelper input;
  koJXImageHelper output;
  koJXBbox2l region;  ///< Spans end at its sides. Beyond its rows they are one pixel wide, and are not written.
  unsigned mode;      ///< For the field bits.
};

/// Finds the pixels first, with all the memory that it takes, and only then writes them, so that a fill that cannot
/// have its memory writes nothing. Throws std::bad_alloc.
template <class Sample, int kChannels>
class Wand {
 public:
  Wand(const WandImages& images, const Tolerance<Sample, kChannels>& tolerance)
      : images_(images),
        tolerance_(tolerance),
        visited_(size_t(images.input.m_Width) * images.input.m_Height),
        found_(size_t(images.input.m_Height)) {}

  /// Finds the pixels connected to `seed`, writing nothing. Throws std::bad_alloc.
  void Find(koJXVector2l seed) {
    Span previous = {seed.y, 0, 0};
    for (pending_ = {seed}; !pending_.empty();) {
      const koJXVector2l start = pending_.back();
      pending_.pop_back();
      const Span span = FillSpan(start);
      for (const int y : {span.y + 1, span.y - 1}) {
        const bool came_from_there = y == previous.y && previous.left <= span.left && span.right <= previous.right;
        if (y >= 0 && y < images_.input.m_Height && !came_from_there) QueueRuns({y, span.left, span.right});
      }
      previous = span;
    }
  }

  /// Marks the pixels that Find found in the region, on the rows that the field bits leave. Takes no memory.
  void Write() {
    // In locals, which the stores into the output cannot be taken to change.
    const Tolerance<Sample, kChannels> tolerance = tolerance_;
    const int origin = images_.region.offset.x;
    for (int y = 0; y < int(found_.size()); ++y) {
      const auto [left, right, count] = found_[size_t(y)];
      if (left > right) continue;
      const Line line = LineAt(y);
      if (!line.out) continue;
      const uint8_t* const visited = line.visited;
      const Sample* const in = line.in;
      Sample* const out = line.out;
      // Without a branch on the map, whose pixels need not come in runs: the others keep their value.
      const auto write = [&](int x) {
        const Sample taken = Sample(0u - visited[x]), marked = tolerance.Mark(in + ptrdiff_t{x} * kChannels);
        Sample& pixel = out[x - origin];
        pixel = Sample((marked & taken) | (pixel & ~taken));
      };
      if (int64_t{count} * 8 > int64_t{right} - left) {
        for (int x = left; x <= right; ++x) write(x);
        continue;
      }
      // But on a row where Find took few of them, a block of pixels of which it took none is passed over, so that a
      // shape that is thin on a row costs little more than its pixels there.
      constexpr int kBlock = 64;
      const auto none_taken = [&](int x) {
        if (right - x < kBlock - 1) return false;
        uint64_t taken = 0;
        for (int i = 0; i < kBlock; i += 8) taken |= LoadUnaligned<uint64_t>(visited + x + i);
        return taken == 0;
      };
      for (int x = left; x <= right;) {
        if (none_taken(x)) {
          x += kBlock;
          continue;
        }
        int end = x + kBlock;
        while (end <= right && !none_taken(end)) end += kBlock;
        end = std::min(end, right + 1);
        for (; x < end; ++x) write(x);
      }
    }
  }

 private:
  struct Span {
    int y;
    int left;
    int right;  ///< Inclusive.
  };

  /// Where the pixels found in the region lie on one row, ends included, and how many they are; empty where none.
  struct Found {
    int left = INT_MAX;
    int right = INT_MIN;
    int count = 0;
  };

  /// One row of each image, from column 0 of the input and from the region's first column in the output.
  struct Line {
    int y;
    const Sample* in;
    uint8_t* visited;
    Sample* out;  ///< Null if the row is not written.

    const Sample* Pixel(int x) const { return in + ptrdiff_t{x} * kChannels; }
  };

  Line LineAt(int y) {
    const auto& [input, output, region, mode] = images_;
    const bool is_written =
        region.Contains(region.offset.x, y) && !koJXImageHelper::SkipLine(y + output.m_OffsetY, mode);
    return {y, input.template PixelAs<Sample>(0, y), &visited_[size_t(y) * input.m_Width],
            is_written ? output.template PixelAs<Sample>(region.offset.x, y) : nullptr};
  }

  /// Gives whether the pixel lies in the region, where Write marks it.
  bool Visit(const Line& line, int x) const {
    line.visited[x] = 1;
    return images_.region.Contains(x, line.y);
  }

  Span FillSpan(koJXVector2l start) {
    const Line line = LineAt(start.y);
    const auto extends_to = [&](int x) {
      return x >= 0 && x < images_.input.m_Width && tolerance_.Matches(line.Pixel(x)) && Visit(line, x);
    };
    Visit(line, start.x);
    Span span = {start.y, start.x, start.x};
    while (extends_to(span.right + 1)) ++span.right;
    while (extends_to(span.left - 1)) --span.left;
    // The span lies in the region but for a start beside it.
    const koJXBbox2l& region = images_.region;
    const int left = std::max(span.left, region.offset.x), right = std::min(span.right, int(region.EndX() - 1));
    if (left <= right && region.Contains(left, span.y)) {
      Found& found = found_[size_t(span.y)];
      found = {std::min(found.left, left), std::max(found.right, right), found.count + (right - left + 1)};
    }
    return span;
  }

  /// Queues the first pixel of each run of matching pixels within `span`.
  void QueueRuns(Span span) {
    const Line line = LineAt(span.y);
    bool in_run = false;
    for (int x = span.left; x <= span.right; ++x) {
      const bool matches = tolerance_.Matches(line.Pixel(x));
      if (matches && !in_run && !line.visited[x]) pending_.emplace_back(x, span.y);
      in_run = matches;
    }
  }

  WandImages images_;
  Tolerance<Sample, kChannels> tolerance_;
  std::vector<uint8_t> visited_;
  std::vector<koJXVector2l> pending_;
  std::vector<Found> found_;  ///< For each row of the input.
};

}  // namespace kojx::matte
