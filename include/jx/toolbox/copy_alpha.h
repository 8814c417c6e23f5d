// Copying the alpha of one image into another, in one call.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/unknown.h"

/// Copies the alpha of `roi` of the source into the destination's alpha, with the ROI's origin at `output_offset`,
/// leaving the destination's colour as it was.
///
/// A null `roi` is what the two images have in common from their origins; a given one is used as it is, not clipped. A
/// null `output_offset` is the ROI's origin. Of `mode` only the field bits count: they leave even or odd destination
/// lines untouched.
///
/// Where both images keep alpha in planes of their own, with samples of one size, and both rectangles lie inside their
/// images, the alpha lines are copied as bytes, each no further than its samples reach: where samples share words
/// (packed 10-bit alpha), both rectangles start on a word and end on one or at the ends of both lines. Otherwise, and
/// always where the two are one image and the rectangles overlap, koJXGenerateAlphaImg copies it with its alpha
/// operator, in the formats that it takes.
///
/// Threads: in parallel, where koJXGenerateAlphaImg copies, as that effect does; the copy of alpha lines as bytes runs
/// on the calling thread, since it is one plain copy of memory.
///
/// Results: oxelResultOk; oxelResultFalse, doing nothing, when the source's format has no alpha;
/// oxelResultNullPointer for a missing image or one without pixels; oxelResultNoInterface for an object that is no
/// image; oxelResultFailed when the effect refuses or fails.
JX_API int koJXCopyAlpha(IHMWUnknown* source, IHMWUnknown* destination, unsigned mode, const koJXBbox2l* roi,
                         const koJXVector2l* output_offset);
