#include "jx/analysis/correlate.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "support/frame.h"
#include "support/paths.h"
#include "support/processor_time.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

constexpr double kNoMatch = koJXCorrelateImg::kNoMatch;

static_assert(koJXCorrelateImg::GetFieldMaskedRes(3, 5, 0x200) == 2);
static_assert(koJXCorrelateImg::GetFieldMaskedRes(3, 5, 0x100) == 3);
static_assert(koJXCorrelateImg::GetFieldMaskedRes(4, 5, 0x200) == 3);
static_assert(koJXCorrelateImg::GetFieldMaskedRes(4, 5, 0) == 5);
static_assert(koJXCorrelateImg::GetNonFieldMaskedRes(3, 2, 0x200) == 4);
static_assert(koJXCorrelateImg::GetNonFieldMaskedRes(3, 3, 0x100) == 5);
static_assert(koJXCorrelateImg::GetNonFieldMaskedRes(4, 3, 0x100) == 6);
static_assert(koJXCorrelateImg::GetNonFieldMaskedRes(4, 3, 0x200) == 5);

/// The coefficient of a one-channel window against a target, both `values` long, as one row.
double Score(const std::vector<uint8_t>& target, const std::vector<uint8_t>& window, int masking = 0,
             const std::vector<uint8_t>& mask = {}) {
  koJXCorrelateImg tracker;
  double t = 0, tt = 0, s = 0, ss = 0;
  for (size_t i = 0; i < target.size(); ++i) {
    if (masking && !mask[i]) continue;
    t += target[i], tt += target[i] * target[i];
    s += window[i], ss += window[i] * window[i];
  }
  const double weight = 1;
  const int width = int(target.size());
  return tracker.ComputeCoefficient(window.data(), width, 1, 1, width, target.data(), width, 1, 1, masking,
                                    mask.empty() ? nullptr : mask.data(), 1, 1, &weight, &t, &tt, &s, &ss, 0, 0);
}

std::vector<uint8_t> Scaled(const std::vector<uint8_t>& values, double mean, double factor, double to) {
  std::vector<uint8_t> out;
  for (const uint8_t value : values) out.push_back(uint8_t(std::lround(to + factor * (value - mean))));
  return out;
}

TEST(CorrelationMeasure, FollowsPearsonWithinTheContrastRule) {
  const std::vector<uint8_t> target = {20, 24, 28, 32, 36, 40};  // mean 30
  const std::pair<double, double> cases[] = {{1, 1}, {3, 1}, {3.5, 0.8571433}, {4, 0.7500004}, {-1, -1}};
  for (const auto& [factor, expected] : cases) {
    EXPECT_NEAR(Score(target, Scaled(target, 30, factor, 120)), expected, 1e-7) << factor;
  }
  EXPECT_EQ(Score(target, std::vector<uint8_t>(6, 50)), kNoMatch);
  EXPECT_EQ(Score(std::vector<uint8_t>(6, 50), target), kNoMatch);
  EXPECT_EQ(kNoMatch, -1.100000023841858);
}

TEST(CorrelationMeasure, MasksAndRefusesWhatItCannotRead) {
  const std::vector<uint8_t> target = {20, 24, 28, 32, 36, 40};
  std::vector<uint8_t> window = Scaled(target, 30, 2, 100);
  window[5] = 0;
  EXPECT_LT(Score(target, window), 0.99);
  EXPECT_NEAR(Score(target, window, 1, {1, 1, 1, 1, 1, 0}), 1, 1e-12);
  EXPECT_EQ(Score(target, window, 1, std::vector<uint8_t>(6, 0)), kNoMatch);

  koJXCorrelateImg tracker;
  const double weights[5] = {1, 1, 1, 1, 1}, sums[5] = {};
  EXPECT_EQ(tracker.ComputeCoefficient(window.data(), 6, 1, 1, 6, target.data(), 6, 1, 1, 0, nullptr, 1, 5, weights,
                                       sums, sums, sums, sums, 0, 0),
            kNoMatch);
  for (const auto& [x, y] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    EXPECT_EQ(tracker.ComputeCoefficient(window.data(), 6, 1, 1, 6, target.data(), 6, 1, 1, 0, nullptr, 1, 1, weights,
                                         sums, sums, sums, sums, x, y),
              kNoMatch);
  }
}

/// A smooth bright blob on a darker ramp, centred at (cx, cy).
Frame Blob(const _hmwUID& format, int width, int height, double cx, double cy) {
  Frame frame(format, width, height);
  const bool mono = format == OXELUID_MONO_RAW_8;
  frame.Paint([&](int x, int y) {
    const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 40.0;
    const double g = 40 + 0.5 * (x - cx) + 180 * std::exp(-d2);
    const double r = 60 + 150 * std::exp(-d2 / 2) + 0.3 * (y - cy);
    if (mono) return Samples(std::round(g));
    return Samples(std::round(r), std::round(g), std::round(255 - g), 255);
  });
  return frame;
}

class Tracker : public testing::Test {
 protected:
  void Track(const Frame& target, const Frame& search, int x, int y, int w, int h) {
    ASSERT_EQ(tracker_.SetTarget(target, 0, 0, 0, x, y, w, h, x + w / 2.0, y + h / 2.0), oxelSuccess);
    ASSERT_EQ(tracker_.SetSearchArea(search, 0, 0, 0, 0, search.Width(), search.Height()), oxelSuccess);
  }
  void ExpectMatch(double x, double y, double tolerance, double coefficient_at_least) {
    double bx = 0, by = 0, coefficient = 0;
    tracker_.GetBestMatch(&bx, &by, &coefficient);
    EXPECT_NEAR(bx, x, tolerance);
    EXPECT_NEAR(by, y, tolerance);
    EXPECT_GE(coefficient, coefficient_at_least);
    EXPECT_LE(coefficient, 1);
  }

  koJXCorrelateImg tracker_;
};

TEST_F(Tracker, FindsATargetCutFromTheSearchImageExactly) {
  for (const _hmwUID* format : {&OXELUID_RGBA_RAW_32, &OXELUID_MONO_RAW_8}) {
    for (const auto space : {koJXTrackingColourSpaceLuminance, koJXTrackingColourSpaceRGB, koJXTrackingColourSpaceRed,
                             koJXTrackingColourSpaceGreen}) {
      if (*format == OXELUID_MONO_RAW_8 && space != koJXTrackingColourSpaceLuminance) continue;
      const Frame frame = Frame::Noise(*format, 48, 40, 7);
      tracker_.Init();
      tracker_.SetTrackingColourSpace(space);
      Track(frame, frame, 20, 12, 9, 7);
      EXPECT_TRUE(VerifiesAndExecutes(tracker_));
      ExpectMatch(24.5, 15.5, 0, 1);
    }
  }
}

TEST_F(Tracker, FollowsAShiftWithAndWithoutTheFastApproximation) {
  const Frame before = Blob(OXELUID_RGBA_RAW_32, 80, 64, 30, 30);
  const Frame after = Blob(OXELUID_RGBA_RAW_32, 80, 64, 33, 28);
  for (const double amount : {0.0, 0.5, 1.0}) {
    tracker_.SetFastApproximationAmount(amount);
    Track(before, after, 14, 14, 32, 32);
    EXPECT_TRUE(VerifiesAndExecutes(tracker_));
    ExpectMatch(33, 28, 1e-9, 0.999);
    EXPECT_EQ(tracker_.GetBestAngle(), 0);
    EXPECT_EQ(tracker_.GetBestGain(), 1);
  }
}

TEST_F(Tracker, RefinesToAFractionOfAPixel) {
  const Frame before = Blob(OXELUID_MONO_RAW_8, 64, 64, 30, 30);
  const Frame after = Blob(OXELUID_MONO_RAW_8, 64, 64, 32.4, 29.3);
  Track(before, after, 18, 18, 24, 24);
  EXPECT_TRUE(VerifiesAndExecutes(tracker_));
  ExpectMatch(32.4, 29.3, 0.15, 0.99);
}

// The match rests on the coefficients of the nine positions around the best one, so a cross sum that any path or
// band of positions got wrong would show. Targets of either side of a block of 16 samples, on every level.
TEST(TrackerPaths, EveryPathAndThreadCountFindsTheSameMatch) {
  const Frame before = Blob(OXELUID_RGBA_RAW_32, 96, 80, 40, 36);
  const Frame after = Blob(OXELUID_RGBA_RAW_32, 96, 80, 43.3, 34.6);
  for (const int width : {15, 16, 17, 33, 37, 49}) {
    for (const double amount : {0.0, 0.7}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", amount " << amount);
      std::vector<Samples> found;
      for (const bool scalar : {false, true}) {
        for (const bool avx2_off : {false, true}) {
          for (const auto& [concurrency, polled] : {std::pair{1u, false}, {0u, false}, {0u, true}}) {
            const ScalarPathGuard path(scalar);
            const Avx2OffGuard twin(avx2_off);
            koJXCorrelateImg tracker;
            tracker.SetProcessingConcurrency(concurrency);
            if (polled) tracker.SetInterruptFct([] { return 0; });
            tracker.SetTrackingColourSpace(koJXTrackingColourSpaceRGB);
            tracker.SetFastApproximationAmount(amount);
            tracker.SetTarget(before, 0, 0, 0, 40 - width / 2, 18, width, 33, 40, 36);
            tracker.SetSearchArea(after, 0, 0, 0, 0, 96, 80);
            // Its line says "in parallel", whatever the interrupt.
            const int most = MostThreads([&] { EXPECT_TRUE(VerifiesAndExecutes(tracker)); });
            if (concurrency == 1) {
              EXPECT_EQ(most, 1);
            } else if (s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2) {
              EXPECT_GT(most, 1) << polled;
            }
            double x = 0, y = 0, coefficient = 0;
            tracker.GetBestMatch(&x, &y, &coefficient);
            found.push_back(Samples(x, y, coefficient));
          }
        }
      }
      for (const Samples& other : found) EXPECT_EQ(other, found[0]);
      EXPECT_NEAR(found[0][0], 43.3, 0.2);
    }
  }
}

// A target of bright samples long enough to fill a 32-bit lane of the vector cross sums several times over (about
// 270,000 samples for SSE2, twice that for AVX2), in one row or in many rows of a width that is no whole number of
// vector blocks: cut from the search image itself, it must still score exactly 1 where it was cut, on every path.
TEST(TrackerPaths, ATargetLongerThanALaneHoldsStillScoresItsOwnPlace) {
  for (const auto& [width, height] : {std::pair{600'000, 1}, {48, 12'000}}) {
    Frame image(OXELUID_MONO_RAW_8, width + 4, height);
    image.Paint([](int x, int y) { return Samples((x * 7 + x / 5 + y * 3 + y / 7) % 11 + 245); });
    for (const bool scalar : {false, true}) {
      for (const bool avx2_off : {false, true}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height << ", scalar " << scalar << ", AVX2 off "
                                        << avx2_off);
        const ScalarPathGuard path(scalar);
        const Avx2OffGuard twin(avx2_off);
        koJXCorrelateImg tracker;
        ASSERT_EQ(tracker.SetTarget(image, 0, 0, 0, 2, 0, width, height, 2, 0), oxelSuccess);
        ASSERT_EQ(tracker.SetSearchArea(image, 0, 0, 0, 0, width + 4, height), oxelSuccess);
        EXPECT_TRUE(VerifiesAndExecutes(tracker));
        double x = 0, y = 0, coefficient = 0;
        tracker.GetBestMatch(&x, &y, &coefficient);
        EXPECT_EQ(Samples(x, y, coefficient), Samples(2, 0, 1));
      }
    }
  }
}

// Two exact copies of the target score 1 each; the one met first in raster order wins, though it lies further right,
// on every path and thread count, masked or not.
TEST(TrackerPaths, OfTwoEqualBestPositionsTheFirstInRasterOrderWins) {
  Frame search = Frame::Noise(OXELUID_RGBA_RAW_32, 96, 80, 7);
  const Frame patch = Frame::Noise(OXELUID_RGBA_RAW_32, 16, 16, 8);
  search.Paste(patch, 10, 40);
  search.Paste(patch, 50, 10);
  for (const int masking : {0, 1}) {
    for (const bool scalar : {false, true}) {
      for (const bool avx2_off : {false, true}) {
        for (const unsigned concurrency : {1u, 0u}) {
          SCOPED_TRACE(testing::Message() << "masking " << masking << ", scalar " << scalar << ", AVX2 off " << avx2_off
                                          << ", concurrency " << concurrency);
          const ScalarPathGuard path(scalar);
          const Avx2OffGuard twin(avx2_off);
          koJXCorrelateImg tracker;
          tracker.SetProcessingConcurrency(concurrency);
          tracker.SetTrackingColourSpace(koJXTrackingColourSpaceRGB);
          ASSERT_EQ(tracker.SetTarget(search, 0, 0, masking, 10, 40, 16, 16, 18, 48), oxelSuccess);
          ASSERT_EQ(tracker.SetSearchArea(search, 0, 0, 0, 0, 96, 80), oxelSuccess);
          EXPECT_TRUE(VerifiesAndExecutes(tracker));
          double x = 0, y = 0, coefficient = 0;
          tracker.GetBestMatch(&x, &y, &coefficient);
          EXPECT_EQ(Samples(x, y, coefficient), Samples(58, 18, 1));
        }
      }
    }
  }
}

TEST_F(Tracker, KeepsLockedCoordinates) {
  const Frame before = Blob(OXELUID_RGBA_RAW_32, 80, 64, 30, 30);
  const Frame after = Blob(OXELUID_RGBA_RAW_32, 80, 64, 36, 30);
  tracker_.SetLocking(koJXCorrelationLockX);
  Track(before, after, 14, 14, 32, 32);
  EXPECT_TRUE(VerifiesAndExecutes(tracker_));
  double x = 0, y = 0, coefficient = 0;
  tracker_.GetBestMatch(&x, &y, &coefficient);
  EXPECT_EQ(x, 30);
  EXPECT_NEAR(y, 30, 0.05);

  tracker_.SetLocking(koJXCorrelationLockY);
  EXPECT_TRUE(VerifiesAndExecutes(tracker_));
  tracker_.GetBestMatch(&x, &y, &coefficient);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 30);
}

TEST_F(Tracker, LeavesMaskedPixelsOut) {
  Frame before = Blob(OXELUID_RGBA_RAW_32, 64, 64, 30, 30);
  const Frame after = Blob(OXELUID_RGBA_RAW_32, 64, 64, 32, 31);
  // A foreign patch inside the target, made transparent.
  before.Fill({255, 255, 255, 0}, {16, 16, 6, 6});
  ASSERT_EQ(tracker_.SetTarget(before, 0, 0, 1, 14, 14, 32, 32, 30, 30), oxelSuccess);
  ASSERT_EQ(tracker_.SetSearchArea(after, 0, 0, 0, 0, 64, 64), oxelSuccess);
  EXPECT_TRUE(VerifiesAndExecutes(tracker_));
  ExpectMatch(32, 31, 1e-9, 0.999);
}

TEST_F(Tracker, MapsFieldRowsBackToImageRows) {
  const Frame before = Blob(OXELUID_MONO_RAW_8, 64, 64, 30, 30);
  const Frame after = Blob(OXELUID_MONO_RAW_8, 64, 64, 30, 34);
  for (const unsigned masking : {0x100u, 0x200u}) {
    tracker_.Init();
    tracker_.SetTargetFieldMasking(masking);
    tracker_.SetSearchFieldMasking(masking);
    Track(before, after, 14, 14, 32, 32);
    EXPECT_TRUE(VerifiesAndExecutes(tracker_));
    ExpectMatch(30, 34, 1e-9, 0.999);
    int width = 0, height = 0;
    tracker_.GetTargetImage()->GetRes(&width, &height);
    EXPECT_EQ(std::pair(width, height), std::pair(32, 16));
  }
}

TEST_F(Tracker, ReportsNoMatchOnAFlatTarget) {
  const Frame flat = Frame::Solid(OXELUID_RGBA_RAW_32, 40, 30, {90, 90, 90, 255});
  const Frame search = Frame::Noise(OXELUID_RGBA_RAW_32, 40, 30);
  Track(flat, search, 10, 10, 8, 6);
  EXPECT_EQ(ExecuteError(tracker_), oxelErrNoMatchFound);
  ExpectMatch(16 + 4, 12 + 3, 0, -1);
}

TEST_F(Tracker, AnInterruptedSearchFindsNoMatch) {
  const Frame frame = Frame::Noise(OXELUID_MONO_RAW_8, 40, 30, 5);
  Track(frame, frame, 10, 10, 16, 16);
  tracker_.SetFastApproximationAmount(0.5);
  tracker_.SetInterruptFct([] { return 1; });
  EXPECT_EQ(ExecuteError(tracker_), oxelErrNoMatchFound);
  ExpectMatch(12 + 8, 7 + 8, 0, -1);
}

TEST_F(Tracker, RefusesWhatVerifyRefuses) {
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 40, 30);
  const Frame mono = Frame::Noise(OXELUID_MONO_RAW_8, 40, 30);
  const Frame bgra = Frame::Noise(OXELUID_BGRA_RAW_32, 40, 30);
  EXPECT_EQ(VerifyError(tracker_), oxelErrNoInputImageA);
  double x = 0, y = 0, coefficient = 0;
  tracker_.GetBestMatch(&x, &y, &coefficient);
  EXPECT_EQ(Samples(x, y, coefficient), Samples(-1, -1, kNoMatch));

  EXPECT_EQ(ErrorOf(tracker_, tracker_.SetTarget(rgba, 0, 0, 0, 33, 0, 8, 8, 0, 0)), oxelErrTargetOutsideImage);
  EXPECT_EQ(VerifyError(tracker_), oxelErrNoInputImageA);
  EXPECT_EQ(ErrorOf(tracker_, tracker_.SetTarget(rgba, 100, 50, 0, 99, 50, 10, 10, 0, 0)), oxelErrTargetOutsideImage);
  EXPECT_EQ(tracker_.SetTarget(rgba, 100, 50, 0, 100, 50, 10, 10, 0, 0), oxelSuccess);
  EXPECT_EQ(VerifyError(tracker_), oxelErrNoInputImageB);
  EXPECT_EQ(ErrorOf(tracker_, tracker_.SetLocking(koJXCorrelationLock(2))), oxelErrInvalidLock);

  const auto verify_and_execute = [&](const Frame& target, const Frame& search, int code) {
    tracker_.SetTarget(target, 0, 0, 0, 4, 4, 8, 8, 0, 0);
    tracker_.SetSearchArea(search, 0, 0, 0, 0, 40, 30);
    EXPECT_EQ(VerifyError(tracker_), code);
    EXPECT_EQ(ExecuteError(tracker_), code);
  };
  verify_and_execute(mono, rgba, oxelErrFormatsDiffer);
  verify_and_execute(rgba, bgra, oxelErrFormatRefused);
  tracker_.SetTrackingColourSpace(koJXTrackingColourSpaceBlue);
  verify_and_execute(mono, mono, oxelErrInvalidColorSpace);
  tracker_.SetTrackingColourSpace(koJXTrackingColourSpaceLuminance);
  verify_and_execute(rgba, rgba, oxelErrNone);
  tracker_.SetTarget(rgba, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(VerifyError(tracker_), oxelErrTargetOutsideImage);
  EXPECT_EQ(ExecuteError(tracker_), oxelErrTargetOutsideImage);

  // A lock that would put the target partly outside the search area.
  tracker_.SetTarget(rgba, 0, 0, 0, 30, 4, 8, 8, 0, 0);
  tracker_.SetSearchArea(rgba, 0, 0, 0, 0, 36, 30);
  tracker_.SetLocking(koJXCorrelationLockX);
  EXPECT_EQ(VerifyError(tracker_), oxelErrLockOutsideSearchArea);
  EXPECT_EQ(ExecuteError(tracker_), oxelErrLockOutsideSearchArea);
  tracker_.SetSearchArea(rgba, 0, 0, 31, 0, 9, 30);
  EXPECT_EQ(VerifyError(tracker_), oxelErrLockOutsideSearchArea);
}

// Execute checks in an order of its own, and refuses more once it runs (a search area that its clip leaves too small, a
// lock that the clipped area cannot hold, no match); a call that Verify refuses records the code of Verify's first
// cause, as Verify finds it before the run clips the search area.
TEST(TrackerRefusals, RecordTheCodeOfVerifysFirstCause) {
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 40, 30);
  const Frame mono = Frame::Noise(OXELUID_MONO_RAW_8, 40, 30);
  const Frame flat(OXELUID_RGBA_RAW_32, 40, 30);
  const Frame wide = Frame::Noise(OXELUID_RGBA_RAW_32, 64, 30);
  const auto partial = [](koJXCorrelateImg& t) { t.SetProcessingMode(7); };
  const std::function<void(koJXCorrelateImg&)> set_ups[] = {
      // Refused by the clip of the search area, by the colour space of a mono target, by a lock.
      [&](auto& t) {
        partial(t), t.SetTarget(rgba, 0, 0, 0, 4, 4, 8, 8, 0, 0), t.SetSearchArea(rgba, 0, 0, 36, 0, 40, 30);
      },
      [&](auto& t) {
        partial(t), t.SetTrackingColourSpace(koJXTrackingColourSpaceBlue);
        t.SetTarget(mono, 0, 0, 0, 4, 4, 8, 8, 0, 0), t.SetSearchArea(mono, 0, 0, 0, 0, 40, 30);
      },
      [&](auto& t) {
        partial(t), t.SetLocking(koJXCorrelationLockX);
        t.SetTarget(rgba, 0, 0, 0, 30, 4, 8, 8, 0, 0), t.SetSearchArea(rgba, 0, 0, 0, 0, 36, 30);
      },
      // Ranges that the transform search refuses.
      [&](auto& t) {
        partial(t), t.SetAngleRange(2, 1);
        t.SetTarget(rgba, 0, 0, 0, 4, 4, 8, 8, 0, 0), t.SetSearchArea(rgba, 0, 0, 0, 0, 40, 30);
      },
      // No match on a flat target.
      [&](auto& t) {
        t.SetFastApproximationAmount(1.5);
        t.SetTarget(flat, 0, 0, 0, 4, 4, 8, 8, 0, 0), t.SetSearchArea(flat, 0, 0, 0, 0, 40, 30);
      },
      // A lock that the search area as set holds, and the area clipped to its image does not: Verify, asked before
      // the run, finds the approximation first.
      [&](auto& t) {
        t.SetFastApproximationAmount(1.5), t.SetLocking(koJXCorrelationLockX);
        t.SetTarget(wide, 0, 0, 0, 50, 4, 8, 8, 0, 0), t.SetSearchArea(rgba, 0, 0, 20, 0, 100, 30);
      },
  };
  for (const auto& set_up : set_ups) {
    SCOPED_TRACE(testing::Message() << "case " << &set_up - set_ups);
    koJXCorrelateImg verified, executed;
    set_up(verified), set_up(executed);
    const int code = VerifyError(verified);
    EXPECT_NE(code, oxelErrNone);
    EXPECT_EQ(ExecuteError(executed), code);
  }
}

TEST_F(Tracker, VerifiesItsOptions) {
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 40, 30);
  const std::pair<std::function<void(koJXCorrelateImg&)>, int> cases[] = {
      {[](auto& t) { t.SetTargetFieldMasking(0x100); }, oxelErrFieldMasksDiffer},
      {[](auto& t) { t.SetTargetFieldMasking(0x300), t.SetSearchFieldMasking(0x100); }, oxelErrInvalidTargetFieldMask},
      {[](auto& t) { t.SetFastApproximationAmount(1.0); }, oxelErrNone},
      {[](auto& t) { t.SetFastApproximationAmount(1.5); }, oxelErrApproximationOutOfRange},
      {[](auto& t) { t.SetFastApproximationAmount(-0.1); }, oxelErrApproximationOutOfRange},
      {[](auto& t) { t.SetFastApproximationAmount(NAN); }, oxelErrApproximationOutOfRange},
      {[](auto& t) { t.SetScaleRange(0, -0.1, 2, 7, 9); }, oxelErrInvalidSearchRange},
      {[](auto& t) { t.SetScaleRange(1, 0.5, 2, 9, 7); }, oxelErrInvalidSearchRange},
      {[](auto& t) { t.SetScaleRange(0, 0.5, 2, 9, 7); }, oxelErrNone},
      {[](auto& t) { t.SetAngleRange(NAN, 1); }, oxelErrInvalidSearchRange},
      {[](auto& t) { t.SetAspectRatio(0); }, oxelErrInvalidSearchRange},
      {[](auto& t) { t.SetSubpixelPrecision(-1); }, oxelErrInvalidSearchRange},
      {[](auto& t) { t.SetTrackingColourSpace(koJXTrackingColourSpaces(5)); }, oxelErrInvalidColorSpace},
      {[](auto& t) { t.SetProcessingMode(7); }, oxelWarnPartialChannelMask},
  };
  for (const auto& [set, code] : cases) {
    tracker_.Init();
    set(tracker_);
    tracker_.SetTarget(rgba, 0, 0, 0, 4, 4, 8, 8, 0, 0);
    tracker_.SetSearchArea(rgba, 0, 0, 0, 0, 40, 30);
    EXPECT_EQ(VerifyError(tracker_), code);
  }
}

TEST_F(Tracker, ClipsTheSearchAreaAndRebuildsWhatCleanDataDropped) {
  const Frame frame = Frame::Noise(OXELUID_RGBA_RAW_32, 40, 30, 3);
  tracker_.SetTarget(frame, 0, 0, 0, 30, 20, 8, 8, 34, 24);
  tracker_.SetSearchArea(frame, 0, 0, 20, 10, 100, 100);
  EXPECT_TRUE(VerifiesAndExecutes(tracker_));
  ExpectMatch(34, 24, 0, 1);
  int width = 0, height = 0;
  tracker_.GetSearchImage()->GetRes(&width, &height);
  EXPECT_EQ(std::pair(width, height), std::pair(20, 20));

  EXPECT_EQ(tracker_.CleanData(), oxelSuccess);
  EXPECT_EQ(tracker_.GetTargetImage(), nullptr);
  EXPECT_TRUE(VerifiesAndExecutes(tracker_));
  ExpectMatch(34, 24, 0, 1);

  tracker_.SetSearchArea(frame, 0, 0, 35, 0, 100, 100);
  EXPECT_EQ(ExecuteError(tracker_), oxelErrSearchAreaTooSmall);
}

/// A smooth picture: two blobs and a slow wave, turned by `degrees` about (qx, qy), brightened by `gain` and `offset`.
Frame Turned(const _hmwUID& format, int width, int height, double degrees, double qx, double qy, double gain = 1,
             double offset = 0) {
  const double angle = degrees * 3.14159265358979323846 / 180, c = std::cos(angle), s = std::sin(angle);
  Frame frame(format, width, height);
  frame.Paint([&](int x, int y) {
    // Where the pixel came from: turned back.
    const double dx = x - qx, dy = y - qy;
    const double u = c * dx + s * dy + qx, v = -s * dx + c * dy + qy;
    const double a = ((u - 30) * (u - 30) + (v - 34) * (v - 34)) / 30,
                 b = ((u - 46) * (u - 46) + (v - 44) * (v - 44)) / 50;
    const double value = 40 + 120 * std::exp(-a) + 70 * std::exp(-b) + 20 * std::sin(u / 7) * std::cos(v / 9);
    const double g = std::clamp(std::round(gain * value + offset), 0.0, 255.0);
    if (format == OXELUID_MONO_RAW_8) return Samples(g);
    return Samples(g, g, g, 255);
  });
  return frame;
}

TEST_F(Tracker, SearchesRotationAndFindsATurnedTarget) {
  for (const _hmwUID* format : {&OXELUID_MONO_RAW_8, &OXELUID_RGBA_RAW_32}) {
    const Frame before = Turned(*format, 80, 80, 0, 40, 40);
    const Frame after = Turned(*format, 80, 80, 8, 40, 40);
    tracker_.Init();
    Track(before, after, 24, 24, 32, 32);  // the reference point is (40, 40), the centre of the turn
    tracker_.SetAngleRange(0, 15);
    EXPECT_TRUE(VerifiesAndExecutes(tracker_));
    ExpectMatch(40, 40, 0.75, 0.95);
    EXPECT_NEAR(tracker_.GetBestAngle(), 8, 1.5);
    EXPECT_EQ(tracker_.GetBestScaleX(), 1);
    EXPECT_EQ(tracker_.GetBestScaleY(), 1);
    EXPECT_EQ(tracker_.GetBestSkew(), 0);
  }
}

// The bounds of each region are summed in bands of the target's rows; the regions are still taken in their order, so
// the search meets the same ones and ends on the same transform.
TEST(TrackerPaths, TheTransformSearchEndsTheSameOnAnyNumberOfThreads) {
  const Frame before = Turned(OXELUID_RGBA_RAW_32, 80, 80, 0, 40, 40);
  const Frame after = Turned(OXELUID_RGBA_RAW_32, 80, 80, 8, 40, 40);
  std::vector<std::vector<double>> found;
  for (const unsigned concurrency : {1u, 0u, 3u}) {
    koJXCorrelateImg tracker;
    tracker.SetProcessingConcurrency(concurrency);
    tracker.SetTarget(before, 0, 0, 0, 24, 24, 32, 32, 40, 40);
    tracker.SetSearchArea(after, 0, 0, 0, 0, 80, 80);
    tracker.SetAngleRange(0, 15);
    tracker.SetScaleRange(0, 0.9, 1.1, 0.9, 1.1);
    if (concurrency == 1) {
      EXPECT_TRUE(RunsOnOneThread([&] { EXPECT_TRUE(VerifiesAndExecutes(tracker)); }));
    } else {
      EXPECT_TRUE(VerifiesAndExecutes(tracker));
    }
    double x = 0, y = 0, coefficient = 0;
    tracker.GetBestMatch(&x, &y, &coefficient);
    found.push_back({x, y, coefficient, tracker.GetBestAngle(), tracker.GetBestScaleX(), tracker.GetBestScaleY()});
  }
  EXPECT_NEAR(found[0][3], 8, 1.5);
  for (const auto& other : found) EXPECT_EQ(other, found[0]);
}

TEST_F(Tracker, SearchesScaleGainAndOffsetTogether) {
  const Frame before = Turned(OXELUID_MONO_RAW_8, 80, 80, 0, 40, 40);
  const Frame after = Turned(OXELUID_MONO_RAW_8, 80, 80, 0, 40, 40, 0.8, 30);
  Track(before, after, 26, 22, 28, 30);
  tracker_.SetScaleRange(0, 0.9, 1.1, 0, 0);
  tracker_.SetGainRange(1, 1.5);  // 1.25 and -30 / (0.8 x 255) undo the change
  tracker_.SetOffsetRange(-0.3, 0);
  EXPECT_TRUE(VerifiesAndExecutes(tracker_));
  // The search ends once a transform correlates above 0.9, which on so smooth a picture leaves some slack.
  ExpectMatch(40, 37, 3, 0.9);
  EXPECT_NEAR(tracker_.GetBestScaleX(), 1, 0.1);
  EXPECT_EQ(tracker_.GetBestScaleY(), tracker_.GetBestScaleX());
  EXPECT_GE(tracker_.GetBestGain(), 1);
  EXPECT_LE(tracker_.GetBestGain(), 1.5);
}

TEST_F(Tracker, TheNarrowestTransformRangeStillRunsTheTransformSearch) {
  const Frame frame = Turned(OXELUID_RGBA_RAW_32, 48, 40, 0, 24, 20);
  Track(frame, frame, 10, 10, 16, 12);
  tracker_.SetAngleRange(-1e-7, 1e-7);
  EXPECT_TRUE(VerifiesAndExecutes(tracker_));
  ExpectMatch(18, 16, 0.3, 0.99);
  EXPECT_NEAR(tracker_.GetBestAngle(), 0, 1e-7);

  // A fast approximation or alpha masking keeps the grid search, with the identity transform.
  tracker_.SetFastApproximationAmount(0.5);
  EXPECT_TRUE(VerifiesAndExecutes(tracker_));
  EXPECT_EQ(tracker_.GetBestAngle(), 0);
  ExpectMatch(18, 16, 0, 1);
}

TEST_F(Tracker, AnInterruptedTransformSearchKeepsTheBestTransformSoFar) {
  const Frame before = Turned(OXELUID_MONO_RAW_8, 80, 80, 0, 40, 40);
  const Frame after = Turned(OXELUID_MONO_RAW_8, 80, 80, 8, 40, 40);
  Track(before, after, 24, 24, 32, 32);
  tracker_.SetAngleRange(0, 15);
  static int polls;
  polls = 0;
  tracker_.SetInterruptFct([] { return int{++polls > 1}; });  // the second poll, at step 20, stops it
  EXPECT_EQ(ExecuteError(tracker_), oxelErrNone);
  EXPECT_EQ(polls, 2);
  double x = 0, y = 0, coefficient = 0;
  tracker_.GetBestMatch(&x, &y, &coefficient);
  EXPECT_GT(coefficient, -1);
}

// Over a gain or an offset range past a float, the middle of the box is an infinite end of it, so one half of each
// split is the box itself, and its upper bound ties the best: the search went round for ever on the first box, whose
// centre it kept, and now stops there. An infinite precision resolves the first box at once, so that the same search
// then ends on that centre too.
TEST_F(Tracker, ATransformSearchThatGoesRoundEndsWhereItStayed) {
  const Frame frame = Turned(OXELUID_MONO_RAW_8, 48, 40, 0, 24, 20);
  const double inf = INFINITY;
  struct Ranges {
    double gain_low, gain_high, offset_low, offset_high;
  };
  for (const Ranges& ranges : {Ranges{1, 1, 0, 1e300}, Ranges{1, 1, 0, inf}, Ranges{1, 1, -inf, 0},
                               Ranges{1, 1e300, 0, 0}, Ranges{-1e300, 0.993, 0, 0}, Ranges{1, 1e300, 0, 1e300}}) {
    SCOPED_TRACE(testing::Message() << "gain " << ranges.gain_low << " " << ranges.gain_high << " offset "
                                    << ranges.offset_low << " " << ranges.offset_high);
    std::vector<double> found[2];
    for (const bool resolved : {false, true}) {
      koJXCorrelateImg tracker;
      ASSERT_EQ(tracker.SetTarget(frame, 0, 0, 0, 10, 10, 16, 12, 18, 16), oxelSuccess);
      ASSERT_EQ(tracker.SetSearchArea(frame, 0, 0, 0, 0, 48, 40), oxelSuccess);
      tracker.SetGainRange(ranges.gain_low, ranges.gain_high);
      tracker.SetOffsetRange(ranges.offset_low, ranges.offset_high);
      if (resolved) tracker.SetSubpixelPrecision(inf);
      static int polls;
      polls = 0;
      tracker.SetInterruptFct([] { return int{++polls >= 300}; });  // a watchdog, 3,000 steps in
      ASSERT_EQ(tracker.Verify(), oxelSuccess);
      EXPECT_EQ(ExecuteError(tracker), oxelErrNone);
      EXPECT_EQ(polls, 0);
      double x = 0, y = 0, coefficient = 0;
      tracker.GetBestMatch(&x, &y, &coefficient);
      found[resolved] = {x,
                         y,
                         coefficient,
                         tracker.GetBestAngle(),
                         tracker.GetBestScaleX(),
                         tracker.GetBestScaleY(),
                         tracker.GetBestSkew(),
                         tracker.GetBestGain(),
                         tracker.GetBestOffset()};
    }
    EXPECT_EQ(found[0], found[1]);
    // The middle of the positions 0 to 32 and 0 to 28, and the reference point (8, 6) of the target.
    EXPECT_EQ(found[0][0], 24);
    EXPECT_EQ(found[0][1], 20);
  }
}

// Over an angle range far from 0, a float apart from its neighbours by 8 degrees, the boxes one float wide split into
// themselves, and several boxes of the same bounds take turns on top in the order of the queue, each keeping the best
// as it is, so that the search went round for ever. It now ends by itself, with the transform that a watchdog 3,000
// steps in left before (the same at 30,000).
TEST_F(Tracker, ATransformSearchWhoseBestCanNoLongerChangeEndsWithIt) {
  const Frame frame = Turned(OXELUID_MONO_RAW_8, 65, 45, 0, 24, 20);
  const int targets[][4] = {{10, 10, 16, 12}, {20, 12, 9, 7}, {15, 4, 5, 15}};
  const double gains[][2] = {{1, 1}, {0.9, 1.1}, {1, 1}};
  // x, y, coefficient, angle, scale x and y, skew, gain, offset
  const std::vector<double> expected[] = {
      {0x1.682p+3, 0x1.b66p+4, 0x1.0b9a4acfdcfbdp-2, 0x1.7d784p+26, 1, 1, 0, 1, 0},
      {0x1.6c8p+3, 0x1.8bap+4, -0x1.033697fad0e2ep-4, 0x1.7d7848p+26, 1, 1, 0, 0x1.d33332p-1, 0},
      {0x1.b9ep+5, 0x1.98cp+4, 0x1.75ce6e2d91161p-1, 0x1.7d785p+26, 1, 1, 0, 1, 0},
  };
  for (int i = 0; i < 3; ++i) {
    const auto [x0, y0, width, height] = targets[i];
    SCOPED_TRACE(testing::Message() << "target at " << x0 << ", " << y0);
    koJXCorrelateImg tracker;
    ASSERT_EQ(tracker.SetTarget(frame, 0, 0, 0, x0, y0, width, height, x0 + width / 2.0, y0 + height / 2.0),
              oxelSuccess);
    ASSERT_EQ(tracker.SetSearchArea(frame, 0, 0, 0, 0, 65, 45), oxelSuccess);
    tracker.SetAngleRange(1e8, 1e8 + 100);
    tracker.SetGainRange(gains[i][0], gains[i][1]);
    tracker.SetOffsetRange(-0.1, 0.1);
    static int polls;
    polls = 0;
    tracker.SetInterruptFct([] { return int{++polls >= 300}; });  // a watchdog, 3,000 steps in
    EXPECT_EQ(ExecuteError(tracker), oxelErrNone);
    EXPECT_LT(polls, 300);
    double x = 0, y = 0, coefficient = 0;
    tracker.GetBestMatch(&x, &y, &coefficient);
    const std::vector<double> found = {x,
                                       y,
                                       coefficient,
                                       tracker.GetBestAngle(),
                                       tracker.GetBestScaleX(),
                                       tracker.GetBestScaleY(),
                                       tracker.GetBestSkew(),
                                       tracker.GetBestGain(),
                                       tracker.GetBestOffset()};
    EXPECT_EQ(found, expected[i]);
  }
}

// Searches whose best moves among boxes of the same bounds at almost every step, so that only an interrupt ended them
// and what it left depended on the poll at which it came (in the old build each result below was that of an interrupt
// at the poll given, and the polls before and after gave others): a gain and an offset from past a float, whose first
// box splits into itself and a box that ties it, and a gain to inf with an offset from -2^31, whose boxes one float
// wide split into themselves and go round, the queue coming back to the order it had. They now end at that poll.
TEST_F(Tracker, ATransformSearchThatOnlyAnInterruptCouldEndEndsAsOneWould) {
  struct Search {
    const _hmwUID* format;
    koJXTrackingColourSpaces space;
    int sizes[4];      // of the target's image and of the search image
    int rectangle[4];  // the target's
    double ranges[5];  // gain from and to, offset from and to, precision
    int polls;
    std::vector<double> expected;  // x, y, coefficient, gain, offset
  };
  const double inf = INFINITY;
  const Search searches[] = {
      {&OXELUID_RGBA_RAW_32,
       koJXTrackingColourSpaceRed,
       {10, 49, 25, 56},
       {0, 20, 2, 15},
       {1e39, 1e300, 0.315, 1e300, 0.25},
       1,
       {0x1.24p+4, 0x1.5bp+5, 0x1.cfe4daf8e0a6ap-4, inf, inf}},
      {&OXELUID_MONO_RAW_8,
       koJXTrackingColourSpaceLuminance,
       {10, 49, 25, 56},
       {0, 20, 2, 15},
       {1e39, 1e300, 0.315, 1e300, 0.25},
       1,
       {0x1.bp+2, 0x1.5bp+5, 0x1.94b4d79727235p-4, inf, inf}},
      {&OXELUID_MONO_RAW_8,
       koJXTrackingColourSpaceLuminance,
       {66, 20, 66, 20},
       {37, 9, 20, 9},
       {0.923, inf, -2.14748e9, 0.956, 61.4},
       27,
       {0x1.08p+5, 0x1.4p+3, 0x1.ad756cbb87925p-4, inf, -0x1.3fffecp+30}},
      {&OXELUID_RGBA_RAW_32,
       koJXTrackingColourSpaceRed,
       {66, 20, 66, 20},
       {37, 9, 20, 9},
       {0.923, inf, -2.14748e9, 0.956, 61.4},
       27,
       {0x1.08p+5, 0x1.4p+3, 0x1.97b999b4f342bp-5, inf, -0x1.3fffecp+30}},
  };
  for (const Search& search : searches) {
    const auto [gain_low, gain_high, offset_low, offset_high, precision] = search.ranges;
    SCOPED_TRACE(testing::Message() << "gain " << gain_low << " " << gain_high << " offset " << offset_low << " "
                                    << offset_high);
    const auto [x0, y0, width, height] = search.rectangle;
    const Frame target = Frame::Noise(*search.format, search.sizes[0], search.sizes[1], 1);
    const Frame image = Frame::Noise(*search.format, search.sizes[2], search.sizes[3], 101);
    koJXCorrelateImg tracker;
    tracker.SetTrackingColourSpace(search.space);
    ASSERT_EQ(tracker.SetTarget(target, 0, 0, 0, x0, y0, width, height, x0 + width / 2.0, y0 + height / 2.0),
              oxelSuccess);
    ASSERT_EQ(tracker.SetSearchArea(image, 0, 0, 0, 0, search.sizes[2], search.sizes[3]), oxelSuccess);
    tracker.SetGainRange(gain_low, gain_high);
    tracker.SetOffsetRange(offset_low, offset_high);
    tracker.SetSubpixelPrecision(precision);
    static int polls;
    polls = 0;
    tracker.SetInterruptFct([] { return int{++polls >= 300}; });  // a watchdog, 3,000 steps in
    ASSERT_EQ(tracker.Verify(), oxelSuccess);
    EXPECT_EQ(ExecuteError(tracker), oxelErrNone);
    EXPECT_EQ(polls, search.polls);
    double x = 0, y = 0, coefficient = 0;
    tracker.GetBestMatch(&x, &y, &coefficient);
    EXPECT_EQ((std::vector<double>{x, y, coefficient, tracker.GetBestGain(), tracker.GetBestOffset()}),
              search.expected);
  }
}

// Far ranges whose search ends by itself keep every step: the boxes of the first split on a middle that is not a
// number, and the second's middles are finite.
TEST_F(Tracker, AFarTransformSearchThatEndsKeepsItsSteps) {
  const Frame frame = Turned(OXELUID_MONO_RAW_8, 48, 40, 0, 24, 20);
  const std::pair<std::pair<double, double>, int> cases[] = {{{-1e300, 1e300}, 20}, {{0, 3e38}, 33}};
  for (const auto& [offsets, expected_polls] : cases) {
    Track(frame, frame, 10, 10, 16, 12);
    tracker_.SetOffsetRange(offsets.first, offsets.second);
    static int polls;
    polls = 0;
    tracker_.SetInterruptFct([] { return int{++polls >= 1000}; });
    EXPECT_EQ(ExecuteError(tracker_), oxelErrNone);
    EXPECT_EQ(polls, expected_polls) << offsets.first << " " << offsets.second;
  }
}

// Over a gain to 1e300, past a float, the boxes of the largest gains split into themselves and come back, with the
// boxes under them, at step after step, and each was bounded again: 3,000 steps took as long as over a gain to 65,536,
// whose boxes are all new (0.15 s against 0.13 s). A box met again is now answered from the bounds it had, and the
// search gives the transform it gave, interrupted at the same poll.
TEST(TrackerPaths, ATransformSearchBoundsABoxThatComesBackOnce) {
  const Frame frame = Frame::Noise(OXELUID_MONO_RAW_8, 30, 30, 1);
  const auto search = [&](double gain_high) {
    return [&frame, gain_high] {
      koJXCorrelateImg tracker;
      tracker.SetProcessingConcurrency(1);
      ASSERT_EQ(tracker.SetTarget(frame, 0, 0, 0, 5, 5, 10, 10, 10, 10), oxelSuccess);
      ASSERT_EQ(tracker.SetSearchArea(frame, 0, 0, 0, 0, 30, 30), oxelSuccess);
      tracker.SetGainRange(1, gain_high);
      tracker.SetOffsetRange(0, 0.5);
      static int polls;
      polls = 0;
      tracker.SetInterruptFct([] { return int{++polls >= 300}; });  // 3,000 steps
      ASSERT_EQ(tracker.Verify(), oxelSuccess);
      EXPECT_EQ(ExecuteError(tracker), oxelErrNone);
      EXPECT_EQ(polls, 300);
      double x = 0, y = 0, coefficient = 0;
      tracker.GetBestMatch(&x, &y, &coefficient);
      // Where both searches were at that poll before.
      EXPECT_EQ(x, 20);
      EXPECT_EQ(y, 20);
    };
  };
  const auto [far, usual] = BestProcessorSecondsInTurnUntil(
      5, [](const auto& best) { return best[0] * 4 < best[1]; }, search(1e300), search(65536));
  EXPECT_LT(far * 4, usual) << "far " << far << " s, usual " << usual << " s";
}

// Execute without Verify took ranges that Verify refuses into the transform search, where some ran for ever (a gain
// that is not a number over an offset of 67 full scales, a scale y from -2e8, a precision below 0) and others gave a
// transform. It now refuses them before it searches, with Verify's code, and leaves the match of the search before.
TEST_F(Tracker, ExecuteRefusesTheRangesThatVerifyRefusesBeforeItSearches) {
  const Frame frame = Turned(OXELUID_MONO_RAW_8, 48, 40, 0, 24, 20);
  const std::function<void(koJXCorrelateImg&)> refused[] = {
      [](auto& t) { t.SetGainRange(NAN, 1.2), t.SetOffsetRange(0, 67); },
      [](auto& t) { t.SetGainRange(0.9, NAN); },
      [](auto& t) { t.SetScaleRange(1, 0.9, 1.1, -2e8, 1); },
      [](auto& t) { t.SetAngleRange(10, -10); },
      [](auto& t) { t.SetOffsetRange(0.1, -0.1), t.SetAngleRange(-5, 5); },
      [](auto& t) { t.SetSkewRange(0, 0.1), t.SetAspectRatio(NAN); },
      [](auto& t) { t.SetAngleRange(-5, 5), t.SetSubpixelPrecision(-1); },
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    koJXCorrelateImg tracker;
    ASSERT_EQ(tracker.SetTarget(frame, 0, 0, 0, 10, 10, 16, 12, 18, 16), oxelSuccess);
    ASSERT_EQ(tracker.SetSearchArea(frame, 0, 0, 0, 0, 48, 40), oxelSuccess);
    tracker.SetAngleRange(-2, 2);
    ASSERT_EQ(ExecuteError(tracker), oxelErrNone);
    const auto match = [&] {
      double x = 0, y = 0, coefficient = 0;
      tracker.GetBestMatch(&x, &y, &coefficient);
      return std::vector<double>{x,
                                 y,
                                 coefficient,
                                 tracker.GetBestAngle(),
                                 tracker.GetBestScaleX(),
                                 tracker.GetBestScaleY(),
                                 tracker.GetBestSkew(),
                                 tracker.GetBestGain(),
                                 tracker.GetBestOffset()};
    };
    const std::vector<double> before = match();
    refused[i](tracker);
    EXPECT_EQ(VerifyError(tracker), oxelErrInvalidSearchRange);
    static int polls;
    polls = 0;
    tracker.SetInterruptFct([] { return int{++polls >= 300}; });  // a watchdog, 3,000 steps in
    EXPECT_EQ(ExecuteError(tracker), oxelErrInvalidSearchRange);
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(match(), before);
  }
  // Without a transform search, the ranges are not read, and a plain search runs as before.
  Track(frame, frame, 10, 10, 16, 12);
  tracker_.SetGainRange(NAN, 1);
  tracker_.SetFastApproximationAmount(0.5);
  EXPECT_EQ(ExecuteError(tracker_), oxelErrNone);
  ExpectMatch(18, 16, 0.01, 0.999);
}

// Over a gain to 1e6, the search takes the gain's boxes down to the precision, up to 40 million of them, nearly every
// one bounded anew, and ran on past a watchdog 200,000 steps in. It is now refused once its work passes what the class
// allows, a few seconds in, and leaves the match of the search before. The sanitizers would make those seconds
// minutes.
TEST_F(Tracker, ATransformSearchPastTheWorkItMayTakeIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a refusal takes the work that a search may take";
#endif
  const Frame frame = Frame::Noise(OXELUID_MONO_RAW_8, 40, 40, 1);
  Track(frame, frame, 10, 10, 14, 13);
  tracker_.SetProcessingConcurrency(1);
  tracker_.SetAngleRange(-2, 2);
  ASSERT_EQ(ExecuteError(tracker_), oxelErrNone);
  const auto match = [&] {
    double x = 0, y = 0, coefficient = 0;
    tracker_.GetBestMatch(&x, &y, &coefficient);
    return std::vector<double>{x, y, coefficient, tracker_.GetBestAngle(), tracker_.GetBestGain()};
  };
  const std::vector<double> before = match();
  tracker_.SetAngleRange(0, 0);
  tracker_.SetGainRange(1, 1e6);
  static int polls;
  polls = 0;
  tracker_.SetInterruptFct([] { return int{++polls >= 20000}; });  // a watchdog, 200,000 steps in
  ASSERT_EQ(tracker_.Verify(), oxelSuccess);
  EXPECT_EQ(ExecuteError(tracker_), oxelErrInvalidSearchRange);
  EXPECT_LT(polls, 20000);
  EXPECT_EQ(match(), before);
}

// A larger target costs more at every step, and over the usual ranges takes as many steps as a small one: its search
// may take that much more work. Each pass over a target of 128 x 128 in RGB costs 786,432 units, and this one passed
// 2^31 of them some 40 steps in, where it ends by itself a few steps later.
TEST_F(Tracker, ATransformSearchOfALargeTargetOverTheUsualRangesIsNotRefusedForItsWork) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the search takes the work of a few seconds of one core";
#endif
  const auto picture = [](double degrees, double scale, double gain) {
    const double angle = degrees * 3.14159265358979323846 / 180, c = std::cos(angle), s = std::sin(angle);
    Frame frame(OXELUID_RGBA_RAW_32, 400, 400);
    frame.Paint([&](int x, int y) {
      const double u = (c * (x - 200) + s * (y - 200)) / scale + 200,
                   v = (-s * (x - 200) + c * (y - 200)) / scale + 200;
      const double value = 128 + 50 * std::sin(u / 13) * std::cos(v / 19) + 30 * std::sin((u + 2 * v) / 41) +
                           20 * std::cos(u / 7 + v / 11);
      const double g = std::clamp(std::round(gain * value), 0.0, 255.0);
      return Samples(g, 255 - g, std::round(g / 2), 255);
    });
    return frame;
  };
  const Frame before = picture(0, 1, 1), after = picture(4, 1.04, 1.05);
  ASSERT_EQ(tracker_.SetTarget(before, 0, 0, 0, 136, 136, 128, 128, 200, 200), oxelSuccess);
  ASSERT_EQ(tracker_.SetSearchArea(after, 0, 0, 72, 72, 256, 256), oxelSuccess);
  tracker_.SetTrackingColourSpace(koJXTrackingColourSpaceRGB);
  tracker_.SetAngleRange(-30, 30);
  tracker_.SetScaleRange(0, 0.8, 1.2, 0.8, 1.2);
  tracker_.SetSkewRange(-0.1, 0.1);
  tracker_.SetGainRange(0.8, 1.2);
  tracker_.SetOffsetRange(-0.2, 0.2);
  static int polls;
  polls = 0;
  tracker_.SetInterruptFct([] { return int{++polls >= 100}; });  // a watchdog, 1,000 steps in
  ASSERT_EQ(tracker_.Verify(), oxelSuccess);
  EXPECT_EQ(ExecuteError(tracker_), oxelErrNone);
  EXPECT_LT(polls, 100);
  double x = 0, y = 0, coefficient = 0;
  tracker_.GetBestMatch(&x, &y, &coefficient);
  EXPECT_GT(coefficient, 0);
}

TEST_F(Tracker, ATransformSearchOverInfiniteRangesStaysInsideTheImage) {
  const Frame frame = Turned(OXELUID_MONO_RAW_8, 48, 40, 0, 24, 20);
  for (const double range : {double(INFINITY), double(NAN), 1e30}) {
    Track(frame, frame, 10, 10, 16, 12);
    tracker_.SetScaleRange(0, 1, range, 1, 1);
    tracker_.SetAngleRange(0, 1);
    const int result = tracker_.Execute();  // without Verify, which refuses them
    if (result != oxelSuccess) {
      EXPECT_NE(tracker_.GetLastError().GetErrorCode(), unsigned(oxelErrNone));
    }
  }
}

TEST_F(Tracker, ATransformSearchOverAnOffsetFarBelowFullScaleRunsToItsEnd) {
  // Verify takes any ordered range; the bounds' levels saturate far below 0 and must not overflow.
  const Frame frame = Turned(OXELUID_MONO_RAW_8, 48, 40, 0, 24, 20);
  Track(frame, frame, 10, 10, 16, 12);
  tracker_.SetOffsetRange(-1e17, 0);
  ASSERT_EQ(tracker_.Verify(), oxelSuccess);
  EXPECT_EQ(ExecuteError(tracker_), oxelErrNone);
  double x = 0, y = 0, coefficient = 0;
  tracker_.GetBestMatch(&x, &y, &coefficient);
  EXPECT_GT(coefficient, 0.9);
}

TEST_F(Tracker, RefusesATransformSearchOverAnImageOneRowHigh) {
  const Frame frame = Frame::Noise(OXELUID_MONO_RAW_8, 40, 1, 3);
  Track(frame, frame, 10, 0, 8, 1);
  tracker_.SetAngleRange(-5, 5);
  EXPECT_EQ(ExecuteError(tracker_), oxelErrSearchAreaTooSmall);
  double x = 0, y = 0, coefficient = 0;
  tracker_.GetBestMatch(&x, &y, &coefficient);
  EXPECT_EQ(coefficient, -1.0);
}

TEST(CorrelateCopy, RefusesARegionOutsideTheSource) {
  const Frame source = Frame::Noise(OXELUID_RGBA_RAW_32, 10, 9);
  Frame rows(OXELUID_RGBA_RAW_32, 4, 3);
  EXPECT_EQ(koJXCorrelateImg::CopyRegionWithFieldMasking(source, rows, -1, 0, 0), oxelResultInvalidArgument);
  EXPECT_EQ(koJXCorrelateImg::CopyRegionWithFieldMasking(source, rows, 0, 5, 0x200), oxelResultInvalidArgument);
  EXPECT_EQ(rows, Frame(OXELUID_RGBA_RAW_32, 4, 3));
  EXPECT_EQ(koJXCorrelateImg::CopyRegionWithFieldMasking(source, rows, 2, 3, 0x100), 0);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(rows.Row(j), source.Crop({2, 3 + 2 * j, 4, 1}).Row(0));
}

}  // namespace
}  // namespace jxtest
