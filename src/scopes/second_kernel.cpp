// The second kernel: the vectorscope, the two histograms and the picture display, a source row at a time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "jx/base/rounding.h"
#include "scopes/random_table.h"
#include "scopes/scope_component.h"
#include "scopes/scope_kernels.h"
#include "scopes/scope_sample.h"

namespace kojx::scopes {
namespace {

/// A row's working objects.
template <class T>
struct RowSampler {
  using Sample = ScopeSample<T>;

  RowSampler(const ScopeRun<T>& run, PlotLists<T>& lists)
      : run(run),
        scope(run.scope),
        lists(lists),
        rgb_scale(float(run.scope.m_unit) / run.scope.m_rgbRange),
        luma_scale(float(run.scope.m_unit) / run.scope.m_lumaRange),
        chroma_scale(float(run.scope.m_unit) / run.scope.m_chromaRange),
        to_bins(255.0f / float(run.scope.m_unit)) {
    working.SetUnit(scope.m_unit);
    working.m_eComponentType = tqvComponentType(scope.m_componentType);
    const int type = scope.m_type;
    working.m_eColorspace = type == 5 || type == 9 ? tqvColorspaceYCbCr
                            : type == 7            ? tqvColorspaceRGB
                                                   : tqvColorspace(scope.m_colorSpace);
    plot.SetColor(run.base);
    chroma.SetUnit(scope.m_levels[3]);
    chroma.m_eComponentType = tqvComponentType(scope.m_componentType);
    chroma.m_bVideoLevels = false;
  }

  bool Ycc() const { return scope.m_colorSpace == tqvColorspaceYCbCr; }
  float Unit() const { return float(scope.m_unit); }
  float RgbScale() const { return rgb_scale; }
  /// A value on the RGB levels scaled onto the unit; for 8 bits from the call's table, which holds the same values.
  T ScaledRgb(T value) const {
    if constexpr (std::is_same_v<T, uint8_t>) return run.scales->rgb[value];
    return Sample::StoreSaturated((float(value) - scope.m_rgbOffset) * rgb_scale);
  }
  float LumaScale() const { return luma_scale; }
  float ChromaScale() const { return chroma_scale; }

  void Count(int channel, float value) {
    lists.histogram[size_t(channel * 256 + Clamp(TruncSaturate<int>(value + 0.5f), 0, 255))] += 1;
  }
  void Plot(float x, float y, const tqvColor<T>& color) { lists.Add(TruncX86(x), TruncX86(y), color); }

  const ScopeRun<T>& run;
  const tqvWaveform<T>& scope;
  PlotLists<T>& lists;
  const float rgb_scale, luma_scale, chroma_scale;  // the unit over each range, worked out once
  const float to_bins;                              // 255 over the unit
  tqvColor<T> working;
  tqvColor<T> plot;
  tqvComponent<T> chroma;
  T previous[3];
  int row = 0, ordinal = 0;
  int64_t base = 0;
  int weight_at = 0;  // the table entry of the vectorscope's next interpolation weight
  int dither_at = 0;  // the table entry of its next dither
};

template <class T>
void Vectorscope(RowSampler<T>& s, int, int, const T raw[3]) {
  using Sample = ScopeSample<T>;
  const tqvWaveform<T>& scope = s.scope;
  const float left = float(scope.m_plotLeft), top = float(scope.m_plotTop);
  const float width = float(scope.m_plotWidth), height = float(scope.m_plotHeight);
  if (!s.Ycc()) {
    const float weight = randLUT[size_t(s.weight_at)];  // entry base + 2 (k + 1)
    s.weight_at = NextRandomIndex(NextRandomIndex(s.weight_at));
    T scaled[3];
    for (int c = 0; c < 3; ++c) {
      const T mixed = Sample::Store(float(raw[c]) + (float(s.previous[c]) - float(raw[c])) * weight);
      s.previous[c] = raw[c];
      scaled[c] = s.ScaledRgb(mixed);
    }
    // Only the chroma of the calculator's conversion.
    const tqvComponent<T>& chroma = s.chroma;
    const float blue =
        ClampChroma(ComponentOfRgb(chroma.m_eComponentType, chroma.m_fUnit, 1, scaled[0], scaled[1], scaled[2]));
    const float red =
        ClampChroma(ComponentOfRgb(chroma.m_eComponentType, chroma.m_fUnit, 2, scaled[0], scaled[1], scaled[2]));
    if (scope.m_colorTrace) s.plot.SetRGB(scaled[0], scaled[1], scaled[2]);
    s.Plot(left + (blue + 0.5f) * width, top + (0.5f - red) * height, s.plot);
    return;
  }
  const float weight = randLUT[size_t(s.weight_at)];  // entry base + k + 1
  s.weight_at = NextRandomIndex(s.weight_at);
  const T blue = Sample::Store(float(raw[1]) + (float(s.previous[1]) - float(raw[1])) * weight);
  const T red = Sample::Store(float(raw[2]) + (float(s.previous[2]) - float(raw[2])) * weight);
  if (scope.m_colorTrace) {
    const float luma = float(raw[0]) + (float(s.previous[0]) - float(raw[0])) * weight;
    s.plot.SetComponent(Sample::StoreSaturated(luma), Sample::StoreSaturated(float(blue) + scope.m_chromaOffset),
                        Sample::StoreSaturated(float(red) + scope.m_chromaOffset));
  }
  for (int c = 0; c < 3; ++c) s.previous[c] = raw[c];
  float x, y;
  if (scope.m_unit > 1) {
    float u = (float(blue) - scope.m_lumaOffset) / scope.m_chromaRange;
    float v = (float(red) - scope.m_lumaOffset) / scope.m_chromaRange;
    if (scope.m_dither) {
      // Entries counter + 1 and counter + 2, and the counter moves on by 2.
      u += levelDitherLUT[size_t(s.dither_at)];
      s.dither_at = NextRandomIndex(s.dither_at);
      v += levelDitherLUT[size_t(s.dither_at)];
      s.dither_at = NextRandomIndex(s.dither_at);
    }
    x = left + width * u;
    y = top + height * (1.0f - v);
  } else {
    const float scale = s.ChromaScale();
    x = left + width * (scope.m_chromaOffset + float(blue) * scale);
    y = top + height * (1.0f - scope.m_chromaOffset - float(red) * scale);
  }
  s.Plot(x, y, s.plot);
}

template <class T>
void RgbHistogram(RowSampler<T>& s, int, int, const T raw[3]) {
  using Sample = ScopeSample<T>;
  const tqvWaveform<T>& scope = s.scope;
  if (!s.Ycc()) {
    for (int c = 0; c < 3; ++c) {
      if constexpr (std::is_same_v<T, uint8_t>) {
        s.lists.histogram[size_t(c * 256 + s.run.scales->rgb_bins[raw[c]])] += 1;
      } else {
        s.Count(c, (float(raw[c]) - scope.m_rgbOffset) * s.RgbScale() * s.to_bins);
      }
    }
    return;
  }
  s.working.SetComponent(Sample::StoreSaturated((float(raw[0]) - scope.m_lumaOffset) * s.LumaScale()),
                         Sample::StoreSaturated(float(raw[1]) * s.ChromaScale() + scope.m_chromaOffset),
                         Sample::StoreSaturated(float(raw[2]) * s.ChromaScale() + scope.m_chromaOffset));
  const T rgb[3] = {s.working.m_R, s.working.m_G, s.working.m_B};
  for (int c = 0; c < 3; ++c) s.Count(c, (float(rgb[c]) - scope.m_rgbOffset) / scope.m_rgbRange * 255.0f);
}

template <class T>
void YccHistogram(RowSampler<T>& s, int, int, const T raw[3]) {
  using Sample = ScopeSample<T>;
  const tqvWaveform<T>& scope = s.scope;
  const float to_bins = s.to_bins;
  if (!s.Ycc()) {
    T scaled[3];
    for (int c = 0; c < 3; ++c) scaled[c] = Sample::StoreSaturated((float(raw[c]) - scope.m_rgbOffset) * s.RgbScale());
    s.working.SetRGB(scaled[0], scaled[1], scaled[2]);
    s.Count(0, float(s.working.m_Y) * to_bins);
    s.Count(1, float(s.working.m_Cb) * to_bins);
    s.Count(2, float(s.working.m_Cr) * to_bins);
    return;
  }
  s.Count(0, (float(raw[0]) - scope.m_lumaOffset) * s.LumaScale() * to_bins);
  s.Count(1, (float(raw[1]) * s.ChromaScale() + scope.m_chromaOffset) * to_bins);
  s.Count(2, (float(raw[2]) * s.ChromaScale() + scope.m_chromaOffset) * to_bins);
}

/// Outside the range of int, which the canvas drops.
int CanvasCoordinate(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX ? int(value) : INT32_MIN; }

template <class T>
void Picture(RowSampler<T>& s, int, int column, const T raw[3]) {
  const tqvWaveform<T>& scope = s.scope;
  if (s.Ycc()) {
    // As it is: float chroma is centred on 0, and held within 0 to the unit it would lose its lower half.
    s.working.m_Y = raw[0];
    s.working.m_Cb = raw[1];
    s.working.m_Cr = raw[2];
  } else {
    s.working.SetRGB(raw[0], raw[1], raw[2]);
  }
  const int64_t x = int64_t{column} * scope.m_plotWidth / s.run.width + scope.m_plotLeft;
  const int64_t y = int64_t{s.row} * scope.m_plotHeight / s.run.height + scope.m_plotTop;
  s.lists.Add(CanvasCoordinate(x), CanvasCoordinate(y), s.working);
}

template <class T>
using Branch = void (*)(RowSampler<T>&, int sample, int column, const T raw[3]);

/// The rows from `first` to `end` - 1 with one branch, which the loop takes in.
template <class T, Branch<T> kBranch>
[[gnu::flatten]] void RowsOf(const ScopeRun<T>& run, int first, int end, PlotLists<T>& lists) {
  const tqvWaveform<T>& scope = run.scope;
  if (scope.m_colStart >= run.column_end) return;
  RowSampler<T> s(run, lists);
  const int64_t span = int64_t{run.column_end} - scope.m_colStart;
  for (int ordinal = first; ordinal < end; ++ordinal) {
    s.row = int(scope.m_rowStart + int64_t{ordinal} * scope.m_rowStep);
    s.ordinal = ordinal;
    s.base = (2 * int64_t{ordinal} * span) / scope.m_colStep;
    s.weight_at = RandomIndex(s.base + (s.Ycc() ? 1 : 2));
    s.dither_at = RandomIndex(s.row + s.base + 2);  // the counter starts at row + base + 1
    ReadSample(run, scope.m_colStart, s.row, s.previous);
    int sample = 0;
    for (int64_t column = scope.m_colStart; column < run.column_end; column += scope.m_colStep, ++sample) {
      T raw[3];
      ReadSample(run, int(column), s.row, raw);
      kBranch(s, sample, int(column), raw);
    }
  }
}

}  // namespace

/// (row end - first row) / step, rounded down: a last sampled row that lies less than a whole step before the row end
/// is left out, where the waveforms take every sampled row below it (WaveformRowCount rounds up).
template <class T>
int64_t SecondRowCount(const ScopeRun<T>& run) {
  const int64_t rows = (int64_t{run.row_end} - run.scope.m_rowStart) / run.scope.m_rowStep;
  return rows > 0 ? rows : 0;
}

/// In each row, RowsOf reads the first column twice, then a column a step on while it lies before the column end.
template <class T>
std::optional<SampleWindow> SecondSamples(const ScopeRun<T>& run, int64_t rows) {
  const tqvWaveform<T>& scope = run.scope;
  const int type = scope.m_type;
  const bool has_kernel = type == 5 || type == 7 || type == 9 || type == 10;
  const int64_t start = scope.m_colStart, step = scope.m_colStep;
  if (!has_kernel || rows <= 0 || start >= run.column_end) return std::nullopt;
  return SampleWindow{scope.m_rowStart, scope.m_rowStart + (rows - 1) * scope.m_rowStep, start,
                      start + (run.column_end - 1 - start) / step * step};
}

template <class T>
void SecondRows(const ScopeRun<T>& run, int first, int end, PlotLists<T>& lists) {
  switch (run.scope.m_type) {
    case 5:
      return RowsOf<T, Vectorscope<T>>(run, first, end, lists);
    case 7:
      return RowsOf<T, RgbHistogram<T>>(run, first, end, lists);
    case 9:
      return RowsOf<T, YccHistogram<T>>(run, first, end, lists);
    case 10:
      return RowsOf<T, Picture<T>>(run, first, end, lists);
    default:
      return;
  }
}

template int64_t SecondRowCount(const ScopeRun<uint8_t>&);
template int64_t SecondRowCount(const ScopeRun<float>&);
template std::optional<SampleWindow> SecondSamples(const ScopeRun<uint8_t>&, int64_t);
template std::optional<SampleWindow> SecondSamples(const ScopeRun<float>&, int64_t);
template void SecondRows(const ScopeRun<uint8_t>&, int, int, PlotLists<uint8_t>&);
template void SecondRows(const ScopeRun<float>&, int, int, PlotLists<float>&);

}  // namespace kojx::scopes
