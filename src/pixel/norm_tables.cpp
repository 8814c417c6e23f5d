/*
 * Builds 256 by 256 byte tables at compile time, indexed by a * 256 + b, for normalized product,
 * union, quotient and hue offset.
 */
#include "jx/pixel/norm_tables.h"

#include <algorithm>

namespace {

template <class Operation>
constexpr kojx::BytePairTable Tabulate(Operation operation) {
  kojx::BytePairTable table{};
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) table[a * 256 + b] = uint8_t(operation(a, b));
  }
  return table;
}

constexpr int Product(int a, int b) { return (a * b + 127) / 255; }
constexpr int Union(int a, int b) { return a + b - Product(a, b); }
// Dividing by zero gives 0, and a above b is capped: 64 over 128 gives 128.
constexpr int Quotient(int a, int b) { return b == 0 ? 0 : std::min(255, (255 * a + b / 2) / b); }
// Rounds 42.5 * a / b, so equal arguments give 43.
constexpr int HueOffset(int a, int b) { return b == 0 ? 0 : std::min(255, (85 * a + b) / (2 * b)); }

}  // namespace

constinit const kojx::BytePairTable oxelNormMult = Tabulate(Product);
constinit const kojx::BytePairTable oxelInvNormMult = Tabulate(Union);
constinit const kojx::BytePairTable oxelNormDiv = Tabulate(Quotient);
constinit const kojx::BytePairTable oxelHueTable = Tabulate(HueOffset);
