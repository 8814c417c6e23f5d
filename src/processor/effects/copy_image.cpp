/*
 * Copies a region of one image to another, rows in parallel, and returns at once when the copy
 * would land exactly on itself.
 */
#include "jx/processor/copy_image.h"

#include "jx/image/region_copy.h"

using namespace kojx;

int koJXCopyImg::Execute() {
  if (m_pInput && m_pInput == m_pOutput && m_oROI.offset == m_oOutputOffset) return oxelSuccess;
  return koJXMonadicPixelProcBase::Execute();
}

int koJXCopyImg::DoEffect() {
  const RowCopier copier(m_oInputView, m_oOutputView, m_oProcessedRegion.offset.x, m_oProcessedRegion.size.x);
  return ForEachRow({.parallel = true}, [&](const Row& row) { copier.CopyRow(row.y); });
}
