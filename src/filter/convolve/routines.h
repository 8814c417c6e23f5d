// The routines of koJXConvolveImg. T is the type of a sample.
#pragma once

#include "filter/filter_job.h"

namespace kojx::filter {

/// Where `reaches` holds, there is no bordered copy, and the routine copies what it reaches of the input. Either way,
/// the input that it reaches tells which columns of the bordered copy the edges repeat.
struct ConvolveJob : FilterJob, InputReach {
  const float* kernel;
  float offset;
  const float* horizontal;  ///< The factors of the kernel, for two passes.
  const float* vertical;
  bool reaches;
};

/// The centres of bordered row `index`, which counts from the row a radius above the region to the one a radius below.
template <class T>
const T* BorderedRow(const ConvolveJob& job, int index) {
  const koJXVector2l origin = job.images.region.offset;
  return job.images.in->PixelAs<const T>(origin.x, origin.y - job.radius.y + index);
}

/// Past this many taps of a factor or of a kernel's column for each line of the input that they can read, or each
/// column for a row, they read the same lines again and again, and are folded or read from one place.
constexpr ptrdiff_t kTapsPerFoldedLine = 2;

/// Whether `taps` taps along a column read the same rows again and again, more than `taps_per_row` times each on the
/// whole, where the edges repeat `rows` rows of the input and may add a row of the edge colour.
constexpr bool ReadsRowsAgainAndAgain(int64_t taps, int64_t rows, int64_t taps_per_row = kTapsPerFoldedLine) {
  return taps > taps_per_row * (rows + 1);
}

/// Past this many taps for each line of the input along one axis, or each column, a kernel lies far past the frame
/// however few its weights, and its taps are bounded.
constexpr int64_t kFarTapsPerLine = 64;

/// Such a kernel, or such a factor of two passes, whose weights alone would not have bounded it, counts its steps at
/// this share of TapStepsFit's: the few lines that its taps read stay in the cache, where a step of the old sums took
/// under a tenth of a nanosecond (a kernel of 33 by 9,801 on a mono frame of 150 by 150, 2^33 steps, 0.77 s), and a
/// Gaussian of radius 26,843 across a mono frame of 8 by 4,000 about 1 s.
constexpr double kFarLineStepShare = 0.5;

/// The one pass of 8-bit RGBA in Q15 adds the weights of the taps of each column of the kernel that read one row first
/// where they read each row this many times: a step of those sums costs about five of its others, which go sixteen
/// centres at a time.
constexpr int64_t kQ15TapsPerFoldedRow = 8;

/// The passes in Q15 of 8-bit RGBA over what they reach keep the weights of the copy's columns for each pixel of a row,
/// where the horizontal pass folds its taps, to this many.
constexpr double kMostFoldedWeights = 0x1p22;

/// Sums in single precision.
template <class T, int kChannels>
RunStatus OnePassFloat(const ConvolveJob& job);
template <class T, int kChannels>
RunStatus TwoPassesFloat(const ConvolveJob& job);
/// Whether `routine` is one of those, which can run where the job reaches.
bool CopiesWhatItReaches(RunStatus (*routine)(const ConvolveJob&));

/// Sums bytes in 16.16 fixed point. Two passes take only RGBA.
template <int kChannels>
RunStatus OnePassFixed(const ConvolveJob& job);
RunStatus TwoPassesFixed(const ConvolveJob& job);

/// Sums pairs of 8-bit RGBA pixels in 1.15 fixed point.
RunStatus OnePassSse2(const ConvolveJob& job);
/// For a kernel of one weight but at its centre in one run down each column, a disc: each sample is the exact sum of
/// the float weights times the samples, rounded as OnePassFloat rounds, over the bordered copy. Any other kernel, or a
/// run without that copy, goes to OnePassFloat.
RunStatus OnePassDiscExactly(const ConvolveJob& job);
RunStatus TwoPassesSse2(const ConvolveJob& job);

}  // namespace kojx::filter
