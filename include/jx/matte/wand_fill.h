// Selecting the pixels that look like a seed pixel.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/processor/convert_processor.h"

/// What the wand does with the pixels that it finds.
enum koJXFillType : int32_t {
  koJXFillTypeSelect = 1,
  koJXFillTypeClear = 2,  ///< Writes 0 into the pixels that it finds.
};

/// Where the wand looks.
enum koJXFillOption : int32_t {
  koJXFillOptionWand = 1,         ///< The pixels that are connected to the seed by rows and columns.
  koJXFillOptionWandByLevel = 2,  ///< The same, but never with a selection function.
  koJXFillOptionGlobal = 3,       ///< Every pixel of the processed region, connected or not.
};

/// The magic wand: marks, in a mono image, the pixels whose grey, or whose red, green and blue, lie within a tolerance
/// of the seed pixel's. The other pixels of the processed region keep what the output held.
///
/// Formats: RGBA_RAW_32 or MONO_RAW_8 to MONO_RAW_8, and RGBA_RAW_64 or MONO_RAW_16 to MONO_RAW_16.
///
/// Threads: in parallel unless its order could show, for a global fill by tolerance. A connected fill runs on the
/// calling thread, since it grows from the seed through the pixels found before; so does any fill by the selection
/// function, which is the host's own code.
///
/// Besides the codes of koJXMonadicConvertProc:
/// - oxelErrFormatNotSupported: any other pair of formats; (Verify) a selection function on any input but RGBA_RAW_32.
/// - oxelErrSeedOutsideImage: the seed lies outside the input.
/// - oxelErrFillLevelOutOfRange, oxelErrInvalidFillType, oxelErrInvalidFillOption, oxelErrInvalidAliasing (Verify):
///   that parameter is out of range. With a selection function only the option is checked.
/// - oxelErrOutOfMemory (Execute).
/// The pair of formats, and in Execute the seed, are checked only where the run reads a row of the input; where Execute
/// refuses either, it records the code that Verify gives the call, as the base says.
class JX_API koJXFillImg : public kojx::Named<"koJXFillImg", koJXMonadicConvertProc> {
 public:
  /// Gets the four bytes of an input pixel, and returns non-zero to select it.
  using SelectionFunction = int (*)(const uint8_t* pixel, uint64_t user_data);

  koJXFillImg() { Init(); }

  void Init();

  int Verify() override;
  int DoEffect() override;

  /// In input coordinates. The default is (0, 0).
  void SetSeed(int x, int y) { seed_ = {x, y}; }
  void GetSeed(int* x, int* y) const;
  int GetSeedX() const { return seed_.x; }
  int GetSeedY() const { return seed_.y; }

  /// The tolerance, as a share of full scale, in [0, 1]. The default is 0.125.
  void SetLevel(float level) { level_ = level; }
  float GetLevel() const { return level_; }

  /// Kept for the host; no fill uses it. In [0, 0.3]. The default is 0.1.
  void SetLevelIncrement(float increment) { level_increment_ = increment; }
  float GetLevelIncrement() const { return level_increment_; }

  /// The default is koJXFillTypeSelect.
  void SetType(koJXFillType type) { type_ = type; }
  koJXFillType GetType() const { return type_; }

  /// The default is koJXFillOptionWand.
  void SetOption(koJXFillOption option) { option_ = option; }
  koJXFillOption GetOption() const { return option_; }

  /// 0 marks a pixel with full scale. 1, the default, takes off its distance from the seed in grey or luma.
  void SetAliasing(unsigned char aliasing) { aliasing_ = aliasing; }
  unsigned char GetAliasing() const { return aliasing_; }

  // The fills among which DoEffect chooses: connected ("Wand") or global ("Fill"), by tolerance or ("Alt") by the
  // selection function. They can be called only during a run, on the formats in their names.
  int WandMONO8();
  int WandMONO16();
  int WandRGBA32();
  int WandRGBA64();
  int AltWandRGBA32();
  int FillMONO8();
  int FillMONO16();
  int FillRGBA32();
  int FillRGBA64();
  int AltFillRGBA32();

  /// Unless null, as it is by default, it replaces the tolerance on an RGBA_RAW_32 input, and what it selects gets 255.
  /// The connected fill then covers the whole input and marks the same places in the output, whatever the ROI, the
  /// output offset and the field bits are.
  SelectionFunction m_pfnSelection;
  uint64_t m_nSelectionUserData;

 private:
  /// Gives oxelErrNone or an error code.
  JX_LOCAL int CheckParameters() const;

  template <class Sample, int kChannels>
  JX_LOCAL auto MakeTolerance() const;
  template <class Sample, int kChannels>
  JX_LOCAL int FillConnected();
  template <class Sample, int kChannels>
  JX_LOCAL int FillEverywhere();

  koJXVector2l seed_;
  float level_;
  float level_increment_;
  koJXFillType type_;
  koJXFillOption option_;
  unsigned char aliasing_;
};
