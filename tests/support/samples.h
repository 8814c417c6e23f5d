// Lists of numbers, and comparing them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <ranges>
#include <type_traits>
#include <vector>

namespace jxtest {

using Bytes = std::vector<uint8_t>;

/// `size` bytes of `pattern`, over and over.
Bytes RepeatedBytes(const Bytes& pattern, size_t size);

/// A list of sample values of any type: `Samples(1, 2, 3)`, `{0.5, 0.25f}`, or made from a container.
class Samples {
 public:
  Samples() = default;
  template <class... Numbers>
  requires(std::is_arithmetic_v<Numbers>&&...) Samples(Numbers... numbers) : values_{static_cast<double>(numbers)...} {}
  template <std::ranges::range Range>
  Samples(const Range& numbers) : values_(std::ranges::begin(numbers), std::ranges::end(numbers)) {}

  static Samples Repeated(double value, size_t count) { return std::vector(count, value); }

  size_t size() const { return values_.size(); }
  double operator[](size_t index) const { return values_.at(index); }
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }

  /// Fractions are compared as floats, so 0.1 matches a stored 0.1f. NaN matches NaN.
  bool operator==(const Samples& other) const { return IsNear(other, 0); }
  bool IsNear(const Samples& other, double tolerance) const;

 private:
  std::vector<double> values_;
};

/// Success when no samples differ by more than `tolerance`, or else match as they do for ==.
testing::AssertionResult Near(const Samples& actual, const Samples& expected, double tolerance);
/// The same for numbers that were never samples: only the tolerance counts, and NaN matches nothing.
testing::AssertionResult NearInDouble(const Samples& actual, const Samples& expected, double tolerance);

void PrintTo(const Samples& samples, std::ostream* out);

}  // namespace jxtest
