// The first pass resamples the source rows that are needed into intermediate rows as wide as the region. The second
// sums those rows into output rows, and lays each over the background if there is one. Each band of output rows runs
// both passes over the few source rows that it needs at a time, so that the intermediate rows stay in the cache; a
// source row that two bands need is resampled by both, to the same samples.
#include "transform/pan_zoom/two_pass_run.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "jx/base/error_codes.h"
#include "jx/base/globals.h"
#include "jx/format/format_predicates.h"
#include "jx/pixel/level_maps.h"
#include "jx/pixel/pair_layout.h"
#include "jx/processor/row_runner.h"
#include "transform/pan_zoom/horizontal_pass.h"
#include "transform/pan_zoom/horizontal_rgba_avx2.h"
#include "transform/pan_zoom/row_composite.h"
#include "transform/pan_zoom/vertical_pass.h"

namespace kojx::transform::pan_zoom {
namespace {

constexpr RunStatus kOutOfMemory = {oxelErrOutOfMemory};

RowLayout LayoutOf(const Request& request) {
  // A preprocessed copy that has gained alpha keeps its byte order, whatever its format says.
  const koJXImageHelper& ordered = request.HasBackground() ? request.background : request.input;
  return {.width = request.region.size.x,
          .is_ycc = oxelIsFormatYCC(request.input.m_Format) != 0,
          .has_alpha_plane = request.input.HasAlphaPlane(),
          .pair = PairLayoutOf(ordered.m_Format)};
}

OneDInterpolationTypes FilterOf(const Axis& axis) {
  if (axis.type == koJXInterpolationTwoPassCatmullRom) return koJXOneDPolyphase;
  if (axis.type != koJXInterpolationTwoPassLinear) return koJXOneDNearestNeighbor;
  return std::abs(axis.step) < 1 - kStepTolerance ? koJXOneDLinear : koJXOneDBox;
}

/// `color` is Y, Cb, Cr, A in 4:2:2.
template <class T>
void FillRow(RowPointers<T> row, const RowLayout& layout, const Pixel<T>& color) {
  const Pixel<T> pattern = layout.is_ycc ? SolidPair(color, layout.pair) : color;
  for (int64_t i = 0; i < layout.ColorSamples(); ++i) row.color[i] = pattern[i % pattern.size()];
  if (row.alpha) std::fill_n(row.alpha, layout.width, color[two_pass::kAlpha]);
}

template <class T>
class TwoPassRun {
 public:
  TwoPassRun(const Request& request, const Settings<T>& settings)
      : request_(request), settings_(settings), layout_(LayoutOf(request)), use_avx2_(settings.use_sse2 && UseAvx2()) {}

  int Run() {
    if (!BuildTables() || !MakeRows()) return oxelErrOutOfMemory;

    const RunSettings settings = {.concurrency = request_.concurrency, .processor_group = request_.group};
    return WalkBands(settings, request_.region, [this](const koJXBbox2l& band) { return ResampleBand(band); }).error;
  }

 private:
  enum ConstantRow { kDefault, kTransparent, kOpaque, kConstantRows };
  enum ScratchRow { kResult, kPartialBackground, kScratchRows };

  /// What one band needs: its own rows, the terms of a sum, and a ring of intermediate rows in which source row s
  /// lies in slot s modulo `capacity`, with the source row that each slot holds (kNoRow for none).
  struct Scratch {
    RowBuffer<T> rows;
    AlignedBuffer<WeightedRow<T>> terms;
    RowBuffer<T> ring;
    AlignedBuffer<int64_t> held;
    int64_t capacity = 0;

    int64_t SlotOf(int64_t source_row) const { return (source_row % capacity + capacity) % capacity; }
    RowPointers<T> Slot(int64_t source_row) { return ring[SlotOf(source_row)]; }
  };
  static constexpr int64_t kNoRow = std::numeric_limits<int64_t>::min();

  // ---- Preparation

  bool BuildTables() {
    if (!columns_.CreateFilterWeightLookup(settings_.across, layout_.is_ycc)) return false;
    columns_.ComputeOutsideFractions();
    if (FilterOf(settings_.across) == koJXOneDLinear) columns_.NarrowForInterpolation(settings_.across.window);

    if constexpr (std::is_same_v<T, uint8_t>) {
      const OneDInterpolationTypes filter = FilterOf(settings_.across);
      const bool weighs = filter == koJXOneDBox || filter == koJXOneDPolyphase;
      // Without the memory for them, the SSE2 kernel runs.
      has_four_tap_weights_ = use_avx2_ && weighs && !layout_.is_ycc &&
                              four_tap_weights_.Build(columns_, columns_.size(), columns_.Stride());
    }

    if (!rows_.CreateFilterWeightLookup(settings_.down, false)) return false;
    for (int row = 0; row < rows_.size(); ++row) {
      if (!request_.WritesRow(request_.region.offset.y + row)) rows_.DropTaps(row);
    }
    rows_.ComputeOutsideFractions();

    // A background that is not dominant shows only behind the input.
    const Range backed = request_.background_is_dominant ? Range{0, layout_.width - 1} : columns_.FindInsideSpan();
    background_columns_ = backed & Range{0, request_.background.m_Width - 1}.MovedBy(-BackgroundX());
    return true;
  }

  bool MakeRows() {
    if (!constants_.Allocate(layout_, kConstantRows)) return false;
    FillRow(constants_[kDefault], layout_, DefaultColor());
    FillRow(constants_[kTransparent], layout_, TransparentColor());
    FillRow(constants_[kOpaque], layout_, {0, 0, 0, koJXFormat<T>::kUnity});
    return true;
  }

  Pixel<T> DefaultColor() const {
    const auto& stored = settings_.default_pixel;
    if (!layout_.is_ycc) return {stored[0], stored[1], stored[2], stored[3]};
    return {stored[layout_.pair.y0], stored[layout_.pair.cb], stored[layout_.pair.cr], stored.back()};
  }

  Pixel<T> TransparentColor() const {
    using Format = koJXFormat<T>;
    if (layout_.is_ycc) return {Format::kLumaBlack, Format::kNeutralChroma, Format::kNeutralChroma, 0};
    return {RgbBlack(), RgbBlack(), RgbBlack(), 0};
  }

  T RgbBlack() const { return RgbBlackOf<T>(request_.input.m_Format); }

  /// The background's column under the region's first.
  int64_t BackgroundX() const { return int64_t{request_.region.offset.x} + request_.output_offset.x; }

  // ---- The first pass

  /// Resamples the source rows that row `row` of the region sums and that the ring does not hold yet, eight at a time:
  /// a missing row comes with those after it in the order of the sweep, up to the last that the band needs. The ring
  /// holds the rows of a sum and a block on either side of them, so that a block displaces none of the rows of the sum.
  template <class Kernel>
  void ResampleSources(int row, const Range& needed, Scratch& scratch, const Kernel& kernel) {
    const Output<T>& taps = rows_[row];
    const bool backwards = settings_.down.step < -kStepTolerance;
    for (int tap = 0; tap < taps.count; ++tap) {
      const int64_t source = int64_t{taps.start} + tap;
      if (scratch.held[scratch.SlotOf(source)] == source) continue;
      const Range block = backwards ? Range{std::max(needed.first, source - (kBlockRows - 1)), source}
                                    : Range{source, std::min(needed.last, source + (kBlockRows - 1))};
      std::array<Line<T>, kBlockRows> lines;
      size_t count = 0;
      for (int64_t y = block.first; y <= block.last; ++y) {
        int64_t& held = scratch.held[scratch.SlotOf(y)];
        if (held == y) continue;
        held = y;
        lines[count++] = {RowOf<const T>(request_.input, 0, static_cast<int>(y)), scratch.Slot(y)};
      }
      kernel(std::span(lines).first(count));
    }
  }

  // ---- A band, through both passes

  RunStatus ResampleBand(const koJXBbox2l& band) {
    Scratch scratch;
    scratch.capacity = rows_.Stride() + int64_t{2} * kBlockRows;
    if (!scratch.rows.Allocate(layout_, kScratchRows) || !scratch.terms.Allocate(rows_.Stride() + int64_t{1}) ||
        !scratch.ring.Allocate(layout_, scratch.capacity) || !scratch.held.Allocate(scratch.capacity)) {
      return kOutOfMemory;
    }
    scratch.held.Fill(kNoRow);
    // The source rows that the band's sums take.
    Range needed = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
    for (int y = band.offset.y; y < band.EndY(); ++y) {
      const Output<T>& taps = rows_[y - request_.region.offset.y];
      if (!request_.WritesRow(y) || taps.count < 1) continue;
      needed.first = std::min<int64_t>(needed.first, taps.start);
      needed.last = std::max<int64_t>(needed.last, int64_t{taps.start} + taps.count - 1);
    }

    const HorizontalPass<T> pass = {.taps = columns_,
                                    .layout = layout_,
                                    .filter = FilterOf(settings_.across),
                                    .use_sse2 = settings_.use_sse2,
                                    .four_tap_weights = has_four_tap_weights_ ? &four_tap_weights_ : nullptr,
                                    .fill = request_.HasBackground() ? TransparentColor() : DefaultColor(),
                                    .window_left = static_cast<int>(settings_.across.window.first),
                                    .source_width = request_.input.m_Width};
    const auto sweep = [&](const auto& kernel) {
      for (int y = band.offset.y; y < band.EndY(); ++y) {
        if (!request_.WritesRow(y)) continue;
        const int row = y - request_.region.offset.y;
        ResampleSources(row, needed, scratch, kernel);
        ResampleColumn(row, scratch);
      }
    };
    if constexpr (std::is_same_v<T, uint8_t>) {
      if (layout_.is_ycc && pass.HasVectorPath()) {
        TransposedBlock block;
        if (!block.Allocate(pass)) return kOutOfMemory;
        sweep([&](std::span<const Line<T>> lines) { Transform8LinesYUVA(pass, lines, block); });
        return {};
      }
    }
    sweep([&](std::span<const Line<T>> lines) {
      layout_.is_ycc ? Transform8LinesYUVA(pass, lines) : Transform8LinesRGBA(pass, lines);
    });
    return {};
  }

  // ---- The second pass

  /// Writes one row of the region.
  void ResampleColumn(int row, Scratch& scratch) {
    const RowPointers<T> out = RowOf<T>(request_.output, request_.region.offset.x, request_.region.offset.y + row);
    if (!request_.HasBackground()) return SumRows(row, constants_[kDefault], out, scratch);

    // The sum goes to a row of its own, since the output may be the background.
    const CompositeRows<T> rows = {scratch.rows[kResult], BackgroundRow(row, scratch), out};
    SumRows(row, layout_.HasAlpha() ? constants_[kTransparent] : rows.back, scratch.rows[kResult], scratch);

    const bool straight = !settings_.premultiplied_background;
    if (!layout_.is_ycc) {
      PerformOverOnRowRGBA(rows, layout_.width, straight, RgbBlack());
    } else if (layout_.has_alpha_plane) {
      // Without an output alpha, only S2.14 still multiplies the default colour by its alpha.
      PerformOverOnRowYUVA(rows, layout_, straight && (out.alpha || std::is_same_v<T, int16_t>));
    } else {
      BlendEdges(rows, layout_, columns_, Sampling<T>::OneFixedPoint() - rows_[row].outside);
    }
  }

  /// `outside` stands for what lies above and below the source.
  void SumRows(int row, RowPointers<const T> outside, RowPointers<T> result, Scratch& scratch) {
    const VerticalPath path = {.use_sse2 = settings_.use_sse2,
                               .signed_weights = FilterOf(settings_.down) == koJXOneDPolyphase,
                               .use_avx2 = use_avx2_};
    const auto sum = [&](const auto& plane, int64_t count) {
      PerformYPassOnRow<T>(path, CollectTerms(row, plane(outside), plane, scratch), std::span(plane(result), count));
    };
    sum([](const auto& pointers) { return pointers.color; }, layout_.ColorSamples());
    if (layout_.has_alpha_plane && result.alpha) {
      sum([](const auto& pointers) { return pointers.alpha; }, layout_.width);
    }
  }

  /// One plane of the rows that have a weight, in the order in which they are added: a mirror goes backwards.
  template <class Plane>
  std::span<const WeightedRow<T>> CollectTerms(int row, const T* outside, const Plane& plane, Scratch& scratch) {
    const Output<T>& taps = rows_[row];
    const bool backwards = settings_.down.step < -kStepTolerance;
    size_t count = 0;
    for (int i = 0; i < taps.count; ++i) {
      const int tap = backwards ? taps.count - 1 - i : i;
      const Weight<T> weight = rows_.Weights(row)[tap];
      if (weight != 0) scratch.terms[count++] = {plane(scratch.Slot(taps.start + tap)), weight};
    }
    if (taps.outside != 0) scratch.terms[count++] = {outside, taps.outside};
    return scratch.terms.span().first(count);
  }

  /// What lies behind a row of the region: the background where it shows, and elsewhere the default colour.
  RowPointers<const T> BackgroundRow(int row, Scratch& scratch) {
    const int64_t y = int64_t{request_.region.offset.y} + row + request_.output_offset.y;
    const Range columns = background_columns_;
    const bool shows = request_.background_is_dominant || rows_[row].count > 0;
    if (!shows || columns.IsEmpty() || y < 0 || y >= request_.background.m_Height) return constants_[kDefault];

    auto back =
        RowOf<const T>(request_.background, static_cast<int>(BackgroundX() + columns.first), static_cast<int>(y));
    if (!back.alpha) back.alpha = constants_[kOpaque].alpha;
    if (columns.Size() == layout_.width) return back;

    const RowPointers<T> partial = scratch.rows[kPartialBackground];
    const auto assemble = [&](T* out, const T* fill, const T* shown, int64_t samples_per_pixel) {
      std::copy_n(fill, layout_.width * samples_per_pixel, out);
      std::copy_n(shown, columns.Size() * samples_per_pixel, out + columns.first * samples_per_pixel);
    };
    assemble(partial.color, constants_[kDefault].color, back.color, layout_.SamplesPerPixel());
    if (partial.alpha) assemble(partial.alpha, constants_[kDefault].alpha, back.alpha, 1);
    return partial;
  }

  const Request& request_;
  const Settings<T>& settings_;
  const RowLayout layout_;
  const bool use_avx2_;  ///< Where an SSE2 kernel runs, whether its AVX2 twin does.
  TapTable<T> columns_;
  FourTapWeights four_tap_weights_;  ///< For the first pass's AVX2 twin, where it runs.
  bool has_four_tap_weights_ = false;
  TapTable<T> rows_;
  Range background_columns_;  ///< The columns of the region that have the background behind them.
  RowBuffer<T> constants_;
};

}  // namespace

template <class T>
int RunTwoPasses(const Request& request, const Settings<T>& settings) {
  return TwoPassRun<T>(request, settings).Run();
}

template int RunTwoPasses(const Request&, const Settings<uint8_t>&);
template int RunTwoPasses(const Request&, const Settings<int16_t>&);
template int RunTwoPasses(const Request&, const Settings<float>&);

}  // namespace kojx::transform::pan_zoom
