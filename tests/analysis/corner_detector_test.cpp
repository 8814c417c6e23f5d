/*
 * Runs the corner detector on small synthetic images and checks which corners it reports, in what
 * order, and what it refuses. Most tests paint a rectangle, run a fresh detector over it and
 * compare the copied coordinate pairs. The order of those pairs matters, as the strongest corner
 * comes last, so lists are compared unsorted unless a test sorts them first. The last tests check
 * that threads leave the result unchanged and that an interrupted run leaves the earlier result in
 * place.
 */
#include "jx/analysis/corner_detector.h"

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// A bright rectangle from (12, 10) to (27, 21) on a dark ground.
Frame Square(const _hmwUID& format) {
  Frame frame(format, 40, 32);
  const bool mono = format == OXELUID_MONO_RAW_8;
  frame.Paint([&](int x, int y) {
    // Both ends are inclusive, so the bright part is 16 by 12 pixels and its corner pixels are
    // exactly the coordinates expected below.
    const double v = x >= 12 && x <= 27 && y >= 10 && y <= 21 ? 200 : 30;
    return mono ? Samples(v) : Samples(v, v, v, 255);
  });
  return frame;
}

// Copies the corners out in the detector's order, so that the result can outlive the detector or
// its next run. With a count of 0 the loop never reads the two pointers.
std::vector<std::pair<long, long>> Corners(koJXCornerDetector& detector) {
  long* xs = nullptr;
  long* ys = nullptr;
  detector.GetCorners(&xs, &ys);
  std::vector<std::pair<long, long>> corners;
  for (long i = 0; i < detector.GetNumCorners(); ++i) corners.emplace_back(xs[i], ys[i]);
  return corners;
}

// Uses a new detector for each call, so no setting carries over. The default region has to stand
// for the whole image, since the four-corner test relies on it. A failed run is recorded, but the
// function still returns whatever corners there are.
std::vector<std::pair<long, long>> Detect(const Frame& frame, double threshold, long cluster,
                                          const koJXBbox2l& region = {}) {
  koJXCornerDetector detector;
  detector.SetInputImage(frame);
  detector.SetRadius(2);
  detector.SetEigenThreshold(threshold);
  detector.SetClusterRadius(cluster);
  detector.SetRegion(region);
  EXPECT_TRUE(VerifiesAndExecutes(detector));
  return Corners(detector);
}

TEST(CornerDetector, FindsTheFourCornersOfARectangle) {
  for (const _hmwUID* format : {&OXELUID_MONO_RAW_8, &OXELUID_RGBA_RAW_32}) {
    auto corners = Detect(Square(*format), 0.5, 5);
    ASSERT_EQ(corners.size(), 4u);
    // Sorting by x, then y, replaces the order of strength with that of the expected list.
    std::sort(corners.begin(), corners.end());
    const std::pair<long, long> expected[] = {{12, 10}, {12, 21}, {27, 10}, {27, 21}};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_LE(std::abs(corners[i].first - expected[i].first), 1);
      EXPECT_LE(std::abs(corners[i].second - expected[i].second), 1);
    }
  }
  // Compared unsorted and at a low threshold, so grey RGBA must match mono in order as well as in
  // position.
  EXPECT_EQ(Detect(Square(OXELUID_RGBA_RAW_32), 0.05, 5), Detect(Square(OXELUID_MONO_RAW_8), 0.05, 5));
}

TEST(CornerDetector, ThinsClustersToTheStrongest) {
  const Frame square = Square(OXELUID_MONO_RAW_8);
  const auto all = Detect(square, 0.05, 0);
  const auto thinned = Detect(square, 0.05, 3);
  EXPECT_GT(all.size(), thinned.size());
  // The strongest comes last, and alone survives a radius larger than the region.
  const auto one = Detect(square, 0.05, 100);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], all.back());
  // However far past the region: a radius near the end of long reaches no further.
  for (const long far : {long{INT_MAX} + 1, LONG_MAX - 30, LONG_MAX}) EXPECT_EQ(Detect(square, 0.05, far), one) << far;
  for (size_t i = 0; i < thinned.size(); ++i) {
    for (size_t j = i + 1; j < thinned.size(); ++j) {
      // The distance is the larger of the two axis offsets: corners 3 apart in both x and y would
      // still count as one cluster, and 4 apart in x alone would not.
      EXPECT_GT(
          std::max(std::abs(thinned[i].first - thinned[j].first), std::abs(thinned[i].second - thinned[j].second)), 3);
    }
  }
  // A threshold of 1 is accepted, as Detect expects the run to succeed, but no corner passes it.
  EXPECT_TRUE(Detect(square, 1, 0).empty());
  EXPECT_TRUE(Detect(Frame::Solid(OXELUID_MONO_RAW_8, 20, 20, {9}), 0.5, 0).empty());
}

TEST(CornerDetector, ReportsImageCoordinatesOfARegion) {
  const Frame square = Square(OXELUID_MONO_RAW_8);
  // Only the rectangle's corner (27, 21) lies inside: the others are left of 20 or above 15.
  // Coordinates counted from the region's origin would give about (7, 6) instead. The region's far
  // end may lie beyond the 40 by 32 image.
  const auto corners = Detect(square, 0.5, 5, {20, 15, 100, 100});
  ASSERT_EQ(corners.size(), 1u);
  EXPECT_LE(std::abs(corners[0].first - 27), 1);
  EXPECT_LE(std::abs(corners[0].second - 21), 1);
}

TEST(CornerDetector, RefusesWhatItCannotRun) {
  const Frame square = Square(OXELUID_MONO_RAW_8);
  const Frame bgra = Frame::Noise(OXELUID_BGRA_RAW_32, 8, 8);
  // Each case changes a valid setup, and the first changes nothing, which shows that the setup
  // itself passes.
  const std::pair<std::function<void(koJXCornerDetector&)>, int> cases[] = {
      {[](auto&) {}, oxelErrNone},
      {[](auto& d) { d.SetInputImage(nullptr); }, oxelErrNoInputImage},
      {[&](auto& d) { d.SetInputImage(bgra); }, oxelErrInvalidParameter},
      {[](auto& d) { d.SetEigenThreshold(0); }, oxelErrInvalidParameter},
      {[](auto& d) { d.SetEigenThreshold(NAN); }, oxelErrInvalidParameter},
      {[](auto& d) { d.SetRadius(0); }, oxelErrInvalidParameter},
      {[](auto& d) { d.SetClusterRadius(-1); }, oxelErrInvalidParameter},
      {[](auto& d) {
         // The box holds two corners, not a size: y from 5 to 5 is accepted, while 5 to 4 in the
         // next case is reversed and refused.
         d.SetRegion({5, 5, 7, 5});
       },
       oxelErrNone},
      {[](auto& d) {
         d.SetRegion({5, 5, 7, 4});
       },
       oxelErrInvalidParameter},
      {[](auto& d) {
         d.SetRegion({38, 0, 7, 7});
       },
       oxelErrInvalidParameter},
      {[](auto& d) {
         d.SetRegion({50, 50, 7, 7});
       },
       oxelErrInvalidParameter},
      {[](auto& d) { d.SetRadius(1L << 40); }, oxelErrInvalidParameter},
      {[](auto& d) { d.SetRadius(LONG_MAX); }, oxelErrInvalidParameter},
  };
  for (const auto& [set, code] : cases) {
    koJXCornerDetector detector;
    detector.SetInputImage(square);
    detector.SetRadius(2);
    detector.SetEigenThreshold(0.1);
    set(detector);
    EXPECT_EQ(VerifyError(detector), code);
    EXPECT_EQ(ExecuteError(detector), code);
  }
}

// Noise has corners of every strength everywhere, so a band whose sums or measures went astray would move some.
TEST(CornerDetector, FindsTheSameCornersInTheSameOrderOnAnyNumberOfThreads) {
  const Frame noise = Frame::Noise(OXELUID_RGBA_RAW_32, 203, 157, 11);
  std::vector<std::vector<std::pair<long, long>>> found;
  for (const unsigned concurrency : {1u, 0u, 3u}) {
    for (const bool polled : {false, true}) {
      koJXCornerDetector detector;
      detector.SetInputImage(noise);
      detector.SetRadius(2);
      detector.SetEigenThreshold(0.05);
      detector.SetClusterRadius(3);
      detector.SetProcessingConcurrency(concurrency);
      // This callback never asks to stop, yet its mere presence must keep the run on one thread.
      if (polled) detector.SetInterruptFct([] { return 0; });
      // Its line says "in parallel unless its order could show".
      const int most = MostThreads([&] { EXPECT_TRUE(VerifiesAndExecutes(detector)); });
      if (concurrency == 1 || polled) {
        EXPECT_EQ(most, 1) << concurrency << " " << polled;
      } else if (s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2) {
        EXPECT_GT(most, 1) << concurrency;
      }
      found.push_back(Corners(detector));
    }
  }
  // Guards against a comparison of empty or tiny lists, which would agree whatever the threads
  // did.
  EXPECT_GT(found[0].size(), 100u);
  for (const auto& corners : found) EXPECT_EQ(corners, found[0]);
}

TEST(CornerDetector, AnInterruptedRunKeepsThePreviousCorners) {
  const Frame square = Square(OXELUID_MONO_RAW_8);
  koJXCornerDetector detector;
  detector.SetInputImage(square);
  detector.SetRadius(2);
  detector.SetEigenThreshold(0.5);
  detector.SetClusterRadius(5);
  ASSERT_TRUE(VerifiesAndExecutes(detector));
  const auto before = Corners(detector);
  detector.SetInterruptFct([] { return 1; });
  const Frame flat = Frame::Solid(OXELUID_MONO_RAW_8, 20, 20, {9});
  // A completed run on this flat image would leave no corners, so finding the old ones proves that
  // the interrupted run replaced nothing. The interrupt itself is not reported as an error.
  detector.SetInputImage(flat);
  EXPECT_EQ(ExecuteError(detector), oxelErrNone);
  EXPECT_EQ(Corners(detector), before);
}

}  // namespace
}  // namespace jxtest
