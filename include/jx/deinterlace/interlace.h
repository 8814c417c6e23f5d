// Weaving two progressive frames into one interlaced frame.
#pragma once

#include "jx/base/api.h"
#include "jx/base/interface_ptr.h"
#include "jx/deinterlace/field_processor.h"
#include "jx/image/image_view.h"

/// Makes the even input rows of input A (SetInputImg) and the odd ones of input B (SetInputImgB), each from the same
/// row of its frame. Output row i holds input row i - shiftY, so with an odd shift the odd output rows come from A.
/// Lines are copied whole, in parallel. A YCbCr frame with alpha is woven in two passes, colour and alpha; the
/// interrupt is looked at only between them.
///
/// Threads: in parallel.
///
/// Formats and the codes of input A are those of koJXFieldBasedImgProc. Input B has the output's format and input A's
/// size. Either input may be the output. Besides:
/// - oxelErrNoOutputImage: no output.
/// - oxelErrNoInputImage, oxelErrInputHasNoPixels: no input B, or one without memory.
/// - oxelErrFormatsDiffer: input B's format is not the output's.
/// - oxelErrImageSizesDiffer: input B's size is not input A's.
/// - the codes of koJXVerifyROIAndMask for input B.
/// - oxelErrOutOfMemory (Execute): no room to split a frame, or for the copy of an input that is also the output.
class JX_API koJXInterlace : public kojx::Named<"koJXInterlace", koJXFieldBasedImgProc> {
 public:
  koJXInterlace() { Init(); }
  koJXInterlace(const koJXInterlace&) : koJXInterlace() {}
  koJXInterlace& operator=(const koJXInterlace&) { return *this; }

  /// No input B, and no copies.
  void Init();
  void Trash() {}

  /// Borrowed until Execute returns. Null clears.
  void SetInputImgB(IHMWUnknown* image);

  int Verify() override;
  int Execute() override;
  int PrepareData() override;
  int CleanData() override;

 protected:
  int DoEffect() override;
  int CheckImages() override;

  IWGImage* m_pInputImgB;
  koJXImageHelper m_oInputAHelper;  ///< Input A, or its copy, at offset (-shiftX, -shiftY).
  koJXImageHelper m_oInputBHelper;  ///< The same for input B.
  koJXImageHelper m_oOutputHelper;
  iptr<IWGImage> m_pInputACopy;  ///< Held only while input A is the output and its rows move.
  iptr<IWGImage> m_pInputBCopy;
};
