// A mono image as one channel, or all four, of an RGB image.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/channels.h"
#include "jx/processor/convert_processor.h"

/// Copies each sample of a mono input, bit for bit, into one channel of a four-sample RGB output, or into all four; the
/// other samples of the output keep what they held. Red and blue are taken in BGRA's order there, and red first in
/// every other format.
///
/// Formats: a mono input of one plain sample of 1, 2 or 4 bytes (MONO_RAW_8, MONO_RAW_8_TD, MONO_RAW_16, MONO_S2_14,
/// MONO_FLOAT and the like) into an RGB output of four samples of that size (RGBA_RAW_32, BGRA_RAW_32, ARGB_RAW_32,
/// RGBA_RAW_64, RGBA_S2_14, RGBA_FLOAT and the like).
///
/// Threads: in parallel unless its order could show.
///
/// Besides the codes of koJXMonadicConvertProc:
/// - oxelErrFormatNotRGB: the input is not mono.
/// - oxelErrFormatNotSupported: the pair of formats is not one of the above.
/// - oxelErrInvalidChannel: the channel is none of koJXImageChannel0, 1, 2, Alpha and All.
/// The pair of formats is refused only where the run copies a row, and Execute looks at the channel only there: a run
/// that copies none only fills the output region, and Verify and Execute take it with any pair. Execute refuses the
/// input, the pair or the channel with the code that Verify gives the run, which may be that of a cause that it finds
/// first (a mask, a mode without every channel).
class JX_API koJXInsertChannel : public kojx::Named<"koJXInsertChannel", koJXMonadicConvertProc> {
 public:
  void Init() { m_eChannel = koJXImageChannel0; }
  void Trash() {}

  int Verify() override;
  int DoEffect() override;

  /// The output channel: koJXImageChannel0 (red), 1 (green), 2 (blue), Alpha, or All for the four. The default is
  /// koJXImageChannel0.
  void SetChannel(koJXImageChannel channel) { m_eChannel = channel; }
  koJXImageChannel GetChannel() const { return m_eChannel; }

  /// This class's DoEffect, for samples of one and of two bytes, which an override of DoEffect may call: a pair of
  /// another size they refuse with oxelErrFormatNotSupported, and any other as DoEffect does. They can be called only
  /// during a run.
  int InsertChannel8();
  int InsertChannel16();

 protected:
  koJXImageChannel m_eChannel = koJXImageChannel0;
};
