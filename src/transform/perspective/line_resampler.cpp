// One line of a pass of the perspective transform.
#include "jx/transform/perspective/perspective_transform_base.h"
#include "transform/perspective/line_ranges.h"
#include "transform/perspective/projection.h"
#include "transform/perspective/spans.h"

namespace kojx::transform::two_pass {
namespace {

enum class SpanKind {
  kEdge,    // The filter may reach beyond the valid pixels.
  kInside,  // It does not.
  kOpaque,  // It meets only opaque ones.
};

// The pixels of one side that see the source, each range within the one before.
struct SideRanges {
  Range covered;
  Range inside;
  Range opaque;
};

// Calls `outer` for what lies before `inner` in `pixels`, then `within`, then `outer` for the rest.
void Nest(const Range& pixels, const Range& inner, auto outer, auto within) {
  if (inner.IsEmpty()) return outer(pixels);
  outer(Range{pixels.first, inner.first - 1});
  within();
  outer(Range{inner.last + 1, pixels.last});
}

template <class T>
class PerspectiveLine {
 public:
  PerspectiveLine(const Line<T>& line, const PassSettings<T>& settings, const LineMapping& mapping)
      : line_(settings.Complete(line)), settings_(settings), mapping_(mapping.From(line.Start())) {
    if (settings.interpolation == koJXInterpolationTwoPassLinear) minified_ = {mapping_, line.Pixels()};
  }

  Coverage Resample(koJXClipMode clip_mode) const {
    const SideRanges negative = ShowsSide(clip_mode, -1) ? FindRanges(kNegativeSide) : SideRanges{};
    const SideRanges positive = ShowsSide(clip_mode, 1) ? FindRanges(kPositiveSide) : SideRanges{};
    const bool positive_first = positive.covered.first < negative.covered.first;

    int64_t done = 0;
    for (const SideRanges& side : {positive_first ? positive : negative, positive_first ? negative : positive}) {
      if (side.covered.IsEmpty()) continue;
      CopyBackground({done, side.covered.first - 1});
      ResampleSide(side);
      done = side.covered.last + 1;
    }
    CopyBackground({done, line_.Pixels().last});
    return {negative.covered, positive.covered};
  }

 private:
  SourceLine<T> SourceOn(Side side) const {
    SourceLine<T> source = line_.source;
    if (side == kPositiveSide && !line_.first_pass) source.valid = line_.second_valid;
    return source;
  }

  SideRanges FindRanges(Side side) const {
    const SourceLine<T> source = SourceOn(side);
    if (source.IsEmpty() || !settings_.CanResample()) return {};

    const FilterReach touching = FilterReach::Touching(settings_.interpolation, settings_.bank.taps);
    const Range covered = line_.Pixels() & FindRangeOfOutputPixels(mapping_, side, source.Influenced(), touching);
    if (covered.IsEmpty()) return {};

    const FilterReach within = FilterReach::Within(settings_.interpolation, settings_.bank.taps);
    const Range regular = source.Regular();
    const Range inside = covered & FindRangeOfOutputPixels(mapping_, side, regular, within);
    if (line_.opaque.IsEmpty()) return {covered, inside, {}};
    return {covered, inside, inside & FindRangeOfOutputPixels(mapping_, side, line_.opaque & regular, within)};
  }

  void CopyBackground(const Range& pixels) const {
    if (!line_.first_pass) CopyBackgroundSpan(line_.output, pixels, line_.selection);
  }

  void ResampleSide(const SideRanges& side) const {
    const auto as = [this](SpanKind kind) { return [=, this](const Range& pixels) { ResampleSegment(pixels, kind); }; };
    Nest(side.covered, side.inside, as(SpanKind::kEdge), [&] {
      Nest(side.inside, side.opaque, as(SpanKind::kInside), [&] { ResampleSegment(side.opaque, SpanKind::kOpaque); });
    });
  }

  void ResampleSegment(Range pixels, SpanKind kind) const {
    while (!pixels.IsEmpty()) {
      const auto [piece, minified] = minified_.FirstPiece(pixels);
      ResamplePiece(piece, kind, minified);
      pixels.first = piece.last + 1;
    }
  }

  void ResamplePiece(const Range& pixels, SpanKind kind, bool minified) const {
    const Walk walk = Walk::Over(pixels, Determinant(mapping_) < 0, line_.selection);
    if (walk.length == 0) return;

    const bool positive = static_cast<double>(pixels.first) * mapping_.den_slope + mapping_.den_offset >= 0;
    ProjectedSpan<T> span{.source = SourceOn(positive ? kPositiveSide : kNegativeSide),
                          .fill = kind == SpanKind::kEdge ? &settings_.fill : nullptr,
                          .mapping = SpanMapping(walk, positive ? 1 : -1),
                          .walk = walk,
                          .out = {line_.output, walk}};
    if (settings_.interpolation == koJXInterpolationTwoPassCatmullRom) {
      return ResamplePolyphaseSpan(span, settings_, line_.filter_scale);
    }
    if (kind == SpanKind::kOpaque) span.source.layout = WithoutAlphaPlane(span.source.layout);
    const bool nearest = settings_.interpolation == koJXInterpolationNearestNeighbor;
    const OneDInterpolationTypes point_filter = nearest ? koJXOneDNearestNeighbor : koJXOneDLinear;
    ResampleSpan(minified ? koJXOneDBox : point_filter, span, {settings_.use_sse2, span.source.valid.last});
  }

  // `sign` is that of the denominator.
  LineMapping SpanMapping(const Walk& walk, double sign) const {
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

std::optional<Coverage> koJXPerspectiveTransformBase::ResampleLineSpecificFormat(const Line<uint8_t>& line) {
  return PerspectiveLine(line, GetPassSettings<uint8_t>(), GetLineMapping(line)).Resample(m_eClipMode);
}

std::optional<Coverage> koJXPerspectiveTransformBase::ResampleLineSpecificFormat(const Line<int16_t>& line) {
  return PerspectiveLine(line, GetPassSettings<int16_t>(), GetLineMapping(line)).Resample(m_eClipMode);
}

std::optional<Coverage> koJXPerspectiveTransformBase::ResampleLineSpecificFormat(const Line<float>& line) {
  return PerspectiveLine(line, GetPassSettings<float>(), GetLineMapping(line)).Resample(m_eClipMode);
}
