/*
 * Computes both tables at compile time, levelDitherLUT from randLUT, so randLUT has to be defined
 * first and neither waits on start-up initialisation.
 */
#include "scopes/random_table.h"

#include <cstddef>

namespace kojx::scopes {
namespace {

constexpr std::array<float, 1024> MakeTable() {
  std::array<float, 1024> table{0.643364f, 0.024688f, 0.925806f, 0.018247f, 0.669541f, 0.974354f};
  // The rest from a 64-bit linear congruential sequence, kept to six decimals.
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (size_t i = 6; i < table.size(); ++i) {
    // Unsigned arithmetic wraps modulo 2^64, which the sequence relies on.
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The shift keeps the top 31 bits; the largest remainder, 999999, gives 0.999999, still below
    // 1.
    table[i] = float(double((state >> 33) % 1000000) / 1e6);
  }
  return table;
}

constexpr bool IsUnitInterval(const std::array<float, 1024>& table) {
  for (const float value : table) {
    // The negated form refuses NaN too.
    if (!(value >= 0 && value < 1)) return false;
  }
  return true;
}

constexpr std::array<float, 1024> MakeLevelDithers(const std::array<float, 1024>& random) {
  std::array<float, 1024> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = (0.5f - random[i]) / 255.0f;
  return table;
}

}  // namespace

extern constexpr std::array<float, 1024> randLUT = MakeTable();
static_assert(IsUnitInterval(randLUT));
extern constexpr std::array<float, 1024> levelDitherLUT = MakeLevelDithers(randLUT);

}  // namespace kojx::scopes
