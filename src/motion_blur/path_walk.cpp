#include "motion_blur/path_walk.h"

#include <algorithm>
#include <climits>

namespace kojx::motion_blur {

bool EntryList::Reserve(int64_t count) {
  size_ = 0;
  total_ = 0;
  if (count <= capacity_) return true;
  const int64_t capacity = std::max(count, 2 * capacity_);
  capacity_ = 0;
  if (!columns_.Allocate(capacity) || !rows_.Allocate(capacity) || !lengths_.Allocate(capacity) ||
      !weights_.Allocate(capacity)) {
    return false;
  }
  capacity_ = capacity;
  return true;
}

bool ReserveFor(const CellGrid& grid, const float* pairs, int64_t count, EntryList& entries) {
  int64_t most = 1;
  for (int64_t i = 0; i + 1 < count; ++i) {
    const PathPoint from = PointOf(pairs, i), to = PointOf(pairs, i + 1);
    if (std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(to.x) && std::isfinite(to.y)) {
      const int64_t segment = MostEntries(grid, from, to);
      most = segment > INT64_MAX - most ? INT64_MAX : most + segment;
    }
  }
  return entries.Reserve(most);
}

void AcceleratedWeights(int count, float initial_speed, float acceleration, float* weights) {
  if (count < 1) return;
  float sum = 0;
  for (int i = 0; i < count; ++i) {
    weights[i] = 1 / ((static_cast<float>(i) + 0.5f) / static_cast<float>(count) * acceleration + initial_speed);
    sum += weights[i];
  }
  for (int i = 0; i < count; ++i) weights[i] /= sum;
}

float PolylineLength(const float* pairs, int64_t count) {
  float length = 0;
  for (int64_t i = 0; i + 1 < count; ++i) {
    const float dx = pairs[2 * i + 2] - pairs[2 * i], dy = pairs[2 * i + 3] - pairs[2 * i + 1];
    const float squared = dx * dx + dy * dy;
    length += squared < 1e-7f ? 0.0f : std::sqrt(squared);
  }
  return length;
}

}  // namespace kojx::motion_blur
