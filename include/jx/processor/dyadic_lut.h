// Any operation on two 8-bit images, by table.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/dyadic_pixel.h"

/// Looks up each pair of samples, a of input A and b of input B, in a table of the channel's own: any operation on two
/// bytes for the price of one read.
///
/// Formats: RGBA_RAW_32, MONO_RAW_8.
///
/// Threads: in parallel unless its order could show.
///
/// Disabled channels come from the dominant input, though mono images ignore the channel bits; a mask mixes the result
/// with the dominant input. Its rows run in parallel unless an interrupt is set, the concurrency is 1 or an input
/// shares the output's memory, and then on the calling thread. It cannot be interrupted.
///
/// Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrInvalidLUT: no tables are set, or (Execute) one that the run needs is null.
class JX_API koJXDyadicLutMapImg : public kojx::Named<"koJXDyadicLutMapImg", koJXDyadicPixelProc> {
 public:
  void Init() { m_ppLut = nullptr; }

  int Verify() override;
  int DoEffect() override;

  /// Four pointers, one for each channel in memory order, to tables of 65536 bytes with the result for (a, b) at index
  /// b * 256 + a. Mono images use the first. The caller keeps the array and the tables alive until Execute returns.
  void SetLut(void** tables) { m_ppLut = tables; }
  void** GetLut() const { return m_ppLut; }

  /// The effect on the formats above, chosen by input A's. It does nothing on any other.
  void Process8();
  /// Does nothing: there are no 16-bit tables.
  void Process16() {}

 protected:
  /// Adds the tables.
  int CheckImages() override;

  void** m_ppLut = nullptr;

 private:
  JX_LOCAL int LookUpRows(int channels);
};
