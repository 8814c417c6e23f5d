#include "jx/warp/vector_warp.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "jx/image/image_tools.h"
#include "jx/transform/affine/affine_transform.h"
#include "processor/host_image.h"
#include "support/effect_contract.h"
#include "support/failing_allocation.h"
#include "support/frame.h"
#include "support/processor_time.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

const std::vector<_hmwUID> kFormats = {OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_32, OXELUID_MONO_S2_14,
                                       OXELUID_RGBA_S2_14, OXELUID_MONO_FLOAT,  OXELUID_RGBA_FLOAT};

/// The mono format of the inside fraction that goes with a format.
_hmwUID InsideFormat(const _hmwUID& format) {
  if (format == OXELUID_MONO_RAW_8 || format == OXELUID_RGBA_RAW_32) return OXELUID_MONO_RAW_8;
  if (format == OXELUID_MONO_S2_14 || format == OXELUID_RGBA_S2_14) return OXELUID_MONO_S2_14;
  return OXELUID_MONO_FLOAT;
}

/// A vector for each pixel of a frame, in two row-major arrays.
struct Field {
  Field(int width, int height, const std::function<koJXVector2d(int x, int y)>& vector_at = {})
      : width(width), x(size_t(width) * height), y(size_t(width) * height) {
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const koJXVector2d vector = vector_at ? vector_at(column, row) : koJXVector2d();
        x[size_t(row) * width + column] = vector.x;
        y[size_t(row) * width + column] = vector.y;
      }
    }
  }
  void Set(int column, int row, koJXVector2d vector) {
    x[size_t(row) * width + column] = vector.x;
    y[size_t(row) * width + column] = vector.y;
  }

  int width;
  std::vector<double> x, y;
};

/// Exposes what a run keeps of its grid.
struct Probe : koJXVectorWarp {
  using koJXVectorWarp::m_iGridHeight;
  using koJXVectorWarp::m_iGridWidth;
  using koJXVectorWarp::m_iVecXPitch;
  using koJXVectorWarp::m_iVecYPitch;
};

/// A warp of `input` with one vector per pixel, as the placeholders give it.
struct WarpRun : OneInputRun<Probe> {
  WarpRun(const Frame& input, const Field& vectors, double source, double target,
          koJXInterpolationType type = koJXInterpolationBilinear)
      : OneInputRun<Probe>(input), field(vectors) {
    SetVectors(field.x.data(), field.y.data(), kNaturalSize, kNaturalSize, 1, kNaturalSize, 1, kNaturalSize, 0, 0, 1,
               1);
    SetWarpFactors(source, target);
    SetInterpolationType(type);
    SetDefaultColor(koJXColor(0, 0, 0, 0));
  }
  /// Sets an inside-fraction image like the output.
  Frame& Inside(double ramp) {
    inside = Frame(InsideFormat(input.Format()), input.Width(), input.Height());
    SetInsideFractionOutputImage(ramp, inside);
    return inside;
  }

  Field field;
  Frame inside = Frame(OXELUID_MONO_RAW_8, 1, 1);
};

/// The sample at (x, y) of a frame of `format` that holds `value` everywhere but at (x, y).
Samples Pulled(const Frame& input, koJXVector2d vector, int x, int y, koJXInterpolationType type) {
  Field field(input.Width(), input.Height());
  field.Set(x, y, vector);
  WarpRun warp(input, field, 1, 0, type);
  return warp.VerifyAndRun().Pixel(x, y);
}

TEST(VectorWarp, KeepsTheContract) {
  for (const auto type : {koJXInterpolationBilinear, koJXInterpolationBicubic}) {
    for (const double target : {0.0, 1.0}) {
      auto fields = std::make_shared<std::vector<Field>>();
      EXPECT_TRUE(KeepsContract<koJXVectorWarp>(
          [&, fields](koJXVectorWarp& warp, const Scene& scene) {
            const Field& field = fields->emplace_back(scene.size.x + 2, scene.size.y + 2, [](int x, int y) {
              return koJXVector2d(std::sin(x * 0.7) * 3, std::cos(y * 0.3 + x) * 2);
            });
            warp.SetVectors(field.x.data(), field.y.data(), scene.size.x, scene.size.y, 1, field.width, 1, field.width,
                            0, 0, 1, 1);
            warp.SetWarpFactors(0.5, target);
            warp.SetInterpolationType(type);
          },
          {.formats = kFormats, .in_place = true, .paths_agree = true}))
          << type << " " << target;
    }
  }
}

TEST(VectorWarp, RefusesWhatItCannotUse) {
  const Frame rgba(OXELUID_RGBA_S2_14, 20, 4), wide(OXELUID_RGBA_RAW_64, 20, 4);
  const Field field(20, 4);
  const auto error = [&](const Frame& image, const std::function<void(WarpRun&)>& change) {
    WarpRun warp(image, field, 1, 0);
    change(warp);
    return VerifyError(warp);
  };
  EXPECT_EQ(error(rgba, [](WarpRun&) {}), oxelErrNone);
  EXPECT_EQ(error(wide, [](WarpRun&) {}), oxelErrFormatRefused);
  EXPECT_EQ(error(rgba, [](WarpRun& warp) { warp.SetInsideFractionOutputImage(1, warp.mask); }), oxelErrFormatRefused);
  EXPECT_EQ(
      error(rgba, [&](WarpRun& warp) { warp.SetVectors(nullptr, field.y.data(), 20, 4, 1, 20, 1, 20, 0, 0, 1, 1); }),
      oxelErrInvalidParameter);
  EXPECT_EQ(
      error(rgba,
            [&](WarpRun& warp) { warp.SetVectors(field.x.data(), field.y.data(), 20, 4, 1, 20, 1, 20, 0, 0, 1, 0); }),
      oxelErrInvalidParameter);
  for (const auto type : {koJXInterpolationNearestNeighbor, koJXInterpolationBilinearPrefiltered}) {
    EXPECT_EQ(error(rgba, [&](WarpRun& warp) { warp.SetInterpolationType(type); }), oxelErrInvalidInterpolation);
  }
  EXPECT_EQ(error(rgba, [](WarpRun& warp) { warp.SetStaticBorder(10, 10, 2, 2); }), oxelErrNone);
  EXPECT_EQ(error(rgba, [](WarpRun& warp) { warp.SetStaticBorder(10, 11, 0, 0); }), oxelErrInvalidBorder);
  EXPECT_EQ(error(rgba, [](WarpRun& warp) { warp.SetStaticBorder(0, 0, 2, 3); }), oxelErrInvalidBorder);
  EXPECT_EQ(error(rgba,
                  [](WarpRun& warp) {
                    warp.SetCropping(1, 0, 0, 0);
                    warp.SetStaticBorder(10, 10, 0, 0);
                  }),
            oxelErrInvalidBorder);

  // A smaller inside-fraction image would be written outside: Execute refuses it too.
  WarpRun small(rgba, field, 1, 0);
  const Frame inside(OXELUID_MONO_S2_14, 20, 3);
  small.SetInsideFractionOutputImage(1, inside);
  EXPECT_EQ(VerifyError(small), oxelErrInvalidParameter);
  EXPECT_EQ(ExecuteError(small), oxelErrInvalidParameter);
}

TEST(VectorWarp, RefusesItsRunWithTheCodeOfVerify) {
  // Vectors that are missing and crops below 0 are refused once the run sets up, before anything is written; where
  // Verify finds a mask, a mode or a region first (an empty region beside the output among them, which the run takes),
  // the refusal records its code.
  static const Field field(6, 2, [](int x, int y) { return koJXVector2d(x * 0.25, -y * 0.5); });
  using Cases = RefusalCases<koJXVectorWarp>;
  const auto made = [](bool vectors, double top) {
    return [=] {
      auto warp = std::make_unique<koJXVectorWarp>();
      if (vectors) warp->SetVectors(field.x.data(), field.y.data(), 6, 2, 1, 6, 1, 6, 0, 0, 1, 1);
      warp->SetWarpFactors(1, 0);
      warp->SetInterpolationType(koJXInterpolationBilinear);
      warp->SetCropping(0, top, 0, 0);
      return warp;
    };
  };
  const RefusalTally tally = ExpectExecuteRefusesWithTheCodeOfVerify<koJXVectorWarp>({
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_S2_14, OXELUID_RGBA_FLOAT},
      .makes = {made(false, 0), made(true, -0.5), made(true, NAN)},
      .set_ups = Cases::EverySetUp(),
      .connect = [](koJXVectorWarp& warp, const RefusalFrames& f, IHMWUnknown* out) { Connect(warp, f.a, out); },
  });
  EXPECT_GT(tally.before_the_format, 20);
}

TEST(VectorWarp, SamplesWithTheTransformsKernels) {
  // Bilinear: 8 bits at (0.25, 0.75), and S2.14 halfway across its whole range.
  EXPECT_EQ(
      Pulled(Frame::FromRows(OXELUID_MONO_RAW_8, {{10, 20}, {30, 40}}), {0.25, 0.75}, 0, 0, koJXInterpolationBilinear),
      Samples(28));
  EXPECT_EQ(Pulled(Frame::FromRows(OXELUID_MONO_S2_14, {{-32768, 32767}, {-32768, 32767}}), {0.5, 0}, 0, 0,
                   koJXInterpolationBilinear),
            Samples(0));
  // Bicubic, along a row of (0, 0, 255, 255).
  const Frame step =
      Frame::FromRows(OXELUID_RGBA_RAW_32, {Samples(0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255)});
  EXPECT_EQ(Pulled(step, {0.25, 0}, 1, 0, koJXInterpolationBicubic), Samples(52, 52, 52, 52));
  EXPECT_EQ(Pulled(step, {0.5, 0}, 1, 0, koJXInterpolationBicubic), Samples(128, 128, 128, 128));
  // Where the fraction nears one, a flat neighbourhood stays flat.
  const Frame flat = Frame::Solid(OXELUID_MONO_RAW_8, 5, 5, {200});
  for (const double fraction : {65280.5 / 65536, 65400.0 / 65536, 65535.0 / 65536}) {
    EXPECT_EQ(Pulled(flat, {fraction, fraction}, 1, 1, koJXInterpolationBicubic), Samples(200)) << fraction;
  }
  // A position that is not a number, or too far, takes the default colour.
  for (const double far : {std::numeric_limits<double>::quiet_NaN(), 3e9, -1.5e9}) {
    EXPECT_EQ(Pulled(flat, {far, 0}, 2, 2, koJXInterpolationBicubic), Samples(0)) << far;
  }
}

/// The bilinear step of a warp on `kBits` fraction bits, written out: each row, then between the rows.
template <int kBits>
int BilinearStep(int a, int b, int c, int d, double across, double down) {
  const int f = int(across * (1 << kBits) + 0.5), g = int(down * (1 << kBits) + 0.5), half = 1 << (kBits - 1);
  const int top = a + (((b - a) * f + half) >> kBits), bottom = c + (((d - c) * f + half) >> kBits);
  return top + (((bottom - top) * g + half) >> kBits);
}

/// The S2.14 bicubic sample of a 4 x 4 block, clamped and then rounded half away from zero.
int S2_14Bicubic(const Frame& block, double across, double down) {
  const auto weights = [](double f) {
    return std::array{((-0.5 * f + 1) * f - 0.5) * f, (1.5 * f - 2.5) * f * f + 1, ((-1.5 * f + 2) * f + 0.5) * f,
                      (0.5 * f - 0.5) * f * f};
  };
  const auto w_across = weights(across), w_down = weights(down);
  double columns[4];
  for (int c = 0; c < 4; ++c) {
    columns[c] = w_down[0] * block.Sample(c, 0) + w_down[1] * block.Sample(c, 1) + w_down[2] * block.Sample(c, 2) +
                 w_down[3] * block.Sample(c, 3);
  }
  double v = w_across[0] * columns[0] + w_across[1] * columns[1] + w_across[2] * columns[2] + w_across[3] * columns[3];
  v = v <= -32768 ? -32768 : v > 32767 ? 32767 : v;
  return v < 0 ? int(v - 0.5) : int(v + 0.5);
}

TEST(VectorWarp, ItsIntegerArithmeticIsThatOfTheWarp) {
  // Each pixel of row 1 samples between its column and the next, at fractions of its own; every fourth at one of the
  // ends of the fixed-point steps, or on the half of a step at either end, where the fraction rounds up to one.
  constexpr int kWidth = 200;
  const double ends[] = {0, 0.5 / 16384, 1 - 0.5 / 16384, 1 - 0.25 / 16384, 1 - 0.5 / 32768, 1.5 / 32768};
  const Field field(kWidth, 4, [&](int x, int y) {
    if (y != 1) return koJXVector2d();
    if (x % 4 == 3) return koJXVector2d(ends[x / 4 % 6], ends[(x / 4 + x / 24) % 6]);
    return koJXVector2d(std::fmod(x * 0.6180339887, 1.0), std::fmod(x * 0.4142135623 + 0.05, 1.0));
  });
  const auto fraction = [&](int x) { return koJXVector2d(field.x[kWidth + x], field.y[kWidth + x]); };
  for (const auto& [format, bits] : {std::pair{OXELUID_MONO_RAW_8, 14}, std::pair{OXELUID_MONO_S2_14, 15}}) {
    const Frame input = Frame::Noise(format, kWidth, 4, 7, NoiseRange::kWide);
    WarpRun warp(input, field, 1, 0);
    const Frame& output = warp.VerifyAndRun();
    for (int x = 0; x + 1 < kWidth; ++x) {
      const int a = int(input.Sample(x, 1)), b = int(input.Sample(x + 1, 1));
      const int c = int(input.Sample(x, 2)), d = int(input.Sample(x + 1, 2));
      const int expected = bits == 14 ? BilinearStep<14>(a, b, c, d, fraction(x).x, fraction(x).y)
                                      : BilinearStep<15>(a, b, c, d, fraction(x).x, fraction(x).y);
      ASSERT_EQ(output.Sample(x, 1), expected) << FormatName(format) << " at " << x;
    }
  }
  const Frame input = Frame::Noise(OXELUID_MONO_S2_14, kWidth, 4, 9, NoiseRange::kWide);
  WarpRun warp(input, field, 1, 0, koJXInterpolationBicubic);
  const Frame& output = warp.VerifyAndRun();
  for (int x = 1; x + 2 < kWidth; ++x) {
    ASSERT_EQ(output.Sample(x, 1), S2_14Bicubic(input.Crop({x - 1, 0, 4, 4}), fraction(x).x, fraction(x).y)) << x;
  }
}

TEST(VectorWarp, MeasuresHowFarInsideEachSourcePositionLies) {
  const Frame input = Frame::Solid(OXELUID_MONO_RAW_8, 10, 10, {9});
  Field field(10, 10);
  field.Set(0, 5, {0.5, 0});
  field.Set(1, 5, {-0.75, 0});
  field.Set(8, 5, {0.6, 0});
  field.Set(9, 5, {0.5, 0});
  for (const auto& [ramp, expected] : {std::pair{1.0, Samples(128, 64, 255, 255, 255, 255, 255, 255, 102, 0)},
                                       std::pair{2.0, Samples(64, 32, 255, 255, 255, 255, 255, 255, 51, 0)},
                                       std::pair{0.0, Samples(255, 255, 255, 255, 255, 255, 255, 255, 255, 0)}}) {
    WarpRun warp(input, field, 1, 0);
    const Frame& inside = warp.Inside(ramp);
    warp.VerifyAndRun();
    EXPECT_EQ(inside.Row(5), expected) << ramp;
  }
}

TEST(VectorWarp, ZeroVectorsCopyOnBothPaths) {
  for (const _hmwUID& format : kFormats) {
    const Frame input = Frame::Noise(format, 13, 7);
    for (const auto type : {koJXInterpolationBilinear, koJXInterpolationBicubic}) {
      for (const double target : {0.0, 1.0}) {
        WarpRun warp(input, Field(13, 7), 1 - target, target, type);
        EXPECT_EQ(warp.VerifyAndRun(), input) << FormatName(format) << " " << type << " " << target;
      }
    }
  }
}

TEST(VectorWarp, WorksInOutputCoordinates) {
  // The input lands at the output offset; the grid covers the output, and its vectors are zero.
  const Frame input = Frame::Noise(OXELUID_RGBA_S2_14, 8, 6);
  const Field field(12, 10);
  OneInputRun<koJXVectorWarp> warp(input);
  warp.output = Frame(OXELUID_RGBA_S2_14, 12, 10);
  warp.SetOutputImg(warp.output);
  warp.SetROI({0, 0, 8, 6});
  warp.SetOutputOffset({3, 2});
  warp.SetDefaultColor(koJXColor(0, 0, 0, 0));
  warp.SetVectors(field.x.data(), field.y.data(), 12, 10, 1, 12, 1, 12, 0, 0, 1, 1);
  warp.SetWarpFactors(0, 1);
  Frame expected(OXELUID_RGBA_S2_14, 12, 10);
  expected.Paste(input, 3, 2);
  EXPECT_EQ(warp.VerifyAndRun(), expected);
}

/// An image of a host's that notes whether any thread but the one that made it asked for the address of a pixel.
class WatchedImage final : public ForwardedImage, public ForwardedImage2 {
 public:
  explicit WatchedImage(const Frame& memory) : ForwardedImage(memory), ForwardedImage2(memory), memory_(memory) {}

  IHMWUnknown* Unknown() { return static_cast<IWGImage*>(this); }
  bool SeenByOtherThreads() const { return seen_by_others_; }

  int QueryInterface(const _hmwUID& iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IWGImage || iid == IID_oxelIUnknown) *out = static_cast<IWGImage*>(this);
    if (iid == IID_IWGImage2) *out = static_cast<IWGImage2*>(this);
    return *out ? oxelResultOk : oxelResultNoInterface;
  }
  unsigned AddRef() override { return 1; }
  unsigned Release() override { return 1; }

  unsigned char* GetPixelPtr(int x, int y) override {
    if (std::this_thread::get_id() != maker_) seen_by_others_ = true;
    return memory_.Image2()->GetPixelPtr(x, y);
  }

 private:
  const Frame& memory_;
  const std::thread::id maker_ = std::this_thread::get_id();
  std::atomic<bool> seen_by_others_ = false;
};

TEST(VectorWarp, KeepsItsRowsInOrderWhereTheInsideFractionLiesOverTheInput) {
  // The rows write the inside fraction over the memory that later rows sample, so their order shows.
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 64, 200);
  void* memory = nullptr;
  input.Image2()->GetPixelArray(&memory, nullptr);
  iptr<IWGImage2> inside;
  ASSERT_EQ(koJXCreateImage(IID_IWGImage2, inside.Receive()), oxelResultOk);
  ASSERT_EQ(inside->SetPixelArray(64, 200, OXELUID_MONO_RAW_8, memory, nullptr, 0, 0), oxelResultOk);
  const Frame output_memory = input.Blank();
  WatchedImage output(output_memory);
  const Field field(64, 200, [](int, int) { return koJXVector2d(0, 3); });

  koJXVectorWarp warp;
  Connect(warp, input, output.Unknown());
  warp.SetVectors(field.x.data(), field.y.data(), 64, 200, 1, 64, 1, 64, 0, 0, 1, 1);
  warp.SetWarpFactors(1, 0);
  warp.SetInsideFractionOutputImage(1, kojx::Query<IWGImage>(inside.Get()).Get());
  warp.SetProcessingConcurrency(8);
  EXPECT_TRUE(VerifiesAndExecutes(warp));
  EXPECT_FALSE(output.SeenByOtherThreads());
}

TEST(VectorWarp, GivesEachPixelToTheSameCellOnAnyNumberOfThreads) {
  // Rows of cells folded far up and down over each other, with a few nodes nowhere: each pixel goes to the first cell
  // of the sweep that takes it, whichever band of rows it lies in.
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 50, 120);
  Field field(50, 120, [](int x, int y) { return koJXVector2d(3 * std::sin(x * 0.2 + y), 45 * std::sin(y * 0.9)); });
  field.Set(7, 30, {std::numeric_limits<double>::quiet_NaN(), 0});
  field.Set(20, 61, {0, std::numeric_limits<double>::infinity()});
  const auto run = [&](unsigned concurrency) {
    WarpRun warp(input, field, 0, 1, koJXInterpolationBicubic);
    warp.Inside(2);
    warp.SetProcessingConcurrency(concurrency);
    const Frame output = warp.VerifyAndRun();
    return std::pair{output, warp.inside};
  };
  const auto [one_output, one_inside] = run(1);
  for (const unsigned concurrency : {2u, 8u}) {
    const auto [output, inside] = run(concurrency);
    EXPECT_EQ(output, one_output) << concurrency;
    EXPECT_EQ(inside, one_inside) << concurrency;
  }
}

TEST(VectorWarp, PushesInOrderWhereTheOutputLiesOverTheInput) {
  // The output starts ten rows into the input's memory, so each cell samples what the cells before it wrote: only
  // the sweep's own order gives its bytes.
  const auto run = [](unsigned concurrency) {
    const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 40, 300);
    uint8_t* memory = nullptr;
    input.Image2()->GetPixelArray(reinterpret_cast<void**>(&memory), nullptr);
    iptr<IWGImage2> output;
    EXPECT_EQ(koJXCreateImage(IID_IWGImage2, output.Receive()), oxelResultOk);
    EXPECT_EQ(output->SetPixelArray(40, 290, OXELUID_RGBA_RAW_32, memory + 10 * 40 * 4, nullptr, 0, 0), oxelResultOk);
    const Field field(40, 300, [](int x, int) { return koJXVector2d(0.3 * std::sin(x * 0.5), 3); });
    koJXVectorWarp warp;
    Connect(warp, input, output.Get());
    warp.SetVectors(field.x.data(), field.y.data(), 40, 300, 1, 40, 1, 40, 0, 0, 1, 1);
    warp.SetWarpFactors(0, 1);
    warp.SetProcessingConcurrency(concurrency);
    EXPECT_TRUE(VerifiesAndExecutes(warp));
    return input;
  };
  const Frame serial = run(1);
  EXPECT_EQ(run(8), serial);
}

TEST(VectorWarp, TheFastPathSplitsPositionsInLanesAsItDoesOneByOne) {
  // Widths either side of a pair of lanes and of a batch of positions; fields that keep whole batches inside, that
  // reach over the edges, that put fractions on the halves of both fixed-point steps, and that send a few positions to
  // NaN, the infinities and beyond the farthest reach; a source that starts left of and above the output.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN(), kInfinity = std::numeric_limits<double>::infinity();
  const std::vector<std::function<koJXVector2d(int, int)>> fields = {
      [](int x, int y) { return koJXVector2d(0.45 + 0.4 * std::sin(x * 0.3 + y), 0.5 + 0.45 * std::cos(y - x * 0.7)); },
      [](int x, int y) { return koJXVector2d((x % 7) * 0.25 - 0.75, y % 2 ? 1.0 : -0.5); },
      [](int x, int y) {
        const double step = x % 2 ? 1.0 / 16384 : 1.0 / 32768;
        return koJXVector2d((x * 37 % 1000 + 0.5) * step, (y * 53 % 1000 + 0.5) * step);
      },
      [](int x, int) { return koJXVector2d(x % 3 == 0 ? 150.0 : -1e-9, x % 5 == 0 ? -2.5 : 0.0); },
      [](int x, int y) {
        const double special[] = {kNaN, kInfinity, -kInfinity, 3e9, -3e9, 1073741824.0};
        if (x % 11 == 5) return koJXVector2d(special[(x + y) % 6], 0.5);
        return x % 13 == 6 ? koJXVector2d(0.5, special[(x + y) % 6]) : koJXVector2d(0.25, 0.5);
      },
  };
  // The ROI's corner is the output's, so that the source lies `shift` up and to the left of it.
  const auto both_ways = [](const Frame& input, const Field& field, double factor, koJXVector2l shift) {
    const auto warp = [&](bool scalar) {
      const ScalarPathGuard guard(scalar);
      WarpRun run(input, field, factor, 0);
      run.SetROI({shift.x, shift.y, input.Width(), input.Height()});
      return run.VerifyAndRun();
    };
    return warp(false) == warp(true);
  };
  for (const _hmwUID& format : kFormats) {
    for (const int width : {1, 2, 3, 63, 64, 65, 66, 131}) {
      const Frame input = Frame::Noise(format, width, 4, width);
      for (size_t f = 0; f < fields.size(); ++f) {
        const Field field(width, 4, fields[f]);
        for (const double factor : {1.0, 0.75}) {
          for (const koJXVector2l shift : {koJXVector2l{0, 0}, koJXVector2l{3, 1}}) {
            EXPECT_TRUE(both_ways(input, field, factor, shift))
                << FormatName(format) << " " << width << " " << f << " " << factor << " " << shift.x;
          }
        }
      }
    }
  }

  // A source far to the right or down, and vectors that take the positions of a batch across the farthest reach
  // inside it: in a pair of lanes, and at the odd one after the pairs.
  constexpr int kFar = 1 << 30;
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8}) {
    const Frame even = Frame::Noise(format, 20, 3), odd = Frame::Noise(format, 21, 3);
    EXPECT_TRUE(both_ways(even, Field(20, 3, [](int x, int) { return koJXVector2d(kFar - 3.75 - x * 0.5, 0.5); }), 1,
                          {4 - kFar, 0}))
        << FormatName(format);
    EXPECT_TRUE(both_ways(odd, Field(21, 3, [](int x, int) { return koJXVector2d(kFar - 9.75 - x * 0.5, 0.5); }), 1,
                          {11 - kFar, 0}))
        << FormatName(format);
    EXPECT_TRUE(both_ways(
        even, Field(20, 3, [](int x, int y) { return koJXVector2d(0.5 - x * 0.05, kFar - 0.75 + x * 0.05 - y); }), 1,
        {0, 1 - kFar}))
        << FormatName(format);
    // A source that starts right of and below the output's corner, and positions of whole groups that lie just
    // outside its first column and row, or just inside.
    for (const double reach : {2.5, 3.0}) {
      EXPECT_TRUE(
          both_ways(odd, Field(21, 3, [&](int x, int) { return koJXVector2d(x < 8 ? reach : 0.5, 0.5); }), 1, {-3, 0}))
          << FormatName(format) << " " << reach;
      EXPECT_TRUE(both_ways(odd, Field(21, 3, [&](int, int y) { return koJXVector2d(0.5, reach - y); }), 1, {0, -3}))
          << FormatName(format) << " " << reach;
    }
  }
}

TEST(VectorWarp, PullsOnTheFastPathAndPushesOnTheCompleteOne) {
  // Pulling each pixel from two columns to the left and one row up is pushing the picture by (2, 1).
  const Frame input = Frame::Noise(OXELUID_RGBA_FLOAT, 9, 6);
  Frame expected = input.Blank();
  expected.Paste(input.Crop({0, 0, 7, 5}), 2, 1);
  WarpRun pull(input, Field(9, 6, [](int, int) { return koJXVector2d(-2, -1); }), 1, 0);
  EXPECT_EQ(pull.VerifyAndRun(), expected);
  WarpRun push(input, Field(9, 6, [](int, int) { return koJXVector2d(2, 1); }), 0, 1);
  EXPECT_EQ(push.VerifyAndRun(), expected);

  // Half the way there and back: the target state is the source state.
  WarpRun still(input, Field(9, 6, [](int x, int y) { return koJXVector2d(x * 0.3, y * 0.1 - 1); }), 0.5, 0.5);
  EXPECT_TRUE(SamePixels(still.VerifyAndRun(), input, 1e-5));
}

// Where a warp pulls a pixel from the centre of an edge pixel of the input, the square of the bilinear or bicubic
// kernel reaches past the edge only by pixels that it weighs by 0, and a default colour that is NaN or infinite there
// used to make it NaN: a move by a whole pixel left a NaN column or row along the input's edge, on the fast path and on
// the complete one, whose cells move a quarter of the way and pull from one and a quarter. Every pixel pulled from the
// input now gives what a default colour of 0 gives, and one pulled from outside is still NaN or infinite.
TEST(VectorWarp, ADefaultColourThatIsNotFiniteTakesNoPartWhereItsWeightIs0) {
  const float nan = std::bit_cast<float>(0x7fc0c000u);
  const koJXVector2d pulls[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -2}};
  const koJXVector2d fast = {1, 0}, complete = {1.25, 0.25};
  for (const _hmwUID& format : {OXELUID_MONO_FLOAT, OXELUID_RGBA_FLOAT}) {
    const Frame input = Frame::Noise(format, 9, 6, 3, NoiseRange::kWide);
    for (const koJXVector2d pull : pulls) {
      for (const koJXVector2d factors : {fast, complete}) {
        for (const auto type : {koJXInterpolationBilinear, koJXInterpolationBicubic}) {
          for (const Path path : kBothPaths) {
            const auto run = [&](float fill) {
              WarpRun warp(input, Field(9, 6, [&](int, int) { return pull; }), factors.x, factors.y, type);
              warp.SetExtrapolate(1);
              warp.SetDefaultColor({fill, fill, fill, fill});
              return warp.VerifyAndRun();
            };
            const Frame zero = run(0);
            for (const float fill : {nan, -INFINITY}) {
              const Frame out = run(fill);
              for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < 9; ++x) {
                  const bool inside = input.Bounds().Contains(int(x + pull.x), int(y + pull.y));
                  for (int c = 0; c < input.SamplesPerPixel(); ++c) {
                    const float got = out.At<float>(x, y)[c];
                    if (inside) {
                      EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(zero.At<float>(x, y)[c]))
                          << FormatName(format) << " type " << type << " pulled by " << pull.x << ", " << pull.y
                          << " factors " << factors.x << ", " << factors.y << " fill " << fill << " at " << x << ", "
                          << y << ": " << got;
                    } else {
                      EXPECT_FALSE(std::isfinite(got))
                          << FormatName(format) << " type " << type << " factors " << factors.x << ", " << factors.y
                          << " at " << x << ", " << y << ": " << got;
                    }
                  }
                }
              }
            }
          }
        }
      }
    }
  }
}

TEST(VectorWarp, PushesEveryCellOfAWideGrid) {
  // A grid of 41 x 3 nodes 2 pixels apart, pushed by (2, 1) without extrapolation: each cell takes the pixels inside
  // it as well as those on its edges, so the output is the input moved however many cells a row has.
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 84, 6);
  const Field field(41, 3, [](int, int) { return koJXVector2d(2, 1); });
  Frame expected = input.Blank();
  expected.Paste(input.Crop({0, 0, 81, 5}), 2, 1);
  for (const unsigned concurrency : {1u, 0u}) {
    WarpRun push(input, field, 0, 1);
    push.SetVectors(push.field.x.data(), push.field.y.data(), 41, 3, 1, 41, 1, 41, 0, 0, 2, 2);
    push.SetExtrapolate(0);
    push.SetProcessingConcurrency(concurrency);
    EXPECT_EQ(push.VerifyAndRun(), expected) << concurrency;
  }
}

// A tenth of the vectors at odd values in y cost the complete path little more than a field without them: those that
// are not finite once made the vectors of every ring beyond the field so, and all the rings were made (2.8 s at
// 3502 x 7, against 0.01 s); now they stop at the first ring with no finite vector, after which none can be.
TEST(VectorWarp, OddVectorsCostTheCompletePathWhatAFieldWithoutThemCosts) {
  const Frame input = Frame::Noise(OXELUID_MONO_RAW_8, 3502, 7);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> within(-3, 3);
  const Field plain(3502, 7, [&](int, int) { return koJXVector2d(within(random), within(random)); });
  Field odd_field = plain;
  const double odd[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, 1e9, double(INT_MAX), double(INT_MIN)};
  for (size_t n = 0; n < odd_field.y.size(); n += 10) odd_field.y[n] = odd[n / 10 % 8];
  const auto best_seconds = [&](const Field& field) {
    return BestProcessorSeconds([&] {
      WarpRun push(input, field, 0, 1);
      push.SetProcessingConcurrency(1);
      EXPECT_EQ(push.Verify(), oxelSuccess);
      EXPECT_EQ(push.Execute(), oxelSuccess);
    });
  };
  const double without = best_seconds(plain);
  EXPECT_LT(best_seconds(odd_field), 5 * without + 0.1);
}

TEST(VectorWarp, ApproximatesOnlyWhenAllowedTo) {
  // On a ramp whose samples are their own columns, each output pixel shows where it sampled.
  Frame ramp(OXELUID_MONO_FLOAT, 16, 3);
  ramp.Paint([](int x, int) { return Samples(x); });
  const Field stretch(16, 3, [](int x, int) { return koJXVector2d(0.5 * x, 0); });
  for (const int approximate : {0, 1}) {
    WarpRun warp(ramp, stretch, 0, 1);
    warp.SetFastApproximation(approximate);
    const Frame& output = warp.VerifyAndRun();
    for (int x = 0; x < 16; ++x) {
      // The complete path inverts x' = 1.5 x exactly; the fast one looks up the vector at x' instead.
      EXPECT_NEAR(output.Sample(x, 1), approximate ? 0.5 * x : x / 1.5, 1e-5) << approximate << " at " << x;
    }
  }
}

TEST(VectorWarp, TheCompletePathInvertsWhatTheFastPathLooksUp) {
  // With the target factor 0 the cells lie at rest, so both paths sample where the pixel's own vector points.
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 24, 17);
  const Field field(24, 17, [](int x, int y) { return koJXVector2d(3 * std::sin(y * 0.4), 2 * std::cos(x * 0.3)); });
  WarpRun fast(input, field, 1, 0);
  WarpRun complete(input, field, 1, 0);
  complete.SetVectors(field.x.data(), field.y.data(), 24, 17, 1, 24, 1, 24, 2e-6, 0, 1, 1);
  EXPECT_TRUE(SamePixels(complete.VerifyAndRun(), fast.VerifyAndRun(), 1));
}

TEST(VectorWarp, PushesAlongAnAffineFieldAsTheAffineTransformDoes) {
  // With v(p) = (M - 1) p + b at every node the target state is the affine map M p + b, which the cells invert. A
  // quarter turn gives cells whose rows run along y, whose pixels once all took the middle of their rows.
  const std::array<double, 6> maps[] = {{1.1, -0.05, 2.0, 0.05, 1.1, -1.0}, {0, -1, 39, 1, 0, 0}};
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 40, 30);
  for (const std::array<double, 6>& map : maps) {
    const Field field(40, 30, [&](int x, int y) {
      return koJXVector2d((map[0] - 1) * x + map[1] * y + map[2], map[3] * x + (map[4] - 1) * y + map[5]);
    });
    WarpRun warp(input, field, 0, 1);
    OneInputRun<koJXAffineTransform> affine(input);
    affine.SetCoefficients(map.data());
    affine.SetInterpolationType(koJXInterpolationBilinear);
    affine.SetDefaultColor(koJXColor(0, 0, 0, 0));
    // The two reach each position by other roundings, so a 14-bit fraction of each axis can differ by one.
    EXPECT_TRUE(SamePixels(warp.VerifyAndRun(), affine.VerifyAndRun(), 2)) << map[0];
  }
}

TEST(VectorWarp, ExtrapolatesBeyondTheGrid) {
  // A grid of 4 x 3 nodes 2 pixels apart, at rest, covers pixels (3, 2) to (9, 6) of the output.
  const Frame input = Frame::Noise(OXELUID_MONO_RAW_8, 13, 9);
  const Field field(4, 3);
  for (const int extrapolate : {1, 0}) {
    WarpRun warp(input, field, 0, 1);
    warp.SetVectors(field.x.data(), field.y.data(), 4, 3, 1, 4, 1, 4, 3, 2, 2, 2);
    warp.SetExtrapolate(extrapolate);
    Frame& inside = warp.Inside(0);
    const Frame& output = warp.VerifyAndRun();
    const koJXBbox2l grid = {3, 2, 7, 5};
    EXPECT_TRUE(SamePixelsInside(grid, output, input));
    EXPECT_TRUE(SamePixelsInside(grid, inside, Frame::Solid(OXELUID_MONO_RAW_8, 13, 9, {255})));
    if (extrapolate) {
      EXPECT_EQ(output, input);
    } else {
      EXPECT_TRUE(SamePixelsOutside(grid, output, input.Blank()));
      EXPECT_TRUE(SamePixelsOutside(grid, inside, inside.Blank()));
    }
  }
}

TEST(VectorWarp, GivesThePixelsOfCellsCollapsedOntoAPointOrALine) {
  // Cells of no area take only the pixels on them, each at the first parameters that fit, in order: on a point the
  // first row of parameters and the middle across; on a segment along a row, the first row.
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 4);
  const Field point(6, 4, [](int x, int y) { return koJXVector2d(-x, -y); });
  const Field segment(6, 4, [](int, int y) { return koJXVector2d(0, -y); });
  for (const unsigned concurrency : {1u, 0u}) {
    WarpRun at_point(input, point, 0, 1);
    at_point.SetExtrapolate(0);
    at_point.SetProcessingConcurrency(concurrency);
    Frame expected = input.Blank();
    expected.SetPixel(0, 0, Pulled(input, {0.5, 0}, 0, 0, koJXInterpolationBilinear));
    EXPECT_EQ(at_point.VerifyAndRun(), expected) << concurrency;

    WarpRun on_segment(input, segment, 0, 1);
    on_segment.SetExtrapolate(0);
    on_segment.SetProcessingConcurrency(concurrency);
    expected = input.Blank();
    expected.SetRow(0, input.Row(0));
    EXPECT_EQ(on_segment.VerifyAndRun(), expected) << concurrency;
  }
}

TEST(VectorWarp, TakesTheFirstParametersThatFitAndOnlyThose) {
  // One cell of nodes 4 pixels apart, pushed into a shape and sampled where its parameters lie at rest, on a picture
  // whose samples tell where they are: the pixel at (2, y) shows the parameters that the cell gave it.
  Frame ramp(OXELUID_MONO_FLOAT, 10, 8);
  ramp.Paint([](int x, int y) { return Samples(x + 10 * y); });
  const auto pushed = [&](koJXVector2d down_left, koJXVector2d down_right, koJXVector2d up_right) {
    Field field(2, 2);
    field.Set(1, 0, up_right);
    field.Set(0, 1, down_left);
    field.Set(1, 1, down_right);
    WarpRun warp(ramp, field, 0, 1);
    warp.SetVectors(warp.field.x.data(), warp.field.y.data(), 2, 2, 1, 2, 1, 2, 0, 0, 4, 4);
    warp.SetExtrapolate(0);
    return warp.VerifyAndRun();
  };
  // Folded across its middle, with its lower corners swapped: on the first row two roots fit, and the smaller is
  // taken, (1/2, 0) before (1/2, 1/2). On the last row the root 1/2, where the cell's rows shrink onto (2, 2), holds
  // for the pixel's x but not its y, and (1/2, 1) is taken.
  const Frame folded = pushed({4, 0}, {-4, 0}, {0, 0});
  EXPECT_EQ(folded.Sample(2, 0), 2);
  EXPECT_EQ(folded.Sample(2, 4), 42);
  // Laid on the first row, its top side collapsed onto a point: of the candidates on the pixel's row, the left side
  // at (0, 1/2) fits first, and the right side at (1, 1/4), which fits too, is not tried.
  const Frame flat = pushed({4, -4}, {4, -4}, {-4, 0});
  EXPECT_EQ(flat.Sample(2, 0), 20);
}

TEST(VectorWarp, ExtendsAGridOfOneColumnAndWritesNothingByAnEmptyOne) {
  // One column of nodes, 4 pixels apart, pushing right by a pixel: its fits are constant across, so all moves alike.
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 12, 9);
  Frame expected = input.Blank();
  expected.Paste(input.Crop({0, 0, 11, 9}), 1, 0);
  const Field column(1, 3, [](int, int) { return koJXVector2d(1, 0); });
  WarpRun warp(input, column, 0, 1);
  warp.SetVectors(column.x.data(), column.y.data(), 1, 3, 1, 1, 1, 1, 4, 0, 4, 4);
  EXPECT_EQ(warp.VerifyAndRun(), expected);

  WarpRun empty(input, column, 0, 1);
  empty.SetVectors(column.x.data(), column.y.data(), 0, 3, 1, 1, 1, 1, 4, 0, 4, 4);
  EXPECT_EQ(empty.VerifyAndRun(), input.Blank());
  std::vector<double> xs = {1, 2}, ys = {3, 4};
  EXPECT_EQ(empty.TransformPoints(2, xs.data(), ys.data(), nullptr, nullptr), oxelSuccess);
  EXPECT_EQ(xs, (std::vector<double>{1, 2}));
  EXPECT_EQ(ys, (std::vector<double>{3, 4}));
}

TEST(VectorWarp, KeepsTheStaticBorderInPlace) {
  // With an inside-fraction image and without, which 8-bit mono rows take another way.
  for (const _hmwUID& format : {OXELUID_RGBA_S2_14, OXELUID_MONO_RAW_8}) {
    const Frame input = Frame::Noise(format, 12, 8);
    const Field field(12, 8, [](int, int) { return koJXVector2d(-1.5, 0.25); });
    for (const double target : {0.0, 1.0}) {
      for (const bool with_inside : {true, false}) {
        WarpRun warp(input, field, 1 - target, target);
        warp.SetStaticBorder(3, 1, 2, 0);
        Frame* inside = with_inside ? &warp.Inside(0) : nullptr;
        const Frame& output = warp.VerifyAndRun();
        const koJXBbox2l moved = {3, 2, 8, 6};
        SCOPED_TRACE(FormatName(format) + " " + std::to_string(target) + " " + std::to_string(with_inside));
        EXPECT_TRUE(SamePixelsOutside(moved, output, input));
        if (inside) {
          EXPECT_TRUE(SamePixelsOutside(moved, *inside, inside->Blank()));
        }
        EXPECT_FALSE(SamePixelsInside(moved, output, input));
      }
    }
  }
}

TEST(VectorWarp, TheFastPathReadsVectorsByTheirStepsAndPitches) {
  // The same vectors interleaved in one array, in two arrays of pitches of their own, and of steps of their own, warp
  // as in the plain layout, with the processor's switch on and off.
  constexpr int kWidth = 23, kHeight = 5;
  const auto vector_at = [](int x, int y) { return koJXVector2d(0.3 * std::sin(x * 0.9 + y), 0.7 * std::cos(x - y)); };
  const Field plain(kWidth, kHeight, vector_at);
  std::vector<double> interleaved(size_t(2 * kWidth * kHeight)), xs(size_t((kWidth + 3) * kHeight)),
      ys(size_t((kWidth + 8) * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const koJXVector2d vector = vector_at(x, y);
      interleaved[size_t(2 * (y * kWidth + x))] = vector.x;
      interleaved[size_t(2 * (y * kWidth + x) + 1)] = vector.y;
      xs[size_t(y * (kWidth + 3) + x)] = vector.x;
      ys[size_t(y * (kWidth + 8) + x)] = vector.y;
    }
  }
  for (const _hmwUID& format : {OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_32, OXELUID_MONO_FLOAT}) {
    const Frame input = Frame::Noise(format, kWidth, kHeight);
    for (const bool scalar : {false, true}) {
      const ScalarPathGuard guard(scalar);
      WarpRun expected_run(input, plain, 1, 0);
      const Frame expected = expected_run.VerifyAndRun();
      WarpRun run(input, plain, 1, 0);
      run.SetVectors(interleaved.data(), interleaved.data() + 1, kWidth, kHeight, 2, 2 * kWidth, 2, 2 * kWidth, 0, 0, 1,
                     1);
      EXPECT_TRUE(SamePixels(run.VerifyAndRun(), expected)) << FormatName(format) << " interleaved " << scalar;
      run.SetVectors(xs.data(), ys.data(), kWidth, kHeight, 1, kWidth + 3, 1, kWidth + 8, 0, 0, 1, 1);
      EXPECT_TRUE(SamePixels(run.VerifyAndRun(), expected)) << FormatName(format) << " pitches " << scalar;
      run.SetVectors(interleaved.data(), ys.data(), kWidth, kHeight, 2, 2 * kWidth, 1, kWidth + 8, 0, 0, 1, 1);
      EXPECT_TRUE(SamePixels(run.VerifyAndRun(), expected)) << FormatName(format) << " steps " << scalar;
    }
  }
}

TEST(VectorWarp, RestoresThePlaceholdersAfterEachRun) {
  for (const double target : {0.0, 1.0}) {
    const Frame first = Frame::Noise(OXELUID_MONO_FLOAT, 8, 5), second = Frame::Noise(OXELUID_MONO_FLOAT, 6, 3);
    const Field field(8, 5, [](int x, int y) { return koJXVector2d(x * 0.25, y * -0.5); });
    WarpRun warp(first, field, 1 - target, target);
    warp.VerifyAndRun();
    EXPECT_EQ(warp.m_iGridWidth, koJXVectorWarp::kNaturalSize);
    EXPECT_EQ(warp.m_iGridHeight, koJXVectorWarp::kNaturalSize);
    EXPECT_EQ(warp.m_iVecXPitch, koJXVectorWarp::kNaturalSize);
    EXPECT_EQ(warp.m_iVecYPitch, koJXVectorWarp::kNaturalSize);

    // A second run on other images gives what a new object gives.
    const Field other(6, 3, [](int x, int y) { return koJXVector2d(x * 0.25, y * -0.5); });
    Frame output = second.Blank();
    Connect(warp, second, output);
    warp.SetVectors(other.x.data(), other.y.data(), koJXVectorWarp::kNaturalSize, koJXVectorWarp::kNaturalSize, 1,
                    koJXVectorWarp::kNaturalSize, 1, koJXVectorWarp::kNaturalSize, 0, 0, 1, 1);
    EXPECT_TRUE(VerifiesAndExecutes(warp));
    WarpRun fresh(second, other, 1 - target, target);
    EXPECT_EQ(output, fresh.VerifyAndRun());
  }
}

TEST(VectorWarp, StopsAfterTheRowInWhichItIsInterrupted) {
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 7, 4);
  WarpRun warp(input, Field(7, 4), 1, 0);
  Frame before = warp.output;
  InterruptOnceStarted(warp);
  EXPECT_TRUE(VerifiesAndExecutes(warp));
  EXPECT_TRUE(SamePixelsInside({0, 0, 7, 1}, warp.output, input));
  EXPECT_TRUE(SamePixelsOutside({0, 0, 7, 1}, warp.output, before));
}

// ---- Points

struct PointRun {
  std::vector<double> x, y;
  koJXVectorWarp warp;

  std::vector<double> Moved(std::vector<double> xs, std::vector<double> ys) {
    EXPECT_EQ(warp.TransformPoints(int(xs.size()), xs.data(), ys.data(), nullptr, nullptr), oxelSuccess);
    std::vector<double> moved;
    for (size_t n = 0; n < xs.size(); ++n) moved.insert(moved.end(), {xs[n], ys[n]});
    return moved;
  }
};

TEST(VectorWarp, MovesPointsThroughTheCells) {
  PointRun run;
  Field still(3, 3), shifted(3, 3, [](int, int) { return koJXVector2d(1, 2); });
  run.warp.SetVectors(still.x.data(), still.y.data(), 3, 3, 1, koJXVectorWarp::kNaturalSize, 1,
                      koJXVectorWarp::kNaturalSize, 0, 0, 10, 10);
  EXPECT_EQ(run.Moved({12.5, 0, 20, 20}, {7, 0, 0, 20}), (std::vector<double>{12.5, 7, 0, 0, 20, 0, 20, 20}));
  run.warp.SetVectors(shifted.x.data(), shifted.y.data(), 3, 3, 1, koJXVectorWarp::kNaturalSize, 1,
                      koJXVectorWarp::kNaturalSize, 0, 0, 10, 10);
  EXPECT_EQ(run.Moved({12.5}, {7}), (std::vector<double>{13.5, 9}));
  // Points that are not finite are not written; the others still move.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> moved = run.Moved({nan, 12.5}, {3, 7});
  EXPECT_TRUE(std::isnan(moved[0]));
  EXPECT_EQ(moved[1], 3);
  EXPECT_EQ(moved[2], 13.5);
  EXPECT_EQ(run.warp.TransformPoints(0, nullptr, nullptr, nullptr, nullptr), oxelSuccess);
  EXPECT_EQ(ErrorOf(run.warp, run.warp.TransformPoints(1, nullptr, nullptr, nullptr, nullptr)),
            oxelErrInvalidParameter);
  double x = 1, y = 1;
  run.warp.SetVectors(nullptr, nullptr, 3, 3, 1, 3, 1, 3, 0, 0, 10, 10);
  EXPECT_EQ(ErrorOf(run.warp, run.warp.TransformPoints(1, &x, &y, nullptr, nullptr)), oxelErrInvalidParameter);
}

TEST(VectorWarp, MovesPointsBeyondTheGridByFittedPlanes) {
  // vx = 3 + 2i - j on 3 x 2 nodes is a plane, which the rings and the global fit reproduce.
  PointRun run;
  Field plane(3, 2, [](int i, int j) { return koJXVector2d(3 + 2 * i - j, 0); });
  run.warp.SetVectors(plane.x.data(), plane.y.data(), 3, 2, 1, 3, 1, 3, 0, 0, 1, 1);
  EXPECT_EQ(run.Moved({-0.5, 100}, {0.5, 50}), (std::vector<double>{1.0, 0.5, 253, 50}));
  run.warp.SetExtrapolate(0);
  EXPECT_EQ(run.Moved({-0.5, 100}, {0.5, 50}), (std::vector<double>{-0.5, 0.5, 100, 50}));

  // The least-squares plane through 0, 1 / 2, 4 is -0.25 + 1.5 i + 2.5 j.
  Field corners(2, 2);
  corners.x = {0, 1, 2, 4};
  run.warp.SetExtrapolate(1);
  run.warp.SetVectors(corners.x.data(), corners.y.data(), 2, 2, 1, 2, 1, 2, 0, 0, 1, 1);
  EXPECT_EQ(run.Moved({10}, {10}), (std::vector<double>{49.75, 10}));
}

// At a far source factor every node lies far beyond every point, but a cell whose corners lie on all sides of them
// still takes them: along a field whose vectors pass through zero left of it, every point nearby moves into the ring
// cell around that zero, not by the fitted plane, whose zero lies elsewhere. So no ring can be passed over for how
// far its nodes lie, only for where its cells lie. Farther out, where the cells' equations overflow, none takes any;
// but a field whose components lie within the same magnitudes, and whose rings' y components are exactly 0 along
// their second row above it, keeps that row in place at any finite factor, and the cells along it, whose equations do
// not all overflow, still take every point: neither the factor nor the vectors' magnitudes tell that none will.
TEST(VectorWarp, ARingCellAroundAZeroOfTheFieldTakesEveryPointAtAFarFactor) {
  constexpr int kWidth = 40, kHeight = 4;
  const auto along_x = [](int i) { return (i + 5.5) * (1 + 0.02 * i); };
  const Field bent(kWidth, kHeight, [&](int i, int j) { return koJXVector2d(along_x(i), j - 1.5); });
  const Field level(kWidth, kHeight, [&](int i, int j) { return koJXVector2d(along_x(i), 0.25 * (j + 2)); });
  const std::vector<double> xs = {10, 20.5, 3, 39}, ys = {1, 2.5, 0, 3};
  struct Case {
    const Field* field;
    double far, low_y, high_y;  // the cell's place in y
  } const cases[] = {{&bent, -1e100, 1, 2},    {&bent, -1e150, 1, 2},   {&bent, 1e100, 1, 2},
                     {&level, -1e300, -2, -2}, {&level, 1e300, -2, -2}, {&level, -1e307, -2, -2}};
  for (const Case& c : cases) {
    PointRun run;
    run.warp.SetVectors(c.field->x.data(), c.field->y.data(), kWidth, kHeight, 1, kWidth, 1, kWidth, 0, 0, 1, 1);
    run.warp.SetWarpFactors(c.far, 0);
    const std::vector<double> moved = run.Moved(xs, ys);
    for (size_t n = 0; n < xs.size(); ++n) {
      EXPECT_EQ(moved[2 * n], moved[0]) << c.far << ", point " << n;
      EXPECT_EQ(moved[2 * n + 1], moved[1]) << c.far << ", point " << n;
    }
    // The cell of the rings around the zero, left of the field's first column.
    EXPECT_TRUE(moved[0] > -7 && moved[0] < -3) << c.far << ": " << moved[0];
    EXPECT_TRUE(moved[1] >= c.low_y && moved[1] <= c.high_y) << c.far << ": " << moved[1];
  }
  PointRun run;
  run.warp.SetVectors(bent.x.data(), bent.y.data(), kWidth, kHeight, 1, kWidth, 1, kWidth, 0, 0, 1, 1);
  run.warp.SetWarpFactors(-1e300, 0);
  for (const double moved : run.Moved(xs, ys)) EXPECT_TRUE(std::isnan(moved)) << moved;
}

// Where the plane's terms meet two NaNs (of the field's vectors, of a factor, an offset or a spacing, or made of
// infinities), a point keeps the NaN that it has always been given, bit for bit: which of the two a plain sum or
// product keeps was the compiler's choice, and changed with the code of the rings around it.
TEST(VectorWarp, KeepsTheNaNsThatThePlaneGivesFarPoints) {
  const auto nan = [](uint64_t bits) { return std::bit_cast<double>(bits); };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    int width, height;
    double vx, vy, source, target, offset_x, spacing_x;  // vx at the first row's last node, vy at the first node
    uint64_t x, y;                                       // the bits of both points' results
  } const cases[] = {
      {10, 1, nan(0x7ff8000000000123), 0.5, -kInf, 1, 0, 1, 0x7ff8000000000123, 0xfff8000000000000},
      {4, 3, nan(0x7ff8000000000123), 0.5, nan(0xfff8000000000456), 1, 0, 1, 0x7ff8000000000123, 0xfff8000000000456},
      {4, 3, nan(0xfff8000000000123), nan(0x7ff8000000000789), 0.5, nan(0x7ff8000000000456), 0, 1, 0xfff8000000000123,
       0x7ff8000000000789},
      {4, 3, nan(0x7ff8000000000123), 0.5, 1, 1, nan(0xfff8000000000abc), 1, 0x7ff8000000000123, 0x7ff8000000000123},
      {4, 3, 1, nan(0xfff8000000000123), 1, 1, 0, nan(0x7ff8000000000def), 0xfff8000000000123, 0xfff8000000000123},
      {5, 2, kInf, -kInf, 1, 1, 0, 1, 0xfff8000000000000, 0xfff8000000000000},
  };
  for (const Case& c : cases) {
    Field field(c.width, c.height, [](int, int) { return koJXVector2d(1, 0.5); });
    field.x[size_t(c.width) - 1] = c.vx;
    field.y[0] = c.vy;
    PointRun run;
    run.warp.SetVectors(field.x.data(), field.y.data(), c.width, c.height, 1, c.width, 1, c.width, c.offset_x, 0,
                        c.spacing_x, 1);
    run.warp.SetWarpFactors(c.source, c.target);
    const std::vector<double> moved = run.Moved({1e9, -40}, {2, 1e7});
    for (size_t n = 0; n < moved.size(); ++n) {
      EXPECT_EQ(std::bit_cast<uint64_t>(moved[n]), n % 2 ? c.y : c.x)
          << c.width << " x " << c.height << ", factors " << c.source << ", " << c.target << ", result " << n;
    }
  }
}

// A point far from the others moves as the others do, and leaves them to their cells: far below the field it once
// made every cell look at no bucket (the field's edge rounded to the end of the buckets), so that every point moved
// by the fitted plane.
TEST(VectorWarp, LeavesPointsToTheirCellsWhereOneLiesFarAway) {
  PointRun run;
  Field curved(4, 3, [](int i, int j) { return koJXVector2d(0.1 * i * j, 0.2 * i - 0.05 * j * j); });
  run.warp.SetVectors(curved.x.data(), curved.y.data(), 4, 3, 1, 4, 1, 4, 0, 0, 1, 1);
  const std::vector<double> xs = {0.3, 1.3, 2.6, 2.9, 0.5, 1.7}, ys = {0.6, 0.2, 1.6, 0.4, 1.9, 1.1};
  const std::vector<double> alone = run.Moved(xs, ys);
  const double huge = 1e300, large = 2147483648.0;
  const std::pair<double, double> far_points[] = {{-huge, 1}, {1, -huge},  {-huge, -huge}, {huge, 1},
                                                  {1, huge},  {-large, 1}, {1, -large},    {-1e160, 1e160}};
  for (const auto& [far_x, far_y] : far_points) {
    std::vector<double> with_x = xs, with_y = ys;
    with_x.push_back(far_x);
    with_y.push_back(far_y);
    std::vector<double> moved = run.Moved(with_x, with_y);
    EXPECT_TRUE(std::isfinite(moved.end()[-2]) && std::isfinite(moved.back())) << far_x << ", " << far_y;
    moved.resize(alone.size());
    EXPECT_EQ(moved, alone) << far_x << ", " << far_y;
  }
}

// Points far from the others put the rest into a few crowded buckets, which a cell searches by its bands of x and y:
// each point still goes to the cell that takes it where the buckets are not crowded, on a field where a third of the
// cells fold.
TEST(VectorWarp, FindsThePointsOfEachCellWhereFarPointsCrowdTheBuckets) {
  constexpr int kSide = 80;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> within(-3, 3);
  const Field field(kSide, kSide, [&](int, int) { return koJXVector2d(within(random), within(random)); });
  std::vector<double> xs, ys;
  for (int n = 0; n < kSide * kSide; ++n) {
    xs.push_back(n % kSide + within(random));
    ys.push_back(n / kSide + within(random));
    xs.push_back(n % kSide);  // on the nodes' places, and on the edges between them
    ys.push_back(n / kSide + 0.5 * (n % 2));
  }
  PointRun run;
  run.warp.SetVectors(field.x.data(), field.y.data(), kSide, kSide, 1, kSide, 1, kSide, 0, 0, 1, 1);
  run.warp.SetWarpFactors(1, 0);
  const std::vector<double> alone = run.Moved(xs, ys);
  const double odd[] = {1e300, -1e300, 1e9, -1e9, double(INT_MAX), double(INT_MIN), NAN, INFINITY};
  for (const bool in_x : {false, true}) {
    std::vector<double> with_x = xs, with_y = ys;
    for (int n = 0; n < 400; ++n) {
      (in_x ? with_x : with_y).push_back(odd[n % 8]);
      (in_x ? with_y : with_x).push_back(n % kSide);
    }
    std::vector<double> moved = run.Moved(with_x, with_y);
    moved.resize(alone.size());
    EXPECT_EQ(moved, alone) << in_x;
  }
}

// A cell takes no point farther beyond the box of its corners than twice the box's width and height together, however
// its equations come out: their zero tolerances are absolute, and their rounding grows with the point's distance. A
// cell collapsed onto the segment from (0, 0) to (0, 1) took every point of that x in its bucket, whatever the y, so
// that a point at (0, 1e6) crowded into it by one far away went to the middle of its first row, and alone in a bucket
// of its own to the rings. On a field whose columns all collapse onto x = 0 the cells took the points of x = 0 rows
// away, (0, 3.5) to (0.5, 0); of points of random bits, which lie within a unit of 0 along one axis and far out along
// the other, a third of those that 100 x 100 cells took came from more than a thousand away, (9e-243, -8.8e36) to
// (0.16, 0) say.
TEST(VectorWarp, ACellTakesNoPointFarBeyondItsCorners) {
  PointRun segment;
  const std::vector<double> vx = {0, -1, 0, -1}, vy(4, 0.0);
  segment.warp.SetVectors(vx.data(), vy.data(), 2, 2, 1, 2, 1, 2, 0, 0, 1, 1);
  segment.warp.SetWarpFactors(1, 0);
  std::vector<double> xs(40, 0.0), ys;
  for (int n = 0; n < 40; ++n) ys.push_back(n / 40.0);
  xs.insert(xs.end(), {0, 1e300});
  ys.insert(ys.end(), {1e6, 1e300});
  const std::vector<double> crowded = segment.Moved(xs, ys);
  xs.pop_back();
  ys.pop_back();
  const std::vector<double> alone = segment.Moved(xs, ys);
  EXPECT_EQ(std::vector<double>(crowded.begin(), crowded.begin() + 82), alone);
  EXPECT_GT(std::abs(alone[81]), 1e5);

  // Every cell of this field is a unit segment of x = 0, and takes the points of x = 0 within two rows of its own.
  constexpr int kRows = 30;
  PointRun column;
  const Field onto_zero(3, kRows, [](int i, int) { return koJXVector2d(-i, 0); });
  column.warp.SetVectors(onto_zero.x.data(), onto_zero.y.data(), 3, kRows, 1, 3, 1, 3, 0, 0, 1, 1);
  column.warp.SetWarpFactors(1, 0);
  std::vector<double> on_x(4 * kRows, 0.0), on_y;
  for (int n = 0; n < 4 * kRows; ++n) on_y.push_back(n / 4.0 + 0.125);
  on_x.push_back(1e12);  // crowding the others into one bucket
  on_y.push_back(0);
  const std::vector<double> moved = column.Moved(on_x, on_y);
  double farthest = 0;
  for (int n = 0; n < 4 * kRows; ++n) farthest = std::max(farthest, std::abs(moved[2 * n + 1] - on_y[n]));
  EXPECT_LE(farthest, 3.02);

  // Points of random bits over a field of small vectors: none from far off lands in the field.
  constexpr int kSide = 100;
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> within(-3, 3);
  const Field rough(kSide, kSide, [&](int, int) { return koJXVector2d(within(random), within(random)); });
  PointRun bits;
  bits.warp.SetVectors(rough.x.data(), rough.y.data(), kSide, kSide, 1, kSide, 1, kSide, 0, 0, 1, 1);
  bits.warp.SetWarpFactors(1, 0);
  std::vector<double> bx, by;
  for (int n = 0; n < kSide * kSide; ++n) {
    bx.push_back(std::bit_cast<double>(uint64_t(random())));
    by.push_back(std::bit_cast<double>(uint64_t(random())));
  }
  const std::vector<double> landed = bits.Moved(bx, by);
  int far = 0, brought_in = 0;
  for (size_t n = 0; n < bx.size(); ++n) {
    const bool far_off = std::abs(bx[n] - kSide / 2) > 1000 || std::abs(by[n] - kSide / 2) > 1000;
    const bool in_field =
        std::abs(landed[2 * n] - kSide / 2) < kSide && std::abs(landed[2 * n + 1] - kSide / 2) < kSide;
    far += far_off;
    if (far_off && in_field && brought_in++ == 0) {
      ADD_FAILURE() << bx[n] << ", " << by[n] << " to " << landed[2 * n] << ", " << landed[2 * n + 1];
    }
  }
  EXPECT_EQ(brought_in, 0);
  EXPECT_GT(far, kSide * kSide / 2);
}

// A cell whose map's x does not change along its rows at a point's r places the point by its y. Its s was taken as
// 0.5 there, whatever the point's y: a cell turned a quarter, whose rows run along y, put every point in the middle of
// its rows, and a cell collapsed onto a segment along y, whose equation for r holds at every r, took the points of its
// line near it at its first or last row ((0, 40.5) to (0.5, 38) on a field whose columns all collapse onto x = 0), and
// found those of its own rows only at its ends.
TEST(VectorWarp, ACellWhoseXStaysAlongItsRowsPlacesAPointByItsY) {
  // Node (i, j) rests at (-j, i) in the source state, so the point (x, y) lies at (y, -x) in the grid.
  constexpr int kSide = 5;
  PointRun turned;
  const Field quarter(kSide, kSide, [](int i, int j) { return koJXVector2d(-j - i, i - j); });
  turned.warp.SetVectors(quarter.x.data(), quarter.y.data(), kSide, kSide, 1, kSide, 1, kSide, 0, 0, 1, 1);
  turned.warp.SetWarpFactors(1, 0);
  std::vector<double> xs, ys;
  for (double x = -3.9; x < 0; x += 0.37) {
    for (double y = 0.05; y < kSide - 1; y += 0.41) xs.push_back(x), ys.push_back(y);
  }
  // The points that went elsewhere, with the first of them.
  const auto misplaced = [&](const std::vector<double>& moved, const auto& in_place) {
    int count = 0;
    for (size_t n = 0; n < xs.size(); ++n) {
      if (in_place(n, moved[2 * n], moved[2 * n + 1]) || count++) continue;
      ADD_FAILURE() << xs[n] << ", " << ys[n] << " to " << moved[2 * n] << ", " << moved[2 * n + 1];
    }
    return count;
  };
  EXPECT_EQ(misplaced(turned.Moved(xs, ys),
                      [&](size_t n, double x, double y) {
                        return std::abs(x - ys[n]) <= 1e-12 && std::abs(y + xs[n]) <= 1e-12;
                      }),
            0);

  // The nodes rest from x = 10 to 12, and every cell is a unit segment of x = 0 in the source state: a point of x = 0
  // goes to its row there and keeps its y, and one beside the line is written by none.
  constexpr int kRows = 60;
  PointRun column;
  const Field onto_zero(3, kRows, [](int i, int) { return koJXVector2d(-10 - i, 0); });
  column.warp.SetVectors(onto_zero.x.data(), onto_zero.y.data(), 3, kRows, 1, 3, 1, 3, 10, 0, 1, 1);
  column.warp.SetWarpFactors(1, 0);
  xs.clear(), ys.clear();
  for (int n = 0; n < 4 * kRows; ++n) {
    xs.insert(xs.end(), {0, 0.3});
    ys.insert(ys.end(), 2, n / 4.0 + 0.125);
  }
  EXPECT_EQ(misplaced(column.Moved(xs, ys),
                      [&](size_t n, double x, double y) {
                        return y == ys[n] && (xs[n] == 0 ? x >= 9 && x <= 13 : x == xs[n]);
                      }),
            0);
}

// Points strewn over every scale, as memory that was never written gives, cost a few times what the same field's
// points at their places cost: many of them lie within a unit of 0 along one axis and far out along the other, and
// each cell tested every point of its band of x so far out in y that the rounding of its equations could place it,
// and took many (400 x 400 of random bits, 4.1 s against 0.12 s; log-uniform up to 1e10 of either sign, 4.6 s). Each
// is timed in turn with the points at their places, the least of up to three runs of each.
#ifdef JX_SANITIZE
constexpr double kStrewnTimes = 15;
#else
constexpr double kStrewnTimes = 10;
#endif
TEST(VectorWarp, PointsStrewnOverEveryScaleCostAFewTimesWhatPointsAtTheirPlacesCost) {
  constexpr int kSide = 400;
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> within(-3, 3), exponent(0, 10);
  const Field field(kSide, kSide, [&](int, int) { return koJXVector2d(within(random), within(random)); });
  std::vector<double> at_x, at_y;
  for (int n = 0; n < kSide * kSide; ++n) {
    at_x.push_back(n % kSide + within(random));
    at_y.push_back(n / kSide + within(random));
  }
  const std::function<double()> strewn[] = {
      [&] { return std::bit_cast<double>(uint64_t(random())); },
      [&] { return std::pow(10.0, exponent(random)) * (random() % 2 ? 1 : -1); },
  };
  PointRun run;
  run.warp.SetVectors(field.x.data(), field.y.data(), kSide, kSide, 1, kSide, 1, kSide, 0, 0, 1, 1);
  run.warp.SetWarpFactors(1, 0);
  for (size_t kind = 0; kind < std::size(strewn); ++kind) {
    std::vector<double> far_x, far_y;
    for (int n = 0; n < kSide * kSide; ++n) {
      far_x.push_back(strewn[kind]());
      far_y.push_back(strewn[kind]());
    }
    const auto holds = [](const std::array<double, 2>& best) { return best[1] < kStrewnTimes * best[0] + 0.05; };
    const auto [at_places, far_off] = BestProcessorSecondsInTurnWithin(
        30, 3, holds, [&] { run.Moved(at_x, at_y); }, [&] { run.Moved(far_x, far_y); });
    EXPECT_LT(far_off, kStrewnTimes * at_places + 0.05) << kind << ": " << at_places << " s at their places";
  }
}

// Points of random bits over a field whose cells collapse onto a line cost about what they cost over a field whose
// cells do not: about half of them lie within 2e-6 of the line in x, and those beyond the rings but within their reach
// in y keep every ring going, whose cells each looked for them in their buckets (3 x 2000 nodes on x = 0, 2.7 s against
// 0.2 s over a rough field of that size; 3 x 4000, 12 s). Each is timed in turn with the other, the least of up to
// three runs of each.
#ifdef JX_SANITIZE
constexpr double kCollapsedTimes = 9;
#else
constexpr double kCollapsedTimes = 6;
#endif
TEST(VectorWarp, PointsOfRandomBitsOverACollapsedFieldCostAboutWhatTheyCostOverARoughOne) {
  constexpr int kWidth = 3, kHeight = 1500;
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> within(-0.3, 0.3);
  const Field collapsed(kWidth, kHeight, [](int i, int) { return koJXVector2d(-i, 0); });
  const Field rough(kWidth, kHeight, [&](int, int) { return koJXVector2d(within(random), within(random)); });
  std::vector<double> xs, ys;
  for (int n = 0; n < 10000; ++n) {
    xs.push_back(std::bit_cast<double>(uint64_t(random())));
    ys.push_back(std::bit_cast<double>(uint64_t(random())));
  }
  PointRun onto_line, over_rough;
  onto_line.warp.SetVectors(collapsed.x.data(), collapsed.y.data(), kWidth, kHeight, 1, kWidth, 1, kWidth, 0, 0, 1, 1);
  over_rough.warp.SetVectors(rough.x.data(), rough.y.data(), kWidth, kHeight, 1, kWidth, 1, kWidth, 0, 0, 1, 1);
  for (PointRun* run : {&onto_line, &over_rough}) run->warp.SetWarpFactors(1, 0);
  const auto holds = [](const std::array<double, 2>& best) { return best[1] < kCollapsedTimes * best[0] + 0.05; };
  const auto [rough_seconds, collapsed_seconds] = BestProcessorSecondsInTurnWithin(
      30, 3, holds, [&] { over_rough.Moved(xs, ys); }, [&] { onto_line.Moved(xs, ys); });
  EXPECT_LT(collapsed_seconds, kCollapsedTimes * rough_seconds + 0.05) << rough_seconds << " s over the rough field";
}

// A stray point among a few tracked ones costs what a point at the field's edge costs, also where the few share a
// bucket of their own, which is not searched by bands: one at y = 1e9 over a long field, with another at x = 1e12
// that makes the buckets that wide, kept every ring beyond the field going (2 s at 2000 x 7, against 3 ms, and 6 s at
// 3502 x 7).
TEST(VectorWarp, AStrayPointAmongAFewCostsWhatOneAtTheEdgeCosts) {
  constexpr int kWidth = 2000, kHeight = 7;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> within(-3, 3);
  const Field field(kWidth, kHeight, [&](int, int) { return koJXVector2d(within(random), within(random)); });
  std::vector<double> xs, ys;
  for (int n = 0; n < 18; ++n) {
    xs.push_back(n * 53 % kWidth + 0.25);
    ys.push_back(n % kHeight + 0.5);
  }
  xs.insert(xs.end(), {1e12, kWidth / 2 + 0.5});
  ys.insert(ys.end(), {0.5, kHeight - 0.5});
  PointRun run;
  run.warp.SetVectors(field.x.data(), field.y.data(), kWidth, kHeight, 1, kWidth, 1, kWidth, 0, 0, 1, 1);
  run.warp.SetWarpFactors(1, 0);
  const double at_edge = BestProcessorSeconds([&] { run.Moved(xs, ys); });
  for (const double far : {1e9, -1e9, 1e300}) {
    ys.back() = far;
    EXPECT_LT(BestProcessorSeconds([&] { run.Moved(xs, ys); }), 5 * at_edge + 0.1) << far;
  }
}

// A point beyond every ring of a long field costs what a point at its edge costs: the rings' bound on their vectors'
// rounding was once thousands of times the vectors, which kept every ring's vectors being made for it, ring by ring
// (1.4 s at 3502 x 7, against 8 ms), and so, nearer, did their bound on the slope across the field's few rows, which
// the rings' windows, each of more than a thousand columns, hardly take from it (0.7 s a few thousand beyond it). So
// too with a vector so large that the rings' sums may overflow, at a source factor of 0: no bound holds such rings,
// and every one of them was made and visited (1.3 s, against 4 ms).
TEST(VectorWarp, APointBeyondTheRingsOfALongFieldCostsWhatOneAtTheEdgeCosts) {
  constexpr int kWidth = 3502, kHeight = 7;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> within(-3, 3);
  const Field field(kWidth, kHeight, [&](int, int) { return koJXVector2d(within(random), within(random)); });
  Field huge = field;
  huge.y[kHeight / 2 * kWidth + kWidth / 2] = 1e300;
  std::vector<double> xs, ys;
  for (int n = 0; n < 19; ++n) {
    xs.push_back(n + within(random));
    ys.push_back(within(random));
  }
  const std::pair<const Field*, double> fields[] = {{&field, 1}, {&huge, 0}};
  for (const auto& [vectors, source] : fields) {
    xs.push_back(kWidth / 2);
    ys.push_back(kHeight - 0.5);
    PointRun run;
    run.warp.SetVectors(vectors->x.data(), vectors->y.data(), kWidth, kHeight, 1, kWidth, 1, kWidth, 0, 0, 1, 1);
    run.warp.SetWarpFactors(source, 1 - source);
    const double at_edge = BestProcessorSeconds([&] { run.Moved(xs, ys); });
    const std::pair<double, double> beyond[] = {{kWidth / 2, 1e4},  {kWidth / 2, -1e4},  {15000, 3}, {-12000, 3},
                                                {kWidth / 2, 5000}, {kWidth / 2, -5000}, {9000, 3},  {-5000, 3}};
    for (const auto& [far_x, far_y] : beyond) {
      xs.back() = far_x;
      ys.back() = far_y;
      EXPECT_LT(BestProcessorSeconds([&] { run.Moved(xs, ys); }), 5 * at_edge + 0.1)
          << far_x << ", " << far_y << " at a source factor of " << source;
    }
    xs.pop_back();
    ys.pop_back();
  }
}

// Other work on the machine makes these runs take up to about twice as long, where the point at the edge takes a few
// milliseconds: the slack leaves several times that. The sanitizers slow the few cells near a far point's path several
// times more than the rest of the run, to 0.55 s on a busy machine.
#ifdef JX_SANITIZE
constexpr double kRingSlack = 2.0;
#else
constexpr double kRingSlack = 0.25;
#endif

// A point that the rings of a long field reach costs about what one at its edge costs: each ring made the vectors of
// all its nodes and visited all its cells, thousands of them, for the one point that a cell near it takes (1.5 s for a
// point 3,000 below a field of 3502 x 7, against 3 ms at its edge).
TEST(VectorWarp, APointThatTheRingsOfALongFieldReachCostsAboutWhatOneAtItsEdgeCosts) {
  constexpr int kWidth = 3502, kHeight = 7;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> within(-3, 3);
  const Field field(kWidth, kHeight, [&](int, int) { return koJXVector2d(within(random), within(random)); });
  std::vector<double> xs, ys;
  for (int n = 0; n < 19; ++n) {
    xs.push_back(n + within(random));
    ys.push_back(within(random));
  }
  xs.push_back(kWidth / 2);
  ys.push_back(kHeight - 0.5);
  PointRun run;
  run.warp.SetVectors(field.x.data(), field.y.data(), kWidth, kHeight, 1, kWidth, 1, kWidth, 0, 0, 1, 1);
  run.warp.SetWarpFactors(1, 0);
  const double at_edge = BestProcessorSeconds([&] { run.Moved(xs, ys); });
  const std::pair<double, double> reached[] = {{kWidth / 2, 3000}, {kWidth / 2, -3000}, {1000, 1000}, {-900, 3}};
  for (const auto& [x, y] : reached) {
    xs.back() = x;
    ys.back() = y;
    EXPECT_LT(BestProcessorSeconds([&] { run.Moved(xs, ys); }), 5 * at_edge + kRingSlack) << x << ", " << y;
  }
}

// A field of a spacing near zero along x, whose vectors along x go with it, costs what the same field of unit spacing
// costs: the bound on the rings' vectors took the larger y components for both axes, so that the rings' box along x
// reached a few pixels where their nodes lie within thousandths of one, and every ring was made for the points about
// the field that no ring reaches (1 s at 4 x 3000, against 0.02 s).
TEST(VectorWarp, AFieldOfASpacingNearZeroCostsWhatOneOfUnitSpacingCosts) {
  constexpr int kWidth = 4, kHeight = 3000;
  double unit = 0;
  for (const double spacing : {1.0, 1e-6}) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> within(-3, 3);
    Field field(kWidth, kHeight);
    std::vector<double> xs, ys;
    for (int n = 0; n < kWidth * kHeight; ++n) {
      field.Set(n % kWidth, n / kWidth, koJXVector2d(spacing * within(random), within(random)));
      xs.push_back(spacing * (n % kWidth + within(random)));
      ys.push_back(n / kWidth + within(random));
    }
    PointRun run;
    run.warp.SetVectors(field.x.data(), field.y.data(), kWidth, kHeight, 1, kWidth, 1, kWidth, 0, 0, spacing, 1);
    run.warp.SetWarpFactors(1, 0);
    const double seconds = BestProcessorSeconds([&] { run.Moved(xs, ys); });
    if (spacing == 1) {
      unit = seconds;
    } else {
      EXPECT_LT(seconds, 5 * unit + 0.1);
    }
  }
}

// A few points far beyond a long field, which its rings' box reaches where its nodes do not, cost no more than many
// there: each ring made the vectors of the cells that may take one of the few, and then all its vectors for its test of
// reach, which those did not pass, ring after ring (0.16 to 0.27 s for two points 10^4 below a field of 1093 x 5 along
// a plane, against 0.09 s with 800 of them; both now cost about 0.08 s). The two are timed in turn, so that other work
// on the machine lengthens both alike.
TEST(VectorWarp, AFewPointsFarBeyondALongFieldCostNoMoreThanMany) {
  constexpr int kWidth = 1093, kHeight = 5;
  const Field field(kWidth, kHeight, [](int i, int j) {
    return koJXVector2d(1.25 - 0.675 * i + 0.875 * j, 0.875 - 1.25 * i - 0.675 * j);
  });
  std::mt19937 random(5);
  std::uniform_real_distribution<double> within(-1, 1);
  std::vector<double> xs, ys;
  for (int n = 0; n < kWidth * kHeight; ++n) {
    xs.push_back(n % kWidth + field.x[size_t(n)] + 1e-3 * within(random));
    ys.push_back(n / kWidth * 3 + field.y[size_t(n)] + 3 * within(random));
  }
  PointRun run;
  run.warp.SetVectors(field.x.data(), field.y.data(), kWidth, kHeight, 1, kWidth, 1, kWidth, 0, 0, 1, 3);
  run.warp.SetWarpFactors(1, 0.25);
  const auto far_beyond = [&](int count) {
    std::vector<double> far_x = xs, far_y = ys;
    for (int n = 0; n < count; ++n) {
      const size_t at = size_t(n * 7919 + 5) % xs.size();
      far_x[at] = -100 + 60.0 * n / count;
      far_y[at] = 1e4;
    }
    const double start = ProcessorSeconds();
    run.Moved(far_x, far_y);
    return ProcessorSeconds() - start;
  };
  double many = INFINITY, few = INFINITY;
  for (int n = 0; n < 5; ++n) {
    many = std::min(many, far_beyond(800));
    few = std::min(few, far_beyond(2));
  }
  EXPECT_LT(few, 1.5 * many + 0.01);
}

// The sanitizers slow the cells' searches more than the rest of the run. The wider field at 0 costs mostly the rings'
// vectors, which its rings beyond every row of the grid make from one plane each side, about half what they cost
// before, and the nodes whose windows reach one end of the band from the planes kept for them, in one loop that reads
// no sums, which there halved its time at 0 again (0.31 to 0.16 s), where far from 0 most of its time is the rings'
// cells (1.5 to 2.4 s before, 1.3 to 1.6 s after): so it takes about 8.5 to 9 times its time at 0, and 5 to 7 before.
// The rings' vectors and boxes at 0 then cost 40 % less again (421.9 to 252.3 million instructions; the least of five
// runs 0.037 to 0.023 s), and far from 0 6 % less (at 1e16 2.44 to 2.29 billion, 0.212 to 0.199 s): the far field now
// takes 8.7 times its time at 0 where it took 5.7; the cells looking in their buckets, at 3.1 to 3.8 times the far
// field's time above, would take about 27 to 33.
#ifdef JX_SANITIZE
constexpr double kFarOffsetTimes = 80;
constexpr double kFarColumnsTimes = 20;
constexpr double kFarLongTimes = 8;
#else
constexpr double kFarOffsetTimes = 40;
constexpr double kFarColumnsTimes = 12;
constexpr double kFarLongTimes = 4;
#endif

// A wide field of one row far from 0 takes about its time at 0, and took 15 times it when the rings' plans and visits
// allowed for a rounding of 1e-8 times the distance from 0, 65 times when each cell's plan also went through every
// point of its band.
#ifdef JX_SANITIZE
constexpr double kFarRowTimes = 7;
#else
constexpr double kFarRowTimes = 6;
#endif

// A field placed far from 0 costs about what it costs at 0. Its vectors cancel its spacing along x, so that its nodes
// all lie on one column, and its points lie about their nodes' places at rest, a few of them far above or below it.
// Each cell looked for the points of its band of x within a margin in proportion to its distance from 0, which at an
// offset of 2.5e16 or 1e12 held every point of the field, so that each cell of each ring tried them all: 3.1 s and 6.2
// s at 300 x 4 against 0.01 s at 0 (over 100 s at 1090 x 4). The far points keep the rings going there, where at 0
// the rings end at once for want of any point near them: so the far field may take ten times the field at 0, which the
// bound leaves room for. On a wider field the rings' cells, which every ring walks for the far points, still each
// looked in their buckets for the points of their band of x, which far from 0 holds points that the cells' equations
// place in none of them (1090 x 4, 0.94 s at -2.5e16 and 1.13 s at 1e16 against 0.13 s at 0); a cell of such a ring
// is now passed over where no point left in its band is one that its equations place (0.30 s). The two are timed in
// turn, the least of up to six runs of each: under load one round of the wider field gave 2.3 to 5.1 times its time
// at 0. Wider still, most cells of the rings lie far from every point in y, where their blocks of cells were passed
// over only by their band of x, which holds many points, and each cell asked the points of its own band: 2000 x 4 took
// 6.9 and 9.5 times its time at 0 (0.47 and 0.65 s against 0.07 s), where a block is now passed over that holds no
// point in the box near any of its cells (2.4 times).
TEST(VectorWarp, AFieldFarFromZeroCostsAboutWhatItCostsAtZero) {
  struct Case {
    int width;
    double far[2], times, slack;
  };
  const Case cases[] = {{300, {-2.5e16, 1e12}, kFarOffsetTimes, 0.05},
                        {1090, {-2.5e16, 1e16}, kFarColumnsTimes, 0.02},
                        {2000, {-2.5e16, 1e16}, kFarLongTimes, 0.02}};
  for (const Case& c : cases) {
    constexpr int kHeight = 4;
    const int width = c.width;
    const Field field(width, kHeight, [](int i, int j) {
      return koJXVector2d(-i + 0.1 * std::sin(i * 1.3 + j), 0.2 * std::cos(0.9 * i - j));
    });
    std::mt19937 random(11);
    std::uniform_real_distribution<double> within(-3, 3);
    std::vector<double> columns, ys;
    for (int n = 0; n < width * kHeight; ++n) {
      columns.push_back(n % width + within(random));
      ys.push_back(n / width + within(random));
    }
    const double far_y[] = {1e9, 1e300, -1e9, 2147483648.0, 3000, -2500, 1800, -1e300};
    for (size_t n = 0; n < std::size(far_y); ++n) ys[n * 150] = far_y[n];
    const auto moved = [&](double offset) {
      return [&, offset] {
        PointRun run;
        run.warp.SetVectors(field.x.data(), field.y.data(), width, kHeight, 1, width, 1, width, offset, 0, 1, 1);
        run.warp.SetWarpFactors(1, 0);
        std::vector<double> xs = columns;
        for (double& x : xs) x += offset;
        run.Moved(xs, ys);
      };
    };
    const auto holds = [&c](const std::array<double, 2>& best) { return best[1] < c.times * best[0] + c.slack; };
    for (const double far : c.far) {
      const auto [at_zero, far_off] = BestProcessorSecondsInTurnWithin(10, 6, holds, moved(0), moved(far));
      EXPECT_LT(far_off, c.times * at_zero + c.slack) << width << " x 4 at " << far << ": " << at_zero << " s at 0";
    }
  }
}

// So too a wide field of one row, a point in seven of which lies far above or below it, so that the rings go out to
// the nearer of them with two hundred points left. Far from 0, each cell's band of x holds all of them, and the plan
// of each ring went through every one of them for every cell of its top and bottom rows, to see whether the cell's
// search of their crowded bucket passed over them all: at 1400 x 1 and an offset of 1e16, 13 s against 0.2 s at 0,
// where a cell whose band holds more than a few of them is now kept without that, as it was before such cells were
// left out (3 s). Each cell's band of x also held all of them where the plans and the visits allowed for a rounding
// of 1e-8 times its distance from 0, 1e8 at 1e16, where a few units of the last place are the rounding of a cell's
// terms: every cell of every ring was made and visited (3 s, now 0.2 s). The two are timed in turn, the least of up
// to three runs of each.
TEST(VectorWarp, AWideFieldFarFromZeroWithPointsFarAboveItCostsAboutWhatItCostsAtZero) {
  constexpr int kWidth = 1400;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> within(-3, 3);
  const Field field(kWidth, 1, [&](int, int) {
    const double x = within(random);
    return koJXVector2d(x, within(random));
  });
  std::vector<double> columns, ys;
  for (int n = 0; n < kWidth; ++n) {
    columns.push_back(n + within(random));
    ys.push_back(within(random));
  }
  const double far_y[] = {1e300, 3000, -1e9, -2500, 2147483648.0, 1800};
  for (size_t n = 0; n < ys.size(); n += 7) ys[n] = far_y[n / 7 % 6];
  const auto moved = [&](double offset) {
    return [&, offset] {
      PointRun run;
      run.warp.SetVectors(field.x.data(), field.y.data(), kWidth, 1, 1, kWidth, 1, kWidth, offset, 0, 1, 1);
      run.warp.SetWarpFactors(1, 0);
      std::vector<double> xs = columns;
      for (double& x : xs) x += offset;
      run.Moved(xs, ys);
    };
  };
  const auto holds = [](const std::array<double, 2>& best) { return best[1] < kFarRowTimes * best[0] + 0.05; };
  const auto [at_zero, far_off] = BestProcessorSecondsInTurnUntil(3, holds, moved(0), moved(1e16));
  EXPECT_LT(far_off, kFarRowTimes * at_zero + 0.05) << at_zero << " s at 0";
}

// So too a field whose vectors cancel a spacing of 1e-12 along x, so that far from 0 its nodes, and so its cells and
// rings, all lie on one x, and each cell takes the points of that x of its crowded bucket whatever their y, a point in
// seven lying far along x: at -2.5e16, 0.43 s against 0.24 s at 0, where each cell passed again over every point of
// that x that the cells before it had moved, and the rings' visits allowed for a unit of the last place beside cells
// of no width, which have no rounding to allow for. The two are timed in turn, the least of up to three runs of each.
TEST(VectorWarp, AFieldOfOneColumnFarFromZeroCostsNoMoreThanItCostsAtZero) {
  constexpr int kHeight = 800;
  std::mt19937 random(43);
  std::uniform_real_distribution<double> within(-3, 3);
  const Field field(4, kHeight, [&](int i, int) {
    const double x = within(random) / 30 - i * 1e-12;
    return koJXVector2d(x, within(random));
  });
  std::vector<double> columns, ys;
  for (int n = 0; n < 4 * kHeight; ++n) {
    columns.push_back((n % 4 + within(random)) * 1e-12);
    ys.push_back(n / 4 + within(random));
    if (n % 7 == 3) columns.back() = 1000 * within(random);
  }
  const auto moved = [&](double offset) {
    return [&, offset] {
      PointRun run;
      run.warp.SetVectors(field.x.data(), field.y.data(), 4, kHeight, 1, 4, 1, 4, offset, 0, 1e-12, 1);
      run.warp.SetWarpFactors(1, 0.25);
      std::vector<double> xs = columns;
      for (double& x : xs) x += offset;
      run.Moved(xs, ys);
    };
  };
  const auto holds = [](const std::array<double, 2>& best) { return best[1] < best[0] + 0.02; };
  const auto [at_zero, far_off] = BestProcessorSecondsInTurnUntil(3, holds, moved(0), moved(-2.5e16));
  EXPECT_LT(far_off, at_zero + 0.02) << at_zero << " s at 0";
}

// A point in seven far above or below a field of three rows a million apart, whose vectors cancel its spacing along x
// at its source factor, costs about what the same points at its edge cost: many points are left, so that each ring
// visited all its cells, and each cell worked out its bands and searched its crowded bucket, though no point left lay
// in its band of x (600 x 3, 1.54 s against 0.23 s with the points at the edge, now 0.20 s against 0.16 s). The two
// are timed in turn, the least of up to three runs of each.
TEST(VectorWarp, PointsFarAboveAFieldOfRowsFarApartCostAboutWhatTheSamePointsAtItsEdgeCost) {
  constexpr int kWidth = 600;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> within(-3, 3);
  const Field field(kWidth, 3, [&](int i, int) {
    const double x = within(random) / 30 - i / 0.5;
    return koJXVector2d(x, within(random));
  });
  const double odd[] = {1e300, -1e300, 1e9, -1e9, 2147483648.0, -2147483649.0, 1e30};
  std::vector<double> xs, far_ys, edge_ys;
  for (int n = 0; n < kWidth * 3; ++n) {
    xs.push_back(n % kWidth + within(random));
    far_ys.push_back((n / kWidth + within(random)) * 1e6);
    edge_ys.push_back(n % 7 == 3 ? 2e6 + 0.5 * (n % 5) : far_ys.back());
    if (n % 7 == 3) far_ys.back() = odd[n / 7 % 7];
  }
  const auto moved = [&](const std::vector<double>& ys) {
    return [&] {
      PointRun run;
      run.warp.SetVectors(field.x.data(), field.y.data(), kWidth, 3, 1, kWidth, 1, kWidth, 0, 0, 1, 1e6);
      run.warp.SetWarpFactors(0.5, 0.25);
      run.Moved(xs, ys);
    };
  };
  const auto holds = [](const std::array<double, 2>& best) { return best[1] < 4 * best[0] + 0.02; };
  const auto [at_edge, far_off] = BestProcessorSecondsInTurnUntil(3, holds, moved(edge_ys), moved(far_ys));
  EXPECT_LT(far_off, 4 * at_edge + 0.02) << at_edge << " s with the points at the edge";
}

TEST(VectorWarp, ReportsWhenThePointsFindNoMemory) {
  // Each allocation of the run fails in turn. Every one but those of the tables of the grid's column moments, which
  // only narrow the rings' search, of the planes kept for the rings' windows, which only spare fitting them again, and
  // of the bins that count the points left by x, which only spare searching them, refuses the call before a point is
  // written; without any of these, the points move as with it. So too for a grid of many thousand columns, whose
  // tables take megabytes.
  struct Case {
    int width, height;
    std::vector<double> xs, ys;
  };
  std::mt19937_64 random(9);
  std::uniform_real_distribution<double> small(-0.4, 0.4), along(-3, 9003);
  Case wide{9000, 2, {}, {}};
  for (int n = 0; n < 40; ++n) {
    wide.xs.push_back(along(random));
    wide.ys.push_back(n % 4 == 0 ? -6 + small(random) : n % 4 == 1 ? 7 + small(random) : 0.5 + small(random));
  }
  const Case cases[] = {{4, 4, {1.5, 9}, {0.5, 9}}, wide};
  for (const Case& c : cases) {
    PointRun run;
    Field field(c.width, c.height, [&](int, int) { return koJXVector2d(small(random), small(random)); });
    run.warp.SetVectors(field.x.data(), field.y.data(), c.width, c.height, 1, c.width, 1, c.width, 0, 0, 1, 1);
    const size_t count = c.xs.size();
    std::vector<double> xs = c.xs, ys = c.ys, expected_x(count, -1), expected_y(count, -1);
    ASSERT_EQ(run.warp.TransformPoints(int(count), xs.data(), ys.data(), expected_x.data(), expected_y.data()),
              oxelSuccess);
    int refused = 0, moved = 0;
    for (int index = 0;; ++index) {
      std::vector<double> moved_x(count, -1), moved_y(count, -1);
      const FailingAllocation allocation(index);
      const int result = run.warp.TransformPoints(int(count), xs.data(), ys.data(), moved_x.data(), moved_y.data());
      if (!allocation.HasFailed()) {
        EXPECT_EQ(result, oxelSuccess);
        break;
      }
      if (result == oxelSuccess) {
        ++moved;
        EXPECT_EQ(moved_x, expected_x) << c.width << " x " << c.height << ", allocation " << index;
        EXPECT_EQ(moved_y, expected_y) << c.width << " x " << c.height << ", allocation " << index;
      } else {
        ++refused;
        EXPECT_EQ(ErrorOf(run.warp, result), oxelErrOutOfMemory) << index;
        EXPECT_EQ(moved_x, std::vector<double>(count, -1)) << index;
        EXPECT_EQ(moved_y, std::vector<double>(count, -1)) << index;
      }
    }
    EXPECT_GE(refused, 3) << c.width << " x " << c.height;  // the buckets, the flags and the extrapolation
    EXPECT_EQ(moved, 3) << c.width << " x " << c.height;
  }
}

TEST(VectorWarp, FindsEveryPointOfAGridAtRest) {
  PointRun run;
  Field still(4, 4);
  run.warp.SetVectors(still.x.data(), still.y.data(), 4, 4, 1, 4, 1, 4, 0, 0, 1, 1);
  std::vector<double> xs = {0, 3, 0, 3, 1.5, 2.25}, ys = {0, 0, 3, 3, 1.5, 0.75}, rx(6, -1), ry(6, -1);
  EXPECT_EQ(run.warp.TransformPoints(6, xs.data(), ys.data(), rx.data(), ry.data()), oxelSuccess);
  EXPECT_EQ(rx, xs);
  EXPECT_EQ(ry, ys);
}

}  // namespace
}  // namespace jxtest
