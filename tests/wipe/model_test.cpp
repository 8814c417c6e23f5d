// The wipes against a model that decides and paints one pixel at a time, straight from the rules, with plain divisions
// and no runs of copies: random patterns, with flat stretches along the rows, random settings and regions, on every
// kind of row.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <type_traits>

#include "jx/image/processing_mode.h"
#include "jx/pixel/pair_layout.h"
#include "jx/wipe/wipe.h"
#include "support/formats.h"
#include "support/runs.h"

namespace jxtest {
namespace {

// Rounds the quotient down, where plain integer division rounds towards zero: the correction takes
// off 1 when there is a remainder and the signs differ, so FloorDiv(-3, 2) is -1 - 1 = -2.
int64_t FloorDiv(int64_t n, int64_t d) { return n / d - ((n % d != 0) && ((n < 0) != (d < 0))); }

/// The mixes of a sample towards another by a weight of 16 fractional bits.
template <class T>
T MixOne(T from, T to, int64_t weight) {
  // Compare tests floats for exact equality, so the order of these operations matters: another
  // arrangement of the same formula may round to a different last bit.
  if constexpr (std::is_same_v<T, float>) {
    const float t = static_cast<float>(weight) * 0x1p-16f;
    const float difference = to - from;
    const float step = difference * t;
    return from + step;
  } else {
    // The difference is widened before the multiplication and the quotient rounds down. From 10 to
    // 7 at weight 32768, -98304 / 65536 is -1.5, which becomes -2 and gives 8; rounding towards
    // zero would give 9. Weight 65536 lands exactly on `to`.
    return static_cast<T>(from + FloorDiv((int64_t{to} - from) * weight, 65536));
  }
}

// The same mix as a sum of two weighted terms. It rounds differently from MixOne in float: weight
// 65536 gives a finite `to` exactly here, while from + (to - from) may miss it by a rounding step.
float MixTwo(float from, float to, int64_t weight) {
  const float t = static_cast<float>(weight) * 0x1p-16f;
  const float near = to * t;
  const float far = from * (1.0f - t);
  return near + far;
}

// One set of thresholds on the pattern's values. Below `start` a pixel shows the first image, from
// `end` on the second, and between them a cross-fade or the border. Read fills the fields by
// position, so their order must match its list.
struct ModelZone {
  int64_t start, border_start, center, border_end, end, width, ramp_in, ramp_out, soft, step;
};

/// What the model needs of a run that the wipe has made: its thresholds and colours.
template <class T>
struct Settings {
  // Indexed by the second value that Decide returns. Entry 1 comes into play only with an
  // alternate raster.
  ModelZone zones[2];
  bool alternate, border, blend, soft, two_terms;
  // The colours lie in the sample order of the format, since Border indexes them with the same
  // positions as the image. `alpha` has one entry for each pixel of a pair.
  T color[4], blend_color[4], alpha[2];
  // Written by Border, which is why the settings are passed as non-const. After the last pixel it
  // holds the last blended colour, which SameBlended compares with the wipe's own.
  T blended[4];
};

// The samples of one RGBA pixel, or of a pair of pixels that share their chroma. The alpha
// pointers then lead to two values, one for each pixel of the pair.
template <class T>
struct Pixel {
  const T* first;  ///< Black for an absent image.
  const T* second;
  const T* first_alpha;  ///< Zeros for an absent image.
  const T* second_alpha;
  T* out;
  T* out_alpha;  ///< Null without an alpha plane.
};

// Picks the formula the format calls for. Integer samples take MixOne whatever `two_terms` says.
template <class T>
T Mix(const Settings<T>& s, T from, T to, int64_t weight) {
  if constexpr (std::is_same_v<T, float>) {
    if (s.two_terms) return MixTwo(from, to, weight);
  }
  return MixOne(from, to, weight);
}

/// One pixel in the band with a border: the samples at `positions` and the alpha at `index`.
template <class T>
void Border(Settings<T>& s, const ModelZone& z, int64_t v, const Pixel<T>& p, const std::vector<int>& positions,
            int index) {
  const T* c = s.color;
  if (s.blend) {
    // The border colour runs from the blend colour at the start of the band to the main colour
    // towards its end. With a band from 1000 to 3000, value 1500 gives 0.25 · 65536 = 16384.
    // Callers pass only values inside the band, so the divisor is above zero.
    const auto w0 =
        static_cast<int64_t>(static_cast<double>(v - z.start) / static_cast<double>(z.end - z.start) * 65536);
    for (int i = 0; i < 4; ++i) s.blended[i] = MixOne(s.blend_color[i], s.color[i], w0);
    c = s.blended;
  }
  const T ac = s.alpha[index];
  // Without the soft form the band has three stretches: the first image fades into the colour, the
  // colour stands alone, and the colour fades into the second image.
  if (!s.soft) {
    // Both tests are needed: from the centre on, a value can no longer belong to the fade from the
    // first image, even if the border starts later.
    if (v < z.center && v < z.border_start) {
      const int64_t w = ((v - z.start) * 65536) / z.ramp_in;
      for (int q : positions) p.out[q] = Mix(s, p.first[q], c[q], w);
      if (p.out_alpha && p.first_alpha) p.out_alpha[index] = Mix(s, p.first_alpha[index], ac, w);
    } else if (v < z.center || v < z.border_end) {
      for (int q : positions) p.out[q] = c[q];
      if (p.out_alpha) p.out_alpha[index] = ac;
    } else {
      const int64_t w = ((v - z.border_end) * 65536) / z.ramp_out;
      for (int q : positions) p.out[q] = Mix(s, c[q], p.second[q], w);
      if (p.out_alpha && p.second_alpha) p.out_alpha[index] = Mix(s, ac, p.second_alpha[index], w);
    }
    return;
  }
  // F is the distance from the nearer end of the band in soft widths, and the lesser of F and P,
  // clamped to 0..1, is the colour's weight. With a band from 0 to 1500, centre 750 and soft width
  // 1000, value 700 gives F = 0.7, P = (1.5 - 0.7) · 0.7 = 0.56 and a weight of 36700.
  const double S = static_cast<double>(z.soft);
  const double F = v < z.center ? static_cast<double>(v - z.start) / S : static_cast<double>(z.end - v) / S;
  const double P = (static_cast<double>(z.end - z.start) / S - F) * F;
  double W = P < F ? P : F;
  W = W <= 0 ? 0 : W >= 1 ? 1 : W;
  const double product = W * 65536;
  // With a soft width of zero, a value on the band's start makes F 0/0. That NaN passes through
  // the comparisons above, and converting it to an integer would be undefined, so it counts as
  // weight 0.
  const int64_t wb = std::isnan(product) ? 0 : static_cast<int64_t>(product);
  // Half the width of the stretch around the centre where both images show. For start 0, soft
  // width 1000 and centre 750 it is 250, so they mix from 500 to 1000. When it is negative the
  // first two branches cover every value and the images never mix.
  const int64_t g = z.start + z.soft - z.center;
  if (v < z.center - g) {
    for (int q : positions) p.out[q] = Mix(s, p.first[q], c[q], wb);
    if (p.out_alpha && p.first_alpha) p.out_alpha[index] = Mix(s, p.first_alpha[index], ac, wb);
  } else if (v > z.center + g) {
    for (int q : positions) p.out[q] = Mix(s, p.second[q], c[q], wb);
    if (p.out_alpha && p.second_alpha) p.out_alpha[index] = Mix(s, p.second_alpha[index], ac, wb);
  } else {
    // The weight of the first image, falling from 65536 at center - g to 0 at center + g: with
    // centre 750 and g 250, value 625 gives 0.75 · 65536 = 49152. When g is 0 only the centre
    // itself gets here, and it takes the second image instead of dividing by zero.
    const int64_t wa =
        g == 0
            ? 0
            : static_cast<int64_t>(65536 * (1 - static_cast<double>(v - (z.center - g)) / static_cast<double>(2 * g)));
    // The images are mixed first and the colour is laid over the result. Both steps round, so
    // swapping them could change the samples.
    for (int q : positions) p.out[q] = Mix(s, Mix(s, p.second[q], p.first[q], wa), c[q], wb);
    if (p.out_alpha && p.first_alpha && p.second_alpha) {
      p.out_alpha[index] = Mix(s, Mix(s, p.second_alpha[index], p.first_alpha[index], wa), ac, wb);
    }
  }
}

/// The value and thresholds that pixel k of a row decides by.
template <class T>
std::pair<int64_t, int> Decide(const Settings<T>& s, const uint16_t* main, const uint16_t* alt, int k, int width,
                               bool left_column, bool right_column) {
  const int64_t value = main[k];
  // Without an alternate raster, flatness plays no part and zone 0 serves every pixel.
  if (!s.alternate) return {value, 0};
  // A pixel is flat when it equals a neighbour in its row. A neighbour just outside the region
  // counts too, but only if the frame has that column; the flags keep the reads at k - 1 and k + 1
  // inside the line.
  const bool flat =
      ((k > 0 || left_column) && main[k - 1] == main[k]) || ((k < width - 1 || right_column) && main[k + 1] == main[k]);
  const int64_t other = alt[k];
  // The main value is judged by zone 1 if flat and zone 0 if not; the alternate value takes the
  // opposite zone.
  const ModelZone& u = s.zones[flat ? 1 : 0];
  const ModelZone& w = s.zones[flat ? 0 : 1];
  // The alternate value wins if it lies further along its band, measured in steps from the centre.
  // The division is avoided by multiplying crosswise: 100 past the centre at step 2 against 80 at
  // step 1 compares 100 · 1 < 80 · 2, that is 50 steps against 80, and swaps. The first two tests
  // rule out a main value past its band and an alternate one before its own.
  const bool swap = value <= u.end && other >= w.start && (value - u.center) * w.step < (other - w.center) * u.step;
  // The zone must follow the value chosen: a swap turns the flat pixel's zone 1 into 0 and the
  // other's 0 into 1.
  return {swap ? other : value, flat != swap ? 1 : 0};
}

/// The band's cross-fade weight of the second image.
uint64_t Weight(const ModelZone& z, int64_t v) { return (static_cast<uint64_t>(v - z.start) << 16) / z.width; }

/// What a wipe has set up for its run, read back.
template <class Effect>
struct Opened : Effect {
  using Effect::Effect;
  // T must be the sample type of the format, because the colours are copied as raw bytes. Call it
  // after the run, as ModelAndCompare does, so that the thresholds are those the wipe used.
  template <class T>
  Settings<T> Read(bool two_terms) const {
    Settings<T> s;
    for (int i = 0; i < 2; ++i) {
      s.zones[i] = {this->m_bandStart[i], this->m_borderStart[i], this->m_bandCenter[i], this->m_borderEnd[i],
                    this->m_bandEnd[i],   this->m_bandWidth[i],   this->m_rampIn[i],     this->m_rampOut[i],
                    this->m_softWidth[i], this->m_diagonalStep[i]};
    }
    s.alternate = this->m_altRaster != nullptr;
    s.border = this->m_hasBorder != 0;
    s.blend = this->m_doBorderBlend != 0;
    // The soft form of the border needs both flags; with either one clear, Border takes its
    // three-stretch form.
    s.soft = this->m_softnessGreaterThanBorder != 0 && this->m_softnessExceedsBorder != 0;
    s.two_terms = two_terms;
    std::memcpy(s.color, this->m_colorPixel, sizeof(s.color));
    std::memcpy(s.blend_color, this->m_blendColorPixel, sizeof(s.blend_color));
    std::memcpy(s.alpha, this->m_alphaPixel, sizeof(s.alpha));
    // If no pixel falls in the band, Border never writes this, and SameBlended then expects zeros
    // from the wipe as well.
    std::memset(s.blended, 0, sizeof(s.blended));
    return s;
  }
  template <class T>
  bool SameBlended(const Settings<T>& s) const {
    // Compares bytes, so for float samples even 0.0 and -0.0 count as different.
    return std::memcmp(s.blended, this->m_blendedPixel, sizeof(s.blended)) == 0;
  }
};

// `sample_size`, in bytes, selects the type that Check runs with, `pairs` selects ModelPairs over
// ModelRgba, and `two_terms` sends the float mixes to MixTwo.
struct Case {
  const _hmwUID* format;
  int sample_size;
  bool pairs;
  bool two_terms;
};

std::string Describe(const Frame& f, int x, int y, int i) {
  std::ostringstream text;
  text << "(" << x << ", " << y << ") sample " << i << " of " << f.Width() << "x" << f.Height();
  return text.str();
}

// Paints the region of `model` for formats with four samples to a pixel. Whatever it skips keeps
// the noise that the wipe's output also started from, so a stray write by the wipe inside the
// region shows up in Compare.
template <class T>
void ModelRgba(Settings<T>& s, const Frame* first, const Frame* second, Frame& model, const WipePattern& pattern,
               const koJXBbox2l& region, unsigned mode, bool source_is_second) {
  static const T kBlack[4] = {};
  const std::vector<int> all = {0, 1, 2, 3};
  for (int y = region.offset.y; y < region.offset.y + region.size.y; ++y) {
    // Bit 0x100 skips the even rows and 0x200 the odd ones, counted from the top of the frame, not
    // of the region.
    if (((mode & 0x100) && y % 2 == 0) || ((mode & 0x200) && y % 2 == 1)) continue;
    // The pointer starts at the region's first column, so index -1 in Decide is the column to its
    // left.
    const uint16_t* main = const_cast<Raster16&>(pattern.m_raster).GetLine(y) + region.offset.x;
    const uint16_t* alt =
        s.alternate ? const_cast<Raster16&>(pattern.m_altRaster).GetLine(y) + region.offset.x : nullptr;
    for (int k = 0; k < region.size.x; ++k) {
      const int x = region.offset.x + k;
      const T* a = first ? first->At<T>(x, y) : kBlack;
      const T* b = second ? second->At<T>(x, y) : kBlack;
      const auto [v, zi] =
          Decide(s, main, alt, k, region.size.x, region.offset.x > 0, region.offset.x + region.size.x < model.Width());
      const ModelZone& z = s.zones[zi];
      T work[4];
      // The start belongs to the band and the end does not. If the two coincide, every value takes
      // one of these two branches and the divisions by band widths are never reached.
      if (v < z.start) {
        std::copy(a, a + 4, work);
      } else if (v >= z.end) {
        std::copy(b, b + 4, work);
      } else if (s.border) {
        // Alpha is the fourth sample here and is mixed with the others through `all`, so the
        // pointers to a separate plane stay null.
        Border<T>(s, z, v, {a, b, nullptr, nullptr, work, nullptr}, all, 0);
      } else {
        const auto w = static_cast<int64_t>(Weight(z, v));
        for (int i = 0; i < 4; ++i) work[i] = MixOne(a[i], b[i], w);
      }
      // Bits 0 to 3 of the mode choose the samples the wipe may change: mode 0x5 writes samples 0
      // and 2 and passes 1 and 3 through. They come from the first image, or from the second when
      // that is the only input, never from the black that replaces an absent one.
      const T* pass = source_is_second ? b : a;
      T* out = model.At<T>(x, y);
      for (int i = 0; i < 4; ++i) out[i] = (mode >> i & 1) ? work[i] : pass[i];
    }
  }
}

// Paints pairs of pixels that share their chroma. Of the mode it heeds just the row bits, which is
// why RandomControls sets all four sample bits for these formats.
template <class T>
void ModelPairs(Settings<T>& s, const Frame* first, const Frame* second, Frame& model, const WipePattern& pattern,
                const koJXBbox2l& region, unsigned mode, bool chroma_first) {
  const int y0 = chroma_first ? 1 : 0, cb = chroma_first ? 0 : 1, cr = chroma_first ? 2 : 3, y1 = chroma_first ? 3 : 2;
  T black[4];
  // Zeros would not be black here: an absent image has the format's black luma and neutral chroma,
  // while its alpha is zero.
  black[y0] = black[y1] = koJXFormat<T>::kLumaBlack;
  black[cb] = black[cr] = koJXFormat<T>::kNeutralChroma;
  static const T kZeros[2] = {};
  // The first pixel of a pair decides the shared chroma along with its own luma; the second
  // decides only its luma. Where an edge falls inside a pair, the chroma goes with the first
  // pixel.
  const std::vector<int> first_samples = {y0, cb, cr}, second_samples = {y1};
  const bool has_alpha = model.HasAlphaPlane();
  for (int y = region.offset.y; y < region.offset.y + region.size.y; ++y) {
    if (((mode & 0x100) && y % 2 == 0) || ((mode & 0x200) && y % 2 == 1)) continue;
    const uint16_t* main = const_cast<Raster16&>(pattern.m_raster).GetLine(y) + region.offset.x;
    const uint16_t* alt =
        s.alternate ? const_cast<Raster16&>(pattern.m_altRaster).GetLine(y) + region.offset.x : nullptr;
    // An odd pixel at the end of the region is left as it was. Compare still visits it, so the
    // wipe must leave it alone too.
    for (int k = 0; k + 1 < region.size.x; k += 2) {
      const int x = region.offset.x + k;
      const bool left = region.offset.x > 0, right = region.offset.x + region.size.x < model.Width();
      const std::pair<int64_t, int> choices[2] = {Decide(s, main, alt, k, region.size.x, left, right),
                                                  Decide(s, main, alt, k + 1, region.size.x, left, right)};
      const Pixel<T> p = {first ? first->At<T>(x, y) : black,
                          second ? second->At<T>(x, y) : black,
                          first ? (has_alpha ? first->AlphaAt<T>(x, y) : nullptr) : kZeros,
                          second ? (has_alpha ? second->AlphaAt<T>(x, y) : nullptr) : kZeros,
                          model.At<T>(x, y),
                          has_alpha ? model.AlphaAt<T>(x, y) : nullptr};
      for (int index = 0; index < 2; ++index) {
        const auto [v, zi] = choices[index];
        const ModelZone& z = s.zones[zi];
        const std::vector<int>& samples = index == 0 ? first_samples : second_samples;
        const auto show = [&](const T* pair, const T* alpha) {
          for (int q : samples) p.out[q] = pair[q];
          if (p.out_alpha && alpha) p.out_alpha[index] = alpha[index];
        };
        if (v < z.start) {
          show(p.first, p.first_alpha);
        } else if (v >= z.end) {
          show(p.second, p.second_alpha);
        } else if (s.border) {
          Border<T>(s, z, v, p, samples, index);
        } else {
          const auto w = static_cast<int64_t>(Weight(z, v));
          // Mix, unlike the direct MixOne in ModelRgba, because some pair formats use the two-term
          // formula.
          for (int q : samples) p.out[q] = Mix(s, p.first[q], p.second[q], w);
          if (p.out_alpha && p.first_alpha && p.second_alpha) {
            p.out_alpha[index] = Mix(s, p.first_alpha[index], p.second_alpha[index], w);
          }
        }
      }
    }
  }
}

/// A pattern around the band that `time` puts, with flat stretches: noise, or the greater of two ramps, one across and
/// one up, and the lesser in the alternate raster, as a corner has them.
std::unique_ptr<WipePattern> RandomPattern(std::mt19937& random, int width, int height, double time, bool alternate) {
  // The alternate raster has to be opened before the loops below write to it.
  auto pattern = std::make_unique<WipePattern>(width, height);
  if (alternate) pattern->OpenAlt();
  std::uniform_real_distribution<double> unit(0, 1);
  const double center = time * 65536, spread = 2000 + 20000 * unit(random);
  if (unit(random) < 0.5) {
    const double across = 65535.0 / width * (0.2 + 2 * unit(random)), up = 65535.0 / height * unit(random);
    const double offset = center - 0.5 * (across * width + up * height) * unit(random);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double first = std::clamp(offset + across * x, 0.0, 65535.0);
        // The second ramp is constant along a row, so wherever it is the greater the main raster
        // has a flat stretch. About one pixel in twenty jumps by `spread` and breaks it.
        const double second = std::clamp(offset + up * y + spread * (unit(random) < 0.05), 0.0, 65535.0);
        pattern->m_raster.GetLine(y)[x] = uint16_t(std::max(first, second));
        if (alternate) pattern->m_altRaster.GetLine(y)[x] = uint16_t(std::min(first, second));
      }
    }
  } else {
    const auto fill = [&](Raster16& raster) {
      for (int y = 0; y < height; ++y) {
        uint16_t* line = raster.GetLine(y);
        for (int x = 0; x < width; ++x) {
          // About a third of the pixels repeat their left neighbour, which gives Decide flat
          // pixels in the noise as well.
          if (x > 0 && unit(random) < 0.35) {
            line[x] = line[x - 1];
          } else {
            // Clamped before the conversion, since a double outside the range of uint16_t has no
            // defined result.
            line[x] = uint16_t(std::clamp(center + spread * (2 * unit(random) - 1), 0.0, 65535.0));
          }
        }
      }
    };
    fill(pattern->m_raster);
    if (alternate) fill(pattern->m_altRaster);
  }
  std::uniform_real_distribution<double> scale(0.3, 3);
  pattern->m_borderScale = scale(random);
  pattern->m_altBorderScale = scale(random);
  return pattern;
}

// Requires exact equality inside the region, in the skipped rows too. `failures` counts every
// mismatch, but only the first five are reported; the caller owns the count, so the three wipes of
// a seed share that allowance.
template <class T>
void Compare(const Frame& out, const Frame& model, const koJXBbox2l& region, int& failures) {
  const bool pairs = out.SamplesPerPixel() == 2;
  for (int y = region.offset.y; y < region.offset.y + region.size.y; ++y) {
    for (int x = region.offset.x; x < region.offset.x + region.size.x; ++x) {
      const int count = pairs ? 2 : 4;
      const T* got = out.At<T>(x, y);
      const T* want = model.At<T>(x, y);
      for (int i = 0; i < count; ++i) {
        if (got[i] != want[i] && failures++ < 5) {
          ADD_FAILURE() << Describe(out, x, y, i) << ": " << double(got[i]) << " not " << double(want[i]);
        }
      }
      // Index -1 in the message stands for the alpha plane.
      if (out.HasAlphaPlane() && *out.AlphaAt<T>(x, y) != *model.AlphaAt<T>(x, y) && failures++ < 5) {
        ADD_FAILURE() << Describe(out, x, y, -1) << " alpha: " << double(*out.AlphaAt<T>(x, y)) << " not "
                      << double(*model.AlphaAt<T>(x, y));
      }
    }
  }
}

struct Controls {
  double time, border, softness;
  int proportional, blend, soft;
  koJXColor color, blend_color;
  koJXBbox2l region;
  unsigned mode;
};

// Draws from the caller's generator, so adding or reordering a draw changes the case that a seed
// stands for, including the pattern made after it.
Controls RandomControls(std::mt19937& random, int width, int height, bool pairs) {
  std::uniform_real_distribution<double> unit(0, 1);
  Controls c;
  c.time = unit(random);
  // Zero is listed twice so that two cases in five, on average, have no border and test the plain
  // cross-fade.
  const double borders[] = {0, 0, 0.01, 0.05, 0.2};
  c.border = borders[random() % 5];
  c.softness = unit(random) < 0.2 ? 0 : unit(random) * 0.5;
  c.proportional = unit(random) < 0.75;
  c.blend = unit(random) < 0.5;
  c.soft = unit(random) < 0.6;
  c.color = koJXColor(unit(random), unit(random), unit(random), unit(random));
  c.blend_color = koJXColor(unit(random), unit(random), unit(random), unit(random));
  int x0 = int(random() % 6), x1 = width - int(random() % 6);
  if (pairs) {
    // Pairs must start on an even column, and a region that stops short of the right edge gets an
    // even width: for width 20, columns 3 to 17 become 2 to 16. One that reaches the edge keeps
    // its width, odd or not.
    x0 &= ~1;
    if (x1 < width) x1 = x0 + ((x1 - x0) & ~1);
  }
  const int y0 = int(random() % 2), y1 = height - int(random() % 2);
  c.region = {x0, y0, x1 - x0, y1 - y0};
  const unsigned skips[] = {0, 0, 0x100, 0x200};
  // Other formats get a sample mask from 1 to 15, so at least one sample is always written.
  c.mode = (pairs ? 0xFu : 1 + unsigned(random() % 15)) | skips[random() % 4];
  return c;
}

// The pattern is handed over by pointer, so it must outlive the run; Check holds it until after
// the comparison.
template <class Effect>
void Apply(Effect& wipe, const Controls& c, WipePattern& pattern) {
  wipe.SetPattern(&pattern);
  wipe.SetTime(c.time);
  wipe.SetControl(c.border, c.softness);
  wipe.SetProportional(c.proportional);
  wipe.SetDoBorderBlend(c.blend);
  wipe.SetSoftnessGreaterThanBorder(c.soft);
  wipe.SetColor(c.color);
  wipe.SetBlendColor(c.blend_color);
  wipe.SetROI(c.region);
  // With the same offset for output and region, a pixel keeps its coordinates, and Compare can
  // read both frames at the same x and y.
  wipe.SetOutputOffset(c.region.offset);
  wipe.SetProcessingMode(c.mode);
}

/// Not inlined: inlined into Check, GCC mistakes which of the two effects it reads and warns of reads out of bounds.
template <class T, class Effect>
[[gnu::noinline]] void ModelAndCompare(const Case& kind, const Effect& wipe, const Frame* first, const Frame* second,
                                       bool source_is_second, const Controls& c, const WipePattern& pattern,
                                       Frame& model, int& failures) {
  Settings<T> s = wipe.template Read<T>(kind.two_terms);
  if (kind.pairs) {
    ModelPairs(s, first, second, model, pattern, c.region, c.mode, kojx::PairLayoutOf(*kind.format).y0 == 1);
  } else {
    ModelRgba(s, first, second, model, pattern, c.region, c.mode, source_is_second);
  }
  Compare<T>(wipe.output, model, c.region, failures);
  // Without both a border and blending, Border never mixes a colour, so there is nothing to
  // compare.
  if (s.blend && s.border) {
    EXPECT_TRUE(wipe.SameBlended(s)) << "the last blended border colour";
  }
}

/// Random frames, pattern and controls from `seed`, for wipe `which`: 0 the two-input one, 1 the one-input one with
/// its input as the first image, 2 with it as the second.
template <class T>
void Check(const Case& kind, int which, uint32_t seed, int& failures) {
  std::mt19937 random(seed);
  const int width = 13 + int(random() % 90), height = 2 + int(random() % 4);
  const Controls c = RandomControls(random, width, height, kind.pairs);
  auto pattern = RandomPattern(random, width, height, c.time, random() % 2 == 0);
  // Multiplying the seed by 3 keeps the noise of the three frames distinct, from each other and
  // from those of other seeds.
  const Frame a = Frame::Noise(*kind.format, width, height, seed * 3 + 1);
  const Frame b = Frame::Noise(*kind.format, width, height, seed * 3 + 2);
  Frame model = Frame::Noise(*kind.format, width, height, seed * 3 + 3);
  if (which == 0) {
    Opened<TwoInputRun<koJXWipeImg2>> wipe(a, b, c.mode);
    // The output starts with the same noise as the model, so untouched pixels agree. It is
    // connected again because the frame was replaced after the wipe was constructed.
    wipe.output = model;
    Connect(wipe, wipe.a, wipe.b, wipe.output);
    Apply(wipe, c, *pattern);
    wipe.Run();
    ModelAndCompare<T>(kind, wipe, &a, &b, false, c, *pattern, model, failures);
  } else {
    Opened<OneInputRun<koJXWipeImg>> wipe(a, c.mode);
    wipe.output = model;
    Connect(wipe, wipe.input, wipe.output);
    wipe.SetDirection(which == 1);
    Apply(wipe, c, *pattern);
    wipe.Run();
    // The image that the wipe lacks is passed as null, which the model replaces with black. The
    // last flag makes masked samples come from the one input, whichever role it plays.
    ModelAndCompare<T>(kind, wipe, which == 1 ? &a : nullptr, which == 1 ? nullptr : &a, which != 1, c, *pattern, model,
                       failures);
  }
}

TEST(WipeModel, EveryRowAgreesWithAPixelByPixelModel) {
  const Case cases[] = {
      {&OXELUID_RGBA_RAW_32, 1, false, false},  {&OXELUID_RGBA_S2_14, 2, false, false},
      {&OXELUID_RGBA_FLOAT, 4, false, false},   {&OXELUID_YCC_422_16, 1, true, false},
      {&OXELUID_YCCA_24, 1, true, false},       {&OXELUID_CbYCrY_16, 1, true, false},
      {&OXELUID_CbYCrYA_24, 1, true, false},    {&OXELUID_CbYCrY_S2_14, 2, true, false},
      {&OXELUID_CbYCrYA_S2_14, 2, true, false}, {&OXELUID_CbYCrY_FLOAT, 4, true, false},
      {&OXELUID_CbYCrYA_FLOAT, 4, true, true},  {&OXELUID_CbYCrY709A_FLOAT, 4, true, true},
  };
  for (const Case& kind : cases) {
    SCOPED_TRACE(FormatName(*kind.format));
    int failures = 0;
    // Stops at the first seed that fails, after trying all three wipes on it, then goes on to the
    // next format with a fresh count.
    for (uint32_t seed = 1; seed <= 300 && failures == 0; ++seed) {
      for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", effect " << which);
        if (kind.sample_size == 1) Check<uint8_t>(kind, which, seed, failures);
        if (kind.sample_size == 2) Check<int16_t>(kind, which, seed, failures);
        if (kind.sample_size == 4) Check<float>(kind, which, seed, failures);
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
