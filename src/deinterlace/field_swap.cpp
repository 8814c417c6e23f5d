/*
 * Fills each output row from a neighbouring input line, either trading the lines of each pair or
 * moving the picture down by one. PrepareData binds the views that DoEffect uses, and CleanData
 * drops the input copy, so it has to come after DoEffect.
 */
#include "jx/deinterlace/field_swap.h"

#include "deinterlace/field_rows.h"
#include "jx/base/memory.h"
#include "jx/base/rounding.h"

using namespace kojx;
using namespace kojx::deinterlace;

void koJXFieldSwap::Init() {
  m_bSwapLines = 1;
  m_pInputCopy.Reset();
}

int koJXFieldSwap::Verify() { return VerifyWithOutput(); }

int koJXFieldSwap::PrepareData() {
  if (PrepareRegions()) return oxelSuccess;
  return BindRowsAround(m_oInputHelper, m_oOutputHelper, m_pInputCopy);
}

int koJXFieldSwap::CleanData() {
  m_pInputCopy.Reset();
  return oxelSuccess;
}

int koJXFieldSwap::DoEffect() {
  const int height = m_oInputHelper.m_Height;
  const size_t bytes = size_t(m_oInputHelper.m_PixelStep) * m_oEffectRegion.size.x;
  // The input is listed, though the rows address it themselves, so that the runner sees whether it overlaps the output.
  const RowImages images = {.region = m_oEffectRegion, .out = &m_oOutputHelper, .in = &m_oInputHelper};
  return ForEachRowOf(images, {.poll = Poll::kAfterEachRow, .parallel_unless_observed = true}, [&](const Row& row) {
    const int line = row.y - m_nShiftY;
    int source = m_bSwapLines ? line ^ 1 : line - 1;
    if (source == -1) {
      source = height == 1 ? 0 : 1;
    } else {
      if (source == height) source = height - 2;
      source = Clamp(source, 0, height - 1);
    }
    koJXMemCopy(m_oInputHelper.GetPixelPtr(row.x, source + m_nShiftY), row.out, bytes, 1);
  });
}
