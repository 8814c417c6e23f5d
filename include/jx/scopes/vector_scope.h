// The video scopes in one call: waveforms, parades, histograms, a vectorscope or the picture, of a frame into another.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/image/image_interfaces.h"

namespace ZarnVectorScope {

/// What to draw, filled by the host and only read. The R, G and B limits are on the 0 to 255 scale whatever the format;
/// the six video levels, lumaOffset to rgbRange, are in the samples' own codes, 0 to 255 in 8-bit images and 0 to 1 in
/// float ones, so that a float frame needs them set. Fields marked as flags are tested as they are, or by their low
/// byte where they say so.
struct WaveformInfo {
  int width = 0;               ///< Of the measured region and of the drawing, in pixels: the images' whole width.
  int height = 0;              ///< Of the measured region, in lines.
  int componentsPerPixel = 4;  ///< Values in an RGB pixel: 4. 4:2:2 images are read as 2 whatever this says.
  int originX = 0;             ///< The region's left column, in both images.
  int reserved0 = 0;
  int reserved1 = 0;
  int originY = 0;       ///< The region's lowest line, in both images; lines count from the bottom.
  int useRowWindow = 1;  ///< Non-zero: the measured rows are those of the two row permilles; zero: the upper half.
  int reserved2 = 0;
  int types[5] = {0, 0, 5, 6, 7};  ///< Scope type of the single layout, then of the quad's four slots (see below).
  int quad = 0;         ///< Non-zero: four scopes, in the quarters top left, top right, bottom left, bottom right.
  int intensity = 250;  ///< Trace intensity; 250 blends each point fully at steps of 1.
  int graticuleOpacity = 100;  ///< In percent.
  int targets100 = 1;          ///< Flag (low byte): the 100 % vectorscope boxes.
  int setup = 0;               ///< Flag (low byte): the IRE scale puts 7.5 IRE at video black.
  int colorTrace = 0;          ///< Flag (low byte): each point in its sample's colour; non-zero also doubles intensity.
  int showSource = 0;          ///< Non-zero: the background is the source; zero: opaque black.
  int ycHighPercent = 110;     ///< Upper limit of the YC waveform, percent of the video range.
  int ycLowPercent = -10;      ///< Its lower limit.
  int lumaHighPercent = 100;   ///< Luma limits, percent of the video range.
  int lumaLowPercent = 0;
  int redMax = 235, redMin = 16, greenMax = 235, greenMin = 16, blueMax = 235, blueMin = 16;  ///< Parade limits.
  int opaque = 0;               ///< Flag (low byte): points overwrite the destination instead of blending.
  int colStep = 1;              ///< Distance between sampled columns, at least 1.
  int rowStep = 1;              ///< Distance between sampled lines, at least 1.
  int colStartPermille = 0;     ///< First measured column, in thousandths of the width; not negative.
  int rowStartPermille = 0;     ///< First measured row, in thousandths of the height, from the top; not negative.
  int colCountPermille = 1000;  ///< Measured columns, in thousandths of the width; negative: to the edge.
  int rowCountPermille = 1000;  ///< Measured rows.
  int stacked = 0;              ///< Flag (low byte): histograms in three rows instead of three columns.
  int dimColors = 0;            ///< Non-zero: traces and graticule at 181/255 and 46/255 instead of full and zero.
  int aspectNum = 8;            ///< The vectorscope's width ratio, numerator: 8 / 3 draws a circle on square pixels.
  int aspectDen = 3;            ///< Its denominator; not 0 where a slot draws a vectorscope.
  int colorSpaceMode = 2;       ///< 2: the images are RGB; any other value: YCbCr 4:2:2.
  int8_t rgbIndex[4] = {2, 1, 0, 3};  ///< R, G, B and A in an RGB pixel, 0 to 3: BGRA by default.
  int8_t yuvIndex[4] = {1, 3, 0, 2};  ///< The even luma, the odd luma, Cb and Cr in a 4:2:2 pair, 0 to 3: CbYCrY.
  int videoStandard = 3;     ///< 0 or 1: NTSC, 2: PAL, drawn on a field canvas of twice the height; else progressive.
  double displayAspect = 0;  ///< The vectorscope's display aspect; 0 is 4/3.
  uint8_t upperField = 1;    ///< NTSC and PAL: non-zero draws the first field, zero the second.
  uint8_t rec709 = 1;        ///< Non-zero: Rec. 709; zero: Rec. 601.
  /// Luma's black and its range up to white, read from 4:2:2 images only: 16 and 219 for 8-bit video, 0 and 1 for
  /// float.
  float lumaOffset = 16, lumaRange = 219;
  /// Of chroma, read from 4:2:2 images only. The YC waveform, the parades and the histograms read a chroma sample c as
  /// c × unit / chromaRange + chromaOffset, on a scale from 0 to the unit (255 in 8 bits, 1 in float) that is neutral
  /// at its middle; and the parades and the histograms take chromaOffset from the Cb and Cr of the colours they draw
  /// in. What to pass:
  /// - 8-bit 4:2:2: chromaOffset -16 × 255 / 224, about -18.21, with chromaRange 224. It reads the codes 16 to 240 as
  ///   0 to 255, and 128 as 127.5, neutral; with the default 0, 128 reads as 145.7, and the RGB histogram of a grey
  ///   picture splits into three. The colours of the parades and histograms then come out 18 codes high in Cb and Cr.
  /// - Float 4:2:2: chromaOffset 0.5 with chromaRange 1, which reads -0.5 to 0.5 as 0 to 1. The float vectorscope
  ///   places its points by them too.
  /// - RGB: any; neither is read.
  /// The 8-bit vectorscope reads no chromaOffset: it places a point (c - lumaOffset) / chromaRange of the way across
  /// its plot for Cb, and up it for Cr.
  float chromaOffset = 0, chromaRange = 224;
  /// R, G and B's black and range up to white, in RGB images: 16 and 219 at 8-bit video levels, 0 and 255 at full
  /// range, 0 and 1 in float. Of 4:2:2 images only the 8-bit RGB histogram reads them, on the full-range R, G and B
  /// that it works out: 0 and 255 show those as they are.
  float rgbOffset = 16, rgbRange = 219;
  uint8_t dither = 1;        ///< Random dither of the measured levels and of the vectorscope's points.
  uint8_t tenBitLabels = 0;  ///< Code-value labels in 10-bit numbers.
};

/// Paints the destination black, or copies the source into it, and draws the scopes of `info` into it. Source and
/// destination are images of one format:
///
/// - 8-bit: BGRA_RAW_32, BGRA_RAW_32_VIDEO, YCC_422_16, CbYCrY709_16, CbYCrY709A_24, CbYCrY_16, CbYCrYA_24;
/// - float: RGBA_FLOAT, CbYCrY_FLOAT, CbYCrYA_FLOAT, CbYCrY709A_FLOAT, CbYCrY709_FLOAT.
///
/// The host describes the layout itself, in colorSpaceMode, componentsPerPixel, rgbIndex, yuvIndex and rec709. Types:
/// 0 "Y Waveform", 1 "YC Waveform", 2 "Y Waveform HDR 10000", 3 "Y Waveform HDR 1000", 4 "Y Hybrid Log Gamma", 5
/// "Vectorscope", 6 "RGB Parade", 7 "RGB Histogram", 8 "YCbCr Parade", 9 "YCbCr Histogram", 10 the picture scaled into
/// its slot, and 11 an empty slot. Any other type draws the type of the slot before it (0 for the first) on the
/// slot's whole plot, with neither that type's own fitting of the plot nor its sampling steps.
///
/// The single layout plots into the middle 90 % of the picture, each quad slot into the middle 90 % of its quarter; the
/// types then fit their plots within that. The measured rows count from the top of the region. The scopes draw red,
/// green and blue only: the destination's alpha is the background's, so full over black, and the source's where
/// showSource copies it.
///
/// Returns 0, or:
/// - oxelResultNullPointer: an image is missing or has no memory;
/// - oxelResultWrongFormat: the two formats are not one of those above;
/// - oxelResultInvalidArgument: the region is narrower or lower than 2, does not lie inside both images, or is not
///   their whole, unpadded lines; the layout fields do not match the format (colorSpaceMode, componentsPerPixel 4 for
///   RGB, index tables within 0 to 3); a step is below 1 or a start permille negative; a 4:2:2 region starts on an odd
///   column or is of an odd width; a vectorscope slot has aspectDen 0;
/// - oxelResultOutOfMemory: the points of the traces could not be held.
///
/// Nothing is written when a code other than oxelResultOutOfMemory is returned.
///
/// Threads: in parallel: the renderer gathers the points of each scope and plots them band by band on several threads,
/// at the automatic concurrency, and the call returns when they are done.
JX_API int Waveform(IWGImage2* source, WaveformInfo& info, IWGImage2* destination);

/// Draws the scopes of `info` with the renderer of T, unit 255 for unsigned char and 1.0 for float, onto a destination
/// whose background is painted. Waveform checks the record first; this does not, but for a vectorscope slot with
/// aspectDen 0, which it refuses with oxelResultInvalidArgument, drawing nothing. Returns 0 otherwise.
/// Threads: in parallel, as Waveform.
template <class T>
JX_API int SetupAndRun(IWGImage2* source, WaveformInfo& info, IWGImage2* destination, T unit);

extern template JX_API int SetupAndRun<unsigned char>(IWGImage2*, WaveformInfo&, IWGImage2*, unsigned char);
extern template JX_API int SetupAndRun<float>(IWGImage2*, WaveformInfo&, IWGImage2*, float);

}  // namespace ZarnVectorScope
