#include "jx/filter/convolve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "base/thread_mark.h"
#include "filter/convolve/kernel_split.h"
#include "filter/convolve/routines.h"
#include "filter/convolve/taps_sse2.h"
#include "jx/format/format.h"
#include "jx/format/format_info.h"
#include "jx/image/image_view.h"
#include "jx/maths/matrix.h"

using namespace kojx;
using namespace kojx::filter;

namespace {

struct FormatRoutines {
  const _hmwUID* format;
  RunStatus (*one_pass)(const ConvolveJob&);
  RunStatus (*two_passes)(const ConvolveJob&);  ///< Null where even a separable kernel takes one pass.
};

constexpr FormatRoutines kRoutines[] = {
    {&OXELUID_RGBA_RAW_32, OnePassFloat<uint8_t, 4>, TwoPassesFloat<uint8_t, 4>},
    {&OXELUID_RGBA_RAW_64, OnePassFloat<uint16_t, 4>, TwoPassesFloat<uint16_t, 4>},
    {&OXELUID_MONO_RAW_8, OnePassFloat<uint8_t, 1>, TwoPassesFloat<uint8_t, 1>},
    {&OXELUID_MONO_RAW_16, OnePassFloat<uint16_t, 1>, TwoPassesFloat<uint16_t, 1>},
    {&OXELUID_RGBA_S2_14, OnePassFloat<int16_t, 4>, nullptr},
    {&OXELUID_RGBA_FLOAT, OnePassFloat<float, 4>, nullptr},
};

// See TapStepsFit.
constexpr double kMostTapSteps = 0x1p33;
constexpr double kTapStepOverhead = 32;

// 8-bit RGBA sums a kernel's taps in Q15 on SSE2 about four times as fast per step as the other routes, 0.22 s for
// 2^33 steps on one core with AVX2 and 0.43 s without, so a kernel far past the frame that goes that way counts its
// steps at a quarter, but only while it is wide enough and the lines that the taps of one row read stay in the cache:
// for 2^33 steps, a kernel of 3 columns took 1.5 s even so, and one of 31 columns whose taps read 70 MB of lines for
// each row 0.83 s, 1.9 s without AVX2. At the bound a kernel that passes these takes about a second, two without AVX2.
constexpr double kQ15TapStepShare = 0.25;
constexpr int kLeastQuarterStepWidth = 15;
constexpr double kMostQuarterStepReadBytes = 0x1p23;

// Where that route adds the weights of the taps that read one row first, for a kernel far taller than the frame, each
// of the steps that remain costs about what two of the others do: a kernel of 15 by 9,799 on a frame of 200 by 281
// took 0.25 s that way, for about 2^30 of them, where summing every tap took 2.1 s.
constexpr double kFoldedQ15StepCost = 2;

// Where the passes in Q15 of 8-bit RGBA over what they reach fold the taps of a factor far past the frame, each tap
// costs about 6 steps for each row or pixel that weighs the copy's lines with it: a row of 3 times a column of
// 1,000,001 on 340 x 396 took 0.19 to 0.25 s for its weights. The last pixel of an odd width, summed over the whole
// kernel sixteen rows at a time, costs a step or so for each weight and row, and about 12 more for each kernel row and
// row (0.75 s more for that kernel on 341 x 396; a Gaussian of radius 1750 on 3 x 700 1.3 s). And a kernel of more
// weights than the decompositions keep is decomposed for each question of a run, about 480 steps for each of its
// weights times its lesser side: 0.5 s for that kernel.
constexpr double kFoldedQ15WeightCost = 6;
constexpr double kLonePixelWeightCost = 1.2;
constexpr double kLonePixelLineCost = 12;
constexpr double kDecompositionCost = 480;

// A kernel far past the frame whose weights times its lesser side pass this, under a second of decomposition for most
// kernels, is decomposed only within the steps of the next bound, about a fifth of a second, and then only if it has no
// more weights than the one after: the cost of the decomposition depends on the weights, from about the square of the
// kernel's side for a flat one to many times its cube, and its memory, four copies in doubles, on their number.
constexpr double kMostWeightsTimesSide = 0x1p28;
constexpr double kMostDecompositionSteps = 0x1p28;
constexpr double kMostDecomposedWeights = 0x1p20;

constexpr double kEveryStep = std::numeric_limits<double>::infinity();

/// The kernel's weights that are not 0, which its sums take as taps.
int64_t TapsOf(const float* kernel, koJXVector2l size) {
  return std::count_if(kernel, kernel + int64_t{size.x} * size.y, [](float weight) { return weight != 0; });
}

/// Where the bordered copy holds no more than this many times the input's pixels, or neither factor has more taps than
/// the next for each line of the input along it, the two passes read it as they always did: from rows that the edges
/// repeat, the sums of the vertical pass take 0.4 to 0.7 times as long (a row of 3 times a column of 20,501 on
/// RGBA_RAW_64 of 52 x 1280, 1.9 to 2.5 s against 0.88 s), but where the taps read each row only a few times they can
/// take longer (3 by 8,001 on 60 x 1000, 0.25 s against 0.31 s).
constexpr double kMostBorderedPerInputPixel = 4;
constexpr int64_t kLeastTapsPerLineForReachedCopy = 16;

/// The convolution whose Execute runs on this thread, the innermost one. Only its run leaves a row times a column, or
/// a kernel of one row or column, to the passes that copy what they reach: a host that calls PrepareData itself may
/// then run any routine, which reads the bordered copy.
thread_local const koJXConvolveImg* executing_convolution = nullptr;

}  // namespace

void koJXConvolveImg::Init() {
  SetKernel(nullptr, 0);
  m_fOffset = 0;
}

void koJXConvolveImg::SetKernel(float* kernel, float radius_x, float radius_y) {
  m_pKernel = kernel;
  SetRadius(radius_x, radius_y);
}

void koJXConvolveImg::HoldKernel(float* weights, size_t count, bool disc) {
  m_pKernel = weights;
  held_kernel_ = weights;
  held_weights_ = weights ? count : 0;
  held_size_ = m_oKernelSize;
  held_disc_ = weights && disc;
}

bool koJXConvolveImg::HasKernelOfItsSize() const {
  if (!m_pKernel) return false;
  // Weights of the host's are as many as the radius says; the effect's own may be fewer, held for another size or type,
  // and lie row by row for the size that they were held for: after the radius shrank, the first of them, read at the
  // new size's stride, are no kernel at all.
  const uint64_t weights = uint64_t(std::max(m_oKernelSize.x, 0)) * uint64_t(std::max(m_oKernelSize.y, 0));
  return m_pKernel != held_kernel_ || (held_weights_ >= weights && held_size_ == m_oKernelSize);
}

int koJXConvolveImg::Verify() {
  if (VerifyAllButDecomposition() != oxelSuccess) return oxelFailure;
  return DecompositionFits() && OnePassFits() ? oxelSuccess : Fail(oxelErrOutOfMemory);
}

// Where a row times a column runs in two passes far past the frame, they copy only what they reach of the input, each
// row and column that the edges repeat once, in place of the bordered copy, with the same results. So does a kernel of
// one row far wider than the frame that is summed in floats, which then spreads out one row of that copy at a time
// along its line: the memory of a line for each band of rows that may run at once, not of every row. And so does a
// kernel of one column far taller than the frame that is summed in floats, whose taps read each row of that copy from
// one line of floats: a pointer for each row of the widened region, once for the run.
int koJXConvolveImg::Execute() {
  const ThreadMark<koJXConvolveImg> executing(executing_convolution, *this);
  return koJXMonadicSpatialProc::Execute();
}

int koJXConvolveImg::ExecuteAsOwnRun() {
  const ThreadMark<koJXConvolveImg> executing(executing_convolution, *this);
  return koJXMonadicImgProc::Execute();
}

int koJXConvolveImg::PrepareData() {
  // A host that runs PrepareData itself gets the passes over the bordered copy.
  if (!DecompositionFits() || !OnePassFits(/*own_run=*/executing_convolution == this)) return Fail(oxelErrOutOfMemory);
  if (!CopiesOnlyWhatItsPassesReach()) return koJXMonadicSpatialProc::PrepareData();
  if (PrepareReading(/*reads_input=*/true) != oxelSuccess) return oxelFailure;
  // The passes refuse, at the same point, what the bordered copy that they no longer make refused.
  if (m_oProcessedRegion.IsEmpty()) return oxelSuccess;
  if (!BorderedCopyCouldBeMade()) return Fail(oxelErrOutOfMemory);
  return kojx::IsValid(m_eEdgeMode) ? oxelSuccess : Fail(oxelErrInvalidEdgeMode);
}

bool koJXConvolveImg::CopiesOnlyWhatItsPassesReach() {
  return executing_convolution == this && (TwoPassesWouldCopyWhatTheyReach() || OneLineWouldCopyWhatItReaches());
}

bool koJXConvolveImg::OneLineWouldCopyWhatItReaches() {
  if (!HasKernelOfItsSize() || !m_pInput) return false;
  const bool one_row = m_oKernelSize.y == 1 && m_oKernelSize.x > 1;
  const bool one_column = m_oKernelSize.x == 1 && m_oKernelSize.y > 1;
  if (!one_row && !one_column) return false;
  // 8-bit RGBA summed in 1.15 fixed point reads the bordered copy.
  if (!FindKernel(kRoutines, InputFormat()) || SumsInQ15()) return false;
  const koJXBbox2l processed = PlanRegions(kojx::PlacedImage{m_pInput}).processed;
  if (processed.IsEmpty()) return false;
  const koJXImageHelper input(m_pInput);
  const double bordered = (processed.size.x + 2.0 * m_oIntRadius.x) * (processed.size.y + 2.0 * m_oIntRadius.y);
  if (bordered <= kMostBorderedPerInputPixel * double(input.m_Width) * double(input.m_Height)) return false;
  return one_row ? ReadsRowsAgainAndAgain(m_oKernelSize.x, input.m_Width, kLeastTapsPerLineForReachedCopy)
                 : ReadsRowsAgainAndAgain(m_oKernelSize.y, input.m_Height, kLeastTapsPerLineForReachedCopy);
}

bool koJXConvolveImg::TwoPassesWouldCopyWhatTheyReach() {
  if (!HasKernelOfItsSize() || !m_pInput) return false;
  if (m_oKernelSize.x <= 1 || m_oKernelSize.y <= 1) return false;
  const FormatRoutines* routines = FindKernel(kRoutines, InputFormat());
  if (!routines || !routines->two_passes) return false;
  const koJXBbox2l processed = PlanRegions(kojx::PlacedImage{m_pInput}).processed;
  if (processed.IsEmpty()) return false;
  const koJXImageHelper input(m_pInput);
  const double bordered = (processed.size.x + 2.0 * m_oIntRadius.x) * (processed.size.y + 2.0 * m_oIntRadius.y);
  if (bordered <= kMostBorderedPerInputPixel * double(input.m_Width) * double(input.m_Height)) return false;
  if (!ReadsRowsAgainAndAgain(m_oKernelSize.y, input.m_Height, kLeastTapsPerLineForReachedCopy) &&
      !ReadsRowsAgainAndAgain(m_oKernelSize.x, input.m_Width, kLeastTapsPerLineForReachedCopy)) {
    return false;
  }
  // DoEffect asks the same, and finds the decomposition kept.
  return IsKernelSeparable() != 0;
}

bool koJXConvolveImg::BorderedCopyHoldsTheRadius() const {
  if (!m_pBorderedInput) return true;
  // The copy holds the radius that PrepareData had on every side of the region, which a class of the host's may have
  // widened since.
  const koJXImageHelper copy(m_pBorderedInput);
  return copy.m_Width - int64_t{m_oProcessedRegion.size.x} >= 2 * int64_t{m_oIntRadius.x} &&
         copy.m_Height - int64_t{m_oProcessedRegion.size.y} >= 2 * int64_t{m_oIntRadius.y};
}

bool koJXConvolveImg::BorderedCopyCouldBeMade() const {
  // Each side of an image is an int, and its pixels stay below 4 GiB.
  const int64_t width = m_oProcessedRegion.size.x + 2 * int64_t{m_oIntRadius.x};
  const int64_t height = m_oProcessedRegion.size.y + 2 * int64_t{m_oIntRadius.y};
  if (width > INT32_MAX || height > INT32_MAX) return false;
  return double(width) * double(height) * koJXImageHelper(m_pInput).m_HelperPixelSize <= UINT32_MAX;
}

int koJXConvolveImg::VerifyAllButDecomposition() {
  if (koJXMonadicSpatialProc::Verify() != oxelSuccess) return oxelFailure;
  if (!IsFormatSupported()) return Fail(oxelErrFormatNotSupported);
  return m_pKernel ? oxelSuccess : Fail(oxelErrNoKernel);
}

int koJXConvolveImg::IsFormatSupported() { return FindKernel(kRoutines, OutputFormat()) != nullptr; }

// The decomposition that tells it gives SeparateKernel's factors too, which are kept for the same weights.
int koJXConvolveImg::IsKernelSeparable() {
  if (!HasKernelOfItsSize()) return 0;
  try {
    return SplitKernel(m_pKernel, m_oKernelSize, /*factors=*/false, kEveryStep)->separation.separable;
  } catch (const std::bad_alloc&) {
    Fail(oxelErrOutOfMemory);
    return 0;
  }
}

int koJXConvolveImg::SeparateKernel(float* horizontal, float* vertical) {
  if (!HasKernelOfItsSize()) return Fail(oxelErrNoKernel);
  std::shared_ptr<const KernelSplit> split;
  try {
    split = SplitKernel(m_pKernel, m_oKernelSize, /*factors=*/true, kEveryStep);
  } catch (const std::bad_alloc&) {
    return Fail(oxelErrOutOfMemory);
  }
  const oxelMatrix& column = split->separation.column;
  const oxelMatrix& row = split->separation.row;
  // Matrices do not throw: without memory the factors come back empty, or as zeros.
  const std::span weights(m_pKernel, size_t(m_oKernelSize.x) * m_oKernelSize.y);
  const bool has_weight = std::ranges::any_of(weights, [](float weight) { return std::isnormal(weight); });
  const bool is_finite = std::ranges::all_of(weights, [](float weight) { return std::isfinite(weight); });
  if (row.IsNotValid() || column.IsNotValid()) return Fail(oxelErrOutOfMemory);
  if (has_weight && is_finite && row.Norm(OXEL_MATRIX_NORM_ONE) == 0) return Fail(oxelErrOutOfMemory);

  for (int x = 0; x < m_oKernelSize.x; ++x) horizontal[x] = float(row(x, 0));
  for (int y = 0; y < m_oKernelSize.y; ++y) vertical[y] = float(column(m_oKernelSize.y - 1 - y, 0));
  return oxelSuccess;
}

// Telling whether a kernel is a row times a column decomposes it, at a cost that depends on its weights: from a tenth
// of its weights times its side for a flat kernel to many times that. A flat kernel of radius 400 takes 2^26 steps of
// the inner loops, a patterned one of that size 2^30, and the bound of 2^28 is about a fifth of a second on one core.
// What the decomposition finds is kept for the next question about the same weights, so a run that Verify has passed
// does not decompose its kernel again.
bool koJXConvolveImg::DecompositionFits() {
  const FormatRoutines* routines = m_pInput ? FindKernel(kRoutines, InputFormat()) : nullptr;
  const koJXVector2l size = m_oKernelSize;
  if (!HasKernelOfItsSize() || !routines || !routines->two_passes || size.x <= 1 || size.y <= 1) return true;
  const koJXImageHelper input(m_pInput);
  const double weights = double(size.x) * double(size.y);
  if (weights <= kMostWeightsPerInputPixel * double(input.m_Width) * double(input.m_Height)) return true;
  if (weights * double(std::min(size.x, size.y)) <= kMostWeightsTimesSide) return true;
  if (oxelMatrix::IsSeparabilitySettledCheaply(m_pKernel, size.x, size.y)) return true;
  // A run with no rows to convolve asks nothing of the kernel.
  koJXBbox2l convolved = PlanRegions(kojx::PlacedImage{m_pInput}).processed;
  AdjustProcessedRegionBbox(convolved);
  if (convolved.IsEmpty()) return true;
  if (weights > kMostDecomposedWeights) return false;
  // What it finds is kept for the run, which asks again.
  try {
    const auto split = SplitKernel(m_pKernel, size, /*factors=*/false, kMostDecompositionSteps);
    return split->finished && split->steps <= kMostDecompositionSteps;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool koJXConvolveImg::LiesFarPastTheFrame() const {
  // A radius out of range has codes of its own.
  if (!m_pInput || !IsRadiusInRange(m_oRadius.x) || !IsRadiusInRange(m_oRadius.y)) return false;
  const koJXVector2l size = m_oKernelSize;
  if (size.x < 1 || size.y < 1) return false;
  const koJXImageHelper input(m_pInput);
  const double weights = double(std::max(size.x, 0)) * double(std::max(size.y, 0));
  return weights > kMostWeightsPerInputPixel * double(input.m_Width) * double(input.m_Height) ||
         ReadsRowsAgainAndAgain(size.y, input.m_Height, kFarTapsPerLine) ||
         ReadsRowsAgainAndAgain(size.x, input.m_Width, kFarTapsPerLine);
}

// A kernel of more rows than 64 for each row of the input, and 64 more, or so many more columns, is bounded however
// few its weights for each pixel, by its taps that are not 0 counted at a half: a column of 200,001 weights on a float
// frame of 600 by 40 is refused, and on 100 by 40 runs; a row of 140,001 times 3 on a float frame of 300 by 100 is
// refused, and one that only shifts the frame runs. Where RGBA_RAW_32 sums such a kernel in 1.15 fixed point with SSE2
// and it has more rows than 8 for each of the input's and 8 more, the weights of each column's taps that read one row
// are added first, which gives the same sums, and the kernel counts twice its columns for each row of the input, and
// one more, and a 32nd of its weights, in place of its weights. So the one pass fits where TapStepsFit takes its
// weights, or what the pass in Q15 costs, which adds first the weights of the taps that read one row, or counts its
// steps at a quarter.
bool koJXConvolveImg::OnePassStepsFit() {
  // Without an input or a kernel there is nothing to convolve.
  if (!m_pInput || !HasKernelOfItsSize()) return true;
  const koJXVector2l size = m_oKernelSize;
  const koJXImageHelper input(m_pInput);
  const double weights = double(std::max(size.x, 0)) * double(std::max(size.y, 0));
  // A kernel that its weights alone would not have bounded reads few rows, which stay in the cache, and its sums pass
  // over its weights of 0: a kernel of one weight far along a row or a column is a shift.
  const bool has_many_weights = weights > kMostWeightsPerInputPixel * double(input.m_Width) * double(input.m_Height);
  const double steps = has_many_weights ? weights : double(TapsOf(m_pKernel, size)) * kFarLineStepShare;
  if (TapStepsFit(steps)) return true;
  if (ReadsRowsAgainAndAgain(size.y, input.m_Height, kQ15TapsPerFoldedRow) && SumsInQ15()) {
    // Each column's taps that read one row weigh it once, at several steps each, after their weights are added, a
    // 32nd of a step each.
    const double rows = double(input.m_Height) + 1;
    return TapStepsFit(double(size.x) * rows * kFoldedQ15StepCost + weights / kTapStepOverhead);
  }
  return TapStepsFit(steps * kQ15TapStepShare) && SumsInQ15AtAQuarter();
}

// Past the frame the taps of one pass read the same pixels again and again, but they are summed one by one, in their
// order: a patterned kernel of 255 by 4095 on an RGBA frame of 70 by 70 took 3 s, and is refused. Where RGBA_RAW_32 is
// summed in 1.15 fixed point with SSE2, a kernel of at least 15 columns whose taps read no more than 8 MB of the
// bordered input's lines for each row counts its weights at a quarter: a random kernel of 323 by 849 on a frame of 111
// by 127 runs, in under half a second.
bool koJXConvolveImg::OnePassFits(bool own_run) {
  if (!HasKernelOfItsSize() || !m_pInput || !LiesFarPastTheFrame()) return true;
  const koJXVector2l size = m_oKernelSize;
  if (OnePassStepsFit()) return true;
  // Past the bound, only two passes may run: a row times a column, on a format that takes them.
  const FormatRoutines* routines = FindKernel(kRoutines, InputFormat());
  if (!routines) return true;
  if (!routines->two_passes || size.x <= 1 || size.y <= 1) return false;
  return IsKernelSeparable() != 0 && TwoPassesFit(own_run);
}

// Each pass sums its factor's taps for every sample, in their order, so where one factor has more taps than 64 for each
// line of the input along it, and 64 more, the taps of both count together in place of the weights, at a half, and at
// an eighth where RGBA_RAW_32 sums both in 1.15 fixed point with SSE2: a row of 3 weights times a column of 131,073 on
// an RGBA_RAW_64 frame of 340 by 396 is refused. Execute's own passes, and Verify, which answers for them, count only
// the taps whose weights are not 0, for the sums pass over the rest; and in Q15 a factor far past the frame weighs the
// lines of the copy once for each row or pixel.
bool koJXConvolveImg::TwoPassesFit(bool own_run) {
  const koJXVector2l size = m_oKernelSize;
  const koJXImageHelper input(m_pInput);
  if (!ReadsRowsAgainAndAgain(size.y, input.m_Height, kFarTapsPerLine) &&
      !ReadsRowsAgainAndAgain(size.x, input.m_Width, kFarTapsPerLine)) {
    return true;
  }
  const double taps = (double(size.x) + double(size.y)) * kFarLineStepShare;
  if (TapStepsFit(taps)) return true;
  // 8-bit RGBA sums both factors in 1.15 fixed point with SSE2 where they fit, as the one pass does, at about a quarter
  // of the time for each step.
  const bool may_sum_in_q15 = InputFormat() == OXELUID_RGBA_RAW_32 && m_bUseSSE2 && m_fOffset == 0;
  AlignedBuffer<float> horizontal(size.x);
  AlignedBuffer<float> vertical(size.y);
  const auto factors_fit_q15 = [&] { return FitsQ15(horizontal.span()) && FitsQ15(vertical.span()); };
  // Over the bordered copy, which a host's own PrepareData makes, the passes read rows all over it, for every tap.
  if (!own_run || !TwoPassesWouldCopyWhatTheyReach()) {
    if (!may_sum_in_q15 || !TapStepsFit(taps * kQ15TapStepShare)) return false;
    // Without the memory, or the factors, the run fails as it would have.
    if (!horizontal || !vertical || SeparateKernel(horizontal.data(), vertical.data()) != oxelSuccess) return true;
    return factors_fit_q15();
  }
  if (!horizontal || !vertical || SeparateKernel(horizontal.data(), vertical.data()) != oxelSuccess) return true;
  // Over what they reach, they pass over the factors' weights of 0, and in 1.15 fixed point they fold the taps of a
  // factor far past the frame.
  const auto taps_of = [](std::span<const float> factor) {
    return double(std::ranges::count_if(factor, [](float weight) { return weight != 0; }));
  };
  const double across = taps_of(horizontal.span());
  const double along = taps_of(vertical.span());
  const double reached_taps = (across + along) * kFarLineStepShare;
  if (TapStepsFit(reached_taps)) return true;
  if (!may_sum_in_q15 || !factors_fit_q15()) return false;
  return TapStepsFit(reached_taps * kQ15TapStepShare) || FoldedQ15PassesFit(across, along);
}

// Past the eighth of TwoPassesFit, such a run may take 2^33 steps, counting those of the passes' folds, of the lines
// that they sum, and of the last pixel of an odd width, which is summed over the whole kernel: a row of 3 weights times
// a column of 131,073 on RGBA_RAW_32 of 340 by 396 runs, in a fifth of a second, and one of 1,300,001 is refused.
bool koJXConvolveImg::FoldedQ15PassesFit(double across, double along) {
  const koJXVector2l size = m_oKernelSize;
  const koJXImageHelper input(m_pInput);
  const koJXBbox2l processed = PlanRegions(kojx::PlacedImage{m_pInput}).processed;
  if (processed.IsEmpty()) return true;
  // The run refuses an image as large as the bordered copy that could not be made, as it refused that copy.
  const double bordered_width = processed.size.x + 2.0 * m_oIntRadius.x;
  const double bordered_height = processed.size.y + 2.0 * m_oIntRadius.y;
  if (bordered_width > INT32_MAX || bordered_height > INT32_MAX ||
      bordered_width * bordered_height * input.m_HelperPixelSize > UINT32_MAX) {
    return false;
  }
  // A field is every other row.
  koJXBbox2l blurred = processed;
  AdjustProcessedRegionBbox(blurred);
  const double rows = blurred.size.y;
  const double pixels = processed.size.x;
  const double row_samples = pixels * 4;
  const double copied_rows = std::min(processed.size.y + 2.0 * m_oIntRadius.y, input.m_Height + 1.0);
  const double steps_per_row = row_samples + kTapStepOverhead;
  // The vertical pass weighs the copy's rows for each row of the output, a few steps for each tap, and sums each of
  // them once; or it sums every tap.
  double steps = ReadsRowsAgainAndAgain(size.y, input.m_Height, kFarTapsPerLine)
                     ? rows * (double(size.y) * kFoldedQ15WeightCost + copied_rows * steps_per_row)
                     : rows * steps_per_row * along * kQ15TapStepShare;
  // So does the horizontal pass for each pixel of a row, where it keeps the weights of every column of the copy for
  // each of them, and sums each row of the copy.
  const double columns = input.m_Width + 1.0;
  const bool folds_across = ReadsRowsAgainAndAgain(size.x, input.m_Width, kFarTapsPerLine) &&
                            2 * std::floor(pixels / 2) * columns <= kMostFoldedWeights;
  steps += folds_across ? pixels * double(size.x) * kFoldedQ15WeightCost + copied_rows * pixels * columns * 4
                        : copied_rows * steps_per_row * across * kQ15TapStepShare;
  // The last pixel of an odd width is summed over the whole kernel, sixteen rows at a time, and its lines for each
  // kernel row.
  const double weights = double(size.x) * double(size.y);
  if (processed.size.x % 2 != 0) steps += rows * (weights * kLonePixelWeightCost + double(size.y) * kLonePixelLineCost);
  steps += weights * double(std::min(size.x, size.y)) * kDecompositionCost;
  return steps <= kMostTapSteps;
}

bool koJXConvolveImg::SumsInQ15() {
  if (InputFormat() != OXELUID_RGBA_RAW_32 || !m_bUseSSE2 || m_fOffset != 0 || !HasKernelOfItsSize() || !m_pInput)
    return false;
  // The test of SinglePassConvolve, which a kernel that is not a row times a column takes.
  const std::span weights(m_pKernel, size_t(m_oKernelSize.x) * size_t(m_oKernelSize.y));
  return FitsQ15(weights) && KeepsGainInQ15(weights);
}

bool koJXConvolveImg::SumsInQ15AtAQuarter() {
  if (InputFormat() != OXELUID_RGBA_RAW_32 || !m_bUseSSE2 || m_fOffset != 0 || !HasKernelOfItsSize() || !m_pInput)
    return false;
  const koJXVector2l size = m_oKernelSize;
  if (size.x < kLeastQuarterStepWidth) return false;
  const koJXBbox2l processed = PlanRegions(kojx::PlacedImage{m_pInput}).processed;
  const double line_bytes = (double(processed.size.x) + double(size.x) - 1) * 4;
  if (double(size.y) * line_bytes > kMostQuarterStepReadBytes) return false;
  return SumsInQ15();
}

// A kernel far past the frame reads the same few pixels under most of its taps, but its float sums add them one by one
// in the kernel's order, and the rounding of each depends on the sum so far; so the work of its taps is bounded
// instead. Each row of the output steps through every weight, and each step costs the row's samples and about as much
// again as 32 of them: the bound, 2^33 steps, takes one core about a second, and a disc of radius 1024 on a 55 by 12
// mono frame half of it.
bool koJXConvolveImg::TapStepsFit(double weights) {
  if (!m_pInput) return true;
  const koJXBbox2l processed = PlanRegions(kojx::PlacedImage{m_pInput}).processed;
  if (processed.IsEmpty()) return true;
  // A field is every other row.
  koJXBbox2l blurred = processed;
  AdjustProcessedRegionBbox(blurred);
  const double row_samples = double(processed.size.x) * kojx::FindFormat(InputFormat()).SamplesPerPixel();
  return weights * double(blurred.size.y) * (row_samples + kTapStepOverhead) <= kMostTapSteps;
}

int koJXConvolveImg::NextRow() const {
  return Saturate<int>(m_oInputView.m_LineJump - int64_t{m_oInputView.m_PixelStep} * m_oKernelSize.x);
}

int koJXConvolveImg::CenterPixelOffset() const {
  return Saturate<int>(int64_t{m_oInputView.m_PixelStep} * m_oIntRadius.x +
                       int64_t{m_oInputView.m_LineJump} * m_oIntRadius.y);
}

int koJXConvolveImg::DoEffect() {
  const FormatRoutines* routines = FindKernel(kRoutines, InputFormat());
  if (!routines) return Fail(oxelErrFormatNotSupported);
  const bool two_passes = m_oKernelSize.x != 1 && m_oKernelSize.y != 1 && routines->two_passes && IsKernelSeparable();
  return two_passes ? SeparateAndConvolve() : SinglePassConvolve();
}

int koJXConvolveImg::SeparateAndConvolve() {
  AlignedBuffer<float> horizontal(m_oKernelSize.x);
  AlignedBuffer<float> vertical(m_oKernelSize.y);
  if (!horizontal || !vertical) return Fail(oxelErrOutOfMemory);
  if (SeparateKernel(horizontal.data(), vertical.data()) != oxelSuccess) return oxelFailure;
  return DualPassConvolve(horizontal.data(), vertical.data());
}

int koJXConvolveImg::Run(const _hmwUID& format, Routine* routine) {
  return HasKernelOfItsSize() ? RunOnRegion(format, routine, nullptr, nullptr) : Fail(oxelErrNoKernel);
}

int koJXConvolveImg::Run(const _hmwUID& format, Routine* routine, const float* horizontal, const float* vertical) {
  return horizontal && vertical ? RunOnRegion(format, routine, horizontal, vertical) : Fail(oxelErrNoKernel);
}

int koJXConvolveImg::RunOnRegion(const _hmwUID& format, Routine* routine, const float* horizontal,
                                 const float* vertical) {
  if (InputFormat() != format) return Fail(oxelErrFormatNotSupported);
  if (m_oProcessedRegion.IsEmpty()) return oxelSuccess;
  // Where the run reads the input where it lies, the float passes copy what they reach of it themselves.
  const bool reaches = !m_pBorderedInput && m_pInStart && CopiesWhatItReaches(routine);
  if (!m_pBorderedInput && !reaches) return Fail(oxelErrInputHasNoPixels);
  if (!BorderedCopyHoldsTheRadius()) return Fail(oxelErrInputHasNoPixels);

  const FilterJob job{GetRowImages(), GetRunSettings(), m_oIntRadius, m_bUseSSE2 != 0};
  const InputReach reach{koJXImageHelper(m_pInput), m_oProcessedRegion.offset - m_oOutputOffset + m_oROI.offset,
                         m_eEdgeMode, m_oEdgeColor};
  return FailIf(RunRoutine(routine, ConvolveJob{job, reach, m_pKernel, m_fOffset, horizontal, vertical, reaches}));
}

// ---- One pass

int koJXConvolveImg::SinglePassConvolve() {
  const FormatRoutines* routines = FindKernel(kRoutines, InputFormat());
  if (!routines) return Fail(oxelErrFormatNotSupported);
  if (InputFormat() == OXELUID_RGBA_RAW_32 && m_bUseSSE2 && m_fOffset == 0 && HasKernelOfItsSize()) {
    const std::span weights(m_pKernel, size_t(m_oKernelSize.x) * size_t(m_oKernelSize.y));
    if (FitsQ15(weights) && KeepsGainInQ15(weights)) return SinglePassConvolve_RGBA32_SSE2();
    // The effect's own disc, which a class of the host's has not replaced, is summed exactly over the bordered copy.
    if (held_disc_ && m_pKernel == held_kernel_ && m_pBorderedInput) {
      return Run(OXELUID_RGBA_RAW_32, OnePassDiscExactly);
    }
  }
  return Run(*routines->format, routines->one_pass);
}

int koJXConvolveImg::SinglePassConvolve8_Float() {
  if (InputFormat() == OXELUID_MONO_RAW_8) return Run(OXELUID_MONO_RAW_8, OnePassFloat<uint8_t, 1>);
  return Run(OXELUID_RGBA_RAW_32, OnePassFloat<uint8_t, 4>);
}

int koJXConvolveImg::SinglePassConvolve8_Fixed() {
  if (InputFormat() == OXELUID_MONO_RAW_8) return Run(OXELUID_MONO_RAW_8, OnePassFixed<1>);
  return Run(OXELUID_RGBA_RAW_32, OnePassFixed<4>);
}

int koJXConvolveImg::SinglePassConvolve_RGBA32_SSE2() { return Run(OXELUID_RGBA_RAW_32, OnePassSse2); }
int koJXConvolveImg::SinglePassConvolve_RGBA64() { return Run(OXELUID_RGBA_RAW_64, OnePassFloat<uint16_t, 4>); }
int koJXConvolveImg::SinglePassConvolve_MONO16() { return Run(OXELUID_MONO_RAW_16, OnePassFloat<uint16_t, 1>); }
int koJXConvolveImg::SinglePassConvolveS2_14() { return Run(OXELUID_RGBA_S2_14, OnePassFloat<int16_t, 4>); }
int koJXConvolveImg::SinglePassConvolveFloat() { return Run(OXELUID_RGBA_FLOAT, OnePassFloat<float, 4>); }

// ---- Two passes

int koJXConvolveImg::DualPassConvolve(float* horizontal, float* vertical) {
  if (InputFormat() == OXELUID_RGBA_RAW_32) return DualPassConvolve_RGBA32(horizontal, vertical);
  const FormatRoutines* routines = FindKernel(kRoutines, InputFormat());
  if (!routines || !routines->two_passes) return Fail(oxelErrFormatNotSupported);
  return Run(*routines->format, routines->two_passes, horizontal, vertical);
}

int koJXConvolveImg::DualPassConvolve_RGBA32(float* horizontal, float* vertical) {
  if (!horizontal || !vertical) return Fail(oxelErrNoKernel);
  const bool fits = FitsQ15({horizontal, size_t(m_oKernelSize.x)}) && FitsQ15({vertical, size_t(m_oKernelSize.y)});
  if (fits && m_bUseSSE2 && m_fOffset == 0) return DualPassConvolve_RGBA32_SSE2(horizontal, vertical);
  return DualPassConvolve_RGBA32_Float(horizontal, vertical);
}

int koJXConvolveImg::DualPassConvolve_RGBA32_SSE2(float* horizontal, float* vertical) {
  // The last pixel of an odd width is summed over the whole kernel.
  if (!HasKernelOfItsSize() && m_oProcessedRegion.size.x % 2 != 0) return Fail(oxelErrNoKernel);
  return Run(OXELUID_RGBA_RAW_32, TwoPassesSse2, horizontal, vertical);
}

int koJXConvolveImg::DualPassConvolve_RGBA32_Float(float* horizontal, float* vertical) {
  return Run(OXELUID_RGBA_RAW_32, TwoPassesFloat<uint8_t, 4>, horizontal, vertical);
}

int koJXConvolveImg::DualPassConvolve_RGBA32_Fixed(float* horizontal, float* vertical) {
  return Run(OXELUID_RGBA_RAW_32, TwoPassesFixed, horizontal, vertical);
}

int koJXConvolveImg::DualPassConvolve_RGBA64(float* horizontal, float* vertical) {
  return Run(OXELUID_RGBA_RAW_64, TwoPassesFloat<uint16_t, 4>, horizontal, vertical);
}

int koJXConvolveImg::DualPassConvolve_MONO8(float* horizontal, float* vertical) {
  return Run(OXELUID_MONO_RAW_8, TwoPassesFloat<uint8_t, 1>, horizontal, vertical);
}

int koJXConvolveImg::DualPassConvolve_MONO16(float* horizontal, float* vertical) {
  return Run(OXELUID_MONO_RAW_16, TwoPassesFloat<uint16_t, 1>, horizontal, vertical);
}
