// What the one-input and the two-input transform base have in common.
#pragma once

#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/format/format_predicates.h"
#include "jx/processor/channels.h"
#include "jx/processor/processor.h"

namespace kojx::processor {

/// Calls a transform's hook with a place for its error code, and records that code if the hook fails.
template <class Hook>
int CallHook(koJXProcessor& processor, const Hook& hook) {
  int error = oxelErrNone;
  const int result = hook(&error);
  if (result != oxelSuccess) processor.SetLastError(oxelError(error));
  return result;
}

/// The settings that a transform is particular about.
struct TransformSettings {
  _hmwUID output_format;
  koJXVector2l output_offset;
  bool formats_agree;
  unsigned mode;
  bool is_masked;  ///< By an image, or by a rectangle that cuts the input.
};

/// The first rule that they break, or oxelErrNone.
inline int FirstError(const TransformSettings& settings) {
  const unsigned channels = oxelIsFormatWithAlpha(settings.output_format) ? koJXModeAllChannels : koJXModeColor;
  if (oxelIsFormatYCC(settings.output_format) && settings.output_offset.x % 2 != 0) return oxelErrInvalidYCCRegion;
  if (!settings.formats_agree) return oxelErrFormatsDiffer;
  if (!HasAll(settings.mode, channels)) return oxelWarnPartialChannelMask;
  return settings.is_masked ? oxelWarnMaskNotSupported : oxelErrNone;
}

/// A run that failed without saying why gives the reason that Verify would have given, or else that the transform
/// does not take the format.
inline int WithReason(koJXProcessor& processor, int result, const TransformSettings& settings) {
  if (result != oxelSuccess && processor.GetLastError().IsNoError()) {
    const int reason = FirstError(settings);
    processor.SetLastError(oxelError(reason != oxelErrNone ? reason : oxelErrFormatNotSupported));
  }
  return result;
}

inline bool StartsOnOddColumn(const koJXBbox2l& box) { return box.offset.x % 2 != 0; }
inline bool HasOddWidth(const koJXBbox2l& box) { return box.size.x % 2 != 0; }

/// Moves the right edge outwards, or for a negative count inwards.
inline void GrowRight(koJXBbox2l& box, int columns) { box.size = box.size + koJXVector2l(columns, 0); }

/// The same for the left edge.
inline void GrowLeft(koJXBbox2l& box, int columns) {
  box = box.MovedBy({-columns, 0});
  GrowRight(box, columns);
}

}  // namespace kojx::processor
