// The converters whose own tests do not hold them to refusing in Execute only what Verify refuses, and with its code.
#include <gtest/gtest.h>

#include "convert/converter_runs.h"
#include "jx/convert/hls_to_rgb.h"
#include "jx/convert/mono_to_color.h"
#include "jx/convert/rgb_to_ycc.h"
#include "jx/convert/rgba_to_hlsa.h"
#include "jx/convert/rgba_to_rgba.h"
#include "jx/convert/ycc_to_mono.h"
#include "jx/convert/ycc_to_rgb.h"
#include "jx/convert/ycc_to_ycc.h"
#include "jx/matte/wand_fill.h"
#include "jx/point/extract_channel.h"
#include "jx/point/insert_channel.h"

namespace jxtest {
namespace {

// Among the pairs that the YCbCr converter's IsFormatSupported takes, YCCA_RAW_32 and V210 to V210 of the other matrix
// have no rows. The converter among RGB formats and the channel's extraction refuse a pair with the code of Verify.
TEST(Converters, ExecuteRefusesOnlyWhatVerifyRefusesAndWithItsCode) {
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<koJXYCCA2YCCA>();
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<koJXRGBA2RGBA>();
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<koJXExtractChannel>();
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<koJXInsertChannel>();
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<koJXFillImg>();
}

// A pair of formats that a converter refuses, in a run that Verify refuses first for its mode or for where its region
// lies: Execute refuses it with that code too, and writes nothing.
template <class Converter>
void ExpectARefusedPairToGetVerifysFirstCode(const _hmwUID& from, const _hmwUID& to) {
  const ConvertOptions setups[] = {
      {.mode = koJXModeAlpha}, {.mode = koJXModeColor}, {.roi = {0, 0, 8, 2}, .offset = {1, 0}}};
  const Frame in = Frame::Noise(from, 10, 2);
  for (const ConvertOptions& options : setups) {
    SCOPED_TRACE(FormatName(from) + " to " + FormatName(to) + ", mode " + std::to_string(options.mode));
    const Frame out = Frame::Noise(to, 10, 2, 2);
    const Frame before = out;
    const int verified = VerificationError<Converter>(in, out, options);
    EXPECT_NE(verified, oxelErrNone);
    EXPECT_EQ(ConversionError<Converter>(in, out, options), verified);
    EXPECT_TRUE(SameBytes(out, before));
  }
}

TEST(Converters, ExecuteRefusesAPairWithTheCodeOfWhatVerifyFindsFirst) {
  ExpectARefusedPairToGetVerifysFirstCode<koJXYCCA2YCCA>(OXELUID_MONO_RAW_8, OXELUID_CbYCrY_16);
  ExpectARefusedPairToGetVerifysFirstCode<koJXRGBA2RGBA>(OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16);
  ExpectARefusedPairToGetVerifysFirstCode<koJXRGBAORDIB2YCCA>(OXELUID_MONO_RAW_8, OXELUID_CbYCrYA_24);
  ExpectARefusedPairToGetVerifysFirstCode<koJXYCCA2RGBA>(OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16);
  ExpectARefusedPairToGetVerifysFirstCode<koJXMono2RGBAorYCCA>(OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16);
  ExpectARefusedPairToGetVerifysFirstCode<koJXYCCA2Mono>(OXELUID_CbYCrY_16, OXELUID_CbYCrY_16);
  ExpectARefusedPairToGetVerifysFirstCode<koJXRGBA2HLSA>(OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16);
  ExpectARefusedPairToGetVerifysFirstCode<koJXHLSA2RGBA>(OXELUID_MONO_RAW_8, OXELUID_CbYCrY_16);
  ExpectARefusedPairToGetVerifysFirstCode<koJXFillImg>(OXELUID_MONO_RAW_8, OXELUID_CbYCrY_16);
}

// A seed outside the input, which the fill's Execute refuses, in a call that Verify refuses first for its mode: the
// code is Verify's, and nothing is written.
TEST(Converters, TheFillRefusesASeedOutsideTheInputWithTheCodeOfWhatVerifyFindsFirst) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 10, 2);
  for (const unsigned mode : {unsigned{koJXModeAlpha}, unsigned{koJXModeColor}}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const Frame out = Frame::Noise(OXELUID_MONO_RAW_8, 10, 2, 2);
    const Frame before = out;
    SetUpConverter<koJXFillImg> verified(in, out, {.mode = mode});
    SetUpConverter<koJXFillImg> executed(in, out, {.mode = mode});
    verified.SetSeed(-1, 0);
    executed.SetSeed(-1, 0);
    EXPECT_NE(VerifyError(verified), oxelErrNone);
    EXPECT_NE(VerifyError(verified), oxelErrSeedOutsideImage);
    EXPECT_EQ(ExecuteError(executed), VerifyError(verified));
    EXPECT_TRUE(SameBytes(out, before));
  }
}

// A call that Verify refuses first for its mode (alpha alone into YCbCr without alpha, colour alone), and that
// Execute refuses for a missing input or for a fill of a format that no colour fills, records Verify's warning, and
// writes nothing.
template <class Converter>
void ExpectTheModeThatVerifyFindsFirstToGiveTheCode() {
  SCOPED_TRACE(Converter::m_ClassName);
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 2);
  const struct {
    _hmwUID to;
    bool with_input;
    ConvertOptions options;
  } cases[] = {
      {OXELUID_CbYCrY_16, false, {.mode = koJXModeAlpha}},
      {OXELUID_CbYCrY_16, false, {.mode = koJXModeAlpha | koJXModeSkipOddLines}},
      {OXELUID_RGBA_HALF, true, {.roi = {8, 0, 4, 2}, .mode = koJXModeColor}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatName(c.to) + ", mode " + std::to_string(c.options.mode));
    const Frame out = Frame::Noise(c.to, 6, 2, 2);
    const Frame before = out;
    Connected<Converter> verified(c.with_input ? static_cast<IHMWUnknown*>(in) : nullptr, out);
    Connected<Converter> executed(c.with_input ? static_cast<IHMWUnknown*>(in) : nullptr, out);
    for (Converter* effect : {&verified, &executed}) {
      effect->SetROI(c.options.roi.IsEmpty() ? in.Bounds() : c.options.roi);
      effect->SetProcessingMode(c.options.mode);
    }
    EXPECT_EQ(VerifyError(verified), oxelWarnPartialChannelMask);
    EXPECT_EQ(ExecuteError(executed), oxelWarnPartialChannelMask);
    EXPECT_TRUE(SameBytes(out, before));
  }
}

TEST(Converters, RefuseAMissingInputOrAnUnfillableFormatWithTheCodeOfTheModeThatVerifyFindsFirst) {
  ExpectTheModeThatVerifyFindsFirstToGiveTheCode<koJXYCCA2YCCA>();
  ExpectTheModeThatVerifyFindsFirstToGiveTheCode<koJXRGBA2RGBA>();
  ExpectTheModeThatVerifyFindsFirstToGiveTheCode<koJXRGBAORDIB2YCCA>();
  ExpectTheModeThatVerifyFindsFirstToGiveTheCode<koJXYCCA2RGBA>();
  ExpectTheModeThatVerifyFindsFirstToGiveTheCode<koJXMono2RGBAorYCCA>();
  ExpectTheModeThatVerifyFindsFirstToGiveTheCode<koJXYCCA2Mono>();
  ExpectTheModeThatVerifyFindsFirstToGiveTheCode<koJXRGBA2HLSA>();
  ExpectTheModeThatVerifyFindsFirstToGiveTheCode<koJXHLSA2RGBA>();
}

// A run that converts no row only fills, whatever the pair of formats; Verify takes it as Execute runs it. Each
// converter takes such runs on far more pairs than it converts.
TEST(Converters, VerifyTakesARunThatOnlyFillsWhateverThePair) {
  EXPECT_GT(ExpectRunsThatOnlyFillToBeVerifiedAsTheyRun<koJXYCCA2YCCA>(), 20000);
  EXPECT_GT(ExpectRunsThatOnlyFillToBeVerifiedAsTheyRun<koJXRGBAORDIB2YCCA>(), 20000);
  EXPECT_GT(ExpectRunsThatOnlyFillToBeVerifiedAsTheyRun<koJXYCCA2RGBA>(), 20000);
  EXPECT_GT(ExpectRunsThatOnlyFillToBeVerifiedAsTheyRun<koJXRGBA2RGBA>(), 20000);
  EXPECT_GT(ExpectRunsThatOnlyFillToBeVerifiedAsTheyRun<koJXMono2RGBAorYCCA>(), 20000);
  EXPECT_GT(ExpectRunsThatOnlyFillToBeVerifiedAsTheyRun<koJXYCCA2Mono>(), 20000);
  EXPECT_GT(ExpectRunsThatOnlyFillToBeVerifiedAsTheyRun<koJXRGBA2HLSA>(), 20000);
  EXPECT_GT(ExpectRunsThatOnlyFillToBeVerifiedAsTheyRun<koJXHLSA2RGBA>(), 20000);
  // So do the effects that copy a channel out of an image or into one, and the wand.
  EXPECT_GT(ExpectRunsThatOnlyFillToBeVerifiedAsTheyRun<koJXExtractChannel>(), 20000);
  EXPECT_GT(ExpectRunsThatOnlyFillToBeVerifiedAsTheyRun<koJXInsertChannel>(), 20000);
  EXPECT_GT(ExpectRunsThatOnlyFillToBeVerifiedAsTheyRun<koJXFillImg>(), 20000);
}

}  // namespace
}  // namespace jxtest
