// Until the two-pass resampler defines these, the runs that need it are refused. Delete this file then.
#include "jx/transform/transform_base.h"
#include "transform/report.h"

int koJXTransformBase::BuildPolyphaseFilters(int* error) { return kojx::transform::Report(oxelErrNone, error); }

int koJXTransformBase::TransformImageTwoPass(const koJXImageHelper&, int, const koJXImageHelper&, const koJXVector2l&,
                                             const koJXImageHelper&, const koJXBbox2l&, const koJXVector2l&, int, int,
                                             unsigned, int, int* error) {
  return kojx::transform::Report(oxelErrInvalidInterpolation, error);
}
