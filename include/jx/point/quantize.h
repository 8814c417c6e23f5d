// Posterisation: each channel reduced to a number of evenly spaced levels.
#pragma once

#include <array>
#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/scratch.h"
#include "jx/maths/random.h"
#include "jx/processor/monadic_pixel.h"

/// Reduces each enabled channel to N evenly spaced output levels, from 0 to full scale. The input's codes fall into N
/// buckets of equal width, and bucket q gives q * full scale / (N - 1), rounded. N is a channel's level times the
/// number of codes (256 or 65536), rounded; below 2 the channel becomes 0, and at every code it is kept as it is.
///
/// With dithering each row carries the error of each channel from pixel to pixel, starting from a random error: RGBA
/// rows take theirs from their input line, so they repeat from run to run; mono rows continue the effect's own
/// generator, so they differ from one run to the next.
///
/// A mask sample of 0 keeps the whole input pixel (and leaves the errors as they are), full scale takes the result, and
/// a value between mixes the two by two look-ups in oxelNormMult (8-bit) or rounded once (16-bit). Disabled channels
/// keep their input; mono is one channel under bit 0x1, so without that bit it is kept too.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16. The mask has the image's sample size.
///
/// Threads: in parallel unless its order could show; mono with dither on the calling thread, since its rows draw their
/// start in turn from one generator.
///
/// Besides the codes of koJXMonadicPixelProc:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrSettingOutOfRange (Verify): a level outside [0, 1], whatever the format and the channel bits.
/// - oxelErrOutOfMemory (Execute): the tables could not be made.
class JX_API koJXQuantizeImg : public kojx::Named<"koJXQuantizeImg", koJXMonadicPixelProc> {
 public:
  void Init();
  void Trash() {}

  int Verify() override;
  int PrepareData() override;
  int CleanData() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// The levels of the four channels in memory order, as fractions of the number of codes: 0 to 1. Mono uses the
  /// first. The default is 0 for each.
  void SetNbLevels(double first, double second, double third, double fourth);
  void GetNbLevels(double* first, double* second, double* third, double* fourth) const;

  /// The default is false.
  void SetDither(bool dither) { m_bDither = dither; }
  bool GetDither() const { return m_bDither; }

  /// The four passes of DoEffect: dithered and plain, for samples of one and of two bytes. They can be called only
  /// during a run, and do nothing on the other's formats.
  void Process8();
  void Process8NoDither();
  void Process16();
  void Process16NoDither();

 protected:
  bool m_bDither = false;
  double m_dfNbLevels[4] = {};
  CXNRandom<float> m_oRandom;  ///< Lives as long as the effect: mono rows draw their start from it.

 private:
  template <class Sample>
  JX_LOCAL void Quantize(bool dither);

  std::array<kojx::AlignedBuffer<uint16_t>, 4> tables_;  ///< Each channel's output for each input code, for one run.
};
