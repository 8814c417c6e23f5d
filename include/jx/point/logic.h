// Bitwise logic, minimum and maximum: of an image with a constant colour, and of two images.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/processor/dyadic_pixel.h"
#include "jx/processor/monadic_pixel.h"

// ---- With a constant colour

/// Combines each enabled sample with the constant colour, bit by bit: AND here, OR in koJXMonadicOrImg. A mask sample
/// of 0 keeps the whole input pixel, full scale takes the result, and a value between mixes the two by two look-ups in
/// oxelNormMult (8-bit) or rounded once (16-bit). Mono ignores the channel bits and uses the colour's red. It runs on
/// the calling thread.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16. The mask has the image's sample size.
///
/// Besides the codes of koJXMonadicPixelProc:
/// - oxelErrFormatNotSupported: any other format.
class JX_API koJXMonadicAndImg : public kojx::Named<"koJXMonadicAndImg", koJXMonadicPixelProc> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// The colour, packed once a run: each component is clamped to [0, 1] and scaled to the samples, rounded. The
  /// default is opaque black.
  void SetColor(const koJXColor& color) { m_oColor = color; }
  const koJXColor& GetColor() const { return m_oColor; }

  /// The two halves of DoEffect. They can be called only during a run, and do nothing on the other's formats.
  void Process8();
  void Process16();

 protected:
  koJXColor m_oColor;
};

/// The same as koJXMonadicAndImg with OR.
class JX_API koJXMonadicOrImg : public kojx::Named<"koJXMonadicOrImg", koJXMonadicPixelProc> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// As for koJXMonadicAndImg. The default is opaque black.
  void SetColor(const koJXColor& color) { m_oColor = color; }
  const koJXColor& GetColor() const { return m_oColor; }

  void Process8();
  void Process16();

 protected:
  koJXColor m_oColor;
};

// ---- Of two images
//
// Each combines the samples of input A and input B at the same place, in the enabled channels. Disabled channels, and
// pixels under a mask sample of 0, take the dominant input; a partial mask mixes the result with it by two look-ups in
// oxelNormMult (8-bit) or rounded once (16-bit). Mono ignores the channel bits. Input A may be the output, as may
// input B. They run on the calling thread.
//
// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16, the same for the three images. The mask has their
// sample size.
//
// Besides the codes of koJXDyadicPixelProc:
// - oxelErrFormatNotSupported: any other format.

/// A AND B.
class JX_API koJXAndImg : public kojx::Named<"koJXAndImg", koJXDyadicPixelProc> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;
  int DoEffect() override;

  /// The two halves of DoEffect. They can be called only during a run, and do nothing on the other's formats.
  void Process8();
  void Process16();
};

/// A OR B.
class JX_API koJXOrImg : public kojx::Named<"koJXOrImg", koJXDyadicPixelProc> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;
  int DoEffect() override;

  void Process8();
  void Process16();
};

/// A XOR B.
class JX_API koJXXOrImg : public kojx::Named<"koJXXOrImg", koJXDyadicPixelProc> {
 public:
  void Init() { m_nMode = 1; }
  void Trash() {}

  int Verify() override;
  int DoEffect() override;

  void Process8();
  void Process16();

  /// Always 1, the exclusive or.
  int32_t m_nMode = 1;
};

/// The smaller of A and B.
class JX_API koJXMinImg : public kojx::Named<"koJXMinImg", koJXDyadicPixelProc> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;

  unsigned char Operation8(unsigned char a, unsigned char b) const override;
  unsigned short Operation16(unsigned short a, unsigned short b) const override;
};

/// The larger of A and B.
class JX_API koJXMaxImg : public kojx::Named<"koJXMaxImg", koJXDyadicPixelProc> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;

  unsigned char Operation8(unsigned char a, unsigned char b) const override;
  unsigned short Operation16(unsigned short a, unsigned short b) const override;
};
