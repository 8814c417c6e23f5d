// The crystal's search for the nearest seed: it lays out and tries only the seeds that can be nearest, which must
// draw the cells of the plain walk over every seed, and cost what the frame does however far out its parameters lie.
#include "jx/stylise/crystal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "jx/base/globals.h"
#include "jx/base/interface_ptr.h"
#include "jx/image/image_tools.h"
#include "jx/stylise/anti_alias.h"
#include "stylise/stylise_test.h"
#include "support/crystal_cells.h"
#include "support/paths.h"
#include "support/process_memory.h"
#include "support/processor_time.h"

namespace jxtest {
namespace {

using namespace ZarnVexor;

// The cells of a frame without anti-aliasing as the plain walk draws them, over a blank output.
Frame PlainCells(const Frame& in, const CrystalInfo& params, const CommonInfo& info) {
  Frame out = in.Blank();
  const auto frame_buffer = [](const Frame& frame) { return frame.At<unsigned char>(0, frame.Height() - 1); };
  PlainCrystalCells(frame_buffer(in), frame_buffer(out), info, params);
  return out;
}

// Whether the AVX2, SSE2 and scalar paths each draw `expected` from a fresh copy of the record.
void ExpectEveryPathDraws(const Frame& in, const CommonInfo& info, CrystalInfo params, const Frame& expected) {
  for (const int path : {0, 1, 2}) {
    const Avx2OffGuard sse2(path >= 1);
    const ScalarPathGuard scalar(path == 2);
    Frame out = in.Blank();
    CommonInfo record = info;
    ASSERT_EQ(Crystal(in, record, params, out), kResultOk) << "path " << path;
    EXPECT_TRUE(SameBytes(out, expected)) << "path " << path;
  }
}

// Frames and parameters drawn at random, many where the search is cut short: pixel aspects that stack many lattice
// rows into one row of pixels, and randomness that scatters the seeds far beyond their neighbours.
TEST(Crystal, TheSeedsThatCanBeNearestDrawThePlainWalksCells) {
  // First, pixel aspects below 1 whose rows of pixels each reach many more seeds with no vertical distance to them
  // than the frame has columns, so that a row takes only the seed of each column that can be nearest: where it looks
  // first for the seeds that can be nearest (the first two), and where it tries every candidate (the last two). In
  // the first two some column has no seed near the row below it, and its lowest seed above the row is the nearer.
  const struct {
    int width, height;
    double aspect, size, randomness, seed;
  } cases[] = {
      {100, 150, 0.22162226461285803, 1.4865204024121965, 70.35733149298684, 536},
      {33, 64, 0.024290251227079986, 5.033980604397977, 100, 731},
      {24, 100, 0.03426711002583182, 7.032237832497476, 50, 158},
      {100, 64, 0.14537839931790386, 1.8218562086619616, 50, 620},
  };
  for (const auto& c : cases) {
    const Frame in = Video(c.width, c.height, uint32_t(c.seed));
    const CommonInfo info = RecordOf(in, 0, c.aspect);
    const CrystalInfo params{c.size, c.randomness, c.seed};
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", aspect " << c.aspect);
    ExpectEveryPathDraws(in, info, params, PlainCells(in, params, info));
  }
  std::mt19937 draw(51);
  const auto pick = [&](const auto& values) { return values[draw() % values.size()]; };
  const auto between = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(draw); };
  const std::vector<double> aspects = {1, 0.5, 2, 4.0 / 3, 1e-3, 3, 50, 100, 1000, 30000, 32768, 65536, 1e5};
  const std::vector<double> randomness = {0,  50,  100, 150, 160,  200,  500,   1e3,      1e4,         1e6,
                                          -5, -10, -20, -50, -100, -400, 1e300, HUGE_VAL, std::nan("")};
  const std::vector<int> sides = {1, 2, 3, 5, 8, 13, 16, 31, 33, 46, 64};
  int drawn = 0;
  while (drawn < 300) {
    const int width = pick(sides), height = pick(sides);
    const double aspect = draw() % 2 ? pick(aspects) : std::pow(10, between(-2, 5));
    CrystalInfo params{
        draw() % 2 ? pick(std::vector<double>{20, 50, 100, 300, 1000, 3000}) : std::pow(10, between(0, 3.5)),
        draw() % 2 ? pick(randomness) : between(-300, 3000), double(int(draw() % 100000) - 500)};
    // Cells under half a pixel copy the source, and lattices much finer than the frame take the plain walk too long.
    const double s = width * 0.001 * params.size, m = 1 / aspect;
    if (s < 0.5 && s * m < 0.5) continue;
    if ((height / (s * m) + 3) * (width / (2 * s) + 2) > 2e5) continue;
    const Frame in = Video(width, height, uint32_t(drawn));
    Frame out = in.Blank();
    CommonInfo info = RecordOf(out, 0, aspect);
    info.marginLeft = pick(std::vector<double>{0, 0, 1, 2.5});
    info.marginTop = pick(std::vector<double>{0, 0, 3});
    info.Init(out);
    ASSERT_EQ(Crystal(in, info, params, out), kResultOk);
    ASSERT_TRUE(SameBytes(out, PlainCells(in, params, info)))
        << width << " x " << height << ", aspect " << aspect << ", size " << params.size << ", randomness "
        << params.randomness << ", seed " << params.seed;
    ++drawn;
  }
}

// Lattices far larger than their frames, whose seeds are sifted as they are drawn: pixel aspects that stack thousands
// of lattice rows into a row of pixels, with a randomness that spreads each seed over one row of pixels or several, so
// that many seeds are near each pixel and few hold one, ties between equally near seeds included.
// The seeds are drawn on several lanes at once where a window of lattice rows lets few of them through, and one by one
// elsewhere: each path must keep the same.
TEST(Crystal, SiftedSeedsDrawThePlainWalksCells) {
  // Cases where a sieve that passed over a few seeds too many drew other cells, and then randomness far above the
  // usual, where a lane lets one draw in a thousand through: seeds that claim only in their own row of pixels, in
  // the rows either side (an aspect of 2 * 10^4) and three either side (10^4), with a vertical reach of a fraction
  // of a row, where the last seed below a row's reach claims in it, of one or two rows, where it does in the first
  // rows only, and of dozens, where it claims nowhere and only the first seed of all is tried beyond the reach.
  // Last, a randomness a little below 0, whose reach is shorter than its seeds stray: the reach of some rows of pixels
  // holds no seed that lies in the row, and there the last seed below the reach holds pixels (the first and last
  // case), and in the first rows, whose reach holds no seed at all, the first seed of all does (the last two). A sieve
  // that kept only the seeds that hold a pixel within their reach drew other cells in each. With a randomness above
  // 0, where the draws are screened, the reach is longer than the seeds stray, and in no case tried has either kind
  // of seed decided a pixel. The seeds that decide pixels here lie near the frame and pass the tests on x too: a seed
  // too far out to hold a pixel, kept for its y alone so that a lower one is not tried in its place, has changed a
  // pixel in no case tried, so no case sees the tests that pass a seed for its y alone.
  const struct {
    int width, height;
    double aspect, size, randomness, seed, margin_left, margin_top;
  } cases[] = {
      {63, 14, 33270.76, 222.31, 10700.22, 78276, 0, 0},
      {52, 61, 134054.24, 2034.98, 8279.88, 29481, 1.5, 0},
      {6, 9, 141280.05, 1131.01, 176607.73, 84843, 1.5, 2},
      {57, 34, 859006.44, 2701.45, 50851.54, 55876, 0, 0},
      {12, 32, 265961.18, 1925.04, 71230.21, 84406, 1.5, 0},
      {40, 12, 65536, 100, 1e5, 7, 0, 0},
      {40, 12, 65536, 100, 1e7, 8, 0, 0},
      {33, 16, 65536, 150, 4e5, 9, 1.5, 2},
      {40, 12, 1e4, 100, 2e4, 10, 0, 0},
      {24, 20, 1e4, 200, 1e6, 11, 0, 3},
      {40, 12, 2e4, 100, 187500, 12, 0, 0},
      {40, 12, 2e4, 100, 3e5, 13, 1.5, 0},
      {8, 33, 3150, 373, -19.1, 963, 0, 0},
      {3, 33, 84737.2, 4206.3, -18.97, 869, 0, 0},
      {5, 33, 9318.8, 1333.06, -18.5, 68, 0, 0},
      // A pixel aspect far below 1, whose rows of pixels each reach every seed with no vertical distance, so that
      // each pixel soon holds a seed at its own column and only a seed that sorts before its holder takes it: the
      // highest holder of each row, worked out again where it gave way, decides which seeds are tried there.
      {8, 70, 0.005, 0.452, 95, 91, 0, 0},
      {16, 33, 0.003, 0.2, 300, 17, 0, 2},
      {13, 64, 0.02, 0.77, 2000, 5, 2.5, 0},
  };
  for (const auto& c : cases) {
    const Frame in = Video(c.width, c.height, uint32_t(c.seed));
    CommonInfo info = RecordOf(in, 0, c.aspect);
    info.marginLeft = c.margin_left;
    info.marginTop = c.margin_top;
    info.Init(in);
    const CrystalInfo params{c.size, c.randomness, c.seed};
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", aspect " << c.aspect << ", randomness "
                                    << c.randomness);
    ExpectEveryPathDraws(in, info, params, PlainCells(in, params, info));
  }
  std::mt19937 draw(37);
  const auto between = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(draw); };
  const std::vector<int> sides = {1, 2, 3, 5, 8, 13, 16, 24, 33, 46, 64};
  int drawn = 0;
  while (drawn < 40) {
    const int width = sides[draw() % sides.size()], height = sides[draw() % sides.size()];
    const double aspect = std::pow(2, between(11, 19)), m = 1 / aspect;
    // The size, and the randomness that makes the vertical reach r * m span a part of a row of pixels or a few rows.
    CrystalInfo params{std::pow(10, between(1.5, 3.5)), 0, double(int(draw() % 1000))};
    const double s = width * 0.001 * params.size, reach_rows = std::pow(10, between(-1, 0.5));
    params.randomness = draw() % 8 == 0 ? 0 : ((reach_rows / m - 1) / s - 1) / 0.04;
    const double points = (height / (s * m) + 3) * (width / (2 * s) + 2);
    if (s < 0.5 || params.randomness < 0 || points < 4 * width * height + 1e5 || points > 1.5e6) continue;
    const Frame in = Video(width, height, uint32_t(drawn));
    Frame out = in.Blank();
    CommonInfo info = RecordOf(out, 0, aspect);
    info.marginLeft = draw() % 2 ? 0 : 1.5;
    info.Init(out);
    ASSERT_EQ(Crystal(in, info, params, out), kResultOk);
    ASSERT_TRUE(SameBytes(out, PlainCells(in, params, info)))
        << width << " x " << height << ", aspect " << aspect << ", size " << params.size << ", randomness "
        << params.randomness << ", seed " << params.seed;
    ++drawn;
  }
}

// A host that works out the inverse pixel aspect itself, and sets it past the 10^9 that Init derives, over a pixel
// aspect so small that seeds 2^62 rows and more from the frame still claim in it: their rows saturate at the ends of
// int64_t, and the sieve took them for seeds that claim nowhere and drew other cells, or read rows outside the frame
// (the first case, where the inverse is the host's own 1 / pixelAspect).
TEST(Crystal, AnInverseAspectThatTheHostSetsFarAboveInitsDrawsThePlainWalksCells) {
  const struct {
    int width, height;
    double aspect, inverse, size, randomness, seed;
  } cases[] = {
      {6, 4, 8.0369263117512267e-13, 1244256773311.2666, 0.0047574780333087758, 7303040512028.1436, 593},
      {3, 1, 4.2245294511048962e-22, 2.3671275382834814e+21, 0.0096544826126190898, 172296.00360226681, 658},
      {4, 2, 9.7294366287536058e-21, 7108130272920243, 0.0056522520867269607, 66995201564.39003, 85},
      {4, 3, 4.1594386531294936e-18, 202198745346020.44, 0.012918989822152132, 47161863626.245613, 494},
      {6, 1, 3.3110841349989089e-18, 3.0201588338688634e+17, 0.0073578829429567011, 508465455.0611943, 178},
      {2, 4, 1.3281513557198166e-10, 7529294590.0, 0.0516289, 7.52692e+12, 249},
      // Seeds that reach one column either side and take pixels in rows below their own, which a search of the rows
      // from a seed's own upwards alone leaves to the seeds before.
      {9, 17, 4.16869e-18, 2.69153e+24, 0.0154882, 64565.4, 37},
      {48, 20, 1.38038e-20, 7.24436e+19, 0.0194984, 77.6247, 14},
  };
  for (const auto& c : cases) {
    const Frame in = Video(c.width, c.height, 7);
    CommonInfo info = RecordOf(in, 0, c.aspect);
    info.invPixelAspect = c.inverse;
    const CrystalInfo params{c.size, c.randomness, c.seed};
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", aspect " << c.aspect << ", inverse "
                                    << c.inverse);
    ExpectEveryPathDraws(in, info, params, PlainCells(in, params, info));
  }
}

// With anti-aliasing a pixel that no seed reaches shows, as it does without, what the output held: the cells are
// drawn at twice the size over the output enlarged, as the source is, and filtered down, and a pixel whose filter
// reads no pixel that a seed reaches keeps its bytes. The doubled images come from the heap, which is dirtied first.
// A randomness far below 0 leaves gaps between the cells, and far above it leaves the frame without a seed.
TEST(Crystal, AntiAliasedPixelsThatNoSeedReachesShowTheOutput) {
  const struct {
    int width, height;
    double aspect, size, randomness;
  } cases[] = {{16, 12, 1, 100, -20},
               {33, 20, 2, 50, -24},
               {9, 40, 0.5, 300, -23},
               {20, 31, 1, 3000, 1e5},
               {24, 16, 1, 100, 50}};
  for (const auto& c : cases) {
    const Frame in = Video(c.width, c.height, 5), before = Video(c.width, c.height, 6);
    CrystalInfo params{c.size, c.randomness, 11};
    // The plain cells of the doubled frame, where twice the width at the same size gives the spacing that
    // anti-aliasing doubles the size for, over the enlarged output and over its inverse: a pixel that a seed reaches
    // is the same in both.
    const int width = 2 * c.width, height = 2 * c.height;
    Frame doubled_in(in.Format(), width, height), cells(in.Format(), width, height);
    upsampleImg(in, doubled_in);
    upsampleImg(before, cells);
    Frame inverse = cells;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) SetAt(inverse, x, y, ~At(cells, x, y));
    }
    for (Frame* out : {&cells, &inverse}) {
      CommonInfo doubled_info = RecordOf(*out, 0, c.aspect);
      ASSERT_EQ(Crystal(doubled_in, doubled_info, params, *out), kResultOk);
    }
    Frame expected = before;
    filterDecimateImg(cells, expected);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        bool reached = false;
        for (int v = std::max(0, 2 * y - 2); v <= std::min(height - 1, 2 * y + 2); ++v) {
          for (int u = std::max(0, 2 * x - 3); u <= std::min(width - 1, 2 * x + 3); ++u) {
            reached |= At(cells, u, v) == At(inverse, u, v);
          }
        }
        if (!reached) SetAt(expected, x, y, At(before, x, y));
      }
    }
    for (const bool one_thread : {false, true}) {
      for (const unsigned char dirt : {0x00, 0xFF, 0x5A}) {
        {
          // Doubled images made and dropped, as the call's own will be, their memory left holding `dirt`.
          std::vector<iptr<IWGImage2>> dirty(4);
          for (iptr<IWGImage2>& image : dirty) {
            ASSERT_EQ(koJXCreateAndAllocImage(IID_IWGImage2, width, height, in.Format(), 0, image.Receive()), 0);
            std::memset(image->GetPixelPtr(0, height - 1), dirt, size_t(4 * width * height));
          }
        }
        Frame out = before;
        CommonInfo info = RecordOf(out, 1, c.aspect);
        std::optional<OneThread> serial;
        if (one_thread) serial.emplace();
        ASSERT_EQ(Crystal(in, info, params, out), kResultOk);
        EXPECT_TRUE(SameBytes(out, expected)) << c.width << " x " << c.height << ", randomness " << c.randomness
                                              << (one_thread ? ", one thread" : "") << ", heap " << int(dirt);
      }
    }
  }
}

// A pixel aspect far above 1 stacks thousands of lattice rows into each row of pixels, and a randomness far above
// the usual puts every seed within every row's reach; a parameter that is not finite moves every seed away. Each
// costs about what the frame's usual cells do, where the whole lattice once took seconds. Both together leave every
// seed of the lattice a candidate somewhere, and each is drawn, several at once, where one by one they took a second
// and more of processor time; the seeds kept are few. The parts of a lattice are drawn on one thread here: on several,
// the threads that wait for parts added half as much again, and more on a loaded machine. Even on one thread, other
// work on the machine lengthened the scalar path's draws by half again, so where a lattice is drawn whole that
// path is held to the vector path's time, taken in turn with it, which the load lengthens alike. None holds more than
// 64 MB.
TEST(Crystal, FarOutParametersCostWhatTheFrameDoes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
  constexpr double kSlowdown = 10;
  constexpr int kRuns = 1;
  // The address sanitizer holds freed memory back for a while, so that what each band of rows sorts in stays held.
  constexpr int64_t kHeldKb = 192 * 1024;
#else
  constexpr double kSlowdown = 1;
  // The least of three: beside the rest of the suite a sound case can take nearly twice its quiet time (57 x 59 at
  // an aspect of 10,000: 0.32 to 0.39 s quiet, the least of two runs 0.60 s against 0.58 s allowed in a full run).
  constexpr int kRuns = 3;
  constexpr int64_t kHeldKb = 64 * 1024;
#endif
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN(), kInfinity = HUGE_VAL;
  const struct {
    int width, height, anti_alias;
    double aspect, size, randomness;
    // Processor seconds for drawing a lattice's seeds where all must be drawn, 2^28 of them at most: for the
    // 1.5 * 10^7 to 2.4 * 10^8 here, with room for a loaded machine.
    double draws;
    double seed = 3;
  } cases[] = {
      // Thousands of lattice rows to each row of pixels, whose seeds reach the rows of pixels from a sixth of a row
      // of them to two and a half: 0.10 to 0.32 s quiet where every row of pixels is given near seeds first, and 0.15
      // to 0.97 s (the first, third and fourth over 0.45 s) where the lattice drawn in order reached each row's own
      // seeds only after those of the rows below, which held its pixels from every column within reach and so passed
      // every bound until each pixel had a seed of its own row near it.
      {61, 56, 1, 10000, 5, 65536, 0.3, 55},
      {24, 32, 1, 10000, 13, 1e6, 0.3, 52},
      {57, 59, 1, 10000, 5, 1e5, 0.3, 25},
      {70, 67, 1, 10000, 9, 65536, 0.3, 18},
      // Seeds that claim in tens or a hundred rows of pixels, each within reach of every row: 0.005 to 0.07 s where
      // they are sifted as they are drawn, and 0.74 to 2.7 s and 100 to 350 MB where every seed was kept and sorted.
      {64, 64, 1, 4000, 12, 1e6, 0},
      {43, 50, 1, 1000, 6.3, 4.7e8, 0, 377},
      {64, 64, 1, 300, 6, 1e8, 0},
      // A randomness that leaves a reach of 0, whose seeds claim only as the last below a row, and whose jitter,
      // below 0, moves them down as their draws rise: 0.01 to 0.03 s drawn on several lanes at once as the draws of a
      // jitter above 0 are, 0.31 s drawn one by one, and 3.5 s and 530 MB where every seed was kept and sorted; at an
      // aspect of 1e5, 0.1 to 0.24 s against 3.2 s one by one.
      {37, 40, 0, 10000, 15.74, -50, 0.6, 913},
      {37, 40, 0, 1e5, 15.74, -50, 0.3},
      // A randomness low enough to leave a reach below 0, whose seeds claim no pixel: at once, where every seed was
      // drawn, kept and sorted in 0.9 s and 166 MB.
      {100, 60, 0, 10000, 20, -50, 0},
      // Seeds that claim in hundreds of rows of pixels, each of them tried in every such row as it was offered, or
      // kept and sorted: at an aspect of 100, 0.15 s and 12 MB where an offer tries only the rows whose farthest pixel
      // it can reach, and 1.4 s and 167 MB sorted; at 300, at a load of 90 to 160, 0.21 to 0.34 s where the first
      // seeds drawn are spread over the lattice, 0.27 s where they were drawn from the bottom up, 0.37 to 0.54 s where
      // besides a seed went on past the first pixel of a row that a seed no nearer to its column held, so that each
      // row of seeds took the pixels of the rows above it again, and 1.4 to 1.5 s where each seed was tried in every
      // row it could claim in.
      {480, 270, 0, 100, 2, 1e6, 0.1},
      {480, 270, 0, 300, 2, 1e6, 0.15},
      // A lattice drawn whole and sorted, whose randomness leaves nearly every seed too far from the frame to claim a
      // pixel: 0.26 s and 27 MB where such seeds are left out, 1.7 s and 178 to 213 MB where they were kept and
      // sorted.
      {960, 540, 1, 25, 1, 1e7, 0},
      // The same lattice at a usual randomness, each of whose rows of pixels wants the seeds of a few rows alone:
      // 1.1 to 1.3 s and 52 to 55 MB where they are drawn in bands of rows, 1.4 to 2.9 s and 178 MB where all were
      // kept and sorted (two measures of that library, at different loads): the memory, not the time, tells them
      // apart.
      {960, 540, 1, 25, 1, 200, 0},
      {46, 16, 0, 65536, 20, 50, 0},
      {16, 46, 0, 65536, 100, 50, 0},
      {16, 46, 1, 65536, 20, kNaN, 0},
      {16, 46, 1, 65536, 20, -1e6, 0},
      {16, 46, 1, 65536, 20, kInfinity, 0},
      {43, 1778, 1, 1, 20, 1e6, 0},
      {43, 1778, 0, 1, 100, 1e300, 0},
      {40, 30, 0, 1e300, 1e300, 50, 0},
      // A pixel aspect far below 1 puts every seed within every row's reach with no vertical distance, and each pixel
      // soon holds a seed at its own column: 0.03 s where a seed is tried only in the rows where it sorts before a
      // holder, 0.7 to 1.4 s where each was tried in every row.
      {8, 70, 1, 0.005, 0.226, 95, 0, 91},
      // On larger frames each row's reach holds thousands of seeds with no vertical distance to it, which all tie
      // where they are as near: 0.008 to 0.012 s where a row tries only the one of each column that can be nearest,
      // 0.57 to 0.59 s and 0.68 s where it tried them all.
      {43, 300, 0, 0.005, 0.5, 50, 0},
      {30, 200, 1, 0.005, 0.5, 50, 0},
      // Cells of a few thousandths of a pixel whose every row of pixels reaches nearly every seed of a lattice of 1.8
      // million with no vertical distance, and whose seeds reach one column either side: 0.11 s at a load of 18
      // where a seed is tried only in the rows where one of its own columns lets it in, 0.97 to 0.98 s where a column
      // that few seeds reach, as at the frame's edge, or that no seed had reached yet let every seed into its row.
      {16, 1000, 0, 1.45e-4, 0.05, 50, 0, 0},
      // Taller, where every row of pixels draws alike and the seeds are sifted for one row, whose lattice rows of some
      // 50,000 points are screened a row at a time: 0.17 s where that was weighed against the sieve's one row, 1.0 s
      // where it was weighed against the frame's 3,000 rows, and each seed offered in turn.
      {24, 3000, 0, 4e-5, 0.01, 50, 0},
      // Lattice rows of thousands of seeds, in parts of fewer rows than a window of lanes, each seed within reach of
      // every row of pixels and as near as their holders: 0.09 s at a load of 20 where such a row is screened on its
      // own, 0.77 s where each of its seeds was offered in turn.
      {16, 400, 0, 9.1e-4, 0.0357, 50, 0},
      // The same without jitter, whose seeds of a lattice row share its y, so that the thousands of a row in each
      // column of pixels all tie, and only the first can hold a pixel: 0.09 s where a seed in the column of pixels of
      // one of its row offered before it is passed over, 0.83 s where each was offered.
      {16, 100, 0, 1.45e-4, 0.01, 0, 0},
      {16, 46, 1, 4096, 20, 1e6, 0.4},
      {16, 46, 1, 65536, 20, 1e6, 0.4},
      {16, 46, 1, 65536, 20, 1e9, 0.4},
  };
  // The scalar path takes its lanes four at a time, as the compiler makes its loops: for the last two cases, 2.1 to
  // 2.4 times the time of the AVX2 path and 1.4 times that of SSE2. Drawn one lane after the other, they took 4.6 to
  // 5.8 times the AVX2 path's time and 3 to 3.9 times that of SSE2, quiet or loaded, and each seed drawn on its own
  // took 3.2 times as long again at a randomness of 10^6. Under the sanitizers both vector paths take a fourth of the
  // scalar path's time.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
  const double scalar_times = 9;
#else
  const double scalar_times = kojx::UseAvx2() ? 4 : 2.5;
#endif
  const OneThread one_thread;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", aspect " << c.aspect << ", randomness "
                                    << c.randomness);
    const Frame in = Video(c.width, c.height);
    double pixels = 0;
    const auto run = [&](bool scalar_path) {
      return [&, scalar_path] {
        const ScalarPathGuard scalar(scalar_path);
        Frame out = in.Blank();
        CommonInfo info = RecordOf(out, c.anti_alias, c.aspect);
        CrystalInfo params{c.size, c.randomness, c.seed};
        EXPECT_EQ(Crystal(in, info, params, out), kResultOk);
        pixels = double(info.width) * info.height;
      };
    };
    static_cast<void>(PeakMemorySinceLastAsked());
    const int64_t before = PeakMemorySinceLastAsked();
    const auto [vector, scalar] = BestProcessorSecondsInTurn(kRuns, run(false), run(true));
    const int64_t peak = PeakMemorySinceLastAsked();
    if (before > 0 && peak > 0) {
      EXPECT_LT(peak - before, kHeldKb) << "kB held";
    }
    EXPECT_LT(vector, kSlowdown * (0.25 + 2e-6 * pixels + c.draws));
    EXPECT_LT(scalar, c.draws > 0 ? scalar_times * vector + 0.02 : kSlowdown * (0.25 + 2e-6 * pixels)) << "scalar path";
  }
}

// At a pixel aspect far below 1 on a frame of thousands of rows, every seed of the lattice lies within the reach of
// every row with no vertical distance to it, so every row draws alike, and a tall frame costs about what a short one
// of the same lattice does (the aspect scaled with the height): 16 x 16,000 at 2.5e-6 0.07 s against 0.06 s for
// 16 x 1,000 at 4e-5, where the seeds are sifted for one row, and 0.25 s against 0.08 s where every seed that took a
// column of pixels took it in each of the 16,000 rows. Under the sanitizers the tall frame's 16 times as many pixels
// outweigh its seeds, and the two frames cannot tell the fault: the library before takes 1.7 to 2.6 s against 0.6 to
// 0.9 s there, this one 0.09 to 0.17 s against 0.03 to 0.05 s.
TEST(Crystal, RowsThatDrawAlikeCostWhatAShortFrameDoes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
  GTEST_SKIP() << "the sanitizers weigh on the tall frame's pixels more than on its seeds";
#endif
  constexpr int kRuns = 3;
  const OneThread one_thread;
  const Frame tall = Video(16, 16000), short_frame = Video(16, 1000);
  const auto run = [](const Frame& in, double aspect) {
    return [&in, aspect] {
      Frame out = in.Blank();
      CommonInfo info = RecordOf(out, 0, aspect);
      CrystalInfo params{0.03, 2e4, 0};
      EXPECT_EQ(Crystal(in, info, params, out), kResultOk);
    };
  };
  const auto [tall_seconds, short_seconds] =
      BestProcessorSecondsInTurn(kRuns, run(tall, 2.5e-6), run(short_frame, 4e-5));
  EXPECT_LT(tall_seconds, 2 * short_seconds + 0.02);
}

// On a wide frame at a pixel aspect far below 1, with cells far narrower than a pixel, each row's reach holds a seed
// of its own column for nearly every pixel, and each seed that the row takes lowers pixels that were as far as its
// farthest: 1920 x 150 at 0.005 and size 0.01, 3.9 million seeds, takes 1.8 times what cells of a few pixels take on
// that frame where the farthest is looked for again only once no pixel is as far, and 6.7 times where it was looked
// for again each time, in the sieve and in the row pass alike, over the whole row. Under the sanitizers the row's scan
// weighs less beside the rest, and the two cannot be told apart.
TEST(Crystal, WideRowsOfCellsFarNarrowerThanAPixelCostAFewTimesTheUsualCells) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
  GTEST_SKIP() << "the sanitizers weigh on the rest of the call more than on the rows' scans";
#endif
  constexpr int kRuns = 3;
  const OneThread one_thread;
  const Frame in = Video(1920, 150);
  const auto run = [&in](double aspect, double size) {
    return [&in, aspect, size] {
      Frame out = in.Blank();
      CommonInfo info = RecordOf(out, 0, aspect);
      CrystalInfo params{size, 50, 0};
      EXPECT_EQ(Crystal(in, info, params, out), kResultOk);
    };
  };
  const auto [narrow, usual] = BestProcessorSecondsInTurn(kRuns, run(0.005, 0.01), run(1, 1));
  EXPECT_LT(narrow, 3.5 * usual + 0.01);
}

}  // namespace
}  // namespace jxtest
