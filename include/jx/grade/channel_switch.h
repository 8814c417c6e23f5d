// Rebuilding each pixel from a choice of sources per component.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/monadic_pixel.h"

/// Rebuilds every pixel of an 8-bit RGBA image: each output component takes one source of the pixel's own, by number:
/// - 0 to 3: the input's red, green, blue or alpha; 4 to 7: the same inverted (255 minus it);
/// - 8, 9, 10: the pixel's hue, lightness and saturation as bytes (kojx::HlsBytes: hue 0 is red, 85 green, 170 blue);
/// - 11: 0; 12: 255.
/// Disabled components keep the input, and a mask mixes the result with it.
///
/// Formats: RGBA_RAW_32.
///
/// Threads: in parallel unless its order could show; an interrupt is seen only between the stages of a run.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrGradeFormatNotSupported: any other format. Nothing is written.
/// - oxelErrInvalidChannel: an enabled component's source lies outside 0 to 12. Nothing is written.
///
/// Where Verify refuses a call that Execute refuses for one of these for a cause that it finds first (a mask, a
/// region beside the output), Execute records the code that Verify gives instead.
class JX_API koJXChannelSwitch : public kojx::Named<"koJXChannelSwitch", koJXMonadicPixelProc> {
 public:
  koJXChannelSwitch() { Init(); }

  /// Each component from itself.
  void Init();
  void Trash() {}

  int Verify() override;
  int PrepareData() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// The sources of red, green, blue and alpha, four numbers from 0 to 12, copied as they are. The default is 0, 1, 2,
  /// 3.
  void SetSourceChannels(const int* sources);
  void GetSourceChannels(int* sources) const;

  /// The kernel of DoEffect; it may be called only during a run. It hides the base's ready-made effect.
  void Process8();

 protected:
  int m_nSourceChannels[4] = {0, 1, 2, 3};
  int m_bNeedHLS = 0;      ///< Set by each run: an enabled component takes the hue, lightness or saturation.
  int m_bNeedInverse = 0;  ///< Set by each run: an enabled component takes an inverted input.

 private:
  /// What a run needs beyond the base's checks.
  JX_LOCAL int CheckRun();
};
