/*
 * Compares lists of numbers and prints both when a test finds them apart. Samples::IsNear, and
 * through it == and Near, judges each pair with SamplesAreNear, which also lets fractions match as
 * floats, while NearInDouble applies the tolerance alone.
 */
#include "support/samples.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace jxtest {
namespace {

bool SamplesAreNear(double a, double b, double tolerance) {
  // Equal infinities pass by a == b alone, as their difference is NaN.
  if (a == b || std::abs(a - b) <= tolerance || (std::isnan(a) && std::isnan(b))) return true;
  // Whole numbers must not match as floats: 16777216 and 16777217 round to the same one.
  const bool both_whole = a == std::trunc(a) && b == std::trunc(b);
  return !both_whole && static_cast<float>(a) == static_cast<float>(b);
}

testing::AssertionResult Verdict(bool near, const Samples& actual, const Samples& expected, double tolerance) {
  if (near) return testing::AssertionSuccess();
  return testing::AssertionFailure() << testing::PrintToString(actual) << " is not within " << tolerance << " of "
                                     << testing::PrintToString(expected);
}

}  // namespace

Bytes RepeatedBytes(const Bytes& pattern, size_t size) {
  Bytes bytes(size);
  // The index is taken modulo the pattern's length, so an empty pattern goes only with a size of
  // 0.
  for (size_t i = 0; i < size; ++i) bytes[i] = pattern[i % pattern.size()];
  return bytes;
}

bool Samples::IsNear(const Samples& other, double tolerance) const {
  // Lists of different lengths never match, whatever the tolerance.
  return std::ranges::equal(*this, other, [&](double a, double b) { return SamplesAreNear(a, b, tolerance); });
}

testing::AssertionResult Near(const Samples& actual, const Samples& expected, double tolerance) {
  return Verdict(actual.IsNear(expected, tolerance), actual, expected, tolerance);
}

testing::AssertionResult NearInDouble(const Samples& actual, const Samples& expected, double tolerance) {
  const bool near =
      std::ranges::equal(actual, expected, [&](double a, double b) { return std::abs(a - b) <= tolerance; });
  return Verdict(near, actual, expected, tolerance);
}

void PrintTo(const Samples& samples, std::ostream* out) {
  std::ostringstream text;
  // Ten digits tell neighbouring floats apart, where the default six may print them alike.
  text << std::setprecision(10);
  for (size_t i = 0; i < samples.size(); ++i) text << (i == 0 ? "" : ", ") << samples[i];
  *out << "{" << text.str() << "}";
}

}  // namespace jxtest
