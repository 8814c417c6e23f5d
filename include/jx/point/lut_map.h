// Samples mapped through the caller's look-up tables.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/monadic_pixel.h"

/// Maps each enabled sample through its channel's table. A mask sample of 0 keeps the whole input pixel, full scale
/// takes the mapped value, and a value between mixes the two by two look-ups in oxelNormMult (8-bit) or rounded once
/// (16-bit). Disabled channels keep their input. Mono ignores the channel bits.
///
/// Formats: RGBA_RAW_32, MONO_RAW_8 (tables of 256 bytes); RGBA_RAW_64, MONO_RAW_16 (tables of 65536 16-bit samples).
/// The mask has the image's sample size.
///
/// Threads: in parallel unless its order could show.
///
/// Besides the codes of koJXMonadicPixelProc:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrInvalidLUT: no tables are set, or (Execute) a table that the run reads is null. Execute refuses either with
///   the code that Verify gives the call, which may be that of a cause that it finds first.
class JX_API koJXMonadicLutMapImg : public kojx::Named<"koJXMonadicLutMapImg", koJXMonadicPixelProc> {
 public:
  void Init() { m_ppLut = nullptr; }
  void Trash() {}

  int Verify() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// Four pointers, one for each channel in memory order; mono images use the first. Only the tables of the enabled
  /// channels are read. The caller keeps the array and the tables alive and unchanged until Execute returns. The
  /// default is none.
  void SetLut(void** tables) { m_ppLut = tables; }
  void** GetLut() const { return m_ppLut; }

  /// The two halves of DoEffect. They can be called only during a run, and do nothing on the other's formats.
  void Process8();
  void Process16();

 protected:
  /// Adds the tables.
  int CheckImages() override;

  void** m_ppLut = nullptr;
};
