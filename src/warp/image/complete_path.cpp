// The complete path: every cell of the grid, displaced to the target state, is mapped back onto the source.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "jx/color/color_in_format.h"
#include "jx/processor/fill.h"
#include "jx/processor/row_runner.h"
#include "warp/extrapolation.h"
#include "warp/image/quad_pixels.h"

using namespace kojx;
using namespace kojx::warp;

namespace kojx::warp {

/// The output rows that the scan boxes of a row of cells can reach, from the lowest and highest target positions of
/// the finite nodes above and below it, rounded as the cells round them. None when no node is finite.
struct RowReach {
  double first, last;

  bool Meets(int64_t begin, int64_t end) const { return first <= end - 1 && last >= begin; }
};

/// What the bands are told before they start. `reach` holds the rows of each row of cells. Where a row of cells
/// reaches over most of the region, `refused` holds one flag for each cell of the grid, set for those that every band
/// leaves out, and `refuses` whether any flag of each row of cells is set; both are empty where no row reaches so far.
struct BandPlan {
  AlignedBuffer<RowReach> reach;
  AlignedBuffer<uint8_t> refused, refuses;
};

}  // namespace kojx::warp

namespace {

/// Whether a row of cells reaches over so much of the region that every band would sweep it.
bool ReachesOverMostOf(const RowReach& rows, const koJXBbox2l& region) {
  return std::min(rows.last, double(region.EndY() - 1)) - std::max(rows.first, double(region.offset.y)) >
         std::max(64.0, 0.75 * region.size.y);
}

}  // namespace

int koJXVectorWarp::PlanBands(BandPlan& plan) {
  const koJXBbox2l& region = m_oEffectRegion;
  const double factor = m_dfTargetWarpFactor;
  AlignedBuffer<double> lowest(m_iGridHeight), highest(m_iGridHeight);
  plan.reach = AlignedBuffer<RowReach>(m_iGridHeight - 1);
  if (!lowest || !highest || !plan.reach) return Fail(oxelErrOutOfMemory);
  const int node_rows = ForEachBand({0, 0, 1, m_iGridHeight}, [&](const koJXBbox2l& rows) {
    for (int j = rows.offset.y; j < rows.EndY(); ++j) {
      double low = std::numeric_limits<double>::infinity(), high = -low;
      for (int i = 0; i < m_iGridWidth; ++i) {
        const double y = VectorY(i, j) * factor + m_dfGridOffsetY + j * m_dfGridSpacingY;
        if (std::isfinite(y)) low = std::min(low, y), high = std::max(high, y);
      }
      lowest[j] = low;
      highest[j] = high;
    }
  });
  if (node_rows != oxelSuccess) return oxelFailure;
  for (int j = 0; j + 1 < m_iGridHeight; ++j) {
    plan.reach[j] = {std::ceil(std::min(lowest[j], lowest[j + 1]) - 0.01),
                     std::floor(std::max(highest[j], highest[j + 1]) + 0.01)};
  }
  // A row of cells that reaches far over the region, as one whose nodes lie far off does, is swept by every band. Its
  // cells are looked at once, here, and the row then reaches only the boxes of those that are kept.
  bool any_wide = false;
  for (int j = 0; j + 1 < m_iGridHeight; ++j) any_wide |= ReachesOverMostOf(plan.reach[j], region);
  if (!any_wide) return oxelSuccess;
  plan.refused = AlignedBuffer<uint8_t>(int64_t{m_iGridWidth} - 1, int64_t{m_iGridHeight} - 1);
  plan.refuses = AlignedBuffer<uint8_t>(m_iGridHeight - 1);
  if (!plan.refused || !plan.refuses) return Fail(oxelErrOutOfMemory);
  const int cell_rows = ForEachBand({0, 0, 1, m_iGridHeight - 1}, [&](const koJXBbox2l& rows) {
    for (int j = rows.offset.y; j < rows.EndY(); ++j) {
      uint8_t* const row_refused = plan.refused.data() + int64_t{j} * (m_iGridWidth - 1);
      plan.refuses[j] = 0;
      if (!ReachesOverMostOf(plan.reach[j], region)) continue;
      plan.reach[j] = ReachOfWideRow(j, row_refused);
      plan.refuses[j] = std::any_of(row_refused, row_refused + (m_iGridWidth - 1), [](uint8_t flag) { return flag; });
    }
  });
  if (cell_rows != oxelSuccess) return oxelFailure;
  return oxelSuccess;
}

RowReach koJXVectorWarp::ReachOfWideRow(int j, uint8_t* refused) const {
  const koJXBbox2l& region = m_oEffectRegion;
  const double factor = m_dfTargetWarpFactor;
  const auto node = [&](int i, int b, double* at) {
    at[0] = VectorX(i, j + b) * factor + m_dfGridOffsetX + i * m_dfGridSpacingX;
    at[1] = VectorY(i, j + b) * factor + m_dfGridOffsetY + (j + b) * m_dfGridSpacingY;
  };
  double low = std::numeric_limits<double>::infinity(), high = -low;
  double p00[2], p10[2], p01[2], p11[2];
  node(0, 0, p00), node(0, 1, p01);
  for (int i = 0; i + 1 < m_iGridWidth; ++i) {
    if (i > 0) std::copy_n(p10, 2, p00), std::copy_n(p11, 2, p01);
    node(i + 1, 0, p10), node(i + 1, 1, p11);
    const double xs[] = {p00[0], p10[0], p01[0], p11[0]}, ys[] = {p00[1], p10[1], p01[1], p11[1]};
    bool finite = true;
    for (int n = 0; n < 4; ++n) finite &= std::isfinite(xs[n]) && std::isfinite(ys[n]);
    refused[i] = !finite;
    if (!finite) continue;
    const double top = std::min({ys[0], ys[1], ys[2], ys[3]}), bottom = std::max({ys[0], ys[1], ys[2], ys[3]});
    const double across = std::max({xs[0], xs[1], xs[2], xs[3]}) - std::min({xs[0], xs[1], xs[2], xs[3]});
    if (across * (bottom - top) <= double(kScannedWhole)) {
      // A small cell is scanned pixel by pixel anyway; its rows are rounded with the row's reach.
      low = std::min(low, top), high = std::max(high, bottom);
      continue;
    }
    const PreparedCell cell = PrepareCell(p00, p10, p01, p11, region, region.offset.y, region.EndY());
    const bool takes = cell.scans && MayTakeInRows(cell, int(cell.first_y), int(cell.last_y));
    refused[i] = !takes;
    if (takes) low = std::min(low, double(cell.first_y)), high = std::max(high, double(cell.last_y));
  }
  // Whole numbers, the rows of the large cells, stay as they are.
  return {std::ceil(low - 0.01), std::floor(high + 0.01)};
}

template <class T>
int koJXVectorWarp::ProcessRGBOrMonoComplete(IWGImage* source, int count, double* x, double* y, double* resultX,
                                             double* resultY) {
  if (!source) return ProcessRGBOrMonoComplete(count, x, y, resultX, resultY);
  using Format = warp::FormatOf<T>;
  const koJXBbox2l& region = m_oEffectRegion;
  const koJXBbox2l input = BoundsOf(m_pInput);
  const SourcePlace place = PlaceSource(
      m_oROI.offset, m_oOutputOffset,
      {m_nCropLeft, m_nCropTop, input.size.x - m_nCropLeft - m_nCropRight, input.size.y - m_nCropTop - m_nCropBottom});
  const koJXImageHelper source_view(source, place.shift);

  if (m_pInsideFractionImg) {
    koJXFillImageWithColor(m_pInsideFractionImg, koJXColor(0, 0, 0, 0), m_nProcessingMode, &region, nullptr, 0);
  }
  const koJXBbox2l& source_box = place.box;
  alignas(16) uint8_t fill[16] = {};
  oxelGetColorInFormat(GetDefaultColor(), OutputFormat(), fill);
  if (koJXFillImageWithColor(m_pOutput, GetDefaultColor(), m_nProcessingMode, &region, nullptr, 0) < 0) {
    return oxelFailure;
  }

  AlignedBuffer<uint8_t> done(region.size.x, region.size.y);
  AlignedBuffer<uint8_t> closed(region.size.y);
  if (!done || !closed) return Fail(oxelErrOutOfMemory);
  Extrapolation extrapolation;
  if (m_iExtrapolate && !extrapolation.Allocate(m_iGridWidth, m_iGridHeight)) return Fail(oxelErrOutOfMemory);
  done.Fill(0);

  const int64_t width = region.size.x, height = region.size.y;
  const bool skips_rows = (m_nProcessingMode & (koJXModeSkipEvenLines | koJXModeSkipOddLines)) != 0;
  int64_t remaining = !skips_rows                                                     ? width * height
                      : koJXImageHelper::SkipLine(region.offset.y, m_nProcessingMode) ? width * (height / 2)
                                                                                      : width * ((height + 1) / 2);
  for (int64_t row = 0; row < height; ++row) {
    closed.data()[row] = koJXImageHelper::SkipLine(int(region.offset.y + row), m_nProcessingMode);
  }

  PixelTarget<T> target = {
      .output = typename PixelTarget<T>::Plane(koJXImageHelper(m_pOutput)),
      .inside = typename PixelTarget<T>::Plane(koJXImageHelper(m_pInsideFractionImg)),
      .ramp = m_dfInsideFraction,
      .source = transform::Source<Format>(source_view, source_box, fill),
      .inner =
          LessBorder(source_box, m_uStaticBorderLeft, m_uStaticBorderRight, m_uStaticBorderTop, m_uStaticBorderBottom),
      .bilinear = GetInterpolationType() == koJXInterpolationBilinear,
      .region = region,
      .first_row = region.offset.y,
      .end_row = region.EndY(),
      .mode = m_nProcessingMode,
      .done = done.data(),
      .remaining = &remaining,
      .closed = closed.data(),
  };

  // The static border stays where it is, in every channel.
  const koJXBbox2l border_area = source_box & region;
  for (int row = border_area.offset.y; row < border_area.EndY(); ++row) {
    if (koJXImageHelper::SkipLine(row, m_nProcessingMode)) continue;
    for (int column = border_area.offset.x; column < border_area.EndX(); ++column) {
      if (target.inner.Contains(column, row)) continue;
      target.DoneAt(column, row) = 1;
      --remaining;
      StoreUnaligned(target.output.template At<Format::kChannels>(column, row), target.source.At(column, row));
    }
  }

  const double factor = m_dfTargetWarpFactor;
  const auto warp_cell = [&](int i, int j, const CellVectors& vectors, PixelTarget<T>& into) {
    double corners[2][2][2];
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        corners[a][b][0] = vectors.x[a][b] * factor + m_dfGridOffsetX + (i + a) * m_dfGridSpacingX;
        corners[a][b][1] = vectors.y[a][b] * factor + m_dfGridOffsetY + (j + b) * m_dfGridSpacingY;
      }
    }
    TransformPixelsInQuadrilateral(i, j, corners[0][0], corners[1][0], corners[0][1], corners[1][1], vectors, into);
  };
  // The grid's own rows of cells, from `first_row` to `end_row` - 1, in the sweep's order: a run of cells of a row is
  // prepared, the pixels of its small cells are found, and then the cells are written one after another.
  const GridPlacement placement = {m_dfGridSpacingX, m_dfGridSpacingY, m_dfGridOffsetX, m_dfGridOffsetY,
                                   m_dfSourceWarpFactor};
  // With `kRefuses`, the cells whose flags in `refused` are set are left out.
  const auto sweep = [&]<bool kRefuses = false>(int first_row, int end_row, PixelTarget<T>& into,
                                                const uint8_t* refused = nullptr) {
    constexpr int kRun = 32;
    PreparedCell prepared[kRun];
    CellVectors run_vectors[kRun];
    FoundPixels found[kRun];
    // The vectors and target positions of the run's nodes, on its upper row and its lower, each found once.
    double node_vx[2][kRun + 1], node_vy[2][kRun + 1], node_x[2][kRun + 1], node_y[2][kRun + 1];
    for (int j = first_row; j < end_row; ++j) {
      for (int first = 0; first + 1 < m_iGridWidth; first += kRun) {
        const int count = std::min(kRun, m_iGridWidth - 1 - first);
        for (int b = 0; b < 2; ++b) {
          for (int n = 0; n <= count; ++n) {
            const int i = first + n;
            node_vx[b][n] = VectorX(i, j + b);
            node_vy[b][n] = VectorY(i, j + b);
            node_x[b][n] = node_vx[b][n] * factor + m_dfGridOffsetX + i * m_dfGridSpacingX;
            node_y[b][n] = node_vy[b][n] * factor + m_dfGridOffsetY + (j + b) * m_dfGridSpacingY;
          }
        }
        for (int n = 0; n < count; ++n) {
          run_vectors[n] = {{{node_vx[0][n], node_vx[1][n]}, {node_vx[0][n + 1], node_vx[1][n + 1]}},
                            {{node_vy[0][n], node_vy[1][n]}, {node_vy[0][n + 1], node_vy[1][n + 1]}}};
          const double p00[] = {node_x[0][n], node_y[0][n]}, p10[] = {node_x[0][n + 1], node_y[0][n + 1]};
          const double p01[] = {node_x[1][n], node_y[1][n]}, p11[] = {node_x[1][n + 1], node_y[1][n + 1]};
          if constexpr (kRefuses) {
            if (refused[int64_t{j} * (m_iGridWidth - 1) + first + n]) {
              prepared[n].scans = false;
              continue;
            }
          }
          prepared[n] = PrepareCell(p00, p10, p01, p11, into.region, into.first_row, into.end_row);
        }
        for (int n = 0; n < count; ++n) {
          found[n].found = false;
          if (prepared[n].scans) FindPixels(first + n, j, prepared[n], run_vectors[n], placement, found[n]);
        }
        for (int n = 0; n < count; ++n) {
          if (!prepared[n].scans) continue;
          if (found[n].found) {
            WriteFoundPixels(prepared[n], found[n], into);
          } else {
            ScanCell(first + n, j, prepared[n], run_vectors[n], placement, into);
          }
        }
      }
    }
  };
  const auto cell = [&](int i, int j, const CellVectors& vectors) { warp_cell(i, j, vectors, target); };
  const auto finish = [&](const FittedMap& map) {
    for (int row = region.offset.y; row < region.EndY(); ++row) {
      if (koJXImageHelper::SkipLine(row, m_nProcessingMode)) continue;
      for (int column = region.offset.x; column < region.EndX(); ++column) {
        if (target.DoneAt(column, row)) continue;
        double gx, gy;
        map.GridAt(column, row, gx, gy);
        InterpolatePixel(gx, gy, map.VectorX(gx, gy), map.VectorY(gx, gy), column, row, target);
      }
    }
  };
  GridVisitor visitor{cell, finish};

  // A pixel belongs to the first cell of the sweep that takes it. A band of output rows that sweeps, in the same
  // order, every cell that can reach its rows meets those cells in the same order, so bands run side by side. They
  // keep to that order where the output lies over the source's memory, or the inside fraction over either's, since
  // cells then sample what cells before them wrote.
  const koJXImageHelper inside_view(m_pInsideFractionImg), output_view(m_pOutput);
  const bool banded =
      GetRunSettings().concurrency != 1 && m_iGridWidth > 1 && m_iGridHeight > 1 &&
      !ReadsWhatItWrites({.region = region, .out = &output_view, .in = &source_view}) &&
      (!m_pInsideFractionImg ||
       !ReadsWhatItWrites({.region = region, .out = &inside_view, .in = &source_view, .in_b = &output_view}));
  if (!banded) {
    // Once every pixel is done, the cells left write nothing.
    for (int j = 0; j + 1 < m_iGridHeight && remaining != 0; ++j) sweep(j, j + 1, target);
  } else {
    BandPlan plan;
    if (PlanBands(plan) != oxelSuccess) return oxelFailure;
    std::atomic<int64_t> written = 0;
    const int bands = ForEachBand(region, [&](const koJXBbox2l& band) {
      int64_t band_remaining = 0;
      PixelTarget<T> band_target = target;
      band_target.first_row = band.offset.y;
      band_target.end_row = band.EndY();
      band_target.remaining = &band_remaining;
      // Where rows of cells reach far, the band ends once none of its pixels is open.
      int first_open = band.offset.y;
      for (int j = 0; j + 1 < m_iGridHeight; ++j) {
        if (!plan.reach[j].Meets(band.offset.y, band.EndY())) continue;
        if (plan.refused) {
          while (first_open < band.EndY() && !band_target.IsOpen(first_open)) ++first_open;
          if (first_open == band.EndY()) break;
        }
        if (plan.refused && plan.refuses[j]) {
          sweep.template operator()<true>(j, j + 1, band_target, plan.refused.data());
        } else {
          sweep(j, j + 1, band_target);
        }
      }
      written -= band_remaining;
    });
    if (bands != oxelSuccess) return oxelFailure;
    remaining -= written;
  }
  // At a target factor so far from 0 that the cells' equations overflow (beyond about 1e154 for vectors of a few
  // pixels), the grid's cells take few pixels or none, and every ring beyond the grid, out to max(width, height) - 1
  // of them, has its vectors made and its cells tried before the fitted plane writes what is left: whether a ring's
  // equations overflow is known only from its vectors, and a node whose vector is 0 keeps its place at any factor.
  // That costs about three times a usual factor (400 x 400 mono, 0.087 s against 0.030 s).
  ExtendGrid(visitor, m_iExtrapolate ? &extrapolation : nullptr, remaining, factor);
  return oxelSuccess;
}

template int koJXVectorWarp::ProcessRGBOrMonoComplete<koJXTransformHelper<koJXFormat1Channel<koJXTransFormatUByte>>>(
    IWGImage*, int, double*, double*, double*, double*);
template int koJXVectorWarp::ProcessRGBOrMonoComplete<koJXTransformHelper<koJXFormat4Channel<koJXTransFormatUByte>>>(
    IWGImage*, int, double*, double*, double*, double*);
template int koJXVectorWarp::ProcessRGBOrMonoComplete<koJXTransformHelper<koJXFormat1Channel<koJXTransFormatS2_14>>>(
    IWGImage*, int, double*, double*, double*, double*);
template int koJXVectorWarp::ProcessRGBOrMonoComplete<koJXTransformHelper<koJXFormat4Channel<koJXTransFormatS2_14>>>(
    IWGImage*, int, double*, double*, double*, double*);
template int koJXVectorWarp::ProcessRGBOrMonoComplete<koJXTransformHelper<koJXFormat1Channel<koJXTransFormatFloat>>>(
    IWGImage*, int, double*, double*, double*, double*);
template int koJXVectorWarp::ProcessRGBOrMonoComplete<koJXTransformHelper<koJXFormat4Channel<koJXTransFormatFloat>>>(
    IWGImage*, int, double*, double*, double*, double*);
