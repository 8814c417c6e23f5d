/*
 * Turns a polyline into a list of the grid cells it crosses, and answers what a gather asks of
 * that list. A walk first finds each point's cell, then reserves room for the most entries
 * possible, and only then appends the entries segment by segment. Bounds and cell starts are
 * worked out on first request and kept in the list until the next reservation drops them. The free
 * functions at the end compare two paths, test their shape, and give weights and lengths.
 */
#include "motion_blur/path_walk.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "jx/pixel/sse2.h"

namespace kojx::motion_blur {

bool EntryList::Reserve(int64_t count) {
  // Even a call that needs no new memory empties the list and drops what was cached about the old
  // entries.
  size_ = 0;
  bounds_known_ = indices_known_ = false;
  if (count <= capacity_) return true;
  const int64_t capacity = std::max(count, 2 * capacity_);
  // Zero until all five arrays are allocated, so after a failure the next call with a positive
  // count allocates again rather than trusting a partly grown set.
  capacity_ = 0;
  if (!columns_.Allocate(capacity) || !rows_.Allocate(capacity) || !lengths_.Allocate(capacity) ||
      !weights_.Allocate(capacity) || !starts_.Allocate(capacity)) {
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
      // Held at INT64_MAX, since signed overflow is undefined.
      most = segment > INT64_MAX - most ? INT64_MAX : most + segment;
    }
    last_finite = finite;
  }
  // The point cells have arrays of their own, so `columns` and `rows` stay valid here.
  if (!entries.Reserve(most)) return false;
  if (count == 1) {
    entries.Add(grid.ColumnOf(pairs[0]), grid.RowOf(pairs[1]), 1);
    return true;
  }
  for (int64_t i = 0; i + 1 < count; ++i) {
    const PathPoint from = PointOf(pairs, i), to = PointOf(pairs, i + 1);
    if (!IsFinite(from) || !IsFinite(to)) continue;
    // Segments beyond the end of `segment_weights` weigh 1, so an empty span weighs all alike.
    const float weight = std::cmp_less(i, segment_weights.size()) ? segment_weights[i] : 1.0f;
    WalkFiniteSegment(grid, columns[i], columns[i + 1], rows[i], rows[i + 1], from, to, weight, entries);
  }
  return true;
}

// Reads entry 0, so callers rule out an empty list first. It writes the cache although const, so
// threads must not share a list without locking.
void EntryList::FindBounds() const {
  if (bounds_known_) return;
  first_column_ = last_column_ = columns_[0];
  first_row_ = last_row_ = rows_[0];
  for (int64_t k = 1; k < size_; ++k) {
    first_column_ = std::min(first_column_, columns_[k]);
    last_column_ = std::max(last_column_, columns_[k]);
    first_row_ = std::min(first_row_, rows_[k]);
    last_row_ = std::max(last_row_, rows_[k]);
  }
  bounds_known_ = true;
}

bool EntryList::AllInside(int64_t shift, int width, int height) const {
  if (size_ == 0) return true;
  FindBounds();
  return first_column_ + shift >= 0 && last_column_ + shift < width && first_row_ >= 0 && last_row_ < height;
}

EntryList::Shifts EntryList::InsideShifts(int width, int height) const {
  if (size_ == 0) return {INT64_MIN, INT64_MAX};
  FindBounds();
  // First above last: no shift passes.
  if (first_row_ < 0 || last_row_ >= height) return {1, 0};
  // Columns 3 to 10 in a width of 16 give shifts -3 to 5, as 10 + 5 is the last column.
  return {-int64_t{first_column_}, int64_t{width} - 1 - last_column_};
}

// Row 2, column 3 at width 10 with four channels starts at (2 * 10 + 3) * 4 = 92. Shifts are left
// to the caller's base pointer, so one table serves a whole run of neighbours.
const int64_t* EntryList::CellStarts(int width, int channels) const {
  if (!indices_known_ || starts_width_ != width || starts_channels_ != channels) {
    int64_t* starts = starts_.data();
    for (int64_t k = 0; k < size_; ++k) starts[k] = (int64_t{rows_[k]} * width + columns_[k]) * channels;
    indices_known_ = true;
    starts_width_ = width;
    starts_channels_ = channels;
  }
  return starts_.data();
}

bool IsPathMovedOneColumn(const CellGrid& grid, const float* pairs, const float* previous, int64_t count) {
  if (grid.width != 1.0f || count < 2) return false;
  // Two points at a time, their x in lanes 0 and 2 and their y in lanes 1 and 3.
  const __m128 x_lanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));
  const auto moved = [&](__m128 now, __m128 before) { return MovedOneColumnLanes(now, before, x_lanes); };
  __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
  int64_t i = 0;
  for (; i + 2 <= count; i += 2)
    all = _mm_and_ps(all, moved(_mm_loadu_ps(pairs + 2 * i), _mm_loadu_ps(previous + 2 * i)));
  // An odd last point has only two floats left, and a four-float load would read past the array.
  if (i < count) {
    // The last point, in lanes 0 and 1; lanes 2 and 3 pass.
    const __m128 now = _mm_setr_ps(pairs[2 * i], pairs[2 * i + 1], 0, 0);
    const __m128 before = _mm_setr_ps(previous[2 * i], previous[2 * i + 1], 0, 0);
    all = _mm_and_ps(all, _mm_or_ps(moved(now, before), _mm_castsi128_ps(_mm_set_epi32(-1, -1, 0, 0))));
  }
  return _mm_movemask_ps(all) == 0xF;
}

// Judges each segment alone: a path through cells (0, 0), (5, 0) and (5, 5) passes despite its
// corner.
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
    // One over the speed at the middle of step i. Two steps with initial speed 1 and acceleration
    // 2 have speeds 1.5 and 2.5, and weights 0.625 and 0.375 once divided by their sum.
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
    // Segments shorter than about 0.0003 add nothing.
    length += squared < 1e-7f ? 0.0f : std::sqrt(squared);
  }
  return length;
}

}  // namespace kojx::motion_blur
