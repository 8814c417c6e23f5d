#include "jx/stylise/film_grain.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "jx/base/globals.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/maths/random.h"
#include "stylise/film_grain_avx2.h"
#include "stylise/film_grain_sse2.h"
#include "stylise/frame_access.h"
#include "stylise/stylise_call.h"

namespace ZarnVexor {

namespace {

// One step of the grain's shift register: the state moves up a bit, and bits 31, 29, 25 and 24 feed the new bit 0.
constexpr uint32_t StepRegister(uint32_t state) {
  return state << 1 | ((state >> 31 ^ state >> 29 ^ state >> 25 ^ state >> 24) & 1);
}

// The register is linear over GF(2), so a number of steps is a 32 by 32 bit matrix: column k is where bit k goes.
// Rows of the noise start `width` steps apart, and the matrix for that many steps takes each there at once.
struct RegisterMap {
  std::array<uint32_t, 32> columns;

  static RegisterMap OneStep() {
    RegisterMap map;
    for (int k = 0; k < 32; ++k) map.columns[k] = StepRegister(uint32_t{1} << k);
    return map;
  }
  static RegisterMap Identity() {
    RegisterMap map;
    for (int k = 0; k < 32; ++k) map.columns[k] = uint32_t{1} << k;
    return map;
  }

  uint32_t operator()(uint32_t state) const {
    uint32_t result = 0;
    for (int k = 0; k < 32; ++k) {
      if (state >> k & 1) result ^= columns[k];
    }
    return result;
  }
  // This map after `first`.
  RegisterMap After(const RegisterMap& first) const {
    RegisterMap map;
    for (int k = 0; k < 32; ++k) map.columns[k] = (*this)(first.columns[k]);
    return map;
  }

  static RegisterMap Steps(uint64_t count) {
    RegisterMap result = Identity(), power = OneStep();
    for (; count != 0; count >>= 1) {
      if (count & 1) result = power.After(result);
      power = power.After(power);
    }
    return result;
  }
};

// A map taken a byte of the state at a time: each table holds what the 256 values of its byte go to, so that a state
// takes four look-ups instead of a test of each of its 32 bits.
struct ByteTables {
  std::array<std::array<uint32_t, 256>, 4> tables;

  explicit ByteTables(const RegisterMap& map) {
    for (int b = 0; b < 4; ++b) {
      std::array<uint32_t, 256>& table = tables[b];
      table[0] = 0;
      // Each value is the one without its lowest set bit, and that bit's column.
      for (unsigned v = 1; v < 256; ++v) table[v] = table[v & (v - 1)] ^ map.columns[8 * b + std::countr_zero(v)];
    }
  }

  uint32_t operator()(uint32_t state) const {
    return tables[0][state & 0xFF] ^ tables[1][state >> 8 & 0xFF] ^ tables[2][state >> 16 & 0xFF] ^
           tables[3][state >> 24];
  }
};

using Registers = std::array<uint32_t, 4>;

// Steps the four registers once, and sums their low bytes into one sample of -128 to 127.
inline int32_t NextSample(Registers& registers) {
  int32_t sum = 0;
  for (uint32_t& state : registers) {
    state = StepRegister(state);
    sum += int32_t(state & 0xFF);
  }
  return (sum - 512) >> 2;
}

// 24 steps of a register at once. The new bit of each of the first 25 steps comes from bits 24 and above of the
// state before it, which are all bits of the first state; the low byte after step n (1 to 24) is then the new state
// shifted down by 24 - n.
constexpr uint32_t Step24(uint32_t state) {
  return state << 24 | ((state >> 8 ^ state >> 6 ^ state >> 2 ^ state >> 1) & 0xFFFFFF);
}

// The samples of eight pixels, three each, as NextSample gives them one after another.
inline void NextSamples24(Registers& registers, int32_t (&samples)[24]) {
  for (uint32_t& state : registers) state = Step24(state);
  for (int n = 0; n < 24; ++n) {
    const int shift = 23 - n;
    int32_t sum = 0;
    for (const uint32_t state : registers) sum += int32_t(state >> shift & 0xFF);
    samples[n] = (sum - 512) >> 2;
  }
}

struct Planes {
  kojx::AlignedBuffer<int32_t> green, red, blue;
};

}  // namespace

int FilmGrain(IWGImage2* src, CommonInfo& common, FilmGrainInfo& info, IWGImage2* dst) {
  std::array<unsigned char*, 2> bases;
  if (const int code = kojx::stylise::CheckImages(common, std::array{src, dst}, bases)) return code;
  const int width = common.width, height = common.height;
  if (width == 0 || height == 0) return kResultOk;

  const uint32_t seed = 2 * uint32_t(common.frameNumber) + (info.perField && common.fieldIndex ? 1 : 0);
  CXNRandom<double> random;
  random.SetXorshift32Seed(seed);

  std::array<double, 256> response;
  const double strength = info.amount / 100;
  for (int i = 0; i < 256; ++i) {
    const double kept = (i < 128 ? info.shadows : info.highlights) / 100;
    response[i] =
        ((1 - std::sin(2 * (i * 0.00390625) * std::numbers::pi + std::numbers::pi / 2)) * ((1 - kept) * 0.5) + kept) *
        strength;
  }

  double shape = 2.0;
  if (common.pixelAspect != 0 && height != 0) shape = double(width) / height / common.pixelAspect;
  if (!(shape > 0) || !std::isfinite(shape)) shape = 2.0;
  const double size = info.size >= 1 ? info.size : 1.0;
  const bool stretched = size != 1;
  const double step_y = 5 * shape / ((size - 1) + 5 * shape), step_x = 5 / (5 + (size - 1));
  const int64_t noise_rows = kojx::TruncSaturate<int32_t>(step_y * (height - 1)) + int64_t{2};

  kojx::AlignedBuffer<Registers> row_seeds(noise_rows);
  if (!row_seeds) return kResultNoMemory;
  Registers registers;
  for (uint32_t& state : registers) state = random.GetBits31();
  const ByteTables next_row(RegisterMap::Steps(uint64_t(width)));
  for (Registers& row : row_seeds) {
    row = registers;
    for (uint32_t& state : registers) state = next_row(state);
  }

  // Where each column reads the noise across: the sample at or left of it, the next within the row, and the weight.
  kojx::AlignedBuffer<int32_t> lefts(width), nexts(width);
  kojx::AlignedBuffer<double> weights(width);
  if (!lefts || !nexts || !weights) return kResultNoMemory;
  for (int x = 0; x < width; ++x) {
    const double fx = x * step_x;
    const int i = kojx::TruncSaturate<int32_t>(fx);
    lefts[x] = i;
    nexts[x] = i + 1 < width ? i + 1 : width - 1;
    weights[x] = fx - i;
  }

  // With stretched grain each plane keeps its rows already interpolated across, so that a frame row only blends two
  // of them; the interpolation across depends on the column alone.
  Planes planes;
  if (!planes.green.Allocate(noise_rows, width) || !planes.red.Allocate(noise_rows, width) ||
      !planes.blue.Allocate(noise_rows, width)) {
    return kResultNoMemory;
  }
  const double color = info.color / 100;
  // Eight pixels at a time need every sum of the noise to be a number: a NaN truncates to 0 one at a time.
  const bool sse2 = kojx::UseSse2() && std::abs(color) < 1e300;
  const bool across_avx2 = kojx::UseSse2() && kojx::UseAvx2();
  std::atomic<int> result{kResultOk};
  kojx::RunRows(0, int(noise_rows), koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    kojx::AlignedBuffer<int32_t> samples;
    if (stretched && !samples.Allocate(3, width)) {
      result.store(kResultNoMemory, std::memory_order_relaxed);
      return;
    }
    for (int j = rows.begin(); j < rows.end(); ++j) {
      Registers row = row_seeds[j];
      const int64_t offset = int64_t{j} * width;
      int32_t* green = stretched ? samples.data() : planes.green.data() + offset;
      int32_t* red = stretched ? green + width : planes.red.data() + offset;
      int32_t* blue = stretched ? red + width : planes.blue.data() + offset;
      const auto put = [&](int x, int32_t u1, int32_t u2, int32_t u3) {
        const double shared = (1 - color) * u1 + 0.5;
        green[x] = u1;
        red[x] = kojx::TruncSaturate<int32_t>(shared + u2 * color);
        blue[x] = kojx::TruncSaturate<int32_t>(shared + u3 * color);
      };
      int x = 0;
      if (sse2) {
        const __m128d keep = _mm_set1_pd(1 - color), mix = _mm_set1_pd(color);
        for (; x + 8 <= width; x += 8) {
          for (uint32_t& state : row) state = Step24(state);
          int32_t u[24];
          film_grain_sse2::Samples24(row.data(), u);
          for (int k = 0; k < 8; k += 2) {
            film_grain_sse2::NoiseOfTwo(u + 3 * k, keep, mix, green + x + k, red + x + k, blue + x + k);
          }
        }
      }
      for (; x + 8 <= width; x += 8) {
        int32_t u[24];
        NextSamples24(row, u);
        for (int k = 0; k < 8; ++k) put(x + k, u[3 * k], u[3 * k + 1], u[3 * k + 2]);
      }
      for (; x < width; ++x) {
        const int32_t u1 = NextSample(row), u2 = NextSample(row), u3 = NextSample(row);
        put(x, u1, u2, u3);
      }
      if (!stretched) continue;
      const auto interpolate = [&](const int32_t* in, int32_t* out) {
        int x = across_avx2
                    ? film_grain_avx2::InterpolateAcross(in, lefts.data(), nexts.data(), weights.data(), out, width)
                    : 0;
        for (; x + 1 < width; x += 2) {
          film_grain_sse2::StoreAcross(_mm_set_pd(in[lefts[x + 1]], in[lefts[x]]),
                                       _mm_set_pd(in[nexts[x + 1]], in[nexts[x]]),
                                       _mm_set_pd(weights[x + 1], weights[x]), out + x);
        }
        for (; x < width; ++x) {
          out[x] = kojx::TruncSaturate<int32_t>(in[lefts[x]] * (1 - weights[x]) + in[nexts[x]] * weights[x]);
        }
      };
      interpolate(green, planes.green.data() + offset);
      interpolate(red, planes.red.data() + offset);
      interpolate(blue, planes.blue.data() + offset);
    }
  });
  if (const int code = result.load()) return code;
  const kojx::stylise::ReadableSource source(src, dst, kojx::stylise::Reads::kItsOwnPixel);
  if (source.Result()) return source.Result();
  bases[0] = kojx::stylise::FrameBase(*source.Get());

  const auto grained = [](unsigned char value, int32_t noise, double weight) {
    return static_cast<unsigned char>(
        kojx::Clamp<int64_t>(value + int64_t{kojx::TruncSaturate<int32_t>(noise * weight)}, 0, 255));
  };
  // Two pixels at a time need every weight finite: a product that is NaN truncates to 0 one at a time.
  bool finite_response = true;
  for (const double weight : response) finite_response = finite_response && std::isfinite(weight);
  const bool avx2 = finite_response && kojx::UseSse2() && kojx::UseAvx2();
  kojx::RunRows(0, height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    for (int y = rows.begin(); y < rows.end(); ++y) {
      const double fy = y * step_y;
      const int t = kojx::TruncSaturate<int32_t>(fy);
      const double wy = fy - t;
      // The noise of column x: the row itself when unstretched, else a blend of noise rows t and t + 1.
      const int64_t first = int64_t{stretched ? t : y} * width;
      const int32_t* tops[3] = {planes.red.data() + first, planes.green.data() + first, planes.blue.data() + first};
      const auto noise_at = [&](int plane, int x) -> int32_t {
        const int32_t* top = tops[plane];
        if (!stretched) return top[x];
        return kojx::TruncSaturate<int32_t>(top[x] * (1 - wy) + top[x + width] * wy);
      };
      int x = 0;
      if (avx2) {
        x = film_grain_avx2::GrainRow(kojx::stylise::PixelAt(bases[0], width, 0, y),
                                      kojx::stylise::PixelAt(bases[1], width, 0, y), tops, width, stretched, wy,
                                      response.data(), width);
      }
      if (finite_response) {
        namespace sse2 = film_grain_sse2;
        for (; x + 1 < width; x += 2) {
          const kojx::stylise::Rgb in[2] = {kojx::stylise::ReadRgb(bases[0], width, x, y),
                                            kojx::stylise::ReadRgb(bases[0], width, x + 1, y)};
          const __m128d weights = _mm_set_pd(response[(in[1].red + in[1].green + in[1].blue) / 3],
                                             response[(in[0].red + in[0].green + in[0].blue) / 3]);
          int32_t grain[3][2];
          for (int plane = 0; plane < 3; ++plane) {
            const int32_t* top = tops[plane] + x;
            sse2::Grain(stretched ? sse2::BlendedNoise(top, width, wy) : sse2::PlainNoise(top), weights, grain[plane]);
          }
          for (int k = 0; k < 2; ++k) {
            const auto byte = [](int level, int32_t add) {
              return static_cast<unsigned char>(kojx::Clamp<int32_t>(level + add, 0, 255));
            };
            kojx::stylise::WriteOpaque(
                bases[1], width, x + k, y,
                {byte(in[k].red, grain[0][k]), byte(in[k].green, grain[1][k]), byte(in[k].blue, grain[2][k])});
          }
        }
      }
      for (; x < width; ++x) {
        const kojx::stylise::Rgb in = kojx::stylise::ReadRgb(bases[0], width, x, y);
        const double weight = response[(in.red + in.green + in.blue) / 3];
        kojx::stylise::WriteOpaque(bases[1], width, x, y,
                                   {grained(in.red, noise_at(0, x), weight), grained(in.green, noise_at(1, x), weight),
                                    grained(in.blue, noise_at(2, x), weight)});
      }
    }
  });
  return kResultOk;
}

}  // namespace ZarnVexor
