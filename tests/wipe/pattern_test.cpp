/*
 * Checks 16-bit rasters, the wipe patterns built into them, the catalogue's exact cell values and
 * the table that lists the wipes. A build goes in two steps: PreBuild works out centres, extents,
 * phases and border scales, and Build then stores what Time gives for each cell, cut to 16 bits.
 * The worked-out state stays in the wipe object, so Time can be asked directly once a build has
 * prepared it. The wipes in SelWipe are shared by the tests and a later build replaces their
 * state, which is why several tests work on clones. The expected numbers are fractions of 65535
 * rounded down, except for the angular sweeps, which count in 65536ths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jx/base/thread_manager.h"
#include "jx/image/processing_mode.h"
#include "jx/wipe/raster.h"
#include "jx/wipe/wipe_patterns.h"
#include "support/runs.h"

namespace jxtest {
namespace {

/// The values of a row of a pattern built top-down, so that raster row y is pattern row y.
std::vector<int> BuiltRow(Wipe& wipe, int width, int height, int y, const WipeDesc& desc = {}) {
  // The pattern is new on each call, so no cell can be left over from an earlier build; the wipe,
  // however, keeps the state of this build.
  WipePattern pattern(width, height);
  wipe.Build(desc, pattern, true);
  std::vector<int> row;
  for (int x = 0; x < width; ++x) row.push_back(pattern.m_raster.GetLine(y)[x]);
  return row;
}

// Builds the whole pattern again for a single cell, which is fine for the small sizes used here
// but costly for large ones.
int BuiltValue(Wipe& wipe, int width, int height, int x, int y, const WipeDesc& desc = {}) {
  return BuiltRow(wipe, width, height, y, desc)[x];
}

// Reads raster rows as stored, without regard to the direction the pattern was built in. The
// 16-bit cells are widened to int so that they compare directly with Ints.
std::vector<int> Values(Raster16& raster, int y) {
  std::vector<int> row;
  for (int x = 0; x < raster.GetXS(); ++x) row.push_back(raster.GetLine(y)[x]);
  return row;
}

using Ints = std::vector<int>;

// ---- Rasters

TEST(Raster, NewRastersHoldNothing) {
  Raster16 raster;
  EXPECT_EQ(raster.GetXS(), 0);
  EXPECT_EQ(raster.GetYS(), 0);
  EXPECT_EQ(raster.GetMod(), 0);
  EXPECT_EQ(raster.GetBitmap(), nullptr);
  EXPECT_EQ(raster.GetPtr(0, 0), nullptr);
  EXPECT_EQ(raster.GetLine(0), nullptr);
  EXPECT_EQ(raster.GetPixelSize(), 2);
  EXPECT_EQ(raster.GetJump(3), 0);

  // The base class has no pixel type: Open, Blk and Cls can be called on it but leave it with no
  // size and no bitmap.
  Raster plain;
  plain.Open(4, 4);
  plain.Blk(0, 0, 4, 4, 1);
  plain.Cls(1);
  EXPECT_EQ(plain.GetXS(), 0);
  EXPECT_EQ(plain.GetBitmap(), nullptr);
  EXPECT_EQ(plain.GetPixelSize(), 0);
}

TEST(Raster, AddressesRowsFromTheBottomWithoutPadding) {
  Raster16 raster(640, 480);
  int mod = 0;
  // The row step comes back both as the result and through the argument. It counts pixels, not
  // bytes, so at 2 bytes a pixel it is still 640.
  EXPECT_EQ(raster.GetMod(mod), 640);
  EXPECT_EQ(mod, 640);
  EXPECT_EQ(raster.GetXS(), 640);
  EXPECT_EQ(raster.GetYS(), 480);
  EXPECT_EQ(raster.GetPtr(3, 2), raster.GetBitmap() + 2 * 640 + 3);
  EXPECT_EQ(raster.GetLine(2), raster.GetBitmap() + 2 * 640);
  // A jump is a number of rows times the row step: 3 * 640 = 1920.
  EXPECT_EQ(raster.GetJump(3), 1920);

  raster.Open(320, 240);
  EXPECT_EQ(raster.GetXS(), 320);
  EXPECT_EQ(raster.GetYS(), 240);
  // Closing twice must be harmless, the second call finding nothing left to release.
  raster.Close();
  raster.Close();
  EXPECT_EQ(raster.GetXS(), 0);
  EXPECT_EQ(raster.GetBitmap(), nullptr);

  // A size that cannot be allocated is still recorded, so a nonzero height does not prove there
  // are pixels; only the bitmap pointer tells. The fills and copies below must cope with that,
  // whether this raster is the target or the source.
  raster.Open(-1, 10);
  EXPECT_EQ(raster.GetXS(), -1);
  EXPECT_EQ(raster.GetYS(), 10);
  EXPECT_EQ(raster.GetBitmap(), nullptr);
  raster.Cls(3);  // Nothing to write.
  Raster16 other(2, 2);
  raster.Blit(other, 0, 0, 0, 0, 2, 2);
  other.Blit(raster, 0, 0, 0, 0, 2, 2);
}

TEST(Raster, ProcessFieldTestsTheBitOfItsField) {
  Raster raster;
  // A set mode bit excludes its field: 0x100 stands for field 0 and 0x200 for field 1. Field 7
  // shares the bit of field 1, and a mode of 0 excludes neither.
  const struct {
    int field;
    unsigned mode;
    int processed;
  } cases[] = {{0, 0x100, 0}, {1, 0x100, 1}, {1, 0x200, 0}, {7, 0x200, 0}, {0, 0, 1}, {0, 0x300, 0}};
  for (const auto& c : cases) EXPECT_EQ(raster.ProcessField(c.field, c.mode), c.processed) << c.field << " " << c.mode;
}

TEST(Raster, FillsAndCopiesOnlyWhatLiesInsideTheRasters) {
  Raster16 raster(8, 4);
  // The value is cut to the 16 bits of a cell, so 65541 is stored as 5.
  raster.Cls(65536 + 5);
  EXPECT_EQ(Values(raster, 3), Ints(8, 5));
  raster.Cls(0);
  raster.Blk(2, 1, 3, 2, 7);
  // A rectangle of zero width fills nothing, so no 9 may turn up in the rows checked below.
  raster.Blk(0, 0, 0, 4, 9);
  EXPECT_EQ(Values(raster, 0), Ints(8, 0));
  EXPECT_EQ(Values(raster, 1), (Ints{0, 0, 7, 7, 7, 0, 0, 0}));
  EXPECT_EQ(Values(raster, 2), (Ints{0, 0, 7, 7, 7, 0, 0, 0}));
  EXPECT_EQ(Values(raster, 3), Ints(8, 0));

  // A rectangle that overhangs every side fills what it covers.
  raster.Blk(-3, 3, 5, 100, 1);
  // Rows run from -1000000000 up to 1000000000 and columns from 6 to 2000000006. Both ends still
  // fit in an int, and only columns 6 and 7 of the four rows are written.
  raster.Blk(6, -1000000000, 2000000000, 2000000000, 2);
  EXPECT_EQ(Values(raster, 3), (Ints{1, 1, 0, 0, 0, 0, 2, 2}));
  EXPECT_EQ(Values(raster, 0), (Ints{0, 0, 0, 0, 0, 0, 2, 2}));

  Raster16 source(4, 3);
  for (int y = 0; y < 3; ++y) {
    // Each source cell spells out its own place, tens for the row and units for the column, so a
    // copied value shows where it came from.
    for (int x = 0; x < 4; ++x) source.GetLine(y)[x] = uint16_t(10 * y + x);
  }
  raster.Cls(0);
  // The target corner comes first, then the source corner, then the size: source cells (1,1) to
  // (2,2) land at (0,0).
  raster.Blit(source, 0, 0, 1, 1, 2, 2);
  EXPECT_EQ(Values(raster, 0), (Ints{11, 12, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Values(raster, 1), (Ints{21, 22, 0, 0, 0, 0, 0, 0}));
  // Clipped on both sides alike: the block would start left of the raster and run past the source's right edge.
  raster.Cls(0);
  // Cutting the target column at -1 must drop source column 0 with it, so columns 1 to 3 land at 0
  // to 2. Without that shared shift the row would start with 0.
  raster.Blit(source, -1, 2, 0, 0, 10, 10);
  EXPECT_EQ(Values(raster, 2), (Ints{1, 2, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Values(raster, 3), (Ints{11, 12, 13, 0, 0, 0, 0, 0}));
  // Source row -1 does not exist, so target row 0 stays empty. Source row 0 goes to target row 1,
  // and only column 3 is left of the four asked for, which gives the single 3 at column 6.
  raster.Blit(source, 6, 0, 3, -1, 4, 2);
  EXPECT_EQ(Values(raster, 0), Ints(8, 0));
  EXPECT_EQ(Values(raster, 1), (Ints{0, 0, 0, 0, 0, 0, 3, 0}));
}

// ---- The pattern and the build

TEST(WipePattern, OpensTheAlternateRasterOnlyAtItsSize) {
  WipePattern pattern;
  EXPECT_EQ(pattern.m_width, 0);
  EXPECT_EQ(pattern.m_borderScale, 1.0);
  EXPECT_EQ(pattern.m_altBorderScale, 1.0);
  // The alternate raster takes its size from the pattern, so before Open there is nothing to
  // allocate.
  pattern.OpenAlt();
  EXPECT_EQ(pattern.m_altRaster.GetBitmap(), nullptr);

  WipePattern sized(720, 486);
  EXPECT_NE(sized.m_raster.GetBitmap(), nullptr);
  EXPECT_EQ(sized.m_raster.GetYS(), 486);
  EXPECT_EQ(sized.m_altRaster.GetBitmap(), nullptr);

  pattern.Open(16, 8);
  pattern.OpenAlt();
  EXPECT_EQ(pattern.m_altRaster.GetXS(), 16);
  EXPECT_EQ(pattern.m_altRaster.GetYS(), 8);
  // Close releases the rasters and resets the size but leaves the border scale alone, so a reader
  // cannot take a scale of 1 as the sign of a closed pattern.
  pattern.m_borderScale = 3;
  pattern.Close();
  EXPECT_EQ(pattern.m_width, 0);
  EXPECT_EQ(pattern.m_raster.GetBitmap(), nullptr);
  EXPECT_EQ(pattern.m_altRaster.GetBitmap(), nullptr);
  EXPECT_EQ(pattern.m_borderScale, 3);
}

/// A pattern that writes down where Time was asked, and what the build worked out.
class Recorder : public kojx::ClonedWipe<Recorder> {
 public:
  int Time(int x, int y) const override {
    // Time is const, hence the mutable list. The append takes no lock, so this relies on Build
    // asking for the cells from one thread.
    calls.emplace_back(x, y);
    return value;
  }
  using Wipe::m_centerX;
  using Wipe::m_centerY;
  using Wipe::m_extentX;
  using Wipe::m_extentY;

  int value = 0;
  mutable std::vector<std::pair<int, int>> calls;
};

// For a width of 720 the offset of -10.7 acts as a shift of -11: the centre is 360 - 11 = 349 and
// the extent, the reach to the farther edge, is 360 + 11 = 371. An odd width of 721 has its half
// of 360.5 rounded up to 361.
TEST(Wipe, PreBuildFindsTheShiftedCentreAndTheBorderScales) {
  const struct {
    int width;
    double offset_x;
    int extent, center;
  } cases[] = {{720, 0, 360, 360}, {720, -10.7, 371, 349}, {721, 0, 361, 361}};
  for (const auto& c : cases) {
    Recorder wipe;
    WipePattern pattern(c.width, 486);
    wipe.PreBuild({.m_offsetX = c.offset_x}, pattern, true);
    EXPECT_EQ(wipe.m_extentX, c.extent);
    EXPECT_EQ(wipe.m_centerX, c.center);
    EXPECT_EQ(wipe.m_extentY, 243);
    EXPECT_EQ(wipe.m_centerY, 243);
  }

  Recorder wipe;
  WipePattern pattern(720, 480);
  // Opened beforehand so that the build has something to close.
  pattern.OpenAlt();
  wipe.Build({}, pattern, true);
  EXPECT_EQ(pattern.m_borderScale, 1.0);
  // The alternate scale is the shape of the frame, 720 / 480 = 1.5.
  EXPECT_EQ(pattern.m_altBorderScale, 1.5);
  EXPECT_EQ(pattern.m_altRaster.GetBitmap(), nullptr);  // Closed: this pattern has none.
  EXPECT_EQ(Values(pattern.m_raster, 479), Ints(720, 0));
}

TEST(Wipe, BuildsRowsUpsideDownOnRequestAndOnlyInsideTheBox) {
  Recorder wipe;
  WipePattern pattern(8, 4);
  // The 9s mark cells that no build has touched.
  pattern.m_raster.Cls(9);
  wipe.value = 65536 + 3;
  wipe.PreBuild({}, pattern, false);
  // The box is a corner followed by a size, in pattern coordinates: columns 1 and 2 of row 2. The
  // recorded calls also pin the order, left to right, and show that Time is not asked for cells
  // outside the box.
  const koJXBbox2l box(1, 2, 2, 1);
  wipe.Build({}, pattern, true, &box);
  EXPECT_EQ(wipe.calls, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  EXPECT_EQ(Values(pattern.m_raster, 2), (Ints{9, 3, 3, 9, 9, 9, 9, 9}));

  // A negative value is cut to 16 bits as well, so -1 is stored as 65535.
  wipe.value = -1;
  wipe.Build({}, pattern, false);
  EXPECT_EQ(Values(pattern.m_raster, 3), Ints(8, 65535));

  // A box beyond the pattern is clipped to it.
  wipe.calls.clear();
  // Rows -5 to 0 and columns 6 to 105 leave only cells (6,0) and (7,0) inside the 8 by 4 pattern.
  const koJXBbox2l overhang(6, -5, 100, 6);
  wipe.value = 4;
  wipe.Build({}, pattern, true, &overhang);
  EXPECT_EQ(wipe.calls.size(), 2u);
  EXPECT_EQ(Values(pattern.m_raster, 0), (Ints{65535, 65535, 65535, 65535, 65535, 65535, 4, 4}));
}

// ---- The catalogue

TEST(Patterns, GiveTheirKnownValues) {
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe000, 3, 2, 1), (Ints{32767, 32767, 32767}));
  // The ramp divides by the width, not by the last column, so it never reaches the top: 3 * 65535
  // / 4 = 49151.
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe001, 4, 1, 0), (Ints{0, 16383, 32767, 49151}));
  Ints top_down;
  for (int y = 0; y < 4; ++y) top_down.push_back(BuiltValue(SelWipe::m_wipe002, 1, 4, 0, y));
  // Height is counted up from the bottom edge as 4 - y, so the top row gets the full 65535 and the
  // bottom row a quarter instead of 0.
  EXPECT_EQ(top_down, (Ints{65535, 49151, 32767, 16383}));
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe021, 4, 4, 1), (Ints{65535, 32767, 0, 32767}));
  // The diagonal is the mean of the part across and the part up. Cell (1,0) of the 4 by 2 pattern
  // gives (1/4 + 2/2) / 2 = 5/8, or 40959.
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe041, 4, 2, 0), (Ints{32767, 40959, 49151, 57343}));
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe041, 4, 2, 1), (Ints{16383, 24575, 32767, 40959}));
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe041, 2, 2, 0), (Ints{32767, 49151}));
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe102, 8, 4, 0), (Ints{65535, 57343, 49151, 40959, 32767, 40959, 49151, 57343}));
  // Each band of 4 columns holds the distance from its middle over half the band plus one: 2/3,
  // 1/3, 0, 1/3.
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe903, 12, 1, 0, {.m_bandsX = 3}),
            (Ints{43690, 21845, 0, 21845, 43690, 21845, 0, 21845, 43690, 21845, 0, 21845}));
  // A band of 5 columns has its half rounded up to 3, so the distances 3, 2, 1, 0, 1 are taken
  // over 4.
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe903, 10, 1, 0, {.m_bandsX = 2}),
            (Ints{49151, 32767, 16383, 0, 16383, 49151, 32767, 16383, 0, 16383}));
  // Distance from the centre (2,2) over the distance to the corner: 1 / sqrt(8) of 65535 is 23170,
  // and one cell further down sqrt(2) / sqrt(8) gives a half.
  EXPECT_EQ(BuiltValue(SelWipe::m_wipec, 4, 4, 3, 2), 23170);
  EXPECT_EQ(BuiltValue(SelWipe::m_wipec, 4, 4, 3, 3), 32767);
  EXPECT_EQ(BuiltValue(SelWipe::m_wipe999, 100, 100, 0, 0), 47431);

  Ints bands, blinds;
  for (int y = 0; y < 8; ++y) bands.push_back(BuiltRow(SelWipe::m_wipe901, 4, 8, y, {.m_bandsY = 2})[1]);
  // Bands are counted from the bottom with height 8 - y, and neighbouring bands run in opposite
  // directions. Rows 7 to 5 have heights 1 to 3, rows 4 to 1 have heights 4 to 7, and row 0 at
  // height 8 already begins a third band, which runs like the first.
  EXPECT_EQ(bands, (Ints{21845, 43690, 43690, 43690, 43690, 21845, 21845, 21845}));
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe901, 4, 8, 7, {.m_bandsY = 2}), (Ints{0, 21845, 43690, 65535}));
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe901, 4, 8, 4, {.m_bandsY = 2}), (Ints{65535, 43690, 21845, 0}));
  for (int y = 0; y < 8; ++y) blinds.push_back(BuiltValue(SelWipe::m_wipe902, 3, 8, 1, y, {.m_bandsY = 2}));
  EXPECT_EQ(blinds, (Ints{43690, 21845, 0, 21845, 43690, 21845, 0, 21845}));
  // Bands are never thinner than 4 rows.
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe902, 1, 100, 2, {.m_bandsY = 1000})[0], 0);
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe902, 1, 100, 6, {.m_bandsY = 1000})[0], 0);
}

TEST(Patterns, FillTheAlternateRasterWhereTheyHaveOne) {
  WipePattern pattern(4, 4);
  SelWipe::m_wipe007.Build({}, pattern, true);
  EXPECT_EQ(pattern.m_raster.GetLine(0)[0], 0);
  EXPECT_EQ(pattern.m_altRaster.GetLine(0)[0], 0);
  EXPECT_EQ(pattern.m_raster.GetLine(2)[2], 65535);
  EXPECT_EQ(pattern.m_altRaster.GetLine(2)[2], 65535);

  SelWipe::m_wipe003.Build({}, pattern, true);
  // Row 1, column 2: from the top (4 - 1) / 4, from the left 2 / 4.
  EXPECT_EQ(pattern.m_raster.GetLine(1)[2], 49151);
  EXPECT_EQ(pattern.m_altRaster.GetLine(1)[2], 32767);
  // The pattern still holds the alternate raster of the previous build, and a wipe without one
  // must close it rather than leave old values behind.
  SelWipe::m_wipe001.Build({}, pattern, true);
  EXPECT_EQ(pattern.m_altRaster.GetBitmap(), nullptr);
}

TEST(Patterns, SweepAboutTheirCentres) {
  // The centre of a 5 by 5 pattern is (3,3). Angles start at 0 straight down and grow through the
  // right: an eighth of a turn is 8192, right is 16384, up is 32768 and left is 49152. The centre
  // itself has no angle and is given 0.
  const struct {
    int x, y, value;
  } radial[] = {{3, 4, 0}, {4, 4, 8192}, {4, 3, 16384}, {3, 2, 32768}, {2, 3, 49152}, {3, 3, 0}};
  for (const auto& c : radial) EXPECT_EQ(BuiltValue(SelWipe::m_wiper, 5, 5, c.x, c.y), c.value) << c.x << "," << c.y;

  // The left column would wrap from 65536 to 0; it changes over last instead.
  EXPECT_EQ(BuiltRow(SelWipe::m_wiperl, 5, 5, 3), (Ints{65535, 0, 0, 0, 0}));
  for (int y = 0; y < 5; ++y) EXPECT_EQ(BuiltValue(SelWipe::m_wiperl, 5, 5, 0, y), 65535);
  // Here a quarter turn from the horizontal is the full scale. Cells (1,4) and (1,2) lie 45
  // degrees below and above the hinge at (0,3), so both come out at half.
  EXPECT_EQ(BuiltValue(SelWipe::m_wiperl, 5, 5, 1, 4), 32768);
  EXPECT_EQ(BuiltValue(SelWipe::m_wiperl, 5, 5, 1, 2), 32768);
}

TEST(Patterns, KeepValuesThatWouldWrapAtTheTopOfTheScale) {
  // The far corner of an odd-width triangle would come out at 65552 and wrap to 16.
  EXPECT_EQ(BuiltValue(SelWipe::m_wipe061, 1921, 1080, 0, 0), 65535);
  // A pattern one column wide is the edge case of a ramp that divides by the width less one, as
  // the 4-column rows with their thirds do.
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe901, 1, 4, 0), Ints{0});
  // The ragged barn doors fold at the middle: no value passes 65535, and the two sides mirror each other.
  const Ints doors = BuiltRow(SelWipe::m_wipe073, 90, 45, 0);
  for (const int value : doors) EXPECT_LE(value, 65535);
  EXPECT_LT(doors.front(), 2000);
  EXPECT_GT(*std::max_element(doors.begin(), doors.end()), 63000);
}

/// The fields of the zigzag.
struct Zigzag : Wipe071 {
  using Wipe071::m_phase;
};

TEST(Patterns, TakeOffsetsAsPhasesAndAspectsAsScales) {
  // A negative offset is brought round to a positive phase, -1 becoming 9 in this 16 by 8 pattern,
  // and a fractional offset is kept unrounded.
  const struct { double offset_y, phase; } phases[] = {{-1, 9}, {0, 0}, {2.5, 2.5}};
  for (const auto& c : phases) {
    Zigzag zigzag;
    WipePattern pattern(16, 8);
    zigzag.PreBuild({.m_offsetY = c.offset_y}, pattern, true);
    EXPECT_EQ(zigzag.m_phase, c.phase);
  }

  WipePattern pattern(720, 480);
  SelWipe::m_wipe041.PreBuild({}, pattern, true);
  // The slanted edge brings in both sides of the frame: 1 + (480 / 720)^2 = 13/9.
  EXPECT_NEAR(pattern.m_borderScale, 1 / std::sqrt(13.0 / 9), 1e-15);
  EXPECT_EQ(pattern.m_altBorderScale, 1.5);
  WipePattern video(720, 486);
  SelWipe::m_wipe002.PreBuild({.m_pixelW = 0.9, .m_pixelH = 1}, video, true);
  // The pixel shape counts too: 720 * 0.9 / 486 = 4/3.
  EXPECT_NEAR(video.m_borderScale, 4.0 / 3, 1e-15);
  EXPECT_NEAR(video.m_altBorderScale, 4.0 / 3, 1e-15);

  // The plasma reads only the size and the offsets.
  EXPECT_EQ(BuiltRow(SelWipe::m_wipe999, 30, 20, 7, {.m_bandsX = 9, .m_aspectX = 3, .m_pixelW = 2}),
            BuiltRow(SelWipe::m_wipe999, 30, 20, 7));
  EXPECT_NE(BuiltRow(SelWipe::m_wipe999, 30, 20, 7, {.m_offsetX = 5}), BuiltRow(SelWipe::m_wipe999, 30, 20, 7));
}

TEST(Patterns, ComputeWideFramesInSixtyFourBits) {
  const int width = 50000;
  const Ints ramp = BuiltRow(SelWipe::m_wipe001, width, 1, 0);
  // Column 32768 times 65535 is 2147450880, the last product that fits in a signed 32-bit int;
  // column 40000 gives 2621400000 and would overflow.
  for (const int x : {1, 32768, 40000, 49999}) EXPECT_EQ(ramp[x], int(int64_t{x} * 65535 / width)) << x;
  const Ints doors = BuiltRow(SelWipe::m_wipe021, width, 1, 0, {.m_offsetX = -1e6});
  // The centre lies at 25000 - 1000000 = -975000, so column 0 is 975000 away, out of an extent of
  // 1025000. The product with 65535 is far beyond 32 bits.
  EXPECT_EQ(doors[0], int((1000000 - 25000 - 0) * int64_t{65535} / 1025000));
}

TEST(Patterns, BuildAnySizeAndAnyParameters) {
  // Nothing is compared in this test: it passes if each build returns without crashing. The
  // parameters cover zeros, negatives, NaN, infinity and offsets too large for any integer type.
  const WipeDesc odd[] = {
      {},
      {.m_offsetX = 1e300, .m_offsetY = -1e300},
      {.m_bandsX = 0, .m_bandsY = 0, .m_aspectX = 0, .m_aspectY = 0, .m_pixelW = 0, .m_pixelH = 0},
      {.m_offsetX = NAN, .m_bandsX = -2, .m_bandsY = NAN, .m_aspectX = -1, .m_pixelW = INFINITY},
  };
  for (int row = 0; row < SelWipe::NUMBER_OF_WIPES; ++row) {
    const WipeEntry& entry = SelWipe::m_wipes[row];
    SCOPED_TRACE(entry.m_name);
    // The caller owns the clone. Working on it keeps these parameters out of the shared wipe,
    // while using one clone for all sizes also shows that a build does not depend on the state
    // left by the one before.
    const std::unique_ptr<Wipe> wipe(entry.m_wipe->Clone());
    for (const WipeDesc& desc : odd) {
      for (const auto& [width, height] : {std::pair{1, 1}, {2, 1}, {1, 3}, {7, 5}}) {
        WipePattern pattern(width, height);
        wipe->Build(desc, pattern, false);
      }
      // A pattern that was never opened has no cells and must be accepted too.
      WipePattern closed;
      wipe->Build(desc, closed, true);
    }
  }
}

/// A plasma whose values are the host's own.
class HostPlasma : public Wipe999 {
 public:
  // Without its own Clone, a copy could lose the overridden Time.
  Wipe* Clone() const override { return new HostPlasma(*this); }
  // Flipping the lowest bit makes every value differ from the plain plasma, so a build that
  // bypassed this override would be noticed.
  int Time(int x, int y) const override { return Wipe999::Time(x, y) ^ 1; }
};

TEST(Patterns, BuildThePlasmaAsItsTimeGivesIt) {
  // Whole and fractional phases of both signs, then magnitudes where doubles are too coarse or
  // integers overflow, then values that are not finite.
  const double phases[] = {0, 3, -7, 2.5, -0.25, 1e12, -3e15, 1e300, NAN, INFINITY};
  // Boxes clipped by the pattern, and patterns whose centre falls in or out of the box, on whole or half distances,
  // with distances across that are also distances up, each way round.
  struct Geometry {
    int width, height;
    koJXBbox2l box;
  };
  const Geometry geometries[] = {{23, 17, {3, 2, 9, 40}},
                                 {64, 48, {0, 0, 64, 48}},
                                 {37, 90, {5, 3, 30, 80}},
                                 {90, 31, {-4, 6, 200, 20}},
                                 {41, 41, {20, 0, 21, 41}}};
  for (const Geometry& geometry : geometries) {
    const int width = geometry.width, height = geometry.height;
    const koJXBbox2l& box = geometry.box;
    for (const double phase_x : phases) {
      for (const double phase_y : {0.0, -5.0, 0.75, 1.5, 1e14, double(NAN)}) {
        for (const bool top_down : {true, false}) {
          SCOPED_TRACE(testing::Message()
                       << width << "x" << height << " " << phase_x << " " << phase_y << " " << top_down);
          const WipeDesc desc{.m_offsetX = phase_x, .m_offsetY = phase_y};
          Wipe999 plasma;
          WipePattern pattern(width, height);
          // Marks the cells outside the box, which must still hold 7 after the build.
          pattern.m_raster.Cls(7);
          // Prepares the state that the Time calls in the check below rely on as well.
          plasma.PreBuild(desc, pattern, top_down);
          plasma.Build(desc, pattern, top_down, &box);
          for (int y = 0; y < height; ++y) {
            // Built bottom-up, pattern row y sits in raster row height - 1 - y: for a height of
            // 17, row 0 is in raster row 16.
            const uint16_t* const line = pattern.m_raster.GetLine(top_down ? y : height - 1 - y);
            for (int x = 0; x < width; ++x) {
              // Time returns an int, so it is cut to 16 bits here just as the build does on
              // storing.
              const int expected = box.Contains(x, y) ? uint16_t(plasma.Time(x, y)) : 7;
              ASSERT_EQ(line[x], expected) << x << "," << y;
            }
          }
        }
      }
    }
  }

  // A class derived from the plasma has its own Time asked for every cell.
  HostPlasma host;
  WipePattern pattern(6, 5);
  host.Build({.m_offsetX = 2}, pattern, true);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(pattern.m_raster.GetLine(y)[x], uint16_t(host.Time(x, y))) << x << "," << y;
  }
}

// ---- The table

TEST(SelWipe, ListsThePatternsInOrderOfNumber) {
  const Ints numbers = {0,  1,  2,  3,  4,  5,  6,  7,   8,   21,  22,  23,  24,  25,  26,  41,  42,
                        45, 46, 61, 71, 72, 73, 74, 101, 102, 119, 120, 203, 234, 901, 902, 903, 999};
  // Stops the test if the count differs, since the loop below uses the same index for the expected
  // numbers.
  ASSERT_EQ(SelWipe::NUMBER_OF_WIPES, 34);
  for (int row = 0; row < SelWipe::NUMBER_OF_WIPES; ++row) {
    const WipeEntry& entry = SelWipe::m_wipes[row];
    EXPECT_EQ(entry.m_number, numbers[row]);
    ASSERT_NE(entry.m_wipe, nullptr);
    // Three digits, the separator and the terminator take 7 bytes.
    char prefix[8];
    std::snprintf(prefix, sizeof(prefix), "%03d - ", entry.m_number);
    EXPECT_EQ(std::string(entry.m_name).substr(0, 6), prefix);
    // Both directions are tested: numbers 101, 102, 119 and 120 have exactly this value, and no
    // other entry has it.
    EXPECT_EQ(entry.m_params == 11, entry.m_number >= 101 && entry.m_number <= 120) << entry.m_name;
    EXPECT_EQ(entry.m_params & 4, 0);
  }
  // One entry past the count closes the table with a null wipe, so a loop can stop there without
  // knowing the count.
  const WipeEntry& end = SelWipe::m_wipes[34];
  EXPECT_EQ(end.m_wipe, nullptr);
  EXPECT_EQ(end.m_number, 0);
  EXPECT_EQ(end.m_params, 0);
  EXPECT_EQ(end.m_name, nullptr);
  EXPECT_EQ(SelWipe::m_wipes[26].m_wipe, &SelWipe::m_wipec);
  EXPECT_EQ(SelWipe::m_wipes[27].m_wipe, &SelWipe::m_wipe120);
  EXPECT_EQ(SelWipe::m_wipes[28].m_wipe, &SelWipe::m_wiper);
  EXPECT_EQ(SelWipe::m_wipes[29].m_wipe, &SelWipe::m_wiperl);
}

TEST(SelWipe, ClonesCarryWhatABuildWorkedOut) {
  WipePattern pattern(9, 7);
  SelWipe::m_wipec.Build({.m_offsetX = 2, .m_aspectX = 2}, pattern, true);
  const std::unique_ptr<Wipe> clone(SelWipe::m_wipec.Clone());
  // The clone was never built itself, so equal values mean the copy took over the centre, scale
  // and other state of the original.
  for (int x = 0; x < 9; ++x) EXPECT_EQ(clone->Time(x, 3), SelWipe::m_wipec.Time(x, 3));
  EXPECT_NE(dynamic_cast<WipeC*>(clone.get()), nullptr);
  const std::unique_ptr<Wipe> diagonal(SelWipe::m_wipe042.Clone());
  // The clone must keep its most derived type; the next cast shows that this wipe also derives
  // from Wipe041.
  EXPECT_NE(dynamic_cast<Wipe042*>(diagonal.get()), nullptr);
  EXPECT_NE(dynamic_cast<Wipe041*>(diagonal.get()), nullptr);
}

TEST(Patterns, BuildOnTheCallingThreadButThePlasma) {
  // With room for only one thread even the plasma cannot spread, and the test then expects one
  // thread of it as well.
  const bool can_share = s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2;
  for (const WipeEntry* entry = SelWipe::m_wipes; entry->m_wipe; ++entry) {
    SCOPED_TRACE(entry->m_name);
    const std::unique_ptr<Wipe> wipe(entry->m_wipe->Clone());
    // Large enough, at 518400 cells, for the plasma to be worth splitting between threads.
    WipePattern pattern(960, 540);
    const int most = MostThreads([&] { wipe->Build({}, pattern, true); });
    if (entry->m_number == 999 && can_share) {
      EXPECT_GT(most, 1);
    } else {
      EXPECT_EQ(most, 1);
    }
  }
  // A host's plasma is built by its own Time, which need not be safe on two threads.
  HostPlasma host;
  WipePattern pattern(960, 540);
  EXPECT_TRUE(RunsOnOneThread([&] { host.Build({}, pattern, true); }));
}

}  // namespace
}  // namespace jxtest
