// One channel of an image as a mono image.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/convert_processor.h"

/// Copies one channel of an RGBA image, bit for bit, into a mono image.
///
/// Formats: RGBA_RAW_32 to MONO_RAW_8 or MONO_RAW_8_TD, RGBA_RAW_64 to MONO_RAW_16 or MONO_RAW_16_TD, RGBA_S2_14 to
/// MONO_S2_14, and RGBA_FLOAT to MONO_FLOAT.
///
/// Threads: in parallel unless its order could show.
///
/// Besides the codes of koJXMonadicConvertProc:
/// - oxelErrFormatNotRGB: any other input.
/// - oxelErrFormatNotSupported: the output does not go with the input. Execute gives it before it writes anything,
///   where the run copies a row.
/// - oxelErrInvalidChannel (Verify): the channel is none of the four.
/// The pair of formats is refused only where the run copies a row: one that copies none only fills the output region,
/// and Verify and Execute take it with any pair. Execute refuses the input or the pair with the code that Verify gives
/// the run, which may be that of a cause that it finds first (a mask, a mode without every channel).
class JX_API koJXExtractChannel : public kojx::Named<"koJXExtractChannel", koJXMonadicConvertProc> {
 public:
  void Init() { m_eChannel = koJXImageChannel0; }

  int Verify() override;
  int DoEffect() override;

  /// One of the four channels of RGBA. The default is koJXImageChannel0, which is red.
  void SetChannel(koJXImageChannel channel) { m_eChannel = channel; }
  koJXImageChannel GetChannel() const { return m_eChannel; }

 protected:
  koJXImageChannel m_eChannel = koJXImageChannel0;
};
