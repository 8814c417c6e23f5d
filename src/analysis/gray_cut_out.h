// Turning an analyser's input into 8-bit luma.
#pragma once

#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/image/image_interfaces.h"
#include "jx/processor/processor.h"
#include "processor/stage_settings.h"

namespace kojx::analysis {

/// A new image of the format and size, with uninitialised pixels. oxelErrNone, or oxelErrOutOfMemory when it cannot be
/// made or allocated.
int MakeImage(const _hmwUID& format, int width, int height, iptr<IWGImage>& image);

/// `image` as MONO_RAW_8 luma: a mono image itself, else an RGBA_RAW_32 image turned grey and its channel 1 extracted.
/// `interrupter`, when given, lends the conversions its interrupt, and they run on `threads`. Returns oxelErrNone,
/// oxelErrOutOfMemory when an image cannot be made, or oxelErrFormatRefused when a conversion fails.
int GrayOf(IWGImage* image, const koJXProcessor* interrupter, processor::StageThreads threads, iptr<IWGImage>& gray);

/// Fills `gray`, a mono image of the box's size, with the box of `image`: copied from a MONO_RAW_8 or MONO_RAW_16
/// image, or the luma of an RGBA_RAW_32 or RGBA_RAW_64 one, of the same sample size. The box lies inside the image.
/// The conversions take the interrupt and threads as GrayOf's do. oxelSuccess, or oxelFailure when an image cannot be
/// made, a conversion or the copy fails, or the format is another.
int CutOutGray(IWGImage* image, const koJXBbox2l& box, const koJXProcessor* interrupter,
               processor::StageThreads threads, IWGImage* gray);

}  // namespace kojx::analysis
