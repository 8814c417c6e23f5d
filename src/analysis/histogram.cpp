/*
 * Keeps counts of values in equal float bins over a range, with the facts that describe them.
 * SetHistoRange sizes and allocates the bins, Add counts into them, and Normalize turns the counts
 * into shares and refreshes the two largest bins. Both a new range and a copy go through Assign,
 * so a failed allocation leaves the histogram empty rather than with its old bins.
 */
#include "jx/analysis/histogram.h"

#include <algorithm>
#include <limits>
#include <new>

#include "jx/base/error_codes.h"
#include "jx/base/rounding.h"

koJXHistogram::~koJXHistogram() = default;

koJXHistogram& koJXHistogram::operator=(const koJXHistogram& other) {
  Copy(other);
  return *this;
}

int koJXHistogram::Copy(const koJXHistogram& other) {
  // Assign frees the bins first, so a copy onto itself would lose its source without this return.
  if (&other == this) return oxelSuccess;
  if (Assign(other.facts_) != oxelSuccess) return oxelFailure;
  std::ranges::copy(other.GetBins(), bins_.get());
  return oxelSuccess;
}

int koJXHistogram::Assign(Facts facts) {
  Reset();
  if (facts.count == 0) return oxelSuccess;
  // The trailing parentheses set the new bins to zero.
  bins_.reset(new (std::nothrow) float[facts.count]());
  if (!bins_) return oxelFailure;
  facts_ = facts;
  return oxelSuccess;
}

int koJXHistogram::SetHistoRange(double bin_width, double lower, double upper) {
  unsigned short count = 0;
  if (GetSizeFromRange(bin_width, lower, upper, count) != oxelSuccess) return oxelFailure;
  return Assign({.count = count,
                 .bin_width = bin_width,
                 .inverse_bin_width = 1 / bin_width,
                 .lower = lower,
                 .upper = upper,
                 .largest = 0,
                 .second_largest = 0});
}

int koJXHistogram::GetSizeFromRange(double bin_width, double lower, double upper, unsigned short& count) {
  // Written as a negation so that NaN in an argument is refused too.
  if (!(bin_width > 0 && bin_width < upper - lower)) return oxelFailure;
  const double bins = (upper - lower) / bin_width;
  if (!(bins < std::numeric_limits<unsigned short>::max())) return oxelFailure;
  // A last partial bin counts as whole: width 0.3 over 0 to 1 gives 3.33, so 4 bins.
  count = kojx::CeilSaturate<unsigned short>(bins);
  return oxelSuccess;
}

int koJXHistogram::Verify() const { return bins_ ? oxelSuccess : oxelFailure; }

void koJXHistogram::Add(double value) {
  if (!bins_) return;
  const int last = facts_.count - 1;
  const int bin = kojx::TruncSaturate<int>((value - facts_.lower) * facts_.inverse_bin_width);
  // Values outside the range count in the end bins. With four bins over 0 to 1, 0.6 gives 2.4 and
  // bin 2, 1.0 gives 4 and is clamped to bin 3, and -0.3 goes to bin 0.
  bins_[value > facts_.upper ? last : kojx::Clamp(bin, 0, last)] += 1;
}

int koJXHistogram::Normalize(unsigned count) {
  if (count == 0) return oxelFailure;
  const float factor = float(1.0 / count);
  for (float& bin : GetBins()) bin *= factor;
  return CalHistStats();
}

int koJXHistogram::CalHistStats() {
  float largest = 0;
  float second = 0;
  for (const float bin : GetBins()) {
    // A new largest bin pushes the former one to second place. A tie fills both: bins 3, 5, 5 end
    // with 5 and 5.
    second = bin > largest ? largest : std::max(second, bin);
    largest = std::max(largest, bin);
  }
  facts_.largest = largest;
  facts_.second_largest = second;
  return oxelSuccess;
}

void koJXHistogram::ClearAll() {
  std::ranges::fill(GetBins(), 0.0f);
  facts_.largest = facts_.second_largest = 0;
}

void koJXHistogram::Reset() {
  bins_.reset();
  facts_ = {};
}
