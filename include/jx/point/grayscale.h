// Turning a colour image grey.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/monadic_pixel.h"

/// Replaces red, green and blue by their Rec. 601 luma, and keeps alpha. A mask mixes the grey with the input.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64.
///
/// Threads: in parallel unless its order could show, and then a run can be interrupted after each row.
///
/// Besides the codes of koJXMonadicPixelProc:
/// - oxelErrFormatNotSupported: any other format; under a mask that Verify refuses, Execute records the code that
///   Verify gives the call instead.
/// - oxelWarnPartialChannelMask (Verify): the mode lacks a colour channel.
class JX_API koJXGrayscaleImg : public kojx::Named<"koJXGrayscaleImg", koJXMonadicPixelProc> {
 public:
  void Init() {}

  int Verify() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// The two halves of DoEffect. They can be called only during a run, on samples of their size.
  int Grayscale8();
  int Grayscale16();
};
