/*
 * Keeps a list of weighted colours that is replaced as a whole, read by index with a fallback past
 * the end, and checked for order on request.
 */
#include "jx/generate/color_ramp.h"

#include <new>
#include <utility>

#include "jx/base/error_codes.h"

CColorRamp::~CColorRamp() = default;

void CColorRamp::SetColors(const koJXColor* colors, const int* weights, unsigned count) {
  if (!colors || !weights || count == 0) return;
  try {
    // Filled aside, so that the old entries stay readable as a source until the move.
    std::vector<ColorEntry> entries(count);
    for (unsigned i = 0; i < count; ++i) entries[i].Set(colors[i], weights[i]);
    entries_ = std::move(entries);
  } catch (const std::bad_alloc&) {
    Reset();
  }
}

const koJXColor* CColorRamp::GetPtrToColor(unsigned index) const {
  return index < entries_.size() ? &entries_[index].m_oColor : &s_oInvalidColor;
}

int CColorRamp::GetColorWeight(unsigned index) const {
  return index < entries_.size() ? entries_[index].m_nWeight : -1;
}

int CColorRamp::Verify() const {
  constexpr int kLastWeight = 99;
  int previous = 0;
  // Equal neighbours pass, as in 0, 50, 50, 99; an empty ramp passes too.
  for (const ColorEntry& entry : entries_) {
    if (entry.m_nWeight < previous || entry.m_nWeight > kLastWeight) return oxelFailure;
    previous = entry.m_nWeight;
  }
  return oxelSuccess;
}
