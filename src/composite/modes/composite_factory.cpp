/*
 * Turns a blending mode into a new composite object, and tells whether a mode's output is
 * premultiplied, both through VisitBlendMode.
 */
#include "jx/composite/composite_factory.h"

#include "composite/modes/blend_mode_table.h"
#include "jx/composite/over.h"

using namespace kojx::composite;

koJXCompImg* koJXGetDyadicCompProcessor(koJXBlendingMode mode) {
  koJXCompImg* composite = nullptr;
  VisitBlendMode(mode, [&]<class Mode>(Mode) { composite = new typename Mode::Class; });
  // Still null if the visitor never ran, which makes over the default; the caller owns the object.
  return composite ? composite : new koJXOverImage;
}

int koJXGetDyadicCompOutPremultState(koJXBlendingMode mode, koJXBlendingMode fallback_mode, int back_premultiplied,
                                     int front_premultiplied, int premultiply_for_arithmetic) {
  bool premultiplied = false;
  VisitBlendMode(mode <= kLastBlendingMode ? mode : fallback_mode, [&]<class Mode>(Mode) {
    // A coverage operator works on premultiplied colour, so its result is true whatever the three
    // flags say.
    premultiplied = CoverageOperator<typename Mode::Operation> || back_premultiplied || front_premultiplied ||
                    premultiply_for_arithmetic;
  });
  return premultiplied;
}
