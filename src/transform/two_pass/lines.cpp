/*
 * Resamples an image in two passes: columns of the input go to an intermediate image, then its
 * rows go to the output. Allocate has to succeed first, then RunFirstPass and RunSecondPass follow
 * in that order, since the second reads the pixels and covered rows that the first leaves in the
 * shared intermediate. Each pass spreads its lines over parallel workers, describes a line as
 * tracks, layouts and ranges, and hands it to the resampler. Much of the rest works out where a
 * 4:2:2 line finds its chroma, also at the image's right edge.
 */
#include "transform/two_pass/lines.h"

#include <atomic>

#include "jx/base/parallel_rows.h"
#include "jx/format/format_predicates.h"
#include "jx/pixel/level_maps.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_traits.h"
#include "transform/two_pass/line/resample_line.h"

namespace kojx::transform::two_pass {
namespace {

constexpr Range kNoPixels{1, 0};
constexpr double kHalfHeightScale = 0.5;

// The layout without alpha is chosen only if neither the output format nor a background calls for
// alpha; its reader then takes each pixel as opaque.
Layout IntermediateLayout(const Request& request) {
  const _hmwUID format = request.output.GetFormat();
  if (oxelIsFormatRGB(format)) return koJXIntermediateFourSamples;
  return oxelIsFormatWithAlpha(format) || request.HasBackground() ? koJXIntermediateYCCA : koJXIntermediateYCC;
}

// The layout of a line that starts in `column` and moves `step` columns for each pixel.
Layout LayoutOfLine(const koJXImageHelper& image, int64_t column, int64_t step) {
  if (!oxelIsFormatYCC422(image.GetFormat())) return koJXIntermediateFourSamples;
  Layout layout = koJXIntermediatePairs;
  // An even step, 0 included, stays on the same half of every pair, so the parity of the first
  // column settles the layout for the whole line.
  if (step % 2 == 0) layout = column % 2 == 0 ? koJXIntermediateFirstPixels : koJXIntermediateSecondPixels;
  return WithAlphaPlane(layout, image.HasAlphaPlane());
}

// Where the pixels of a 4:2:2 column find their chroma. What the right edge of the image cuts off is taken from the
// pair before.
SampleOffsets ColumnOffsets(int luma, int64_t column, int width) {
  const SampleOffsets first = SampleOffsets::OfFirstPixel(luma);
  const int64_t columns_after = width - 1 - column;
  if (column % 2 == 0) {
    // A last pair cut short has no Cr. In an image 5 wide, column 4 takes that of columns 2 and 3;
    // in one that is 1 wide, Cb stands in for it.
    const int borrowed_cr = column > 0 ? first.cr - kPairSamples : first.cb;
    const int cr = columns_after > 0 ? first.cr : borrowed_cr;
    return {luma, first.cb, cr, first.cb, cr};
  }
  // Offsets count from the second pixel here, so the pair's own chroma lies one pixel back. The
  // next pair is tested sample by sample: for column 3 of 5, column 4 supplies a Cb, but Cr would
  // need column 5 and is repeated.
  const int cb = first.cb - kPixelSamples422;
  const int cr = first.cr - kPixelSamples422;
  return {luma, cb, cr, columns_after > 0 ? cb + kPairSamples : cb, columns_after > 1 ? cr + kPairSamples : cr};
}

}  // namespace

// The resampler, request and plan are kept by reference and must outlive this object, while the
// options are copied.
template <class T>
Passes<T>::Passes(LineResampler<T>& resampler, const Request& request, const Plan& plan, const Options& options)
    : resampler_(resampler),
      request_(request),
      plan_(plan),
      options_(options),
      input_(request.input, request.input_offset, plan.order.exchange_input),
      output_(request.output, request.output_offset, plan.order.exchange_output),
      intermediate_layout_(IntermediateLayout(request)),
      // Also for the input: a copy that gained alpha is labelled Cb first, but keeps the order that it had.
      luma_offset_(PairLayoutOf(request.output.m_Format).y0),
      intermediate_(plan),
      background_(request, plan, options.default_pixel) {}

template <class T>
bool Passes<T>::Allocate() {
  return background_.Allocate() && intermediate_.Allocate();
}

// ---- The first pass

template <class T>
void Passes<T>::RunFirstPass() {
  const Range& lines = plan_.input.x;
  koJXTBBExecute(static_cast<int>(lines.first), static_cast<int>(lines.last + 1), Wrap<int>(request_.concurrency),
                 request_.group, [&](const RowRange& share) {
                   for (int line = share.begin(); line < share.end(); ++line) ResampleColumn(line);
                 });
  // Has to come after the loop, in which ResampleColumn reports the covered rows, and before the
  // second pass prepares its rows.
  intermediate_.FindSpans();
}

template <class T>
void Passes<T>::ResampleColumn(int line) {
  // With a shear, the stored rows shift from column to column, so each column has its own range.
  // Pixel 0 of the output line is `rows.first`.
  const Range rows = plan_.RowsOf(line);
  const Line<T> column{
      .first_pass = true,
      .source = InputLine(line),
      .second_valid = {0, 0},
      .opaque = plan_.opaque.x.Contains(line) ? plan_.opaque.y : kNoPixels,
      .output = {.track = intermediate_.Column(line, rows.first),
                 .background = {},
                 .layout = intermediate_layout_,
                 .last_column = plan_.intermediate_rows.Size(),
                 .black_level = RgbBlackOf<T>(request_.input.m_Format)},
      .x = line,
      .y = Saturate<int>(rows.first),
      .count = Saturate<int>(rows.Size()),
      .selection = IntermediateRows(),
      .filter_scale = options_.half_height && !plan_.order.exchange_input ? kHalfHeightScale : 1.0,
  };
  const Coverage covered = CallResampleLine(resampler_, column);
  // The coverage counts from the start of the line: with rows 10 to 19, a covered range of 2 to 5
  // becomes 12 to 15. The clip keeps it within the rows of this column.
  intermediate_.SetCoveredRows(line,
                               {covered.first.MovedBy(rows.first) & rows, covered.second.MovedBy(rows.first) & rows});
}

template <class T>
SourceLine<T> Passes<T>::InputLine(int line) const {
  constexpr Spot kStep{0, 1};
  const Range& valid = plan_.input.y;
  const Spot start{line, valid.first};
  const int64_t column = input_.PixelAt(start).x;

  // The track starts at the first valid pixel and is then moved back by as much, so that an index
  // is a position in the input: with valid pixels 3 to 9, index 3 finds the first. `row` holds the
  // full bounds instead, because a pair is cut short by the edge of the image, not by that of the
  // valid range.
  SourceLine<T> source{.track = input_.TrackFrom<const T>(start, kStep).Slice(-valid.first),
                       .layout = LayoutOfLine(request_.input, column, input_.Direction(kStep).x),
                       .offsets = {},
                       .valid = valid,
                       .row = input_.Bounds().y};
  if (RunsAlongPairs(source.layout)) {
    source.offsets = SampleOffsets::OfFirstPixel(luma_offset_);
  } else if (Is422(source.layout)) {
    source.offsets = ColumnOffsets(luma_offset_, column, request_.input.m_Width);
  }
  return source;
}

// Where the intermediate rows are the rows of the output, those of a field that is left alone are not needed.
template <class T>
Selection Passes<T>::IntermediateRows() const {
  // With an exchange or a shear, an intermediate row feeds more than one output row, so none can
  // be left out.
  if (!request_.Rows().alternate || plan_.order.exchange_output || plan_.order.shear != 0) return {};
  return {true, (request_.region.offset.y & 1) ^ request_.Rows().parity};
}

// ---- The second pass

template <class T>
bool Passes<T>::RunSecondPass() {
  const Range& lines = plan_.second_pass_lines;
  // Shared by the workers, which only ever clear it, so no later success hides a failure. The
  // other lines still run.
  std::atomic<bool> complete = true;
  koJXTBBExecute(static_cast<int>(lines.first), static_cast<int>(lines.last + 1), Wrap<int>(request_.concurrency),
                 request_.group, [&](const RowRange& share) {
                   PixelSlots<T> scratch;
                   for (int line = share.begin(); line < share.end(); ++line) {
                     if (!ResampleRow(line, scratch)) complete = false;
                   }
                 });
  return complete;
}

template <class T>
bool Passes<T>::ResampleRow(int line, PixelSlots<T>& scratch) {
  const Range positions = plan_.PositionsOn(line, plan_.output);
  if (positions.IsEmpty()) return true;

  // With a shear of 1, line -2 meets row 0 at position 2, so it starts there.
  const Spot start{positions.first, line + plan_.order.shear * positions.first};
  const int64_t image_row = output_.PixelAt(start).y;
  // An even step down the image, 0 included, keeps the line in one field, which is then skipped or
  // done as a whole. An odd step alternates between the fields, so the selection picks every other
  // pixel.
  const bool meets_both_fields = output_.Direction({1, plan_.order.shear}).y % 2 != 0;
  if (!meets_both_fields && request_.Rows().Skips(image_row)) return true;

  const Coverage valid = intermediate_.PrepareRow(line, options_.fill);
  Line<T> row{
      .first_pass = false,
      .source =
          {intermediate_.Row(line), intermediate_layout_, SampleOffsets::OfFirstPixel(luma_offset_), valid.first, {}},
      .second_valid = valid.second,
      .opaque = kNoPixels,
      .output = OutputLineFrom(start),
      .x = static_cast<int>(start.x),
      .y = static_cast<int>(start.y),
      .count = static_cast<int>(positions.Size()),
      .selection = meets_both_fields && request_.Rows().alternate ? Selection{true, request_.Rows().Skips(image_row)}
                                                                  : Selection{},
      .filter_scale = options_.half_height && plan_.order.exchange_input ? kHalfHeightScale : 1.0,
  };
  // The background depends on the finished layout of the row, so it is filled in last. No value
  // means failure, which RunSecondPass passes on.
  const std::optional<Track<const T>> background = background_.Behind(row, scratch);
  if (!background) return false;
  row.output.background = *background;
  CallResampleLine(resampler_, row);
  return true;
}

template <class T>
OutputLine<T> Passes<T>::OutputLineFrom(Spot start) const {
  const Spot step{1, plan_.order.shear};
  const int64_t column = output_.PixelAt(start).x;
  const int64_t column_step = output_.Direction(step).x;
  OutputLine<T> line{.track = output_.TrackFrom<T>(start, step),
                     .background = {},
                     .layout = LayoutOfLine(request_.output, column, column_step),
                     .luma_offset = luma_offset_,
                     .last_column = 0,
                     .black_level = RgbBlackOf<T>(request_.output.m_Format)};
  if (!Is422(line.layout)) return line;

  line.chroma_phase = static_cast<int>(column & 1);
  // A second pixel has its partner to the left, so the right edge cannot cut its pair.
  if (WithoutAlphaPlane(line.layout) == koJXIntermediateSecondPixels) return line;

  const int64_t columns_after = request_.output.m_Width - 1 - column;
  if (column_step == 0 && columns_after == 0) {
    line.layout = WithAlphaPlane(koJXIntermediateCutPixels, HasAlphaPlane(line.layout));
  } else {
    // The index of the pixel that lands on the image's last column. From column 3 of 10 it is 6
    // with a step of 1, while a step of 4 passes over that column.
    line.last_column = column_step != 0 && columns_after % column_step == 0 ? columns_after / column_step : kNoColumn;
  }
  return line;
}

// The header declares these instances extern and the members are defined here, so a further sample
// type needs a line in both places.
template class Passes<uint8_t>;
template class Passes<int16_t>;
template class Passes<float>;

}  // namespace kojx::transform::two_pass
