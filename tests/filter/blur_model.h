// The blurs as plain weighted sums in double precision, on images with repeated edges.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "jx/filter/blur.h"
#include "support/frame.h"

namespace jxtest {

using Line = std::vector<double>;
using LineBlur = std::function<Line(const Line&)>;

// The weights must not sum to 0, since each is divided by the sum.
inline Line Normalized(Line weights) {
  const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
  for (double& weight : weights) weight /= sum;
  return weights;
}

/// The symmetric weights that come of running a one-sided window both ways.
inline Line BothWays(int radius, const std::function<double(int)>& weight_at) {
  Line weights(2 * radius + 1);
  for (int k = 0; k <= radius; ++k) {
    // The index stays within 0 to 2 * radius. At radius 1 with weights 1 and w, the sums are w, 1
    // + w * w and w.
    for (int l = 0; l <= radius; ++l) weights[radius + k - l] += weight_at(k) * weight_at(l);
  }
  return Normalized(weights);
}

// The reach drops the fraction of the radius but sigma keeps it: 9.5 at degree 0.6 gives 19
// weights and a sigma of 5.7. A type without a branch here, the disc included, gets the Gaussian's
// weights.
inline Line WeightsOf(koJXBlurType type, double radius, double degree) {
  const int reach = int(radius);
  const double sigma = radius * degree;
  if (type == koJXBlurTypeExponential || type == koJXBlurTypeExponentialFloat) {
    const double decay = 1 - 2 / (1 + std::sqrt(1 + 2 * sigma * sigma));
    return BothWays(reach, [&](int k) { return std::pow(decay, k); });
  }
  if (type == koJXBlurTypeFlat || type == koJXBlurTypeFlatFloat) {
    // The two lines meet at a sigma of 5.3, where both give 7.034. The outer max keeps the flat
    // part from going below 0 at a tiny sigma.
    const double flat = std::max(0.0, sigma < 5.3 ? 1.38 * sigma - 0.28 : 1.61 * (sigma - 5.3) + 7.034);
    return BothWays(reach, [&](int k) { return std::exp(-1.83 * std::max(0.0, k - flat) / sigma); });
  }
  Line weights;
  for (int i = -reach; i <= reach; ++i) {
    weights.push_back(type == koJXBlurTypeBox ? 1 : std::exp(-i * i / (2 * sigma * sigma)));
  }
  return Normalized(weights);
}

inline LineBlur LineBlurOf(koJXBlurType type, double radius, double degree) {
  if (type == koJXBlurTypeRecursive) {
    // Radius 4 at degree 1 feeds back 0.75 of the previous result, and radius 1 feeds back
    // nothing. The line is taken by value because the passes overwrite it.
    return [feedback = degree * (1 - 1 / radius)](Line line) {
      for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 1; i < line.size(); ++i) line[i] = std::lerp(line[i], line[i - 1], feedback);
        // The second pass thus runs from the far end, and its own reversal restores the order.
        std::ranges::reverse(line);
      }
      return line;
    };
  }
  return [weights = WeightsOf(type, radius, degree)](const Line& line) {
    const int size = int(line.size());
    const int reach = int(weights.size() / 2);
    Line blurred(size);
    for (int x = 0; x < size; ++x) {
      // Clamping the index repeats the first and last samples past the ends.
      for (int i = -reach; i <= reach; ++i) blurred[x] += weights[reach + i] * line[std::clamp(x + i, 0, size - 1)];
    }
    return blurred;
  };
}

/// Blurs every `step`th sample from `first` on.
inline void BlurChannel(const LineBlur& blur, size_t first, size_t step, Line& row) {
  Line line;
  for (size_t i = first; i < row.size(); i += step) line.push_back(row[i]);
  line = blur(line);
  for (size_t i = 0; i < line.size(); ++i) row[first + i * step] = line[i];
}

/// Blurs Cb (from sample 0) or Cr (from sample 2) of a 4:2:2 row at the resolution of the luma.
inline void BlurChroma(const LineBlur& blur, size_t first, Line& row) {
  // Without this, the unsigned subtraction below would wrap round.
  if (first >= row.size()) return;
  const size_t last = (row.size() - 1 - first) / 4;
  const auto chroma = [&](size_t pair) { return row[first + 4 * std::min(pair, last)]; };
  Line line;
  // An even pixel takes its pair's own chroma and an odd one the mean of its pair and the next,
  // the last pair standing in for a missing next. Only the even pixels are stored back.
  for (size_t x = 0; x < row.size() / 2; ++x) line.push_back((chroma(x / 2) + chroma((x + 1) / 2)) / 2);
  line = blur(line);
  for (size_t pair = 0; pair <= last; ++pair) row[first + 4 * pair] = line[2 * pair];
}

/// The rows of the blurred video plane.
inline std::vector<Line> BlurInDouble(const Frame& in, koJXBlurType type, koJXVector2f radius, double degree) {
  Line samples;
  for (int y = 0; y < in.Height(); ++y) std::ranges::copy(in.Row(y), std::back_inserter(samples));
  const size_t row_size = samples.size() / in.Height();
  // Down a column every sample has its own kind above and below, so 4:2:2 needs no special case
  // until the rows.
  for (size_t i = 0; i < row_size; ++i) BlurChannel(LineBlurOf(type, radius.y, degree), i, row_size, samples);

  const LineBlur blur = LineBlurOf(type, radius.x, degree);
  std::vector<Line> rows;
  for (auto first = samples.begin(); first != samples.end(); first += row_size) {
    Line& row = rows.emplace_back(first, first + row_size);
    if (in.SamplesPerPixel() == 2) {
      // Luma lies at the odd samples, with Cb and Cr taking turns at the even ones.
      BlurChannel(blur, 1, 2, row);
      BlurChroma(blur, 0, row);
      BlurChroma(blur, 2, row);
    } else {
      for (int c = 0; c < in.SamplesPerPixel(); ++c) BlurChannel(blur, c, in.SamplesPerPixel(), row);
    }
  }
  return rows;
}

}  // namespace jxtest
