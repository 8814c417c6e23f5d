// A lattice far larger than the frame, drawn part by part into sieves, each part from its place in the random sequence.
// One of the crystal's parts, all of which crystal.cpp compiles as one.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "jx/maths/random.h"
#include "stylise/crystal/draw_interest.h"
#include "stylise/crystal/draw_screen.h"
#include "stylise/crystal/lattice.h"
#include "stylise/crystal/sieve.h"

namespace ZarnVexor {
namespace {

// The lattice rows that a part draws first, a window of kFirstRows of them for each row of pixels: in the middle of
// where a seed lies in that row of pixels and within its reach, so that it claims there with no distance of rows, and
// the highest of the part below the row's reach, where its last seed below the reach lies. Drawn in order alone, a
// lattice of many rows to each row of pixels reaches a row's own seeds only after those of the rows before, which were
// then nearer than anything that the row held, however far away, and passed every bound, and each window of rows below
// a reach passed all its draws that lay higher than every seed before it; drawn first, these give every row near seeds
// and its last seed below nearly at once, and the draws in order are held to them from the start. A seed that they
// offer is offered again in order, which changes nothing. Where they would be more than a sixteenth of the part, the
// windows are halved until they are not, since a few rows of seeds already give a row near ones; none where windows
// of one row would be more still. Sifting still costs more where the lattice holds tens of millions of seeds, since the
// first rows that each part draws offer every seed: 43 x 615 at a pixel aspect of 1.45e-4 and size 0.0042 took 0.75 s,
// 72 x 131 anti-aliased at 8.4e-4 and size 0.0036 0.85 s, and 200 x 200 anti-aliased at 0.001 and size 0.005 0.14 s
// (at a randomness of 0, 1.05, 1.25 and 0.37 s).
constexpr int64_t kFirstRows = 32;

// Runs of rows in an order that spreads them over the lattice, each step halving the gaps between those taken: the
// runs whose index, its bits reversed, comes first. Taken from the bottom up, runs for rows of pixels far above the
// seeds' reach still gave every row that they reached seeds nearer than what it held, seeds each of whose rows of
// pixels nearer to it then took all its pixels again, for each row drawn; spread out, a row's nearest rows of seeds
// close in on it in a few steps.
std::vector<LatticeRows> SpreadOut(const std::vector<LatticeRows>& runs) {
  int bits = 0;
  while ((size_t{1} << bits) < runs.size()) ++bits;
  std::vector<LatticeRows> spread;
  spread.reserve(runs.size());
  for (size_t k = 0; k < (size_t{1} << bits); ++k) {
    size_t reversed = 0;
    for (int bit = 0; bit < bits; ++bit) reversed |= (k >> bit & 1) << (bits - 1 - bit);
    if (reversed < runs.size()) spread.push_back(runs[reversed]);
  }
  return spread;
}
std::vector<LatticeRows> FirstWindows(const Lattice& lattice, const CommonInfo& info, const LatticeSize& size,
                                      const SeedSieve& sieve, const std::vector<LatticeRows>& part, int64_t window) {
  int64_t part_rows = 0;
  for (const LatticeRows& rows : part) part_rows += rows.end - rows.begin;
  const auto first_where = [&](const auto& holds) { return FirstReached(0, size.rows, holds); };
  // A seed at y from i to i + band lies in row i of pixels, and within its reach.
  const double band = std::min(sieve.HalfHeight(), 1.0);
  // The windows of `width` rows for every row of pixels, joined where they meet, and how many rows they hold.
  const auto gather = [&](int64_t width, std::vector<LatticeRows>& first) {
    std::vector<LatticeRows> windows;
    for (int i = 0; i < info.height; ++i) {
      const double middle = i + band / 2;
      const int64_t begin = first_where([&](int64_t row) { return lattice.RowY(row) >= middle; }) - width / 2;
      for (const LatticeRows& rows : part) {
        const int64_t from = std::max(begin, rows.begin), to = std::min(begin + width, rows.end);
        if (from < to) windows.push_back({from, to});
      }
      const int64_t above = first_where([&](int64_t row) { return RowSpan(lattice, row).low >= sieve.Split(i); });
      for (auto rows = part.rbegin(); rows != part.rend(); ++rows) {
        if (rows->begin >= above) continue;
        const int64_t to = std::min(rows->end, above);
        windows.push_back({std::max(rows->begin, to - width), to});
        break;
      }
    }
    std::sort(windows.begin(), windows.end(),
              [](const LatticeRows& a, const LatticeRows& b) { return a.begin < b.begin; });
    first.clear();
    int64_t first_rows = 0;
    for (const LatticeRows& rows : windows) {
      if (!first.empty() && rows.begin <= first.back().end) {
        first_rows += std::max<int64_t>(0, rows.end - first.back().end);
        first.back().end = std::max(first.back().end, rows.end);
      } else {
        first.push_back(rows);
        first_rows += rows.end - rows.begin;
      }
    }
    return first_rows;
  };
  std::vector<LatticeRows> first;
  for (int64_t width = window; width >= 1; width /= 2) {
    if (16 * gather(width, first) <= part_rows) return SpreadOut(first);
  }
  return {};
}

// Rows of more lattice points than this many times the frame's width and the rows that the sieve keeps together, which
// a part draws one by one where it has too few rows for a window of lanes, are screened a row at a time: readying the
// screen for a row costs about what the sieve's rows and the frame's columns do. Where every row of pixels draws
// alike the sieve keeps one row, and 43 x 8,000 at a pixel aspect of 1.1e-5 and size 0.0042, whose lattice rows of
// 119,000 points fell short of 16 times the frame's 8,043 rows and columns, offered every seed of them one by one.
// Offered one by one at a pixel aspect far below 1, nearly every seed of such a lattice reached the sieve, since each
// lies within reach of every row's pixels and as near to them as their holders, and only the screen's test of y tells
// apart the few that sort before a holder (43 x 615 at a pixel aspect of 1.45e-4 offered 57 million seeds of 59
// million).
constexpr double kScreenedRowColumns = 16;

// Draws the seeds of the lattice rows of `part` into its sieve, the generator moved on to each run of rows. Given the
// leap over a lane's draws, windows of rows are drawn on several lanes at once, as `path` says, and only the draws that
// their screen passes are tested further; `trying_rows` rows of pixels from the first can have their last seed below
// the reach claim.
void SiftPart(const Lattice& lattice, const CommonInfo& info, const LatticeSize& size, uint32_t seed,
              const std::vector<LatticeRows>& part, SeedSieve& sieve, const kojx::Xorshift32Leap* lane_leap,
              ScreenPath path, int trying_rows) {
  // The layout's arithmetic, with what it reads held here rather than read again after every offer.
  const Lattice here = lattice;
  DrawInterest draws(here);
  // A row's tests are made where its first draw reaches them: nothing that they read changes before.
  int64_t started = -1;
  const SeedSieve::Interest* interest = nullptr;
  // Without jitter every seed of a lattice row lies at its lattice point, at the row's y. One whose column of pixels is
  // that of a seed of its row offered before it, from a column to its left, sorts after that seed and has its
  // distances and its colour, so that it takes no pixel from it nor from any seed that it would take one from, and a
  // row of pixels that tries it in its place as the last seed below its reach draws the same: the cells are those
  // without it. At a pixel aspect far below 1 a lattice row holds thousands of seeds to each column of pixels, all
  // within the reach of every row of pixels and as near to its pixels as their holders, which no screen tells apart.
  struct Offered {
    int64_t row = -1, column = 0, pixel_column = 0;
  } last;
  const auto offer = [&](int64_t row, int64_t column, uint32_t p, uint32_t q) {
    if (row != started) {
      const Span span = RowSpan(here, row);
      interest = &sieve.RowInterest(span.low, span.high);
      draws.Start(row, size.columns[row % 2], *interest);
      started = row;
    }
    if (!draws.Worth(row, column, p, q)) return;
    const Seed drawn{here.SeedX(here.ColumnX(row, column), p), here.SeedY(here.RowY(row), q)};
    if (here.KeepsX(drawn.x, info) && here.KeepsY(drawn.y, info) && interest->Worth(drawn)) {
      const int64_t pixel_column = kojx::TruncSaturate<int64_t>(drawn.x);
      if (here.jitter == 0 && row == last.row && column > last.column && pixel_column == last.pixel_column) return;
      sieve.Offer(drawn, size.Draws(0, row) / 2 + uint64_t(column), interest->MayHold(drawn));
      last = {row, column, pixel_column};
    }
  };
  DrawScreen screen(here, info, size, trying_rows);
  std::array<std::vector<ScreenHit>, kMostScreenLanes> hits;
  std::vector<ScreenHit> row_hits;
  const size_t lanes = LanesOf(path);
  const int64_t window = int64_t(lanes) * kLaneRows;
  const auto state_at = [&](int64_t row) {
    CXNRandom<double> random;
    random.SetXorshift32Seed(seed);
    random.Discard(size.Draws(0, row));
    return random.GetXorshift32Seed();
  };
  const auto draw = [&](const std::vector<LatticeRows>& runs) {
    for (const LatticeRows& rows : runs) {
      uint32_t state = state_at(rows.begin);
      for (int64_t row = rows.begin; row < rows.end;) {
        if (lane_leap && rows.end - row >= window && screen.Start(sieve, row, row + window)) {
          ScreenStates states;
          states[0] = state;
          for (size_t lane = 1; lane < lanes; ++lane) states[lane] = (*lane_leap)(states[lane - 1]);
          for (std::vector<ScreenHit>& lane : hits) lane.clear();
          screen.Draw(path, row, states, hits);
          for (size_t lane = 0; lane < lanes; ++lane) {
            for (const ScreenHit& hit : hits[lane])
              offer(row + int64_t(lane) * kLaneRows + hit.row, hit.column, hit.p, hit.q);
          }
          state = states[lanes - 1];
          row += window;
          continue;
        }
        for (const int64_t end = std::min(rows.end, row + window); row < end; ++row) {
          if (lane_leap && double(size.columns[row % 2]) >= kScreenedRowColumns * (info.width + sieve.Rows()) &&
              screen.Start(sieve, row, row + 1)) {
            row_hits.clear();
            screen.DrawRow(row, state, row_hits);
            for (const ScreenHit& hit : row_hits) offer(row, hit.column, hit.p, hit.q);
            continue;
          }
          for (int64_t column = 0; column < size.columns[row % 2]; ++column) {
            state = kojx::Xorshift32Step(state);
            const uint32_t p = state >> 1;
            state = kojx::Xorshift32Step(state);
            offer(row, column, p, state >> 1);
          }
        }
      }
    }
  };
  draw(FirstWindows(here, info, size, sieve, part, kFirstRows));
  // Then the part itself, in blocks of a few windows spread out as the first windows are: where it has no first
  // windows, drawn from the bottom up it gave each row of pixels the seeds of each nearer row below it in turn, each
  // taking all its pixels again (an anti-aliased 1080p frame at a pixel aspect of 50, size 0.5 and a randomness of
  // 10^5 took 4.2 billion pixels for 8.3 million, and 82 s).
  const int64_t block = 4 * window;
  std::vector<LatticeRows> blocks;
  for (const LatticeRows& rows : part) {
    for (int64_t begin = rows.begin; begin < rows.end; begin += block) {
      blocks.push_back({begin, std::min(rows.end, begin + block)});
    }
  }
  draw(SpreadOut(blocks));
}

// How many rows of pixels, from the first, have a last seed below their reach that can claim in them. A row of pixels
// tries that seed, which the sieve must keep; elsewhere it lies in rows of the lattice too far above the row to claim
// in it, whatever its draws, as does any seed lower still that the row tries in its place.
int RowsClaimedFromBelow(const CommonInfo& info, int64_t reach, double aspect, int64_t claiming) {
  int rows = 0;
  for (int i = 0; i < info.height; ++i) {
    // The lowest row of pixels that the seed can lie in, and so the lowest y: seeds at y < 0 lie in row 0 above -1.
    const int64_t lowest = int64_t(i) - claiming;
    const double lowest_y = claiming == kEveryRow ? -HUGE_VAL : lowest >= 1 ? double(lowest) : double(lowest) - 1;
    // The bound as the cell pass computes it (CellPass::WindowOf); one that is not a number keeps the row.
    if (!(i - double(reach) * aspect <= lowest_y)) rows = i + 1;
  }
  return rows;
}

// Parts of the wanted rows with about as many seeds each, as many as the seeds to draw are worth, and no more than
// the sieves' memory allows.
std::vector<std::vector<LatticeRows>> SplitRows(const std::vector<LatticeRows>& wanted, const LatticeSize& size,
                                                const CommonInfo& info) {
  uint64_t draws = 0;
  int64_t rows = 0;
  for (const LatticeRows& run : wanted) draws += size.Draws(run.begin, run.end), rows += run.end - run.begin;
  const double pixels = double(info.width) * info.height;
  const int64_t count = std::clamp<int64_t>(int64_t(double(draws / 2) / (64 * pixels + 1048576)), 1, 32);
  const int64_t rows_per_part = std::max<int64_t>(1, (rows + count - 1) / count);
  std::vector<std::vector<LatticeRows>> parts(1);
  int64_t in_part = 0;
  for (LatticeRows run : wanted) {
    while (run.begin < run.end) {
      if (in_part == rows_per_part) parts.emplace_back(), in_part = 0;
      const int64_t end = std::min(run.end, run.begin + (rows_per_part - in_part));
      parts.back().push_back({run.begin, end});
      in_part += end - run.begin;
      run.begin = end;
    }
  }
  return parts;
}

}  // namespace
}  // namespace ZarnVexor
