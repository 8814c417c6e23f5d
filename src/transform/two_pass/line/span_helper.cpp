/*
 * Turns the pixel span of each line into runs of lines for each position, a position being the
 * pixel index less the shear times the line. The constructor divides the caller's storage into
 * counts, starts and ends, and RecordSpan then opens and closes runs where a span differs from the
 * one before.
 */
#include "jx/transform/two_pass/span_helper.h"

#include "transform/two_pass/line/line_layout.h"

using kojx::transform::Range;

namespace {

// Calls `visit` for the positions of `range` that are not in `other`.
template <class Visit>
void ForEachOutside(const Range& range, const Range& other, Visit visit) {
  const Range shared = range & other;
  const int64_t gap_first = shared.IsEmpty() ? range.last + 1 : shared.first;
  const int64_t gap_last = shared.IsEmpty() ? range.last : shared.last;
  for (int64_t position = range.first; position < gap_first; ++position) visit(position);
  for (int64_t position = gap_last + 1; position <= range.last; ++position) visit(position);
}

}  // namespace

koJXTransformSpanHelper::koJXTransformSpanHelper(int shear, int first_position, int last_position, int* storage)
    : m_nShear(shear), m_nFirstPosition(first_position), m_nLastPosition(last_position), m_pCounts(storage) {
  const int64_t positions = std::max<int64_t>(Range{first_position, last_position}.Size(), 0);
  m_pStarts = m_pCounts + positions;
  m_pEnds = m_pStarts + positions * m_nStride;
  std::fill_n(m_pCounts, positions, 0);
}

void koJXTransformSpanHelper::RecordSpan(int line, int first, int last) {
  const Range positions =
      Range{first, last}.MovedBy(-int64_t{m_nShear} * line) & Range{m_nFirstPosition, m_nLastPosition};
  const Range covered = positions.IsEmpty() ? Range{1, 0} : positions.MovedBy(-int64_t{m_nFirstPosition});
  const Range previous{m_nPrevStart, m_nPrevEnd};

  ForEachOutside(covered, previous, [&](int64_t position) {
    int& runs = m_pCounts[position];
    if (runs == m_nStride) {
      --runs;  // No room for another: the last run is open again.
    } else {
      m_pStarts[position * m_nStride + runs] = line;
    }
  });
  ForEachOutside(previous, covered, [&](int64_t position) {
    int& runs = m_pCounts[position];
    m_pEnds[position * m_nStride + runs] = line - 1;
    ++runs;
  });
  m_nPrevStart = static_cast<int>(covered.first);
  m_nPrevEnd = static_cast<int>(covered.last);
}
