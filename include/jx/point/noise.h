// Random noise added to an image.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/image/image_interfaces.h"
#include "jx/processor/monadic_pixel.h"

/// The distribution of the noise.
enum koJXNoiseType : int32_t {
  koJXNoiseUniform = 1,  ///< Even between -1 and 1.
  koJXNoiseNormal = 2,   ///< Mean 0, standard deviation 0.25.
};

/// Whether the channels share their noise.
enum koJXNoiseColor : int32_t {
  koJXNoiseMonochrome = 1,  ///< One value a pixel, added to every enabled channel with the first level.
  koJXNoiseColored = 2,     ///< A value for each channel, with its own level.
};

/// Where the generator's seed comes from.
enum koJXNoiseState : int32_t {
  koJXNoiseFixedSeed = 1,   ///< Always the same, so every run gives the same noise.
  koJXNoiseClockSeed = 2,   ///< The clock's seconds: new noise once a second.
  koJXNoiseStoredSeed = 3,  ///< The seed given with SetNoiseSeed.
};

/// Adds random noise, scaled by a level of each channel, to the enabled channels; results are clamped. The noise of a
/// run depends only on the images, the regions, the field bits and the seed: each row continues the generator where the
/// row below it left off, with its line of the input added to the seed, and draws one number for each column of the
/// input, used or not. With colour noise the second channel takes the pattern upside down, the fourth mirrored and the
/// third turned half a turn.
///
/// A mask sample of 0 keeps the whole input pixel, full scale takes the noisy one, and a value between mixes the two by
/// two look-ups in oxelNormMult (8-bit) or rounded once (16-bit). Mono ignores the channel bits. When all four levels
/// are 0 the input is copied, with the default colour outside it, and the mask is not used.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16. The mask has the image's sample size.
///
/// Threads: in parallel unless its order could show, and then a run can be interrupted after each row. The noise is
/// drawn first, on the calling thread.
///
/// Besides the codes of koJXMonadicPixelProc:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrInvalidNoiseType, oxelErrInvalidNoiseColor (Verify): not one of the enumeration's values.
/// - oxelErrNoiseLevelOutOfRange (Verify): a level outside [0, 4].
/// - oxelErrInvalidNoiseSeed (Verify): the seed state is unknown, or the seed lies outside [0, 2147483.647].
/// - oxelErrOutOfMemory (Execute): the table of random numbers could not be made.
class JX_API koJXNoiseImg : public kojx::Named<"koJXNoiseImg", koJXMonadicPixelProc> {
 public:
  int Init();
  void Trash() {}

  int Verify() override;
  int Execute() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// The default is koJXNoiseUniform.
  void SetType(koJXNoiseType type) { m_eType = type; }
  koJXNoiseType GetType() const { return m_eType; }

  /// The default is koJXNoiseColored.
  void SetColor(koJXNoiseColor color) { m_eColor = color; }
  koJXNoiseColor GetColor() const { return m_eColor; }

  /// The amplitude of each channel's noise, in memory order, as a fraction of full scale: 0 to 4. A uniform number of
  /// 1 at level 1 adds 255 (65535). The default is 0.25 for each.
  void SetLevel(float level) { SetLevel(level, level, level, level); }
  void SetLevel(float first, float second, float third, float fourth);
  float GetLevel() const { return m_fLevels[0]; }
  void GetLevel(float* first, float* second, float* third, float* fourth) const;

  /// The source of the seed and, for koJXNoiseStoredSeed, the seed itself: 0 to 2147483.647, of which a thousandth
  /// counts. The defaults are koJXNoiseFixedSeed and 1.
  void SetNoiseSeed(koJXNoiseState state, double seed) {
    m_eSeedState = state;
    m_dfSeed = seed;
  }
  koJXNoiseState GetNoiseSeedState() const { return m_eSeedState; }
  double GetNoiseSeed() const { return m_dfSeed; }

  /// Makes the table of one random number for each pixel of the processed region, row after row. It can be called
  /// only during a run. Gives the table, which the caller releases, and its first number; on failure the numbers are
  /// null, and the table is given if it was made.
  int BuildNoiseLUT(IWGImage2** table, float** values);

  /// Add the noise of a table to samples of one and of two bytes. They can be called only during a run, and do
  /// nothing on the other's formats.
  int Noise8(float* values);
  int Noise16(float* values);

 protected:
  koJXNoiseColor m_eColor = koJXNoiseColored;
  float m_fLevels[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  koJXNoiseType m_eType = koJXNoiseUniform;
  koJXNoiseState m_eSeedState = koJXNoiseFixedSeed;
  double m_dfSeed = 1;

 private:
  template <class Sample>
  JX_LOCAL int AddNoise(const float* values);
};
