// The screen of draws: the seeds of a window of lattice rows drawn on several lanes at once, and only the draws that
// can give a seed worth an offer passed on. One of the crystal's parts, all of which crystal.cpp compiles as one.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "jx/maths/random.h"
#include "jx/pixel/avx2.h"
#include "jx/pixel/sse2.h"
#include "stylise/crystal/draw_interest.h"
#include "stylise/crystal/lattice.h"
#include "stylise/crystal/sieve.h"

namespace ZarnVexor {
namespace {

// The lanes of a screen, two vectors of four, or of eight with AVX2, or eight drawn in turn on the scalar path, and the
// lattice rows that each draws in a window: an even number, so that the rows of every lane have the same parity at
// each step. Where a pixel aspect far above 1 and a randomness far above 100 leave every seed of the lattice a
// candidate somewhere, every seed is drawn so: a few tenths of a second of processor time for the 2^28 of the largest
// lattice, and up to a second on the scalar path.
constexpr size_t kScreenLanes = 8;
constexpr size_t kMostScreenLanes = 16;
constexpr int64_t kLaneRows = 8;
using ScreenStates = std::array<uint32_t, kMostScreenLanes>;

// How a screen draws its lanes, and how many it has.
enum class ScreenPath { kOneByOne, kSse2, kAvx2 };
constexpr size_t LanesOf(ScreenPath path) { return path == ScreenPath::kAvx2 ? kMostScreenLanes : kScreenLanes; }

// A draw that a screen passed: the seed's row, counted from its lane's first, its column and its two draws.
struct ScreenHit {
  int32_t row;
  int32_t column;
  uint32_t p;
  uint32_t q;
};

// The draws of a window of lattice rows that can give a seed worth an offer, whatever the row of the window, for a test
// of several lanes at once: for each column, the draws p that put x where a seed can come nearer to a pixel of the
// rows of pixels that the window's seeds reach than what the pixel holds, those that put it where it can come as near,
// together with the draws q that put y no higher than what those rows hold, and the draws q that put y where it can be
// the first seed of all, or the last below the reach of a row of pixels in which such a seed can claim. Once every
// pixel of a row holds a seed at its own place, only a seed that sorts before the holder can still take it. The
// sieve's bounds only narrow as seeds are offered (a pixel's holder gives way only to one nearer, or as near and
// sorted before it), so what the screen passes holds all that the exact tests of each row pass then, but for draws
// that could only note a last seed below the reach of a row where it claims nothing, as no seed lower than it can.
// Its tests are of the draws' ranks (Lattice::RankFlip), which rise with x and y whichever way the jitter moves them.
class DrawScreen {
 public:
  DrawScreen(const Lattice& lattice, const CommonInfo& info, const LatticeSize& size, int trying_rows)
      : lattice_(lattice), flip_(lattice.RankFlip()), max_x_(info.maxX), size_(size), trying_rows_(trying_rows) {
    // Only a seed that the layout keeps can be noted: the draws p that keep x, for each column.
    const double low = -lattice_.keep, high = std::nextafter(double(max_x_) + lattice_.keep, HUGE_VAL);
    widest_kept_ = XTests(low, high, kept_);
  }

  // Readies the screen for the lattice rows [begin, end). False where it would pass so many draws that they are
  // better tested one by one.
  bool Start(SeedSieve& sieve, int64_t begin, int64_t end) {
    const Span first = RowSpan(lattice_, begin), last = RowSpan(lattice_, end - 1);
    const int64_t top = kojx::TruncSaturate<int64_t>(first.low), bottom = kojx::TruncSaturate<int64_t>(last.high);
    // The seeds of the window claim only in the rows of pixels whose reach holds them.
    const std::array<int64_t, 5> reached = {top, bottom, sieve.FromRow(first.low), sieve.SlotOf(last.high),
                                            int64_t(sieve.KeptCount())};
    if (reached != reached_) {
      reached_ = reached;
      bounds_ = sieve.BoundsOf(top, RowsFrom(bottom, 1), reached[2], reached[3]);
    }
    // A seed that comes only as near to a pixel as what it holds must sort before its holder: y at or below the
    // highest holder's, at the window's first row, where a draw reaches it latest. Where no draw of the window can,
    // only the columns where a seed comes nearer pass; where every draw can, or where the test of y would spare few
    // offers for what it costs each draw, so do those where it comes as near.
    const auto x_tests = [&](int64_t beyond, XTestSet& set) {
      if (beyond == set.beyond) return;
      set.beyond = beyond;
      const double left = beyond >= 0 ? -double(beyond + 1) : HUGE_VAL;
      const double right = beyond >= 0 ? double(max_x_) + double(beyond + 1) : -HUGE_VAL;
      // left < x < right: x reaches the next value after left, and not right.
      set.widest = XTests(std::nextafter(left, HUGE_VAL), right, set.tests);
    };
    x_tests(bounds_.as_near, as_near_);
    nearer_only_ = false;
    by_rank_ = false;
    uint64_t by_rank = 0;
    if (bounds_.nearer != bounds_.as_near) {
      const DrawRange as_near_y = DrawRange::Of(0, FirstReaching(begin, std::nextafter(bounds_.highest_y, HUGE_VAL)));
      x_tests(bounds_.nearer, nearer_columns_);
      const double as_near_passed = double(as_near_.widest), nearer_passed = double(nearer_columns_.widest);
      const double ranked_passed = nearer_passed + as_near_passed * (double(as_near_y.size) / (kLastDraw + 1));
      by_rank_ = as_near_y.size > 0 && as_near_y.size <= uint32_t(kLastDraw) &&
                 as_near_passed - ranked_passed > (kLastDraw + 1) / kRankedSaving;
      nearer_only_ = as_near_y.size == 0 || by_rank_;
      if (by_rank_) {
        as_near_y_ = Test::Of(as_near_y);
        by_rank = std::min(as_near_y.size, as_near_.widest);
      }
    }
    const uint64_t widest = Near().widest;
    if (widest + by_rank > kMostDraws) return false;
    // y at or below the first seed's, at the window's first row, where a draw reaches it latest.
    const DrawRange first_seed = DrawRange::Of(0, FirstReaching(begin, std::nextafter(sieve.FirstY(), HUGE_VAL)));
    uint64_t by_y = first_seed.size;
    // What passes by x, and by y among the draws that keep x.
    const auto passed = [&] { return widest + by_rank + std::min<uint64_t>(by_y, widest_kept_); };
    if (passed() > kMostDraws) return false;
    first_seed_ = Test::Of(first_seed);
    by_y_ = first_seed.size > 0;
    // For each slot of the window's rows: y from what a seed must reach to take the place of the last below the
    // reach, at the window's last row, to the top of the slot, at its first. No seed of the window lies below the
    // slot of its lowest y.
    const int first_slot = sieve.SlotOf(first.low), window_slot = sieve.SlotOf(last.high);
    const int last_slot = std::min(window_slot, trying_rows_ - 1);
    below_count_ = 0;
    for (int slot = first_slot; slot <= last_slot; ++slot) {
      const double low = std::max(slot > 0 ? sieve.Split(slot - 1) : -HUGE_VAL, sieve.Held(slot));
      const double high = slot < window_slot ? sieve.Split(slot) : HUGE_VAL;
      if (!(low < high)) continue;
      const DrawRange below = DrawRange::Of(FirstReaching(end - 1, low), FirstReaching(begin, high));
      if (below.size == 0) continue;
      by_y += below.size;
      if (passed() > kMostDraws || below_count_ == kScreenSlots) return false;
      below_[size_t(below_count_++)] = Test::Of(below);
      by_y_ = true;
    }
    return true;
  }

  // Draws the seeds of the one lattice row `row` from `state`, column after column, and notes in order the draws that
  // pass, for a screen readied for that row alone; `state` ends at the row's last draw. A part with fewer rows than a
  // window of lanes draws its rows so, where its rows hold many columns.
  void DrawRow(int64_t row, uint32_t& state, std::vector<ScreenHit>& hits) const {
    const auto by = [&]<bool kByY, bool kByRank> {
      const auto parity = size_t(row % 2);
      const std::vector<Test>& near = Near().tests[parity];
      const std::vector<Test>& kept = kept_[parity];
      const std::vector<Test>& as_near = as_near_.tests[parity];
      uint32_t at = state;
      for (size_t column = 0; column < near.size(); ++column) {
        const uint32_t p_state = kojx::Xorshift32Step(at);
        at = kojx::Xorshift32Step(p_state);
        const uint32_t p = (p_state >> 1) ^ flip_, q = (at >> 1) ^ flip_;
        bool worth = near[column].range.Holds(p);
        if constexpr (kByY) {
          bool by_y = first_seed_.range.Holds(q);
          for (int slot = 0; slot < below_count_; ++slot) by_y |= below_[size_t(slot)].range.Holds(q);
          worth |= by_y & kept[column].range.Holds(p);
        }
        if constexpr (kByRank) worth |= as_near_y_.range.Holds(q) & as_near[column].range.Holds(p);
        if (worth) [[unlikely]]
          hits.push_back({0, int32_t(column), p ^ flip_, q ^ flip_});
      }
      state = at;
    };
    if (by_y_) {
      by_rank_ ? by.template operator()<true, true>() : by.template operator()<true, false>();
    } else {
      by_rank_ ? by.template operator()<false, true>() : by.template operator()<false, false>();
    }
  }

  // Draws the seeds of the lattice rows from `begin`, kLaneRows in each of LanesOf(path) lanes, the lanes one after
  // the other: each lane's generator starts at its first draw and ends at its last. Notes the draws that pass, each
  // lane's in order.
  void Draw(ScreenPath path, int64_t begin, ScreenStates& states,
            std::array<std::vector<ScreenHit>, kMostScreenLanes>& hits) const {
    const auto by = [&]<bool kByY, bool kByRank> {
      if (path == ScreenPath::kAvx2) {
        DrawLanesAvx2<kByY, kByRank>(begin, states, hits);
      } else if (path == ScreenPath::kSse2) {
        DrawVectors<Sse2Lanes, kByY, kByRank>(begin, states, hits);
      } else {
        DrawLanesOneByOne<kByY, kByRank>(begin, states, hits);
      }
    };
    if (by_y_) {
      by_rank_ ? by.template operator()<true, true>() : by.template operator()<true, false>();
    } else {
      by_rank_ ? by.template operator()<false, true>() : by.template operator()<false, false>();
    }
  }

 private:
  // A range, and as two vectors: its first draw, and its size with the sign bit flipped, for a signed comparison.
  struct Test {
    __m128i begin;
    __m128i size;
    DrawRange range;
    static Test Of(DrawRange range) {
      return {_mm_set1_epi32(int32_t(range.begin)), _mm_set1_epi32(int32_t(range.size ^ 0x80000000u)), range};
    }
    // Whether draw - begin < size, as whole numbers without sign.
    __m128i Holds(__m128i draws) const {
      return _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(draws, begin), _mm_set1_epi32(INT32_MIN)), size);
    }
  };

  // The lanes without vectors of our own: each step is a loop over every lane, without a branch, on a copy of the
  // states, which the compiler takes four lanes at a time. It would unroll the loops of eight lanes and then draw each
  // lane on its own, in twice the time, so they stay loops.
  template <bool kByY, bool kByRank>
  void DrawLanesOneByOne(int64_t begin, ScreenStates& states,
                         std::array<std::vector<ScreenHit>, kMostScreenLanes>& hits) const {
    using Lanes = std::array<uint32_t, kScreenLanes>;
    const auto holds = [](const Test& test, const Lanes& draws, Lanes& passed) {
#pragma GCC unroll 1
      for (size_t lane = 0; lane < kScreenLanes; ++lane) passed[lane] |= uint32_t(test.range.Holds(draws[lane]));
    };
    Lanes state;
    std::copy_n(states.begin(), kScreenLanes, state.begin());
    for (int64_t row = 0; row < kLaneRows; ++row) {
      const std::vector<Test>& near = Near().tests[size_t((begin + row) % 2)];
      const std::vector<Test>& kept = kept_[size_t((begin + row) % 2)];
      const std::vector<Test>& as_near = as_near_.tests[size_t((begin + row) % 2)];
      for (size_t column = 0; column < near.size(); ++column) {
        Lanes p, q, worth = {};
#pragma GCC unroll 1
        for (size_t lane = 0; lane < kScreenLanes; ++lane) {
          const uint32_t p_state = kojx::Xorshift32Step(state[lane]);
          state[lane] = kojx::Xorshift32Step(p_state);
          p[lane] = (p_state >> 1) ^ flip_;
          q[lane] = (state[lane] >> 1) ^ flip_;
        }
        holds(near[column], p, worth);
        if constexpr (kByY) {
          Lanes by_y = {}, keeps_x = {};
          holds(first_seed_, q, by_y);
          for (int slot = 0; slot < below_count_; ++slot) holds(below_[size_t(slot)], q, by_y);
          holds(kept[column], p, keeps_x);
          for (size_t lane = 0; lane < kScreenLanes; ++lane) worth[lane] |= by_y[lane] & keeps_x[lane];
        }
        if constexpr (kByRank) {
          Lanes lower = {}, as_near_x = {};
          holds(as_near_y_, q, lower);
          holds(as_near[column], p, as_near_x);
          for (size_t lane = 0; lane < kScreenLanes; ++lane) worth[lane] |= lower[lane] & as_near_x[lane];
        }
        uint32_t any = 0;
        for (const uint32_t lane : worth) any |= lane;
        if (any == 0) [[likely]]
          continue;
        for (size_t lane = 0; lane < kScreenLanes; ++lane) {
          if (worth[lane] != 0) {
            hits[lane].push_back({int32_t(row), int32_t(column), p[lane] ^ flip_, q[lane] ^ flip_});
          }
        }
      }
    }
    std::copy_n(state.begin(), kScreenLanes, states.begin());
  }

  // The lanes of a screen as two vectors, of four lanes each or, with AVX2, eight. Each operation works in place, so
  // that no vector of AVX2 passes through the shared loop below by value.
  struct Sse2Lanes {
    using Vector = __m128i;
    static constexpr size_t kWidth = 4;
    static void Load(Vector& lanes, const uint32_t* from) { lanes = kojx::sse2::Load(from); }
    static void Store(uint32_t* to, const Vector& lanes) { kojx::sse2::Store(to, lanes); }
    // What the generator does in a step.
    static void Step(Vector& state) {
      state = _mm_xor_si128(state, _mm_slli_epi32(state, 13));
      state = _mm_xor_si128(state, _mm_srli_epi32(state, 17));
      state = _mm_xor_si128(state, _mm_slli_epi32(state, 5));
    }
    // The ranks of the draws that the states give.
    static void Draws(const Vector& state, const Vector& flip, Vector& draws) {
      draws = _mm_xor_si128(_mm_srli_epi32(state, 1), flip);
    }
    static void Splat(uint32_t word, Vector& lanes) { lanes = _mm_set1_epi32(int32_t(word)); }
    // `passed` with the lanes whose draws the test holds added, or, with kNarrow, with only those kept.
    template <bool kNarrow = false>
    static void Pass(const Test& test, const Vector& draws, Vector& passed) {
      const Vector holds = test.Holds(draws);
      passed = kNarrow ? _mm_and_si128(passed, holds) : _mm_or_si128(passed, holds);
    }
    static void Add(const Vector& lanes, Vector& into) { into = _mm_or_si128(into, lanes); }
    static int Mask(const Vector& lanes) { return _mm_movemask_ps(_mm_castsi128_ps(lanes)); }
    static void Leave() {}
  };
  struct Avx2Lanes {
    using Vector = __m256i;
    static constexpr size_t kWidth = 8;
    JX_AVX2 static void Load(Vector& lanes, const uint32_t* from) { lanes = kojx::avx2::Load(from); }
    JX_AVX2 static void Store(uint32_t* to, const Vector& lanes) { kojx::avx2::Store(to, lanes); }
    JX_AVX2 static void Step(Vector& state) {
      state = _mm256_xor_si256(state, _mm256_slli_epi32(state, 13));
      state = _mm256_xor_si256(state, _mm256_srli_epi32(state, 17));
      state = _mm256_xor_si256(state, _mm256_slli_epi32(state, 5));
    }
    JX_AVX2 static void Draws(const Vector& state, const Vector& flip, Vector& draws) {
      draws = _mm256_xor_si256(_mm256_srli_epi32(state, 1), flip);
    }
    JX_AVX2 static void Splat(uint32_t word, Vector& lanes) { lanes = _mm256_set1_epi32(int32_t(word)); }
    template <bool kNarrow = false>
    JX_AVX2 static void Pass(const Test& test, const Vector& draws, Vector& passed) {
      const __m256i shifted = _mm256_sub_epi32(draws, _mm256_broadcastsi128_si256(test.begin));
      const __m256i holds = _mm256_cmpgt_epi32(_mm256_broadcastsi128_si256(test.size),
                                               _mm256_xor_si256(shifted, _mm256_set1_epi32(INT32_MIN)));
      passed = kNarrow ? _mm256_and_si256(passed, holds) : _mm256_or_si256(passed, holds);
    }
    JX_AVX2 static void Add(const Vector& lanes, Vector& into) { into = _mm256_or_si256(into, lanes); }
    JX_AVX2 static int Mask(const Vector& lanes) { return _mm256_movemask_ps(_mm256_castsi256_ps(lanes)); }
    JX_AVX2 static void Leave() { kojx::avx2::LeaveAvx(); }
  };

  // The lanes two vectors at a time, low and high, as `Lanes` makes them.
  template <class Lanes, bool kByY, bool kByRank>
  [[gnu::always_inline]] void DrawVectors(int64_t begin, ScreenStates& states,
                                          std::array<std::vector<ScreenHit>, kMostScreenLanes>& hits) const {
    static_assert(kLaneRows % 2 == 0 && 2 * Sse2Lanes::kWidth == kScreenLanes &&
                  2 * Avx2Lanes::kWidth == kMostScreenLanes);
    using Vector = typename Lanes::Vector;
    constexpr size_t kWidth = Lanes::kWidth;
    Vector low, high, flip;
    Lanes::Splat(flip_, flip);
    Lanes::Load(low, states.data());
    Lanes::Load(high, states.data() + kWidth);
    for (int64_t row = 0; row < kLaneRows; ++row) {
      const std::vector<Test>& near = Near().tests[size_t((begin + row) % 2)];
      const std::vector<Test>& kept = kept_[size_t((begin + row) % 2)];
      const std::vector<Test>& as_near = as_near_.tests[size_t((begin + row) % 2)];
      for (size_t column = 0; column < near.size(); ++column) {
        Vector p_low = low, p_high = high;
        Lanes::Step(p_low);
        Lanes::Step(p_high);
        low = p_low;
        high = p_high;
        Lanes::Step(low);
        Lanes::Step(high);
        Vector x_low, x_high, worth_low = Vector{}, worth_high = Vector{};
        Lanes::Draws(p_low, flip, x_low);
        Lanes::Draws(p_high, flip, x_high);
        Lanes::Pass(near[column], x_low, worth_low);
        Lanes::Pass(near[column], x_high, worth_high);
        if constexpr (kByY) {
          Vector q_low, q_high, y_low = Vector{}, y_high = Vector{};
          Lanes::Draws(low, flip, q_low);
          Lanes::Draws(high, flip, q_high);
          Lanes::Pass(first_seed_, q_low, y_low);
          Lanes::Pass(first_seed_, q_high, y_high);
          for (int slot = 0; slot < below_count_; ++slot) {
            Lanes::Pass(below_[size_t(slot)], q_low, y_low);
            Lanes::Pass(below_[size_t(slot)], q_high, y_high);
          }
          Lanes::template Pass<true>(kept[column], x_low, y_low);
          Lanes::template Pass<true>(kept[column], x_high, y_high);
          Lanes::Add(y_low, worth_low);
          Lanes::Add(y_high, worth_high);
        }
        if constexpr (kByRank) {
          Vector q_low, q_high, lower_low = Vector{}, lower_high = Vector{};
          Lanes::Draws(low, flip, q_low);
          Lanes::Draws(high, flip, q_high);
          Lanes::Pass(as_near_y_, q_low, lower_low);
          Lanes::Pass(as_near_y_, q_high, lower_high);
          Lanes::template Pass<true>(as_near[column], x_low, lower_low);
          Lanes::template Pass<true>(as_near[column], x_high, lower_high);
          Lanes::Add(lower_low, worth_low);
          Lanes::Add(lower_high, worth_high);
        }
        const int lanes = Lanes::Mask(worth_low) | Lanes::Mask(worth_high) << kWidth;
        if (lanes == 0) [[likely]]
          continue;
        ScreenStates p, q;
        Lanes::Store(p.data(), p_low);
        Lanes::Store(p.data() + kWidth, p_high);
        Lanes::Store(q.data(), low);
        Lanes::Store(q.data() + kWidth, high);
        NoteHits(lanes, 2 * kWidth, p, q, row, column, hits);
      }
    }
    Lanes::Store(states.data(), low);
    Lanes::Store(states.data() + kWidth, high);
    Lanes::Leave();
  }
  template <bool kByY, bool kByRank>
  JX_AVX2 void DrawLanesAvx2(int64_t begin, ScreenStates& states,
                             std::array<std::vector<ScreenHit>, kMostScreenLanes>& hits) const {
    DrawVectors<Avx2Lanes, kByY, kByRank>(begin, states, hits);
  }

  // Notes a hit at (row, column) for each of the first `count` lanes whose bit `lanes` sets, with the draws that the
  // states before the seed's x draw and after its y draw give.
  static void NoteHits(int lanes, size_t count, const ScreenStates& p, const ScreenStates& q, int64_t row,
                       size_t column, std::array<std::vector<ScreenHit>, kMostScreenLanes>& hits) {
    for (size_t lane = 0; lane < count; ++lane) {
      if ((lanes >> lane & 1) != 0) hits[lane].push_back({int32_t(row), int32_t(column), p[lane] >> 1, q[lane] >> 1});
    }
  }

  int64_t FirstReaching(int64_t row, double target) const { return FirstDrawPuttingY(lattice_, row, target); }

  // The tests of the draws p that put x from `low` on and below `high`, for each column of either parity; the most
  // draws that one passes.
  uint32_t XTests(double low, double high, std::array<std::vector<Test>, 2>& tests) const {
    uint32_t widest = 0;
    for (const int64_t parity : {0, 1}) {
      std::vector<Test>& of_parity = tests[size_t(parity)];
      of_parity.resize(size_t(size_.columns[size_t(parity)]));
      for (size_t column = 0; column < of_parity.size(); ++column) {
        const DrawRange range = DrawsPuttingX(lattice_, parity, int64_t(column), low, high);
        widest = std::max(widest, range.size);
        of_parity[column] = Test::Of(range);
      }
    }
    return widest;
  }

  // Where a window's draws would pass more often than this, of 2^31, by x or by y, they are tested one by one.
  static constexpr uint64_t kMostDraws = uint64_t{1} << 28;

  const Lattice lattice_;
  const uint32_t flip_;
  const int64_t max_x_;
  const LatticeSize size_;
  const int trying_rows_;
  // The rows of pixels that the last window's seeds reach, the seeds kept when it began, and how far beyond the frame
  // they can lie; the columns that this lets through.
  std::array<int64_t, 5> reached_ = {0, -1, 0, 0, -1};
  SeedSieve::Bounds bounds_ = {-1, -1, -HUGE_VAL};
  // The tests of x for the columns where a seed can come nearer to a pixel than what it holds, and for those where it
  // can come as near; those whose seeds pass by x alone, and whether the columns where a seed comes only as near pass
  // where y passes as_near_y_ too.
  struct XTestSet {
    int64_t beyond = std::numeric_limits<int64_t>::min();
    uint32_t widest = 0;
    std::array<std::vector<Test>, 2> tests;
  };
  XTestSet nearer_columns_;
  XTestSet as_near_;
  bool nearer_only_ = false;
  bool by_rank_ = false;
  const XTestSet& Near() const { return nearer_only_ ? nearer_columns_ : as_near_; }
  Test as_near_y_{};
  // A test of y is made where it spares more than this share of a window's draws an offer.
  static constexpr double kRankedSaving = 512;
  uint32_t widest_kept_ = 0;
  std::array<std::vector<Test>, 2> kept_;
  Test first_seed_{};
  // At most kScreenSlots slots, each tested on its own: together they would pass every draw between them.
  static constexpr int kScreenSlots = 8;
  std::array<Test, kScreenSlots> below_{};
  int below_count_ = 0;
  bool by_y_ = false;
};

}  // namespace
}  // namespace ZarnVexor
