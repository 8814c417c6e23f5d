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
RunStatus TwoPassesSse2(const ConvolveJob& job);

}  // namespace kojx::filter
