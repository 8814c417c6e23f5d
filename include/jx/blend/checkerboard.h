// Two stereo views in the cells of a grid.
#pragma once

#include "jx/base/api.h"
#include "jx/pixel/sample_math.h"
#include "jx/pixel/sampling_traits.h"
#include "jx/processor/dyadic_pixel.h"

/// Shows two views in the alternate cells of a grid, which starts with the first view at column 0 of the output's last
/// row. Pixel (x, y) of an output of height H lies in cell ((x + offset x) / size x, (H - 1 - y + offset y) / size y).
/// The divisions truncate, so a negative offset makes the cells around zero nearly twice as large.
///
/// Input A is the first view and input B the second, unless they are swapped. The background is the first view if input
/// A is dominant, else the second: it follows the swap.
///
/// Formats:
/// - RGBA_RAW_32, BGRA_RAW_32_VIDEO, RGBA_S2_14, RGBA_FLOAT. Disabled channels come from the background, and a mask
///   mixes the result with it.
/// - CbYCrY and CbYCrYA in 8 bits, S2.14 and float, Rec. 601 and 709. A cell's edge may part a pair's Cb from its Cr.
///
/// Threads: in parallel unless its order could show. It cannot be interrupted.
///
/// Besides the codes of koJXDyadicPixelProcBase, Verify fails with:
/// - oxelErrFormatNotSupported: any other format. Execute also runs mono and the other orders and levels of these, and
///   refuses the rest with the code that Verify gives the call, whatever Verify finds first.
/// - oxelErrCellTooSmall: a size is below 1. Execute takes it as 1.
class JX_API koJXCheckerBoard : public kojx::Named<"koJXCheckerBoard", koJXDyadicPixelProcBase> {
 public:
  koJXCheckerBoard() { Init(); }

  void Init();

  int Execute() override;
  int Verify() override;
  int DoEffect() override;

  /// The size of a cell in pixels, at least 1. Fractions are dropped. The defaults are 1.
  void SetSizeX(double size) { m_dfSizeX = size; }
  double GetSizeX() const { return m_dfSizeX; }
  void SetSizeY(double size) { m_dfSizeY = size; }
  double GetSizeY() const { return m_dfSizeY; }

  /// In pixels. Fractions are dropped. The defaults are 0.
  void SetOffsetX(double offset) { m_dfOffsetX = offset; }
  double GetOffsetX() const { return m_dfOffsetX; }
  void SetOffsetY(double offset) { m_dfOffsetY = offset; }
  double GetOffsetY() const { return m_dfOffsetY; }

  /// Makes input B the first view. The default is 0.
  void SetSwapImages(int on) { m_bSwapImages = on; }
  int GetSwapImages() const { return m_bSwapImages; }

  // ---- The paths among which DoEffect chooses, for a prepared run on the formats that they name. The pointer may be
  // null: its type selects the samples, as a koJXFormat4Channel (RGBA) or a koJXImageMath of koJXFormatUByte_SSE2,
  // koJXFormatS2_14_SSE2 or koJXFormatFloat_SSE2.

  template <class Pixel>
  JX_API oxelStatus ProcessRGBA(Pixel*);
  template <class Math>
  JX_API oxelStatus ProcessYCC422(Math*);
  template <class Math>
  JX_API oxelStatus ProcessMono(Math*);

 protected:
  double m_dfSizeX;
  double m_dfSizeY;
  double m_dfOffsetX;
  double m_dfOffsetY;
  int m_bSwapImages;

 private:
  /// Runs `kernel(row, board)` on each row.
  template <class Kernel>
  JX_LOCAL oxelStatus Run(Kernel kernel);
};
