// The mean of a list of images.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/processor/multi_pixel.h"

/// The mean of the slots' samples, rounded down.
struct CAverageChannelOfPixel {
  template <class Sample>
  Sample operator()(const kojx::SlotSamples<Sample>& samples) const {
    uint64_t sum = 0;
    for (size_t slot = 0; slot < samples.size(); ++slot) sum += samples[slot];
    return static_cast<Sample>(sum / samples.size());
  }
};

/// The mean of a list of images, such as a run of frames. Every slot counts once, fill-in slots too. Disabled channels
/// come from the dominant input, and a mask mixes the mean with it.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16.
///
/// Threads: on the calling thread, as koJXMultiImgPixelProc::ProcessAnyFormat walks the rows for any channel operation,
/// which may be a derived class's own code; it can be interrupted after each row.
///
/// Besides the codes of koJXMultiImgPixelProc:
/// - oxelErrFormatNotSupported: any other format. Where Execute refuses one so and Verify finds another cause first (a
///   mask, a region or a mode, say), Execute records Verify's code.
class JX_API koJXAverageProc : public kojx::Named<"koJXAverageProc", koJXMultiImgPixelProc> {
 public:
  void Init() {}
  void Trash() {}

  int Execute() override;
  int Verify() override;
  int DoEffect() override;

 protected:
  /// Every slot, in the formats that it runs; in any, for a class derived from it.
  bool ReadsSlot(unsigned slot) const override;
};
