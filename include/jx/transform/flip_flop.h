// Mirroring an image.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/pixel/sample_math.h"
#include "jx/pixel/sampling_traits.h"
#include "jx/processor/monadic_pixel.h"

/// The line about which an image is mirrored.
enum koJXFlipFlopMode : int32_t {
  koJXFlipFlopModeFlip = 0,  ///< Reverses the rows.
  koJXFlipFlopModeFlop = 1,  ///< Reverses the columns.
  koJXFlipFlopModeBoth = 2,  ///< A half turn.
};

/// Mirrors an image about the centre lines of the whole input, whatever the ROI. It runs in parallel, in place too, and
/// its rows are not interrupted.
///
/// In RGB formats the channel bits of the mode say which of red, green, blue and alpha are mirrored, in BGRA too; the
/// default mode leaves the alpha where it is. A mask mixes the mirror image with the input. When the columns of a 4:2:2
/// image of even width are reversed, its chroma is interpolated to the new sites. The last pixel of a 4:2:2 row of odd
/// width is then not written.
///
/// Formats:
/// - RGBA in 8 bits (also at video levels), S2.14 and 10.6, in either order; RGBA_RAW_64, RGBA_FLOAT.
/// - Packed 10-bit RGB without alpha, unmasked and in all its colour channels.
/// - MONO_RAW_8, MONO_RAW_8_TD, MONO_RAW_16, MONO_S2_14, MONO_FLOAT.
/// - CbYCrY at video levels in 8 bits (also split into fields), S2.14, 10.6 and float; CbYCrYA in the same but 10.6.
///
/// Threads: in parallel.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatNotSupported: any other format, or one that cannot be mirrored in these channels or masked (packed
///   10-bit RGB under a mask or without all of its colour channels), unless the mode skips every row.
/// - oxelErrInvalidMode (Verify): the mode or the line shift is unknown; Verify finds it before packed 10-bit RGB that
///   cannot be mirrored.
/// Where Execute refuses a call that Verify refuses too, it records Verify's code, that of the first cause Verify finds
/// (a mask, a region, a format), whatever its own checks found; a want of memory keeps its own code.
class JX_API koJXFlipFlopImg : public kojx::Named<"koJXFlipFlopImg", koJXMonadicPixelProcBase> {
 public:
  void Init();

  int Verify() override;
  int Execute() override;
  int PrepareData() override;
  using koJXMonadicPixelProcBase::DoEffect;
  int DoEffect() override;

  virtual int IsFormatSupported(_hmwUID format) const;

  // ---- The passes among which DoEffect chooses, for use during a run. A pointer to a trait only names the instance.

  /// Moves whole pixels, and keeps the order of the columns.
  int DoFlipOperation();
  /// Moves whole pixels, and reverses the order of the columns.
  int DoFlopOperation();

  /// Heeds the mask and the channel bits. `Format` is koJXFormat1Channel or koJXFormat4Channel of the _SSE2 trait for
  /// 8-bit, 16-bit, S2.14 or float samples, or the latter for 10.6.
  template <class Format>
  JX_API int DoFlipFlopOperationWithMask(Format*, int blue_first);

  /// Reverses the columns of 4:2:2. `Math` is koJXImageMath of the _SSE2 trait for 8-bit, S2.14, 10.6 or float samples.
  template <class Math>
  JX_API int DoFlopOperationYCC422(Math*);

  /// One row of that pass in 8-bit samples, from `last_pair` backwards. It writes nothing and gives -1 unless SSE2 is
  /// on and the processed width is a multiple of 8, at least 16.
  template <class Sample>
  JX_API int DoFlopLineYCC422Simd(Sample* last_pair, Sample* target, int chroma_first);

  /// The default is koJXFlipFlopModeFlip.
  koJXFlipFlopMode m_nFlipFlopMode = koJXFlipFlopModeFlip;

  /// Reversing an even number of rows exchanges the fields. To undo that, 1 reads each row from one row lower and 2
  /// from one row higher, repeating the edge. The default is 0, and an odd height ignores it.
  int m_nFieldLineShift = 0;

 private:
  /// Whether the run heeds the mask and the channel bits: a mask on mono or RGB, or RGB without all of its channels.
  JX_LOCAL bool TakesMaskedPass() const;
  /// Each runs the instance of its pass for the output's samples.
  JX_LOCAL int RunMaskedPass();
  JX_LOCAL int RunYcc422Pass();

  /// The input row that output row `y` shows. Like the next two, it is in the coordinates of the views.
  JX_LOCAL int SourceRow(int y) const;
  /// The mirror image of column `x` within the input.
  JX_LOCAL int MirroredColumn(int x) const;
  /// The first sample of the input pixel that the first pixel of `row` shows.
  JX_LOCAL uint8_t* SourceOf(const kojx::Row& row) const;
};

/// Mirrors `input` into `output` in one call, without Verify.
///
/// A null `roi` is the output's rectangle, and a null `output_offset` the ROI's origin. Returns oxelResultOk,
/// oxelResultNullPointer for a null image, oxelResultNoInterface for an output that is no image, or oxelResultFailed.
JX_API int koJXFlipFlopImage(IHMWUnknown* input, IHMWUnknown* output, koJXFlipFlopMode mode, const koJXBbox2l* roi,
                             const koJXVector2l* output_offset, unsigned processing_mode);
