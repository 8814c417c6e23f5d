// A pyramid of 8-bit mono images, each level half the size of the next, on which the gradient flow estimates.
#pragma once

#include "jx/base/api.h"
#include "jx/base/interface_ptr.h"
#include "jx/base/scratch.h"
#include "jx/image/image_interfaces.h"
#include "jx/processor/processor.h"

/// Reduces an 8-bit mono image to a chain of levels: the last level is a copy of the input, and each level before it
/// is half as wide and high as the next (rounded up), each pixel the 2 x 2 average of the next level rounded half up.
/// Odd edges average two samples, and an odd corner is copied. The levels are packed MONO_RAW_8 images that the
/// pyramid owns; level 0 is the smallest. It has no output image and ignores the processing mode.
///
/// Formats: MONO_RAW_8 in.
///
/// Threads: in parallel: the copy of the input into the last level goes to several threads, as the copy effect makes
/// it, up to the pyramid's concurrency; the levels are then averaged on the calling thread, each from the one after it.
///
/// Codes:
/// - oxelErrNoInputImage, oxelErrInputHasNoPixels, oxelErrFormatRefused (Verify): no input, no pixels, another format.
/// - oxelErrFormatNotSupported: an input whose pixels have no size, which Execute refuses too.
/// - oxelErrOutOfMemory (AllocatePyramid): a level could not be made; for more levels than the machine's memory could
///   hold even at one pixel each, before anything is allocated.
/// - -1 (Execute): a level could not be made, or the copy into the last level failed. Where the step was refused for
///   a cause other than a want of memory, or for more levels than the memory could hold, and Verify refuses the call,
///   the call records Verify's code.
///
/// An interrupted build succeeds, with the smaller levels left as they were allocated.
class JX_API koJXImagePyramid : public koJXProcessor {
 public:
  static constexpr const char* m_ClassName = "koJXImagePyramid";

  koJXImagePyramid() = default;
  /// A pyramid of `count` levels.
  explicit koJXImagePyramid(long count) : m_nLevels(count) {}
  koJXImagePyramid(const koJXImagePyramid&) = delete;
  koJXImagePyramid& operator=(const koJXImagePyramid&) = delete;
  ~koJXImagePyramid() override = default;

  const char* GetJxClassName() const { return m_ClassName; }

  /// The image to reduce, which is borrowed until Execute returns. Null, or an object that is no image, clears it.
  void SetInputImg(IHMWUnknown* image);

  /// The number of levels of the next build. It leaves the levels already built alone. The default is 0.
  void SetNumLevels(long count) { m_nLevels = count; }
  long GetNumLevels() const { return m_nLevels; }

  /// The levels of the last build, smallest first; null before the first.
  iptr<IWGImage>* GetPyramid() { return m_Levels.data(); }
  const iptr<IWGImage>* GetPyramid() const { return m_Levels.data(); }
  /// Level `level` of the last successful build, unchecked.
  IWGImage* operator[](long level) const { return m_Levels[static_cast<size_t>(level)]; }

  int Verify() override;
  /// AllocatePyramid, then FillUpPyramid. With fewer than one level it frees the old levels and builds none.
  int Execute() override;

  /// Frees the old levels and makes the new ones, with uninitialised pixels.
  int AllocatePyramid();
  /// Copies the input into the last level and reduces it level by level.
  int FillUpPyramid();

 protected:
  IWGImage* m_pInput = nullptr;
  kojx::AlignedBuffer<iptr<IWGImage>> m_Levels;
  long m_nLevels = 0;
};
