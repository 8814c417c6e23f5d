// Shows an alpha channel as a picture.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/channels.h"
#include "jx/processor/monadic_pixel.h"

/// Gives every pixel its input alpha a, or its inverse with the show-reverse flag, as a grey: in red, green and blue,
/// or in the luma of a 4:2:2 image with neutral chroma. The output alpha is 0 (alpha mode 1), unity (2) or the shown
/// value (3). S2.14 inverses are capped at 32767.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT, and with an alpha plane CbYCrYA_24, CbYCrY709A_24, YCCA_24,
/// YCC709A_24, CbYCrYA_FLOAT, CbYCrY709A_FLOAT, CbYCrYA_S2_14 and CbYCrY709A_S2_14. Execute also runs RGBA_RAW_64,
/// the other four-sample RGB formats of those sample types, the full-range 8-bit 4:2:2 formats with an alpha plane and
/// the four 10.6 ones (luma 4112 to 60395 in 16-bit words). On RGBA the mask and the channel bits apply; on 4:2:2
/// neither, and an odd last pixel gets one chroma and one luma sample.
///
/// Threads: in parallel unless its order could show, and then the interrupt function is called after each row. Colour
/// and alpha planes are written in one pass, whatever the field bits.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatNotSupported: another format.
/// - oxelErrInvalidAlphaMode (Verify): the alpha mode is not 1, 2 or 3.
/// - oxelErrFormatRefused (Execute): the input is neither RGB nor YCbCr with alpha; where Verify refuses the call,
///   Execute records the code that Verify gives instead.
class JX_API koJXOutputAlpha : public kojx::Named<"koJXOutputAlpha", koJXMonadicPixelProc> {
 public:
  void Init() {
    m_ShowReverse = 0;
    m_AlphaMode = koJXAlphaModeOpaque;
  }
  void Trash() {}

  /// Shows the inverse of the alpha. The default is 0.
  void SetShowReverseFlag(int on) { m_ShowReverse = on; }
  /// 1 writes alpha 0, 2 unity, 3 the shown value. Unchecked; the default is 2.
  void SetAlphaMode(koJXAlphaMode mode) { m_AlphaMode = mode; }
  koJXAlphaMode GetAlphaMode() const { return m_AlphaMode; }

  int Execute() override;
  int Verify() override;
  int DoEffect() override;

  int m_ShowReverse = 0;
  koJXAlphaMode m_AlphaMode = koJXAlphaModeOpaque;
};
