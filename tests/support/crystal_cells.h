// The crystal's cells as the plain walk draws them, for tests that hold the crystal's search for the nearest seed to
// it: every lattice point laid out, and every candidate of a row's vertical reach tried on every column of its
// horizontal reach.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jx/base/rounding.h"
#include "jx/maths/random.h"
#include "jx/stylise/crystal.h"

namespace jxtest {

/// About how many steps the plain walk takes for `info` (a record made by Init, or one whose inverse pixel aspect the
/// host set) and `params`: the lattice points that it lays out, and for each row the candidates of its reach, each
/// tried on the columns of its own. Cells under half a pixel, which copy the source, take none.
inline double PlainCrystalWork(const ZarnVexor::CommonInfo& info, const ZarnVexor::CrystalInfo& params) {
  const double s = info.width * 0.001 * params.size, u = 0.04 * params.randomness, m = info.invPixelAspect;
  if ((s < 0.5 && s * m < 0.5) || !(s * m > 0) || !(s > 0)) return 0;
  const double reach = kojx::TruncSaturate<int32_t>(1 + (1 + u) * s);
  const double columns = info.maxX / (2 * s) + 3, points = (info.maxY / (s * m) + 3) * columns;
  const double candidates = std::min(points, (2 * std::max(reach, 0.0) / s + 3) * columns);
  return points + info.height * candidates * std::clamp(2 * reach + 1, 1.0, double(info.width));
}

/// Draws into the frame buffer `cells` (see stylise_frame.h), which holds what the output held before, the cells of
/// the frame buffer `source` without anti-aliasing. A pixel that no seed reaches keeps its bytes.
inline void PlainCrystalCells(const unsigned char* source, unsigned char* cells, ZarnVexor::CommonInfo info,
                              const ZarnVexor::CrystalInfo& params) {
  const double s = info.width * 0.001 * params.size, u = 0.04 * params.randomness, m = info.invPixelAspect;
  const int64_t reach = kojx::TruncSaturate<int32_t>(1 + (1 + u) * s);
  const double keep = 2 * double(reach);
  CXNRandom<double> random;
  // The seed's integer part, held at the ends of int64_t, and its low 32 bits.
  random.SetXorshift32Seed(kojx::Wrap<uint32_t>(kojx::TruncSaturate<int64_t>(params.seed)));
  std::vector<std::array<double, 2>> seeds;
  for (int64_t row = 0;; ++row) {
    const double y0 = double(row - 1) * (s * m);
    if (!(y0 <= info.maxY + s * m)) break;
    for (int64_t column = 0;; ++column) {
      const double x0 = (row % 2 == 0 ? 0 : -s) + double(column) * (2 * s);
      if (!(x0 < info.maxX + s)) break;
      const double p = random.GetBits31(), q = random.GetBits31();
      const double x = x0 + (p / 2147483647 - 0.5) * u * s, y = y0 + (q / 2147483647 - 0.5) * u * s * m;
      if (x >= -keep && x <= info.maxX + keep && y >= -m * keep && y <= info.maxY + m * keep) seeds.push_back({x, y});
    }
  }
  std::stable_sort(seeds.begin(), seeds.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
  if (seeds.empty()) return;
  // The last seed whose y lies below `limit`, or the first when none does.
  const auto last_below = [&](double limit) {
    const auto above =
        std::partition_point(seeds.begin(), seeds.end(), [&](const auto& seed) { return seed[1] < limit; });
    return above == seeds.begin() ? size_t{0} : size_t(above - seeds.begin()) - 1;
  };
  const auto pixel = [&](auto* base, int64_t x, int64_t y) { return base + 4 * (y * info.width + x); };
  for (int i = 0; i < info.height; ++i) {
    std::vector<int64_t> nearest(size_t(info.width), 0x40000000);
    const size_t first = last_below(i - double(reach) * m), last = last_below(i + double(reach) * m);
    for (size_t k = first; k <= last; ++k) {
      const int64_t sx = kojx::TruncSaturate<int64_t>(seeds[k][0]), sy = kojx::TruncSaturate<int64_t>(seeds[k][1]);
      // A seed beyond 2^63 rows below the frame is measured with the difference that the 64-bit subtraction gives.
      const double dy = double(int64_t(uint64_t(i) - uint64_t(sy)));
      const int64_t base = kojx::TruncSaturate<int64_t>(info.pixelAspect * info.pixelAspect * dy * dy);
      // Such a seed comes nearer to no pixel than it starts, and its distances would overflow.
      if (base >= 0x40000000) continue;
      int x = int(std::clamp<int64_t>(sx, 0, info.maxX)), y = int(std::clamp<int64_t>(sy, 0, info.maxY));
      ZarnVexor::reflectEdgePixels(x, y, info, false, false);
      const unsigned char* const color = pixel(source, std::clamp(x, 0, info.maxX), std::clamp(y, 0, info.maxY));
      for (int64_t c = std::max<int64_t>(0, sx - reach); c <= std::min<int64_t>(sx + reach, info.maxX); ++c) {
        const int64_t distance = base + (c - sx) * (c - sx);
        if (distance < nearest[size_t(c)]) {
          nearest[size_t(c)] = distance;
          std::memcpy(pixel(cells, c, i), color, 4);
        }
      }
    }
  }
}

}  // namespace jxtest
