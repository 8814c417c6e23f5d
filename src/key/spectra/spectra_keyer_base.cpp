/*
 * Keys YCbCr images through a 256 by 256 chroma table whose entries hold a matte and a corrected
 * chroma. KeyWith checks the run, then picks a ProcessImageYCCA instance by sample size, pixel
 * layout and whether luma plays a part, and WalkRows calls it row by row. The key source supplies
 * the matte, the fill supplies the corrected colour, and an optional background is mixed in by the
 * matte. The number-format structs hide how samples become table codes. Rows share the table
 * object, so it must be built before rows run in parallel.
 */
#include "jx/key/spectra_keyer_base.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "jx/base/uid_list.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_uids.h"
#include "jx/pixel/sample_math.h"
#include "jx/pixel/sample_mix.h"
#include "jx/processor/row_runner.h"
#include "jx/processor/run_plan.h"

using namespace kojx;
using namespace kojx::key;
using Entry = koJXSpectraTables::CbCrLutEntry;

namespace {

// KeyerVerify accepts just these formats, while CheckRun also lets through 4:4:4:4 formats with
// alpha.
constexpr const _hmwUID* kSpectraFormats[] = {
    &OXELUID_CbYCrYA_24,    &OXELUID_CbYCrY709A_24,    &OXELUID_CbYCrYA_S2_14, &OXELUID_CbYCrY709A_S2_14,
    &OXELUID_CbYCrYA_FLOAT, &OXELUID_CbYCrY709A_FLOAT, &OXELUID_CbYCrY_FLOAT,  &OXELUID_CbYCrY709_FLOAT,
    &OXELUID_CbYCrY_16,     &OXELUID_CbYCrY709_16,     &OXELUID_CbYCrY_S2_14,  &OXELUID_CbYCrY709_S2_14,
};

/// 1 / sqrt(q): the processor's estimate, refined by one Newton step. Its last bits vary between processors.
float ReciprocalSquareRoot(float q) {
  const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(q)));
  // This equals r * (1.5 - 0.5 * q * r * r), which leaves an exact r unchanged: q = 4, r = 0.5
  // gives 0.5. A q of 0 makes the estimate infinite and the result NaN, so callers turn neutral
  // chroma away first.
  return r * -0.5f * (q * r * r - 3.0f);
}

/// A point of the chroma plane, in whatever units a format looks chroma up in.
template <class Value>
struct Chroma {
  Value cb;
  Value cr;
};

/// An interpolated entry: the matte and the corrected codes, 0 to 255.
struct Found {
  float matte;
  float cb;
  float cr;
};

/// Four entries around an integer cell, by fractions of the cell.
Found Bilinear(const Entry* table, int cb, int cr, float cb_fraction, float cr_fraction) {
  // The last cell has no neighbour, so it stands in for its own; without the cap, Cb 255 would
  // read the next row of the table and Cr 255 would read past its end.
  const int cb1 = std::min(cb + 1, 255);
  const int cr1 = std::min(cr + 1, 255);
  const Entry& e00 = table[cr * 256 + cb];
  const Entry& e10 = table[cr * 256 + cb1];
  const Entry& e01 = table[cr1 * 256 + cb];
  const Entry& e11 = table[cr1 * 256 + cb1];
  // The four weights add up to 1. Fractions 0.25 across and 0.5 down give 0.375, 0.125, 0.375 and
  // 0.125.
  const float w00 = (1 - cb_fraction) * (1 - cr_fraction);
  const float w10 = cb_fraction * (1 - cr_fraction);
  const float w01 = (1 - cb_fraction) * cr_fraction;
  const float w11 = cb_fraction * cr_fraction;
  const auto mix = [&](auto member) {
    return float(e00.*member) * w00 + float(e10.*member) * w10 + float(e01.*member) * w01 + float(e11.*member) * w11;
  };
  return {mix(&Entry::matte), mix(&Entry::cb), mix(&Entry::cr)};
}

/// 16-bit codes: the high byte is the cell, the low byte the fraction.
Found Bilinear16(const Entry* table, int cb, int cr) {
  // Code 32832 is 128 * 256 + 64, so it reads cell 128 with fraction 0.25. Codes must lie in
  // 0..65535 to keep the cell inside the table.
  return Bilinear(table, cb >> 8, cr >> 8, float(cb & 0xff) / 256, float(cr & 0xff) / 256);
}

/// A real code's cell and fraction. Codes below 0, and NaN, take cell 0.
struct Split {
  int cell;
  float fraction;
};
Split SplitCode(float code) {
  // Negating the comparison catches NaN, which would otherwise reach the conversion to int.
  if (!(code >= 0)) return {0, 0};
  float whole = 0;
  const float fraction = std::modf(code, &whole);
  // A code above 255 keeps its fraction, which has no effect: 300.25 becomes cell 255 with 0.25,
  // and the neighbour of cell 255 is itself.
  return {int(std::min(whole, 255.0f)), fraction};
}

// Expects a cell in 0..255 and a table of 256 entries, which SetLumaLut guarantees.
float InterpolatedLut(const std::vector<float>& lut, int cell, float fraction) {
  return (1 - fraction) * lut[size_t(cell)] + fraction * lut[size_t(std::min(cell + 1, 255))];
}

// ---- The number formats. Each says how its samples become look-up chroma, how the boost moves that chroma, and how
// a matte and a corrected code are stored.

/// 8-bit samples are the table's own codes.
struct ByteCodes {
  using Sample = uint8_t;
  using Value = int;

  static Chroma<Value> ChromaOf(const Sample* pixel) { return {pixel[0], pixel[2]}; }
  static Chroma<Value> Average(Chroma<Value> a, Chroma<Value> b) {
    return {AverageOfTwo(a.cb, b.cb), AverageOfTwo(a.cr, b.cr)};
  }
  static Chroma<Value> Boost(Chroma<Value> chroma, Sample luma, float amount) {
    // Darkness falls from 1 at luma 16 to about 0 at luma 235, since 0.00456621 is 1/219. Dark
    // pixels are therefore pushed furthest.
    const float factor = Clamp(1 - (float(luma) - 16) * 0.00456621f, 0.0f, 1.0f) * amount;
    // Neutral chroma has no direction to be pushed in, and its zero distance would turn the
    // reciprocal root into NaN.
    if ((chroma.cb == 128 && chroma.cr == 128) || !(factor > 0)) return chroma;
    const float dx = float(chroma.cb - 128), dy = float(chroma.cr - 128);
    const float r = ReciprocalSquareRoot(dx * dx + dy * dy);
    const auto push = [&](Value c, float d) {
      // d * r is one component of the unit vector away from neutral, so the point moves outward by
      // factor * 112 codes; the 0.5 makes the truncation round. With luma 16 and amount 0.5, (158,
      // 168) lies 50 from the centre and moves by 33.6 and 44.8 to (192, 213).
      return TruncSaturate<int>(Clamp(float(c) + 0.5f + factor * 112 * d * r, 0.0f, 255.0f));
    };
    return {push(chroma.cb, dx), push(chroma.cr, dy)};
  }
  // Byte codes hit table cells exactly, so no interpolation is needed.
  static Found Look(const Entry* table, Chroma<Value> chroma) {
    const Entry& entry = table[chroma.cr * 256 + chroma.cb];
    return {entry.matte, float(entry.cb), float(entry.cr)};
  }
  static float Lut(const std::vector<float>& lut, Sample luma) { return lut[luma]; }
  static Sample Matte(float value) { return FromUnit<Sample>(value); }
  static Sample Corrected(float code) { return Sample(code); }
};

/// 16-bit codes on the table's scale, from S2.14 samples (4:2:2) or stored as they are (4:4:4:4).
template <bool kRaw>
struct WordCodes {
  using Sample = std::conditional_t<kRaw, uint16_t, int16_t>;
  using Value = int;

  static Value Code(Sample sample, bool luma) {
    if constexpr (kRaw) {
      return sample;
    } else {
      // Samples under the coded range would give negative codes and so a cell before the start of
      // the table; they are held at 0.
      return std::max(luma ? GetY(sample) : GetCbCr(sample), 0);
    }
  }
  static Chroma<Value> ChromaOf(const Sample* pixel) { return {Code(pixel[0], false), Code(pixel[2], false)}; }
  static Chroma<Value> Average(Chroma<Value> a, Chroma<Value> b) {
    return {AverageOfTwo(a.cb, b.cb), AverageOfTwo(a.cr, b.cr)};
  }
  static Chroma<Value> Boost(Chroma<Value> chroma, Sample luma, float amount) {
    // The byte formula on the 16-bit scale: 4112 gives 1 and 60395 gives about 0. Likewise neutral
    // is 128 * 256 and the reach below is 112 * 256.
    const float factor = Clamp(1 - (float(Code(luma, true)) - 4112) * 1.7767354e-5f, 0.0f, 1.0f) * amount;
    if ((chroma.cb == 32768 && chroma.cr == 32768) || !(factor > 0)) return chroma;
    const float dx = float(chroma.cb - 32768), dy = float(chroma.cr - 32768);
    const float r = ReciprocalSquareRoot(dx * dx + dy * dy);
    const auto push = [&](Value c, float d) {
      return TruncSaturate<int>(Clamp(float(c) + 0.5f + factor * 28672 * d * r, 0.0f, 65535.0f));
    };
    return {push(chroma.cb, dx), push(chroma.cr, dy)};
  }
  static Found Look(const Entry* table, Chroma<Value> chroma) { return Bilinear16(table, chroma.cb, chroma.cr); }
  static float Lut(const std::vector<float>& lut, Sample luma) {
    const int code = Code(luma, true);
    return InterpolatedLut(lut, code >> 8, float(code & 0xff) / 256);
  }
  static Sample Matte(float value) {
    if constexpr (kRaw) {
      return FromUnit<Sample>(value);
    } else {
      // The first clamp keeps the product within int16_t for the rounding, the second limits the
      // matte to 0..1 in S2.14: 0.5 becomes 8192, and 1.2 becomes 16384.
      return Sample(Clamp<int>(RoundSaturate<int16_t>(Clamp(value * 16384, -32768.0f, 32767.0f)), 0, 16384));
    }
  }
  static Sample Corrected(float code) {
    // Undoes the split in Bilinear16: an interpolated 128.5 becomes word 32896.
    const int word = RoundSaturate<uint16_t>(code * 256);
    if constexpr (kRaw) {
      return Sample(word);
    } else {
      return SetCbCr(word);
    }
  }
};

/// Float samples are boosted as they are, then coded with their fractions.
struct FloatCodes {
  using Sample = float;
  using Value = float;

  // Puts chroma -0.5, 0 and 0.5 at codes 16, 128 and 240. Values beyond that range are not clamped
  // here but in SplitCode.
  static float Code(float chroma) { return float(double{chroma + 0.5f} * 224 + 16); }
  static Chroma<Value> ChromaOf(const Sample* pixel) { return {pixel[0], pixel[2]}; }
  static Chroma<Value> Average(Chroma<Value> a, Chroma<Value> b) {
    return {AverageOfTwo(a.cb, b.cb), AverageOfTwo(a.cr, b.cr)};
  }
  static Chroma<Value> Boost(Chroma<Value> chroma, Sample luma, float amount) {
    const float factor = Clamp(1 - luma, 0.0f, 1.0f) * amount;
    if ((chroma.cb == 0 && chroma.cr == 0) || !(factor > 0)) return chroma;
    const float r = ReciprocalSquareRoot(chroma.cb * chroma.cb + chroma.cr * chroma.cr);
    // Lengthens the chroma vector by 0.5 * factor, half the nominal chroma range, as 112 is half
    // of 224 for bytes. The result may leave that range, which SplitCode then bounds.
    return {chroma.cb + chroma.cb * 0.5f * factor * r, chroma.cr + chroma.cr * 0.5f * factor * r};
  }
  static Found Look(const Entry* table, Chroma<Value> chroma) {
    const Split cb = SplitCode(Code(chroma.cb));
    const Split cr = SplitCode(Code(chroma.cr));
    return Bilinear(table, cb.cell, cr.cell, cb.fraction, cr.fraction);
  }
  static float Lut(const std::vector<float>& lut, Sample luma) {
    // Luma 0 and 1 land on codes 16 and 235, the same entries the integer formats use for black
    // and white.
    const Split code = SplitCode(luma * 219 + 16);
    return InterpolatedLut(lut, code.cell, code.fraction);
  }
  static Sample Matte(float value) { return Clamp(value, 0.0f, 1.0f); }
  // The inverse of Code: 128 returns to 0, and 240 to 0.5.
  static Sample Corrected(float code) { return float(double{code - 16} / 224) - 0.5f; }
};

/// What a run reads of its keyer.
struct SpectraSettings {
  koJXSpectraTables* tables;
  const std::vector<float>* lut;  ///< Null unless the LUT is in use.
  bool boost;
  float boost_amount;
  float matte_gain;
};

template <class Codes>
typename Codes::Sample MatteOf(const SpectraSettings& settings, const Entry* table,
                               Chroma<typename Codes::Value> chroma, typename Codes::Sample luma, bool plain) {
  // The boost affects the matte look-up alone. The fill's corrected chroma is looked up without it
  // in ProcessImageYCCA.
  if (!plain && settings.boost) chroma = Codes::Boost(chroma, luma, settings.boost_amount);
  float value = Codes::Look(table, chroma).matte * settings.matte_gain;
  // The luma LUT adds to a matte still below 1, after the gain, and Codes::Matte then limits the
  // sum: 0.6 with gain 1.5 is 0.9, plus 0.3 is 1.2, stored as full.
  if (!plain && settings.lut && value < 1) value += Codes::Lut(*settings.lut, luma);
  return Codes::Matte(value);
}

/// The kernel of one layout, number format and set of luma steps.
template <bool kPlain, class Codes, bool k4444>
void ProcessImageYCCA(const SpectraSettings& shared, const Row& row, const koJXImageHelper& key_source,
                      const koJXImageHelper& fill, const koJXImageHelper* background) {
  using Sample = typename Codes::Sample;
  // In a serial run the first of these calls may build the table, so it comes before the settings
  // are copied.
  const Entry* table = shared.tables->GetCbCrLut();
  // A local copy, with the tables' values as they are now: the samples written could alias what a pointer reads.
  const SpectraSettings settings{shared.tables, shared.lut, shared.tables->m_LumaBoostOn,
                                 shared.tables->m_CurrentLumaBoost, shared.tables->m_MatteGain};
  const Sample* key = key_source.PixelAs<Sample>(row.x, row.y);
  const Sample* front = fill.PixelAs<Sample>(row.x, row.y);
  const Sample* back = background ? background->PixelAs<Sample>(row.x, row.y) : nullptr;
  Sample* out = row.Out<Sample>();
  Sample* alpha = row.OutAlpha<Sample>();
  // Work goes in whole pairs for both layouts; a width of 7 gives 3 pairs and leaves the seventh
  // pixel unwritten.
  const int pairs = row.width / 2;

  for (int pair = 0; pair < pairs; ++pair) {
    if constexpr (k4444) {
      for (int pixel = 2 * pair; pixel < 2 * pair + 2; ++pixel) {
        const ptrdiff_t at = ptrdiff_t{4} * pixel;
        // The matte reads chroma and luma from the key source, the colour below comes from the
        // fill; the two may be different images.
        const Sample matte = MatteOf<Codes>(settings, table, Codes::ChromaOf(key + at), key[at + 1], kPlain);
        const Found corrected = Codes::Look(table, Codes::ChromaOf(front + at));
        const Sample cb = Codes::Corrected(corrected.cb), cr = Codes::Corrected(corrected.cr);
        const Sample y = front[at + 1];
        // Matte 0 keeps the background and full matte the corrected fill. Without a background the
        // fill is stored unmixed, leaving the matte in alpha for later use.
        out[at] = back ? LerpNorm<Sample>(back[at], cb, matte) : cb;
        out[at + 1] = back ? LerpNorm<Sample>(back[at + 1], y, matte) : y;
        out[at + 2] = back ? LerpNorm<Sample>(back[at + 2], cr, matte) : cr;
        out[at + 3] = matte;
        if (alpha) alpha[pixel] = matte;
      }
    } else {
      const ptrdiff_t at = ptrdiff_t{4} * pair;
      const auto own = Codes::ChromaOf(key + at);
      // The second pixel of a pair has no chroma of its own, so it takes the mean of this pair and
      // the next: Cb 100 and 120 give 110. The last pair has no next one and uses its own, which
      // avoids a read past the row.
      const auto between = pair + 1 < pairs ? Codes::Average(own, Codes::ChromaOf(key + at + 4)) : own;
      // Both mattes are worked out before this pair is written, and the next pair's key has been
      // read ahead of its own turn, so an output lying exactly over the key source does not
      // disturb them.
      const Sample matte0 = MatteOf<Codes>(settings, table, own, key[at + 1], kPlain);
      const Sample matte1 = MatteOf<Codes>(settings, table, between, key[at + 3], kPlain);
      const Found corrected = Codes::Look(table, Codes::ChromaOf(front + at));
      const Sample cb = Codes::Corrected(corrected.cb), cr = Codes::Corrected(corrected.cr);
      const Sample y0 = front[at + 1], y1 = front[at + 3];
      if (back) {
        // Chroma belongs to the first pixel of the pair and so follows matte0; only the second
        // luma follows matte1.
        out[at] = LerpNorm<Sample>(back[at], cb, matte0);
        out[at + 1] = LerpNorm<Sample>(back[at + 1], y0, matte0);
        out[at + 2] = LerpNorm<Sample>(back[at + 2], cr, matte0);
        out[at + 3] = LerpNorm<Sample>(back[at + 3], y1, matte1);
      } else {
        out[at] = cb;
        out[at + 1] = y0;
        out[at + 2] = cr;
        out[at + 3] = y1;
      }
      if (alpha) {
        alpha[2 * pair] = matte0;
        alpha[2 * pair + 1] = matte1;
      }
    }
  }
}

}  // namespace

koJXSpectraKeyerBase::~koJXSpectraKeyerBase() {
  // The tables belong to someone else and are merely let go, while the luma LUT was allocated by
  // SetLumaLut and is freed here.
  m_SpectraTables = nullptr;
  delete m_LumaLut;
}

int koJXSpectraKeyerBase::KeyerVerify(IWGImage* output) {
  const int verified = koJXKeyBase::KeyerVerify(output);
  if (verified != oxelSuccess) return verified;
  if (m_ColorModel == oxelColorModelHLS || m_ShowMatte) return oxelFailure;
  if (!Lists(kSpectraFormats, FormatOf(output))) return oxelFailure;
  // A LUT that is switched on must have been supplied, as KeyWith would otherwise pass a null one.
  if (m_UseLumaLut && !m_LumaLut) return oxelFailure;
  return m_SpectraTables ? oxelSuccess : oxelFailure;
}

int koJXSpectraKeyerBase::KeyerPrepareData(const koJXImageHelper& output, const koJXBbox2l& region,
                                           const koJXBbox2l& roi, const koJXVector2l& output_offset) {
  return koJXKeyBase::KeyerPrepareData(output, region, roi, output_offset);
}

int koJXSpectraKeyerBase::SetLumaLut(const std::vector<float>& lut) {
  // The pointer overload reads exactly 256 values, so another size is refused before it is
  // reached.
  if (lut.size() != 256) return oxelFailure;
  return SetLumaLut(lut.data());
}

int koJXSpectraKeyerBase::SetLumaLut(const float* lut) {
  // Allocated on first use and then overwritten in place. The values are copied, so the caller may
  // free its array afterwards; the pointer must give 256 readable floats.
  if (!m_LumaLut) m_LumaLut = new std::vector<float>(256);
  std::copy_n(lut, 256, m_LumaLut->begin());
  return oxelSuccess;
}

int koJXSpectraKeyerBase::CheckRun(const _hmwUID& format) const {
  // The table check comes before the format check, so a run lacking both reports
  // oxelErrInvalidLUT.
  if (!m_SpectraTables || (m_UseLumaLut && !m_LumaLut)) return oxelErrInvalidLUT;
  const bool by_pixel = oxelIsFormatYCCA4444(format) && oxelIsFormatWithAlpha(format);
  return by_pixel || Lists(kSpectraFormats, format) ? oxelErrNone : oxelErrFormatNotSupported;
}

int koJXSpectraKeyerBase::DoEffect(const koJXImageHelper& key_source, const koJXImageHelper& fill,
                                   const koJXImageHelper* background, const koJXImageHelper&, koJXImageHelper& output,
                                   const koJXBbox2l& region, unsigned mode) {
  // This entry point asks for a concurrency of 1, and the unnamed image argument is not used.
  return KeyWith({.concurrency = 1}, key_source, fill, background, output, region, mode);
}

int koJXSpectraKeyerBase::KeyWith(RunSettings settings, const koJXImageHelper& key_source, const koJXImageHelper& fill,
                                  const koJXImageHelper* background, koJXImageHelper& output, const koJXBbox2l& region,
                                  unsigned mode) {
  const _hmwUID format = output.GetFormat();
  const bool by_pixel = oxelIsFormatYCCA4444(format) && oxelIsFormatWithAlpha(format);
  if (CheckRun(format) != oxelErrNone) return oxelFailure;
  if (!key_source.HasPixels() || !fill.HasPixels() || !output.HasPixels()) return oxelFailure;
  // A background without pixels counts as none, so the rows store the unmixed fill.
  if (background && !background->HasPixels()) background = nullptr;

  // The boost amount and the gain stay zero here, as each row fills them in from the tables.
  const SpectraSettings shared{
      .tables = m_SpectraTables, .lut = m_UseLumaLut ? m_LumaLut : nullptr, .boost = m_SpectraTables->m_LumaBoostOn};
  // Decided once for the run, this selects an instance with no per-pixel boost or LUT test.
  const bool plain = !shared.boost && !shared.lut;
  const int sample_size = output.m_HelperChannelSize;

  settings.mode = mode;
  const RowImages images{.region = region, .out = &output};
  // The rows read the inputs through their own views, which the runner does not see: they are tested here.
  const RowImages read{.region = region, .out = &output, .in = &key_source, .in_b = &fill, .mask = background};
  const RowOptions options{
      .order = Order::kAscending,
      .parallel_unless_observed = RunsInParallel(settings, read, {.parallel_unless_observed = true})};
  // The first row of a serial run rebuilds the tables where they wait for it; rows in parallel find them built.
  const bool any_row = region.size.y > 1 || (region.size.y == 1 && !koJXImageHelper::SkipLine(region.offset.y, mode));
  // Building happens here, on the calling thread, since parallel rows would otherwise all enter
  // GetCbCrLut while the table was still waiting to be built.
  if (any_row && RunsInParallel(settings, images, options)) m_SpectraTables->GetCbCrLut();
  const auto run = [&]<bool kPlain, class Codes, bool k4444>() {
    // The template arguments appear in no parameter and cannot be deduced, which is why the calls
    // below spell out operator().
    return WalkRows(settings, images, options, [&](const Row& row) {
      ProcessImageYCCA<kPlain, Codes, k4444>(shared, row, key_source, fill, background);
    });
  };
  const auto by_luma = [&]<class Codes, bool k4444>() {
    return plain ? run.template operator()<true, Codes, k4444>() : run.template operator()<false, Codes, k4444>();
  };
  RunStatus status;
  // Four-byte samples are float and two-byte ones are words, raw in 4:4:4:4 and S2.14 in 4:2:2;
  // other sizes are handled as bytes.
  if (by_pixel) {
    status = sample_size == 4   ? by_luma.template operator()<FloatCodes, true>()
             : sample_size == 2 ? by_luma.template operator()<WordCodes<true>, true>()
                                : by_luma.template operator()<ByteCodes, true>();
  } else {
    status = sample_size == 4   ? by_luma.template operator()<FloatCodes, false>()
             : sample_size == 2 ? by_luma.template operator()<WordCodes<false>, false>()
                                : by_luma.template operator()<ByteCodes, false>();
  }
  return status.error == 0 ? oxelSuccess : oxelFailure;
}
