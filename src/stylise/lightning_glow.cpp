#include "stylise/lightning_glow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "jx/base/globals.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/maths/random.h"
#include "jx/pixel/sse2.h"
#include "stylise/frame_access.h"
#include "stylise/lightning_glow_avx2.h"
#include "stylise/lightning_glow_sse2.h"

namespace kojx::stylise {

namespace {

using ZarnVexor::segment;

// The jittered grid of a supersampled core: 6 by 6 over the pixel.
constexpr int kGrid = 6;
// The offsets i - 0.3 of the grid, and the jitter's span, as single-precision constants.
constexpr double kGridOffsets[kGrid] = {-0.3f, 0.7f, 1.7f, 2.7f, 3.7f, 4.7f};
constexpr double kJitter = 0.6f;
// The grid's samples in the order they are taken, the pixel's own (0, 0) left out.
struct GridOrder {
  double x[kGrid * kGrid - 1], y[kGrid * kGrid - 1];
  constexpr GridOrder() : x(), y() {
    int k = 0;
    for (int i = 0; i < kGrid; ++i) {
      for (int j = 0; j < kGrid; ++j) {
        if (i == 0 && j == 0) continue;
        x[k] = kGridOffsets[i];
        y[k] = kGridOffsets[j];
        ++k;
      }
    }
  }
};
constexpr GridOrder kGridOrder;

struct Profiles {
  const double* falloff;

  // exp(-v) in steps of 1/256, for 0 <= v < 4; 0 elsewhere.
  double At(double v) const { return v >= 0 && v < 4 ? falloff[TruncSaturate<int32_t>(v * 256)] : 0; }

  double Core(const segment& piece, double distance) const {
    const double ratio = distance / piece.width;
    return piece.intensity * At(ratio * ratio * ratio);
  }
  double Glow(const segment& piece, double distance, double glow_width) const {
    const double ratio = distance / glow_width;
    return piece.glow * At(ratio * ratio);
  }
};

// One past a bound, which may already be the largest.
int64_t OnePast(double bound) {
  const int64_t whole = TruncSaturate<int64_t>(bound);
  return whole < INT64_MAX ? whole + 1 : whole;
}

// The square of the distance of (x, y) from the segment, its end points included. Before the start or beyond the
// end the clamped position along it is known without dividing.
double SquaredDistance(const segment& piece, double x, double y) {
  const double dx = piece.end.x - piece.start.x, dy = piece.end.y - piece.start.y;
  const double px = x - piece.start.x, py = y - piece.start.y;
  const double along = dx * px + dy * py, length_squared = dx * dx + dy * dy;
  double t;
  if (!(length_squared > 0 && length_squared < INFINITY)) {
    t = Clamp(along / length_squared, 0.0, 1.0);
  } else if (along <= 0) {
    t = 0.0;
  } else if (along >= length_squared) {
    t = 1.0;
  } else {
    t = Clamp(along / length_squared, 0.0, 1.0);
  }
  const double ex = px - t * dx, ey = py - t * dy;
  return ex * ex + ey * ey;
}

double Distance(const segment& piece, double x, double y) { return std::sqrt(SquaredDistance(piece, x, y)); }

// The least square whose root is `radius` or more: a distance whose square is at least this is not below `radius`.
double SquareOfAtLeast(double radius) {
  if (!(radius > 0)) return -INFINITY;
  if (radius < 1e-150) return radius;
  double square = radius * radius;
  while (std::sqrt(square) < radius) square = std::nextafter(square, INFINITY);
  return square;
}

constexpr int kSamples = kGrid * kGrid - 1;

// Adds the core at the first points of the jittered grid to `sum`, four at a time, in the grid's order, and gives the
// first point left: each lane takes the steps of a pair's.
JX_AVX2 int SupersampledFours(const segment& piece, const SegmentLanes& lanes, const Profiles& profiles,
                              const uint32_t* draws, int64_t x, int y, double& sum) {
  const __m256d column = _mm256_set1_pd(double(x)), row = _mm256_set1_pd(double(y));
  const __m256d spread = _mm256_set1_pd(kJitter), largest = _mm256_set1_pd(2147483647);
  const __m256d grid = _mm256_set1_pd(kGrid), width = _mm256_set1_pd(piece.width);
  int k = 0;
  for (; k + 4 <= kSamples; k += 4) {
    double jitter_x[4], jitter_y[4];
    for (int lane = 0; lane < 4; ++lane) {
      jitter_x[lane] = draws[2 * (k + lane)];
      jitter_y[lane] = draws[2 * (k + lane) + 1];
    }
    const __m256d u1 = _mm256_div_pd(_mm256_mul_pd(_mm256_loadu_pd(jitter_x), spread), largest);
    const __m256d u2 = _mm256_div_pd(_mm256_mul_pd(_mm256_loadu_pd(jitter_y), spread), largest);
    const __m256d sample_x =
        _mm256_add_pd(column, _mm256_div_pd(_mm256_add_pd(_mm256_loadu_pd(kGridOrder.x + k), u1), grid));
    const __m256d sample_y =
        _mm256_add_pd(row, _mm256_div_pd(_mm256_add_pd(_mm256_loadu_pd(kGridOrder.y + k), u2), grid));
    const __m256d ratio = _mm256_div_pd(_mm256_sqrt_pd(avx2::SquaredDistances(lanes, sample_x, sample_y)), width);
    double cubes[4];
    _mm256_storeu_pd(cubes, _mm256_mul_pd(_mm256_mul_pd(ratio, ratio), ratio));
    for (const double cube : cubes) sum += piece.intensity * profiles.At(cube);
  }
  return k;
}

// The mean of a fine core over the pixel: its centre's `value` and the other points of the jittered grid, four or two
// at a time, added in the grid's order. `draws` holds the jitter of the points, x then y for each.
double Supersampled(const segment& piece, const SegmentLanes& lanes, const Profiles& profiles, const uint32_t* draws,
                    int64_t x, int y, double value, bool fours) {
  const __m128d column = _mm_set1_pd(double(x)), row = _mm_set1_pd(double(y));
  const __m128d spread = _mm_set1_pd(kJitter), largest = _mm_set1_pd(2147483647), grid = _mm_set1_pd(kGrid);
  const __m128d width = _mm_set1_pd(piece.width);
  double sum = value;
  int k = fours ? SupersampledFours(piece, lanes, profiles, draws, x, y, sum) : 0;
  for (; k + 1 < kSamples; k += 2) {
    const double first_x = draws[2 * k], first_y = draws[2 * k + 1];
    const double second_x = draws[2 * k + 2], second_y = draws[2 * k + 3];
    const __m128d u1 = _mm_div_pd(_mm_mul_pd(_mm_set_pd(second_x, first_x), spread), largest);
    const __m128d u2 = _mm_div_pd(_mm_mul_pd(_mm_set_pd(second_y, first_y), spread), largest);
    const __m128d sample_x = _mm_add_pd(column, _mm_div_pd(_mm_add_pd(_mm_loadu_pd(kGridOrder.x + k), u1), grid));
    const __m128d sample_y = _mm_add_pd(row, _mm_div_pd(_mm_add_pd(_mm_loadu_pd(kGridOrder.y + k), u2), grid));
    const __m128d ratio = _mm_div_pd(_mm_sqrt_pd(SquaredDistances(lanes, sample_x, sample_y)), width);
    alignas(16) double cubes[2];
    _mm_store_pd(cubes, _mm_mul_pd(_mm_mul_pd(ratio, ratio), ratio));
    sum += piece.intensity * profiles.At(cubes[0]);
    sum += piece.intensity * profiles.At(cubes[1]);
  }
  for (; k < kSamples; ++k) {
    const double u1 = draws[2 * k] * kJitter / 2147483647;
    const double u2 = draws[2 * k + 1] * kJitter / 2147483647;
    const double sample_x = double(x) + (kGridOrder.x[k] + u1) / kGrid;
    const double sample_y = double(y) + (kGridOrder.y[k] + u2) / kGrid;
    sum += profiles.Core(piece, Distance(piece, sample_x, sample_y));
  }
  return sum / (kGrid * kGrid);
}

// The least distance of a pixel from a fine core at which none of the points of its jittered grid can be in the core.
// The points lie within 0.05 to 0.884 of the pixel on each axis, so within 1.25 of it, and a core gives nothing where
// the cube of the ratio to its width is 4 or more, beyond 1.5874 widths. The margins cover the rounding of the
// distances for coordinates below a million; larger ones, a width that is not positive and an intensity that is not
// finite, which makes a zero NaN, never pass.
double QuietFrom(const segment& piece, double y) {
  constexpr double kLargest = 1e6;
  for (const double value : {piece.start.x, piece.start.y, piece.end.x, piece.end.y, y}) {
    if (!(std::abs(value) < kLargest)) return INFINITY;
  }
  if (!(piece.width > 0 && piece.width < 4) || !std::isfinite(piece.intensity)) return INFINITY;
  return 1.26 + 1.59 * piece.width;
}

// Narrows [begin, end] to the columns of row y that can lie within `radius` of the segment, with two pixels to spare
// for rounding. Coordinates too large for that margin to cover leave the columns as they are.
void NarrowToReach(const segment& piece, double y, double radius, int64_t& begin, int64_t& end) {
  constexpr double kLargest = 1e9;
  const double margin = radius + 2;
  for (const double value : {piece.start.x, piece.start.y, piece.end.x, piece.end.y, y, margin}) {
    if (!(std::abs(value) < kLargest)) return;
  }
  const double dx = piece.end.x - piece.start.x, dy = piece.end.y - piece.start.y;
  double low = 0, high = 1;
  if (dy != 0) {
    const double first = (y - margin - piece.start.y) / dy, second = (y + margin - piece.start.y) / dy;
    low = std::max(low, std::min(first, second));
    high = std::min(high, std::max(first, second));
    if (low > high) {
      begin = end + 1;
      return;
    }
  } else if (std::abs(piece.start.y - y) > margin) {
    begin = end + 1;
    return;
  }
  const double from = piece.start.x + low * dx, to = piece.start.x + high * dx;
  begin = std::max(begin, FloorSaturate<int64_t>(std::min(from, to) - margin));
  end = std::min(end, CeilSaturate<int64_t>(std::max(from, to) + margin));
}

}  // namespace

RowJitter::RowJitter(uint32_t* storage, uint32_t seed, int first_row) : draws_(storage) {
  for (int lane = 0; lane < kLanes; ++lane) {
    seeds_[lane] = seed * 2654435761u + uint32_t(first_row + lane);
    CXNRandom<double> generator;
    generator.SetXorshift32Seed(seeds_[lane]);
    states_[lane] = generator.GetXorshift32Seed();
  }
}

void RowJitter::StartRow(int lane) {
  lane_ = lane;
  taken_ = 0;
  alone_started_ = false;
}

const uint32_t* RowJitter::Take(int count, uint32_t* spare) {
  while (taken_ + count > filled_ && filled_ < kHeld) Fill();
  const uint32_t* run = draws_ + size_t(lane_) * kHeld;
  if (taken_ + count <= filled_) {
    taken_ += count;
    return run + (taken_ - count);
  }
  // Past what is held the row goes on alone, from the start of its sequence.
  const int from_held = std::max(0, filled_ - taken_);
  std::copy_n(run + std::min(taken_, filled_), from_held, spare);
  if (!alone_started_) {
    alone_.SetXorshift32Seed(seeds_[lane_]);
    for (int i = 0; i < kHeld; ++i) alone_.GetBits31();
    alone_started_ = true;
  }
  for (int i = from_held; i < count; ++i) spare[i] = alone_.GetBits31();
  taken_ += count;
  return spare;
}

void RowJitter::Skip(int count) {
  if (taken_ + count <= filled_) {
    taken_ += count;
    return;
  }
  uint32_t passed[kChunk];
  for (; count > 0; count -= std::min(count, kChunk)) Take(std::min(count, kChunk), passed);
}

namespace {

// Four steps of four lanes, one vector a step, as four vectors of a lane each, its four steps in order.
void Transpose(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i ab_low = _mm_unpacklo_epi32(a, b), ab_high = _mm_unpackhi_epi32(a, b);
  const __m128i cd_low = _mm_unpacklo_epi32(c, d), cd_high = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab_low, cd_low);
  b = _mm_unpackhi_epi64(ab_low, cd_low);
  c = _mm_unpacklo_epi64(ab_high, cd_high);
  d = _mm_unpackhi_epi64(ab_high, cd_high);
}

// The generator's step: a left shift by 13, a right shift by 17 and a left shift by 5, each folded in by exclusive
// or, in four lanes.
__m128i Step(__m128i state) {
  state = _mm_xor_si128(state, _mm_slli_epi32(state, 13));
  state = _mm_xor_si128(state, _mm_srli_epi32(state, 17));
  return _mm_xor_si128(state, _mm_slli_epi32(state, 5));
}

}  // namespace

// Four steps at a time of two sets of four lanes, the 31 bits of each draw stored in its lane's run.
void RowJitter::Fill() {
  __m128i low = kojx::sse2::Load(states_);
  __m128i high = kojx::sse2::Load(states_ + 4);
  for (int n = filled_; n < filled_ + kChunk; n += 4) {
    __m128i low_steps[4], high_steps[4];
    for (int step = 0; step < 4; ++step) {
      low = Step(low);
      high = Step(high);
      low_steps[step] = _mm_srli_epi32(low, 1);
      high_steps[step] = _mm_srli_epi32(high, 1);
    }
    Transpose(low_steps[0], low_steps[1], low_steps[2], low_steps[3]);
    Transpose(high_steps[0], high_steps[1], high_steps[2], high_steps[3]);
    for (int lane = 0; lane < 4; ++lane) {
      kojx::sse2::Store(draws_ + size_t(lane) * kHeld + n, low_steps[lane]);
      kojx::sse2::Store(draws_ + size_t(lane + 4) * kHeld + n, high_steps[lane]);
    }
  }
  kojx::sse2::Store(states_, low);
  kojx::sse2::Store(states_ + 4, high);
  filled_ += kChunk;
}

namespace {

struct GlowRows {
  ZarnVexor::CommonInfo& common;
  const ZarnVexor::LightningInfo& info;
  const Bolt& bolt;
  unsigned char* source;
  unsigned char* output;
  bool avx2;
  const int64_t* reached_rows;  ///< Each segment's first and last row that its glow may reach, or null.

  /// The first and last row that a segment's glow may reach.
  static int64_t FirstReached(const segment& piece, double reach) {
    return TruncSaturate<int64_t>(std::min(piece.start.y, piece.end.y) - reach);
  }
  static int64_t LastReached(const segment& piece, double reach) {
    return OnePast(std::max(piece.start.y, piece.end.y) + reach);
  }
  static bool Reaches(const segment& piece, double reach, int y) {
    return y >= FirstReached(piece, reach) && y <= LastReached(piece, reach);
  }

  // `span` holds three runs of `stride` doubles, at least three more than the width, and `columns` the width.
  void Row(int y, double* core, double* glow, double* span, int32_t* columns, int64_t stride, RowJitter& jitter) const {
    const int width = common.width;
    std::fill_n(core, width, 0.0);
    std::fill_n(glow, width, 0.0);
    const Profiles profiles{bolt.falloff};
    const double reach = 2 * info.glowWidth;
    const bool supersample = info.mode == 2;
    for (int s = 0; s < bolt.count; ++s) {
      const segment& piece = bolt.segments[s];
      if (reached_rows) {
        if (y < reached_rows[2 * s] || y > reached_rows[2 * s + 1]) continue;
      } else if (!Reaches(piece, reach, y)) {
        continue;
      }
      const double left = std::min(piece.start.x, piece.end.x), right = std::max(piece.start.x, piece.end.x);
      const int64_t wide_begin = std::max<int64_t>(0, TruncSaturate<int64_t>(left - reach));
      const int64_t wide_end = std::min<int64_t>(common.maxX, OnePast(right + reach));
      int64_t begin = wide_begin, end = wide_end;
      NarrowToReach(piece, double(y), std::max(reach, std::max(2 * piece.width, 3.0)), begin, end);
      const double length_squared = (piece.end.x - piece.start.x) * (piece.end.x - piece.start.x) +
                                    (piece.end.y - piece.start.y) * (piece.end.y - piece.start.y);
      if (begin > end || length_squared == 0) continue;
      const bool fine = supersample && piece.width < 4;
      // A copy: the sums are doubles as well, and a store to them would otherwise reload the segment every pixel.
      const segment local = piece;
      // Pixels this far from the segment are neither in its glow nor in its core.
      const double far =
          std::max(SquareOfAtLeast(reach), std::max(SquareOfAtLeast(2 * local.width), SquareOfAtLeast(3)));
      const SegmentLanes lanes(local);
      const __m128d row = _mm_set1_pd(double(y));
      // One pixel, from the square of its distance and, when it is near enough to be drawn, the distance and the
      // square of its ratio to the glow width.
      // The glow and the core are summed apart, so that the glows of a span may go four at a time while the cores,
      // which draw the jitter in turn, go one by one.
      const auto draw_glow = [&](int64_t x, double squared, double distance, double glow_ratio_squared) {
        if (squared >= far) return;
        if (distance < reach) glow[x] += local.glow * profiles.At(glow_ratio_squared);
      };
      const double quiet_from = fine ? QuietFrom(local, double(y)) : INFINITY;
      const auto draw_core = [&](int64_t x, double squared, double distance) {
        if (squared >= far) return;
        if (distance < 2 * local.width || distance < 3) {
          double value = profiles.Core(local, distance);
          if (fine && distance >= quiet_from) {
            // Every point of the grid adds a zero, which leaves the sum as it is; the draws are passed over.
            jitter.Skip(2 * kSamples);
            value /= kGrid * kGrid;
          } else if (fine) {
            uint32_t spare[2 * kSamples];
            value = Supersampled(local, lanes, profiles, jitter.Take(2 * kSamples, spare), x, y, value, avx2);
          }
          core[x] += value;
        }
      };
      // First the distances of the whole span, two or four at a time and without branches, then the pixels they reach.
      const __m128d glow_width = _mm_set1_pd(info.glowWidth);
      const int64_t count = end - begin + 1;
      double* squares = span;
      double* distances = span + stride;
      double* ratios = span + 2 * stride;
      if (avx2) {
        avx2::SpanDistances(lanes, begin, y, info.glowWidth, count, squares, distances, ratios);
      } else {
        for (int64_t i = 0; i < count; i += 2) {
          const double x = double(begin + i);
          const __m128d squared = SquaredDistances(lanes, _mm_set_pd(x + 1, x), row);
          const __m128d distance = _mm_sqrt_pd(squared);
          const __m128d ratio = _mm_div_pd(distance, glow_width);
          _mm_storeu_pd(squares + i, squared);
          _mm_storeu_pd(distances + i, distance);
          _mm_storeu_pd(ratios + i, _mm_mul_pd(ratio, ratio));
        }
      }
      const int64_t glows_done =
          avx2 ? avx2::GlowSpan(squares, distances, ratios, count, far, reach, local.glow, bolt.falloff, glow + begin)
               : 0;
      for (int64_t i = glows_done; i < count; ++i) draw_glow(begin + i, squares[i], distances[i], ratios[i]);
      if (avx2) {
        const int64_t found = avx2::CoreColumns(squares, distances, count, far, 2 * local.width, columns);
        for (int64_t k = 0; k < found; ++k) {
          const int64_t i = columns[k];
          draw_core(begin + i, squares[i], distances[i]);
        }
      } else {
        for (int64_t i = 0; i < count; ++i) draw_core(begin + i, squares[i], distances[i]);
      }
    }
    int x =
        avx2 ? avx2::LightRow(info, core, glow, PixelAt(source, width, 0, y), PixelAt(output, width, 0, y), width) : 0;
    for (; x < width; ++x) {
      const double cover_core = core[x] <= 0 ? 0 : std::min(1.0, core[x]);
      const double glow_sum = glow[x] * 0.125;
      const double cover_glow = glow_sum <= 0 ? 0 : std::min(1.0, glow_sum);
      const double red = std::min(1.0, info.coreRed * cover_core + info.glowRed * cover_glow);
      const double green = std::min(1.0, info.coreGreen * cover_core + info.glowGreen * cover_glow);
      const double blue = std::min(1.0, info.coreBlue * cover_core + info.glowBlue * cover_glow);
      const double cover = std::min(1.0, cover_core + cover_glow);
      const Rgb in = ReadRgb(source, width, x, y);
      WriteOpaque(output, width, x, y,
                  {ClampedByte(in.red * (1 - cover) + red * cover * 255),
                   ClampedByte(in.green * (1 - cover) + green * cover * 255),
                   ClampedByte(in.blue * (1 - cover) + blue * cover * 255)});
    }
  }
};

}  // namespace

int RenderGlow(ZarnVexor::CommonInfo& common, const ZarnVexor::LightningInfo& info, const Bolt& bolt,
               unsigned char* source, unsigned char* output) {
  // The rows that each segment reaches, found once rather than on every row; without memory for them each row finds
  // them itself.
  const double reach = 2 * info.glowWidth;
  AlignedBuffer<int64_t> reached_rows(2, std::max(bolt.count, 0));
  if (reached_rows) {
    for (int s = 0; s < bolt.count; ++s) {
      reached_rows[2 * s] = GlowRows::FirstReached(bolt.segments[s], reach);
      reached_rows[2 * s + 1] = GlowRows::LastReached(bolt.segments[s], reach);
    }
  }
  const GlowRows rows_of{
      common, info, bolt, source, output, UseSse2() && UseAvx2(), reached_rows ? reached_rows.data() : nullptr};
  std::atomic<int> result{ZarnVexor::kResultOk};
  RunRows(0, common.height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const RowRange& rows) {
    const int64_t stride = int64_t{common.width} + 4;
    AlignedBuffer<double> core(common.width), glow(common.width), span(3, stride);
    AlignedBuffer<int32_t> columns(common.width);
    AlignedBuffer<uint32_t> draws(RowJitter::kStorage);
    if (!core || !glow || !span || !columns || !draws) {
      result.store(ZarnVexor::kResultNoRowBuffer, std::memory_order_relaxed);
      return;
    }
    for (int first = rows.begin(); first < rows.end(); first += RowJitter::kLanes) {
      RowJitter jitter(draws.data(), bolt.seed, first);
      for (int y = first; y < std::min(rows.end(), first + RowJitter::kLanes); ++y) {
        jitter.StartRow(y - first);
        rows_of.Row(y, core.data(), glow.data(), span.data(), columns.data(), stride, jitter);
      }
    }
  });
  return result.load();
}

}  // namespace kojx::stylise
