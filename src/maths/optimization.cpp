#include <algorithm>
#include <cmath>
#include <vector>

#include "jx/maths/vector.h"

namespace {

constexpr int kMostSweeps = 200;
constexpr int kMostExpansions = 60;
constexpr int kMostSections = 80;
constexpr double kGolden = 0.6180339887498949;  // (sqrt(5) - 1) / 2

/// The function along one line: value(step) is the function at start + step * direction.
class Line {
 public:
  Line(const CXNVectorN<float>& start, const std::vector<float>& direction, int count, void* parameters,
       CXNOptimization::Function function)
      : start_(start),
        direction_(direction),
        count_(count),
        parameters_(parameters),
        function_(function),
        probe_(start) {}

  float Value(double step) {
    for (int k = 0; k < count_; ++k) probe_[k] = static_cast<float>(start_[k] + step * direction_[size_t(k)]);
    return function_(probe_, parameters_);
  }

  /// The step of the least value found, which is 0 unless something lower turned up; `value` is the value at 0 on
  /// entry and at the step on return.
  double Minimum(float& value) {
    double best_step = 0;
    float best = value;
    const auto probe = [&](double step) {
      const float found = Value(step);
      if (found < best) best = found, best_step = step;
      return found;
    };
    // Bracket: a low point between two higher ones, going downhill from 0.
    double a = 0, b = 1;
    float fa = value, fb = probe(b);
    if (!(fb < fa)) {
      const float back = probe(-1);
      if (!(back < fa)) {
        // 0 lies lower than both probes.
        Section(-1, 1, probe);
        value = best;
        return best_step;
      }
      b = -1, fb = back;  // downhill is the other way
    }
    double c = b + (b - a) / kGolden;
    float fc = probe(c);
    for (int i = 0; i < kMostExpansions && fc < fb; ++i) {
      a = b, fa = fb;
      b = c, fb = fc;
      c = b + (b - a) / kGolden;
      fc = probe(c);
    }
    Section(std::min(a, c), std::max(a, c), probe);
    value = best;
    return best_step;
  }

 private:
  /// Narrows [low, high] by golden sections until it is small beside where it lies.
  template <class Probe>
  static void Section(double low, double high, Probe& probe) {
    double inner_low = high - kGolden * (high - low), inner_high = low + kGolden * (high - low);
    float value_low = probe(inner_low), value_high = probe(inner_high);
    for (int i = 0; i < kMostSections; ++i) {
      if (!(high - low > 1e-7 * (std::fabs(low) + std::fabs(high)) + 1e-9)) break;
      if (value_low < value_high) {
        high = inner_high;
        inner_high = inner_low, value_high = value_low;
        inner_low = high - kGolden * (high - low);
        value_low = probe(inner_low);
      } else {
        low = inner_low;
        inner_low = inner_high, value_low = value_high;
        inner_high = low + kGolden * (high - low);
        value_high = probe(inner_high);
      }
    }
  }

  const CXNVectorN<float>& start_;
  const std::vector<float>& direction_;
  int count_;
  void* parameters_;
  CXNOptimization::Function function_;
  CXNVectorN<float> probe_;
};

/// Moves `point` to the least value along `direction`, and answers that value.
float SearchAlong(CXNVectorN<float>& point, const std::vector<float>& direction, float value, int count,
                  void* parameters, CXNOptimization::Function function) {
  Line line(point, direction, count, parameters, function);
  const double step = line.Minimum(value);
  if (step != 0) {
    for (int k = 0; k < count; ++k) point[k] = static_cast<float>(point[k] + step * direction[size_t(k)]);
  }
  return value;
}

}  // namespace

float CXNOptimization::PowellConjugateDirections(int count, CXNVectorN<float>& point, float tolerance, int& iterations,
                                                 void* parameters, Function function) {
  iterations = 0;
  if (!function || count < 1 || count > point.GetSize()) return function ? function(point, parameters) : 0;
  std::vector<std::vector<float>> directions(size_t(count), std::vector<float>(size_t(count), 0.0f));
  for (int k = 0; k < count; ++k) directions[size_t(k)][size_t(k)] = 1;

  float value = function(point, parameters);
  std::vector<float> move(static_cast<size_t>(count));
  while (iterations < kMostSweeps) {
    ++iterations;
    const CXNVectorN<float> start = point;
    const float start_value = value;
    size_t most_useful = 0;
    float largest_drop = 0;
    for (size_t i = 0; i < directions.size(); ++i) {
      const float before = value;
      value = SearchAlong(point, directions[i], value, count, parameters, function);
      if (before - value > largest_drop) largest_drop = before - value, most_useful = i;
    }
    if (!(2 * (start_value - value) > tolerance * (std::fabs(start_value) + std::fabs(value)) + 1e-20f)) break;

    // The sweep's overall move is a direction of its own; where going on along it pays, it takes the place of the
    // direction that did most, which the move mostly holds.
    for (int k = 0; k < count; ++k) move[size_t(k)] = point[k] - start[k];
    CXNVectorN<float> beyond = point;
    for (int k = 0; k < count; ++k) beyond[k] = point[k] + move[size_t(k)];
    if (function(beyond, parameters) < start_value) {
      value = SearchAlong(point, move, value, count, parameters, function);
      directions[most_useful] = directions.back();
      directions.back() = move;
    }
  }
  return value;
}
