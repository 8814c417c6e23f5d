// Filters that replace each pixel by one neighbour, chosen by rank: median, minimum, maximum, and the median of
// outliers only.
// Threads: in parallel, each effect of this header: the bordered copy whatever the interrupt, and the rows unless an
// interrupt is set, the concurrency is 1 or an input shares the output's memory, and then on the calling thread,
// polling the interrupt after each row.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jx/base/api.h"
#include "jx/processor/spatial_processor.h"

namespace kojx {

/// What the rank filters share: the elliptical neighbourhood, and the run that picks one neighbour per pixel.
///
/// The neighbourhood is the ellipse of the filter's two radii: radius 1 is the centre and its four side neighbours, 1.5
/// the whole 3x3 square, and radii below 1 the centre alone. Mono pixels are ranked by value and RGBA pixels by their
/// Rec. 601 luma, rounded to a sample; the winning RGBA neighbour is taken whole. A mask mixes it with the centre
/// pixel, and where the mask is 0 the centre passes whole. In RGBA the channels that the mode leaves out keep the
/// centre; mono ignores the channel bits.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16.
///
/// It may run in place. The median and the selective filter of mono take the middle value; on RGBA they take the
/// neighbour that FindMedian8 leaves in the middle (below). The cost of a pixel grows with the radius for the minimum
/// and maximum, and with the cells of the ellipse for the median and the selective filter.
///
/// Past the frame, the median, the selective filter and the minimum and maximum of RGBA refuse, with
/// oxelErrOutOfMemory before anything is made for the run, a neighbourhood whose rectangle has more than 2^24 cells,
/// or whose cells times the pixels to compute pass 2^29, or where the pixels to compute, widened by the radius on every
/// side, would take more than 512 MiB and more than 64 times the input. Verify does not look at this. The minimum and
/// maximum of mono cost past the frame about what they cost at its size.
///
/// Besides the codes of koJXMonadicSpatialProc:
/// - oxelErrFormatNotSupported: any other format; Execute refuses it before it makes anything for the run, whatever
///   the radius.
/// - oxelErrOutOfMemory (Execute): the neighbourhood does not fit in memory, or (before anything is made for it) it
///   lies past the frame and does not fit, as said above; where Verify refuses the call, Execute records its code.
/// - oxelErrNoKernel: a routine below ran without a kernel built for the radii.
class JX_API RankFilter : public koJXMonadicSpatialProc {
 public:
  RankFilter() { Init(); }
  RankFilter(const RankFilter&) : RankFilter() {}
  RankFilter& operator=(const RankFilter&) { return *this; }

  /// No kernel, and radius 1.
  void Init();
  /// Frees the kernel.
  void Trash() { FreeKernel(); }

  int Verify() override;
  int PrepareData() override;
  int CleanData() override;

  /// Builds the kernel for the current radii: a byte per cell of the (2 whole x + 1) x (2 whole y + 1) rectangle,
  /// rows from the lowest line, 1 inside the ellipse. Every run builds it first, over the whole radius that it reads;
  /// a kernel built before PrepareData for the radius set serves such a run too. Returns oxelSuccess, or fails with
  /// oxelErrOutOfMemory and leaves no kernel.
  int BuildKernel();
  void FreeKernel();

  const std::vector<uint8_t>& GetKernel() const { return m_oKernel; }
  /// The cells inside the ellipse, or 0 without a kernel.
  int GetCellCount() const { return m_nCellCount; }

 protected:
  enum class Rank { kMedian, kMaximum, kMinimum, kSelective };

  /// Runs the rows with the kernel last built, on a format whose samples have `sample_bytes`. `threshold` is that of
  /// the selective filter. Fails with oxelErrNoKernel when the kernel does not suit the radii.
  int RunRank(Rank rank, int sample_bytes, double threshold = 0);
  /// BuildKernel, then RunRank for the input's format.
  int BuildAndRun(Rank rank, double threshold = 0);

  std::vector<uint8_t> m_oKernel;
  int m_nCellCount;

 private:
  /// The whole radius that the run reads over the frame, and whether its neighbourhood fits.
  struct Reach {
    koJXVector2l radius;
    bool fits = true;
  };
  /// The whole radius that the run reads, which past the frame may be cut to it, and whether it fits.
  JX_LOCAL Reach ReachOverFrame() const;
  /// The rank that the filter's own run takes: the effects of this header, by their class; none for another.
  JX_LOCAL std::optional<Rank> OwnRank() const;
};

}  // namespace kojx

/// Replaces each pixel by the neighbour of middle rank. See kojx::RankFilter.
class JX_API koJXMedianRankImg : public kojx::Named<"koJXMedianRankImg", kojx::RankFilter> {
 public:
  int DoEffect() override { return BuildAndRun(Rank::kMedian); }

  /// The rows, with the kernel last built: the first on RGBA_RAW_32 and MONO_RAW_8, the second on RGBA_RAW_64 and
  /// MONO_RAW_16. Each refuses another format.
  int MedianRank8() { return RunRank(Rank::kMedian, 1); }
  int MedianRank16() { return RunRank(Rank::kMedian, 2); }

  /// Rearranges the first GetCellCount() keys and their pointers until the middle one holds the key of middle rank,
  /// and returns its pointer. Equal keys are decided by the order in which they come.
  unsigned char* FindMedian8(unsigned char* keys, unsigned char** pointers);
  unsigned short* FindMedian16(unsigned short* keys, unsigned short** pointers);
};

/// Replaces each pixel by the first neighbour, in kernel order, of the highest rank. See kojx::RankFilter.
class JX_API koJXMaxRankImg : public kojx::Named<"koJXMaxRankImg", kojx::RankFilter> {
 public:
  int DoEffect() override { return BuildAndRun(Rank::kMaximum); }

  /// As for koJXMedianRankImg.
  int MaxRank8() { return RunRank(Rank::kMaximum, 1); }
  int MaxRank16() { return RunRank(Rank::kMaximum, 2); }
};

/// Replaces each pixel by the first neighbour, in kernel order, of the lowest rank. See kojx::RankFilter.
class JX_API koJXMinRankImg : public kojx::Named<"koJXMinRankImg", kojx::RankFilter> {
 public:
  int DoEffect() override { return BuildAndRun(Rank::kMinimum); }

  /// As for koJXMedianRankImg.
  int MinRank8() { return RunRank(Rank::kMinimum, 1); }
  int MinRank16() { return RunRank(Rank::kMinimum, 2); }
};

/// A median filter of outliers: replaces a pixel by the neighbour of middle rank only where their keys differ by more
/// than the threshold, and leaves it alone elsewhere. See kojx::RankFilter.
///
/// Besides those of kojx::RankFilter:
/// - oxelErrInvalidRange (Verify): the threshold lies outside [0, 1].
class JX_API koJXSelectiveRankImg : public kojx::Named<"koJXSelectiveRankImg", kojx::RankFilter> {
 public:
  koJXSelectiveRankImg() { Init(); }
  koJXSelectiveRankImg(const koJXSelectiveRankImg&) : koJXSelectiveRankImg() {}
  koJXSelectiveRankImg& operator=(const koJXSelectiveRankImg&) { return *this; }

  /// Threshold 0.1.
  void Init() { m_dfThreshold = 0.1; }

  int Verify() override;
  int DoEffect() override { return BuildAndRun(Rank::kSelective, m_dfThreshold); }

  /// From 0 to 1 of full scale, rounded to a sample: 1 replaces nothing, and 0 every pixel that differs from the
  /// median. The default is 0.1.
  void SetThreshold(double threshold) { m_dfThreshold = threshold; }
  double GetThreshold() const { return m_dfThreshold; }

  /// As for koJXMedianRankImg.
  int Process8() { return RunRank(Rank::kSelective, 1, m_dfThreshold); }
  int Process16() { return RunRank(Rank::kSelective, 2, m_dfThreshold); }

  /// FindMedian8 of koJXMedianRankImg, then the pointer that the middle of the keys held before, unless its key differs
  /// from the median's by more than `limit`.
  unsigned char* FindResultPixel8(unsigned char* keys, unsigned char** pointers, int limit);
  unsigned short* FindResultPixel16(unsigned short* keys, unsigned short** pointers, int limit);

 protected:
  double m_dfThreshold;
};
