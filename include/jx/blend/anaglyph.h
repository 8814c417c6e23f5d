#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/processor/dyadic_pixel.h"

/// The colours of the glasses: the first is that of the first view.
enum koJXAnaglyphMode : int32_t {
  koJXAnaglyphRedCyan = 0,       ///< Red from the first view, green and blue from the second.
  koJXAnaglyphGreenMagenta = 1,  ///< Green from the first view, red and blue from the second.
  koJXAnaglyphAmberBlue = 2,     ///< Red and green from the first; blue is 0.15 (R + G) + 0.7 B of the second.
};

/// Combines two views of a scene into one opaque picture for coloured glasses.
///
/// Input A is the first view and input B the second, unless they are swapped. The background is the first view if input
/// A is dominant, else the second: it follows the swap.
///
/// Formats:
/// - RGBA_RAW_32, BGRA_RAW_32_VIDEO, RGBA_S2_14, RGBA_FLOAT. Disabled channels come from the background, and a mask
///   mixes the result with it.
/// - CbYCrY and CbYCrYA in 8 bits, S2.14 and float, Rec. 601 and 709. The views are combined as RGB, and the result is
///   limited to legal levels. The colour of the last pixel of an odd row is not written.
///
/// The effect runs on the calling thread and cannot be interrupted.
///
/// Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported (Verify): any other format. Execute also runs the other orders and levels of these, and
///   fails on the rest without a code.
/// - oxelErrInvalidMode: the mode is unknown.
class JX_API koJXAnaglyphImg : public kojx::Named<"koJXAnaglyphImg", koJXDyadicPixelProcBase> {
 public:
  koJXAnaglyphImg() { Init(); }

  void Init();

  int Verify() override;
  int DoEffect() override;

  /// The default is koJXAnaglyphRedCyan.
  void SetAnaglyphMode(koJXAnaglyphMode mode) { m_eAnaglyphMode = mode; }
  koJXAnaglyphMode GetAnaglyphMode() const { return m_eAnaglyphMode; }

  /// Makes input B the first view. The default is 0.
  void SetSwapImages(int on) { m_bSwapImages = on; }
  int GetSwapImages() const { return m_bSwapImages; }

  /// Turns both views to grey first, except for amber and blue. The default is 0.
  void SetMonoImages(int on) { m_bMonoImages = on; }
  int GetMonoImages() const { return m_bMonoImages; }

 protected:
  /// Adds the mode.
  int CheckImages() override;

  koJXAnaglyphMode m_eAnaglyphMode;
  int m_bSwapImages;
  int m_bMonoImages;
};
