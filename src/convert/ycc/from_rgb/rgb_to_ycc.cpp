#include "jx/convert/rgb_to_ycc.h"

#include <cstring>

#include "convert/ycc/from_rgb/rgb_to_ycc_coefficients.h"
#include "convert/ycc/rgb_ycc_converter.h"
#include "jx/base/uid_list.h"

using namespace kojx;
using namespace kojx::convert;
using enum ChannelKind;

namespace {

// ---- The pairs that Verify accepts

/// The families of output that the rule tells apart.
struct Output {
  explicit Output(const FormatInfo& format)
      : byte_422(format.IsYcc422() && format.kind == k8Bit),
        deep_422(format.IsYcc422() && (format.kind == kS2_14 || format.kind == k10_6 || format.kind == kFloat)),
        any_422(byte_422 || deep_422),
        common_422(byte_422 || (deep_422 && format.levels == LevelRange::kVideo)),
        byte_4444(format.IsYcc4444() && format.kind == k8Bit),
        float_4444(format.IsYcc4444() && format.kind == kFloat) {}

  bool byte_422;  ///< With YCCA_RAW_32.
  bool deep_422;
  bool any_422;     ///< Either of those.
  bool common_422;  ///< The same without full-range 10.6.
  bool byte_4444;
  bool float_4444;
};

/// For an RGB input and a YCbCr output. The rule is irregular, and hosts route their conversions by it.
bool Accepts(const FormatInfo& from, const FormatInfo& to) {
  const _hmwUID& source = *from.uid;
  const Output output(to);
  if (source == OXELUID_RGBA_RAW_64) return *to.uid == OXELUID_YCCA_RAW_64;
  if (Lists({&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_32_VIDEO, &OXELUID_RGBA_FLOAT, &OXELUID_RGBA_S2_14}, source)) {
    return output.common_422 || to.IsYcc4444();
  }
  if (Lists({&OXELUID_BGRA_RAW_32, &OXELUID_BGRA_RAW_32_VIDEO}, source)) {
    return output.any_422 || output.byte_4444 || output.float_4444;
  }
  if (source == OXELUID_BGRA_S2_14) return output.any_422 || output.float_4444;

  const bool may_gain_alpha = Lists({&OXELUID_RGB_RAW_24, &OXELUID_RGB_RAW_24_VIDEO, &OXELUID_BGR_RAW_24,
                                     &OXELUID_BGR_RAW_24_VIDEO, &OXELUID_RGB_FLOAT},
                                    source);
  if (may_gain_alpha && output.common_422) return true;
  if (output.float_4444 || (to.HasAlpha() && !from.HasAlpha())) return false;

  if (source == OXELUID_DIB_RAW_24 || oxelIsFormatRGBA10_6(source)) return output.byte_422;
  if (oxelIsFormatRGB10(source) || oxelIsFormatRGB16(source) || oxelIsFormatRGBS2_14(source)) {
    return !from.HasAlpha() && output.any_422;
  }
  return true;
}

// ---- The pairs that run

constexpr RoutineFactory kFactories[] = {Rgb8ToYcc422Routine, DeepRgbToYcc422Routine, RgbToYcc4444Routine,
                                         RgbToPackedYccaRoutine};

}  // namespace

void koJXRGBAORDIB2YCCA::Init() {
  m_bDoFiltering = 1;
  m_bDoDithering = 0;
}

// The entry points that the header names, each one call into the run and checks that this converter shares with
// koJXYCCA2RGBA (convert/ycc/rgb_ycc_converter.h). What is this direction's own: YCbCr is the output side, and the
// rule `Accepts` and the rows of `kFactories` are this file's.
bool kojx::convert::RgbToYccRuleTakes(const _hmwUID& source, const _hmwUID& destination) {
  return RgbYccConverter::FollowsRule(source, destination, YccSide::kOutput, Accepts);
}

bool kojx::convert::RgbToYccHasRows(const _hmwUID& source, const _hmwUID& destination) {
  return RgbYccConverter::HasRows(kFactories, FindFormat(source), FindFormat(destination));
}

int koJXRGBAORDIB2YCCA::IsFormatSupported(const _hmwUID& source, const _hmwUID& destination) {
  return RgbYccConverter::IsFormatSupported(source, destination, YccSide::kOutput, Accepts, kFactories);
}

int koJXRGBAORDIB2YCCA::Verify() { return RgbYccConverter::Verify(*this, YccSide::kOutput, Accepts, kFactories); }

int koJXRGBAORDIB2YCCA::DoEffect() { return RgbYccConverter::DoEffect(*this, kFactories, YccSide::kOutput); }

void koJXRGBAORDIB2YCCA::InitCoeff(const _hmwUID& source, const _hmwUID& destination, int* integer_set,
                                   long long* packed_set) {
  const ByteYccWeights& weights = ByteYccWeightsFor(FindFormat(source), FindFormat(destination));
  if (integer_set && oxelIsFormat8BitRGBA(source) && oxelIsFormat8BitYCC422(destination)) {
    std::memcpy(integer_set, &weights.integer, sizeof weights.integer);
  }
  if (packed_set) std::memcpy(packed_set, &weights.packed, sizeof weights.packed);
}
