// The wipe effects: one input wiped to or from black, and a transition between two inputs.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/dyadic_pixel.h"
#include "jx/processor/monadic_pixel.h"
#include "jx/processor/named.h"
#include "jx/wipe/wipe_base.h"

/// Wipes its input away (direction 0) or in (any other direction) against black, along the pattern: with direction 0
/// the input is the second image, which time 0 shows; otherwise it is the first. Masked-out pixels and disabled
/// channels show the input.
///
/// Formats: those of koJXWipeBase, the input's the output's. A pixel mask only on RGBA outputs. A YCbCr output with an
/// alpha plane is wiped in one run, colour and alpha together, and a mode that skips every row still runs.
///
/// Threads: in parallel.
///
/// Besides the codes of koJXMonadicPixelProcBase, those of koJXWipeBase, from Verify and Execute alike. A call that
/// Execute refuses (a 4:4:4:4 output with alpha, which it does not take, say) and Verify refuses too records the code
/// that Verify gives it, whatever Verify finds first; a want of memory keeps its own code.
class JX_API koJXWipeImg : public kojx::Named<"koJXWipeImg", koJXWipeBase, koJXMonadicPixelProcBase> {
 public:
  koJXWipeImg() { Init(); }

  /// Resets the direction. The wipe's parameters are koJXWipeBase::Init's.
  void Init() { m_direction = 0; }
  /// Does nothing.
  void Trash() {}

  /// 0 wipes the input away as the time rises from 0 to 1, any other value wipes it in. The default is 0.
  void SetDirection(int direction) { m_direction = direction; }

  int Verify() override;
  int Execute() override;
  int PrepareData() override;
  int DoEffect() override;

 protected:
  int CheckImages() override;

  int32_t m_direction;
};

/// The transition from input B, which time 0 shows, to input A, which time 1 shows. Masked-out pixels and disabled
/// channels show the dominant input.
///
/// Formats: those of koJXWipeBase, both inputs' the output's. A pixel mask only on RGBA outputs. A YCbCr output with an
/// alpha plane is wiped in one run, colour and alpha together, and a mode that skips every row still runs.
///
/// Threads: in parallel.
///
/// Besides the codes of koJXDyadicPixelProcBase, those of koJXWipeBase, from Verify and Execute alike. A call that
/// Execute refuses (a 4:4:4:4 output with alpha, which it does not take, say) and Verify refuses too records the code
/// that Verify gives it, whatever Verify finds first; a want of memory keeps its own code.
class JX_API koJXWipeImg2 : public kojx::Named<"koJXWipeImg2", koJXWipeBase, koJXDyadicPixelProcBase> {
 public:
  /// Does nothing: the parameters are koJXWipeBase::Init's.
  void Init() {}
  /// Does nothing.
  void Trash() {}

  int Verify() override;
  int Execute() override;
  int PrepareData() override;
  int DoEffect() override;

 protected:
  int CheckImages() override;
};
