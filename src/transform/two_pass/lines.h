#pragma once

#include "transform/two_pass/background.h"
#include "transform/two_pass/intermediate.h"
#include "transform/two_pass/working_image.h"

namespace kojx::transform::two_pass {

/// The two passes of one run. They lay out their lines, and leave the resampling itself to the transform.
template <class T>
class Passes {
 public:
  struct Options {
    DefaultPixel<T> default_pixel;
    Pixel<T> fill;
    /// The input is one field, so its rows are twice as far apart as they seem.
    bool half_height;
  };

  Passes(LineResampler<T>& resampler, const Request& request, const Plan& plan, const Options& options);

  /// These return false if memory runs out.
  [[nodiscard]] bool Allocate();
  void RunFirstPass();
  [[nodiscard]] bool RunSecondPass();

 private:
  void ResampleColumn(int line);
  SourceLine<T> InputLine(int line) const;
  Selection IntermediateRows() const;

  bool ResampleRow(int line, PixelSlots<T>& scratch);
  OutputLine<T> OutputLineFrom(Spot start) const;

  LineResampler<T>& resampler_;
  const Request& request_;
  const Plan& plan_;
  Options options_;
  WorkingImage input_;
  WorkingImage output_;
  Layout intermediate_layout_;
  int luma_offset_;
  Intermediate<T> intermediate_;
  Background<T> background_;
};

extern template class Passes<uint8_t>;
extern template class Passes<int16_t>;
extern template class Passes<float>;

}  // namespace kojx::transform::two_pass
