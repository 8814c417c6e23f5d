// The converter from RGB to HLS.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/convert_processor.h"

namespace kojx::convert {
struct ColorModelConverter;
}  // namespace kojx::convert

/// Converts RGBA_RAW_32 to HLSA_RAW_32, or RGBA_RAW_64 to HLSA_RAW_64.
///
/// Threads: in parallel unless its order could show; then a run can be interrupted after each row.
///
/// Hue, lightness and saturation each take the whole range of a sample. Hue is a fraction of the circle: 0 for red, a
/// third for green, two thirds for blue.
///
/// Besides the codes of koJXMonadicConvertProc, Verify fails with:
/// - oxelErrFormatNotRGB: another input format. Execute gives it too, before it writes anything.
/// - oxelErrFormatNotSupported: the output is not HLSA of the input's depth. Execute gives it only when their pixels
///   differ in size.
class JX_API koJXRGBA2HLSA : public kojx::Named<"koJXRGBA2HLSA", koJXMonadicConvertProc> {
 public:
  void Init() {}

  int Verify() override;
  int DoEffect() override;

  /// The two halves of DoEffect. They do not look at the formats.
  int Convert8();
  int Convert16();

 private:
  friend struct kojx::convert::ColorModelConverter;
};
