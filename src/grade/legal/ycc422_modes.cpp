#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <type_traits>

#include "grade/legal/band_walk.h"
#include "grade/legal/ycc422_clip_avx2.h"
#include "jx/base/error_codes.h"
#include "jx/base/globals.h"
#include "jx/base/interface_ptr.h"
#include "jx/base/rounding.h"
#include "jx/color/color.h"
#include "jx/color/color_matrices.h"
#include "jx/convert/convert_image.h"
#include "jx/format/format_finders.h"
#include "jx/format/format_uids.h"
#include "jx/grade/legalize.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/image_tools.h"
#include "jx/pixel/sse2.h"

using namespace kojx;
using namespace kojx::grade::legal;

namespace {

using Matrix4 = double[4][4];

/// What the modes need of a 4:2:2 sample type: its legal ranges, the fixed point of its conversion tables and how it
/// rounds. The integer types compute in 32-bit sums shifted back by the table scale; float computes in float.
template <class Sample>
struct YccSample;

template <>
struct YccSample<uint8_t> {
  using Wide = int32_t;
  static constexpr int kShift = 16;  // The table scale S is 1 << kShift.
  static constexpr Wide kHalf = 0x8000;
  static constexpr Wide kUnity = 255;
  static constexpr Wide kLumaLow = 16, kLumaHigh = 235, kChromaLow = 16, kChromaHigh = 240;
  static constexpr const Matrix4& ToRgb(bool rec601) {
    return rec601 ? koJXColor::s_dfArrayYCCAOffsettoRGBA : koJXColor::s_dfArrayYCCA709OffsettoRGBA;
  }
  static constexpr const Matrix4& FromRgb(bool rec601) {
    return rec601 ? koJXColor::s_dfArrayRGBAtoYCCAOffset : koJXColor::s_dfArrayRGBAtoYCCA709Offset;
  }
  static double Luma(double code) { return (code - 16) / 219; }
  static double Chroma(double code) { return (code - 16) / 224 - 0.5; }
  static uint8_t LumaCode(double luma) { return TruncSaturate<uint8_t>(luma * 219 + 16); }
  static uint8_t ChromaCode(double chroma) { return TruncSaturate<uint8_t>((chroma + 0.5) * 224 + 16); }
  static Wide Grey(Wide luma) { return luma >> 1; }
};

template <>
struct YccSample<int16_t> {
  using Wide = int32_t;
  static constexpr int kShift = 13;
  static constexpr Wide kHalf = 0x1000;
  static constexpr Wide kUnity = 16384;
  static constexpr Wide kLumaLow = 0, kLumaHigh = 16384, kChromaLow = -8192, kChromaHigh = 8192;
  static constexpr const Matrix4& ToRgb(bool rec601) {
    return rec601 ? koJXColor::s_dfArrayYCCAtoRGBA : koJXColor::s_dfArrayYCCA709toRGBA;
  }
  static constexpr const Matrix4& FromRgb(bool rec601) {
    return rec601 ? koJXColor::s_dfArrayRGBAtoYCCA : koJXColor::s_dfArrayRGBAtoYCCA709;
  }
  static double Luma(double code) { return code / 16384; }
  static double Chroma(double code) { return (code + 8192) / 16384 - 0.5; }
  static int16_t LumaCode(double luma) { return TruncSaturate<int16_t>(luma * 16384); }
  static int16_t ChromaCode(double chroma) { return TruncSaturate<int16_t>((chroma + 0.5) * 16384 - 8192); }
  static Wide Grey(Wide luma) { return luma / 2; }
};

template <>
struct YccSample<float> {
  using Wide = float;
  static constexpr float kUnity = 1.0f;
  static constexpr float kLumaLow = 0.0f, kLumaHigh = 1.0f, kChromaLow = -0.5f, kChromaHigh = 0.5f;
  static constexpr const Matrix4& ToRgb(bool rec601) { return YccSample<int16_t>::ToRgb(rec601); }
  static constexpr const Matrix4& FromRgb(bool rec601) { return YccSample<int16_t>::FromRgb(rec601); }
  static double Luma(double value) { return value; }
  static double Chroma(double value) { return value; }
  static float LumaCode(double luma) { return static_cast<float>(luma); }
  static float ChromaCode(double chroma) { return static_cast<float>(chroma); }
  static float Grey(float luma) { return luma * 0.5f; }
};

template <class Sample>
constexpr bool kIsFloat = std::is_same_v<Sample, float>;

/// The chroma of a pair's second pixel: the mean of its pair's and the next pair's.
template <class Sample>
typename YccSample<Sample>::Wide Mean(typename YccSample<Sample>::Wide a, typename YccSample<Sample>::Wide b) {
  if constexpr (kIsFloat<Sample>) {
    return (a + b) * 0.5f;
  } else {
    return (a + b + 1) >> 1;
  }
}

/// Into low to high. Integers clamp; float takes low at or below it, which NaN is not.
template <class Sample>
typename YccSample<Sample>::Wide Limit(typename YccSample<Sample>::Wide value, typename YccSample<Sample>::Wide low,
                                       typename YccSample<Sample>::Wide high) {
  if constexpr (kIsFloat<Sample>) {
    return value <= low ? low : std::min(value, high);
  } else {
    return value < low ? low : value > high ? high : value;
  }
}

/// A conversion table: the matrix times S, the constant row times S times U plus H, rounded half away from zero; for
/// float, the matrix in single precision.
template <class Sample>
using Table = std::array<typename YccSample<Sample>::Wide, 16>;

template <class Sample>
Table<Sample> MakeTable(const Matrix4& matrix) {
  using Policy = YccSample<Sample>;
  Table<Sample> table{};
  for (int entry = 0; entry < 16; ++entry) {
    const double value = matrix[entry / 4][entry % 4];
    if constexpr (kIsFloat<Sample>) {
      table[entry] = static_cast<float>(value);
    } else if (entry < 12) {
      table[entry] = RoundSaturate<int32_t>(value * (1 << Policy::kShift));
    } else if (entry < 15) {
      table[entry] = RoundSaturate<int32_t>(value * (1 << Policy::kShift) * Policy::kUnity) + Policy::kHalf;
    }
  }
  return table;
}

template <class Sample>
typename YccSample<Sample>::Wide Scaled(typename YccSample<Sample>::Wide sum) {
  if constexpr (kIsFloat<Sample>) {
    return sum;
  } else {
    return sum >> YccSample<Sample>::kShift;
  }
}

template <class Sample>
struct Triple {
  typename YccSample<Sample>::Wide a, b, c;
};

/// R, G and B through table M.
template <class Sample, class Wide = typename YccSample<Sample>::Wide>
Triple<Sample> ToRgb(const Table<Sample>& m, Wide luma, Wide cb, Wide cr) {
  return {Scaled<Sample>(m[0] * luma + m[8] * cr + m[12]), Scaled<Sample>(m[1] * luma + m[5] * cb + m[9] * cr + m[13]),
          Scaled<Sample>(m[2] * luma + m[6] * cb + m[14])};
}

/// Luma, Cb and Cr through table N.
template <class Sample>
Triple<Sample> FromRgb(const Table<Sample>& n, const Triple<Sample>& rgb) {
  const auto row = [&](int j) {
    return Scaled<Sample>(n[j] * rgb.a + n[4 + j] * rgb.b + n[8 + j] * rgb.c + n[12 + j]);
  };
  return {row(0), row(1), row(2)};
}

/// A pair's samples, with the chroma of its second pixel.
template <class Sample>
struct Pair {
  using Wide = typename YccSample<Sample>::Wide;
  Wide luma0, cb, luma1, cr, cb1, cr1;

  static Pair Read(const Sample* in, const PairPlaces& at, bool last) {
    Pair pair{in[at.luma0], in[at.cb], in[at.luma1], in[at.cr], 0, 0};
    pair.cb1 = last ? pair.cb : Mean<Sample>(pair.cb, in[at.next_cb]);
    pair.cr1 = last ? pair.cr : Mean<Sample>(pair.cr, in[at.next_cr]);
    return pair;
  }
};

/// A multiplier of 8-bit samples for _mm_madd_epi16 against WordsOf: its low seven bits and the rest, as the two words
/// of every 32-bit lane.
__m128i Multiplier(int32_t c) { return _mm_set1_epi32((c & 127) | (c >> 7) << 16); }

/// The sample v of each 32-bit lane, at most 255, as the words v and 128 v: their multiply-add with Multiplier(c) is
/// the 32-bit product c v.
__m128i WordsOf(__m128i v) { return _mm_or_si128(v, _mm_slli_epi32(v, 23)); }

/// Each 32-bit lane of `a` and of `b` limited to the words of `low` and `high`, as eight words, a's first.
__m128i LimitWords(__m128i a, __m128i b, __m128i low, __m128i high) {
  return _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(a, b), low), high);
}

/// ClipRow of 8-bit pairs, four at a time in 32-bit lanes while a pair follows them, with the same integer sums: the
/// multipliers of both conversion tables lie well inside the 2^22 that Multiplier takes. Gives the first pair that it
/// left.
int ClipRowSse2(const uint8_t* in, uint8_t* out, int pairs, const PairPlaces& at, const Table<uint8_t>& m,
                const Table<uint8_t>& n) {
  using P = YccSample<uint8_t>;
  const __m128i byte = _mm_set1_epi32(0xFF);
  const auto sample = [&](__m128i pairs4, int place) { return _mm_and_si128(_mm_srli_epi32(pairs4, 8 * place), byte); };
  const auto sum = [](__m128i a, __m128i b) { return _mm_add_epi32(a, b); };
  const auto times = [](__m128i words, __m128i multiplier) { return _mm_madd_epi16(words, multiplier); };
  const auto scaled = [](__m128i value) { return _mm_srai_epi32(value, P::kShift); };
  __m128i mm[12], nn[12];
  for (int entry = 0; entry < 12; ++entry) mm[entry] = Multiplier(m[entry]), nn[entry] = Multiplier(n[entry]);
  const __m128i m12 = _mm_set1_epi32(m[12]), m13 = _mm_set1_epi32(m[13]), m14 = _mm_set1_epi32(m[14]);
  const __m128i n12 = _mm_set1_epi32(n[12]), n13 = _mm_set1_epi32(n[13]), n14 = _mm_set1_epi32(n[14]);
  const __m128i zero = _mm_setzero_si128(), unity = _mm_set1_epi16(int16_t(P::kUnity));
  const __m128i low = _mm_set1_epi16(int16_t(P::kLumaLow));  // kChromaLow too
  const __m128i luma_chroma_high = _mm_setr_epi16(P::kLumaHigh, P::kLumaHigh, P::kLumaHigh, P::kLumaHigh,
                                                  P::kChromaHigh, P::kChromaHigh, P::kChromaHigh, P::kChromaHigh);
  const __m128i chroma_luma_high = _mm_shuffle_epi32(luma_chroma_high, _MM_SHUFFLE(1, 0, 3, 2));
  static_assert(P::kLumaLow == P::kChromaLow);

  // Luma and chroma through M, limited to [0, kUnity], as words of R, G and B.
  struct Rgb {
    __m128i red, green, blue;
  };
  const auto clip_rgb = [&](__m128i luma, __m128i cb, __m128i cr) {
    const __m128i y = WordsOf(luma), u = WordsOf(cb), v = WordsOf(cr);
    const __m128i red = scaled(sum(sum(times(y, mm[0]), times(v, mm[8])), m12));
    const __m128i green = scaled(sum(sum(sum(times(y, mm[1]), times(u, mm[5])), times(v, mm[9])), m13));
    const __m128i blue = scaled(sum(sum(times(y, mm[2]), times(u, mm[6])), m14));
    const __m128i red_green = LimitWords(red, green, zero, unity);
    const __m128i blue_blue = LimitWords(blue, blue, zero, unity);
    return Rgb{WordsOf(_mm_unpacklo_epi16(red_green, zero)), WordsOf(_mm_unpackhi_epi16(red_green, zero)),
               WordsOf(_mm_unpacklo_epi16(blue_blue, zero))};
  };
  // Row j of N.
  const auto from_rgb = [&](const Rgb& c, int j, __m128i constant) {
    return scaled(sum(sum(sum(times(c.red, nn[j]), times(c.green, nn[4 + j])), times(c.blue, nn[8 + j])), constant));
  };

  int k = 0;
  for (; k + 4 < pairs; k += 4) {
    const __m128i pairs4 = kojx::sse2::Load(in + 4 * k);
    const __m128i next = kojx::sse2::Load(in + 4 * k + 4);
    const __m128i cb = sample(pairs4, at.cb), cr = sample(pairs4, at.cr);
    const __m128i cb1 = _mm_avg_epu16(cb, sample(next, at.cb)), cr1 = _mm_avg_epu16(cr, sample(next, at.cr));
    const Rgb first = clip_rgb(sample(pairs4, at.luma0), cb, cr);
    const Rgb second = clip_rgb(sample(pairs4, at.luma1), cb1, cr1);
    const __m128i luma0_cb = LimitWords(from_rgb(first, 0, n12), from_rgb(first, 1, n13), low, luma_chroma_high);
    const __m128i cr_luma1 = LimitWords(from_rgb(first, 2, n14), from_rgb(second, 0, n12), low, chroma_luma_high);
    const auto placed = [&](__m128i value, int place) { return _mm_slli_epi32(value, 8 * place); };
    const __m128i result = _mm_or_si128(_mm_or_si128(placed(_mm_unpacklo_epi16(luma0_cb, zero), at.luma0),
                                                     placed(_mm_unpackhi_epi16(luma0_cb, zero), at.cb)),
                                        _mm_or_si128(placed(_mm_unpacklo_epi16(cr_luma1, zero), at.cr),
                                                     placed(_mm_unpackhi_epi16(cr_luma1, zero), at.luma1)));
    kojx::sse2::Store(out + 4 * k, result);
  }
  return k;
}

template <class Sample>
void ClipRow(const Sample* in, Sample* out, int width, const PairPlaces& at, const Table<Sample>& m,
             const Table<Sample>& n, bool use_sse2) {
  using P = YccSample<Sample>;
  const int pairs = width / 2;
  const auto clip_rgb = [&](typename P::Wide luma, typename P::Wide cb, typename P::Wide cr) {
    Triple<Sample> rgb = ToRgb<Sample>(m, luma, cb, cr);
    for (auto* value : {&rgb.a, &rgb.b, &rgb.c}) *value = Limit<Sample>(*value, 0, P::kUnity);
    return rgb;
  };
  int k = 0;
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    if (use_sse2) {
      if (UseAvx2()) k = ClipRowAvx2<P>(in, out, pairs, at, m, n);
      k += ClipRowSse2(in + 4 * k, out + 4 * k, pairs - k, at, m, n);
    }
  }
  for (; k < pairs; ++k) {
    const Pair<Sample> pair = Pair<Sample>::Read(in + 4 * k, at, k + 1 == pairs);
    const Triple<Sample> first = FromRgb<Sample>(n, clip_rgb(pair.luma0, pair.cb, pair.cr));
    const Triple<Sample> second = FromRgb<Sample>(n, clip_rgb(pair.luma1, pair.cb1, pair.cr1));
    Sample* o = out + 4 * k;
    o[at.luma0] = static_cast<Sample>(Limit<Sample>(first.a, P::kLumaLow, P::kLumaHigh));
    o[at.cb] = static_cast<Sample>(Limit<Sample>(first.b, P::kChromaLow, P::kChromaHigh));
    o[at.cr] = static_cast<Sample>(Limit<Sample>(first.c, P::kChromaLow, P::kChromaHigh));
    o[at.luma1] = static_cast<Sample>(Limit<Sample>(second.a, P::kLumaLow, P::kLumaHigh));
  }
}

/// The marker of one pixel: blue outside the code ranges, red for RGB above white, green below black, else grey at
/// half its luma.
template <class Sample, class Wide = typename YccSample<Sample>::Wide>
void ShowPixel(const Table<Sample>& m, Wide luma, Wide cb, Wide cr, Sample* rgb) {
  using P = YccSample<Sample>;
  const auto outside = [](Wide value, Wide low, Wide high) { return value < low || value > high; };
  if (outside(luma, P::kLumaLow, P::kLumaHigh) || outside(cb, P::kChromaLow, P::kChromaHigh) ||
      outside(cr, P::kChromaLow, P::kChromaHigh)) {
    rgb[0] = rgb[1] = 0;
    rgb[2] = static_cast<Sample>(P::kUnity);
    return;
  }
  const Triple<Sample> c = ToRgb<Sample>(m, luma, cb, cr);
  const Wide largest = std::max({c.a, c.b, c.c}), smallest = std::min({c.a, c.b, c.c});
  const Wide over = largest >= P::kUnity ? largest - P::kUnity : 0;
  const Wide under = smallest < 0 ? -smallest : 0;
  const Wide grey = P::Grey(luma);
  Wide red = grey, green = grey;
  if (over > 0) {
    red = Limit<Sample>(grey + 2 * over, 0, P::kUnity);
  } else if (under > 0) {
    green = Limit<Sample>(grey + 2 * under, 0, P::kUnity);
  }
  rgb[0] = static_cast<Sample>(red);
  rgb[1] = static_cast<Sample>(green);
  rgb[2] = static_cast<Sample>(grey);
}

/// Marks the pairs of one row into an RGBA row of the same sample type; alpha is not written.
template <class Sample>
void ProcessYCC422_ShowIllegal_Line(const Sample* in, Sample* rgba, int width, const PairPlaces& at,
                                    const Table<Sample>& m) {
  const int pairs = width / 2;
  for (int k = 0; k < pairs; ++k) {
    const Pair<Sample> pair = Pair<Sample>::Read(in + 4 * k, at, k + 1 == pairs);
    ShowPixel<Sample>(m, pair.luma0, pair.cb, pair.cr, rgba + 8 * k);
    ShowPixel<Sample>(m, pair.luma1, pair.cb1, pair.cr1, rgba + 8 * k + 4);
  }
}

/// The error that a failed result of the image layer stands for: memory by its own code, anything else as it is.
int ErrorOfResult(int result) { return result == oxelResultOutOfMemory ? oxelErrOutOfMemory : result; }

}  // namespace

template <class Sample>
void koJXLegalizeImg::ProcessYCC422_AdjustLuminanceSaturation_Line(const Sample* source, Sample* destination, int count,
                                                                   oxelColorModel model, int cb_first) {
  using P = YccSample<Sample>;
  const Matrix4& matrix =
      model == oxelColorModelYCC ? koJXColor::s_dfArrayYCCAtoRGBA : koJXColor::s_dfArrayYCCA709toRGBA;
  const double blue = matrix[1][2], red = matrix[2][0], green_cb = matrix[1][1], green_cr = matrix[2][1];
  const double strength = m_dfLevel * 0.01;
  const PairPlaces& at = cb_first ? kCbFirst : kLumaFirst;
  const int pairs = count / 2;

  // Pulls luma towards where R, G and B stay within 0 to 1, for each of the three terms of the chroma.
  const auto pull = [&](double luma, double cb, double cr) {
    for (const double term : {cb / blue, cr / red, green_cb * cb + green_cr * cr}) {
      if (luma > 1 - term) {
        luma -= (luma - (1 - term)) * strength;
      } else if (luma < -term) {
        luma -= (luma + term) * strength;
      }
    }
    return luma;
  };

  for (int k = 0; k < pairs; ++k) {
    const Sample* in = source + 4 * k;
    const bool last = k + 1 == pairs;
    using Wide = typename P::Wide;
    const Wide luma0 = Limit<Sample>(in[at.luma0], P::kLumaLow, P::kLumaHigh);
    const Wide luma1 = Limit<Sample>(in[at.luma1], P::kLumaLow, P::kLumaHigh);
    const Wide cb = Limit<Sample>(in[at.cb], P::kChromaLow, P::kChromaHigh);
    const Wide cr = Limit<Sample>(in[at.cr], P::kChromaLow, P::kChromaHigh);
    const Wide cb1 = last ? cb : Mean<Sample>(cb, in[at.next_cb]);
    const Wide cr1 = last ? cr : Mean<Sample>(cr, in[at.next_cr]);

    const double y0_read = P::Luma(luma0), y1_read = P::Luma(luma1);
    const double cb_read = P::Chroma(cb), cr_read = P::Chroma(cr);
    double y0 = pull(y0_read, cb_read, cr_read);
    const double y1 = pull(y1_read, P::Chroma(cb1), P::Chroma(cr1));
    double cb0 = cb_read, cr0 = cr_read;
    ScaleChromaIntoRange(y0, cb0, cr0, blue, red, green_cb, green_cr);

    // What the steps left alone goes back as it was read, not through the round trip.
    Sample* out = destination + 4 * k;
    out[at.luma0] = y0 == y0_read ? static_cast<Sample>(luma0) : P::LumaCode(y0);
    out[at.luma1] = y1 == y1_read ? static_cast<Sample>(luma1) : P::LumaCode(y1);
    out[at.cb] = cb0 == cb_read ? static_cast<Sample>(cb) : P::ChromaCode(cb0);
    out[at.cr] = cr0 == cr_read ? static_cast<Sample>(cr) : P::ChromaCode(cr0);
  }
}

template <class Sample>
int koJXLegalizeImg::ProcessYCC422(const koJXBbox2l& band, oxelColorModel model, int cb_first) {
  if (m_nMode >= koJXLegalizeSafeComposite && m_nMode <= koJXLegalizeSafeRGBAndComposite) {
    return ProcessYCC422_SafeColorLimiter<Sample>(band);
  }
  const bool rec601 = model == oxelColorModelYCC;
  const Table<Sample> m = MakeTable<Sample>(YccSample<Sample>::ToRgb(rec601));
  const Table<Sample> n = MakeTable<Sample>(YccSample<Sample>::FromRgb(rec601));
  const PairPlaces& at = cb_first ? kCbFirst : kLumaFirst;
  const int x0 = band.offset.x, width = band.size.x;
  const auto in_row = [&](int y) { return m_oInputView.PixelAs<Sample>(x0, y); };
  const auto out_row = [&](int y) { return m_oOutputView.PixelAs<Sample>(x0, y); };

  switch (m_nMode) {
    case koJXLegalizeRGBClip:
      ForEachBandRow(band, [&](int y) { ClipRow<Sample>(in_row(y), out_row(y), width, at, m, n, m_bUseSSE2 != 0); });
      return 0;
    case koJXLegalizeGainReduction:
    case koJXLegalizeSaturationReduction:
      if constexpr (std::is_same_v<Sample, uint8_t>) {
        ForEachBandRow(band, [&](int y) {
          if (m_nMode == koJXLegalizeGainReduction) {
            ProcessYCC422_AdjustGain_Line(in_row(y), out_row(y), width, m.data(), n.data(), cb_first);
          } else {
            ProcessYCC422_AdjustSaturation_Line(in_row(y), out_row(y), width, model, cb_first);
          }
        });
      }
      return 0;
    case koJXLegalizeLumaAndSaturation:
      ForEachBandRow(band, [&](int y) {
        ProcessYCC422_AdjustLuminanceSaturation_Line<Sample>(in_row(y), out_row(y), width, model, cb_first);
      });
      return 0;
    default:
      break;
  }

  // Show illegal: each row is marked in RGB and converted into the output. A lone last pixel keeps its value.
  const int marked = width / 2 * 2;
  if (marked == 0) return 0;
  _hmwUID rgb_format = OXELUID_NULL;
  oxelFindAssociateRGBImageFormat(InputFormat(), &rgb_format);
  iptr<IWGImage2> row;
  if (const int code = koJXCreateAndAllocImage(IID_IWGImage2, marked, 1, rgb_format, 0, row.Receive());
      code < 0 || !row) {
    return Fail(code < 0 ? ErrorOfResult(code) : oxelErrOutOfMemory);
  }
  void* pixels = nullptr;
  row->GetPixelArray(&pixels, nullptr);
  Sample* rgba = static_cast<Sample*>(pixels);
  // Alpha is not part of the marking; it is made opaque so that nothing undefined reaches the conversion.
  for (int x = 0; x < marked; ++x) rgba[4 * x + 3] = static_cast<Sample>(YccSample<Sample>::kUnity);
  const koJXBbox2l box = {0, 0, marked, 1};
  int result = 0;
  ForEachBandRow(band, [&](int y) {
    if (result < 0) return;
    ProcessYCC422_ShowIllegal_Line<Sample>(in_row(y), rgba, marked, at, m);
    const koJXVector2l position = {x0, y};
    result = koJXConvertImage(row.Get(), m_pOutput, OXELUID_NULL, koJXConvertFilterToYCC, &box, &position,
                              koJXModeAllChannels, 0);
  });
  return result < 0 ? Fail(ErrorOfResult(result)) : 0;
}

template int koJXLegalizeImg::ProcessYCC422<uint8_t>(const koJXBbox2l&, oxelColorModel, int);
template int koJXLegalizeImg::ProcessYCC422<int16_t>(const koJXBbox2l&, oxelColorModel, int);
template int koJXLegalizeImg::ProcessYCC422<float>(const koJXBbox2l&, oxelColorModel, int);
