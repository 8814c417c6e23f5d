// The pan-and-zoom lines of boxes over an input whose every sample is finite, whose few undecided means add their
// pixels side by side.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "transform/pan_zoom/box_summing.h"

namespace kojx::transform::pan_zoom {
namespace {

/// Boxes that add their pixels side by side at most: enough to hide the latency of each one's additions in turn, few
/// enough that their sums stay in registers.
template <class Format>
inline constexpr int kBoxesTogether = Format::kChannels == 1 ? 8 : 4;

/// BoxMeansSideBySide for `count` boxes, from 1 to kBoxes.
template <class Format, int kBoxes = kBoxesTogether<Format>>
void AddSideBySide(const Source<Format>& source, const BoxArea& area, const BoxSide& rows, const BoxSide* columns,
                   int count, PixelOf<Format>* means) {
  if constexpr (kBoxes > 1) {
    if (count < kBoxes) return AddSideBySide<Format, kBoxes - 1>(source, area, rows, columns, count, means);
  }
  BoxMeansSideBySide<Format, kBoxes>(source, area, rows, columns, means);
}

}  // namespace

template <class Format>
bool SumFiniteLine(const LineInput& input, koJXInterpolationType type, Point half_size, double y,
                   const LineRowSums<Format>& row_sums, const BoxCenters& centers, int count, void* out) {
  const Source<Format> source = input.Pixels<Format>();
  const koJXBbox2l& box = input.box;
  const BoxArea area(half_size, IsFinite<Format>(source.Fill()));
  const BoxSide rows(y, half_size.y, box.offset.y, box.EndY());
  if (count <= 0 || !area.finite_fill || ShareOfMean(type, area.area) != 1 || rows.MissesInput()) return false;
  // The sums are asked for without counting any pixels: only a run whose long boxes made them due has them.
  const RowSums<Format>* sums = row_sums.Get(0);
  const BoxSums<Format>* boxes = sums ? sums->Boxes() : nullptr;
  if (!boxes || !boxes->AllFinite()) return false;

  using Pixel = PixelOf<Format>;
  auto* const pixels = static_cast<std::byte*>(out);
  std::array<BoxSide, kBoxesTogether<Format>> undecided = {};
  std::array<int, kBoxesTogether<Format>> undecided_at = {};
  int undecided_count = 0;
  const auto add_undecided = [&] {
    std::array<Pixel, kBoxesTogether<Format>> means;
    AddSideBySide<Format>(source, area, rows, undecided.data(), undecided_count, means.data());
    for (int i = 0; i < undecided_count; ++i) {
      std::memcpy(pixels + static_cast<ptrdiff_t>(undecided_at[i]) * sizeof(Pixel), &means[i], sizeof(Pixel));
    }
    undecided_count = 0;
  };
  // Every box that holds the whole width is the same box, whose mean is worked out once.
  std::optional<Pixel> whole_width_mean;
  for (int i = 0; i < count; ++i) {
    const double center = static_cast<double>(centers.columns[i]) + centers.fractions[i];
    const BoxSide columns(center, half_size.x, box.offset.x, box.EndX());
    std::optional<Pixel> mean;
    if (columns.MissesInput()) {
      mean = source.Fill();
    } else if (columns.HoldsAll()) [[unlikely]] {
      if (!whole_width_mean) {
        whole_width_mean = ExactBoxMean(source, area, columns, rows, *boxes);
        if (!whole_width_mean) BoxMeansSideBySide<Format, 1>(source, area, rows, &columns, &whole_width_mean.emplace());
      }
      mean = whole_width_mean;
    } else {
      mean = ExactBoxMean(source, area, columns, rows, *boxes);
    }
    if (mean) {
      std::memcpy(pixels + static_cast<ptrdiff_t>(i) * sizeof(Pixel), &*mean, sizeof(Pixel));
      continue;
    }
    undecided[undecided_count] = columns;
    undecided_at[undecided_count++] = i;
    if (undecided_count == kBoxesTogether<Format>) add_undecided();
  }
  if (undecided_count > 0) add_undecided();
  return true;
}

template bool SumFiniteLine(const LineInput&, koJXInterpolationType, Point, double,
                            const LineRowSums<koJXFormat1Channel<koJXTransFormatFloat>>&, const BoxCenters&, int,
                            void*);
template bool SumFiniteLine(const LineInput&, koJXInterpolationType, Point, double,
                            const LineRowSums<koJXFormat4Channel<koJXTransFormatFloat>>&, const BoxCenters&, int,
                            void*);

}  // namespace kojx::transform::pan_zoom
