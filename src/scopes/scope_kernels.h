// How the renderer hands its two kernels a run, and how their points come back to it.
//
// A kernel turns the samples of some source rows into points, and never touches the canvas. Process gathers the
// points of blocks of rows into lists by band of canvas lines, then plots each band in parallel, block after block in
// row order. Bands never share a pixel, so every pixel sees its points in the order of one pass over the rows, and the
// canvas is the same at any number of threads.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "jx/base/rounding.h"
#include "jx/scopes/waveform.h"
#include "scopes/canvas_layout.h"

namespace kojx::scopes {

template <class T>
struct PlotPoint {
  int32_t x, y;
  T values[3];  ///< R, G and B, or Y, Cb and Cr, as the canvas takes them.
};

/// Where a point lands, for a run whose points all have one colour.
struct PlotPlace {
  int32_t x, y;
};

/// Counts of three channels of 256 bins.
using Histogram = std::array<int64_t, 3 * 256>;

/// The points of one block of rows, by band of canvas lines, which never share a buffer row.
template <class T>
class PlotLists {
 public:
  static constexpr int kBandLines = 8;  // even, so that both lines of a field row fall in one band

  /// `colour`, where not null, is the triple that the canvas takes of every point to come: then only the places of
  /// the points are kept, in fewer bytes to write and read again.
  void Reset(const tqvImage<T>& canvas, const T (*colour)[3] = nullptr) {
    width_ = UsableWidth(canvas);
    lines_ = FrameLines(canvas);
    pairs_ = IsPairs(canvas);
    has_pixels_ = HasPixels(canvas);
    places_only_ = colour != nullptr;
    if (colour) std::copy_n(*colour, 3, colour_);
    // A canvas of more than two lines to a row, as only a host's own row step makes one, gets a band for every
    // kBandLines / step of its rows, or for every row, so that there are never more bands than rows.
    row_step_ = RowStep(canvas);
    rows_in_band_ = row_step_ <= 2 ? 0 : std::max(1, kBandLines / row_step_);
    const int64_t band_count = rows_in_band_ == 0 ? (lines_ + kBandLines - 1) / kBandLines
                                                  : (int64_t{canvas.m_nHeight} + rows_in_band_ - 1) / rows_in_band_;
    const auto bands = size_t(std::max<int64_t>(0, band_count));
    bands_.resize(bands);
    places_.resize(bands);
    for (auto& band : bands_) band.clear();
    for (auto& band : places_) band.clear();
    histogram.fill(0);
  }

  /// Keeps a point only where the canvas has it, so that it is plotted without another check.
  void Add(int x, int y, const tqvColor<T>& color) {
    if (x < 0 || x >= width_ || y < 0 || y >= lines_) return;
    if (places_only_) return Keep(y, PlotPlace{x, y}, places_);
    Keep(y,
         pairs_ ? PlotPoint<T>{x, y, {color.m_Y, color.m_Cb, color.m_Cr}}
                : PlotPoint<T>{x, y, {color.m_R, color.m_G, color.m_B}},
         bands_);
  }
  /// The same with the triple that the canvas takes of a colour.
  void Add(int x, int y, const T (&triple)[3]) {
    if (x < 0 || x >= width_ || y < 0 || y >= lines_) return;
    if (places_only_) return Keep(y, PlotPlace{x, y}, places_);
    Keep(y, PlotPoint<T>{x, y, {triple[0], triple[1], triple[2]}}, bands_);
  }
  /// Whether the canvas takes Y, Cb and Cr of a colour, rather than R, G and B.
  bool TakesComponents() const { return pairs_; }

  /// Whether the canvas can hold any point at all.
  bool CanvasHasPixels() const { return has_pixels_; }

  const std::vector<PlotPoint<T>>& Band(int band) const { return bands_[size_t(band)]; }
  /// Whether only places are kept, and the colour of them all.
  bool PlacesOnly() const { return places_only_; }
  const T (&Colour() const)[3] { return colour_; }
  const std::vector<PlotPlace>& Places(int band) const { return places_[size_t(band)]; }
  int Bands() const { return int(bands_.size()); }

  Histogram histogram{};

 private:
  /// Appends a point to its band. The points of a block scatter over the bands, whose memory was last written a batch
  /// ago, so the place of the band's point some way on is fetched now.
  template <class Point>
  void Keep(int y, const Point& point, std::vector<std::vector<Point>>& bands) {
    const int band_of_y = rows_in_band_ == 0 ? y / kBandLines : y / row_step_ / rows_in_band_;
    std::vector<Point>& band = bands[size_t(band_of_y)];
    band.push_back(point);
    // A prefetch may fall past the end of the band's memory, where it is only a hint.
    const auto ahead = reinterpret_cast<uintptr_t>(band.data() + band.size()) + kWriteAhead * sizeof(Point);
    __builtin_prefetch(reinterpret_cast<const void*>(ahead), 1);
  }
  static constexpr size_t kWriteAhead = 8;

  int width_ = 0;
  int64_t lines_ = 0;
  int row_step_ = 1;
  int rows_in_band_ = 0;  ///< 0 where a band is kBandLines lines
  bool pairs_ = false;
  bool has_pixels_ = false;
  bool places_only_ = false;
  T colour_[3] = {};
  std::vector<std::vector<PlotPoint<T>>> bands_;
  std::vector<std::vector<PlotPlace>> places_;
};

/// The scalings of 8-bit levels onto the unit, as the kernels take them, for every value: worked out once a call.
struct ByteScales {
  uint8_t rgb[256], luma[256], chroma[256];
  float shares[256];      ///< Each value over the unit, as a converter of the unit reads component values.
  uint8_t rgb_bins[256];  ///< The RGB histogram's bin of each value of an RGB source.

  explicit ByteScales(const tqvWaveform<uint8_t>& scope) {
    for (int value = 0; value < 256; ++value) shares[value] = float(value) / float(scope.m_unit);
    const float unit = float(scope.m_unit);
    const float rgb_scale = unit / scope.m_rgbRange, luma_scale = unit / scope.m_lumaRange;
    const float chroma_scale = unit / scope.m_chromaRange;
    for (int value = 0; value < 256; ++value) {
      rgb[value] = TruncSaturate<uint8_t>((float(value) - scope.m_rgbOffset) * rgb_scale);
      luma[value] = TruncSaturate<uint8_t>((float(value) - scope.m_lumaOffset) * luma_scale);
      chroma[value] = TruncSaturate<uint8_t>(float(value) * chroma_scale + scope.m_chromaOffset);
      const float bin = (float(value) - scope.m_rgbOffset) * rgb_scale * (255.0f / unit);
      rgb_bins[value] = uint8_t(Clamp(TruncSaturate<int>(bin + 0.5f), 0, 255));
    }
  }
};

/// What Process hands a kernel: the renderer, which it only reads, and the measured window.
template <class T>
struct ScopeRun {
  const tqvWaveform<T>& scope;
  const tqvColor<T>& base;  ///< The trace colour.
  const T* source;
  int width, height;  ///< Of the source, in pixels; rows follow each other without gaps.
  int stride;         ///< Values from one pixel to the next: 2 in 4:2:2.
  int row_end, column_end;
  float upper_clamp, lower_clamp;  ///< Where the YC waveform draws chroma beyond the plot.
  const ByteScales* scales;        ///< For 8 bits; null for floats.
};

/// The samples that a kernel reads: in each of its rows from the first to the last, the columns from the first to the
/// last, as ReadSample takes them.
struct SampleWindow {
  int64_t first_row, last_row, first_column, last_column;
};

/// The rows of the first kernel (waveforms and parades) and of the second (vectorscope, histograms, picture): how
/// many there are, which samples `rows` of them read (none where the type has no kernel or the window no column), and
/// the points of those from `first` to `end` - 1, counted from 0. The steps are at least 1.
template <class T>
int64_t WaveformRowCount(const ScopeRun<T>& run);
template <class T>
std::optional<SampleWindow> WaveformSamples(const ScopeRun<T>& run, int64_t rows);
template <class T>
void WaveformRows(const ScopeRun<T>& run, int first, int end, PlotLists<T>& lists);
template <class T>
int64_t SecondRowCount(const ScopeRun<T>& run);
template <class T>
std::optional<SampleWindow> SecondSamples(const ScopeRun<T>& run, int64_t rows);
template <class T>
void SecondRows(const ScopeRun<T>& run, int first, int end, PlotLists<T>& lists);

/// A point of the plot at horizontal position x and level, as tqvWaveform::SetPixel places it.
/// The colour is a tqvColor or the triple that the canvas takes of one.
template <class T, class Color>
void PlotAt(const tqvWaveform<T>& scope, float x, float level, const Color& color, PlotLists<T>& lists) {
  lists.Add(TruncX86(float(scope.m_plotLeft) + float(scope.m_plotWidth) * x),
            TruncX86(float(scope.m_plotTop) + float(scope.m_plotHeight) * (1.0f - level)), color);
}

/// The places in a pixel, or from the start of a 4:2:2 pair, of the three values that ReadSample reads.
template <class T>
std::array<int, 3> PositionsRead(const tqvWaveform<T>& scope) {
  const bool pairs = scope.m_colorSpace == tqvColorspaceYCbCr;
  const int8_t* const positions = pairs ? scope.m_yuvIndex : scope.m_rgbIndex;
  return {positions[0], positions[pairs ? 2 : 1], positions[pairs ? 3 : 2]};
}

/// The values of the sample at column x of row y: R, G, B, or Y0, Cb, Cr from the start of its 4:2:2 pair.
template <class T>
void ReadSample(const ScopeRun<T>& run, int x, int y, T values[3]) {
  const bool pairs = run.scope.m_colorSpace == tqvColorspaceYCbCr;
  int64_t index = int64_t{y} * run.width + x;
  if (pairs) index &= ~int64_t{1};
  const T* const sample = run.source + index * run.stride;
  const int8_t* const positions = pairs ? run.scope.m_yuvIndex : run.scope.m_rgbIndex;
  values[0] = sample[positions[0]];
  values[1] = sample[positions[pairs ? 2 : 1]];
  values[2] = sample[positions[pairs ? 3 : 2]];
}

/// Whether every value that ReadSample reads of the window lies in the source region. The place of a value grows
/// with its row and its column, so the window's first and last samples bound all of them; it is worked out in 128
/// bits, as a careless window's rows, columns and pixel size multiply past 64.
template <class T>
bool WithinSource(const ScopeRun<T>& run, const SampleWindow& window) {
  if (run.width < 1 || run.height < 1 || run.stride < 1) return false;
  const bool pairs = run.scope.m_colorSpace == tqvColorspaceYCbCr;
  const std::array<int, 3> positions = PositionsRead(run.scope);
  const auto [lowest, highest] = std::minmax({positions[0], positions[1], positions[2]});
  const auto place = [&](int64_t row, int64_t column, int position) {
    __int128 index = __int128{row} * run.width + column;
    if (pairs) index &= ~__int128{1};
    return index * run.stride + position;
  };
  const __int128 values = __int128{run.width} * run.height * run.stride;
  return place(window.first_row, window.first_column, lowest) >= 0 &&
         place(window.last_row, window.last_column, highest) < values;
}

}  // namespace kojx::scopes
