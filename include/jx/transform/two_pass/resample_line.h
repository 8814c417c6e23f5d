// How the two-pass resampler hands one line to the transform.
#pragma once

#include <cstdint>
#include <optional>

#include "jx/base/api.h"

/// How the samples of a line of pixels lie in memory. A 4:2:2 pair keeps its chroma with its first pixel.
enum koJXIntermediateFormats : int32_t {
  /// Four samples, alpha last.
  koJXIntermediateFourSamples = 0,
  /// 4:2:2, meeting first and second pixels of pairs by turns, as a row does.
  koJXIntermediatePairs = 1,
  /// 4:2:2, through first pixels only.
  koJXIntermediateFirstPixels = 2,
  /// The same along the last column of an image of odd width, which has no Cr. Written, but never read.
  koJXIntermediateCutPixels = 3,
  /// 4:2:2, through second pixels only.
  koJXIntermediateSecondPixels = 4,
  /// The four above, with an alpha plane.
  koJXIntermediatePairsWithAlpha = 5,
  koJXIntermediateFirstPixelsWithAlpha = 6,
  koJXIntermediateCutPixelsWithAlpha = 7,
  koJXIntermediateSecondPixelsWithAlpha = 8,
  /// Between the passes: Y, Cb, Cr and a sample that means nothing.
  koJXIntermediateYCC = 9,
  /// Between the passes: Y, Cb, Cr and alpha.
  koJXIntermediateYCCA = 10,
};

/// The filter of one pass.
enum OneDInterpolationTypes : int32_t {
  koJXOneDNearestNeighbor = 0,
  koJXOneDLinear = 1,
  /// The mean of the input under the output pixel.
  koJXOneDBox = 2,
  koJXOneDPolyphase = 3,
};

namespace kojx::transform::two_pass {

template <class T>
struct Line;
struct Coverage;

/// ResampleLine for samples of type T. koJXTransformBase inherits it for 8-bit, S2.14 and float samples.
template <class T>
class JX_API LineResampler {
 public:
  /// Resamples one line of a pass, from any number of threads at once. A transform that has a two-pass resampler of its
  /// own overrides this; in koJXTransformBase it does nothing.
  ///
  /// Offsets and steps count samples. Pixel i of a line lies (i + 1) / 2 even steps and i / 2 odd steps after pixel 0,
  /// and its sample in an alpha plane i alpha steps. Ranges include both ends.
  virtual void ResampleLine(
      int first_pass,
      // The source. Its pixel 0 may lie outside the image; black_level is that of four-sample pixels.
      T* in, T* in_alpha, koJXIntermediateFormats in_layout, T black_level,
      // Where a 4:2:2 pixel has its luma (in the output too), its pair's chroma, and the next pair's.
      int luma_offset, int cb_offset, int cr_offset, int next_cb_offset, int next_cr_offset,  //
      int in_even_step, int in_odd_step, int in_alpha_step,
      // The pixels that may be read. The second pass has one range for each side of a projection.
      int first_valid, int last_valid, int second_first_valid, int second_last_valid,
      // One past the source's last pixel, and the pixels that are known to be opaque. First pass only.
      int in_end, int first_opaque, int last_opaque,
      // The output. Along pairs, the pixels with (i & 1) == chroma_phase have the chroma.
      T* out, T* out_alpha, koJXIntermediateFormats out_layout, int chroma_phase,  //
      int out_even_step, int out_odd_step, int out_alpha_step,
      // Where output pixel 0 lies in the frame of the pass, how many there are, and which is in the last column.
      int x, int y, int count, int last_column,
      // What lies behind the output, in its layout. Second pass only.
      T* back, T* back_alpha, int back_even_step, int back_odd_step, int back_alpha_step,
      // For a single field: whether to write only the pixels with (i & 1) == parity.
      int every_other_pixel, int parity,
      // A factor on the reduction that the filter is chosen for.
      double filter_scale,
      // The output pixels that the source reached, on each side of a projection.
      int& first_covered, int& last_covered, int& second_first_covered, int& second_last_covered);

 protected:
  ~LineResampler() = default;

 private:
  /// What ResampleLine does with its arguments, once it has packed them. Without a result it leaves its own alone.
  virtual std::optional<Coverage> ResampleLineSpecificFormat(const Line<T>& line);
};

extern template class LineResampler<uint8_t>;
extern template class LineResampler<int16_t>;
extern template class LineResampler<float>;

}  // namespace kojx::transform::two_pass
