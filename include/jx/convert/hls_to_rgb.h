// The converter from HLS to RGB.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/convert_processor.h"

namespace kojx::convert {
struct ColorModelConverter;
}  // namespace kojx::convert

/// Converts hue, lightness, saturation and alpha to RGBA of the same depth, as koJXColor does. Full scale in hue is the
/// whole circle.
///
/// Formats: HLSA_RAW_32 to RGBA_RAW_32, and HLSA_RAW_64 to RGBA_RAW_64.
///
/// Threads: in parallel unless its order could show; then a run can be interrupted after each row.
///
/// Besides the codes of koJXMonadicConvertProc:
/// - oxelErrFormatRefused: any other input, in Verify and in Execute alike, which then writes nothing.
/// - oxelErrFormatNotSupported: the output does not go with the input.
class JX_API koJXHLSA2RGBA : public kojx::Named<"koJXHLSA2RGBA", koJXMonadicConvertProc> {
 public:
  void Init() {}

  int Verify() override;
  int DoEffect() override;

  /// The two halves of DoEffect. They can be called only during a run, on samples of their size.
  int Convert8();
  int Convert16();

 private:
  friend struct kojx::convert::ColorModelConverter;
};
