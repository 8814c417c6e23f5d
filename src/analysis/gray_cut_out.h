// Turning an analyser's input into 8-bit luma.
#pragma once

#include "jx/base/interface_ptr.h"
#include "jx/image/image_interfaces.h"
#include "jx/processor/processor.h"

namespace kojx::analysis {

/// `image` as MONO_RAW_8 luma: a mono image itself, else an RGBA_RAW_32 image turned grey and its channel 1 extracted.
/// `interrupter`, when given, lends the conversions its interrupt. Returns oxelErrNone, oxelErrOutOfMemory when an
/// image cannot be made, or oxelErrFormatRefused when a conversion fails.
int GrayOf(IWGImage* image, const koJXProcessor* interrupter, iptr<IWGImage>& gray);

}  // namespace kojx::analysis
