#include "jx/scopes/waveform.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "scopes/random_table.h"
#include "scopes/scope_kernels.h"
#include "scopes/scope_sample.h"

namespace {

using namespace kojx::scopes;

// Rows go to the kernels in blocks of about this many samples, and the blocks in batches whose points stay within a
// few megabytes. Neither depends on the number of threads.
constexpr int64_t kSamplesInBlock = 4096;
constexpr int64_t kSamplesInBatch = 1 << 18;

template <class T>
tqvColor<T> ColorIn(const tqvWaveform<T>& scope, T r, T g, T b) {
  tqvColor<T> color;
  color.SetUnit(scope.m_unit);
  color.m_eColorspace = tqvColorspace(scope.m_colorSpace);
  color.m_eComponentType = tqvComponentType(scope.m_componentType);
  color.SetRGB(r, g, b);
  return color;
}

/// Takes the chroma offset from the drawing colour's stored chroma, as the bars do after each change of colour.
template <class T>
void OffsetChroma(tqvImage<T>& canvas, float offset) {
  canvas.m_oColor.m_Cb = ScopeSample<T>::StoreSaturated(float(canvas.m_oColor.m_Cb) - offset);
  canvas.m_oColor.m_Cr = ScopeSample<T>::StoreSaturated(float(canvas.m_oColor.m_Cr) - offset);
}

/// The points of one band of every block, block after block, in lists that are not empty: the points with their
/// colours, or their places alone.
template <class T, class Point>
struct BandLists {
  struct List {
    const Point *begin, *end;
  };
  /// A place in them, null after the last point.
  struct Place {
    const Point* at;
    const Point* end;
    size_t list;
  };

  BandLists(const std::vector<kojx::scopes::PlotLists<T>>& blocks, int count, int band) {
    // Kept from band to band on this thread.
    thread_local std::vector<List> kept;
    kept.clear();
    for (int block = 0; block < count; ++block) {
      const std::vector<Point>& points = ListOf(blocks[size_t(block)], band);
      if (!points.empty()) kept.push_back({points.data(), points.data() + points.size()});
    }
    lists = &kept;
  }

  Place First() const { return lists->empty() ? Place{} : Place{lists->front().begin, lists->front().end, 0}; }
  void Next(Place& place) const {
    if (++place.at != place.end) return;
    if (++place.list < lists->size()) {
      place.at = (*lists)[place.list].begin;
      place.end = (*lists)[place.list].end;
    } else {
      place.at = nullptr;
    }
  }

  static const std::vector<Point>& ListOf(const kojx::scopes::PlotLists<T>& lists, int band) {
    if constexpr (std::is_same_v<Point, PlotPlace>) {
      return lists.Places(band);
    } else {
      return lists.Band(band);
    }
  }

  const std::vector<List>* lists;
};

/// Plots one band's points of every block, block after block, onto pixels of one kind.
template <PixelKind kKind, bool kWrite, class Point, class T>
void PlotBand(const PixelLayout& layout, T* data, int64_t row_values, int row_step,
              const std::vector<kojx::scopes::PlotLists<T>>& blocks, int count, int band, int weight) {
  const int pixel_values = kKind == PixelKind::kPairs ? 2 : layout.channels;
  const auto pixel_of = [&](const Point& point) {
    const int64_t column = kKind == PixelKind::kPairs ? point.x & ~1 : point.x;
    const int64_t row = row_step == 1 ? point.y : point.y / row_step;
    return data + row * row_values + column * pixel_values;
  };
  // The points fall anywhere in the band, so the pixel of a point some way ahead is fetched early, and the points
  // further ahead still, across the ends of the blocks' short lists.
  constexpr int kAhead = 16, kListsAhead = 2 * kAhead;
  const BandLists<T, Point> lists(blocks, count, band);
  // The colour of places alone, which is that of every block.
  T colour[3];
  std::copy_n(blocks[0].Colour(), 3, colour);
  typename BandLists<T, Point>::Place place = lists.First(), pixels_ahead = place, points_ahead = place;
  for (int i = 0; i < kListsAhead && points_ahead.at; ++i, lists.Next(points_ahead)) {
    if (i < kAhead) {
      __builtin_prefetch(pixel_of(*pixels_ahead.at), 1);
      lists.Next(pixels_ahead);
    } else {
      __builtin_prefetch(points_ahead.at);
    }
  }
  for (; place.at; lists.Next(place)) {
    if (points_ahead.at) {
      __builtin_prefetch(points_ahead.at);
      lists.Next(points_ahead);
    }
    if (pixels_ahead.at) {
      __builtin_prefetch(pixel_of(*pixels_ahead.at), 1);
      lists.Next(pixels_ahead);
    }
    const Point& point = *place.at;
    T* const pixel = pixel_of(point);
    const T(&values)[3] = [&]() -> const T(&)[3] {
      if constexpr (std::is_same_v<Point, PlotPlace>) {
        return colour;
      } else {
        return point.values;
      }
    }();
    if constexpr (kWrite) {
      WritePixelOf<kKind>(layout, pixel, point.x, values);
    } else {
      BlendPixelOf<kKind>(layout, pixel, point.x, values, weight);
    }
  }
}

template <PixelKind kKind, class T>
void PlotBandOf(bool write, const PixelLayout& layout, T* data, int64_t row_values, int row_step,
                const std::vector<kojx::scopes::PlotLists<T>>& blocks, int count, int band, int weight) {
  const bool places = blocks[0].PlacesOnly();
  if (write && places) {
    PlotBand<kKind, true, PlotPlace>(layout, data, row_values, row_step, blocks, count, band, weight);
  } else if (write) {
    PlotBand<kKind, true, PlotPoint<T>>(layout, data, row_values, row_step, blocks, count, band, weight);
  } else if (places) {
    PlotBand<kKind, false, PlotPlace>(layout, data, row_values, row_step, blocks, count, band, weight);
  } else {
    PlotBand<kKind, false, PlotPoint<T>>(layout, data, row_values, row_step, blocks, count, band, weight);
  }
}

/// Plots the points that the kernels gathered: each band on its own, block after block.
template <class T>
void PlotGathered(tqvWaveform<T>& scope, const std::vector<kojx::scopes::PlotLists<T>>& blocks, int count) {
  if (count == 0) return;
  const int weight = int(kojx::Clamp<int64_t>(scope.m_blendWeight, 1, 256));
  const bool write = scope.m_opaque || scope.m_type == 10 || BlendIsWrite<T>(weight);
  tqvImage<T>& canvas = scope.m_image;
  if (!blocks[0].CanvasHasPixels()) return;
  const PixelLayout layout(canvas);
  T* const data = canvas.m_pData;
  const int64_t row_values = int64_t{canvas.m_nWidth} * ValuesPerPixel(canvas);
  const int row_step = RowStep(canvas);
  const PixelKind kind = KindOf(layout);
  kojx::RunRows(0, blocks[0].Bands(), koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& bands) {
    for (int band = bands.begin(); band < bands.end(); ++band) {
      switch (kind) {
        case PixelKind::kPairs:
          PlotBandOf<PixelKind::kPairs>(write, layout, data, row_values, row_step, blocks, count, band, weight);
          break;
        case PixelKind::kRgb:
          PlotBandOf<PixelKind::kRgb>(write, layout, data, row_values, row_step, blocks, count, band, weight);
          break;
        case PixelKind::kGrey:
          PlotBandOf<PixelKind::kGrey>(write, layout, data, row_values, row_step, blocks, count, band, weight);
          break;
      }
    }
  });
}

}  // namespace

template <class T>
tqvWaveform<T>::tqvWaveform(int width, int height, int components) {
  m_image.m_nWidth = width;
  m_image.m_nHeight = height;
  m_image.m_nChannels = components;
}

template <class T>
void tqvWaveform<T>::SetColorSpace(tqvColorspace space) {
  m_colorSpace = space;
  for (tqvColor<T>* color : {&m_traceColor, &m_graticuleColor, &m_chromaColor, &m_ycLimitColor, &m_lumaLimitColor,
                             &m_backgroundColor, &m_image.m_oColor}) {
    color->m_eColorspace = space;
  }
}

template <class T>
void tqvWaveform<T>::SetComponentType(tqvComponentType type) {
  m_componentType = type;
  for (tqvColor<T>* color : {&m_traceColor, &m_graticuleColor, &m_chromaColor, &m_ycLimitColor, &m_lumaLimitColor,
                             &m_backgroundColor, &m_image.m_oColor}) {
    color->m_eComponentType = type;
  }
}

template <class T>
void tqvWaveform<T>::SetUnit(T unit) {
  m_unit = unit;
  for (tqvColor<T>* color : {&m_traceColor, &m_graticuleColor, &m_chromaColor, &m_ycLimitColor, &m_lumaLimitColor,
                             &m_backgroundColor, &m_image.m_oColor}) {
    color->m_Unit = unit;
  }
}

template <class T>
float tqvWaveform<T>::GetRandom(int i) {
  return RandomAt(int64_t{i} + 1);
}

template <class T>
void tqvWaveform<T>::SetPixel(float x, float level, tqvColor<T> color) {
  const int column = kojx::TruncX86(float(m_plotLeft) + float(m_plotWidth) * x);
  const int row = kojx::TruncX86(float(m_plotTop) + float(m_plotHeight) * (1.0f - level));
  if (m_opaque) {
    m_image.SetPixel(column, row, color);
  } else {
    m_image.BlendPixel(column, row, color, int(kojx::Clamp<int64_t>(m_blendWeight, INT32_MIN, INT32_MAX)));
  }
}

template <class T>
void tqvWaveform<T>::Process(T* source, T* destination, int width, int height) {
  // The settings that stay for later calls.
  m_intensity = std::min(1.0f, m_intensity);
  m_blendWeight = std::max<int64_t>(1, kojx::TruncSaturate<int64_t>(m_intensity * 256));
  m_levels[3] = m_unit;

  tqvImage<T>& canvas = m_image;
  canvas.m_pData = destination;
  canvas.SetInterlaceType(tqvInterlaceType(m_interlaceType));
  canvas.m_eColorspace = tqvColorspace(m_colorSpace);
  canvas.m_nOffsetR = m_rgbIndex[0];
  canvas.m_nOffsetG = m_rgbIndex[1];
  canvas.m_nOffsetB = m_rgbIndex[2];
  canvas.m_nOffsetA = m_rgbIndex[3];
  canvas.m_nOffsetY0 = m_yuvIndex[0];
  canvas.m_nOffsetY1 = m_yuvIndex[1];
  canvas.m_nOffsetCb = m_yuvIndex[2];
  canvas.m_nOffsetCr = m_yuvIndex[3];
  canvas.m_nWidth = std::max(canvas.m_nWidth, width);
  canvas.m_nHeight = std::max(canvas.m_nHeight, height);

  const bool field = m_interlaceType != tqvProgressive;
  const int lines = int(std::min<int64_t>(INT32_MAX, int64_t{field ? 2 : 1} * canvas.m_nHeight));
  m_plotWidth = std::min(m_plotWidth, canvas.m_nWidth);
  m_plotHeight = std::min(m_plotHeight, lines);
  if (m_center) {
    // A plot width saturated at the end of int is centred in 64 bits.
    m_plotLeft = kojx::Saturate<int>((int64_t{width} - m_plotWidth) / 2);
    m_plotTop = int((int64_t{field ? 2 : 1} * height - m_plotHeight) / 2);
  }

  const int stride = m_colorSpace == tqvColorspaceYCbCr ? 2 : canvas.m_nChannels;
  bool sampled = true;
  if (m_type == 10) {
    if (m_plotWidth < 1 || m_plotHeight < 1) {
      sampled = false;
    } else {
      m_colStep = std::max(1, width / m_plotWidth);
      m_rowStep = std::max(1, height / m_plotHeight);
    }
  }
  const int row_end = m_rowCount < 0 ? height : int(std::min<int64_t>(int64_t{m_rowStart} + m_rowCount, height));
  const int column_end = m_colCount < 0 ? width : int(std::min<int64_t>(int64_t{m_colStart} + m_colCount, width));
  const float upper = (float(m_plotTop) / float(m_plotHeight) + 1) * 0.99f;
  tqvColor<T> base;
  base.SetColor(m_traceColor);
  if (m_type == 7 && m_colorSpace == tqvColorspaceYCbCr && m_unit == T(1)) {
    m_rgbOffset = 0;
    m_rgbRange = 1.0f;
  }
  std::optional<ByteScales> scales;
  if constexpr (std::is_same_v<T, uint8_t>) scales.emplace(*this);
  const ScopeRun<T> run{
      *this, base, source, width, height, stride, row_end, column_end, upper, -0.16f, scales ? &*scales : nullptr};

  // Steps below 1, or a sample to read outside the source, come from a host that set the members itself: then
  // nothing is drawn, as the entry point draws nothing for such a record.
  if (m_colStep < 1 || m_rowStep < 1) return;
  const bool first_kernel = m_type <= 4 || m_type == 6 || m_type == 8;
  const int64_t sampled_rows = !sampled ? 0 : first_kernel ? WaveformRowCount(run) : SecondRowCount(run);
  const std::optional<SampleWindow> window =
      first_kernel ? WaveformSamples(run, sampled_rows) : SecondSamples(run, sampled_rows);
  if (window && (!source || !WithinSource(run, *window))) return;
  // Nor is the source copied where the canvas cannot draw, as where the index tables put its offsets outside its
  // pixel: a call that draws nothing leaves the destination as it is.
  if (!HasPixels(canvas)) return;
  // Within the source there are at most as many rows as it has; rows that read no sample plot no point.
  const int rows = window ? int(sampled_rows) : 0;

  if (m_copySource && source != destination && source && destination && width > 0 && height > 0 && stride > 0) {
    std::memmove(destination, source, size_t(height) * size_t(width) * size_t(stride) * sizeof(T));
  }
  if (m_type == 0 && m_colorTrace) {
    const bool centred = std::is_floating_point_v<T> && m_colorSpace == tqvColorspaceYCbCr;
    // Grey 16 at the top and 127 at the bottom, of 255.
    const T dark = std::is_floating_point_v<T> ? T(16.0f / 255 * float(m_unit)) : T(16);
    const T light = std::is_floating_point_v<T> ? T(127.0f / 255 * float(m_unit)) : T(127);
    tqvColor<T> top = ColorIn(*this, dark, dark, dark), bottom = ColorIn(*this, light, light, light);
    if (centred) {
      for (tqvColor<T>* color : {&top, &bottom}) {
        color->m_Cb = T(color->m_Cb - 0.5f);
        color->m_Cr = T(color->m_Cr - 0.5f);
      }
    }
    canvas.FillRectVRamp(m_plotLeft, m_plotTop, m_plotWidth, m_plotHeight, top, bottom);
  } else if (m_type == 5 && m_colorTrace) {
    canvas.m_oColor.m_eColorspace = tqvColorspace(m_colorSpace);
    canvas.m_oColor.SetColor(m_backgroundColor);
    canvas.FillRect(m_plotLeft, m_plotTop, m_plotWidth, m_plotHeight);
  }

  DrawForm();
  canvas.m_dfOpacity = 1.0;

  // The vectorscope without a colour trace plots every point in the trace colour, as the canvas takes it.
  T trace[3];
  TripleOf(canvas, base, trace);
  const bool one_colour = m_type == 5 && !m_colorTrace;
  const int64_t samples_in_row = std::max<int64_t>(1, (int64_t{width} + m_colStep - 1) / m_colStep);
  const int block_rows = int(std::clamp<int64_t>(kSamplesInBlock / samples_in_row, 1, INT32_MAX));
  const int blocks_in_batch = int(std::max<int64_t>(1, kSamplesInBatch / (int64_t{block_rows} * samples_in_row)));
  // The lists keep their memory from call to call on this thread, as a host draws frame after frame: growing them
  // afresh for every call cost more than filling them. What they keep is bounded by the batch, not by the frame.
  thread_local std::vector<kojx::scopes::PlotLists<T>> kept_blocks;
  std::vector<kojx::scopes::PlotLists<T>>& blocks = kept_blocks;
  const size_t needed = size_t(std::min<int64_t>(blocks_in_batch, (int64_t{rows} + block_rows - 1) / block_rows));
  if (blocks.size() < needed) blocks.resize(needed);
  Histogram histogram{};
  for (int64_t batch_row = 0; batch_row < rows; batch_row += int64_t{block_rows} * blocks_in_batch) {
    const int count = int(std::min<int64_t>(blocks_in_batch, (rows - batch_row + block_rows - 1) / block_rows));
    kojx::RunRows(0, count, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& range) {
      for (int block = range.begin(); block < range.end(); ++block) {
        kojx::scopes::PlotLists<T>& lists = blocks[size_t(block)];
        lists.Reset(canvas, one_colour ? &trace : nullptr);
        const int first = int(batch_row + int64_t{block} * block_rows);
        const int end = int(std::min<int64_t>(rows, int64_t{first} + block_rows));
        if (first_kernel) {
          WaveformRows(run, first, end, lists);
        } else {
          SecondRows(run, first, end, lists);
        }
      }
    });
    PlotGathered(*this, blocks, count);
    for (int block = 0; block < count; ++block) {
      for (size_t bin = 0; bin < histogram.size(); ++bin) histogram[bin] += blocks[size_t(block)].histogram[bin];
    }
  }
  if (m_type != 7 && m_type != 9) return;

  // The bars, a channel at a time.
  const int plot_width = m_plotWidth, plot_height = m_plotHeight, left = m_plotLeft, top = m_plotTop;
  int64_t maxima[3];
  for (int c = 0; c < 3; ++c) {
    maxima[c] = std::max<int64_t>(1, *std::max_element(histogram.begin() + c * 256, histogram.begin() + c * 256 + 256));
    if (m_stacked) maxima[c] *= 3;
  }
  const T unit = m_unit;
  for (int c = 0; c < 3; ++c) {
    if (m_type == 7) {
      canvas.m_oColor.SetRGB(c == 0 ? m_paradeHigh : m_paradeLow, c == 1 ? m_paradeHigh : m_paradeLow,
                             c == 2 ? m_paradeHigh : m_paradeLow);
      OffsetChroma(canvas, m_chromaOffset);
    }
    for (int i = 1; i < plot_width; ++i) {
      int bin = kojx::TruncSaturate<int>(float(256 * int64_t{i}) / float(plot_width));
      if (bin > 255) bin = 255;
      const int64_t count = histogram[size_t(c * 256 + bin)];
      const int h = int(kojx::Clamp<int64_t>(plot_height * count / maxima[c], INT32_MIN, INT32_MAX));
      if (m_type == 9) {
        if (c == 0) {
          canvas.m_oColor.SetRGB(m_levels[2], m_levels[2], m_levels[2]);
        } else {
          const float share = float(i) / float(plot_width);
          float g = std::min(float(unit), ((share - 0.5f) * 4 + 0.5f) * float(unit));
          if (g < 0) g = 0;
          const T shade = ScopeSample<T>::Store(g);
          if (c == 1) {
            canvas.m_oColor.SetRGB(T(unit - shade), T(unit - shade), shade);
          } else {
            canvas.m_oColor.SetRGB(shade, T(unit - shade), T(unit - shade));
          }
        }
        OffsetChroma(canvas, m_chromaOffset);
      }
      if (m_colorSpace == tqvColorspaceYCbCr) canvas.m_nPenWidth = 2;
      if (m_stacked) {
        canvas.DrawVLine(kojx::Saturate<int>(int64_t{left} + i),
                         kojx::TruncSaturate<int>(double(int64_t{plot_height} * (c + 1)) / 3.0 - h + top), h);
      } else {
        canvas.DrawVLine(kojx::TruncSaturate<int>(double(i / 3) + left + double(int64_t{plot_width} * c) / 3.0),
                         kojx::Saturate<int>(int64_t{plot_height} - h + top), h);
      }
    }
  }
}

template class tqvWaveform<unsigned char>;
template class tqvWaveform<float>;
