// Drawing at twice the size and filtering down, for the stylise effects that smooth their hard edges that way.
//
// The images may have any line pitch: rows are fetched through GetPixelPtr, frame row r being line GetResY() - 1 - r.
// Pixels must be 4 bytes; a call whose images are missing, of another pixel size or too small does nothing.
#pragma once

#include "jx/base/api.h"
#include "jx/image/image_interfaces.h"
#include "jx/stylise/stylise_frame.h"

namespace ZarnVexor {

/// When `info` asks for anti-aliasing and `*output` and `*input` exist, replaces `*output` by a new image of twice its
/// width and height, `*input` (and `*input2`, when both exist) by a new doubled image holding its enlargement, doubles
/// the four margins and initialises `info` for the doubled output. The caller owns one reference on each new image and
/// releases it; the images that the pointers held before are neither released nor changed. When an image cannot be
/// made, its pointer is null and `info` is left as it was.
JX_API void setupAntiAlias(IWGImage2** output, IWGImage2** input, IWGImage2** input2, CommonInfo& info);

/// Writes the 2:1 reduction of `doubled` into `output`, with the kernel (-1, 0, 9, 16, 9, 0, -1) / 32 across and
/// (-1, 9, 16, 9, -1) / 32 down, mirrored at the edges; the horizontal result is kept signed and unclamped, the final
/// bytes clamped. `output` must be at least 3 by 3 and `doubled` twice its size. Throws the int kResultNullImage when
/// it finds no memory for its working rows, before anything is written. Threads: in parallel, in bands of rows at the
/// automatic concurrency, except where `output` shares memory with `doubled`: then it runs as one band on the calling
/// thread, and every row is filtered across before one is written.
JX_API void filterDecimateImg(IWGImage2* doubled, IWGImage2* output);

}  // namespace ZarnVexor

/// Writes into `output`, of twice the width and height, the enlargement of `input`: each pixel is repeated and the
/// pixels between are the averages of their neighbours, halves rounded up; the last column and the last row are
/// repeated.
/// Threads: in parallel: its rows go to several threads at the automatic concurrency.
JX_API void upsampleImg(IWGImage2* input, IWGImage2* output);
