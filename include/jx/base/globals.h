// Settings that hold for the whole library. Once loaded, it stays until the process ends: `dlclose` neither unmaps it
// nor resets them.
#pragma once

#include "jx/base/api.h"

struct _TBBJobStatistics;

/// The bits of the library's option word, which the whole-image conversions take as their flags. Either filter bit
/// switches filtering on between two YCbCr formats. By default both are set, and dithering is off.
inline constexpr unsigned koJXFlagFilterRGBToYCC = 0x1;
inline constexpr unsigned koJXFlagFilterYCCToRGB = 0x2;
inline constexpr unsigned koJXFlagDither = 0x4;

/// 1 when every bit of `mask` is set in the option word.
JX_API int oxelGetFlags(unsigned mask);
/// Sets the bits of `mask`, or clears them when `on` is 0.
JX_API void oxelSetFlags(unsigned mask, int on);
JX_API unsigned koJXGetAllFlags();
JX_API void oxelSetAllFlags(unsigned flags);

/// The process-wide processing settings. The static members are the switches of s_oGlobalTBBManager, and are described
/// with koJXTBBManager.
class JX_API koJXProcessorGlobalInitializer {
 public:
  /// Sets both SSE2 words and both AVX2 words, and flush-to-zero and denormals-are-zero mode on the calling thread.
  koJXProcessorGlobalInitializer();

  static void EnableTBB(int enable);
  static int IsTBBEnabled();
  static void ActivateTBB(int activate);
  static int IsTBBActivated();
  static void SetNumberOfTBBThreads(unsigned count);
  static unsigned GetNumberOfTBBThreads();
  static void SetMaxTBBTaskConcurrency(unsigned concurrency);
  static unsigned GetMaxTBBTaskConcurrency();
  static void SetTBBStatsEnabled(int enable);
  static int IsTBBStatsEnabled();
  static _TBBJobStatistics* GetStatsArray();
  static void SetStatsIndex(unsigned index);
  static unsigned GetStatsIndex();

  int m_bSSE2Supported;
  /// Clear it, while nothing runs, to make the effects constructed afterwards take their scalar paths.
  int m_bSSE2Enabled;
  int m_bAVX2Supported;
  /// Where the SSE2 path runs, an AVX2 twin of it gives the same bytes faster. Clear it, while nothing runs, to make
  /// the runs that start afterwards take the SSE2 paths. It is set at load where the processor has AVX2, unless the
  /// environment variable JX_AVX2 is 0.
  int m_bAVX2Enabled;
};

JX_API extern koJXProcessorGlobalInitializer s_oGlobalInitializer;

namespace kojx {

/// Whether the SSE2 paths may be taken.
inline bool UseSse2() { return s_oGlobalInitializer.m_bSSE2Supported && s_oGlobalInitializer.m_bSSE2Enabled; }

/// Whether a run whose SSE2 path is chosen may take its AVX2 twin instead. A run asks once, as it starts.
inline bool UseAvx2() { return s_oGlobalInitializer.m_bAVX2Supported && s_oGlobalInitializer.m_bAVX2Enabled; }

}  // namespace kojx
