// The minimum, maximum or median of several images, channel by channel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/scratch.h"
#include "jx/processor/multi_pixel.h"

/// What koJXRankingProc takes from the slots of each channel.
enum koJXRankingMode : int32_t {
  koJXRankingMinimum = 1,
  koJXRankingMaximum = 2,
  koJXRankingMedian = 3,  ///< Of an even number of slots, the mean of the middle two, rounded down.
};

/// The smallest of the slots' samples.
struct CMinRankingChannelOfPixel {
  template <class Sample>
  Sample operator()(const kojx::SlotSamples<Sample>& slots) const {
    Sample least = slots[0];
    for (size_t slot = 1; slot < slots.size(); ++slot) least = std::min(least, slots[slot]);
    return least;
  }
};

/// The largest of the slots' samples.
struct CMaxRankingChannelOfPixel {
  template <class Sample>
  Sample operator()(const kojx::SlotSamples<Sample>& slots) const {
    Sample most = slots[0];
    for (size_t slot = 1; slot < slots.size(); ++slot) most = std::max(most, slots[slot]);
    return most;
  }
};

/// The median of the slots' samples. It needs room for them: see Reserve.
class JX_API CMedianRankingChannelOfPixel {
 public:
  /// Makes room for the samples of `slots` slots. False when memory runs out.
  bool Reserve(size_t slots) { return values_.Allocate(slots); }

  template <class Sample>
  Sample operator()(const kojx::SlotSamples<Sample>& slots) {
    const size_t count = slots.size();
    for (size_t slot = 0; slot < count; ++slot) values_[slot] = slots[slot];
    QuickSort(0, long(count) - 1);
    const size_t middle = (count - 1) / 2;
    if (count % 2 != 0) return Sample(values_[middle]);
    return Sample((uint32_t{values_[middle]} + values_[middle + 1]) / 2);
  }

  /// Sorts the samples `first` to `last`, both included, in ascending order.
  void QuickSort(long first, long last) {
    if (first < last) std::sort(values_.data() + first, values_.data() + last + 1);
  }

 private:
  kojx::AlignedBuffer<uint16_t> values_;
};

/// Ranks the slots' samples in each enabled channel on its own: their minimum, maximum or median. An image in several
/// slots counts several times. Disabled channels, and pixels under a mask sample of 0, take the dominant slot; a
/// partial mask mixes the result with it, rounded once. Mono has one channel, the first, which bit 0x1 enables.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16. The mask has the images' sample size.
///
/// Threads: in parallel unless its order could show, with SSE2 on 8-bit images of at most 16 slots and no mask, and
/// then a run can be interrupted after each row; other runs are on the calling thread, interrupted likewise.
///
/// Besides the codes of koJXMultiImgPixelProc:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrInvalidRankingMode: the mode is none of the three; where Verify refuses the call for a cause that it finds
///   first (a fill mode, a mask), Execute records the code that Verify gives instead.
/// - oxelErrOutOfMemory (Execute): no room for the median's samples.
class JX_API koJXRankingProc : public kojx::Named<"koJXRankingProc", koJXMultiImgPixelProc> {
 public:
  void Init() { m_eRankingMode = koJXRankingMinimum; }
  void Trash() {}

  int Verify() override;
  int DoEffect() override;

  /// The default is koJXRankingMinimum.
  void SetRankingMode(koJXRankingMode mode) { m_eRankingMode = mode; }
  koJXRankingMode GetRankingMode() const { return m_eRankingMode; }

 protected:
  /// Every slot, in the modes and formats that it runs; in any, for a class derived from it.
  bool ReadsSlot(unsigned slot) const override;

  koJXRankingMode m_eRankingMode = koJXRankingMinimum;

 private:
  /// Bytes without a mask, sixteen at a time.
  JX_LOCAL int RankBytesSse2(int channels);
};
