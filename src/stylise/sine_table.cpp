/*
 * Looks sines and cosines up in one shared table that holds a full turn in 1024 steps and is
 * filled under a lock by the first lookup. The fast lookups take the nearest entry; the others
 * interpolate linearly between two neighbours. Each public lookup calls EnsureSinTable first,
 * because the helpers index the table without checking that it is filled.
 */
#include "jx/stylise/sine_table.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "jx/base/rounding.h"

namespace ZarnVexor {

// Entry 1024 closes the turn, so that interpolation from entry 1023 can read i + 1 without a
// second wrap.
double g_adfSinTable[1025];
oxelLock g_oLock;

namespace {

std::atomic<bool> s_bSinTabInitialized{false};

constexpr double kStep = 0.006135923151542565;            // 2 pi / 1024
constexpr double kEntriesPerRadian = 162.97466172610083;  // 1024 / (2 pi)
// The cosine is the sine a quarter turn ahead: 1024 / 4 entries.
constexpr uint32_t kQuarterTurn = 256;

// A reader that sees the flag set sees every entry: the flag is stored after the last one, with release.
inline void EnsureSinTable() {
  if (s_bSinTabInitialized.load(std::memory_order_acquire)) return;
  const kojx::ScopedLock hold(g_oLock);
  // Another thread may have filled the table while this one waited; the lock already orders that
  // write, so relaxed is enough.
  if (s_bSinTabInitialized.load(std::memory_order_relaxed)) return;
  for (int i = 0; i < 1024; ++i) g_adfSinTable[i] = std::sin(static_cast<double>(i) * kStep);
  g_adfSinTable[1024] = std::sin(6.283185307179586);
  s_bSinTabInitialized.store(true, std::memory_order_release);
}

// The nearest entry, from the position rounded to single precision and then halves away from zero.
inline uint32_t NearestEntry(double x) {
  const double position = static_cast<float>(x * kEntriesPerRadian);
  const int32_t rounded =
      position >= 0 ? kojx::TruncSaturate<int32_t>(position + 0.5) : kojx::TruncSaturate<int32_t>(position - 0.5);
  // Callers mask with 1023, which wraps negative entries too: position -0.6 rounds to -1, and as
  // unsigned lands on entry 1023.
  return static_cast<uint32_t>(rounded);
}

inline double Interpolated(int32_t whole, double fraction, uint32_t shift) {
  // The sum is unsigned so that it may wrap; 1024 divides 2^32, so the masked entry stays right.
  const uint32_t i = (static_cast<uint32_t>(whole) + shift) & 1023;
  return g_adfSinTable[i] + fraction * (g_adfSinTable[i + 1] - g_adfSinTable[i]);
}

}  // namespace

double SinTabLookupFast(double x) {
  EnsureSinTable();
  return g_adfSinTable[NearestEntry(x) & 1023];
}

double CosTabLookupFast(double x) {
  EnsureSinTable();
  return g_adfSinTable[(NearestEntry(x) + kQuarterTurn) & 1023];
}

void CosAndSinTabLookupFast(double x, double& cosine, double& sine) {
  EnsureSinTable();
  const uint32_t entry = NearestEntry(x);
  cosine = g_adfSinTable[(entry + kQuarterTurn) & 1023];
  sine = g_adfSinTable[entry & 1023];
}

double SinTabLookup(double x) {
  EnsureSinTable();
  const double position = x * kEntriesPerRadian;
  // Floor, not truncation, keeps the fraction from going negative: position -0.25 gives whole -1
  // and fraction 0.75, between entries 1023 and 1024.
  const int32_t whole = kojx::FloorSaturate<int32_t>(position);
  return Interpolated(whole, position - whole, 0);
}

double CosTabLookup(double x) {
  EnsureSinTable();
  const double position = x * kEntriesPerRadian;
  const int32_t whole = kojx::FloorSaturate<int32_t>(position);
  return Interpolated(whole, position - whole, kQuarterTurn);
}

void CosAndSinTabLookup(double x, double& cosine, double& sine) {
  EnsureSinTable();
  const double position = x * kEntriesPerRadian;
  const int32_t whole = kojx::FloorSaturate<int32_t>(position);
  const double fraction = position - whole;
  cosine = Interpolated(whole, fraction, kQuarterTurn);
  sine = Interpolated(whole, fraction, 0);
}

}  // namespace ZarnVexor
