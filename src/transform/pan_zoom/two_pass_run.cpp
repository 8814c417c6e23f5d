// The first pass resamples the source rows that are needed into an intermediate image as wide as the region. The second
// sums those rows into output rows, and lays each over the background if there is one.
#include "transform/pan_zoom/two_pass_run.h"

#include <algorithm>
#include <cmath>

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

    // The first pass is bound by memory sooner than the second.
    const unsigned concurrency = request_.concurrency;
    const RunSettings first = {.concurrency = concurrency > 2 ? concurrency / 2 : concurrency,
                               .processor_group = request_.group};
    const koJXBbox2l blocks(0, 0, 1, static_cast<int>(CeilDiv(source_rows_.Size(), kBlockRows)));
    const RunStatus status = WalkBands(first, blocks, [this](const koJXBbox2l& band) { return ResampleRows(band); });
    if (status.error) return status.error;

    const RunSettings second = {.concurrency = concurrency, .processor_group = request_.group};
    return WalkBands(second, request_.region, [this](const koJXBbox2l& band) { return ResampleColumns(band); }).error;
  }

 private:
  enum ConstantRow { kDefault, kTransparent, kOpaque, kConstantRows };
  enum ScratchRow { kResult, kPartialBackground, kScratchRows };

  /// What one thread needs in the second pass.
  struct Scratch {
    RowBuffer<T> rows;
    AlignedBuffer<WeightedRow<T>> terms;
  };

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
    source_rows_ = rows_.Sources();

    // A background that is not dominant shows only behind the input.
    const Range backed = request_.background_is_dominant ? Range{0, layout_.width - 1} : columns_.FindInsideSpan();
    background_columns_ = backed & Range{0, request_.background.m_Width - 1}.MovedBy(-BackgroundX());
    return true;
  }

  bool MakeRows() {
    if (!intermediate_.Allocate(layout_, source_rows_.Size()) || !constants_.Allocate(layout_, kConstantRows)) {
      return false;
    }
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

  RunStatus ResampleRows(const koJXBbox2l& blocks) {
    const HorizontalPass<T> pass = {.taps = columns_,
                                    .layout = layout_,
                                    .filter = FilterOf(settings_.across),
                                    .use_sse2 = settings_.use_sse2,
                                    .four_tap_weights = has_four_tap_weights_ ? &four_tap_weights_ : nullptr,
                                    .fill = request_.HasBackground() ? TransparentColor() : DefaultColor(),
                                    .window_left = static_cast<int>(settings_.across.window.first),
                                    .source_width = request_.input.m_Width};
    if constexpr (std::is_same_v<T, uint8_t>) {
      if (layout_.is_ycc && pass.HasVectorPath()) {
        TransposedBlock block;
        if (!block.Allocate(pass)) return kOutOfMemory;
        ForEachBlock(blocks, [&](std::span<const Line<T>> lines) { Transform8LinesYUVA(pass, lines, block); });
        return {};
      }
    }
    ForEachBlock(blocks, [&](std::span<const Line<T>> lines) {
      layout_.is_ycc ? Transform8LinesYUVA(pass, lines) : Transform8LinesRGBA(pass, lines);
    });
    return {};
  }

  template <class Kernel>
  void ForEachBlock(const koJXBbox2l& blocks, const Kernel& kernel) {
    for (int64_t block = blocks.offset.y; block < blocks.EndY(); ++block) {
      const int64_t first = block * kBlockRows;
      const int64_t count = std::min<int64_t>(kBlockRows, source_rows_.Size() - first);
      std::array<Line<T>, kBlockRows> lines;
      for (int i = 0; i < count; ++i) {
        const auto y = static_cast<int>(source_rows_.first + first + i);
        lines[i] = {RowOf<const T>(request_.input, 0, y), intermediate_[first + i]};
      }
      kernel(std::span(lines).first(count));
    }
  }

  // ---- The second pass

  RunStatus ResampleColumns(const koJXBbox2l& band) {
    Scratch scratch;
    if (!scratch.rows.Allocate(layout_, kScratchRows) || !scratch.terms.Allocate(rows_.Stride() + int64_t{1})) {
      return kOutOfMemory;
    }
    for (int y = band.offset.y; y < band.EndY(); ++y) {
      if (request_.WritesRow(y)) ResampleColumn(y - request_.region.offset.y, scratch);
    }
    return {};
  }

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
      if (weight != 0) scratch.terms[count++] = {plane(intermediate_[taps.start + tap - source_rows_.first]), weight};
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
  Range source_rows_;         ///< Those that the intermediate image holds.
  Range background_columns_;  ///< The columns of the region that have the background behind them.
  RowBuffer<T> intermediate_;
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
