/*
 * Runs two distance transforms and a distance falloff on small frames, and compares the results
 * with brute-force distances, hand-worked samples or expected error codes. An effect under test
 * derives from the class it exercises and carries its own input and output frames, connected in
 * its constructor. A test adjusts the settings, calls Run, which verifies and executes, and reads
 * the returned frame; refusals are tested through VerifyError and ExecuteError instead. Checks
 * that hold for both transforms are function templates, run once for each by short tests. A test
 * that replaces a connected frame connects it again before running.
 */
#include "jx/morphology/distance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <vector>

#include "jx/image/image_tools.h"
#include "support/effect_contract.h"
#include "support/failing_allocation.h"
#include "support/formats.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// A transform with its input and a float distance frame of the same size. Both frames are public,
// so a test can prefill, replace or inspect them around a run.
template <class Transform>
struct Distances : Transform {
  explicit Distances(const Frame& source)
      : input(source), distance(OXELUID_MONO_FLOAT, source.Width(), source.Height()) {
    this->SetInputImg(input);
    this->SetOutputDistanceTransform(distance);
    // The shape transform gets a mode and a rectangle of its own before it can verify:
    // VerifiesItsModeAndRectangle shows another mode refused. The rectangle comes without a mask
    // image and spans the whole input.
    if constexpr (std::is_same_v<Transform, koJXShapeDistanceTransform>) {
      this->SetProcessingMode(0x10);
      this->SetMask(input.Bounds(), nullptr, koJXImageChannelMono);
    }
  }

  // A failed run is recorded without ending the test, so the caller still gets the frame and its
  // comparison may fail as well. The reference is to a member and lasts as long as this object.
  const Frame& Run() {
    EXPECT_TRUE(VerifiesAndExecutes(*this));
    return distance;
  }

  Frame input;
  Frame distance;
};

/// The distance of each pixel to the nearest of `seeds`, by brute force.
Frame Nearest(int width, int height, const std::vector<koJXVector2l>& seeds, double px = 1, double py = 1) {
  Frame out(OXELUID_MONO_FLOAT, width, height);
  out.Paint([&](int x, int y) {
    // With no seeds the result stays infinite. The offsets are scaled by the pixel size before the
    // root is taken, so px and py weigh columns and rows separately.
    double best = INFINITY;
    for (const koJXVector2l& seed : seeds) best = std::min(best, std::hypot((x - seed.x) * px, (y - seed.y) * py));
    return Samples(best);
  });
  return out;
}

TEST(DistanceTransform, MeasuresToTheNearestSeed) {
  // By default the object is the pixels of value 0, and the others are seeds.
  Frame in(OXELUID_MONO_RAW_8, 9, 6);
  const std::vector<koJXVector2l> seeds = {{1, 1}, {7, 4}, {3, 5}};
  for (const koJXVector2l& seed : seeds) in.SetPixel(seed.x, seed.y, {200});
  Distances<koJXDistanceTransform> inside(in);
  EXPECT_TRUE(SamePixels(inside.Run(), Nearest(9, 6, seeds), 1e-5));

  // The same seeds as the object, measured from outside, with pixels of 2 by 1.
  Distances<koJXDistanceTransform> outside(in);
  // With 1 as the first argument the pixels inside the range are the seeds; with 0, as in the
  // exact test below, those outside it are. The value 200 is about 0.78 of 255 and so falls within
  // 0.5 to 1.
  outside.SetObjectRange(1, 0.5, 1);
  // A column now counts 2 and a row 1: from (3, 0) to (1, 1) that is the root of 4 * 4 + 1 * 1, or
  // 17.
  outside.SetPixelSize(2, 1);
  EXPECT_TRUE(SamePixels(outside.Run(), Nearest(9, 6, seeds, 2, 1), 1e-5));
  EXPECT_NEAR(outside.distance.Sample(3, 0), std::sqrt(17.0), 1e-5);  // two columns and a row from (1, 1)
}

TEST(DistanceTransform, PixelsOfOneByOneGiveTheExactDistance) {
  // Dense seeds, sparse ones with columns and rows that have none, and none at all; on many threads, on one, and column
  // by column for an interrupt that never stops.
  struct Case {
    int width, height;
    double top;  ///< Of the object's range: the brighter pixels are seeds.
  };
  // The last case has no seeds, since no byte exceeds a top of 1. In the single-pixel case the top
  // is 0, so the pixel is a seed unless its noise is 0.
  for (const Case& c :
       std::vector<Case>{{37, 23, 0.5}, {37, 23, 0.99}, {5, 41, 0.9}, {70, 3, 0.97}, {1, 1, 0}, {9, 4, 1}}) {
    const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, c.width, c.height, uint32_t(c.width * c.height));
    // The top of the range is rounded half up to a byte: 0.5 gives 127.5 + 0.5 = 128, so 128 still
    // belongs to the object and seeds begin at 129.
    const double highest = std::trunc(255 * c.top + 0.5);
    std::vector<koJXVector2l> seeds;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        if (in.Sample(x, y) > highest) seeds.push_back({x, y});
      }
    }
    Frame exact(OXELUID_MONO_FLOAT, c.width, c.height);
    exact.Paint([&](int x, int y) {
      // Squared distances are kept as integers, so the search for the nearest seed has no
      // rounding; -1 marks that none has been found.
      int64_t best = -1;
      for (const koJXVector2l& seed : seeds) {
        const int64_t squared = int64_t{x - seed.x} * (x - seed.x) + int64_t{y - seed.y} * (y - seed.y);
        if (best < 0 || squared < best) best = squared;
      }
      // The root is taken in single precision because the rows are compared below without a
      // tolerance. Without any seed the expected distance is the root of FLT_MAX, not infinity.
      return Samples(best < 0 ? std::sqrt(FLT_MAX) : std::sqrt(float(best)));
    });
    for (const int run : {0, 1, 2}) {
      Distances<koJXDistanceTransform> transform(in);
      transform.SetObjectRange(0, 0, c.top);
      if (run == 1) transform.SetProcessingConcurrency(1);
      // Returning 0 never asks for a stop, so the run completes; merely having the function set is
      // what is tested. The unary plus turns the lambda into a plain function pointer.
      if (run == 2)
        transform.SetInterruptFct(
            +[] { return 0; }, nullptr);
      const Frame& out = transform.Run();
      for (int y = 0; y < c.height; ++y)
        EXPECT_EQ(out.Row(y), exact.Row(y)) << c.width << "x" << c.height << " " << run;
    }
  }
}

TEST(DistanceTransform, AntialiasedSeedsLieFurtherAway) {
  // lo = 128, lo_aa = 102, s = 1 / 25.5.
  Frame in = Frame::Solid(OXELUID_MONO_RAW_8, 3, 1, {0});
  // Between 102 and 128 a value v is a seed at a distance of its own, (128 - v) / 25.5: 115 gives
  // 13 / 25.5, about 0.51, and 200 gives 0. The value 102 is already too low to be a seed, so the
  // distance listed beside it is not compared.
  for (const auto& [value, distance] :
       std::vector<std::pair<double, double>>{{115, 13 / 25.5}, {127, 1 / 25.5}, {200, 0}, {102, 1}}) {
    in.SetPixel(1, 0, {value});
    Distances<koJXDistanceTransform> transform(in);
    transform.SetObjectRange(1, 0.5, 1);
    transform.SetObjectAntialiasingRange(0.1);
    const Frame& out = transform.Run();
    if (value == 102) {
      EXPECT_EQ(out.Sample(1, 0), float(std::sqrt(FLT_MAX)));  // no seed at all
    } else {
      EXPECT_NEAR(out.Sample(1, 0), distance, 1e-6) << value;
      // The seed's own distance joins the step to its neighbour as the other side of a right
      // angle: for 115 the neighbour is at the root of 1 + 0.51 squared, about 1.12, not at 1.51.
      EXPECT_NEAR(out.Sample(0, 0), std::hypot(1.0, distance), 1e-6) << value;
    }
  }
}

TEST(DistanceTransform, SkipsTheRowsOfTheFieldBits) {
  Frame in(OXELUID_MONO_FLOAT, 5, 4);
  // The only seed lies in row 2, which the mode skips for output; the rows that are written must
  // still measure to it.
  in.SetPixel(2, 2, {1});
  Distances<koJXDistanceTransform> transform(in);
  // No distance is negative, so a -7 that survives proves that its row was not written. Rows 0 and
  // 2 must keep it, rows 1 and 3 must not.
  transform.distance.Fill({-7});
  transform.SetProcessingMode(koJXModeColor | koJXModeSkipEvenLines);
  const Frame& out = transform.Run();
  const Frame all = Nearest(5, 4, {{2, 2}});
  for (int y = 0; y < 4; ++y) EXPECT_EQ(out.Row(y), y % 2 ? all.Row(y) : Samples::Repeated(-7, 5)) << y;
}

TEST(DistanceTransform, WritesWhereTheOffsetPutsTheRectangle) {
  // The input lands two columns and a row further in, and the distances cover the whole distance image.
  Frame in(OXELUID_MONO_S2_14, 4, 3);
  // 16384 is 1.0 in S2.14, which makes this pixel the one seed. The offset moves it to (2, 1) in
  // the distance image.
  in.SetPixel(0, 0, {16384});
  Distances<koJXDistanceTransform> transform(in);
  transform.SetOutputOffset({2, 1});
  transform.distance = Frame(OXELUID_MONO_FLOAT, 7, 5);
  // The constructor connected the 4 by 3 frame, so the larger one that replaced it is connected
  // anew.
  transform.SetOutputDistanceTransform(transform.distance);
  // The compared rectangle is 5 by 4 while the input is 4 by 3, so the column and the row past the
  // input must hold distances too.
  EXPECT_TRUE(SamePixelsInside({2, 1, 5, 4}, transform.Run(), Nearest(7, 5, {{2, 1}}), 1e-5));
  // This pixel is left of and above the offset. It reads 0, where its distance to the seed would
  // be the root of 5.
  EXPECT_EQ(transform.distance.Sample(0, 0), 0);
}

TEST(DistanceTransform, VerifiesItsImagesAndRange) {
  const Frame in(OXELUID_MONO_RAW_8, 4, 4);
  Distances<koJXDistanceTransform> transform(in);
  EXPECT_EQ(VerifyError(transform), oxelErrNone);
  // Each bad setting is put right before the next is tried, so that the code read belongs to the
  // setting just made.
  transform.SetObjectAntialiasingRange(-0.1);
  EXPECT_EQ(VerifyError(transform), oxelErrInvalidRange);
  transform.SetObjectAntialiasingRange(0);
  transform.SetObjectRange(0, 0.6, 0.5);
  EXPECT_EQ(VerifyError(transform), oxelErrInvalidRange);
  transform.SetObjectRange(0, 0, 0);
  // Three columns leave one of the input's four uncovered, which is refused; the next rectangle
  // reaches past the input on all sides and is accepted.
  transform.SetMask({0, 0, 3, 4}, nullptr, koJXImageChannelMono);
  EXPECT_EQ(VerifyError(transform), oxelErrMaskSizeMismatch);
  transform.SetMask({-1, -1, 9, 9}, nullptr, koJXImageChannelMono);
  EXPECT_EQ(VerifyError(transform), oxelErrNone);
  // An actual mask image, even one of the right size, is answered with a warning code rather than
  // an error code.
  transform.SetMask({0, 0, 4, 4}, transform.input, koJXImageChannelMono);
  EXPECT_EQ(VerifyError(transform), oxelWarnMaskNotSupported);
  EXPECT_EQ(VerifyError(Distances<koJXDistanceTransform>(Frame(OXELUID_MONO_RAW_16, 4, 4))), oxelErrFormatNotRGB);
  Distances<koJXDistanceTransform> wide(in);
  const Frame bytes(OXELUID_MONO_RAW_8, 4, 4);
  wide.SetOutputDistanceTransform(bytes);
  EXPECT_EQ(VerifyError(wide), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(wide), oxelErrFormatNotSupported);
  wide.SetOutputDistanceTransform(nullptr);
  EXPECT_EQ(VerifyError(wide), oxelErrNoOutputImage);
}

TEST(DistanceTransform, WithoutMemoryItFails) {
  Distances<koJXDistanceTransform> transform(Frame::Noise(OXELUID_MONO_RAW_8, 6, 5));
  // Fails a different allocation on each pass and stops at the first number that the run does not
  // reach, so the loop needs no count of the allocations. The same transform is used throughout,
  // so it has to remain usable after a failed run.
  for (int failing = 0;; ++failing) {
    const FailingAllocation allocation(failing);
    const int error = ExecuteError(transform);
    if (!allocation.HasFailed()) break;
    EXPECT_EQ(error, oxelErrOutOfMemory) << failing;
  }
}

// ---- The shape distance transform

template <class Transform>
void HoldsItsThreadsLine() {
  Frame input(OXELUID_MONO_RAW_8, 120, 96);
  // As 7 is prime, the bright pixels fill each row and column whose number is a multiple of 7, row
  // 0 and column 0 included.
  input.Paint([](int x, int y) { return Samples(x * y % 7 == 0 ? 255 : 0); });
  const struct {
    unsigned concurrency;
    bool interrupt;
    bool shares;
  } cases[] = {{koJXAutoConcurrency, false, true}, {koJXAutoConcurrency, true, false}, {1, false, false}};
  // Sharing the work is expected only with automatic concurrency and no interrupt function; a
  // concurrency of 1 or an interrupt must keep the run on one thread.
  for (const auto& c : cases) {
    Distances<Transform> transform(input);
    if constexpr (std::is_same_v<Transform, koJXShapeDistanceTransform>) {
      transform.SetObjectRange(0.5, 1);
    } else {
      transform.SetObjectRange(0, 0.5, 1);
    }
    transform.SetProcessingConcurrency(c.concurrency);
    if (c.interrupt) transform.SetInterruptFct([] { return 0; });
    const int most = MostThreads([&] { transform.Run(); });
    if (!c.shares) {
      EXPECT_EQ(most, 1) << c.concurrency << " " << c.interrupt;
    } else if (s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2) {
      EXPECT_GT(most, 1);
    }
  }
}

TEST(DistanceTransform, RunsInParallelUnlessItsOrderCouldShow) {
  HoldsItsThreadsLine<koJXDistanceTransform>();
  HoldsItsThreadsLine<koJXShapeDistanceTransform>();
}

// Works on squared distances along one line. A sample of 201 or more is no seed, and the pixel
// size counts squared: next to a seed the result is 1 at size 1 and 4 at size 2.
TEST(ShapeDistanceTransform, TheLineTransformTakesSamplesBelowInfinity) {
  Distances<koJXShapeDistanceTransform> shape(Frame(OXELUID_MONO_RAW_8, 10, 2));
  ASSERT_EQ(shape.PrepareData(), oxelSuccess);  // infinity 201
  shape.CleanData();
  const struct {
    std::vector<float> samples;
    float pixel;
    std::vector<float> expected;
  } cases[] = {{{0, 202, 202, 0}, 1, {0, 1, 1, 0}},
               {{0, 202, 202, 0}, 2, {0, 4, 4, 0}},
               {{202, 0, 202, 202}, 1, {1, 0, 1, 4}},
               {{201, 202, 201, 300}, 1, {-1, -1, -1, -1}}};
  for (auto c : cases) {
    // A squared distance cannot be -1, so the last case, which has no sample below 201, shows that
    // the output is then left alone.
    std::vector<float> positions(4), boundaries(4), values(4), out(4, -1);
    shape.ApplyDistanceTransform1D(4, 1, c.samples.data(), 0, 3, 1, c.pixel, positions.data(), boundaries.data(),
                                   values.data(), out.data());
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ShapeDistanceTransform, MeasuresOutsideTheShape) {
  Frame in(OXELUID_MONO_FLOAT, 8, 5);
  in.SetPixel(2, 3, {0.75});
  // A value exactly at the lower bound of the range belongs to the shape and is a seed.
  in.SetPixel(6, 1, {0.5});
  Distances<koJXShapeDistanceTransform> shape(in);
  shape.SetObjectRange(0.5, 1);
  EXPECT_TRUE(SamePixels(shape.Run(), Nearest(8, 5, {{2, 3}, {6, 1}}), 1e-5));

  // b = 0.05, lo_aa = 115, s = 1 / 12.75: 120 seeds at 8 / 12.75.
  Frame bytes = Frame::Solid(OXELUID_MONO_RAW_8, 3, 1, {0});
  bytes.SetPixel(1, 0, {120});
  Distances<koJXShapeDistanceTransform> band(bytes);
  band.SetObjectRange(0.5, 1);
  // The expected distance follows a band of 0.05, not the 0.3 set here: 0.05 * 255 = 12.75, and
  // 128 - 120 = 8, so the result is about 0.63.
  band.SetObjectAntialiasingRange(0.3);
  EXPECT_NEAR(band.Run().Sample(1, 0), 8 / 12.75, 1e-6);
}

TEST(ShapeDistanceTransform, VerifiesItsModeAndRectangle) {
  Distances<koJXShapeDistanceTransform> shape(Frame(OXELUID_MONO_RAW_8, 4, 4));
  EXPECT_EQ(VerifyError(shape), oxelErrNone);
  shape.SetProcessingMode(koJXModeColor);
  EXPECT_EQ(VerifyError(shape), oxelErrInvalidMode);
  shape.SetProcessingMode(0x10);
  shape.SetMask({0, 0, INT32_MAX, INT32_MAX}, nullptr, koJXImageChannelMono);
  EXPECT_EQ(VerifyError(shape), oxelErrMaskSizeMismatch);
  // A rectangle smaller than the input is accepted here, whereas the other transform refuses one
  // that leaves part of the input out.
  shape.SetMask({1, 1, 2, 2}, nullptr, koJXImageChannelMono);
  EXPECT_EQ(VerifyError(shape), oxelErrNone);
  // A range slightly below zero is tolerated: -0.001 passes and -0.002 does not.
  shape.SetObjectAntialiasingRange(-0.001);
  EXPECT_EQ(VerifyError(shape), oxelErrNone);
  shape.SetObjectAntialiasingRange(-0.002);
  EXPECT_EQ(VerifyError(shape), oxelErrInvalidRange);
}

// Execute checked the distance image and the input's format where Verify finds the mask or the input first.
template <class Transform>
void ExpectTheCodeOfVerify() {
  const Frame bytes(OXELUID_MONO_RAW_8, 4, 4), words(OXELUID_MONO_RAW_16, 4, 4), v210(OXELUID_CbYCrY_V210, 4, 4);
  const struct {
    const Frame* input;
    const Frame* mask;
    int code;
  } cases[] = {
      {&bytes, &v210, oxelErrMaskFormatNotSupported},
      {&words, nullptr, oxelErrFormatNotRGB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Distances<Transform> transform(*c.input);
    // A byte image is not a valid distance image, so each case has two faults at once. Both calls
    // must report the one about the mask or the input, not the one about the output.
    transform.SetOutputDistanceTransform(bytes);
    if (c.mask) transform.SetMask(c.mask->Bounds(), *c.mask, koJXImageChannelMono);
    EXPECT_EQ(VerifyError(transform), c.code);
    EXPECT_EQ(ExecuteError(transform), c.code);
  }
  // Verify checks the mask before the input, whose want of pixels Execute found first.
  iptr<IWGImage> hollow;
  koJXCreateImage(IID_IWGImage, hollow.Receive());
  Distances<Transform> hollowed(bytes);
  hollowed.SetInputImg(hollow);
  hollowed.SetMask(bytes.Bounds(), v210, koJXImageChannelMono);
  EXPECT_EQ(VerifyError(hollowed), oxelErrMaskFormatNotSupported);
  EXPECT_EQ(ExecuteError(hollowed), oxelErrMaskFormatNotSupported);
  // With a distance image that it takes, the input's format comes from Execute as from Verify.
  Distances<Transform> transform(words);
  EXPECT_EQ(ExecuteError(transform), oxelErrFormatNotRGB);
  // The refused run must leave the distance image equal to a new frame.
  EXPECT_EQ(transform.distance, Frame(OXELUID_MONO_FLOAT, 4, 4));
}

TEST(DistanceTransform, RefusesWithTheCodeOfVerify) { ExpectTheCodeOfVerify<koJXDistanceTransform>(); }

TEST(ShapeDistanceTransform, RefusesWithTheCodeOfVerify) { ExpectTheCodeOfVerify<koJXShapeDistanceTransform>(); }

// ---- The falloff

struct Falloff : koJXDistanceFalloff {
  // The output takes its size from the first distance frame; the second may differ in size, as one
  // that is refused does below.
  Falloff(const Frame& first_distance, const Frame& second_distance, const _hmwUID& format)
      : first(first_distance), second(second_distance), output(format, first.Width(), first.Height()) {
    SetDistanceTransformInputs(first, second);
    SetOutputImg(output);
  }

  const Frame& Run() {
    EXPECT_TRUE(VerifiesAndExecutes(*this));
    return output;
  }

  // Must stay declared before output: members are initialised in order of declaration, and output
  // reads the width and height of this one.
  Frame first;
  Frame second;
  Frame output;
};

TEST(DistanceFalloff, FallsOffAcrossTheEdge) {
  // Outside the shape A = 0 and B = 1, inside A = 1 and B = 0.
  const Frame inside = Frame::FromRow(OXELUID_MONO_FLOAT, {0, 1, 2});
  const Frame outside = Frame::FromRow(OXELUID_MONO_FLOAT, {1, 0, 0});
  // With no inside or outside distance set the edge is hard, and the result jumps from 0 to full.
  Falloff hard(inside, outside, OXELUID_MONO_RAW_8);
  EXPECT_EQ(hard.Run().Row(), Samples(0, 255, 255));
  for (const auto& [format, out_value, in_value] :
       std::vector<std::tuple<_hmwUID, double, double>>{{OXELUID_MONO_RAW_8, 81, 174},
                                                        {OXELUID_MONO_S2_14, 5184, 11200},
                                                        {OXELUID_MONO_FLOAT, 0.31640625, 0.68359375}}) {
    Falloff soft(inside, outside, format);
    soft.SetInsideDistance(-2);
    soft.SetOutsideDistance(2);
    const Frame& out = soft.Run();
    EXPECT_EQ(out.Sample(0, 0), out_value) << FormatName(format);
    EXPECT_EQ(out.Sample(1, 0), in_value) << FormatName(format);
  }
}

TEST(DistanceFalloff, FallsOffBetweenTwoShapes) {
  const Frame a = Frame::FromRow(OXELUID_MONO_FLOAT, {3, 0, 5});
  const Frame b = Frame::FromRow(OXELUID_MONO_FLOAT, {1, 4, 0});
  for (const auto& [format, ramp, full] : std::vector<std::tuple<_hmwUID, double, double>>{
           {OXELUID_MONO_RAW_8, 40, 255}, {OXELUID_MONO_S2_14, 2560, 16384}}) {
    Falloff between(a, b, format);
    between.SetFalloffMode(koJXFalloffBetweenShapes);
    EXPECT_EQ(between.Run().Row(), Samples(ramp, full, 0)) << FormatName(format);
  }
}

TEST(DistanceFalloff, KeepsTheContract) {
  // Adding to the end of a deque leaves references to its elements valid, so frames connected for
  // earlier scenes stay in place as more are added.
  std::deque<Frame> distances;  // outlive every run
  for (const koJXFalloffMode mode : {koJXFalloffAcrossEdge, koJXFalloffBetweenShapes}) {
    EXPECT_TRUE(KeepsContract<koJXDistanceFalloff>(
        [&](koJXDistanceFalloff& falloff, const Scene& scene) {
          // The distance frames must cover both the scene and a region that may end beyond it. The
          // larger end is found in 64 bits before it is narrowed.
          const int width = int(std::max<int64_t>(scene.size.x, scene.roi.EndX()));
          const int height = int(std::max<int64_t>(scene.size.y, scene.roi.EndY()));
          const Frame& first = distances.emplace_back(Frame::Noise(OXELUID_MONO_FLOAT, width, height, 3));
          const Frame& second = distances.emplace_back(Frame::Noise(OXELUID_MONO_FLOAT, width, height, 4));
          falloff.SetDistanceTransformInputs(first, second);
          falloff.SetFalloffMode(mode);
          falloff.SetInsideDistance(0.2);
          falloff.SetOutsideDistance(0.7);
        },
        {.formats = {OXELUID_MONO_RAW_8, OXELUID_MONO_S2_14, OXELUID_MONO_FLOAT}}));
  }
}

TEST(DistanceFalloff, VerifiesItsInputs) {
  const Frame a(OXELUID_MONO_FLOAT, 4, 2), small(OXELUID_MONO_FLOAT, 3, 2);
  Falloff falloff(a, a, OXELUID_MONO_RAW_8);
  falloff.SetFalloffMode(koJXFalloffMode(2));
  EXPECT_EQ(VerifyError(falloff), oxelErrInvalidFalloffMode);
  falloff.SetFalloffMode(koJXFalloffAcrossEdge);
  // A missing second input is reported as a format error, while a missing first one, further
  // below, is reported as no input image.
  falloff.SetDistanceTransformInputs(a, nullptr);
  EXPECT_EQ(VerifyError(falloff), oxelErrFormatNotRGB);
  EXPECT_EQ(ExecuteError(falloff), oxelErrFormatNotRGB);
  falloff.SetDistanceTransformInputs(a, small);
  EXPECT_EQ(VerifyError(falloff), oxelErrMaskSizeMismatch);
  EXPECT_EQ(ExecuteError(falloff), oxelErrMaskSizeMismatch);
  // Neither refused run may have written anything, so the output still equals a new frame.
  EXPECT_EQ(falloff.output, Frame(OXELUID_MONO_RAW_8, 4, 2));
  falloff.SetDistanceTransformInputs(nullptr, a);
  EXPECT_EQ(VerifyError(falloff), oxelErrNoInputImage);
  Falloff wide(a, a, OXELUID_MONO_RAW_16);
  EXPECT_EQ(VerifyError(wide), oxelErrFormatNotSupported);
}

}  // namespace
}  // namespace jxtest
