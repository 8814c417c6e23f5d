/*
 * Times the image analysis classes on synthetic frames. Each Job constant registers its body
 * during static initialization, and the body runs later, once for every run the benchmark library
 * makes. A body sets up its frames and any effect object first, then hands Timer a call that
 * repeats only the work. The frames and objects are locals of the body, so they outlive the timed
 * calls. Where Verify fails, the call returns false and the job is reported as failed.
 */
#include <cmath>

#include "bench.h"
#include "jx/analysis/corner_detector.h"
#include "jx/analysis/correlate.h"
#include "jx/analysis/diff_img.h"
#include "jx/analysis/difference_stats.h"
#include "jx/analysis/pattern_recognizer.h"

namespace jxbench {
namespace {

/// A smooth 96 x 96 feature, to paste into noise where a match must exist.
Frame Feature() {
  Frame feature(OXELUID_RGBA_RAW_32, 96, 96);
  feature.Paint([](int x, int y) {
    // The hill peaks near (48, 40), where v is 40 + 180 + 14.4, stored as 234. Far from it only 40
    // + 0.3 * x is left, at most 68.5, so v and 255 - v both stay within 8 bits.
    const double d2 = ((x - 48) * (x - 48) + (y - 40) * (y - 40)) / 300.0;
    const double v = 40 + 180 * std::exp(-d2) + 0.3 * x;
    return jxtest::Samples(std::round(v), std::round(255 - v), std::round(v / 2), 255);
  });
  return feature;
}

/// Tracks the feature from (900, 500) of one frame to (907, 496) of the next, searching `search`.
void TimeTracker(Timer& timer, const koJXBbox2l& search, double amount, double angle = 0) {
  const Frame feature = Feature();
  // Different seeds keep the two backgrounds unlike, so the pasted feature is what the frames have
  // in common.
  Frame before = NoiseFrame(OXELUID_RGBA_RAW_32, 1), after = NoiseFrame(OXELUID_RGBA_RAW_32, 2);
  before.Paste(feature, 900, 500);
  after.Paste(feature, 907, 496);
  koJXCorrelateImg tracker;
  // The target is the feature's middle: 916 is 900 + 16, 64 is 96 - 2 * 16, and (948, 548) is the
  // centre of that square. In the next frame the same square starts at (923, 512), which lies
  // inside the search areas of the jobs below.
  tracker.SetTarget(before, 0, 0, 0, 916, 516, 64, 64, 948, 548);
  tracker.SetFastApproximationAmount(amount);
  tracker.SetAngleRange(-angle, angle);
  const bool verified = tracker.SetSearchArea(after, 0, 0, search.GetOffsetX(), search.GetOffsetY(), search.GetSizeX(),
                                              search.GetSizeY()) == oxelSuccess &&
                        tracker.Verify() == oxelSuccess;
  timer.Time([&] { return verified && tracker.Execute() == oxelSuccess; });
}

const Job kCorrelateGrid("correlate_grid_rgba8", Threads::kParallel, [](Timer& timer) {
  TimeTracker(timer, {820, 420, 256, 256}, 0);
});

// The search over transforms, turning the target by up to 10 degrees either way.
const Job kCorrelateTransform("correlate_transform_rgba8", Threads::kParallel, [](Timer& timer) {
  TimeTracker(timer, {820, 420, 256, 256}, 0, 10);
});

// Searches the whole frame, about 32 times the area of the grid job, with an approximation amount
// of 0.5 in place of 0.
const Job kCorrelateFast("correlate_fast_rgba8", Threads::kParallel, [](Timer& timer) {
  TimeTracker(timer, {0, 0, kWidth, kHeight}, 0.5);
});

// The sum of squared differences at every placement of the feature's 64 x 64 middle in the tracker's search area.
const Job kPatternRecognizer("pattern_recognizer_rgba8", Threads::kParallel, [](Timer& timer) {
  const Frame feature = Feature();
  Frame before = NoiseFrame(OXELUID_RGBA_RAW_32, 1), after = NoiseFrame(OXELUID_RGBA_RAW_32, 2);
  before.Paste(feature, 900, 500);
  after.Paste(feature, 907, 496);
  koJXLPMetric metric;
  metric.SetNorm(2);
  // The frames, the target and the search area are those of correlate_grid_rgba8, so the two
  // figures can be set side by side.
  metric.SetModel(916, 516, 64, 64, before);
  metric.SetSearchArea(820, 420, 256, 256, after);
  const bool verified = metric.Verify() == oxelSuccess;
  timer.Time([&] { return verified && metric.Execute() == oxelSuccess; });
});

const Job kCornerDetector("corner_detector_rgba8", Threads::kParallel, [](Timer& timer) {
  const Frame frame = NoiseFrame(OXELUID_RGBA_RAW_32);
  koJXCornerDetector detector;
  detector.SetInputImage(frame);
  detector.SetRadius(2);
  detector.SetEigenThreshold(0.05);
  detector.SetClusterRadius(5);
  const bool verified = detector.Verify() == oxelSuccess;
  timer.Time([&] { return verified && detector.Execute() == oxelSuccess; });
});

const Job kDiffImg("diff_img_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXDiffImg diff;
  diff.SetMultiplier(1);
  timer.TimeEffect(diff, OXELUID_RGBA_RAW_32);
});

// Registers the single-threaded run only. A result above 0 counts as success here, where the jobs
// above compare a status with oxelSuccess.
const Job kDifferenceStatistics("difference_statistics_rgba8", Threads::kSerial, [](Timer& timer) {
  const Frame first = NoiseFrame(OXELUID_RGBA_RAW_32, 1), second = NoiseFrame(OXELUID_RGBA_RAW_32, 2);
  timer.Time([&] {
    double mean_absolute = 0, mean = 0, deviation = 0;
    int x = 0, y = 0, channel = 0;
    return koJXGetImageDifferenceStatistics(first, second, &mean_absolute, &mean, &deviation, &x, &y, &channel, nullptr,
                                            15) > 0;
  });
});

}  // namespace
}  // namespace jxbench
