// The luma of an image as its alpha.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/monadic_pixel.h"

/// Writes the Rec. 601 luma of each RGBA_RAW_32 or RGBA_RAW_64 pixel into its alpha.
///
/// Threads: in parallel unless its order could show; then a run can be interrupted after each row.
///
/// Only alpha is written, whatever the channel bits say: a separate output keeps its own colours. Verify refuses a
/// mask, but Execute applies one: it mixes the luma with the input's alpha, and copies the whole input pixel where it
/// is 0.
///
/// Besides the codes of koJXMonadicPixelProcBase, Verify fails with:
/// - oxelErrFormatNotRGB: another format. Execute gives it too, before it writes or copies anything, where the run
///   converts a row.
/// - oxelWarnMaskNotSupported: there is a mask image, or the mask rectangle does not cover the whole input. Execute
///   gives it for a mask whose samples have another size than the input's.
class JX_API koJXRGBA2Alpha : public kojx::Named<"koJXRGBA2Alpha", koJXMonadicPixelProc> {
 public:
  void Init() {}

  int Verify() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// The two halves of DoEffect. They do not look at the format.
  int Convert8();
  int Convert16();

 protected:
  /// Adds the format, where the run converts a row, before PrepareData copies an input.
  int CheckImages() override;

 private:
  template <class Sample>
  JX_LOCAL int Convert();
};
