// The foreground of pixels that were laid over a known colour.
#pragma once

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/processor/monadic_pixel.h"

/// Finds, for each pixel, the least opacity that explains it as a foreground laid over the background colour with
/// every component of that foreground in range, and writes that foreground, straight, with that opacity. Over
/// transparent black it divides the colour by alpha, and raises alpha where a component exceeds it.
///
/// A mask sample of 0 or below keeps the whole input pixel, full scale takes the result, and a value between mixes the
/// two, rounded once. The mode's channel bits choose the components written.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14, RGBA_FLOAT. The mask has the image's sample size.
///
/// Threads: in parallel unless its order could show, and then the interrupt function (not the flag) is asked after
/// each row.
///
/// Besides the codes of koJXMonadicPixelProc:
/// - oxelErrFormatNotSupported: any other format.
class JX_API koJXUnpremultiplyImg : public kojx::Named<"koJXUnpremultiplyImg", koJXMonadicPixelProc> {
 public:
  void Init() { m_oBackgroundColor = m_oDefaultColor; }
  void Trash() {}

  int Verify() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// The colour that the pixels were laid over, straight: its colour is multiplied by its alpha before use. Components
  /// above 1 are taken as they are. The default is the default colour at the time of Init: transparent black on a new
  /// effect.
  void SetBackgroundColor(const koJXColor& color) { m_oBackgroundColor = color; }
  const koJXColor& GetBackgroundColor() const { return m_oBackgroundColor; }

 protected:
  koJXColor m_oBackgroundColor = {0, 0, 0, 0};
};
