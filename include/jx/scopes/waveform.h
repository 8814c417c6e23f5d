// The renderer that draws one scope of a frame into another: waveforms, parades, histograms, a vectorscope or the
// picture itself, with graticule and scale labels.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/scopes/scope_canvas.h"
#include "jx/scopes/scope_color.h"

/// Draws one scope of a source region into a destination region of the same size and layout, for T = unsigned char
/// (8-bit frames, unit 255) and T = float (unit 1.0). ZarnVectorScope::Waveform sets it up; a host may do so itself.
///
/// Types, in m_type: 0 "Y Waveform", 1 "YC Waveform", 2 "Y Waveform HDR 10000", 3 "Y Waveform HDR 1000", 4 "Y Hybrid
/// Log Gamma", 5 "Vectorscope", 6 "RGB Parade", 7 "RGB Histogram", 8 "YCbCr Parade", 9 "YCbCr Histogram" and 10, the
/// picture scaled into the plot. Any other type draws nothing.
///
/// Every member is plain data that the caller sets. Positions and levels are as on a broadcast scope: the plot
/// rectangle is in canvas pixels from the top left, levels count up from its bottom edge, and the video levels,
/// m_lumaOffset to m_rgbRange, are in the samples' own codes: 0 to 255 for unsigned char, 0 to 1 for float (see
/// ZarnVectorScope::WaveformInfo). Random jitter, interpolation and dither come from a fixed table, so the same call
/// draws the same pixels at any number of threads. Only red, green and blue, or a 4:2:2 pair's luma and chroma, are
/// written: alpha stays as it is.
///
/// Threads: in parallel: Process gathers the points and plots them band by band on several threads, at the automatic
/// concurrency, as ZarnVectorScope::Waveform does.
template <class T>
class JX_API tqvWaveform {
 public:
  int m_type = 0;           ///< The scope type, 0 to 10.
  int m_componentType = 0;  ///< tqvComponentType of the conversions.
  int m_mVScale = 0;        ///< 0: NTSC chroma amplitude and IRE scale; otherwise PAL and millivolts.
  int m_colorSpace = 0;     ///< tqvColorspace of source and destination: 1 is YCbCr 4:2:2.
  /// tqvInterlaceType: 0 or 1 draw on a field canvas of twice the height. Any other value but -1 fits the plot to
  /// twice the height as well, and leaves the canvas's row step as it was.
  int m_interlaceType = -1;
  float m_intensity = 1.0f;         ///< Trace intensity; 1 and above blend each point fully.
  float m_graticuleOpacity = 1.0f;  ///< 0 to 1.
  uint8_t m_targets75 = 1;          ///< Vectorscope: boxes and names of the 75 % colours.
  uint8_t m_targets100 = 1;         ///< Vectorscope: boxes of the 100 % colours.
  uint8_t m_setup = 1;              ///< IRE scale with 7.5 IRE setup.
  uint8_t m_copySource = 0;         ///< Process first copies the whole source block into the destination.
  uint8_t m_colorTrace = 0;         ///< Points take their sample's colour, over a grey ramp or a black plot.
  tqvColor<T> m_traceColor;         ///< Ordinary points.
  tqvColor<T> m_graticuleColor;     ///< Graticule lines and labels.
  tqvColor<T> m_chromaColor;        ///< The chroma excursions of the YC waveform.
  tqvColor<T> m_ycLimitColor;       ///< YC points beyond m_ycLow and m_ycHigh.
  tqvColor<T> m_lumaLimitColor;     ///< Points beyond the luma limits, or the RGB limits of the parade.
  tqvColor<T> m_backgroundColor;    ///< The plot of a colour-trace vectorscope.
  uint8_t m_stacked = 0;            ///< Histograms in three rows instead of three columns.
  uint8_t m_opaque = 0;             ///< Points overwrite the pixel instead of blending into it.
  uint8_t m_center = 1;             ///< Process centres the plot rectangle on the canvas.
  int m_plotWidth = 0, m_plotHeight = 0, m_plotTop = 0, m_plotLeft = 0;  ///< The plot rectangle, in canvas pixels.
  int m_colStep = 1, m_rowStep = 1;       ///< Distances between sampled columns and rows, at least 1.
  int m_rowStart = 0, m_colStart = 0;     ///< The first sampled row and column.
  int m_colCount = -1, m_rowCount = -1;   ///< Sampled columns and rows; negative: to the edge.
  T m_levels[4] = {0, 16, 235, 255};      ///< Black, video black, video white and full scale, in the unit.
  T m_paradeHigh = 255, m_paradeLow = 0;  ///< The bright and dark components of the parade and histogram colours.
  float m_ycLow = 0, m_ycHigh = 1;        ///< YC limits, as levels of 0 to 1.
  float m_lumaLow = 16.0f / 255, m_lumaHigh = 235.0f / 255;  ///< Luma limits, as levels.
  T m_redMax = 255, m_redMin = 0, m_greenMax = 255, m_greenMin = 0, m_blueMax = 255, m_blueMin = 0;  ///< In the unit.
  int8_t m_rgbIndex[4] = {0, 1, 2, 3};         ///< R, G, B and A in an RGB pixel; the canvas's offsets (see tqvImage).
  int8_t m_yuvIndex[4] = {0, 2, 1, 3};         ///< The even luma, the odd luma, Cb and Cr in a 4:2:2 pair, 0 to 3.
  float m_lumaOffset = 16, m_lumaRange = 219;  ///< Luma levels.
  float m_chromaOffset = 0, m_chromaRange = 224;  ///< Chroma levels.
  float m_rgbOffset = 16, m_rgbRange = 219;       ///< RGB levels.
  uint8_t m_dither = 1;         ///< Random dither of the measured levels and of the vectorscope's points.
  uint8_t m_tenBitLabels = 0;   ///< Code-value labels in 10-bit numbers.
  tqvImage<T> m_image;          ///< The canvas over the destination.
  T m_unit = T(255);            ///< Full scale: 255 or 1.0.
  int64_t m_blendWeight = 256;  ///< What BlendPixel is handed, 1 to 256; Process sets it from the intensity.

  /// A renderer of a canvas of width by height pixels of `components` values each.
  tqvWaveform(int width, int height, int components);
  ~tqvWaveform() = default;

  /// Also gives the six colours and the canvas's colour this colour space, matrix or unit, without converting them.
  void SetColorSpace(tqvColorspace space);
  void SetComponentType(tqvComponentType type);
  void SetUnit(T unit);

  /// Entry (i + 1) mod 1021 of the random table.
  float GetRandom(int i);
  /// Plots a point at horizontal position x (0 to 1 across the plot) and `level` (0 at its bottom, 1 at its top),
  /// blended with m_blendWeight unless m_opaque is set. Points outside the canvas are dropped.
  void SetPixel(float x, float level, tqvColor<T> color);

  /// Draws the scope of m_type. `source` and `destination` point at the first value of regions of width by height
  /// pixels whose rows follow each other without gaps, at the pixel size of the canvas (2 values in 4:2:2).
  ///
  /// Process narrows the plot rectangle to the canvas, widens the canvas to width by height, caps the intensity at 1
  /// and, for type 10, sets the steps so that about one sample falls on each plot pixel; later calls see all that.
  /// It then draws nothing, and leaves the destination as it is, where a sampling step is below 1 (for type 10, where
  /// its plot is empty and it cannot set them), where the canvas draws nothing (see tqvImage), as it does where
  /// m_rgbIndex or m_yuvIndex, its offsets, lie outside its pixel, or where a value that it would read of a sampled
  /// pixel lies outside the source region: the sampled rows and columns start before it, or m_rgbIndex or m_yuvIndex
  /// place a value past its last pixel or before its first, or the source is null. A first column before 0 reads the
  /// end of the row above, where there is one.
  void Process(T* source, T* destination, int width, int height);
  /// The graticule of m_type and its labels, on the canvas as it is.
  void DrawForm();
  /// A scale row at relative height v (0 the plot's bottom, 1 its top): a label and a tick on each side.
  void DrawYAxisLabels(const char* left, const char* right, float v);
  /// One label with its tick, on the left or the right of the plot.
  void DrawYAxisLabel(bool on_left, const char* text, float v);
};

extern template class JX_API tqvWaveform<unsigned char>;
extern template class JX_API tqvWaveform<float>;
