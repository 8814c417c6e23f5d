#pragma once

#include <cstddef>

#include "filter/filter_job.h"

namespace kojx::filter {

/// What a column pass reads: the rows of the processed region, with as many as the vertical radius below and above.
/// Every sample of a row starts a column of its own, so the pass need not know what a pixel is.
template <class T>
struct SourceRows {
  AlignedBuffer<const T*> rows;
  ptrdiff_t samples;  ///< In each row.

  int Count() const { return int(rows.size()); }
};

/// The whole bordered copy.
template <class T, int kChannels>
SourceRows<T> BorderedRows(const FilterJob& job) {
  const koJXImageHelper& copy = *job.images.in;
  const koJXVector2l corner = job.images.region.offset - job.radius;
  SourceRows<T> source{Allocate<const T*>(copy.m_Height), ptrdiff_t{copy.m_Width} * kChannels};
  for (int i = 0; i < source.Count(); ++i) source.rows[i] = copy.PixelAs<const T>(corner.x, corner.y + i);
  return source;
}

}  // namespace kojx::filter
