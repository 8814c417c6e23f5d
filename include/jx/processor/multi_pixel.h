// The base of effects that combine the pixels of a list of images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <typeinfo>
#include <vector>

#include "jx/base/api.h"
#include "jx/format/format_uids.h"
#include "jx/pixel/sample_mix.h"
#include "jx/processor/multi_processor.h"

namespace kojx {

/// Names the shape of a pixel for koJXMultiImgPixelProc::Process.
template <class SampleType, int kChannelCount>
struct PixelShape {
  using Sample = SampleType;
  static constexpr int kChannels = kChannelCount;
};

/// The samples that the slots of a run have in one channel of one pixel.
template <class Sample>
class SlotSamples {
 public:
  /// Sample `index` of each row.
  SlotSamples(std::span<const Sample* const> rows, size_t index) : rows_(rows), index_(index) {}

  /// The number of slots, at least one.
  size_t size() const { return rows_.size(); }
  Sample operator[](size_t slot) const { return rows_[slot][index_]; }

 private:
  std::span<const Sample* const> rows_;
  size_t index_;
};

}  // namespace kojx

using CMono8 = kojx::PixelShape<uint8_t, 1>;
using CMono16 = kojx::PixelShape<uint16_t, 1>;
using CRGBA32 = kojx::PixelShape<uint8_t, 4>;
using CRGBA64 = kojx::PixelShape<uint16_t, 4>;

/// The simplest channel operation: whatever the slots hold, it gives 0.
struct CDefaultChannelOfPixel {
  template <class Sample>
  Sample operator()(const kojx::SlotSamples<Sample>&) const {
    return 0;
  }
};

/// The base of multi-input effects whose output pixel depends only on the slots' pixels at the same place.
///
/// It leaves an effect only the effect region to write: where every slot has pixels, within the mask rectangle. The
/// rest of the output region gets the dominant input where that has pixels, and the default colour where it has none.
/// Any input may be the output, at any offset: an input that the run would overwrite before reading it, or that lies
/// over the output's memory, is read from a copy. Those fills and copies, and the fill image of koJXFillModeColor, run
/// at the automatic concurrency, whatever the concurrency set.
///
/// An effect overrides DoEffect, and calls ProcessAnyFormat with its channel operation. Or it calls ForEachRow, whose
/// rows have the dominant slot as `in`, and finds the other slots through m_ppSlotViews.
///
/// Besides the codes of koJXMultiImgProc and koJXVerifyROIAndMask:
/// - oxelErrInputFormatsDiffer: the inputs are not all of one format.
/// - oxelErrFormatsDiffer: the output has another format.
/// - oxelErrFormatNotSupported: an output in which no colour can be written, where the output region needs the default
///   colour; Execute refuses it before it writes.
/// - oxelErrOutOfMemory: more than 2^22 slots; and (Execute) the slots, the fill image or the copy of an input could
///   not be made.
/// Execute records the code that Verify gives the call, whatever Verify finds first, where it refuses a mask that the
/// rows cannot read (of a narrower depth, of packed words, or without the channel) or an output that no colour fills,
/// and, under a mask that Verify refuses, the formats, too many slots or its own cause but a want of memory. A host
/// that calls PrepareData itself gets the mask's own code.
class JX_API koJXMultiImgPixelProc : public kojx::Named<"koJXMultiImgPixelProc", koJXMultiImgProc> {
 public:
  koJXMultiImgPixelProc() = default;
  koJXMultiImgPixelProc(const koJXMultiImgPixelProc&) : koJXMultiImgPixelProc() {}
  koJXMultiImgPixelProc& operator=(const koJXMultiImgPixelProc&) { return *this; }

  void Init();
  /// Frees the slots of a run.
  void Trash();

  int Verify() override = 0;
  int PrepareData() override;
  int ProcessData() override;
  int CleanData() override;

  /// Computes the effect region, which is not empty. By default with CDefaultChannelOfPixel.
  virtual int DoEffect();

  /// Computes each enabled channel as `operation(kojx::SlotSamples)`, mixed with the dominant slot by the mask.
  /// Disabled channels come from the dominant slot; the one channel of a mono pixel counts as the first. It runs on
  /// the calling thread and can be interrupted after each row.
  template <class Pixel, class ChannelOperation>
  oxelStatus Process(const Pixel&, ChannelOperation& operation);

  /// Process for the inputs' format: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8 or MONO_RAW_16. Fails with
  /// oxelErrFormatNotSupported for any other.
  template <class ChannelOperation>
  oxelStatus ProcessAnyFormat(ChannelOperation&& operation);

  // ---- The steps of PrepareData.

  /// Finds the dominant slot. Gives its rectangle, and what those of all other slots have in common.
  void GetSourceBBoxes(koJXBbox2l& dominant, koJXBbox2l& others);
  /// Marks the slots whose pixels the run would overwrite before it has read them.
  void IdentifyBufferedInputs();
  /// Sets up the view of the pixels that pass through, if there are any. The arguments are the output offset less the
  /// ROI's origin. Returns oxelSuccess or oxelFailure.
  int SetFillPointer(int shift_x, int shift_y);
  /// Sets up the view of each slot. Returns oxelSuccess or oxelFailure.
  int SetBasePointers();

 protected:
  /// Adds the layouts of the inputs and the output.
  int CheckImages() override;
  kojx::RowImages GetRowImages() const override;
  /// Whether DoEffect reads this slot's pixels, asked during PrepareData; by default it reads every slot. An effect
  /// that reads only some, or none in a format that it refuses, says so, and its other slots cost no copy. It answers
  /// so for its own DoEffect alone (IsExactly): a class derived from it, whose DoEffect may read any slot, reads every
  /// one unless it says otherwise itself.
  virtual bool ReadsSlot(unsigned /*slot*/) const { return true; }
  /// Whether this object is of the class `effect` itself, not of one derived from it, which may run its own DoEffect.
  /// Out of line, so that a host built without run-time type information can still take these headers.
  bool IsExactly(const std::type_info& effect) const;
  /// Whether ProcessAnyFormat runs the inputs' format.
  bool ProcessesInputsFormat() const;

  // The state of a run. Views and regions are in output coordinates.
  koJXImageHelper m_oOutputView;  ///< Its offsets are 0.
  unsigned m_nSlots = 0;
  std::vector<int> m_pBufferedFlags;               ///< For each slot, whether it is read from a copy.
  std::vector<iptr<IWGImage>> m_ppBufferedImages;  ///< Those copies; the slots of one image share one.
  std::vector<koJXImageHelper> m_ppSlotViews;      ///< Each slot's image, or its copy.
  koJXBbox2l m_oDominantRegion;  ///< The part of the output region where the dominant slot has pixels.
  koJXBbox2l m_oOutputRegion;    ///< The ROI's size at the output offset.
  koJXBbox2l m_oCoveredRegion;   ///< Where every slot has pixels, within the mask rectangle.
  koJXBbox2l m_oPassRegion;      ///< Outside the covered region, this gets the dominant slot.
  koJXBbox2l m_oEffectRegion;    ///< What the effect computes: the covered region.
  koJXImageHelper m_oFillView;   ///< Where the pixels that pass through come from.

 private:
  JX_LOCAL int MakeSlots();
  JX_LOCAL int ViewSlot(unsigned slot, const koJXBbox2l& needed);
};

template <class Pixel, class ChannelOperation>
oxelStatus koJXMultiImgPixelProc::Process(const Pixel&, ChannelOperation& operation) {
  using Sample = typename Pixel::Sample;
  constexpr Sample kFullMask = Sample(~0u);
  const unsigned mode = m_nProcessingMode;
  std::vector<const Sample*> rows(m_nSlots);

  return ForEachRow({.poll = kojx::Poll::kAfterEachRow}, [&](const kojx::Row& row) {
    for (size_t slot = 0; slot < rows.size(); ++slot) rows[slot] = m_ppSlotViews[slot].PixelAs<Sample>(row.x, row.y);
    const std::span<const Sample* const> slots = rows;
    const Sample* dominant = row.In<Sample>();
    Sample* out = row.Out<Sample>();
    const kojx::MaskRow mask_row = row.mask;

    for (int x = 0, width = row.width; x < width; ++x) {
      const Sample mask = mask_row.AtOr(x, kFullMask);
      for (int channel = 0; channel < Pixel::kChannels; ++channel) {
        const size_t index = size_t(x) * Pixel::kChannels + channel;
        Sample value = dominant[index];
        if (mask != 0 && kojx::IsChannelEnabled(mode, channel)) {
          value = kojx::ApplyMask<Sample>(value, operation(kojx::SlotSamples<Sample>(slots, index)), mask);
        }
        out[index] = value;
      }
    }
  });
}

inline bool koJXMultiImgPixelProc::ProcessesInputsFormat() const {
  const _hmwUID format = kojx::FormatOf(m_ppInputs.front());
  return format == OXELUID_RGBA_RAW_32 || format == OXELUID_RGBA_RAW_64 || format == OXELUID_MONO_RAW_8 ||
         format == OXELUID_MONO_RAW_16;
}

template <class ChannelOperation>
oxelStatus koJXMultiImgPixelProc::ProcessAnyFormat(ChannelOperation&& operation) {
  const _hmwUID format = kojx::FormatOf(m_ppInputs.front());
  if (format == OXELUID_RGBA_RAW_32) return Process(CRGBA32(), operation);
  if (format == OXELUID_RGBA_RAW_64) return Process(CRGBA64(), operation);
  if (format == OXELUID_MONO_RAW_8) return Process(CMono8(), operation);
  if (format == OXELUID_MONO_RAW_16) return Process(CMono16(), operation);
  return Fail(oxelErrFormatNotSupported);
}
