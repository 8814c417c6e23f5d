// Bitwise logic, minimum and maximum: of an image with a constant colour, and of two images.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/processor/dyadic_pixel.h"
#include "jx/processor/monadic_pixel.h"

namespace kojx {

// The bitwise operators of the logic effects, one operation a sample.
struct BitAnd {
  template <class T>
  T operator()(T a, T b) const {
    return T(a & b);
  }
};
struct BitOr {
  template <class T>
  T operator()(T a, T b) const {
    return T(a | b);
  }
};
struct BitXor {
  template <class T>
  T operator()(T a, T b) const {
    return T(a ^ b);
  }
};

/// Combines each enabled sample with a constant colour by `Op`, bit by bit. A mask sample of 0 keeps the whole input
/// pixel, full scale takes the result, and a value between mixes the two by two look-ups in oxelNormMult (8-bit) or
/// rounded once (16-bit). Mono ignores the channel bits and uses the colour's red.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16. The mask has the image's sample size.
///
/// Besides the codes of koJXMonadicPixelProc:
/// - oxelErrFormatNotSupported: any other format.
template <ClassName kName, class Op>
class JX_API ConstantLogicImg : public Named<kName, koJXMonadicPixelProc> {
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

/// Combines the samples of input A and input B at the same place by `Op`, in the enabled channels. Disabled channels,
/// and pixels under a mask sample of 0, take the dominant input; a partial mask mixes the result with it by two
/// look-ups in oxelNormMult (8-bit) or rounded once (16-bit). Mono ignores the channel bits. Input A may be the output,
/// as may input B.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16, the same for the three images. The mask has their
/// sample size.
///
/// Besides the codes of koJXDyadicPixelProc:
/// - oxelErrFormatNotSupported: any other format.
template <ClassName kName, class Op>
class JX_API TwoImageLogicImg : public Named<kName, koJXDyadicPixelProc> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;
  int DoEffect() override;

  /// The two halves of DoEffect. They can be called only during a run, and do nothing on the other's formats.
  void Process8();
  void Process16();
};

extern template class JX_API ConstantLogicImg<"koJXMonadicAndImg", BitAnd>;
extern template class JX_API ConstantLogicImg<"koJXMonadicOrImg", BitOr>;
extern template class JX_API TwoImageLogicImg<"koJXAndImg", BitAnd>;
extern template class JX_API TwoImageLogicImg<"koJXOrImg", BitOr>;
extern template class JX_API TwoImageLogicImg<"koJXXOrImg", BitXor>;

}  // namespace kojx

// ---- With a constant colour

/// Input AND the colour.
///
/// Threads: in parallel unless its order could show.
class JX_API koJXMonadicAndImg : public kojx::ConstantLogicImg<"koJXMonadicAndImg", kojx::BitAnd> {};
/// Input OR the colour.
///
/// Threads: in parallel unless its order could show.
class JX_API koJXMonadicOrImg : public kojx::ConstantLogicImg<"koJXMonadicOrImg", kojx::BitOr> {};

// ---- Of two images

/// A AND B.
///
/// Threads: in parallel unless its order could show.
class JX_API koJXAndImg : public kojx::TwoImageLogicImg<"koJXAndImg", kojx::BitAnd> {};
/// A OR B.
///
/// Threads: in parallel unless its order could show.
class JX_API koJXOrImg : public kojx::TwoImageLogicImg<"koJXOrImg", kojx::BitOr> {};

/// A XOR B.
///
/// Threads: in parallel unless its order could show.
class JX_API koJXXOrImg : public kojx::TwoImageLogicImg<"koJXXOrImg", kojx::BitXor> {
 public:
  void Init() { m_nMode = 1; }

  /// Always 1, the exclusive or.
  int32_t m_nMode = 1;
};

/// The smaller of A and B, as koJXDyadicPixelProc's ready-made effect on the same four formats.
///
/// Threads: on the calling thread, as that effect runs, and not interrupted.
///
/// Besides the codes of koJXDyadicPixelProc:
/// - oxelErrFormatNotSupported: any other format.
class JX_API koJXMinImg : public kojx::Named<"koJXMinImg", koJXDyadicPixelProc> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;

  unsigned char Operation8(unsigned char a, unsigned char b) const override;
  unsigned short Operation16(unsigned short a, unsigned short b) const override;
};

/// The larger of A and B, likewise.
///
/// Threads: on the calling thread, likewise.
class JX_API koJXMaxImg : public kojx::Named<"koJXMaxImg", koJXDyadicPixelProc> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;

  unsigned char Operation8(unsigned char a, unsigned char b) const override;
  unsigned short Operation16(unsigned short a, unsigned short b) const override;
};
