// Passes over the rows of the gradient flow's arrays, which run in parallel where nothing could see their order.
#pragma once

#include <algorithm>

#include "jx/base/rounding.h"
#include "jx/base/thread_manager.h"
#include "jx/processor/row_runner.h"

namespace kojx::flow {

/// When a pass that runs in order looks at the interrupt.
enum class Polls {
  kNever,
  kAfterEachRow,
  kAfterEachRowButTheLast,
};

/// The options of rows whose order shows only to an interrupt.
inline constexpr RowOptions kAnyOrder = {
    .poll = Poll::kAfterEachRow, .parallel_unless_observed = true, .ignore_field_bits = true};

/// Whether no interrupt could see the order in which the rows of a pass go: the host has set none. Then a pass may
/// run its rows, or its columns, in groups, in parallel where the concurrency allows, and in any order.
inline bool RowsGoInGroups(const RunSettings& settings) {
  RunSettings unlimited = settings;
  unlimited.concurrency = 0;
  return RunsInParallel(unlimited, {.region = {0, 0, 1, 1}}, kAnyOrder);
}

/// The settings for a pass over `lines` rows or columns that goes as fewer groups of them: where the host lets the
/// thread manager decide, it decides from the lines, as it would for a pass that took them one at a time, and not from
/// the groups, which would give a pass over a whole level as few threads as a pass over a few rows.
inline RunSettings ForLines(const RunSettings& settings, long lines) {
  if (settings.concurrency != 0) return settings;
  RunSettings spread = settings;
  int concurrency = 0, grain = 1, group = settings.processor_group;
  s_oGlobalTBBManager.deriveConcurrency(Saturate<int>(lines), concurrency, grain, group);
  spread.concurrency = static_cast<unsigned>(std::max(concurrency, 1));
  return spread;
}

/// Calls `rows(begin, end)` for runs of the rows 0 to count - 1, which must not read what another row writes.
///
/// Where RowsGoInGroups holds, the runs are groups of up to `group` rows, in parallel and in any order where the
/// concurrency allows, so that a body may interleave the rows of a group. Otherwise they go one row at a time in
/// rising order, polling as `polls` says, and a poll that fires ends the pass: then the result is false.
template <class Rows>
bool ForEachRowGroup(const RunSettings& settings, long count, long group, Polls polls, const Rows& rows) {
  if (RowsGoInGroups(settings)) {
    if (count <= 0) return true;
    const long groups = (count - 1) / group + 1;
    const RowImages images = {.region = {0, 0, 1, Saturate<int>(groups)}};
    (void)WalkRows(ForLines(settings, count), images, kAnyOrder, [&](const Row& row) {
      const long begin = long{row.y} * group;
      rows(begin, std::min(begin + group, count));
    });
    return true;
  }
  for (long y = 0; y < count; ++y) {
    rows(y, y + 1);
    const bool polled = polls == Polls::kAfterEachRow || (polls == Polls::kAfterEachRowButTheLast && y < count - 1);
    if (polled && settings.interrupt.AsksToStop()) return false;
  }
  return true;
}

/// ForEachRowGroup for bodies that take one row at a time.
template <class Row>
bool ForEachRow(const RunSettings& settings, long count, Polls polls, const Row& row) {
  return ForEachRowGroup(settings, count, 1, polls, [&](long begin, long end) {
    for (long y = begin; y < end; ++y) row(y);
  });
}

/// Calls `columns(begin, end)` for blocks of the columns 0 to count - 1 of a pass that goes down them, in parallel,
/// where RowsGoInGroups holds and more than one thread may run; otherwise once for all of them, which walks whole rows.
template <class Columns>
void ForEachColumnBlock(const RunSettings& settings, long count, const Columns& columns) {
  constexpr long kBlock = 256;  // doubles: 2 KB of each row
  if (settings.concurrency != 1 && RowsGoInGroups(settings)) {
    ForEachRowGroup(settings, count, kBlock, Polls::kNever, columns);
  } else {
    columns(0L, count);
  }
}

}  // namespace kojx::flow
