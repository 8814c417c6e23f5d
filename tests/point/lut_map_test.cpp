/*
 * Checks koJXMonadicLutMapImg, which replaces each enabled sample by the entry that its channel's
 * table holds for it. One shared set of tables serves the value tests: Map picks the 8-bit or
 * 16-bit set to suit the frame, applies an optional mask and returns the output row. The later
 * tests leave tables out, to check which error is reported when several apply and that a refused
 * run writes nothing.
 */
#include "jx/point/lut_map.h"

#include <array>
#include <numeric>

#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// The pointer arrays refer to this object's own storage, so a copy would still point into the
// original; share it by reference. Member order matters as well: the vectors must be built before
// words takes their data pointers.
struct Tables {
  std::array<uint8_t, 256> inverse8, half8;
  std::vector<uint16_t> inverse16 = std::vector<uint16_t>(65536), half16 = std::vector<uint16_t>(65536);
  // Channels 0 and 2 invert while 1 and 3 halve, so a channel sent through its neighbour's table
  // gives a visibly different value.
  void* bytes[4] = {inverse8.data(), half8.data(), inverse8.data(), half8.data()};
  void* words[4] = {inverse16.data(), half16.data(), inverse16.data(), half16.data()};

  Tables() {
    for (int i = 0; i < 256; ++i) inverse8[i] = uint8_t(255 - i), half8[i] = uint8_t(i / 2);
    // The counter is an int because a 16-bit one would wrap to 0 before reaching 65536 and the
    // loop would not end.
    for (int i = 0; i < 65536; ++i) inverse16[i] = uint16_t(65535 - i), half16[i] = uint16_t(i / 2);
  }
};

const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

Samples Map(const Frame& in, unsigned mode, const Frame* mask = nullptr) {
  OneInputRun<koJXMonadicLutMapImg> map(in, mode);
  const Tables& tables = TheTables();
  // The depth of the table entries has to match the samples, since the effect receives bare void
  // pointers that carry no type. The cast is needed because the shared tables are const and SetLut
  // takes a non-const array; nothing may write through it.
  map.SetLut(const_cast<void**>(in.SamplesPerPixel() && oxelIsFormat8Bit(in.Format()) ? tables.bytes : tables.words));
  if (mask) map.UseMask(*mask);
  return map.Run().Row();
}

TEST(LutMap, KeepsTheContract) {
  const auto set_up = [](koJXMonadicLutMapImg& map, const Scene& scene) {
    const Tables& tables = TheTables();
    map.SetLut(const_cast<void**>(oxelIsFormat8Bit(scene.format) ? tables.bytes : tables.words));
  };
  EXPECT_TRUE(KeepsContract<koJXMonadicLutMapImg>(set_up, {.in_place = true}));
}

TEST(LutMap, MapsEachEnabledChannelThroughItsTable) {
  const Frame pixel = Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 20, 30, 40});
  // Red 10 inverts to 245, green 20 halves to 10 and blue 30 inverts to 225. Alpha keeps 40 until
  // all channels are enabled, when it halves to 20.
  EXPECT_EQ(Map(pixel, koJXModeColor), Samples(245, 10, 225, 40));
  EXPECT_EQ(Map(pixel, koJXModeAllChannels), Samples(245, 10, 225, 20));
  EXPECT_EQ(Map(pixel, 0), Samples(10, 20, 30, 40));
  EXPECT_EQ(Map(Frame::FromRow(OXELUID_RGBA_RAW_64, {0, 1000, 7, 9}), koJXModeChannel1), Samples(0, 500, 7, 9));
  EXPECT_EQ(Map(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 200}), 0), Samples(255, 55));
}

TEST(LutMap, AMaskMixesTheMappedValueWithTheInput) {
  const Frame bytes = Frame::FromRow(OXELUID_MONO_RAW_8, {128, 0, 255, 77});
  // Zero maps to 255 through the inverting table, so the mixed result, 255 * mask / 255, must
  // reproduce the mask exactly.
  EXPECT_EQ(Map(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 0, 0, 0}), 0, &bytes), Samples(128, 0, 255, 77));
  const Frame words = Frame::FromRow(OXELUID_MONO_RAW_16, {32768, 65535});
  EXPECT_EQ(Map(Frame::FromRow(OXELUID_MONO_RAW_16, {0, 0}), 0, &words), Samples(32768, 65535));
  // A disabled channel keeps its input under any mask, and a mask of 0 keeps the whole pixel.
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {77, 0});
  EXPECT_EQ(Map(Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 33, 0, 33, 1, 2, 3, 4}), koJXModeChannel0, &mask),
            Samples(77, 33, 0, 33, 1, 2, 3, 4));
}

TEST(LutMap, ReportsMissingTables) {
  const Frame rgba(OXELUID_RGBA_RAW_32, 2, 1), floats(OXELUID_RGBA_FLOAT, 2, 1);
  Frame out = rgba.Blank();
  koJXMonadicLutMapImg map;
  Connect(map, floats, floats);
  // The effect has no tables yet either, so this also fixes the order of the checks: the format is
  // reported before the missing tables.
  EXPECT_EQ(VerifyError(map), oxelErrFormatNotSupported);
  Connect(map, rgba, out);
  EXPECT_EQ(VerifyError(map), oxelErrInvalidLUT);
  EXPECT_EQ(ExecuteError(map), oxelErrInvalidLUT);
  // Alpha is disabled, so its table may be null; red's may not.
  std::array<uint8_t, 256> identity;
  std::iota(identity.begin(), identity.end(), 0);
  void* tables[4] = {identity.data(), identity.data(), identity.data(), nullptr};
  map.SetLut(tables);
  EXPECT_EQ(ExecuteError(map), oxelErrNone);
  // SetLut is not called again, yet the next Execute must see this change: the effect holds on to
  // the caller's array and reads it at run time. The array and the tables therefore have to stay
  // alive for as long as the effect may run.
  tables[0] = nullptr;
  // Fills the output with a known value, so that a write made before the refusal would show.
  out.Fill({9, 9, 9, 9});
  EXPECT_EQ(ExecuteError(map), oxelErrInvalidLUT);
  EXPECT_EQ(out.Row(), Samples(9, 9, 9, 9, 9, 9, 9, 9));
}

TEST(LutMap, RefusesMissingTablesWithTheCodeOfVerify) {
  // Without tables, a call that Verify refuses first for the format, a mask, a mode or a region
  // off the frames records Verify's code, and writes nothing.
  using Cases = RefusalCases<koJXMonadicLutMapImg>;
  // The factory never calls SetLut, so even the calls with a supported format and no other fault
  // must fail, and every_call_refused holds for the whole sweep.
  const RefusalTally tally = ExpectExecuteRefusesWithTheCodeOfVerify<koJXMonadicLutMapImg>({
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, OXELUID_RGBA_FLOAT, OXELUID_CbYCrY_16},
      .makes = {[] { return std::make_unique<koJXMonadicLutMapImg>(); }},
      .set_ups = {Cases::AsConnected, Cases::UnderTheMask, Cases::UnderAMaskOfAnotherDepth, Cases::OnAlphaAlone,
                  Cases::OverARegionOffTheFrames},
      .connect = [](koJXMonadicLutMapImg& map, const RefusalFrames& f, IHMWUnknown* out) { Connect(map, f.a, out); },
      .every_call_refused = true,
  });
  EXPECT_GT(tally.before_the_format, 4);
}

}  // namespace
}  // namespace jxtest
