#include "jx/flow/optical_flow_grid.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jx/base/thread_manager.h"
#include "jx/format/format_aliases.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Doubles = std::vector<double>;
using Entry = koJXOpticalFlowGrid::ScheduleEntry;

/// A smooth colour texture, shifted right by `shift` pixels.
Frame Texture(int width, int height, double shift) {
  Frame frame(QWIF_RGBA_RAW_32, width, height);
  frame.Paint([shift](int x, int y) {
    const double u = x - shift;
    return Samples(std::lround(128 + 60 * std::sin(u * 0.31) + 50 * std::cos(y * 0.23 + u * 0.07)),
                   std::lround(128 + 90 * std::sin(y * 0.27 - u * 0.11)), std::lround(128 + 80 * std::cos(u * 0.19)),
                   255);
  });
  return frame;
}

struct GridRun {
  Doubles u, v;
  int result;
};

GridRun RunGrid(koJXOpticalFlowGrid& grid, const Frame& first, const Frame& second) {
  const size_t count = size_t(first.Width()) * first.Height();
  GridRun run{Doubles(count, 99), Doubles(count, 99), 0};
  grid.SetInputImages(first, second);
  grid.SetFlow(run.u.data(), run.v.data());
  run.result = grid.Execute();
  return run;
}

double MeanInside(const Doubles& values, int width, int height, int margin) {
  double sum = 0;
  int count = 0;
  for (int y = margin; y < height - margin; ++y) {
    for (int x = margin; x < width - margin; ++x, ++count) sum += values[size_t(y) * width + x];
  }
  return sum / count;
}

TEST(OpticalFlowGrid, FindsHalfTheShiftAtTheMidpoint) {
  const Frame first = Texture(64, 48, 0), second = Texture(64, 48, 2);
  for (const Path path : kBothPaths) {
    koJXOpticalFlowGrid grid;
    const GridRun run = RunGrid(grid, first, second);
    ASSERT_EQ(run.result, oxelSuccess);
    EXPECT_NEAR(MeanInside(run.u, 64, 48, 8), 1.0, 0.15);
    EXPECT_NEAR(MeanInside(run.v, 64, 48, 8), 0.0, 0.15);
  }
}

int NeverStops() { return 0; }

/// A texture whose shift grows down the frame and turns with it, so that each node's vector differs from its
/// neighbours'.
Frame Sheared(int width, int height, double shift) {
  Frame frame(QWIF_RGBA_RAW_32, width, height);
  frame.Paint([=](int x, int y) {
    const double t = double(y) / height;
    const double u = x - shift * (1 + t), w = y - shift * std::sin(3 * t + 0.01 * x);
    return Samples(std::lround(128 + 60 * std::sin(u * 0.31) + 50 * std::cos(w * 0.23 + u * 0.07)),
                   std::lround(128 + 90 * std::sin(w * 0.27 - u * 0.11)), std::lround(128 + 80 * std::cos(u * 0.19)),
                   255);
  });
  return frame;
}

TEST(OpticalFlowGrid, OneThreadAndManyFindTheSameField) {
  // Tall enough that the blurs of the frames run in several bands of rows; on several threads the rows of each pass
  // go as a wavefront, which must find what the rows one after another find, on grids of every width down to one
  // node, and with a static border that sends nodes to the guarded cost. A row of a grid as wide as the widest case
  // tells the row below how far it has got only every few nodes.
  struct Case {
    int width, height;
    double shift;
    unsigned border;
  };
  for (const Case& test : {Case{52, 181, 1.5, 0}, Case{97, 64, 3.25, 0}, Case{70, 90, 2.0, 5}, Case{9, 40, 1.0, 0},
                           Case{3, 33, 0.5, 0}, Case{333, 40, 2.5, 0}}) {
    SCOPED_TRACE(test.width);
    const Frame first = Sheared(test.width, test.height, 0), second = Sheared(test.width, test.height, test.shift);
    koJXOpticalFlowGrid one, watched;
    one.SetProcessingConcurrency(1);
    watched.SetInterruptFct(NeverStops);
    for (koJXOpticalFlowGrid* grid : {&one, &watched}) {
      grid->SetStaticBorder(test.border, test.border, test.border, test.border);
    }
    const GridRun expected = RunGrid(one, first, second);
    ASSERT_EQ(expected.result, oxelSuccess);
    const GridRun in_order = RunGrid(watched, first, second);
    EXPECT_EQ(Samples(in_order.u), Samples(expected.u));
    EXPECT_EQ(Samples(in_order.v), Samples(expected.v));
    for (int run = 0; run < 3; ++run) {
      koJXOpticalFlowGrid many;  // first on two threads, then on as many as the thread manager gives
      if (run == 0) many.SetProcessingConcurrency(2);
      many.SetStaticBorder(test.border, test.border, test.border, test.border);
      const GridRun found = RunGrid(many, first, second);
      ASSERT_EQ(found.result, oxelSuccess);
      EXPECT_EQ(Samples(found.u), Samples(expected.u));
      EXPECT_EQ(Samples(found.v), Samples(expected.v));
    }
  }
}

TEST(OpticalFlowGrid, SharesItsWorkUpToItsConcurrencyAndItsBlursWithAnInterruptSet) {
  const Frame first = Sheared(128, 96, 0), second = Sheared(128, 96, 2.0);
  const auto run = [&](unsigned concurrency, int (*interrupt)()) {
    koJXOpticalFlowGrid grid;
    grid.SetProcessingConcurrency(concurrency);
    if (interrupt) grid.SetInterruptFct(interrupt);
    EXPECT_EQ(RunGrid(grid, first, second).result, oxelSuccess);
  };
  EXPECT_TRUE(SharesUpToItsConcurrency([&](unsigned concurrency) { run(concurrency, nullptr); }));
  if (s_oGlobalTBBManager.GetMaxArenaConcurrency() < 2) return;
  EXPECT_GT(MostThreads([&] { run(koJXAutoConcurrency, NeverStops); }), 1);
}

TEST(OpticalFlowGrid, AHostsPassOverItsGridFindsTheSameOnOneThreadAndMany) {
  // The host-called pass goes as a wavefront too, on a grid that the host laid out, whose vectors differ node by node.
  const Frame first = Sheared(70, 90, 0), second = Sheared(70, 90, 2.0);
  constexpr int kCols = 10, kRows = 13;
  Doubles laid_out;
  for (int r = 0; r < kRows; ++r) {
    for (int j = 0; j < kCols; ++j) laid_out.insert(laid_out.end(), {0.1 * j - 0.3, 0.25 - 0.05 * r});
  }
  const auto pass = [&](koJXOpticalFlowGrid& search) {
    Doubles grid = laid_out;
    EXPECT_EQ(search.FindFlowUsingOneAtATimeGridSearch(0, 0, 0, kRows - 1, first, second, 0, nullptr, kCols, kRows, 0.0,
                                                       8.0, grid.data(), 2, 2, 4, 4, 0, 20.0),
              1);
    return Samples(grid);
  };
  koJXOpticalFlowGrid one, watched;
  one.SetProcessingConcurrency(1);
  watched.SetInterruptFct(NeverStops);
  const Samples expected = pass(one);
  EXPECT_NE(expected, Samples(laid_out));
  EXPECT_EQ(pass(watched), expected);
  for (int run = 0; run < 3; ++run) {
    koJXOpticalFlowGrid many;
    if (run == 0) many.SetProcessingConcurrency(2);
    EXPECT_EQ(pass(many), expected);
  }
}

TEST(OpticalFlowGrid, EachNodeOfAHostsPassFindsAWholeShiftFromOneSample) {
  // A shift of 2 pixels is a vector of (1, 0) at the midpoint, an offset of 1/8 of the grid's step: with one sample a
  // node and no weight on the grid's shape, each node takes the candidate whose colour cost is 0, whichever cost
  // prices it. A static border sends the nodes near the edges to the guarded cost.
  const Frame first = Texture(72, 56, 0), second = Texture(72, 56, 2);
  constexpr int kCols = 9, kRows = 7;
  for (const Path path : kBothPaths) {
    for (const unsigned border : {0u, 9u}) {
      SCOPED_TRACE(testing::Message() << "border " << border);
      koJXOpticalFlowGrid search;
      search.SetProcessingConcurrency(1);
      search.SetStaticBorder(border, border, border, border);
      Doubles grid(2 * kCols * kRows, 0.0);
      ASSERT_EQ(search.FindFlowUsingOneAtATimeGridSearch(0, 0, 0, kRows - 1, first, second, 0, nullptr, kCols, kRows,
                                                         4.0, 8.0, grid.data(), 2, 2, 8, 1, 0, 0.0),
                1);
      for (int r = 1; r < kRows - 1; ++r) {
        for (int j = 1; j < kCols - 1; ++j) {
          const double* node = &grid[2 * (size_t(r) * kCols + j)];
          EXPECT_EQ(Samples(node[0], node[1]), Samples(1, 0)) << j << ", " << r;
        }
      }
    }
  }
}

/// FNV-1a over the bits of the two flow arrays.
uint64_t BitsHash(const Doubles& u, const Doubles& v) {
  uint64_t hash = 14695981039346656037u;
  for (const Doubles* values : {&u, &v}) {
    for (const double value : *values) {
      uint64_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      for (int k = 0; k < 64; k += 8) hash = (hash ^ (bits >> k & 0xFF)) * 1099511628211u;
    }
  }
  return hash;
}

// The search keeps the bits recorded here on each path, whatever its costs, blurs and threads are made of: every
// table, sample counts of 1 to 8 and their fixed-point steps, nodes in the border that take the guarded cost, odd
// sizes, and a host's pass with a count of samples that is not a power of two.
TEST(OpticalFlowGrid, KeepsItsBits) {
  struct Case {
    int width, height;
    double shift;
    unsigned border;
    int table, start;
    uint64_t sse2, scalar;
  };
  const Case cases[] = {
      {64, 48, 2.0, 0, 0, 3, 11761695354254403227u, 14863773444350186270u},
      {97, 70, 3.25, 3, 1, 4, 11071384815627903088u, 843397846171974392u},
      {70, 90, 2.0, 5, 2, 3, 16905767977467085616u, 11099330046766679510u},
      {53, 41, 1.5, 0, 3, 4, 14198325117744247959u, 18404406738625073762u},
      {80, 60, 2.5, 2, 4, 4, 2229503612378792701u, 4899742512228682750u},
      {90, 66, 4.0, 0, 5, 5, 6810322951137957344u, 5131170973503190531u},
      {257, 131, 5.0, 1, 3, 6, 1983152631546761693u, 5090153753720426818u},
  };
  for (const Case& c : cases) {
    const Frame first = Sheared(c.width, c.height, 0), second = Sheared(c.width, c.height, c.shift);
    for (const Path path : kBothPaths) {
      koJXOpticalFlowGrid grid;
      grid.SetStaticBorder(c.border, c.border, c.border, c.border);
      grid.SetTable(koJXOpticalFlowGrid::NumTableLevels,
                    &koJXOpticalFlowGrid::Tables[koJXOpticalFlowGrid::NumTableLevels * c.table]);
      grid.SetStartLevel(c.start);
      const GridRun run = RunGrid(grid, first, second);
      ASSERT_EQ(run.result, oxelSuccess);
      EXPECT_EQ(BitsHash(run.u, run.v), path.scalar ? c.scalar : c.sse2) << c.width << " x " << c.height;
    }
  }
  const Frame first = Sheared(70, 90, 0), second = Sheared(70, 90, 2.0);
  constexpr int kCols = 10, kRows = 13;
  for (const auto& [k, hash] : {std::pair{3, 9777262305738448673u}, {4, 15498410434509609828u}}) {
    for (const Path path : kBothPaths) {
      Doubles grid;
      for (int r = 0; r < kRows; ++r) {
        for (int j = 0; j < kCols; ++j) grid.insert(grid.end(), {0.1 * j - 0.3, 0.25 - 0.05 * r});
      }
      koJXOpticalFlowGrid search;
      search.SetStaticBorder(6, 6, 6, 6);
      ASSERT_EQ(search.FindFlowUsingOneAtATimeGridSearch(0, 0, 0, kRows - 1, first, second, 0, nullptr, kCols, kRows,
                                                         0.0, 8.0, grid.data(), 2, 2, 4, k, 0, 20.0),
                1);
      EXPECT_EQ(BitsHash(grid, {}), hash) << "K " << k;
    }
  }
}

TEST(OpticalFlowGrid, StillFramesStayStill) {
  const Frame frame = Texture(40, 30, 0);
  koJXOpticalFlowGrid grid;
  const GridRun run = RunGrid(grid, frame, frame);
  ASSERT_EQ(run.result, oxelSuccess);
  EXPECT_EQ(Samples(run.u), Samples::Repeated(0, 1200));
  EXPECT_EQ(Samples(run.v), Samples::Repeated(0, 1200));
}

TEST(OpticalFlowGrid, WithNothingToSearchTheOutputIsZero) {
  const Frame first = Texture(40, 30, 0), second = Texture(40, 30, 3);
  koJXOpticalFlowGrid nothing;  // start level 0 and end level 1: entry 8 only, which the end excludes
  nothing.SetStartLevel(0);
  nothing.SetEndLevel(1);
  GridRun run = RunGrid(nothing, first, second);
  EXPECT_EQ(run.result, oxelSuccess);
  EXPECT_EQ(Samples(run.u), Samples::Repeated(0, 1200));
  koJXOpticalFlowGrid interrupted;
  volatile int flag = 1;
  interrupted.SetInterruptFct(nullptr, &flag);
  run = RunGrid(interrupted, first, second);
  EXPECT_EQ(run.result, oxelSuccess);
  EXPECT_EQ(Samples(run.v), Samples::Repeated(0, 1200));
  koJXOpticalFlowGrid far;  // a grid start far beyond the frame: no row to search, whatever the count comes to
  far.SetGridStart(1e300);
  run = RunGrid(far, first, second);
  EXPECT_EQ(run.result, oxelSuccess);
  EXPECT_EQ(Samples(run.u), Samples::Repeated(0, 1200));
}

TEST(OpticalFlowGrid, LaysOutEnoughNodesToReachTheFarEdge) {
  const Frame hd(QWIF_RGBA_RAW_32, 1920, 1080);
  const struct {
    double step;
    int cols, rows;
  } cases[] = {{256, 9, 6}, {8, 241, 136}, {2, 961, 541}, {1, 1920, 1080}};
  for (const auto& c : cases) {
    Entry table[1] = {{c.step, 0, 0, 0, 1, 1, 1, 0.0, 0}};
    koJXOpticalFlowGrid grid;
    grid.SetTable(1, table);
    int cols = 0, rows = 0;
    double spacing = 0;
    IWGImage* image = nullptr;
    double* vectors = nullptr;
    ASSERT_EQ(grid.FindFlow(hd, hd, 0, nullptr, 0, 1, 0.0, &cols, &rows, &spacing, &image, &vectors), oxelSuccess);
    EXPECT_EQ(cols, c.cols);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(spacing, c.step);
    ASSERT_NE(image, nullptr);
    image->Release();
  }
}

TEST(OpticalFlowGrid, AWindowWiderThanTheFrameCostsNoMoreThanANarrowOne) {
  // The window's sum at the edges is counted, not walked: a radius of 2^30 blurs a small frame at once.
  const Frame frame = Texture(16, 12, 0);
  Entry table[1] = {{4, 1 << 30, 0, 0, 4, 1, 1, 0.0, 1}};
  koJXOpticalFlowGrid grid;
  grid.SetTable(1, table);
  grid.SetStartLevel(0);
  const GridRun run = RunGrid(grid, frame, frame);
  ASSERT_EQ(run.result, oxelSuccess);
  EXPECT_EQ(Samples(run.u), Samples::Repeated(0, 16 * 12));
}

TEST(OpticalFlowGrid, AnEmptyRangeDescribesTheGridLaidOutBeforeIt) {
  const Frame frame = Texture(33, 17, 0);
  Entry table[2] = {{16, 0, 0, 0, 1, 1, 1, 0.0, 0}, {8, 0, 0, 0, 1, 1, 1, 0.0, 0}};
  koJXOpticalFlowGrid grid;
  grid.SetTable(2, table);
  int cols = 0, rows = 0;
  double spacing = 0;
  IWGImage* image = nullptr;
  double* vectors = nullptr;
  ASSERT_EQ(grid.FindFlow(frame, frame, 0, nullptr, 1, 1, 0.0, &cols, &rows, &spacing, &image, &vectors), oxelSuccess);
  EXPECT_EQ(cols, 3);  // C(32 / 16) + 1
  EXPECT_EQ(rows, 2);  // C(16 / 16) + 1
  EXPECT_EQ(spacing, 16);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(vectors[0], 0.0);
  image->Release();
  grid.m_zeroStartEntry = -5;  // a start before the table is its first entry
  ASSERT_EQ(grid.FindFlow(frame, frame, 0, nullptr, -3, 1, 0.0, &cols, &rows, &spacing, &image, &vectors), oxelSuccess);
  EXPECT_EQ(cols, 3);
  EXPECT_EQ(spacing, 16);
  ASSERT_NE(image, nullptr);
  image->Release();
  grid.m_zeroStartEntry = 1;  // no grid before the first entry
  ASSERT_EQ(grid.FindFlow(frame, frame, 0, nullptr, 1, 1, 0.0, &cols, &rows, &spacing, &image, &vectors), oxelSuccess);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(cols, -1);
  EXPECT_EQ(spacing, -1);
}

TEST(OpticalFlowGrid, ReportsWhatIsWrong) {
  const Frame rgba(QWIF_RGBA_RAW_32, 8, 8), mono(QWIF_MONO_RAW_8, 8, 8), tiny(QWIF_RGBA_RAW_32, 1, 5);
  Doubles u(64), v(64);
  koJXOpticalFlowGrid grid;
  grid.SetFlow(u.data(), v.data());
  grid.SetInputImages(mono, mono);
  EXPECT_EQ(VerifyError(grid), oxelErrFormatRefused);
  grid.SetInputImages(tiny, tiny);
  EXPECT_EQ(ExecuteError(grid), oxelErrFormatRefused);
  grid.SetInputImages(rgba, rgba);
  EXPECT_EQ(VerifyError(grid), oxelErrNone);
  Entry wide[1] = {{4, 0, 6, 0, 8, 1, 1, 0.0, 1}};  // a search radius of 6, within N - 1
  grid.SetTable(1, wide);
  EXPECT_EQ(ExecuteError(grid), oxelErrFormatRefused);
  wide[0].subdivisions = 4;  // used as min(6, 3)
  EXPECT_EQ(VerifyError(grid), oxelErrNone);
  wide[0].blurRadius = -1;
  EXPECT_EQ(VerifyError(grid), oxelErrFormatRefused);
  wide[0].blurRadius = 0;
  grid.SetTable(101, wide);
  EXPECT_EQ(VerifyError(grid), oxelErrFormatRefused);
  grid.SetTable(1, nullptr);
  EXPECT_EQ(VerifyError(grid), oxelErrFormatRefused);
  EXPECT_STREQ(grid.GetActualClassName(), "koJXOpticalFlow");
  EXPECT_STREQ(grid.GetJxClassName(), "koJXOpticalFlowGrid");
}

TEST(OpticalFlowGrid, InterpolateImageClampsToTheEdges) {
  // Two rows of three pixels: 0, 255, 100 and 0, 0, 0 in the first byte.
  unsigned char pixels[2][12] = {{0, 0, 0, 0, 255, 10, 20, 0, 100, 0, 0, 0}, {}};
  int out[3];
  interpolateImage(pixels[0], 3, 2, 12, 0.5, 0, out);
  EXPECT_EQ(out[0], 128);
  interpolateImage(pixels[0], 3, 2, 12, 2, 0, out);
  EXPECT_EQ(out[0], 100);
  interpolateImage(pixels[0], 3, 2, 12, -3, 0, out);
  EXPECT_EQ(out[0], 0);
  unsigned char square[2][8] = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 255, 0, 0, 0}};
  interpolateImage(square[0], 2, 2, 8, 0.5, 0.5, out);
  EXPECT_EQ(out[0], 64);
}

}  // namespace
}  // namespace jxtest
