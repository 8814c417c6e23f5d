// A histogram of real values.
#pragma once

#include <memory>
#include <span>

#include "jx/base/api.h"

/// Bins of equal width over a range of real values. It is empty until SetHistoRange gives it a range, and again after a
/// copy for which memory ran out. Operations return oxelSuccess or oxelFailure.
class JX_API koJXHistogram {
 public:
  static constexpr const char* mClassName = "koJXHistogram";

  koJXHistogram() = default;
  koJXHistogram(const koJXHistogram& other) { Copy(other); }
  koJXHistogram& operator=(const koJXHistogram& other);
  virtual ~koJXHistogram();

  const char* GetJxClassName() const { return mClassName; }

  int Copy(const koJXHistogram& other);
  /// The caller deletes it.
  koJXHistogram* Clone() const { return new koJXHistogram(*this); }

  /// Makes the bins, all 0. A range that GetSizeFromRange refuses changes nothing.
  int SetHistoRange(double bin_width, double lower, double upper);
  /// How many bins cover the range. It must be more than one bin wide, and less than 65535.
  static int GetSizeFromRange(double bin_width, double lower, double upper, unsigned short& count);
  /// Fails if the histogram is empty.
  int Verify() const;

  /// Adds 1 to the bin of `value`. A value beyond the range counts in the nearest bin, and NaN in the first. A bin is a
  /// float, so it stops growing at 2^24.
  void Add(double value);
  /// Divides the bins by `count`, which must not be 0, and finds the two largest.
  int Normalize(unsigned count);
  /// Finds the two largest bins.
  int CalHistStats();
  /// Sets the bins, and the two largest values, to 0.
  void ClearAll();
  /// Empties the histogram.
  void Reset();

  std::span<float> GetBins() { return {bins_.get(), facts_.count}; }
  std::span<const float> GetBins() const { return {bins_.get(), facts_.count}; }
  double GetBinWidth() const { return facts_.bin_width; }
  double GetLowerBound() const { return facts_.lower; }
  double GetUpperBound() const { return facts_.upper; }
  /// As Normalize or CalHistStats last found them. They are equal if two bins share the largest value.
  float GetLargest() const { return facts_.largest; }
  float GetSecondLargest() const { return facts_.second_largest; }

 private:
  /// All but the bins.
  struct Facts {
    unsigned short count;
    double bin_width;
    double inverse_bin_width;
    double lower;
    double upper;
    float largest;
    float second_largest;
  };

  /// Takes the facts, and makes their bins with all 0.
  JX_LOCAL int Assign(Facts facts);

  Facts facts_ = {};
  std::unique_ptr<float[]> bins_;
};
