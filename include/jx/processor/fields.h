// Between an interlaced frame and its two fields.
//
// Threads: in parallel, each function of this header: rows go to at most `concurrency` threads; 0 is automatic.
//
// Rows are copied byte for byte, in both planes. Row y of the frame is row y / 2 of the even or the odd field, so the
// even field gets the extra row of an odd height. Each new image has the format of its source, and comes as the
// interface named beside its out-pointer, with one reference for the caller. Its alpha plane is contiguous if a
// source's is, or if IID_IWGImage is asked for. Codes of the image object are passed on.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/base/unknown.h"

/// Makes the fields of a frame. A null out-pointer skips that field; on failure both receive null. A null frame gives
/// empty fields. oxelResultNullPointer: the frame has rows but no memory.
JX_API int koJXSplitFields(IHMWUnknown* frame, const _hmwUID& even_iid, void** even_out, const _hmwUID& odd_iid,
                           void** odd_out, unsigned concurrency);

/// Makes the frame of two fields. oxelResultNullPointer: an argument is null, or a field has rows but no memory.
/// oxelResultInvalidArgument: the fields differ in pixel layout or width, or their heights are not those of one frame.
JX_API int koJXMergeFields(IHMWUnknown* even_field, IHMWUnknown* odd_field, const _hmwUID& iid, void** out,
                           unsigned concurrency);
