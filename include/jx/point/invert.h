// The complement of an image.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/monadic_pixel.h"

/// Writes one minus each sample: in RGB and mono each enabled sample becomes unity minus itself, in the arithmetic of
/// its sample type; in YCbCr 4:2:2 luma is mirrored between video black and white, and chroma about its neutral value.
///
/// - 8-bit and 16-bit samples become 255 - x and 65535 - x; S2.14 becomes 16384 - x, saturated at 32767; float 1 - x,
///   not clamped.
/// - 4:2:2 luma becomes max(0, 251 - Y) and chroma min(255, 256 - C) in 8 bits (so 16 and 235 swap and 128 stays);
///   S2.14 luma 16384 - Y and chroma -C, both saturated at 32767; float 1 - Y and -C. A 4:2:2 image takes neither the
///   mask nor the channel bits: each pixel is wholly inverted.
/// - A mask sample at or below 0 keeps the whole input pixel; unity takes the inverse; a value between mixes the two,
///   rounded once. Mono ignores the channel bits. A separate alpha plane is inverted as mono when the mode has alpha.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14, RGBA_FLOAT; MONO_RAW_8, MONO_RAW_8_TD, MONO_RAW_16, MONO_S2_14,
/// MONO_FLOAT; the 8-bit video-level YCbCr 4:2:2 formats CbYCrY_16, CbYCrY709_16, YCC_422_16, YCC709_422_16 and their
/// split-field forms; CbYCrYA_24, CbYCrY709A_24, YCCA_24, YCC709A_24; CbYCrY_S2_14, CbYCrY709_S2_14, CbYCrYA_S2_14,
/// CbYCrY709A_S2_14; CbYCrY_FLOAT, CbYCrY709_FLOAT, CbYCrYA_FLOAT, CbYCrY709A_FLOAT.
///
/// Threads: in parallel, and not polled for an interrupt once its rows have started.
///
/// A run that skips Verify also inverts the other formats whose pixel is four RGB samples (BGRA and ARGB among them),
/// one mono sample or a 4:2:2 pair of 8-bit, 16-bit, S2.14 or float samples. The input may be the output.
///
/// Besides the codes of koJXMonadicPixelProc:
/// - oxelErrFormatNotSupported: any other format; where Verify refuses the call for a cause that it finds first (a
///   mask, a mode, a region beside the output), Execute records the code that Verify gives instead.
class JX_API koJXInvertImg : public kojx::Named<"koJXInvertImg", koJXMonadicPixelProc> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;
};
