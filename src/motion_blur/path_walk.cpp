#include "motion_blur/path_walk.h"

#include <algorithm>
#include <climits>

namespace kojx::motion_blur {

bool EntryList::Reserve(int64_t count) {
  size_ = 0;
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

bool EntryList::ReservePoints(int64_t count) {
  if (count <= point_capacity_) return true;
  const int64_t capacity = std::max(count, 2 * point_capacity_);
  point_capacity_ = 0;
  if (!point_columns_.Allocate(capacity) || !point_rows_.Allocate(capacity)) return false;
  point_capacity_ = capacity;
  return true;
}

bool WalkPath(const CellGrid& grid, const float* pairs, int64_t count, std::span<const float> segment_weights,
              EntryList& entries) {
  if (count < 1) return entries.Reserve(0);
  if (!entries.ReservePoints(count)) return false;
  int* columns = entries.PointColumns();
  int* rows = entries.PointRows();
  // Each point's cell, and room for the most entries that the segments between finite points can give.
  int64_t most = 1;
  bool last_finite = false;
  for (int64_t i = 0; i < count; ++i) {
    const PathPoint point = PointOf(pairs, i);
    const bool finite = IsFinite(point);
    columns[i] = finite ? grid.ColumnOf(point.x) : 0;
    rows[i] = finite ? grid.RowOf(point.y) : 0;
    if (finite && last_finite) {
      const int64_t segment = MostEntries(columns[i - 1], columns[i], rows[i - 1], rows[i]);
      most = segment > INT64_MAX - most ? INT64_MAX : most + segment;
    }
    last_finite = finite;
  }
  if (!entries.Reserve(most)) return false;
  if (count == 1) {
    entries.Add(grid.ColumnOf(pairs[0]), grid.RowOf(pairs[1]), 1);
    return true;
  }
  for (int64_t i = 0; i + 1 < count; ++i) {
    const PathPoint from = PointOf(pairs, i), to = PointOf(pairs, i + 1);
    if (!IsFinite(from) || !IsFinite(to)) continue;
    const float weight = std::cmp_less(i, segment_weights.size()) ? segment_weights[i] : 1.0f;
    WalkFiniteSegment(grid, columns[i], columns[i + 1], rows[i], rows[i + 1], from, to, weight, entries);
  }
  return true;
}

void EntryList::MoveOneColumn(int64_t points) {
  for (int64_t k = 0; k < size_; ++k) ++columns_[k];
  for (int64_t i = 0; i < points; ++i) ++point_columns_[i];
}

bool IsPathMovedOneColumn(const CellGrid& grid, const float* pairs, const float* previous, int64_t count) {
  if (grid.width != 1.0f || count < 2) return false;
  // Below 2^24 a float holds every integer; x + 1 exact both ways means the move is exact, and the cell moves too.
  constexpr float kLimit = 0x1p24f;
  for (int64_t i = 0; i < 2 * count; i += 2) {
    const float x = pairs[i], before = previous[i];
    if (!(before >= 0 && x < kLimit && std::isfinite(pairs[i + 1]))) return false;
    if (pairs[i + 1] != previous[i + 1] || x - 1.0f != before || before + 1.0f != x) return false;
  }
  return true;
}

bool PathIsStraight(const float* pairs, int64_t count, const int* columns, const int* rows) {
  for (int64_t i = 0; i + 1 < count; ++i) {
    if (columns[i] == columns[i + 1] || rows[i] == rows[i + 1]) continue;
    const float dx = pairs[2 * i + 2] - pairs[2 * i], dy = pairs[2 * i + 3] - pairs[2 * i + 1];
    if (!Below(std::fabs(dx)) && !Below(std::fabs(dy))) return false;
  }
  return true;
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
