#include "jx/key/blue_green_keyer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/format/format_uids.h"
#include "jx/key/keyer_effect.h"
#include "jx/processor/kernel_table.h"
#include "key/chroma/blue_green_keyer_sse2.h"
#include "key/rgba_kernels.h"

using namespace kojx;

namespace {

/// The weights of the three channels and the cap of the key channel, in the fixed point of the sample type: scale
/// 65536 in 8 bits, 2^31 in 16 bits and S2.14. Float keeps the doubles.
struct BlueGreenConstants {
  bool green;  ///< K is green, P red and T blue; else K is blue, P green and T red.
  int64_t w_reference, w_key, w_third;
  int32_t cap;
  double f_reference, f_key, f_third;
  float f_cap;
  bool keep_alpha;
  bool use_sse2;
};

template <class T>
struct Fixed;

// The rounding of the weights, the shift and the bias of each sample type. The weight of K is truncated, so that a
// gain C0 of 1 gives -65535 in 8 bits.
template <>
struct Fixed<uint8_t> {
  static constexpr int kShift = 16;
  static constexpr int64_t kUnity = 255;
  static int64_t Weight(double scaled) { return TruncSaturate<int32_t>(scaled + 0.5); }
  static int64_t KeyWeight(double scaled_gain) { return TruncSaturate<int32_t>(0.5 - scaled_gain); }
  static int32_t Cap(double level) { return std::clamp(TruncSaturate<int32_t>(255 * level + 0.5), 0, 255); }
};

template <>
struct Fixed<uint16_t> {
  static constexpr int kShift = 31;
  static constexpr int64_t kUnity = 65535;
  static int64_t Weight(double scaled) { return TruncSaturate<int64_t>(scaled + 0.5); }
  static int64_t KeyWeight(double scaled_gain) { return TruncSaturate<int64_t>(0.5 - scaled_gain); }
  static int32_t Cap(double level) { return std::clamp(TruncSaturate<int32_t>(65535 * level + 0.5), 0, 65535); }
};

template <>
struct Fixed<int16_t> {
  static constexpr int kShift = 31;
  static constexpr int64_t kUnity = 16384;
  static int64_t Weight(double scaled) { return RoundSaturate<int64_t>(scaled); }
  static int64_t KeyWeight(double scaled_gain) { return RoundSaturate<int64_t>(-scaled_gain); }
  static int32_t Cap(double level) { return RoundSaturate<int16_t>(16384 * level); }
};

template <class T>
BlueGreenConstants Prepare(const koJXBlueGreenKeyer& keyer) {
  const koJXColor& key = keyer.m_KeyColor;
  const bool green = key.m_dfBlue < key.m_dfGreen;
  BlueGreenConstants c{.green = green, .keep_alpha = keyer.KeepOrigAlphaFlag != 0};
  const double level = green ? key.m_dfGreen : key.m_dfBlue;
  if constexpr (std::is_floating_point_v<T>) {
    c.f_reference = keyer.C0 * keyer.C1;
    c.f_key = -keyer.C0;
    c.f_third = keyer.C2;
    c.f_cap = float(level);
  } else {
    constexpr double kScale = double(int64_t{1} << Fixed<T>::kShift);
    c.w_reference = Fixed<T>::Weight(kScale * keyer.C1 * keyer.C0);
    c.w_key = Fixed<T>::KeyWeight(kScale * keyer.C0);
    c.w_third = Fixed<T>::Weight(kScale * keyer.C2);
    c.cap = Fixed<T>::Cap(level);
  }
  return c;
}

/// The integer type that holds an 8-bit sum exactly, with room for the bias: 32 bits for weights as large as 8e6 in
/// all (C0 about 120), else 64. Other types need 128 bits for three products of a sample and a 64-bit weight.
template <class T>
using WideSum = std::conditional_t<std::is_same_v<T, uint8_t>, int64_t, __int128>;

bool NarrowSum(const BlueGreenConstants& c) {
  const auto magnitude = [](int64_t w) { return w < 0 ? -w : w; };
  return magnitude(c.w_reference) + magnitude(c.w_key) + magnitude(c.w_third) <= 8000000;
}

template <class T, bool kGreen, class Sum>
T Matte(const T* pixel, const BlueGreenConstants& c) {
  constexpr int kKey = kGreen ? 1 : 2, kReference = kGreen ? 0 : 1, kThird = kGreen ? 2 : 0;
  if constexpr (std::is_floating_point_v<T>) {
    const double sum =
        1 + c.f_reference * pixel[kReference] + c.f_key * std::min(pixel[kKey], c.f_cap) + c.f_third * pixel[kThird];
    const float s = float(sum);
    return s > 0 ? std::min(1.0f, s) : 0.0f;
  } else {
    using Fx = Fixed<T>;
    constexpr Sum kBias = (Sum{Fx::kUnity} << Fx::kShift) + (Sum{1} << (Fx::kShift - 1));
    const Sum sum = Sum{pixel[kReference]} * Sum(c.w_reference) +
                    Sum{std::min<int32_t>(pixel[kKey], c.cap)} * Sum(c.w_key) + Sum{pixel[kThird]} * Sum(c.w_third);
    const Sum alpha = (sum + kBias) >> Fx::kShift;
    return T(alpha < 0 ? 0 : alpha > Fx::kUnity ? Fx::kUnity : alpha);
  }
}

template <class T, bool kGreen, class Sum>
void KeyPixels(const Row& row, const BlueGreenConstants& c) {
  const T* key = row.In<T>();
  const T* fill = row.InB<T>();
  T* out = row.Out<T>();
  int done = 0;
  if constexpr (std::is_same_v<T, uint8_t> && std::is_same_v<Sum, int32_t>) {
    // Four pixels are read before they are written, which gives the same bytes where each input is the output or
    // lies apart from it.
    const size_t bytes = size_t(row.width) * 4;
    const auto on_or_apart = [&](const uint8_t* in) { return in == out || in + bytes <= out || out + bytes <= in; };
    if (c.use_sse2 && on_or_apart(key) && on_or_apart(fill)) {
      constexpr int kKey = kGreen ? 1 : 2, kReference = kGreen ? 0 : 1, kThird = kGreen ? 2 : 0;
      const kojx::key::blue_green_sse2::MatteLanes lanes{.key_shift = 8 * kKey,
                                                         .reference_shift = 8 * kReference,
                                                         .third_shift = 8 * kThird,
                                                         .reference = int32_t(c.w_reference),
                                                         .key = int32_t(c.w_key),
                                                         .third = int32_t(c.w_third),
                                                         .cap = c.cap,
                                                         .keep_alpha = c.keep_alpha};
      done = kojx::key::blue_green_sse2::KeyPixels(lanes, key, fill, out, row.width);
    }
  }
  for (int x = done; x < row.width; ++x) {
    const ptrdiff_t at = ptrdiff_t{4} * x;
    T alpha = Matte<T, kGreen, Sum>(key + at, c);
    // Read before written, sample by sample: a copy of three overlapping samples would be a call per pixel.
    const T red = fill[at], green = fill[at + 1], blue = fill[at + 2], fill_alpha = fill[at + 3];
    if (c.keep_alpha) alpha = std::min(alpha, fill_alpha);
    out[at] = red;
    out[at + 1] = green;
    out[at + 2] = blue;
    out[at + 3] = alpha;
  }
}

template <class T>
void KeyRow(const Row& row, const BlueGreenConstants& shared) {
  // A local copy: the samples written could alias the constants, which the loop would then reload for every pixel.
  const BlueGreenConstants c = shared;
  if constexpr (std::is_same_v<T, uint8_t>) {
    if (NarrowSum(c)) return c.green ? KeyPixels<T, true, int32_t>(row, c) : KeyPixels<T, false, int32_t>(row, c);
  }
  c.green ? KeyPixels<T, true, WideSum<T>>(row, c) : KeyPixels<T, false, WideSum<T>>(row, c);
}

struct BlueGreenKernel {
  const _hmwUID* format;
  void (*run)(const Row&, const BlueGreenConstants&);
  BlueGreenConstants (*prepare)(const koJXBlueGreenKeyer&);
};

constexpr auto kKernels = kojx::key::RgbaKernels<BlueGreenKernel>([](const _hmwUID* format, auto sample) {
  using T = typename decltype(sample)::type;
  return BlueGreenKernel{format, KeyRow<T>, Prepare<T>};
});

}  // namespace

// The format table is that of the chroma replace and the RGB chroma keyer, but a format outside it is refused here as
// not RGB, where they call it not supported.
int koJXBlueGreenKeyer::Execute() {
  return ExecuteKeyer(
      *this, m_pOutput, [this] { return koJXDyadicPixelProc::Execute(); }, oxelErrFormatNotRGB);
}

int koJXBlueGreenKeyer::Verify() {
  if (VerifyKeyerRun() != oxelSuccess) return oxelFailure;
  if (!FindKernel(kKernels, FormatOf(m_pInputImgA))) return Fail(oxelErrFormatNotRGB);
  return CheckOutputSplits();
}

int koJXBlueGreenKeyer::CheckImages() {
  if (koJXKeyerBase::CheckImages() != oxelSuccess) return oxelFailure;
  return FindKernel(kKernels, FormatOf(m_pInputImgA)) ? oxelSuccess : Fail(oxelErrFormatNotRGB);
}

int koJXBlueGreenKeyer::DoEffect() {
  const auto* kernel = FindKernel(kKernels, FormatOf(m_pInputImgA));
  if (!kernel) return Fail(oxelErrFormatNotRGB);
  BlueGreenConstants constants = kernel->prepare(*this);
  constants.use_sse2 = m_bUseSSE2 != 0;
  return ForEachRow({.poll = Poll::kFunctionAfterEachRow, .parallel_unless_observed = true},
                    [&](const Row& row) { kernel->run(row, constants); });
}
