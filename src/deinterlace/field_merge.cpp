/*
 * Builds each output row of the region by passing the input row and its upper and lower neighbours
 * to a merge kernel picked by channel type and SSE2 flag; PrepareData must bind the helpers before
 * DoEffect walks the rows.
 */
#include "jx/deinterlace/field_merge.h"

#include "deinterlace/field_rows.h"
#include "deinterlace/line_kernels.h"

using namespace kojx;
using namespace kojx::deinterlace;

int koJXFieldMerge::Verify() { return VerifyWithOutput(); }

// A nonzero result from PrepareRegions ends preparation early as success, without binding any
// rows.
int koJXFieldMerge::PrepareData() {
  if (PrepareRegions()) return oxelSuccess;
  return BindRowsAround(m_oInputHelper, m_oOutputHelper, m_pInputCopy);
}

int koJXFieldMerge::CleanData() {
  m_pInputCopy.Reset();
  return oxelSuccess;
}

// Without a kernel for the channel type, out stays unwritten and no error is reported.
void koJXFieldMerge::Merge(void* above, void* current, void* below, void* out, unsigned count) {
  if (const MergeFunction merge = FindMerge(ChannelTypeOf(m_pInputImg), m_bUseSSE2 != 0)) {
    merge(above, current, below, out, count);
  }
}

void koJXFieldMerge::Merge_Intrinsics(void* above, void* current, void* below, void* out, unsigned count) {
  if (const MergeFunction merge = FindMergeSse2(ChannelTypeOf(m_pInputImg))) merge(above, current, below, out, count);
}

int koJXFieldMerge::DoEffect() {
  const MergeFunction merge = FindMerge(ChannelTypeOf(m_pInputImg), m_bUseSSE2 != 0);
  if (!merge) return oxelSuccess;
  const koJXImageHelper& in = m_oInputHelper;
  const int height = in.m_Height;
  const size_t count = size_t(in.m_PixelStep) * m_oEffectRegion.size.x / in.m_HelperChannelSize;
  const RowImages images = {.region = m_oEffectRegion, .out = &m_oOutputHelper, .in = &m_oInputHelper};
  return ForEachRowOf(images, {.poll = Poll::kAfterEachRow, .parallel_unless_observed = true}, [&](const Row& row) {
    const int line = row.y - m_nShiftY;
    const int above = height == 1 ? 0 : line == 0 ? 1 : line - 1;
    const int below = height == 1 ? 0 : line == height - 1 ? height - 2 : line + 1;
    merge(in.GetPixelPtr(row.x, above + m_nShiftY), row.in, in.GetPixelPtr(row.x, below + m_nShiftY), row.out, count);
  });
}
