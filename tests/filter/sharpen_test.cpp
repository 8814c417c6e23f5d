#include "jx/filter/sharpen.h"

#include <utility>
#include <vector>

#include "filter/filter_run.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/process_memory.h"
#include "support/processor_time.h"
#include "support/refusal_codes.h"
#include "support/status.h"

namespace jxtest {
namespace {

struct Sharpen : FilterRun<koJXSharpenImg> {
  Sharpen(const Frame& source, float radius_x, float radius_y, float degree = 1,
          koJXSharpenType type = koJXSharpenPlain)
      : FilterRun(source) {
    SetRadius(radius_x, radius_y);
    SetDegree(degree);
    SetType(type);
  }

  std::vector<float> Kernel() {
    EXPECT_EQ(BuildKernel(), oxelSuccess);
    return {GetKernel(), GetKernel() + m_oKernelSize.x * m_oKernelSize.y};
  }
};

TEST(Sharpen, KeepsTheContract) {
  for (const koJXSharpenType type : {koJXSharpenPlain, koJXSharpenEdges}) {
    const auto set_up = [type](koJXSharpenImg& sharpen) {
      sharpen.SetType(type);
      sharpen.SetRadius(1.5f, 1);
    };
    EXPECT_TRUE(KeepsContract<koJXSharpenImg>(set_up, {.in_place = true}));
    EXPECT_EQ(AcceptedFormats<koJXSharpenImg>(set_up).size(), 4u);
  }
}

TEST(Sharpen, TheKernelSumsToOne) {
  const Frame in(OXELUID_MONO_RAW_8, 5, 5);
  EXPECT_EQ(Sharpen(in, 1, 1).Kernel(), std::vector<float>({0, -1, 0, -1, 5, -1, 0, -1, 0}));
  EXPECT_EQ(Sharpen(in, 1, 0, 0.25f).Kernel(), std::vector<float>({-0.25f, 1.5f, -0.25f}));
  EXPECT_EQ(Sharpen(in, 1.5f, 1.5f, 0.5f).Kernel(),
            std::vector<float>({-0.5f, -0.5f, -0.5f, -0.5f, 5, -0.5f, -0.5f, -0.5f, -0.5f}));
  // |i| + |j| <= 2 but the centre weighs -0.5, and the centre 7.
  const std::vector<float> kernel = Sharpen(in, 2, 2, 0.5f).Kernel();
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      const float expected = i == 0 && j == 0 ? 7 : std::abs(i) + std::abs(j) <= 2 ? -0.5f : 0;
      EXPECT_EQ(kernel[(j + 2) * 5 + i + 2], expected) << i << " " << j;
    }
  }
}

TEST(Sharpen, RaisesADotAndLowersItsNeighbours) {
  Frame in = Frame::Solid(OXELUID_MONO_RAW_8, 3, 3, {50});
  in.SetPixel(1, 1, {60});
  Sharpen sharpen(in, 1, 1);
  const Frame& out = sharpen.VerifyAndRun();
  EXPECT_EQ(out.Sample(1, 1), 100);  // 5 * 60 - 4 * 50
  EXPECT_EQ(out.Sample(1, 0), 40);   // 5 * 50 - 60 - 3 * 50
  EXPECT_EQ(out.Sample(0, 0), 50);
}

TEST(Sharpen, FlatImagesStayFlat) {
  for (const koJXSharpenType type : {koJXSharpenPlain, koJXSharpenEdges}) {
    const Frame flat = Frame::Solid(OXELUID_RGBA_RAW_64, 6, 5, {100, 2000, 30000, 65535});
    Sharpen sharpen(flat, 2, 1.5f, 0.7f, type);
    EXPECT_EQ(sharpen.VerifyAndRun(), flat);
  }
}

TEST(Sharpen, ADegreeOfZeroOrASmallRadiusCopiesWithoutVerifying) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 5);
  Sharpen none(in, 2, 2, 0, koJXSharpenType(3));
  EXPECT_EQ(none.Run(), in);
  Sharpen small(in, 0.9f, 0.5f);
  EXPECT_EQ(small.Run(), in);
}

TEST(Sharpen, TheEdgeSharpenWeighsByTheEdges) {
  // The Roberts magnitude is full on both sides of a strong step and 0 elsewhere, so there it is the plain sharpen.
  const Frame step = Frame::FromRows(OXELUID_MONO_RAW_8, std::vector<Samples>(5, Samples(20, 20, 20, 220, 220, 220)));
  Sharpen plain(step, 1, 1);
  Sharpen edges(step, 1, 1, 1, koJXSharpenEdges);
  EXPECT_EQ(edges.VerifyAndRun(), plain.VerifyAndRun());
  EXPECT_NE(plain.output, step);
  // With sensitivity 0 no edge is found, and nothing changes.
  Sharpen blind(step, 1, 1, 1, koJXSharpenEdges);
  blind.SetEdgeSensitivity(0);
  EXPECT_EQ(blind.VerifyAndRun(), step);
}

TEST(Sharpen, ItsStagesTakeItsConcurrency) {
  // The edge map and the convolution under it, and the copy that a degree of 0 makes.
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 64, 48);
  for (const float degree : {1.0f, 0.0f}) {
    Sharpen sharpen(in, 2, 2, degree, koJXSharpenEdges);
    sharpen.SetProcessingConcurrency(1);
    EXPECT_TRUE(RunsOnOneThread([&] { sharpen.VerifyAndRun(); })) << "degree " << degree;
  }
}

// A host that runs PrepareData itself and then widens the radius finds the kernel that PrepareData built refused by the
// routines that read it whole, and by the edge sharpen, with nothing written: they read 81 weights from its 25 and
// succeeded.
// So is one built for a larger radius, whose first weights, read at the smaller size's stride, are no kernel: the
// sharpen ran them and succeeded.
TEST(Sharpen, RoutinesOfAHostsOwnRunRefuseAKernelBuiltForAnotherRadius) {
  for (const koJXSharpenType type : {koJXSharpenPlain, koJXSharpenEdges}) {
    for (const float later : {4.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << type << ", radius 2, then " << later);
      const Frame in = Frame::Noise(OXELUID_RGBA_RAW_64, 30, 20);
      Sharpen sharpen(in, 2, 2, 0.5f, type);
      sharpen.SetOutputImg(sharpen.input);
      ASSERT_EQ(sharpen.PrepareData(), oxelSuccess);
      sharpen.SetRadius(later);
      EXPECT_EQ(ErrorOf(sharpen, sharpen.DoEffect()), oxelErrNoKernel);
      EXPECT_EQ(ErrorOf(sharpen, sharpen.SinglePassConvolve()), oxelErrNoKernel);
      sharpen.CleanData();
      EXPECT_EQ(sharpen.input, in);
    }
  }
}

TEST(Sharpen, VerifiesItsParameters) {
  const Frame in(OXELUID_MONO_RAW_16, 4, 4);
  EXPECT_EQ(VerifyError(Sharpen(in, 1, 1, 1, koJXSharpenType(3))), oxelErrInvalidSharpenType);
  EXPECT_EQ(VerifyError(Sharpen(in, 1, 1, 1.5f)), oxelErrDegreeOutOfRange);
  Sharpen blind(in, 1, 1, 1, koJXSharpenEdges);
  blind.SetEdgeSensitivity(1.5);
  EXPECT_EQ(VerifyError(blind), oxelErrEdgeSensitivityOutOfRange);
  EXPECT_EQ(VerifyError(Sharpen(Frame(OXELUID_RGBA_FLOAT, 4, 4), 1, 1)), oxelErrFormatNotSupported);
  EXPECT_EQ(VerifyError(Sharpen(in, 2e9f, 1)), oxelErrRadiusOutOfRange);
}

// A kernel of radius 2000 on this frame took 5 seconds, and one of 8000 twelve seconds and 6 GB; below the bounds the
// sharpen runs as it did.
TEST(Sharpen, RefusesAKernelFarPastTheFrame) {
  const struct {
    int width, height;
    float radius;
    int code;
  } cases[] = {
      {15, 27, 2000, oxelErrOutOfMemory},  // The work of its taps.
      {1, 1, 8000, oxelErrOutOfMemory},    // Its weights.
      {15, 27, 400, oxelErrNone},
      {1, 1, 1500, oxelErrNone},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    for (const koJXSharpenType type : {koJXSharpenPlain, koJXSharpenEdges}) {
      Sharpen sharpen(Frame::Noise(OXELUID_RGBA_RAW_32, test.width, test.height), test.radius, test.radius, 0.5f, type);
      sharpen.SetEdgeMode(koJXEdgeModeWrap);
      EXPECT_EQ(VerifyError(sharpen), test.code);
      if (test.code == oxelErrNone) continue;
      const double start = ProcessorSeconds();
      EXPECT_EQ(ExecuteError(sharpen), test.code);
      EXPECT_LT(ProcessorSeconds() - start, 0.2);
      EXPECT_EQ(sharpen.output, sharpen.input.Blank());
      EXPECT_EQ(sharpen.GetKernel(), nullptr);
    }
  }
  // Other faults keep their codes, and a large frame takes a radius of a few times its size.
  Sharpen bad_degree(Frame::Noise(OXELUID_MONO_RAW_8, 15, 27), 2000, 2000, 2);
  EXPECT_EQ(VerifyError(bad_degree), oxelErrDegreeOutOfRange);
  EXPECT_EQ(ExecuteError(Sharpen(Frame::Noise(OXELUID_RGBA_FLOAT, 15, 27), 2000, 2000)), oxelErrFormatNotSupported);
  EXPECT_EQ(VerifyError(Sharpen(Frame(OXELUID_MONO_RAW_8, 1000, 600), 1500, 1500)), oxelErrNone);
}

// A kernel of one row far wider than the frame, or of one column far taller, read the input widened by its radius on
// either side: at 2^20 by 0 on a mono frame of 40 x 30, a bordered copy of 63 MB, and about 95 MB in all; at 0 by 2^20,
// a copy of 84 MB, a tap run for each of its 2 million taps and a row pointer for each in every band, 268 MB. A row's
// run now spreads out a row of what it reaches at a time along the row's line, and a column's reads each row of what
// it reaches from one line of floats. Both give the bytes that the bordered copy gives, as a host's own run still reads
// it: every edge mode, with a mask and without, words and bytes, at several lengths and radii. With 3 threads each
// holds about 32 MB, nearly all the kernel and where its taps read.
TEST(Sharpen, AKernelOfOneLineFarPastTheFrameReadsOnlyWhatItReaches) {
  for (const bool column : {false, true}) {
    const auto frame = [column](const _hmwUID& format, int length, int across, uint32_t seed) {
      return column ? Frame::Noise(format, across, length, seed) : Frame::Noise(format, length, across, seed);
    };
    // The radii of a kernel of one line.
    const auto along = [column](float radius) { return column ? std::pair(0.0f, radius) : std::pair(radius, 0.0f); };
    for (const _hmwUID& format : {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16}) {
      for (const auto& [length, radius] : {std::pair{1, 300.0f}, std::pair{7, 250.5f}, std::pair{40, 2000.0f}}) {
        const Frame in = frame(format, length, 5, uint32_t(length));
        const Frame mask = frame(format, length, 5, 3);
        for (const koJXEdgeMode mode : {koJXEdgeModeColor, koJXEdgeModeWrap, koJXEdgeModeRepeat, koJXEdgeModeMirror}) {
          for (const bool masked : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (column ? "column, " : "row, ") << FormatName(format) << " " << length << " long, radius "
                         << radius << ", mode " << mode << (masked ? ", masked" : ""));
            const auto [radius_x, radius_y] = along(radius);
            Sharpen own(in, radius_x, radius_y, 0.25f), hosts(in, radius_x, radius_y, 0.25f);
            for (Sharpen* sharpen : {&own, &hosts}) {
              sharpen->SetEdgeMode(mode);
              sharpen->SetEdgeColor(koJXColor(0.2f, 0.4f, 0.6f, 0.8f));
              if (masked) sharpen->UseMask(mask);
            }
            EXPECT_TRUE(SameBytes(own.Run(), hosts.RunRoutine(&koJXSharpenImg::DoEffect)));
          }
        }
      }
    }
    SCOPED_TRACE(column ? "column" : "row");
    const auto [radius_x, radius_y] = along(1 << 20);
    Sharpen far(Frame::Noise(OXELUID_MONO_RAW_8, 40, 30), radius_x, radius_y);
    far.SetProcessingConcurrency(3);
    static_cast<void>(PeakMemorySinceLastAsked());
    const int64_t before = PeakMemorySinceLastAsked();
    far.Run();
    if (before > 0) {
      EXPECT_LT(PeakMemorySinceLastAsked() - before, 48 * 1024) << "kB held";
    }
  }
}

/// At a degree of 0 the sharpening copies its input, on any format: where its Verify refuses a 4:2:2 placement for
/// cutting pairs, the copy is refused with that code and writes nothing.
TEST(Sharpen, ACopyAtADegreeOf0RefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const struct {
    koJXBbox2l roi;
    koJXVector2l output_offset;
    koJXBbox2l mask_box;
  } placements[] = {
      {{1, 0, 8, 2}, {0, 0}, {0, 0, 12, 2}},
      {{0, 0, 8, 2}, {1, 0}, {0, 0, 12, 2}},
      {{0, 0, 7, 2}, {0, 0}, {0, 0, 12, 2}},
      {{0, 0, 8, 2}, {0, 0}, {1, 0, 12, 2}},
  };
  for (const auto& placement : placements) {
    SCOPED_TRACE(testing::Message() << "placement " << &placement - placements);
    FilterRun<koJXSharpenImg> run(Frame::Noise(OXELUID_CbYCrY_16, 12, 2));
    run.SetDegree(0);
    run.SetROI(placement.roi);
    run.SetOutputOffset(placement.output_offset);
    run.SetMask(placement.mask_box, nullptr, koJXImageChannelMono);
    EXPECT_EQ(VerifyError(run), oxelErrInvalidYCCRegion);
    EXPECT_EQ(ExecuteError(run), oxelErrInvalidYCCRegion);
    EXPECT_EQ(run.output, run.output.Blank());
  }
}

TEST(Sharpen, RefusesWithTheCodeOfVerify) {
  // A radius below 0 is the copy's, which refuses the mask and the region as it finds them; the run checks the
  // formats first. A radius of 1 has no kernel.
  for (const koJXSharpenType type : {koJXSharpenPlain, koJXSharpenEdges}) {
    ExpectAFilterRefusesWithTheCodeOfVerify<koJXSharpenImg>(
        {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16}, [type](koJXSharpenImg& sharpen) { sharpen.SetType(type); }, 2);
  }
}

}  // namespace
}  // namespace jxtest
