// Which output pixels of a perspective line see which part of its source.
#pragma once

#include "transform/two_pass/line/line_layout.h"

namespace kojx::transform::two_pass {

/// The two halves of a line, either side of the pole at which its denominator changes sign. Each is that sign.
enum Side { kNegativeSide = -1, kPositiveSide = 1 };

/// How far a filter reaches.
struct FilterReach {
  double source;  ///< Around the position, in source pixels.
  double output;  ///< Around the output pixel's centre.
  double pole;    ///< How far that centre must keep from the pole.

  /// To find the pixels whose filter touches a part of the source.
  static FilterReach Touching(koJXInterpolationType interpolation, int taps);
  /// To find those whose filter touches nothing else. It is negative: the range shrinks.
  static FilterReach Within(koJXInterpolationType interpolation, int taps);
};

/// The output pixels on `side` that see `source`, on a line without ends.
Range FindRangeOfOutputPixels(const LineMapping& mapping, Side side, const Range& source, const FilterReach& reach);

/// The pixels whose footprint is long enough for the box filter. They lie around the pole, in at most two runs.
class MinifiedPixels {
 public:
  MinifiedPixels() = default;
  MinifiedPixels(const LineMapping& mapping, const Range& line);

  struct Piece {
    Range pixels;
    bool minified;
  };

  /// The longest start of `pixels` that is all minified, or not at all.
  Piece FirstPiece(const Range& pixels) const;

 private:
  /// In order. Either may be empty.
  Range runs_[2];
};

/// Negative if the position in the source falls along the line.
inline double Determinant(const LineMapping& mapping) {
  return mapping.num_slope * mapping.den_offset - mapping.num_offset * mapping.den_slope;
}

}  // namespace kojx::transform::two_pass
