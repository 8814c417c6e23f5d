// Carrying coverage from the first pass of a transform to the second.
#pragma once

#include "jx/base/api.h"

/// Transposes what the first pass of a two-pass transform has written. It is told, line by line, which rows each line
/// of the first pass covered, and knows afterwards which of those lines cover each line of the second pass.
///
/// The lines of the second pass are its positions. Row r of line a lies at position r - shear * a.
struct JX_API koJXTransformSpanHelper {
  /// A position has room for two runs. Any further run lengthens the second.
  static constexpr int kMaxRuns = 2;
  static constexpr int kIntsPerPosition = 1 + 2 * kMaxRuns;

  koJXTransformSpanHelper() = default;
  /// `storage` stays the caller's, and needs kIntsPerPosition ints for each position.
  koJXTransformSpanHelper(int shear, int first_position, int last_position, int* storage);

  /// Records that `line` covers the rows `first` to `last`, or none if first > last. Call it for consecutive lines, and
  /// once more with no rows to close the runs that are still open.
  void RecordSpan(int line, int first, int last);

  int m_nShear = 0;
  int m_nFirstPosition = 0;
  int m_nLastPosition = -1;
  int m_nStride = kMaxRuns;  ///< Entries for each position in m_pStarts and m_pEnds.
  int* m_pCounts = nullptr;  ///< The closed runs of each position, counted from m_nFirstPosition.
  int* m_pStarts = nullptr;  ///< The first line of each run.
  int* m_pEnds = nullptr;    ///< The last line of each run.
  int m_nPrevStart = 1;      ///< The positions that the previous line covered.
  int m_nPrevEnd = 0;
};
