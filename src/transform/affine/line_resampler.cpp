// One line of a pass of the affine transform.
#include "jx/transform/affine/affine_transform_base.h"
#include "transform/affine/box_span.h"
#include "transform/affine/line_grid.h"
#include "transform/two_pass/line/pair_row.h"

namespace kojx::transform::two_pass {
namespace {

// The scale is the distance in source pixels between two output pixels. Below 1 in magnitude the
// line is enlarged and linear interpolation serves; from exactly 1 upwards the box filter takes
// over. So -0.5 gives linear, and 1 and -2 give box.
OneDInterpolationTypes ChooseFilter(koJXInterpolationType interpolation, double scale) {
  if (interpolation == koJXInterpolationNearestNeighbor) return koJXOneDNearestNeighbor;
  if (interpolation == koJXInterpolationTwoPassCatmullRom) return koJXOneDPolyphase;
  return std::abs(scale) < 1 ? koJXOneDLinear : koJXOneDBox;
}

// Linear interpolation inside an 8-bit 4:2:2 row. It takes chroma straight from the two pairs around the position,
// which saves the rounding of the second pixel's mean.
void ResamplePairRowLinearly(GridStepper<uint8_t> stepper, const SourceLine<uint8_t>& source,
                             const OutputSpan<uint8_t>& out) {
  using Format = koJXTransFormatUByte;
  const PairRow<uint8_t> row(source);
  out.Generate([&]() -> Pixel<uint8_t> {
    const auto [index, fraction] = stepper.NextPosition();
    // Clearing the lowest bit finds the even pixel that opens the pair, below zero as well: 7
    // gives 6 and -1 gives -2.
    const int64_t pair = index & ~int64_t{1};
    // A pair is two pixels wide, so the way through it has one more bit.
    const int through_pair = fraction + (index == pair ? 0 : Format::OneFixedPoint());
    // The weight counts against two pixels, hence the extra bit in the shift. Half way past pixel
    // 7, 1.5 of the 2 pixels from pair 6 are done, so chroma going from 100 to 120 becomes 115.
    const auto lerp_chroma = [&](int from, int to) {
      return static_cast<uint8_t>(from + ShiftHalfUp((to - from) * through_pair, Format::NumBits() + 1));
    };
    const auto own = row.ChromaOf(pair);
    const auto next = row.ChromaAfter(pair);
    return {LerpFraction<Format>(row.Luma(index), row.Luma(index + 1), fraction), lerp_chroma(own.cb, next.cb),
            lerp_chroma(own.cr, next.cr), LerpFraction<Format>(row.Alpha(index), row.Alpha(index + 1), fraction)};
  });
}

// Keeps references to the line and the settings, so both must outlive it. The grid is a copy.
template <class T>
class AffineLine {
 public:
  AffineLine(const Line<T>& line, const PassSettings<T>& settings, const LineGrid<T>& grid, double scale)
      : line_(line), settings_(settings), grid_(grid) {
    // The other filters leave the tap count at 0, which the grid ignores for them.
    if (grid.filter != koJXOneDPolyphase) return;
    const double level = settings.filtering_level;
    scale_index_ = settings.bank.GetPolyphaseScaleIndex(line.filter_scale * std::abs(scale) + level + level);
    taps_ = settings.bank.TapCount(scale_index_);
  }

  // Returns the pixels that the source reaches. It may write beyond them.
  Range Resample() const {
    // The middle span needs no fill colour, because its filters stay within the regular source
    // pixels. With 0 to 99 reached and 2 to 97 inside, the spans are 0 to 1, 2 to 97 and 98 to 99.
    // With nothing inside, the first span runs on to the end of the line, past the last reached
    // pixel, and the other two are empty.
    const Range reached = ReachedPixels();
    const Range inside = InsidePixels();
    ResampleSpan({reached.first, inside.first - 1}, &settings_.fill);
    ResampleSpan(inside, nullptr);
    ResampleSpan({inside.last + 1, reached.last}, &settings_.fill);
    return reached;
  }

 private:
  Range ReachedPixels() const {
    // The chroma of a pair's second pixel is a mean that draws on the next pair, so a pixel just
    // outside the source can still take colour from it.
    const int margin = RunsAlongPairs(line_.source.layout) ? 1 : 0;
    const Range source = line_.source.Influenced();
    const Range pixels = grid_.FindRangeOfOutputPixels({source.first - margin, source.last + margin}, false, taps_);
    return {Clamp<int64_t>(pixels.first, 0, line_.count), Clamp<int64_t>(pixels.last, 0, line_.count - 1)};
  }

  // If there are none, the range lies after the line.
  Range InsidePixels() const {
    Range pixels = grid_.FindRangeOfOutputPixels(line_.source.Regular(), true, taps_);
    --pixels.last;  // Keeps the neighbours that are read with a weight of 0 inside, too.
    pixels = pixels & line_.Pixels();
    // Trims the ends to whole pairs, counted from the output's chroma phase. With phase 0, 3 to 10
    // becomes 4 to 9; with phase 1 it stays as it is.
    if (RunsAlongPairs(line_.source.layout)) {
      pixels.first += (pixels.first & 1) != line_.output.chroma_phase;
      pixels.last -= (pixels.last & 1) == line_.output.chroma_phase;
    }
    return pixels.IsEmpty() ? Range{line_.count, line_.count - 1} : pixels;
  }

  // `fill` is null for an inside span.
  void ResampleSpan(const Range& pixels, const Pixel<T>* fill) const {
    // A mirrored line is walked from its far end, because the steppers can only add to a source
    // position.
    const Walk walk = Walk::Over(pixels, grid_.direction < 0, line_.selection);
    if (walk.length == 0) return;
    const OutputSpan<T> out(line_.output, walk);

    if constexpr (std::is_same_v<T, uint8_t>) {
      // The shortcut has no way to take a fill colour, so spans at the edges must go through the
      // unpacker.
      if (!fill && grid_.filter == koJXOneDLinear && RunsAlongPairs(line_.source.layout) &&
          IsBetweenPasses(out.line.layout)) {
        return ResamplePairRowLinearly({grid_, walk}, line_.source, out);
      }
    }
    LineUnpacker<T> source(line_.source, fill);
    switch (grid_.filter) {
      case koJXOneDNearestNeighbor:
        return ResampleSpanNearestNeighbor(GridStepper<T>(grid_, walk), source, out);
      case koJXOneDLinear:
        return ResampleSpanLinearly(GridStepper<T>(grid_, walk), source, out);
      case koJXOneDBox:
        return GenerateSkipping(GridBoxFilter<T>(grid_, walk, source), walk.stride == 2, out);
      case koJXOneDPolyphase:
        return ResampleSpanPolyphase(GridTapStepper<T>({grid_, walk}, settings_.bank, scale_index_), source, out);
    }
  }

  const Line<T>& line_;
  const PassSettings<T>& settings_;
  LineGrid<T> grid_;
  int scale_index_ = 0;
  int taps_ = 0;
};

template <class T>
Coverage ResampleAffineLine(const Line<T>& arguments, const PassSettings<T>& settings, const LineMapping& mapping) {
  const Line<T> line = settings.Complete(arguments);
  if (line.count <= 0) return {};

  const Range nothing{line.count, line.count - 1};
  const double scale = mapping.num_slope;
  // The affine passes set the denominator of their mapping to a constant 1, so the numerator alone
  // gives the source position.
  const auto grid =
      LineGrid<T>::Make(ChooseFilter(settings.interpolation, scale), scale, mapping.num_offset, line.Start());
  const bool shows_source = grid && !line.source.IsEmpty() && settings.CanResample();
  const Range reached = shows_source ? AffineLine<T>(line, settings, *grid, scale).Resample() : nothing;
  if (!line.first_pass) {
    // Has to follow the resampling, which may have written past the reached pixels. If nothing was
    // reached, the first copy covers the whole line and the second is empty.
    CopyBackgroundSpan(line.output, {0, reached.first - 1}, line.selection);
    CopyBackgroundSpan(line.output, {reached.last + 1, line.count - 1}, line.selection);
  }
  return {reached, nothing};
}

}  // namespace
}  // namespace kojx::transform::two_pass

using namespace kojx::transform::two_pass;

// The sample type picks the arithmetic: fixed point here and for 16 bits, float below. A result is
// returned even when the line shows nothing; its ranges are then empty.
std::optional<Coverage> koJXAffineTransformBase::ResampleLineSpecificFormat(const Line<uint8_t>& line) {
  return ResampleAffineLine(line, GetPassSettings<uint8_t>(), GetLineMapping(line));
}

std::optional<Coverage> koJXAffineTransformBase::ResampleLineSpecificFormat(const Line<int16_t>& line) {
  return ResampleAffineLine(line, GetPassSettings<int16_t>(), GetLineMapping(line));
}

std::optional<Coverage> koJXAffineTransformBase::ResampleLineSpecificFormat(const Line<float>& line) {
  return ResampleAffineLine(line, GetPassSettings<float>(), GetLineMapping(line));
}
