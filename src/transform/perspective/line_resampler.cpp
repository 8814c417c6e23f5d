// One line of a pass of the perspective transform.
#include "jx/transform/perspective/perspective_transform_base.h"
#include "transform/perspective/line_ranges.h"
#include "transform/perspective/projection.h"
#include "transform/perspective/spans.h"

namespace kojx::transform::two_pass {
namespace {

// How much care a run of output pixels needs. Only kEdge gets the fill, and kOpaque lets the point
// and box filters ignore the alpha plane.
enum class SpanKind {
  kEdge,    // The filter may reach beyond the valid pixels.
  kInside,  // It does not.
  kOpaque,  // It meets only opaque ones.
};

// The pixels of one side that see the source, each range within the one before.
struct SideRanges {
  Side side = kNegativeSide;
  Range covered;
  Range inside;
  Range opaque;
};

// `inner` or, if that is empty, the empty range at the end of `outer`.
Range OrEndOf(const Range& inner, const Range& outer) {
  // The place of the empty range matters, because ResampleSide derives the neighbouring segments
  // from its ends. For an outer range 10..19 it is 20..19, so the segment before it becomes 10..19
  // and those after it are empty.
  return inner.IsEmpty() ? Range{outer.last + 1, outer.last} : inner;
}

template <class T>
class PerspectiveLine {
 public:
  // The settings are kept by reference and must outlive this object. Only two-pass linear looks
  // for minified pixels; otherwise both runs stay empty and no piece goes to the box filter.
  PerspectiveLine(const Line<T>& line, const PassSettings<T>& settings, const LineMapping& mapping)
      : line_(settings.Complete(line)), settings_(settings), mapping_(mapping.From(line.Start())) {
    if (settings.interpolation == koJXInterpolationTwoPassLinear) minified_ = {mapping_, line.Pixels()};
  }

  // Draws the sides from left to right and copies the background into the gaps. If they cover
  // 0..99 and 120..199 of a line that ends at 255, the background goes to 100..119 and 200..255.
  // The sides can't overlap, since the denominator has one sign at each pixel.
  Coverage Resample(koJXClipMode clip_mode) const {
    const SideRanges negative = FindRanges(kNegativeSide, clip_mode);
    const SideRanges positive = FindRanges(kPositiveSide, clip_mode);
    const bool positive_first = positive.covered.first < negative.covered.first;

    int64_t done = 0;
    for (const SideRanges& side : {positive_first ? positive : negative, positive_first ? negative : positive}) {
      if (side.covered.IsEmpty()) continue;
      CopyBackground({done, side.covered.first - 1});
      ResampleSide(side);
      done = side.covered.last + 1;
    }
    CopyBackground({done, line_.Pixels().last});
    // The negative side comes first here, whichever was drawn first.
    return {negative.covered, positive.covered};
  }

 private:
  SourceLine<T> SourceOn(Side side) const {
    SourceLine<T> source = line_.source;
    // In the second pass the positive side has a valid range of its own.
    if (side == kPositiveSide && !line_.first_pass) source.valid = line_.second_valid;
    return source;
  }

  // Intersecting each range with the one before keeps them nested, which ResampleSide relies on.
  // An empty result leaves the side to the background.
  SideRanges FindRanges(Side side, koJXClipMode clip_mode) const {
    const SourceLine<T> source = SourceOn(side);
    if (!ShowsSide(clip_mode, side) || source.IsEmpty() || !settings_.CanResample()) return {};

    const FilterReach touching = FilterReach::Touching(settings_.interpolation, settings_.bank.taps);
    const Range covered = line_.Pixels() & FindRangeOfOutputPixels(mapping_, side, source.Influenced(), touching);
    if (covered.IsEmpty()) return {};

    const FilterReach within = FilterReach::Within(settings_.interpolation, settings_.bank.taps);
    const Range regular = source.Regular();
    // Unlike above, the reach is negative here. With 4 Catmull-Rom taps and regular pixels 0..99,
    // positions must stay between about 2 and 97, half an output pixel either side included.
    Range inside = covered & FindRangeOfOutputPixels(mapping_, side, regular, within);
    // If the output ends on the first pixel of a pair, that pixel goes to the edge segment: with a
    // last column of 6 and phase 0, an inside range 0..6 shrinks to 0..5.
    if (RunsAlongPairs(source.layout) && IsCutPair(inside.last)) --inside.last;
    if (line_.opaque.IsEmpty()) return {side, covered, inside, {}};
    return {side, covered, inside, inside & FindRangeOfOutputPixels(mapping_, side, line_.opaque & regular, within)};
  }

  bool IsCutPair(int64_t pixel) const {
    return pixel == line_.output.last_column && (pixel & 1) == line_.output.chroma_phase;
  }

  void CopyBackground(const Range& pixels) const {
    if (!line_.first_pass) CopyBackgroundSpan(line_.output, pixels, line_.selection);
  }

  // Covers the side in order, without gaps or overlaps. Ranges 0..99, 3..96 and 10..50 give the
  // edges 0..2 and 97..99, the inside parts 3..9 and 51..96, and the opaque part 10..50.
  void ResampleSide(const SideRanges& ranges) const {
    const Range inside = OrEndOf(ranges.inside, ranges.covered);
    const Range opaque = OrEndOf(ranges.opaque, inside);
    ResampleSegment({ranges.covered.first, inside.first - 1}, ranges.side, SpanKind::kEdge);
    ResampleSegment({inside.first, opaque.first - 1}, ranges.side, SpanKind::kInside);
    ResampleSegment(opaque, ranges.side, SpanKind::kOpaque);
    ResampleSegment({opaque.last + 1, inside.last}, ranges.side, SpanKind::kInside);
    ResampleSegment({inside.last + 1, ranges.covered.last}, ranges.side, SpanKind::kEdge);
  }

  // Each piece holds at least one pixel, so the loop ends. With minified runs 20..29 and 32..45,
  // pixels 10..60 fall into five pieces, of which the second and fourth take the box filter.
  void ResampleSegment(Range pixels, Side side, SpanKind kind) const {
    while (!pixels.IsEmpty()) {
      const MinifiedPixels::Piece piece = minified_.FirstPiece(pixels);
      ResamplePiece(piece, side, kind);
      pixels.first = piece.pixels.last + 1;
    }
  }

  void ResamplePiece(const MinifiedPixels::Piece& piece, Side side, SpanKind kind) const {
    // The slope of the source position is the determinant over the squared denominator, so its
    // sign holds on both sides of the pole. If it is negative, walking backwards makes the
    // position grow.
    const Walk walk = Walk::Over(piece.pixels, Determinant(mapping_) < 0, line_.selection);
    if (walk.length == 0) return;

    ProjectedSpan<T> span{.source = SourceOn(side),
                          .fill = kind == SpanKind::kEdge ? &settings_.fill : nullptr,
                          .mapping = SpanMapping(walk, side),
                          .walk = walk,
                          .out = {line_.output, walk}};
    // This comes before the alpha plane is dropped, so the polyphase filter treats opaque spans
    // like other inside ones.
    if (settings_.interpolation == koJXInterpolationTwoPassCatmullRom) {
      return ResamplePolyphaseSpan(span, settings_, line_.filter_scale);
    }
    if (kind == SpanKind::kOpaque) span.source.layout = WithoutAlphaPlane(span.source.layout);
    const bool nearest = settings_.interpolation == koJXInterpolationNearestNeighbor;
    const OneDInterpolationTypes point_filter = nearest ? koJXOneDNearestNeighbor : koJXOneDLinear;
    ResampleSpan(piece.minified ? koJXOneDBox : point_filter, span, {settings_.use_sse2, span.source.valid.last});
  }

  // Negating numerator and denominator on the negative side leaves their quotient as it is, -6 /
  // -2 being 6 / 2, but makes the denominator positive, as the integer paths require. Position 0
  // then becomes the start of the walk.
  LineMapping SpanMapping(const Walk& walk, Side side) const {
    const double sign = side;
    const LineMapping positive{sign * mapping_.num_slope, sign * mapping_.num_offset, sign * mapping_.den_slope,
                               sign * mapping_.den_offset};
    return positive.From(static_cast<double>(walk.start)).Every(walk.direction);
  }

  Line<T> line_;
  const PassSettings<T>& settings_;
  LineMapping mapping_;
  MinifiedPixels minified_;
};

}  // namespace
}  // namespace kojx::transform::two_pass

using namespace kojx::transform::two_pass;

// Resampling within the same expression keeps the settings alive even if they are a temporary.
std::optional<Coverage> koJXPerspectiveTransformBase::ResampleLineSpecificFormat(const Line<uint8_t>& line) {
  return PerspectiveLine(line, GetPassSettings<uint8_t>(), GetLineMapping(line)).Resample(m_eClipMode);
}

std::optional<Coverage> koJXPerspectiveTransformBase::ResampleLineSpecificFormat(const Line<int16_t>& line) {
  return PerspectiveLine(line, GetPassSettings<int16_t>(), GetLineMapping(line)).Resample(m_eClipMode);
}

std::optional<Coverage> koJXPerspectiveTransformBase::ResampleLineSpecificFormat(const Line<float>& line) {
  return PerspectiveLine(line, GetPassSettings<float>(), GetLineMapping(line)).Resample(m_eClipMode);
}
