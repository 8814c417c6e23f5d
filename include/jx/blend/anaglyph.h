// Two stereo views as one picture for coloured glasses.
#pragma once

#include <cstdint>
#include <type_traits>

#include "jx/base/api.h"
#include "jx/pixel/sample_math.h"
#include "jx/pixel/sampling_traits.h"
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
/// Threads: in parallel unless its order could show. It cannot be interrupted.
///
/// Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported (Verify): any other format. Execute also runs the other orders and levels of these,
///   takes a mono image for an alpha plane, and refuses the rest with the code that Verify gives the call, whatever
///   Verify finds first.
/// - oxelErrInvalidMode: the mode is unknown.
class JX_API koJXAnaglyphImg : public kojx::Named<"koJXAnaglyphImg", koJXDyadicPixelProcBase> {
 public:
  koJXAnaglyphImg() { Init(); }

  void Init();

  int Execute() override;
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

  // ---- The paths among which DoEffect chooses, for a prepared run on the formats that they name. The pointer may be
  // null: its type selects the samples, as a koJXFormat4Channel (RGBA) or a koJXImageMath of koJXFormatUByte_SSE2,
  // koJXFormatS2_14_SSE2 or koJXFormatFloat_SSE2.

  template <class Pixel>
  JX_API oxelStatus ProcessRGBA(Pixel*);
  template <class Math>
  JX_API oxelStatus ProcessYCC422(Math*);

  /// The fraction bits of the weights with which 8-bit and S2.14 YCbCr is converted.
  template <class Sample>
  static constexpr int kFractionBits = sizeof(Sample) == 1 ? 16 : 13;

  /// Drops those bits from a weighted sum of samples; float has none. The pointer only selects the type of sample.
  template <class Sample, class Sum>
  static constexpr Sum ShiftBitsRight(Sample*, Sum sum) {
    if constexpr (std::is_floating_point_v<Sample>) {
      return sum;
    } else {
      return sum >> kFractionBits<Sample>;
    }
  }

 protected:
  /// Adds the mode.
  int CheckImages() override;

  koJXAnaglyphMode m_eAnaglyphMode;
  int m_bSwapImages;
  int m_bMonoImages;

 private:
  template <class Math>
  JX_LOCAL oxelStatus MakeOpaque(Math*);
  /// Runs `kernel(row, settings)` on each row.
  template <class Kernel>
  JX_LOCAL oxelStatus Run(const Kernel& kernel);
};
