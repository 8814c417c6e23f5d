#include "filter/convolve/kernel_split.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "filter/filter_job.h"
#include "jx/maths/matrix.h"

namespace kojx::filter {
namespace {

// The weights of the answers kept, together, beyond which the oldest are let go: the decomposition of a larger kernel
// is not tried far past the frame, and within it one such costs far more than its two questions.
constexpr size_t kMostKeptWeights = size_t{1} << 21;
constexpr size_t kMostKept = 4;

/// Its rows are the kernel's, last to first. Throws std::bad_alloc.
oxelMatrix KernelAsMatrix(const float* kernel, const koJXVector2l& size) {
  auto elements = Allocate<double>(size.x, size.y);
  std::copy_n(kernel, elements.size(), elements.data());
  return oxelMatrix(elements.data(), size.x, size.y);
}

size_t WeightCount(const koJXVector2l& size) { return size_t(std::max(size.x, 0)) * size_t(std::max(size.y, 0)); }

struct Kept {
  std::vector<float> weights;
  koJXVector2l size;
  double most_steps;  ///< What the decomposition was given.
  std::shared_ptr<const KernelSplit> split;

  /// The same weights, to the bit: they alone decide what the decomposition gives.
  bool IsFor(const float* other, const koJXVector2l& other_size) const {
    return size == other_size && std::memcmp(weights.data(), other, weights.size() * sizeof(float)) == 0;
  }

  /// Whether this answers the question: a decomposition that ended gives all there is to know, unless the factors
  /// are asked for where it did without, and one that gave up would give up again within fewer steps.
  bool Answers(bool factors, double steps) const {
    if (!split->finished) return steps <= most_steps;
    return !factors || split->separation.has_factors;
  }
};

class KeptSplits {
 public:
  std::shared_ptr<const KernelSplit> Find(const float* weights, const koJXVector2l& size, bool factors,
                                          double most_steps) {
    const std::lock_guard lock(mutex_);
    for (const Kept& kept : kept_) {
      if (kept.IsFor(weights, size) && kept.Answers(factors, most_steps)) return kept.split;
    }
    return nullptr;
  }

  /// Keeps the newest answer in place of any other for these weights, and lets the oldest go past the bounds.
  void Keep(Kept&& newest) {
    const std::lock_guard lock(mutex_);
    std::erase_if(kept_, [&](const Kept& kept) { return kept.IsFor(newest.weights.data(), newest.size); });
    kept_.push_back(std::move(newest));
    size_t weights = 0;
    for (const Kept& kept : kept_) weights += kept.weights.size();
    while (kept_.size() > kMostKept || weights > kMostKeptWeights) {
      weights -= kept_.front().weights.size();
      kept_.erase(kept_.begin());
    }
  }

 private:
  std::mutex mutex_;
  std::vector<Kept> kept_;  ///< The oldest first.
};

KeptSplits& Splits() {
  static KeptSplits splits;
  return splits;
}

}  // namespace

std::shared_ptr<const KernelSplit> SplitKernel(const float* weights, const koJXVector2l& size, bool factors,
                                               double most_steps) {
  if (auto found = Splits().Find(weights, size, factors, most_steps)) return found;

  auto split = std::make_shared<KernelSplit>();
  if (!factors && oxelMatrix::IsSeparabilitySettledCheaply(weights, size.x, size.y)) {
    // Most kernels are told apart without the decomposition, and so without the matrix, which for a disc far past the
    // frame held twice its weights in doubles; and told again at the cost of comparing them with a copy.
    split->finished = true;
    return split;
  }
  const oxelMatrix matrix = KernelAsMatrix(weights, size);
  maths::StepBudget budget(most_steps);
  split->finished = matrix.Separate(split->separation, factors, &budget);
  split->steps = budget.Taken();
  if (WeightCount(size) <= kMostKeptWeights) {
    Splits().Keep({std::vector<float>(weights, weights + WeightCount(size)), size, most_steps, split});
  }
  return split;
}

}  // namespace kojx::filter
