// Whether a kernel is a row times a column, and the two, kept for the next question about the same weights.
#pragma once

#include <memory>

#include "jx/base/geometry.h"
#include "maths/matrix_view.h"

namespace kojx::filter {

/// What oxelMatrix's IsSeparable and SeparateIntoTensorProduct find for the matrix of a kernel's weights, whose rows
/// are the kernel's, last to first.
struct KernelSplit {
  /// Whether the decomposition ended within the steps that it was given; if not, nothing else is known.
  bool finished = false;
  /// The steps that it took, once it ended: what a budget decides on, whatever it was given.
  double steps = 0;
  maths::Separation separation;
};

/// What the kernel of `size` with these weights splits into: with `factors`, the factors too, where the decomposition
/// ends within `most_steps` (infinity: whatever it takes); an answer found with more steps may come back. Verify,
/// PrepareData and DoEffect each ask whether a kernel splits, and DoEffect then asks for its factors, which that one
/// decomposition gave; so the last few answers are kept, for the weights that they were found for, whoever asks. Throws
/// std::bad_alloc.
std::shared_ptr<const KernelSplit> SplitKernel(const float* weights, const koJXVector2l& size, bool factors,
                                               double most_steps);

}  // namespace kojx::filter
