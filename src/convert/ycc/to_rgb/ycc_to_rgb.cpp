#include "jx/convert/ycc_to_rgb.h"

#include <cstring>

#include "convert/ycc/rgb_ycc_converter.h"
#include "convert/ycc/to_rgb/ycc_to_rgb_coefficients.h"
#include "jx/base/uid_list.h"

using namespace kojx;
using namespace kojx::convert;
using enum ChannelKind;

namespace {

bool IsFloatRgb(const FormatInfo& format) { return format.IsRgb() && format.kind == kFloat; }

/// For a YCbCr input and an RGB output.
bool Accepts(const FormatInfo& from, const FormatInfo& to) {
  const _hmwUID& destination = *to.uid;
  if (destination == OXELUID_RGBA_RAW_64) return *from.uid == OXELUID_YCCA_RAW_64;
  if (destination == OXELUID_BGRA_S2_14) {
    return from.kind == k8Bit || from.kind == kS2_14 || from.kind == k10_6 || from.kind == kFloat;
  }
  if (Lists({&OXELUID_DIB_RAW_24, &OXELUID_DIB_RAW_32}, destination)) return from.IsYcc422();
  const bool plain_bytes = to.kind == k8Bit && to.storage == PixelStorage::kSamples;
  return plain_bytes || IsFloatRgb(to) || destination == OXELUID_RGBA_S2_14;
}

constexpr RoutineFactory kFactories[] = {Ycc422ToRgb8Routine, DeepYcc422ToRgbRoutine, Ycc4444ToRgbRoutine,
                                         PackedYccaToRgbRoutine};

// ---- The coefficients, laid out as hosts get them

/// Leaves the three slots of the offsets with a rounding half.
template <class Gains, class Number>
void ListGains(const Gains& gains, Number* slots) {
  slots[0] = slots[4] = slots[9] = gains.luma;
  slots[1] = gains.chroma.cr_in_red;
  slots[2] = gains.offsets.red;
  slots[5] = gains.chroma.cb_in_green;
  slots[6] = gains.chroma.cr_in_green;
  slots[7] = gains.offsets.green;
  slots[10] = gains.chroma.cb_in_blue;
  slots[11] = gains.offsets.blue;
}

void ListIntegerGains(const IntegerRgbGains& gains, int* slots) {
  ListGains(gains, slots);
  slots[3] = gains.offsets_and_half.red;
  slots[8] = gains.offsets_and_half.green;
  slots[12] = gains.offsets_and_half.blue;
}

void ListFloatGains(const FloatRgbGains& gains, float* slots) {
  ListGains(gains, slots);
  slots[13] = gains.alpha;
}

void ListPackedGains(const PackedRgbGains& gains, long long* words) {
  const int16_t luma = gains.luma;
  const int16_t blue_luma = gains.luma_in_blue;
  const auto [red_cr, green_cb, green_cr, blue_cb] = gains.chroma;
  const auto [red, green, blue] = gains.offsets;
  // clang-format off
  const int16_t lanes[12][4] = {
      // For repeated chroma, to multiply with Y0 Cb Y1 Cr and with Cr 256 Cb 256.
      {luma,      0,        luma,      red_cr},    {red_cr,   red,      0,         red},
      {luma,      green_cb, luma,      green_cr},  {green_cr, green,    green_cb,  green},
      {blue_luma, blue_cb,  blue_luma, 0},         {0,        blue,     blue_cb,   blue},
      // For interpolated chroma, to multiply with Y0 Cb 256 Cr and with 256 Cb Y1 Cr.
      {luma,      0,        red,       red_cr},    {red,      0,        luma,      red_cr},
      {luma,      green_cb, green,     green_cr},  {green,    green_cb, luma,      green_cr},
      {blue_luma, blue_cb,  blue,      0},         {blue,     blue_cb,  blue_luma, 0}};
  // clang-format on
  std::memcpy(words, lanes, sizeof lanes);
}

bool HasFloatGains(const FormatInfo& from, const FormatInfo& to) {
  const bool to_deep = IsFloatRgb(to) || to.kind == kS2_14;
  if (from.kind == k8Bit) return from.IsYcc422() && to_deep;
  const bool from_deep = from.IsFloat() || from.kind == kS2_14 || (from.kind == k10_6 && from.IsYcc422());
  return from_deep && (to_deep || (to.IsRgb() && to.kind == k8Bit));
}

}  // namespace

void koJXYCCA2RGBA::Init() {
  m_bDoFiltering = 1;
  m_bDoDithering = 0;
}

// The entry points that the header names, each one call into the run and checks that this converter shares with
// koJXRGBAORDIB2YCCA (convert/ycc/rgb_ycc_converter.h). What is this direction's own: YCbCr is the input side, and the
// rule `Accepts` and the rows of `kFactories` are this file's.
bool kojx::convert::YccToRgbRuleTakes(const _hmwUID& source, const _hmwUID& destination) {
  return RgbYccConverter::FollowsRule(source, destination, YccSide::kInput, Accepts);
}

bool kojx::convert::YccToRgbHasRows(const _hmwUID& source, const _hmwUID& destination) {
  return RgbYccConverter::HasRows(kFactories, FindFormat(source), FindFormat(destination));
}

int koJXYCCA2RGBA::IsFormatSupported(const _hmwUID& source, const _hmwUID& destination) {
  return RgbYccConverter::IsFormatSupported(source, destination, YccSide::kInput, Accepts, kFactories);
}

int koJXYCCA2RGBA::Verify() { return RgbYccConverter::Verify(*this, YccSide::kInput, Accepts, kFactories); }

int koJXYCCA2RGBA::DoEffect() { return RgbYccConverter::DoEffect(*this, kFactories, YccSide::kInput); }

void koJXYCCA2RGBA::InitCoeff(const _hmwUID& source, const _hmwUID& destination, int* coefficients,
                              long long* packed_coefficients, float* float_coefficients) {
  const FormatInfo& from = FindFormat(source);
  const FormatInfo& to = FindFormat(destination);
  if (oxelIsFormat8BitYCC422(source) && oxelIsFormat8BitRGBA(destination)) {
    const ByteRgbGains& gains = ByteRgbGainsFor(from, to);
    if (coefficients) ListIntegerGains(gains.integer, coefficients);
    if (packed_coefficients) ListPackedGains(gains.packed, packed_coefficients);
  }
  if (float_coefficients && HasFloatGains(from, to)) {
    const auto gains_for = [&]<class Coding>(Coding) { return FloatRgbGainsFor<Coding>(from, to); };
    ListFloatGains(WithYccCoding(from.IsFloat() ? kFloat : from.kind, gains_for), float_coefficients);
  }
}
