/*
 * Keys RGBA pixels by hue: alpha falls from opaque to clear as a pixel's chroma moves deeper into
 * a wedge opened around the key colour's hue. On request it draws the chroma plane with that wedge
 * on it instead. DoEffect derives the wedge's constants once from the parameters, picks the kernel
 * for input A's sample type and passes the same constants, read-only, to the rows. KeyRow and
 * MapRow both measure a point with KeyOf. Verify tests the output format and the parameters,
 * CheckImages the input's format.
 */
#include "jx/key/rgb_chroma_keyer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "jx/base/rounding.h"
#include "jx/format/format_uids.h"
#include "jx/processor/kernel_table.h"
#include "key/rgba_kernels.h"
#include "key/video_codes.h"

using namespace kojx;
using namespace kojx::key;

namespace {

/// The wedge, as the run derives it from the key colour and the parameters.
struct ChromaKeyerConstants {
  double cos_hue, sin_hue;
  double cotangent;              ///< Of half the wedge's opening.
  double lift;                   ///< Where the apex lies along the hue.
  double gain;                   ///< 0 for a grey key colour.
  double key_y, key_cb, key_cr;  ///< The key colour, its chroma centred on 0.
  bool rec709;
  bool keep_alpha;
  int width, height;  ///< Of the output image, for the map.
};

/// How far inside the wedge a chroma lies: 0 outside, up to 1.
double KeyOf(double cb, double cr, const ChromaKeyerConstants& c) {
  // Rotating by the key's hue lays the wedge's axis on `along`, so one test on |across| serves
  // both edges. With cotangent 1, lift 0 and gain 1, along 0.3 and across 0.1 give a key of 0.2,
  // while across 0.3 gives 0. A gain of 0 turns every point into 0.
  const double along = c.cos_hue * cb + c.sin_hue * cr;
  const double across = -c.sin_hue * cb + c.cos_hue * cr;
  const double e = (along - c.lift - std::abs(across) * c.cotangent) * c.gain;
  return e > 0 ? std::min(e, 1.0) : 0.0;
}

/// A pixel's chroma on one scale for every sample type: 8-bit video chroma, centred and divided by 127.5.
std::pair<double, double> ChromaOf(const uint8_t* p, bool rec709) {
  const auto [y, cb, cr] = VideoYccOf(p[0], p[1], p[2], rec709);
  return {(cb - 127.5) / 127.5, (cr - 127.5) / 127.5};
}

std::pair<double, double> ChromaOf(const uint16_t* p, bool rec709) {
  const auto [cb, cr] = VideoChroma16Of(p[0], p[1], p[2], rec709);
  return {(cb - 32767.5) / 32767.5, (cr - 32767.5) / 32767.5};
}

std::pair<double, double> ChromaOf(const int16_t* p, bool rec709) {
  const int64_t red = p[0], green = p[1], blue = p[2];
  const int64_t cb = ShiftHalfAway(
      rec709 ? 32768 * blue - 25258 * green - 7508 * red : 32768 * blue - 21708 * green - 11058 * red, 16);
  const int64_t cr =
      ShiftHalfAway(rec709 ? 32768 * red - 29762 * green - 3004 * blue : 32768 * red - 27438 * green - 5328 * blue, 16);
  // The factor and the offset put S2.14 chroma where the 8-bit codes land: a neutral 0 becomes
  // 1/255, as code 128 does, and pure blue's 8192 becomes 0.882, as code 240 does.
  return {double(cb) * (448.0 / 255) / 16384 + 1.0 / 255, double(cr) * (448.0 / 255) / 16384 + 1.0 / 255};
}

std::pair<double, double> ChromaOf(const float* p, bool rec709) {
  const float red = p[0], green = p[1], blue = p[2];
  const float cb =
      rec709 ? -0.11457211f * red - 0.3854279f * green + 0.5f * blue : -0.16874f * red - 0.33126f * green + 0.5f * blue;
  const float cr =
      rec709 ? 0.5f * red - 0.4541529f * green - 0.04584709f * blue : 0.5f * red - 0.41869f * green - 0.08131f * blue;
  return {cb * (448.0 / 255) + 1.0 / 255, cr * (448.0 / 255) + 1.0 / 255};
}

template <class T>
void KeyRow(const Row& row, const ChromaKeyerConstants& c) {
  const T* key = row.In<T>();
  const T* fill = row.InB<T>();
  T* out = row.Out<T>();
  for (int x = 0; x < row.width; ++x) {
    const ptrdiff_t at = ptrdiff_t{4} * x;
    const auto [cb, cr] = ChromaOf(key + at, c.rec709);
    // The key says how much to remove, so alpha is its complement: a key of 0.2 leaves 0.8.
    T alpha = FromUnit<T>(1 - KeyOf(cb, cr, c));
    // Read before written, sample by sample: a copy of three overlapping samples would be a call per pixel.
    const T red = fill[at], green = fill[at + 1], blue = fill[at + 2], fill_alpha = fill[at + 3];
    // The smaller alpha wins, so keying never makes a fill pixel more opaque than it was.
    if (c.keep_alpha) alpha = std::min(alpha, fill_alpha);
    out[at] = red;
    out[at + 1] = green;
    out[at + 2] = blue;
    out[at + 3] = alpha;
  }
}

template <class T>
void MapRow(const Row& row, const ChromaKeyerConstants& c) {
  constexpr T kFull = FromUnit<T>(1.0);
  T* out = row.Out<T>();
  // The neutral point sits at the centre of the image, with Cb growing to the right and Cr
  // downwards, each from -0.5 to just under 0.5.
  const double u = (row.y - c.height / 2.0) / c.height;
  for (int x = 0; x < row.width; ++x) {
    T* pixel = out + ptrdiff_t{4} * x;
    const double v = (row.x + x - c.width / 2.0) / c.width;
    const double e = KeyOf(v, u, c);
    double color[3] = {1 - e, 1 - e, 1 - e};
    // Outside the wedge a point shows its own colour at the key colour's luma; inside it stays a
    // grey that darkens with depth, 0.75 for a key of 0.25.
    if (e <= 0) {
      koJXColor shown;
      const double cb = 0.5 + v, cr = 0.5 + u, alpha = 1;
      if (c.rec709) {
        shown.SetColorAsYCCA709(&c.key_y, &cb, &cr, &alpha);
      } else {
        shown.SetColorAsYCCA(&c.key_y, &cb, &cr, &alpha);
      }
      color[0] = shown.m_dfRed, color[1] = shown.m_dfGreen, color[2] = shown.m_dfBlue;
    }
    // The blue axes and then the red mark of the key colour overwrite the computed colour, in this
    // order, so the mark still shows where it meets an axis.
    if (std::abs(v) < 1e-9 || std::abs(u) < 1e-9) color[0] = 0, color[1] = 0, color[2] = 1;
    if (std::abs(v - c.key_cb) < 0.001 && std::abs(u - c.key_cr) < 0.001) color[0] = 1, color[1] = 0, color[2] = 0;
    for (int i = 0; i < 3; ++i) pixel[i] = FromUnit<T>(color[i]);
    pixel[3] = kFull;
  }
}

struct ChromaKeyerKernel {
  const _hmwUID* format;
  void (*key)(const Row&, const ChromaKeyerConstants&);
  void (*map)(const Row&, const ChromaKeyerConstants&);
};

constexpr auto kKernels = kojx::key::RgbaKernels<ChromaKeyerKernel>([](const _hmwUID* format, auto sample) {
  using T = typename decltype(sample)::type;
  return ChromaKeyerKernel{format, KeyRow<T>, MapRow<T>};
});

}  // namespace

int koJXChromaKeyer::Verify() {
  const int verified = koJXKeyerBase::Verify();
  if (verified != oxelSuccess) return verified;
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  const bool in_range =
      AngleTolerance >= 0 && AngleTolerance <= 360 && Lift >= 0 && Lift <= 1 && Gain >= 0 && Gain <= 1;
  if (!in_range) return Fail(oxelErrKeyerParameterOutOfRange);
  const bool known = ColorSpace == oxelColorModelYCC || ColorSpace == oxelColorModelYCC709;
  return known ? oxelSuccess : Fail(oxelErrColorModelMismatch);
}

int koJXChromaKeyer::CheckImages() {
  if (koJXKeyerBase::CheckImages() != oxelSuccess) return oxelFailure;
  return FindKernel(kKernels, FormatOf(m_pInputImgA)) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXChromaKeyer::DoEffect() {
  const auto* kernel = FindKernel(kKernels, FormatOf(m_pInputImgA));
  if (!kernel) return Fail(oxelErrFormatNotSupported);
  ChromaKeyerConstants c{.rec709 = ColorSpace == oxelColorModelYCC709, .keep_alpha = KeepOrigAlphaFlag != 0};
  double alpha = 0;
  if (c.rec709) {
    m_KeyColor.GetColorAsYCCA709(&c.key_y, &c.key_cb, &c.key_cr, &alpha);
  } else {
    m_KeyColor.GetColorAsYCCA(&c.key_y, &c.key_cb, &c.key_cr, &alpha);
  }
  c.key_cb -= 0.5;
  c.key_cr -= 0.5;
  const double hue = std::atan2(c.key_cr, c.key_cb);
  c.cos_hue = std::cos(hue);
  c.sin_hue = std::sin(hue);
  // The added 1 keeps the half opening above zero, where the tangent would be 0: a tolerance of 0
  // gives half a degree, one of 89 gives 45 degrees and a cotangent of 1.
  c.cotangent = 1 / std::tan((AngleTolerance + 1) * 3.141592653589793 / 360);
  c.lift = 0.4 * Lift;
  // Within 0.01 of neutral the hue is not reliable, so the gain of 0 leaves all keys at 0.
  // Otherwise it runs from 1 to 9: a Gain of 0.5 gives 5, and the key is full 0.2 past the wedge's
  // edge.
  c.gain = c.key_cb * c.key_cb + c.key_cr * c.key_cr < 0.0001 ? 0 : 8 * Gain + 1;
  constexpr RowOptions kOptions = {.poll = Poll::kFunctionAfterEachRow, .parallel_unless_observed = true};
  if (!OutputChromaMap) return ForEachRow(kOptions, [&](const Row& row) { kernel->key(row, c); });
  // MapRow divides by these, so they must be set before its rows run; KeyRow does not read them.
  m_pOutput->GetRes(&c.width, &c.height);
  return ForEachRow(m_UnadjustedRegion, kOptions, [&](const Row& row) { kernel->map(row, c); });
}
