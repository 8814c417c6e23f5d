#include "jx/point/negative.h"

#include <typeinfo>

#include "processor/masked_loop.h"

using namespace kojx;
using namespace kojx::processor;

int koJXNegativeProc::Verify() {
  if (koJXMultiImgPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return IsMaskedLoopFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

bool koJXNegativeProc::ReadsSlot(unsigned slot) const {
  return (slot == 0 && IsMaskedLoopFormat(OutputFormat())) || !IsExactly(typeid(koJXNegativeProc));
}

int koJXNegativeProc::DoEffect() {
  if (!IsMaskedLoopFormat(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  Process8();
  Process16();
  return oxelSuccess;
}

namespace {

/// The rows of the negative of the image that `first_slot` views.
template <class Sample>
auto NegativeRows(const koJXImageHelper& first_slot, int channels, unsigned mode) {
  return [&first_slot, channels, mode](const Row& row) {
    const Sample* source = first_slot.PixelAs<Sample>(row.x, row.y);
    RunMaskedLoop(row, channels, mode, source,
                  [source](ptrdiff_t index, int) { return koJXFormat<Sample>::kMax - source[index]; });
  };
}

/// The rows read the first slot, which need not be the dominant one. As in_b, it is among the views that the run
/// checks against the output.
RowImages AlsoReading(RowImages images, const koJXImageHelper& first_slot) {
  images.in_b = &first_slot;
  return images;
}

}  // namespace

void koJXNegativeProc::Process8() {
  if (const int channels = MaskedLoopChannels<uint8_t>(OutputFormat())) {
    ForEachRowOf(AlsoReading(GetRowImages(), m_ppSlotViews.front()),
                 {.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                 NegativeRows<uint8_t>(m_ppSlotViews.front(), channels, m_nProcessingMode));
  }
}

void koJXNegativeProc::Process16() {
  if (const int channels = MaskedLoopChannels<uint16_t>(OutputFormat())) {
    ForEachRowOf(AlsoReading(GetRowImages(), m_ppSlotViews.front()),
                 {.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                 NegativeRows<uint16_t>(m_ppSlotViews.front(), channels, m_nProcessingMode));
  }
}
