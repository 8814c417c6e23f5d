// Pixel summing where every footprint is the same upright box.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>

#include "transform/one_pass/line_kernel.h"
#include "transform/one_pass/row_sums.h"
#include "transform/one_pass/run_memo.h"

namespace kojx::transform::pan_zoom {

/// One side of a footprint, cut to the input. Here pixel k reaches from k to k + 1.
class BoxSide {
 public:
  BoxSide() = default;
  BoxSide(double center, double half_size, int first_pixel, int64_t end_pixel)
      : begin_(center + 0.5 - half_size), end_(center + 0.5 + half_size) {
    const auto limit = static_cast<double>(end_pixel);
    is_cut_ = begin_ < first_pixel || end_ > limit;
    begin_ = std::max<double>(begin_, first_pixel);
    end_ = std::min(end_, limit);
    first_ = oxelRndDown(begin_);
    last_ = std::min<int64_t>(oxelRndDown(end_), end_pixel - 1);
    holds_all_ = is_cut_ && begin_ == first_pixel && end_ == limit;
  }

  bool MissesInput() const { return !(begin_ <= end_); }
  bool IsCut() const { return is_cut_; }
  /// Whether the side was cut at both ends of the input. All such sides of an input are the same.
  bool HoldsAll() const { return holds_all_; }
  double Length() const { return end_ - begin_; }
  int64_t First() const { return first_; }
  int64_t Last() const { return last_; }

  /// How much of a pixel from First() to Last() lies in the footprint.
  double Coverage(int64_t pixel) const {
    if (pixel != first_ && pixel != last_) return 1;
    const auto edge = static_cast<double>(pixel);
    return std::min(edge + 1, end_) - std::max(edge, begin_);
  }

 private:
  double begin_, end_;
  bool is_cut_;
  bool holds_all_;
  int64_t first_, last_;
};

/// The area of a box, and its reciprocal; and whether the fill pixel is finite.
struct BoxArea {
  BoxArea(Point half_size, bool finite_fill)
      : area(4 * half_size.x * half_size.y), per_area(1 / area), finite_fill(finite_fill) {}

  double area;
  double per_area;
  bool finite_fill;
};

/// The area of a box that lies outside the input, which the fill pixel covers, or 0 where it takes no part
/// (FillTakesPart).
inline double OutsideArea(const BoxArea& area, const BoxSide& columns, const BoxSide& rows) {
  if (!columns.IsCut() && !rows.IsCut()) return 0;
  const double outside = area.area - columns.Length() * rows.Length();
  return FillTakesPart(area.finite_fill, outside, area.area) ? outside : 0;
}

/// The mean of the input under a box, of which what lies outside the input counts as the fill pixel.
template <class Format>
PixelOf<Format> BoxMean(const Source<Format>& source, const BoxArea& area, const BoxSide& columns,
                        const BoxSide& rows) {
  if (columns.MissesInput() || rows.MissesInput()) return source.Fill();

  std::array<double, Format::kChannels> sums = {};
  const auto add = [&](const PixelOf<Format>& pixel, double weight) {
    for (int c = 0; c < Format::kChannels; ++c) sums[c] += weight * pixel[c];
  };
  if (const double outside = OutsideArea(area, columns, rows); outside != 0) add(source.Fill(), outside);
  for (int64_t y = rows.First(); y <= rows.Last(); ++y) {
    const double height = rows.Coverage(y);
    for (int64_t x = columns.First(); x <= columns.Last(); ++x) add(source.At(x, y), height * columns.Coverage(x));
  }

  PixelOf<Format> mean;
  for (int c = 0; c < Format::kChannels; ++c) mean[c] = RoundToSample<typename Format::Type>(sums[c] * area.per_area);
  return mean;
}

/// Whether a box's rows are long enough for their running sums to be worth it.
template <class Format>
bool WantsRowSums(const BoxSide& columns) {
  return columns.Last() - columns.First() > RowSums<Format>::kShortest;
}

/// BoxMean, for a box that WantsRowSums, by the running sums of the input: a row of which the box covers the whole
/// height adds the pixels between its first and last, whose weights are then exactly 1, by them, which gives the sum
/// that adding each one gives. The other rows, two at most, and those that the sums do not serve, are added pixel by
/// pixel.
template <class Format>
[[gnu::noinline]] PixelOf<Format> RowByRowMean(const Source<Format>& source, const BoxArea& area,
                                               const BoxSide& columns, const BoxSide& rows,
                                               const RowSums<Format>& row_sums) {
  if (columns.MissesInput() || rows.MissesInput()) return source.Fill();

  std::array<double, Format::kChannels> sums = {};
  // Rows of samples that are not finite come here too, whose first and last pixels may meet a NaN sum.
  const auto add = [&](const PixelOf<Format>& pixel, double weight) {
    for (int c = 0; c < Format::kChannels; ++c) sums[c] = AddKeepingNaN(sums[c], weight * pixel[c]);
  };
  if (const double outside = OutsideArea(area, columns, rows); outside != 0) add(source.Fill(), outside);
  const int64_t first = columns.First(), last = columns.Last();
  for (int64_t y = rows.First(); y <= rows.Last(); ++y) {
    const double height = rows.Coverage(y);
    if (height != 1 || !row_sums.ServesRow(y, sums, first + 1, last)) {
      // On sums of its own, which stay in registers.
      std::array<double, Format::kChannels> row = sums;
      for (int64_t x = first; x <= last; ++x) {
        const PixelOf<Format> pixel = source.At(x, y);
        const double weight = height * columns.Coverage(x);
        for (int c = 0; c < Format::kChannels; ++c) row[c] += weight * pixel[c];
      }
      sums = row;
      continue;
    }
    add(source.At(first, y), columns.Coverage(first));
    for (int c = 0; c < Format::kChannels; ++c) sums[c] = row_sums.Add(sums[c], c, y, first + 1, last);
    add(source.At(last, y), columns.Coverage(last));
  }

  PixelOf<Format> mean;
  for (int c = 0; c < Format::kChannels; ++c) mean[c] = RoundToSample<typename Format::Type>(sums[c] * area.per_area);
  return mean;
}

/// A side as the sums over boxes take it.
inline BoxCut CutOf(const BoxSide& side) {
  return {side.First(), side.Last(), side.Coverage(side.First()), side.Coverage(side.Last())};
}

/// The mean of the box's exact sum, where the sums over boxes tell it (BoxSums::Mean), which is BoxMean's.
template <class Format>
std::optional<PixelOf<Format>> ExactBoxMean(const Source<Format>& source, const BoxArea& area, const BoxSide& columns,
                                            const BoxSide& rows, const BoxSums<Format>& boxes) {
  if (columns.MissesInput() || rows.MissesInput()) return std::nullopt;
  FillTerm<Format> fill;
  fill.weight = OutsideArea(area, columns, rows);
  fill.pixel = source.Fill();
  return boxes.Mean(CutOf(columns), CutOf(rows), fill, area.per_area, source);
}

/// What BoxMean gives for each of `kBoxes` boxes of `columns` on `rows`, none of which misses the input, of an input
/// whose samples are all finite, under a finite fill: each adds the fill and then its pixels one by one, row after row,
/// as BoxMean does, the pixels between its first and last at the row's height, which their coverage of 1 leaves, and
/// the boxes take turns at each pixel, so that their additions, which no NaN meets, overlap.
template <class Format, int kBoxes>
void BoxMeansSideBySide(const Source<Format>& source, const BoxArea& area, const BoxSide& rows, const BoxSide* columns,
                        PixelOf<Format>* means) {
  constexpr int kChannels = Format::kChannels;
  std::array<std::array<double, kChannels>, kBoxes> sums = {};
  const auto add = [](std::array<double, kChannels>& sum, const PixelOf<Format>& pixel, double weight) {
    for (int c = 0; c < kChannels; ++c) sum[c] += weight * pixel[c];
  };
  std::array<int64_t, kBoxes> first, inner;
  int64_t common = INT64_MAX;
  for (int b = 0; b < kBoxes; ++b) {
    if (const double outside = OutsideArea(area, columns[b], rows); outside != 0) add(sums[b], source.Fill(), outside);
    first[b] = columns[b].First();
    // The pixels between the first and the last, of which a box of one column has none, nor a last. A box that begins
    // where the input ends has no column at all (-2), and its first lies past the input.
    inner[b] = columns[b].Last() - first[b] - 1;
    common = std::min(common, std::max<int64_t>(inner[b], 0));
  }
  for (int64_t y = rows.First(); y <= rows.Last(); ++y) {
    const double height = rows.Coverage(y);
    std::array<Window<Format>, kBoxes> row;
    for (int b = 0; b < kBoxes; ++b) {
      row[b] = source.From(first[b], y);
      if (inner[b] >= -1) add(sums[b], row[b].At(0, 0), height * columns[b].Coverage(first[b]));
    }
    for (int64_t x = 1; x <= common; ++x) {
      for (int b = 0; b < kBoxes; ++b) add(sums[b], row[b].At(x, 0), height);
    }
    for (int b = 0; b < kBoxes; ++b) {
      for (int64_t x = common + 1; x <= inner[b]; ++x) add(sums[b], row[b].At(x, 0), height);
      if (inner[b] >= 0) add(sums[b], row[b].At(inner[b] + 1, 0), height * columns[b].Coverage(columns[b].Last()));
    }
  }
  for (int b = 0; b < kBoxes; ++b) {
    for (int c = 0; c < kChannels; ++c) {
      means[b][c] = RoundToSample<typename Format::Type>(sums[b][c] * area.per_area);
    }
  }
}

/// BoxMeansSideBySide of one box.
template <class Format>
[[gnu::noinline]] PixelOf<Format> FiniteBoxMean(const Source<Format>& source, const BoxArea& area,
                                                const BoxSide& columns, const BoxSide& rows) {
  PixelOf<Format> mean;
  BoxMeansSideBySide<Format, 1>(source, area, rows, &columns, &mean);
  return mean;
}

/// BoxMean of channel `c` alone, whose samples under the box are all finite, under a finite fill: its sum is added
/// apart from the other channels', and meets no NaN.
template <class Format>
[[gnu::noinline]] typename Format::Type FiniteChannelMean(const Source<Format>& source, const BoxArea& area,
                                                          const BoxSide& columns, const BoxSide& rows, int c) {
  double sum = 0;
  if (const double outside = OutsideArea(area, columns, rows); outside != 0) sum += outside * source.Fill()[c];
  for (int64_t y = rows.First(); y <= rows.Last(); ++y) {
    const double height = rows.Coverage(y);
    for (int64_t x = columns.First(); x <= columns.Last(); ++x) {
      sum += height * columns.Coverage(x) * source.At(x, y)[c];
    }
  }
  return RoundToSample<typename Format::Type>(sum * area.per_area);
}

/// RowByRowMean of a float box that holds a sample that is not finite, under a fill that is finite where it takes
/// part, channel by channel, as each channel's sum is added apart from the others'. In a channel that holds one, the
/// sum of the finite terms, however they round, stays finite, and a finite sum plus a term that is not finite is that
/// term, so that the terms that are not finite alone, in the order in which the box adds them (row after row, in
/// rising x), each at its weight, which makes one at a weight of 0 a NaN, tell what the sum becomes, and a NaN sum
/// keeps its NaN as every addition of the box keeps it; an infinite sum stays as it is at an infinity of its sign at a
/// weight above 0, so that only the rows that hold another, or one at a weight of 0, are read. A channel that holds
/// none takes its mean from the sums over boxes, which `boxes()` gives where they are to be had, where they tell it,
/// and else adds its pixels alone (FiniteChannelMean). `places` are those of the samples of `box`, the input's, that
/// are not finite. Nothing where the box holds no such sample, or where some channel holds none and the fill is not
/// finite or those sums are not to be had.
template <class Format, class Boxes>
std::optional<PixelOf<Format>> NotFiniteBoxMeanOf(const Source<Format>& source, const BoxArea& area,
                                                  const BoxSide& columns, const BoxSide& rows,
                                                  const NotFinitePlaces<Format>& places, const koJXBbox2l& box,
                                                  const Boxes& boxes) {
  if (columns.MissesInput() || rows.MissesInput()) return std::nullopt;
  if (!places.AnyIn(rows.First() - box.offset.y, rows.Last() + 1 - box.offset.y)) return std::nullopt;
  // A finite stand-in for each sum, which no finite term needs to change: the fill's term where it is finite.
  std::array<double, Format::kChannels> sums = {};
  const double outside = OutsideArea(area, columns, rows);
  if (outside != 0) {
    const PixelOf<Format> fill = source.Fill();
    for (int c = 0; c < Format::kChannels; ++c) {
      sums[c] = outside * fill[c];
      if (!std::isfinite(sums[c])) return std::nullopt;
    }
  }
  // Each channel's sum is its own. Only the rows whose channel holds such samples add anything to it, and nothing
  // once it is NaN. Once it is infinite, an infinity of its sign leaves it as it is, but at a weight of 0, which makes
  // that infinity a NaN: it passes over the rows that hold no other, but for its edge columns and last row where they
  // have a weight of 0, which only a box's edges can have, where the rows that hold one there are read. Every sum is
  // finite at the first row, which takes its terms as any row does.
  using Kinds = typename NotFinitePlaces<Format>::Kinds;
  const int64_t first_row = rows.First() - box.offset.y, end = rows.Last() + 1 - box.offset.y;
  const int64_t from = columns.First() - box.offset.x, last = columns.Last() + 1 - box.offset.x;
  const bool any_column = from < last;
  const bool first_column_0 = any_column && columns.Coverage(columns.First()) == 0;
  const bool last_column_0 = any_column && columns.Coverage(columns.Last()) == 0;
  const bool last_row_0 = rows.Coverage(rows.Last()) == 0;
  // The first row from `row` on at which an infinite sum of channel `c` may change.
  const auto next_change = [&](int c, int64_t row) {
    const Kinds others = sums[c] > 0 ? Kinds::kAllButPlusInfinity : Kinds::kAllButMinusInfinity;
    int64_t next = places.NextRowOf(c, others, row, end);
    if (first_column_0) next = places.NextRowIn(c, from, row, next);
    if (last_column_0) next = places.NextRowIn(c, last - 1, row, next);
    return last_row_0 && next == end && row < end ? end - 1 : next;
  };
  for (int c = 0; c < Format::kChannels; ++c) {
    for (int64_t row = first_row; !std::isnan(sums[c]); ++row) {
      row = std::isfinite(sums[c]) ? places.NextRowOf(c, Kinds::kAny, row, end) : next_change(c, row);
      if (row == end) break;
      const int64_t y = row + box.offset.y;
      const double height = rows.Coverage(y);
      places.ForEach(c, row, from, last, [&](int64_t x) {
        const int64_t column = x + box.offset.x;
        const double weight = height * columns.Coverage(column);
        sums[c] = AddKeepingNaN(sums[c], weight * source.At(column, y)[c]);
      });
    }
  }
  // The channels that hold such a sample, whose sums are so no longer finite, and the others.
  PixelOf<Format> mean;
  unsigned finite = 0;
  for (int c = 0; c < Format::kChannels; ++c) {
    if (std::isfinite(sums[c])) {
      finite |= 1u << c;
    } else {
      mean[c] = RoundToSample<typename Format::Type>(sums[c] * area.per_area);
    }
  }
  if (finite == 0) return mean;
  const BoxSums<Format>* sums_over_boxes = boxes();
  if (finite == (1u << Format::kChannels) - 1 || !area.finite_fill || !sums_over_boxes) return std::nullopt;
  FillTerm<Format> fill;
  fill.weight = outside;
  fill.pixel = source.Fill();
  finite = sums_over_boxes->ChannelMeans(CutOf(columns), CutOf(rows), fill, area.per_area, source, finite, mean);
  for (int c = 0; c < Format::kChannels; ++c) {
    if (finite >> c & 1) mean[c] = FiniteChannelMean(source, area, columns, rows, c);
  }
  return mean;
}

/// NotFiniteBoxMeanOf for a box of rows that the running sums serve, where they know where such samples lie.
template <class Format>
[[gnu::noinline]] std::optional<PixelOf<Format>> NotFiniteBoxMean(const Source<Format>& source, const BoxArea& area,
                                                                  const BoxSide& columns, const BoxSide& rows,
                                                                  const RowSums<Format>& row_sums) {
  if constexpr (!std::is_floating_point_v<typename Format::Type>) {
    return std::nullopt;
  } else {
    const BinadeSums<Format>* const binades = row_sums.Binades();
    if (!binades) return std::nullopt;
    return NotFiniteBoxMeanOf(source, area, columns, rows, binades->NotFinite(), row_sums.Box(),
                              [&] { return row_sums.Boxes(); });
  }
}

/// RowByRowMean, or where the sums over boxes tell it, the mean of the box's exact sum, which is the same. The lines
/// call it where they always called the rows' sums, so that their own code, and with it which of two NaNs each of
/// their additions keeps, is as it was. A box whose mean the sums leave undecided, whose samples are all finite, of a
/// float input that has those sums, under a finite fill, adds its pixels by FiniteBoxMean, since no
/// addition of the box meets a NaN, wherever the input's other samples that are not finite lie: the rows' sums of a
/// float row whose sum has outgrown its unit read, and first make, the blocks of each binade that the sum meets on
/// each row, which for such boxes, few and scattered, cost more than the pixels.
template <class Format>
[[gnu::noinline]] PixelOf<Format> LongBoxMean(const Source<Format>& source, const BoxArea& area, const BoxSide& columns,
                                              const BoxSide& rows, const RowSums<Format>& row_sums) {
  if (const BoxSums<Format>* boxes = row_sums.Boxes()) {
    if (const std::optional<PixelOf<Format>> mean = ExactBoxMean(source, area, columns, rows, *boxes)) return *mean;
    if constexpr (std::is_floating_point_v<typename Format::Type>) {
      if (area.finite_fill && !columns.MissesInput() && !rows.MissesInput() &&
          boxes->AllFiniteIn(CutOf(columns), CutOf(rows))) {
        return FiniteBoxMean(source, area, columns, rows);
      }
    }
  }
  if (const std::optional<PixelOf<Format>> mean = NotFiniteBoxMean(source, area, columns, rows, row_sums)) return *mean;
  return RowByRowMean(source, area, columns, rows, row_sums);
}

/// The fewest pixels of a box too narrow for the rows' sums for which the sums over boxes are worth the look-ups.
inline constexpr int64_t kFewestPixelsForBoxSums = 256;

/// Whether a box that does not WantsRowSums holds enough pixels, in more than one column and row, for the sums over
/// boxes.
inline bool WantsBoxSums(const BoxSide& columns, const BoxSide& rows) {
  const int64_t width = columns.Last() - columns.First() + 1, height = rows.Last() - rows.First() + 1;
  return width > 1 && height > 1 && width * height >= kFewestPixelsForBoxSums;
}

/// What share of a pixel of interpolation `type` whose box has `area` is the box's mean, the rest being the point
/// sample: the point sample gives way to the mean as the footprint grows from half a pixel to a whole one.
inline double ShareOfMean(koJXInterpolationType type, double area) {
  const double point_limit = type == koJXInterpolationPixelSumming ? 0 : 0.5;
  const double mean_limit = 2 * point_limit;
  if (!(area > point_limit)) return 0;
  return area >= mean_limit ? 1 : (area - point_limit) / (mean_limit - point_limit);
}

/// The centres of a line's boxes: each a column and its fraction.
struct BoxCenters {
  const int32_t* columns;
  const double* fractions;
};

/// Writes the means of a line of `count` boxes of `half_size` centred at `centers` on row `y` to `out`, as the
/// BoxSampler of the line does, where every one of them gives its mean alone, the sums over boxes of the input are
/// made, and every sample of the input and the fill is finite, so that no addition meets a NaN and every way of adding
/// each box's pixels one by one in turn gives the same bits: the boxes whose means the sums over boxes leave undecided
/// add their pixels side by side, a few at a time, each in its own order. Returns false, and writes nothing, where the
/// line is not such a line. For float formats; compiled apart, so that the code of the other lines is as it was.
template <class Format>
bool SumFiniteLine(const LineInput& input, koJXInterpolationType type, Point half_size, double y,
                   const LineRowSums<Format>& row_sums, const BoxCenters& centers, int count, void* out);

/// Samples the positions of one line, which all have the same y. `kLeavesOutTheFill` as in SquareSampler, for the
/// point sample. With `kNarrowSums`, boxes too narrow for the running sums that WantsBoxSums take their means from the
/// sums over boxes, where those tell them: for a line whose boxes are all so narrow (TallNarrowBoxSums). It is a
/// sampler of its own, so that the lines that do not take it compile as they did, and it samples only where every
/// sample that it may read is finite, under a finite fill, so that its sums meet no NaN.
template <class Format, bool kLeavesOutTheFill = false, bool kNarrowSums = false>
class BoxSampler {
 public:
  /// `memo` is that of the run, if the line has one; `narrow_sums` those that `kNarrowSums` reads.
  BoxSampler(const LineInput& input, koJXInterpolationType type, Point half_size, double y, RunMemo* memo,
             const LineRowSums<Format>& row_sums, const BoxSums<Format>* narrow_sums = nullptr)
      : source_(input.Pixels<Format>()),
        box_(input.box),
        type_(type),
        half_width_(half_size.x),
        rows_(y, half_size.y, box_.offset.y, box_.EndY()),
        area_(half_size, IsFinite<Format>(source_.Fill())),
        share_of_mean_(ShareOfMean(type, area_.area)),
        memo_(memo),
        row_sums_(row_sums),
        narrow_sums_(narrow_sums) {}

  /// Whether the pixels that the line's centers give do not depend on its row: where the boxes hold the input's
  /// whole height and give the mean alone, every line of the run that has those centers and box has the same pixels.
  bool SameOnEveryLine() const { return share_of_mean_ == 1 && rows_.HoldsAll(); }
  /// Whether it gives the boxes' means alone, which read nothing outside their boxes, with no point sample.
  bool MeansAlone() const { return share_of_mean_ == 1; }

  /// The sums over boxes for the line, where its boxes, `pixels` of them, are all too narrow for the running sums but
  /// WantsBoxSums, their sums are due (LineRowSums::NarrowBoxes), its fill is finite, and the input's samples are
  /// finite or the sums count those that are not; else null. Out of line, so that the code of the lines is as it was.
  [[gnu::noinline]] const BoxSums<Format>* TallNarrowBoxSums(int pixels) const {
    // A box covers no more than this many columns, which leaves it short of the running sums: those from the one that
    // holds its left edge to the one that holds its right, 2 x half_width_ further on.
    const double columns = std::floor(2 * half_width_) + 2;
    if (share_of_mean_ == 0 || !(columns <= RowSums<Format>::kShortest + 1) || !area_.finite_fill ||
        rows_.MissesInput()) {
      return nullptr;
    }
    const int64_t rows = rows_.Last() - rows_.First() + 1;
    const auto most = static_cast<int64_t>(columns);
    if (rows < 2 || most * rows < kFewestPixelsForBoxSums) return nullptr;
    // What the line's boxes would add one by one, which a count within 2^50 serves.
    const int64_t per_box = most * rows, limit = int64_t{1} << 50;
    const int64_t added = pixels > 0 && per_box > limit / pixels ? limit : per_box * std::max(pixels, 0);
    const BoxSums<Format>* sums = row_sums_.NarrowBoxes(added);
    return sums && (sums->AllFinite() || sums->CountsNotFinite()) ? sums : nullptr;
  }

  /// With `kNarrowSums`, the mean of the box centred at `center` where the line gives the means alone, the box holds a
  /// sample that is not finite and the sums know where those lie (NotFiniteBoxMeanOf), which is what the line without
  /// them gives there by adding every pixel of the box: such a sample is where its sum meets a NaN or an infinity, and
  /// a NaN sum keeps its NaN. Else nothing. Out of line, so that the code of the lines is as it was.
  [[gnu::noinline]] std::optional<PixelOf<Format>> NotFiniteMean(double center) const {
    static_assert(kNarrowSums);
    if (share_of_mean_ != 1) return std::nullopt;
    const NotFinitePlaces<Format>* places = narrow_sums_->NotFinite(source_);
    if (!places) return std::nullopt;
    const BoxSide columns(center, half_width_, box_.offset.x, box_.EndX());
    return NotFiniteBoxMeanOf(source_, area_, columns, rows_, *places, box_, [&] { return narrow_sums_; });
  }

  PixelOf<Format> operator()(Point center) const {
    if (share_of_mean_ == 1) return Mean(center.x);
    const PixelOf<Format> point = [&] {
      if constexpr (kLeavesOutTheFill) {
        return PointSampleLeavingOutTheFill<FloatForm::kRows>(source_, type_, center);
      } else {
        return PointSample<FloatForm::kRows>(source_, type_, center);
      }
    }();
    if (share_of_mean_ == 0) return point;
    return LerpPixels<Format>(point, Mean(center.x), Format::ConvertToFraction(share_of_mean_));
  }

 private:
  /// Every box of the line that holds the input's whole width has one mean, which is worked out once.
  PixelOf<Format> Mean(double center) const {
    const BoxSide columns(center, half_width_, box_.offset.x, box_.EndX());
    if (columns.HoldsAll()) [[unlikely]] {
      return WholeWidthMean(columns);
    }
    return SummedMean(columns);
  }

  /// BoxMean, by the running sums where they serve the box, or with `kNarrowSums` by the sums over boxes.
  PixelOf<Format> SummedMean(const BoxSide& columns) const {
    if (WantsRowSums<Format>(columns)) [[unlikely]] {
      const int64_t pixels =
          (columns.Last() - columns.First() + 1) * std::max<int64_t>(rows_.Last() - rows_.First() + 1, 0);
      const RowSums<Format>* row_sums = row_sums_.Get(pixels);
      if (row_sums && row_sums->Serves(columns.Last() - columns.First() - 1)) {
        return LongBoxMean(source_, area_, columns, rows_, *row_sums);
      }
    } else if constexpr (kNarrowSums) {
      if (WantsBoxSums(columns, rows_)) {
        if (const std::optional<PixelOf<Format>> mean = ExactBoxMean(source_, area_, columns, rows_, *narrow_sums_)) {
          return *mean;
        }
      }
    }
    return BoxMean(source_, area_, columns, rows_);
  }

  /// One that also holds the whole height has the mean of every such box of the run, which the run works out once.
  /// One cut at the top or the bottom, whose line has a mean of its own, adds its rows by the running sums too.
  [[gnu::noinline]] PixelOf<Format> WholeWidthMean(const BoxSide& columns) const {
    if (!whole_width_mean_) {
      const auto mean = [&] {
        return rows_.HoldsAll() ? BoxMean(source_, area_, columns, rows_) : SummedMean(columns);
      };
      whole_width_mean_ = rows_.HoldsAll() && memo_ ? memo_->Get<PixelOf<Format>>(mean) : mean();
    }
    return *whole_width_mean_;
  }

  Source<Format> source_;
  koJXBbox2l box_;
  koJXInterpolationType type_;
  double half_width_;
  BoxSide rows_;
  BoxArea area_;
  double share_of_mean_;
  RunMemo* memo_;
  const LineRowSums<Format>& row_sums_;
  const BoxSums<Format>* narrow_sums_;
  /// Each line has a sampler of its own, so this is never shared between threads.
  mutable std::optional<PixelOf<Format>> whole_width_mean_;
};

}  // namespace kojx::transform::pan_zoom
