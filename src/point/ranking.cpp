#include "jx/point/ranking.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <typeinfo>

#include "jx/pixel/sse2.h"
#include "processor/masked_loop.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

bool IsKnown(koJXRankingMode mode) { return mode >= koJXRankingMinimum && mode <= koJXRankingMedian; }

// ---- Bytes without a mask, sixteen at a time. A sorting network gives the sorted samples exactly, so the ranks are
// those of the scalar operations.

/// Beyond this many slots a sort of each channel costs less than the network's square.
constexpr unsigned kMostVectorSlots = 16;

/// Sorts `count` vectors lane by lane, by odd-even transposition: `count` rounds of neighbours exchanged.
void SortLanes(__m128i* values, int count) {
  for (int round = 0; round < count; ++round) {
    for (int i = round & 1; i + 1 < count; i += 2) {
      const __m128i low = _mm_min_epu8(values[i], values[i + 1]);
      values[i + 1] = _mm_max_epu8(values[i], values[i + 1]);
      values[i] = low;
    }
  }
}

/// The rank of each lane of the slots' vectors, which it may reorder.
__m128i Rank(koJXRankingMode mode, __m128i* values, int count) {
  __m128i ranked = values[0];
  if (mode == koJXRankingMinimum) {
    for (int i = 1; i < count; ++i) ranked = _mm_min_epu8(ranked, values[i]);
  } else if (mode == koJXRankingMaximum) {
    for (int i = 1; i < count; ++i) ranked = _mm_max_epu8(ranked, values[i]);
  } else {
    SortLanes(values, count);
    const int middle = (count - 1) / 2;
    ranked = values[middle];
    if (count % 2 == 0) {
      // The mean rounded down: _mm_avg_epu8 rounds up where the two differ in their lowest bit.
      const __m128i next = values[middle + 1];
      const __m128i odd = _mm_and_si128(_mm_xor_si128(ranked, next), sse2::SplatBytes(1));
      ranked = _mm_sub_epi8(_mm_avg_epu8(ranked, next), odd);
    }
  }
  return ranked;
}

struct ByteRankRun {
  koJXRankingMode mode;
  int samples_per_pixel;
  __m128i enabled;  ///< All ones in the bytes of the enabled channels.
  int slots;
  const uint8_t** slot_rows = nullptr;  ///< The row of each slot.
  __m128i* values = nullptr;            ///< Room for a vector of each slot.
};

void RankBytesRowSse2(const Row& row, ByteRankRun& run) {
  const int count = run.slots;
  const ptrdiff_t bytes = ptrdiff_t{row.width} * run.samples_per_pixel;
  ptrdiff_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    for (int slot = 0; slot < count; ++slot) run.values[slot] = sse2::Load(run.slot_rows[slot] + i);
    const __m128i ranked = Rank(run.mode, run.values, count);
    sse2::Store(row.out + i, sse2::Select(run.enabled, ranked, sse2::Load(row.in + i)));
  }
  if (i == bytes) return;
  // The tail goes through the same vectors, from copies.
  const size_t rest = size_t(bytes - i);
  alignas(16) uint8_t lanes[16] = {};
  for (int slot = 0; slot < count; ++slot) {
    std::memcpy(lanes, run.slot_rows[slot] + i, rest);
    run.values[slot] = sse2::Load(lanes);
  }
  std::memcpy(lanes, row.in + i, rest);
  const __m128i ranked = Rank(run.mode, run.values, count);
  sse2::Store(lanes, sse2::Select(run.enabled, ranked, sse2::Load(lanes)));
  std::memcpy(row.out + i, lanes, rest);
}

}  // namespace

int koJXRankingProc::Verify() {
  if (koJXMultiImgPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!IsMaskedLoopFormat(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return IsKnown(m_eRankingMode) ? oxelSuccess : Fail(oxelErrInvalidRankingMode);
}

bool koJXRankingProc::ReadsSlot(unsigned /*slot*/) const {
  return (IsKnown(m_eRankingMode) && ProcessesInputsFormat()) || !IsExactly(typeid(koJXRankingProc));
}

int koJXRankingProc::DoEffect() {
  if (!IsKnown(m_eRankingMode)) return Fail(oxelErrInvalidRankingMode);
  const int byte_channels = MaskedLoopChannels<uint8_t>(FormatOf(m_ppInputs.front()));
  if (m_bUseSSE2 && byte_channels != 0 && !m_pMask && m_nSlots <= kMostVectorSlots) return RankBytesSse2(byte_channels);
  switch (m_eRankingMode) {
    case koJXRankingMinimum:
      return ProcessAnyFormat(CMinRankingChannelOfPixel());
    case koJXRankingMaximum:
      return ProcessAnyFormat(CMaxRankingChannelOfPixel());
    default: {
      CMedianRankingChannelOfPixel median;
      if (!median.Reserve(m_nSlots)) return Fail(oxelErrOutOfMemory);
      return ProcessAnyFormat(median);
    }
  }
}

int koJXRankingProc::RankBytesSse2(int channels) {
  std::array<uint8_t, 4> enabled_bytes = {};
  // The one sample of mono is the first channel.
  for (int i = 0; i < 4; ++i) enabled_bytes[i] = IsChannelEnabled(m_nProcessingMode, channels == 1 ? 0 : i) ? 0xFF : 0;
  const ByteRankRun run = {.mode = m_eRankingMode,
                           .samples_per_pixel = channels,
                           .enabled = sse2::Repeat(enabled_bytes),
                           .slots = int(m_nSlots)};
  // The rows see only the dominant slot as an image of theirs, so the run cannot check the others itself.
  const bool slots_apart = std::ranges::none_of(m_ppSlotViews, [&](const koJXImageHelper& slot) {
    return ReadsWhatItWrites({.out = &m_oOutputView, .in = &slot});
  });
  return ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = slots_apart}, [&](const Row& row) {
    // Room of the row's own, so that rows can run at once.
    alignas(16) __m128i values[kMostVectorSlots];
    const uint8_t* slot_rows[kMostVectorSlots];
    ByteRankRun of_row = run;
    of_row.slot_rows = slot_rows;
    of_row.values = values;
    for (unsigned slot = 0; slot < m_nSlots; ++slot)
      slot_rows[slot] = m_ppSlotViews[slot].PixelAs<uint8_t>(row.x, row.y);
    RankBytesRowSse2(row, of_row);
  });
}
