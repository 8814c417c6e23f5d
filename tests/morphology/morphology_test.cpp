#include "jx/morphology/morphology.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "jx/blend/blend.h"
#include "jx/image/image_tools.h"
#include "jx/processor/fill.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/failing_allocation.h"
#include "support/formats.h"
#include "support/paths.h"
#include "support/process_memory.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// The erosion where it erodes, else the dilation.
std::unique_ptr<koJXMorphologicalImage> ErosionOrDilation(bool erodes) {
  if (erodes) return std::make_unique<koJXErodeImg>();
  return std::make_unique<koJXDilateImg>();
}

/// An effect of binary mode with repeated edges, over a rectangle of radius (1, 1) until told otherwise.
template <class Effect>
struct Morphology : OneInputRun<Effect> {
  explicit Morphology(const Frame& source, koJXMorphologyMode mode = koJXMorphologyBinary,
                      unsigned processing_mode = koJXModeAllChannels)
      : OneInputRun<Effect>(source, processing_mode) {
    this->SetEdgeMode(koJXEdgeModeRepeat);
    this->SetMode(mode);
    Shape(koJXStructuralRectangle, 1, 1, 1);
  }

  void Shape(koJXStructuralType type, int value, float radius_x, float radius_y) {
    this->SetStructuringElement(type, value, radius_x, radius_y, nullptr, 0);
  }
};

/// The entries of each row that are not 0.
std::vector<int> RowWidths(int a, int b) {
  koJXErodeImg erode;
  erode.SetStructuringElement(koJXStructuralEllipse, 1, float(a), float(b), nullptr, 0);
  EXPECT_EQ(erode.BuildStructuringElement(), oxelSuccess);
  std::vector<int> widths;
  const int* entry = erode.GetStructuringElement();
  for (int row = 0; row <= 2 * b; ++row) {
    int width = 0;
    for (int column = 0; column <= 2 * a; ++column) width += *entry++ != 0;
    widths.push_back(width);
  }
  return widths;
}

TEST(Morphology, TheEllipseHasTheRowsOfItsRadii) {
  const struct {
    int a, b;
    std::vector<int> widths;
  } cases[] = {
      {0, 0, {1}},
      {5, 0, {1}},
      {0, 2, {1, 1, 1, 1, 1}},
      {1, 1, {1, 3, 1}},
      {2, 1, {3, 5, 3}},
      {3, 1, {5, 7, 5}},
      {1, 2, {1, 3, 3, 3, 1}},
      {2, 2, {3, 5, 5, 5, 3}},
      {3, 2, {3, 5, 7, 5, 3}},
      {2, 3, {3, 3, 5, 5, 5, 3, 3}},
      {3, 3, {3, 5, 7, 7, 7, 5, 3}},
      {4, 4, {3, 5, 7, 9, 9, 9, 7, 5, 3}},
      {5, 5, {5, 7, 9, 11, 11, 11, 11, 11, 9, 7, 5}},
      {6, 2, {7, 9, 11, 9, 7}},
      {8, 3, {9, 13, 15, 17, 15, 13, 9}},
  };
  for (const auto& c : cases) EXPECT_EQ(RowWidths(c.a, c.b), c.widths) << c.a << ", " << c.b;
}

TEST(Morphology, EachModeTakesItsFormats) {
  const auto binary = [](koJXErodeImg& erode) {
    erode.SetMode(koJXMorphologyBinary);
    erode.SetStructuringElement(koJXStructuralRectangle, 1, 1, 1, nullptr, 0);
  };
  EXPECT_EQ(AcceptedFormats<koJXErodeImg>(binary).size(), 10u);
  EXPECT_EQ(AcceptedFormats<koJXErodeImg>([&](koJXErodeImg& erode) {
              binary(erode);
              erode.SetProcessingMode(koJXModeAlpha);
            }).size(),
            16u);
  EXPECT_EQ(AcceptedFormats<koJXDilateImg>([](koJXDilateImg& dilate) {
              dilate.SetMode(koJXMorphologyGrayScale);
              dilate.SetStructuringElement(koJXStructuralEllipse, 1, 1, 1, nullptr, 0);
            }).size(),
            4u);
  EXPECT_TRUE(AcceptedFormats<koJXErodeImg>().empty());  // no mode
}

TEST(Morphology, VerifyLooksAtShapeModeAndCount) {
  const Frame in(OXELUID_MONO_RAW_8, 4, 4);
  Morphology<koJXErodeImg> erode(in);
  EXPECT_EQ(VerifyError(erode), oxelErrNone);
  erode.SetStructuringElement(koJXStructuralRectangle, 1, 1, 1, nullptr, 1);
  EXPECT_EQ(VerifyError(erode), oxelErrInvalidElementCount);
  erode.SetStructuringElement(koJXStructuralRectangle, 1, 1, 1, nullptr, -1);
  EXPECT_EQ(VerifyError(erode), oxelErrNone);
  erode.Shape(koJXStructuralType(4), 1, 1, 1);
  EXPECT_EQ(VerifyError(erode), oxelErrInvalidElementShape);
  // Custom, but no array.
  erode.Shape(koJXStructuralCustom, 1, 1, 1);
  EXPECT_EQ(VerifyError(erode), oxelErrInvalidElementShape);
  EXPECT_EQ(ExecuteError(erode), oxelErrInvalidElementShape);
  EXPECT_EQ(VerifyError(Morphology<koJXErodeImg>(in, koJXMorphologyMode(0))), oxelErrFormatNotSupported);
  EXPECT_EQ(VerifyError(Morphology<koJXErodeImg>(Frame(OXELUID_RGBA_FLOAT, 4, 4), koJXMorphologyGrayScale)),
            oxelErrFormatNotSupported);
  EXPECT_EQ(VerifyError(Morphology<koJXDilateImg>(Frame(OXELUID_CbYCrYA_24, 4, 4), koJXMorphologyBinary, 0x8)),
            oxelErrNone);
  EXPECT_EQ(VerifyError(Morphology<koJXDilateImg>(Frame(OXELUID_CbYCrYA_24, 4, 4), koJXMorphologyBinary, 0x7)),
            oxelErrFormatNotSupported);
}

/// At radii of 0 the run copies the input, whatever the element and the mask; where it refuses all the same, as the
/// copy refuses a 4:2:2 region or offset that cuts pairs, a call that Verify refuses is refused for Verify's reason,
/// and nothing is written.
TEST(Morphology, ARefusedRunAtARadiusOf0GivesVerifysCode) {
  const Frame mask = Frame::Noise(OXELUID_MONO_RAW_8, 8, 6, 9);
  const struct {
    _hmwUID format;
    koJXBbox2l roi;
    koJXVector2l offset;
    unsigned channels;
    koJXStructuralType shape;
    koJXImageChannel mask_channel;  ///< 0: no mask.
    int code;
  } cases[] = {
      {OXELUID_CbYCrY_16,
       {1, 0, 5, 4},
       {0, 0},
       koJXModeAllChannels,
       koJXStructuralRectangle,
       {},
       oxelErrFormatNotSupported},
      {OXELUID_CbYCrY_10_6, {0, 0, 5, 4}, {1, 0}, koJXModeColor, koJXStructuralEllipse, {}, oxelErrFormatNotSupported},
      {OXELUID_CbYCrYA_24,
       {1, 0, 5, 4},
       {1, 0},
       koJXModeAllChannels,
       koJXStructuralRectangle,
       {},
       oxelErrFormatNotSupported},
      {OXELUID_CbYCrY_16,
       {1, 0, 5, 4},
       {0, 0},
       koJXModeAllChannels,
       koJXStructuralRectangle,
       koJXImageChannelAlpha,
       oxelErrInvalidMaskChannel},
      {OXELUID_CbYCrY_FLOAT,
       {1, 0, 5, 4},
       {0, 0},
       koJXModeAllChannels,
       koJXStructuralRectangle,
       koJXImageChannelMono,
       oxelErrMaskDepthMismatch},
      {OXELUID_CbYCrY_16, {1, 0, 5, 4}, {0, 0}, koJXModeAlpha, koJXStructuralRectangle, {}, oxelWarnPartialChannelMask},
      // Packed 4:4:4:4 runs its parts at a radius of 0 too, and they ask for a shape.
      {OXELUID_CbYCrA_8_4444,
       {0, 0, 8, 6},
       {0, 0},
       koJXModeAllChannels,
       koJXStructuralType(0),
       {},
       oxelErrFormatNotSupported},
  };
  for (const auto& c : cases) {
    for (const bool erodes : {true, false}) {
      SCOPED_TRACE(testing::Message() << FormatName(c.format) << " region at " << c.roi.offset.x << ", offset "
                                      << c.offset.x << ", mask channel " << c.mask_channel
                                      << (erodes ? ", erosion" : ", dilation"));
      const Frame in = Frame::Noise(c.format, 8, 6, 3);
      Frame output = Frame::Noise(c.format, 8, 6, 5);
      const Frame before = output;
      std::unique_ptr<koJXMorphologicalImage> effect = ErosionOrDilation(erodes);
      Connect(*effect, in, output).SetStructuringElement(c.shape, 1, 0, 0, nullptr, 0);
      effect->SetMode(koJXMorphologyBinary);
      effect->SetProcessingMode(c.channels);
      effect->SetROI(c.roi);
      effect->SetOutputOffset(c.offset);
      if (c.mask_channel) effect->SetMask(mask.Bounds(), mask, c.mask_channel);
      EXPECT_EQ(VerifyError(*effect), c.code);
      EXPECT_EQ(ExecuteError(*effect), c.code);
      EXPECT_TRUE(SameBytes(output, before));
    }
  }
}

TEST(Morphology, ErosionAndDilationKeepTheContract) {
  const struct {
    koJXStructuralType shape;
    float radius_x, radius_y;
    koJXMorphologyMode mode;
  } cases[] = {{koJXStructuralRectangle, 2, 1, koJXMorphologyBinary},
               {koJXStructuralEllipse, 2, 3, koJXMorphologyBinary},
               {koJXStructuralEllipse, 1.5f, 1, koJXMorphologyBinary},
               {koJXStructuralRectangle, 1, 2, koJXMorphologyGrayScale}};
  for (const auto& c : cases) {
    const auto set_up = [&](auto& effect) {
      effect.SetStructuringElement(c.shape, 3, c.radius_x, c.radius_y, nullptr, 0);
      effect.SetMode(c.mode);
    };
    // The blend of a fractional radius may differ by a code between its paths; the kernels do not differ.
    const bool whole = c.radius_x == int(c.radius_x);
    const Contract contract{.in_place = true, .paths_agree = whole};
    EXPECT_TRUE(KeepsContract<koJXErodeImg>(set_up, contract)) << c.shape << " " << c.radius_x;
    EXPECT_TRUE(KeepsContract<koJXDilateImg>(set_up, contract)) << c.shape << " " << c.radius_x;
  }
}

// Any one allocation of an erosion or a dilation may fail, on any thread: the run then refuses with nothing written, or
// gives the bytes of an ordinary run. The erosion's bands built their elements, windows and scratch rows as they began,
// and the dilation's bands their scratch rows, after other bands had written.
TEST(Morphology, ARunShortOfMemoryRefusesBeforeItWrites) {
  const struct {
    _hmwUID format;
    koJXMorphologyMode mode;
    koJXStructuralType shape;
    koJXEdgeMode edges;
  } cases[] = {{OXELUID_RGBA_RAW_32, koJXMorphologyBinary, koJXStructuralEllipse, koJXEdgeModeRepeat},
               {OXELUID_RGBA_RAW_32, koJXMorphologyBinary, koJXStructuralRectangle, koJXEdgeModeColor},
               {OXELUID_MONO_RAW_8, koJXMorphologyGrayScale, koJXStructuralRectangle, koJXEdgeModeMirror}};
  for (const auto& c : cases) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(testing::Message() << FormatName(c.format) << ", mode " << c.mode << ", shape " << c.shape
                                      << (in_place ? ", in place" : ""));
      const auto run = [&]<class Effect>(std::type_identity<Effect>, unsigned concurrency,
                                         const FailingExecution& execute) {
        Morphology<Effect> effect(Frame::Noise(c.format, 61, 96), c.mode);
        effect.Shape(c.shape, 3, 1, 3);
        effect.SetEdgeMode(c.edges);
        if (in_place) effect.SetOutputImg(effect.input);
        return RunWritten(effect, concurrency, execute, in_place ? effect.input : effect.output);
      };
      EXPECT_TRUE(RefusesEachAllocationBeforeItWrites([&](unsigned concurrency, const FailingExecution& execute) {
        return run(std::type_identity<koJXErodeImg>(), concurrency, execute);
      })) << "erosion";
      EXPECT_TRUE(RefusesEachAllocationBeforeItWrites([&](unsigned concurrency, const FailingExecution& execute) {
        return run(std::type_identity<koJXDilateImg>(), concurrency, execute);
      })) << "dilation";
    }
  }
}

TEST(Morphology, TheRectangleKernelEqualsTheGeneralOne) {
  // A custom element of ones is the rectangle, run through the general kernel. Rows of whole numbers that follow each
  // other in a band are worked out two at a time from the lines that their windows share, in whichever direction the
  // band goes, up or down through memory (the S2.14 and float frames are stored top line first), but not where the
  // field bits skip every other row. One thread takes the frame as one band, and many cut it into bands of any height.
  // Vertical radii beyond 3 take a column's lines in more than one sweep, and beyond 4 the lines that two rows share.
  for (const auto& [radius, radius_y] : {std::pair{2, 1}, {1, 2}, {3, 3}, {3, 4}, {6, 6}}) {
    std::vector<int> ones((2 * radius + 1) * (2 * radius_y + 1), 1);
    for (const _hmwUID format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}) {
      for (const auto& [fields, threads] : {std::pair{0u, 1u}, {0u, 0u}, {unsigned{koJXModeSkipEvenLines}, 1u}}) {
        for (const Path path : kBothPaths) {
          const Frame in = Frame::Noise(format, 23, 11, 7, NoiseRange::kWide);
          const auto context = [&] {
            return FormatName(format) + " " + std::to_string(radius_y) + " " + std::to_string(fields) + " " +
                   std::to_string(threads);
          };
          Morphology<koJXErodeImg> rectangle(in, koJXMorphologyBinary, koJXModeAllChannels | fields);
          rectangle.Shape(koJXStructuralRectangle, 1, float(radius), float(radius_y));
          rectangle.SetProcessingConcurrency(threads);
          Morphology<koJXErodeImg> custom(in, koJXMorphologyBinary, koJXModeAllChannels | fields);
          custom.SetStructuringElement(ones.data(), radius, radius_y);
          EXPECT_EQ(rectangle.VerifyAndRun(), custom.VerifyAndRun()) << context();
          // The rectangle kernel reads no entry.
          Morphology<koJXDilateImg> wide(in, koJXMorphologyBinary, koJXModeColor | fields);
          wide.Shape(koJXStructuralRectangle, 0, float(radius), float(radius_y));
          wide.SetProcessingConcurrency(threads);
          Morphology<koJXDilateImg> general(in, koJXMorphologyBinary, koJXModeColor | fields);
          general.SetStructuringElement(ones.data(), radius, radius_y);
          EXPECT_EQ(wide.VerifyAndRun(), general.VerifyAndRun()) << context();
          // A mask mixes the rows with the source, every channel taken or not.
          const Frame mask = Frame::Noise(MaskFormatFor(format), 23, 11, 3);
          Morphology<koJXErodeImg> masked(in, koJXMorphologyBinary, koJXModeAllChannels | fields);
          masked.Shape(koJXStructuralRectangle, 1, float(radius), float(radius_y));
          masked.SetProcessingConcurrency(threads);
          Morphology<koJXErodeImg> masked_general(in, koJXMorphologyBinary, koJXModeAllChannels | fields);
          masked_general.SetStructuringElement(ones.data(), radius, radius_y);
          EXPECT_EQ(masked.Through(mask), masked_general.Through(mask)) << context();
          // In place the rectangle reads a bordered copy instead of the input's lines.
          const auto in_place = [&](bool rectangle) {
            Frame frame = in;
            koJXDilateImg dilate;
            Connect(dilate, frame, frame);
            dilate.SetEdgeMode(koJXEdgeModeRepeat);
            dilate.SetMode(koJXMorphologyBinary);
            dilate.SetProcessingMode(koJXModeColor | fields);
            dilate.SetProcessingConcurrency(threads);
            if (rectangle) {
              dilate.SetStructuringElement(koJXStructuralRectangle, 1, float(radius), float(radius_y), nullptr, 0);
            } else {
              dilate.SetStructuringElement(ones.data(), radius, radius_y);
            }
            EXPECT_TRUE(VerifiesAndExecutes(dilate));
            return frame;
          };
          EXPECT_EQ(in_place(true), in_place(false)) << context();
        }
      }
    }
  }
}

TEST(Morphology, TheRectangleOfFloatsKeepsTheFirstOfEqualZeros) {
  // Floats are compared in the order of the window and the first of equal samples stays, so on zeros of both signs
  // the rectangle, down its columns and then along the row, gives the sign of the window's first sample, as the
  // general kernel does in the order of the element. Read in place and apart, on one thread and many, with windows
  // that the row takes in one sweep (3, 5, 7) and in spans.
  std::mt19937 random(38);
  Frame in = Frame::Solid(OXELUID_RGBA_FLOAT, 23, 11, {0, 0, 0, 0});
  in.Paint([&](int, int) {
    const auto zero = [&] { return random() % 2 ? -0.0 : 0.0; };
    return Samples{zero(), zero(), zero(), zero()};
  });
  for (const auto& [radius, radius_y] : {std::pair{1, 1}, {2, 3}, {3, 2}, {6, 1}}) {
    std::vector<int> ones((2 * radius + 1) * (2 * radius_y + 1), 1);
    for (const unsigned threads : {1u, 0u}) {
      for (const Path path : kBothPaths) {
        const auto run = [&](auto effect, bool rectangle, bool in_place) {
          Frame target = in_place ? in : in.Blank();
          Connect(effect, in_place ? target : in, target);
          effect.SetEdgeMode(koJXEdgeModeRepeat);
          effect.SetMode(koJXMorphologyBinary);
          effect.SetProcessingConcurrency(threads);
          if (rectangle) {
            effect.SetStructuringElement(koJXStructuralRectangle, 1, float(radius), float(radius_y), nullptr, 0);
          } else {
            effect.SetStructuringElement(ones.data(), radius, radius_y);
          }
          EXPECT_TRUE(VerifiesAndExecutes(effect));
          return target;
        };
        for (const bool in_place : {false, true}) {
          const auto context = [&] {
            return std::to_string(radius) + " " + std::to_string(radius_y) + " " + std::to_string(threads) + " " +
                   std::to_string(in_place);
          };
          EXPECT_TRUE(SameBytes(run(koJXErodeImg{}, true, in_place), run(koJXErodeImg{}, false, in_place)))
              << context();
          EXPECT_TRUE(SameBytes(run(koJXDilateImg{}, true, in_place), run(koJXDilateImg{}, false, in_place)))
              << context();
        }
      }
    }
  }
}

TEST(Morphology, TheRectangleReadsTheInputAsTheBorderedCopyShowsIt) {
  // Where the output is another image the rectangle reads the input's lines where they lie, and the edge mode's
  // columns and lines beside them; the general kernel reads the bordered copy. On a frame narrower and lower than the
  // window, wrapping and mirroring fold the window more than once.
  const koJXColor edge_color(0.8, 0.1, 0.3, 0.6);
  for (const koJXEdgeMode edge : {koJXEdgeModeColor, koJXEdgeModeWrap, koJXEdgeModeRepeat, koJXEdgeModeMirror}) {
    for (const auto& [size, roi, radius] :
         {std::tuple{koJXVector2l{23, 9}, koJXBbox2l{0, 0, 23, 9}, koJXVector2l{3, 2}},
          {koJXVector2l{23, 9}, koJXBbox2l{4, 2, 13, 5}, koJXVector2l{2, 3}},
          {koJXVector2l{3, 2}, koJXBbox2l{0, 0, 3, 2}, koJXVector2l{5, 4}}}) {
      std::vector<int> ones((2 * radius.x + 1) * (2 * radius.y + 1), 1);
      for (const _hmwUID format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}) {
        const Frame in = Frame::Noise(format, size.x, size.y, 5, NoiseRange::kWide);
        const auto run = [&](auto& effect, bool rectangle) {
          effect.SetEdgeMode(edge);
          effect.SetEdgeColor(edge_color);
          effect.SetROI(roi);
          if (rectangle) {
            effect.Shape(koJXStructuralRectangle, 1, float(radius.x), float(radius.y));
          } else {
            effect.SetStructuringElement(ones.data(), radius.x, radius.y);
          }
          return effect.VerifyAndRun();
        };
        Morphology<koJXErodeImg> erode(in), erode_general(in);
        EXPECT_EQ(run(erode, true), run(erode_general, false)) << FormatName(format) << " " << edge << " " << size.x;
        Morphology<koJXDilateImg> dilate(in, koJXMorphologyBinary, koJXModeColor);
        Morphology<koJXDilateImg> dilate_general(in, koJXMorphologyBinary, koJXModeColor);
        EXPECT_EQ(run(dilate, true), run(dilate_general, false)) << FormatName(format) << " " << edge << " " << size.x;
      }
    }
  }
}

TEST(Morphology, ReadingTheInputWhereItLiesEqualsReadingACopy) {
  // A run in place reads a bordered copy; a run into another image reads the input's lines where they lie, for the
  // rectangle on RGBA and for a stack of runs such as the ellipse. Each edge mode, a region inside the frame, and a
  // frame smaller than the window.
  const koJXColor edge_color(0.3, 0.7, 0.2, 0.9);
  for (const koJXEdgeMode edge : {koJXEdgeModeColor, koJXEdgeModeWrap, koJXEdgeModeRepeat, koJXEdgeModeMirror}) {
    for (const auto& [size, roi, radius] :
         {std::tuple{koJXVector2l{37, 9}, koJXBbox2l{0, 0, 37, 9}, koJXVector2l{3, 2}},
          {koJXVector2l{37, 9}, koJXBbox2l{5, 2, 20, 5}, koJXVector2l{2, 3}},
          {koJXVector2l{3, 2}, koJXBbox2l{0, 0, 3, 2}, koJXVector2l{4, 5}}}) {
      for (const koJXStructuralType shape : {koJXStructuralRectangle, koJXStructuralEllipse}) {
        for (const _hmwUID format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16,
                                     OXELUID_MONO_S2_14, OXELUID_MONO_RAW_8_TD}) {
          const Frame in = Frame::Noise(format, size.x, size.y, 9, NoiseRange::kWide);
          const auto run = [&](auto& effect, Frame& output) {
            effect.SetEdgeMode(edge);
            effect.SetEdgeColor(edge_color);
            effect.SetROI(roi);
            effect.SetStructuringElement(shape, 1, float(radius.x), float(radius.y), nullptr, 0);
            effect.SetMode(koJXMorphologyBinary);
            EXPECT_EQ(effect.Verify(), oxelSuccess);
            EXPECT_EQ(effect.Execute(), oxelSuccess);
            return output;
          };
          // Outside the region the output keeps what it held, which is the input in place.
          Frame apart = in, in_place = in;
          Frame apart_dilated = in, in_place_dilated = in;
          koJXErodeImg erode_apart, erode_in_place;
          koJXDilateImg dilate_apart, dilate_in_place;
          const auto context = [&] {
            return FormatName(format) + " " + std::to_string(edge) + " " + std::to_string(shape);
          };
          EXPECT_EQ(run(Connect(erode_apart, in, apart), apart),
                    run(Connect(erode_in_place, in_place, in_place), in_place))
              << context();
          EXPECT_EQ(run(Connect(dilate_apart, in, apart_dilated), apart_dilated),
                    run(Connect(dilate_in_place, in_place_dilated, in_place_dilated), in_place_dilated))
              << context();
          // Reading the input itself is the run's own affair: to a host the effects still mind no edges.
          EXPECT_EQ(erode_apart.IsOverscanSupportedByDoEffect(), 0) << context();
          EXPECT_EQ(dilate_apart.IsOverscanSupportedByDoEffect(), 0) << context();
        }
      }
    }
  }
}

TEST(Morphology, AnEdgeModeOfNoneRefusesAWindowThatReachesPastTheInput) {
  // Run without Verify, a window of the input's lines has no line or column to show beyond the input's edge: it is
  // refused, as the bordered copy of a run in place is refused. A window inside the input never shows the edge, and
  // runs as with any edge mode.
  for (const koJXEdgeMode edge : {koJXEdgeMode(0), koJXEdgeMode(9)}) {
    for (const auto& [format, shape] : {std::pair{OXELUID_RGBA_RAW_32, koJXStructuralRectangle},
                                        {OXELUID_MONO_RAW_8, koJXStructuralRectangle},
                                        {OXELUID_MONO_RAW_16, koJXStructuralEllipse}}) {
      const Frame in = Frame::Noise(format, 12, 9, 3, NoiseRange::kWide);
      const auto run = [&](auto& effect, koJXEdgeMode mode, const koJXBbox2l& roi) {
        effect.SetEdgeMode(mode);
        effect.SetROI(roi);
        effect.Shape(shape, 1, 2, 1);
        effect.SetOutputOffset(roi.offset);
        return ExecuteError(effect);
      };
      const auto context = [&] { return FormatName(format) + " " + std::to_string(edge); };
      Morphology<koJXErodeImg> erode(in), erode_inside(in), erode_repeated(in);
      Morphology<koJXDilateImg> dilate(in), dilate_inside(in), dilate_repeated(in);
      const Frame blank = erode.output;
      EXPECT_EQ(run(erode, edge, in.Bounds()), oxelErrInvalidEdgeMode) << context();
      EXPECT_EQ(run(dilate, edge, in.Bounds()), oxelErrInvalidEdgeMode) << context();
      EXPECT_TRUE(SameBytes(erode.output, blank)) << context();
      EXPECT_TRUE(SameBytes(dilate.output, blank)) << context();

      const koJXBbox2l inside = {2, 1, 8, 7};
      EXPECT_EQ(run(erode_inside, edge, inside), oxelErrNone) << context();
      EXPECT_EQ(run(erode_repeated, koJXEdgeModeRepeat, inside), oxelErrNone) << context();
      EXPECT_TRUE(SameBytes(erode_inside.output, erode_repeated.output)) << context();
      EXPECT_EQ(run(dilate_inside, edge, inside), oxelErrNone) << context();
      EXPECT_EQ(run(dilate_repeated, koJXEdgeModeRepeat, inside), oxelErrNone) << context();
      EXPECT_TRUE(SameBytes(dilate_inside.output, dilate_repeated.output)) << context();
    }
  }
}

TEST(Morphology, AnEdgeModeOfNoneRefusesAFractionalStepThatReachesPastTheInput) {
  // Below a whole radius of 1 the first pass is a copy, which shows nothing beyond the input's edge: the step would
  // read the copy's own colour there. Run without Verify, such a run is refused as the whole radius of 1 is, and one
  // whose step stays inside the input runs as with any edge mode.
  for (const koJXEdgeMode edge : {koJXEdgeMode(0), koJXEdgeMode(9)}) {
    for (const auto& [format, shape] :
         {std::pair{OXELUID_RGBA_RAW_32, koJXStructuralRectangle}, {OXELUID_MONO_RAW_8, koJXStructuralEllipse}}) {
      for (const koJXVector2f radius : {koJXVector2f{0.5f, 0.5f}, koJXVector2f{0.75f, 0}}) {
        const Frame in = Frame::Noise(format, 12, 9, 3, NoiseRange::kWide);
        const auto run = [&](auto& effect, koJXEdgeMode mode, const koJXBbox2l& roi) {
          effect.SetEdgeMode(mode);
          effect.SetROI(roi);
          effect.Shape(shape, 1, radius.x, radius.y);
          effect.SetOutputOffset(roi.offset);
          return ExecuteError(effect);
        };
        const auto context = [&] {
          return FormatName(format) + " " + std::to_string(edge) + " " + std::to_string(radius.x);
        };
        Morphology<koJXErodeImg> erode(in), erode_inside(in), erode_repeated(in);
        Morphology<koJXDilateImg> dilate(in);
        const Frame blank = erode.output;
        EXPECT_EQ(run(erode, edge, in.Bounds()), oxelErrInvalidEdgeMode) << context();
        EXPECT_EQ(run(dilate, edge, {0, 3, 6, 3}), oxelErrInvalidEdgeMode) << context();
        EXPECT_TRUE(SameBytes(erode.output, blank)) << context();
        EXPECT_TRUE(SameBytes(dilate.output, blank)) << context();

        const koJXBbox2l inside = {2, 1, 8, 7};
        EXPECT_EQ(run(erode_inside, edge, inside), oxelErrNone) << context();
        EXPECT_EQ(run(erode_repeated, koJXEdgeModeRepeat, inside), oxelErrNone) << context();
        EXPECT_TRUE(SameBytes(erode_inside.output, erode_repeated.output)) << context();
      }
    }
  }
}

TEST(Morphology, AFractionalRadiusWhosePassesFindNoKernelLeavesTheOutputAsTheWholeRadiusDoes) {
  // Run without Verify, the kernels pass over a format that is neither RGB nor mono, and the dilation over one without
  // a grey-scale kernel, writing nothing: a radius with a fraction does the same, where its mix would read a pass that
  // wrote nothing.
  for (const auto& [format, mode] : {std::pair{OXELUID_CbYCrY_16, koJXMorphologyBinary},
                                     {OXELUID_MONO_RAW_8_TD, koJXMorphologyGrayScale},
                                     {OXELUID_MONO_FLOAT, koJXMorphologyGrayScale}}) {
    for (const float radius : {1.5f, 2.25f}) {
      const Frame in = Frame::Noise(format, 12, 6, 4);
      Frame output = Frame::Noise(format, 12, 6, 5);
      const Frame before = output;
      koJXDilateImg dilate;
      Connect(dilate, in, output).SetStructuringElement(koJXStructuralRectangle, 1, radius, radius, nullptr, 0);
      dilate.SetMode(mode);
      dilate.SetEdgeMode(koJXEdgeModeRepeat);
      EXPECT_EQ(ExecuteError(dilate), oxelErrNone) << FormatName(format) << " " << radius;
      EXPECT_TRUE(SameBytes(output, before)) << FormatName(format) << " " << radius;
    }
  }
}

TEST(Morphology, AFractionalRadiusOnAFormatThatNoKernelTakesGivesTheDefaultColourBeyondTheInputAsTheWholeRadiiDo) {
  // Run without Verify, the kernels pass over 4:2:2 colour, and the whole radii on either side of a fraction leave the
  // region over the input as it was and give the rest the default colour: so does the fraction, whose passes read
  // their first pass's buffer whole. Below a whole radius of 1 the first pass is a copy, and only the part beyond the
  // input is alike on both sides.
  for (const _hmwUID format : {OXELUID_CbYCrY_16, OXELUID_CbYCrY_FLOAT}) {
    for (const float radius : {1.5f, 0.5f}) {
      for (const bool erodes : {true, false}) {
        const auto context = [&] {
          return FormatName(format) + " " + std::to_string(radius) + " " + (erodes ? "e" : "d");
        };
        const Frame in = Frame::Noise(format, 12, 6, 4);
        const auto run = [&](float at) {
          Frame output = Frame::Noise(format, 12, 6, 5);
          const auto set_up = [&](koJXMorphologicalImage& effect) {
            Connect(effect, in, output).SetStructuringElement(koJXStructuralRectangle, 1, at, at, nullptr, 0);
            effect.SetMode(koJXMorphologyBinary);
            effect.SetEdgeMode(koJXEdgeModeRepeat);
            effect.SetDefaultColor(koJXColor(0.9, 0.5, 0.25, 0.75));
            effect.SetROI({-4, -2, 12, 6});
            EXPECT_EQ(ExecuteError(effect), oxelErrNone) << context() << " at " << at;
          };
          koJXErodeImg erode;
          koJXDilateImg dilate;
          if (erodes) {
            set_up(erode);
          } else {
            set_up(dilate);
          }
          return output;
        };
        const Frame below = run(std::trunc(radius)), fraction = run(radius), above = run(std::trunc(radius) + 1);
        int wrong = 0;
        for (int y = 0; y < 6; ++y) {
          for (int x = 0; x < 12; ++x) {
            const bool over_input = x >= 4 && y >= 2;
            if (over_input && radius < 1) continue;
            wrong += fraction.Pixel(x, y) != below.Pixel(x, y) || fraction.Pixel(x, y) != above.Pixel(x, y);
          }
        }
        EXPECT_EQ(wrong, 0) << context();
      }
    }
  }
}

TEST(Morphology, AnEdgeModeOfNoneRunsAWindowWhoseUnreadLinesLiePastTheInput) {
  // A stack of runs reads only the lines that its longest column reaches: an element of one line, under a radius of 2
  // lines, reads none of the lines above and below it, and at any edge mode gives the bytes of repeated edges where
  // its columns lie inside the input.
  static int one_line[15] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  for (const koJXEdgeMode edge : {koJXEdgeMode(0), koJXEdgeMode(9)}) {
    for (const _hmwUID format : {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16}) {
      const Frame in = Frame::Noise(format, 12, 9, 5, NoiseRange::kWide);
      const auto run = [&](auto& effect, koJXEdgeMode mode) {
        const koJXBbox2l roi = {2, 0, 8, 9};
        effect.SetEdgeMode(mode);
        effect.SetROI(roi);
        effect.SetStructuringElement(one_line, 2, 1);
        effect.SetOutputOffset(roi.offset);
        return ExecuteError(effect);
      };
      const auto context = [&] { return FormatName(format) + " " + std::to_string(edge); };
      Morphology<koJXErodeImg> erode(in), erode_repeated(in);
      Morphology<koJXDilateImg> dilate(in), dilate_repeated(in);
      EXPECT_EQ(run(erode, edge), oxelErrNone) << context();
      EXPECT_EQ(run(erode_repeated, koJXEdgeModeRepeat), oxelErrNone) << context();
      EXPECT_TRUE(SameBytes(erode.output, erode_repeated.output)) << context();
      EXPECT_EQ(run(dilate, edge), oxelErrNone) << context();
      EXPECT_EQ(run(dilate_repeated, koJXEdgeModeRepeat), oxelErrNone) << context();
      EXPECT_TRUE(SameBytes(dilate.output, dilate_repeated.output)) << context();
    }
  }
}

TEST(Morphology, AFractionalRadiusWhosePassesFindNoKernelStillTakesTheInputWhereTheMaskTakesNone) {
  // Where the mask takes none of the effect, the masked copy gives the input, whatever the passes wrote; where it takes
  // all, the output stays as the passes left it.
  for (const auto& [format, mode] : {std::pair{OXELUID_CbYCrY_16, koJXMorphologyBinary},
                                     {OXELUID_MONO_RAW_8_TD, koJXMorphologyGrayScale},
                                     {OXELUID_MONO_FLOAT, koJXMorphologyGrayScale}}) {
    for (const bool takes_all : {false, true}) {
      const Frame in = Frame::Noise(format, 12, 6, 4);
      Frame output = Frame::Noise(format, 12, 6, 5);
      const Frame before = output;
      const double weight = takes_all ? (oxelIsFormatFloat(format) ? 1.0 : 255.0) : 0.0;
      const Frame mask = Frame::Solid(MaskFormatFor(format), 12, 6, {weight});
      koJXDilateImg dilate;
      Connect(dilate, in, output).SetStructuringElement(koJXStructuralRectangle, 1, 1.5f, 1.5f, nullptr, 0);
      dilate.SetMode(mode);
      dilate.SetEdgeMode(koJXEdgeModeRepeat);
      dilate.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
      EXPECT_EQ(ExecuteError(dilate), oxelErrNone) << FormatName(format) << " " << takes_all;
      EXPECT_TRUE(SameBytes(output, takes_all ? before : in)) << FormatName(format) << " " << takes_all;
    }
  }
}

TEST(Morphology, AFractionalRadiusBelowOneWhoseStepFindsNoKernelGivesInPlaceWhatItGivesApart) {
  // In place with a mask, the passes write a copy of the image: where the step of radius 1 finds no kernel and writes
  // nothing, the mix reads that copy as the image's own bytes, as a run apart reads the output.
  for (const auto& [format, mode] : {std::pair{OXELUID_MONO_FLOAT, koJXMorphologyGrayScale},
                                     {OXELUID_MONO_RAW_8_TD, koJXMorphologyGrayScale},
                                     {OXELUID_CbYCrY_16, koJXMorphologyBinary}}) {
    const Frame in = Frame::Noise(format, 40, 30, 4);
    const Frame mask = Frame::Noise(MaskFormatFor(format), 40, 30, 9);
    const auto run = [&](Frame& output, bool in_place) {
      koJXDilateImg dilate;
      Connect(dilate, in_place ? output : in, output)
          .SetStructuringElement(koJXStructuralRectangle, 1, 0.5f, 0.5f, nullptr, 0);
      dilate.SetMode(mode);
      dilate.SetEdgeMode(koJXEdgeModeRepeat);
      dilate.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
      return ExecuteError(dilate);
    };
    Frame apart = in;
    Frame image = in;
    EXPECT_EQ(run(apart, false), oxelErrNone) << FormatName(format);
    EXPECT_EQ(run(image, true), oxelErrNone) << FormatName(format);
    EXPECT_TRUE(SameBytes(image, apart)) << FormatName(format);
  }
}

TEST(Morphology, AFractionalRadiusThatItsMixRefusesWritesNothingAndSaysWhy) {
  // Run without Verify, the blend that mixes the passes fails without a code on a format that the kernels pass over,
  // and the masked copy refuses a mask on an output of another format than the input's: the run is refused with the
  // code that Verify gives the call, before the step fills the part of the region that has no input.
  for (const bool masked : {false, true}) {
    for (const float radius : {0.25f, 1.75f}) {
      const _hmwUID input_format = masked ? OXELUID_RGBA_S2_14 : OXELUID_HLSA_RAW_64;
      const _hmwUID output_format = masked ? OXELUID_ARGB_16BE_QTVIDEO : OXELUID_HLSA_RAW_64;
      const Frame in = Frame::Noise(input_format, 12, 16, 4);
      const Frame mask = Frame::Noise(OXELUID_MONO_RAW_16, 12, 16, 7);
      Frame output = Frame::Noise(output_format, 16, 4, 5);
      const Frame before = output;
      koJXDilateImg verified, dilate;
      for (koJXDilateImg* effect : {&verified, &dilate}) {
        Connect(*effect, in, output).SetStructuringElement(koJXStructuralRectangle, 2, 0.25f, radius, nullptr, 0);
        effect->SetMode(koJXMorphologyGrayScale);
        effect->SetEdgeMode(koJXEdgeModeWrap);
        effect->SetProcessingMode(masked ? 1u : unsigned{koJXModeAllChannels});
        effect->SetProcessingConcurrency(1);
        if (masked) effect->SetMask(mask.Bounds(), mask, koJXImageChannel(15));
      }
      const int code = VerifyError(verified);
      EXPECT_NE(code, oxelErrNone);
      EXPECT_EQ(ExecuteError(dilate), code) << masked << " " << radius;
      EXPECT_TRUE(SameBytes(output, before)) << masked << " " << radius;
    }
  }
}

// A fractional radius on V210, which Verify refuses, made its first pass over a box whose width V210's lines cannot
// take and was refused as short of memory where no memory was short: it is refused with Verify's code, writing nothing.
TEST(Morphology, AFractionalRadiusOnV210GivesVerifysCodeWhereItsPassCannotBeMade) {
  for (const koJXBbox2l roi : {koJXBbox2l(6, 5, 7, 5), koJXBbox2l(1, 0, 3, 16), koJXBbox2l(0, 0, 12, 16)}) {
    for (const koJXVector2f radius : {koJXVector2f(2.75f, 3), koJXVector2f(0.25f, 2.75f), koJXVector2f(1.5f, 0.5f)}) {
      for (const bool erodes : {true, false}) {
        SCOPED_TRACE(testing::Message() << "region " << roi.offset.x << ", " << roi.offset.y << ", " << roi.size.x
                                        << " x " << roi.size.y << ", radii " << radius.x << " x " << radius.y
                                        << (erodes ? ", erosion" : ", dilation"));
        const Frame in = Frame::Noise(OXELUID_CbYCrY_V210, 12, 16, 3);
        Frame output = Frame::Noise(OXELUID_CbYCrY_V210, 12, 16, 5);
        const Frame before = output;
        std::unique_ptr<koJXMorphologicalImage> verified = ErosionOrDilation(erodes),
                                                effect = ErosionOrDilation(erodes);
        for (koJXMorphologicalImage* each : {verified.get(), effect.get()}) {
          Connect(*each, in, output).SetStructuringElement(koJXStructuralRectangle, 1, radius.x, radius.y, nullptr, 0);
          each->SetROI(roi);
        }
        const int code = VerifyError(*verified);
        EXPECT_EQ(code, oxelErrFormatNotSupported);
        EXPECT_EQ(ExecuteError(*effect), code);
        EXPECT_TRUE(SameBytes(output, before));
      }
    }
  }
}

// Every effect at a whole radius on V210, with alpha or without, made the bordered copy of its input in V210, at an odd
// width where the region is odd and the radius even, which V210 cannot take: the call was refused as short of memory
// where no memory was short. It is refused with Verify's code, writing nothing.
TEST(Morphology, AWholeRadiusOnV210GivesVerifysCodeWhereItsBorderedCopyCannotBeMade) {
  const std::function<std::unique_ptr<koJXMorphologicalProc>()> makers[] = {
      [] { return std::make_unique<koJXErodeImg>(); }, [] { return std::make_unique<koJXDilateImg>(); },
      [] { return std::make_unique<koJXOpenImg>(); }, [] { return std::make_unique<koJXCloseImg>(); },
      [] { return std::make_unique<koJXMorphologicalEdge>(); }};
  for (const _hmwUID& format : {OXELUID_CbYCrY_V210, OXELUID_CbYCrYA_V210}) {
    for (const koJXBbox2l roi : {koJXBbox2l(6, 5, 3, 5), koJXBbox2l(0, 0, 12, 16)}) {
      for (const auto& make : makers) {
        const Frame in = Frame::Noise(format, 12, 16, 3);
        Frame output = Frame::Noise(format, 12, 16, 5);
        const Frame before = output;
        std::unique_ptr<koJXMorphologicalProc> verified = make(), effect = make();
        SCOPED_TRACE(testing::Message() << effect->GetActualClassName() << " on " << FormatName(format) << ", region "
                                        << roi.offset.x << ", " << roi.offset.y << ", " << roi.size.x << " x "
                                        << roi.size.y);
        for (koJXMorphologicalProc* each : {verified.get(), effect.get()}) {
          Connect(*each, in, output).SetStructuringElement(koJXStructuralRectangle, 1, 2, 1, nullptr, 0);
          each->SetROI(roi);
        }
        const int code = VerifyError(*verified);
        EXPECT_EQ(code, oxelErrFormatNotSupported);
        EXPECT_EQ(ExecuteError(*effect), code);
        EXPECT_TRUE(SameBytes(output, before));
      }
    }
  }
}

// A composed effect runs its stages without its mask, and Verify looks at no neighbourhood: where a stage's does not
// fit the frame, the call was refused as short of memory, though Verify refuses it for an output that is its own mask,
// or for a format that the edge's difference does not take. It is refused with Verify's code, writing nothing.
TEST(Morphology, AComposedEffectWhoseStageDoesNotFitGivesVerifysCode) {
  struct Case {
    std::function<std::unique_ptr<koJXMorphologicalProc>()> make;
    _hmwUID format;
    bool masks_itself;
    int value;
    koJXVector2f radius;
  };
  const Case cases[] = {
      {[] { return std::make_unique<koJXCloseImg>(); }, OXELUID_MONO_RAW_8, true, 30, {0x1p28f, 0.5f}},
      {[] { return std::make_unique<koJXOpenImg>(); }, OXELUID_MONO_RAW_16, true, 3, {0x1p23f, 2}},
      {[] { return std::make_unique<koJXMorphologicalEdge>(); }, OXELUID_MONO_RAW_8, false, -20, {8388608, 1.25f}},
      {[] { return std::make_unique<koJXMorphologicalEdge>(); }, OXELUID_MONO_RAW_16, true, 4, {3, 0x1p23f}},
      {[] { return std::make_unique<koJXMorphologicalEdge>(); }, OXELUID_RGBA_RAW_64, false, 5, {0x1p23f, 1}},
  };
  for (const Case& c : cases) {
    Frame image = Frame::Noise(c.format, 7, 5, 3);
    const Frame in = image;
    const Frame before = image;
    std::unique_ptr<koJXMorphologicalProc> verified = c.make(), effect = c.make();
    SCOPED_TRACE(testing::Message() << effect->GetActualClassName() << " on " << FormatName(c.format) << " at "
                                    << c.radius.x << " x " << c.radius.y);
    for (koJXMorphologicalProc* each : {verified.get(), effect.get()}) {
      if (c.masks_itself) {
        const bool mono = c.format == OXELUID_MONO_RAW_8 || c.format == OXELUID_MONO_RAW_16;
        Connect(*each, image, image)
            .SetMask(image.Bounds(), image, mono ? koJXImageChannelMono : koJXImageChannelAlpha);
      } else {
        Connect(*each, in, image);
      }
      each->SetStructuringElement(koJXStructuralEllipse, c.value, c.radius.x, c.radius.y, nullptr, 0);
      each->SetMode(koJXMorphologyGrayScale);
      each->SetEdgeMode(koJXEdgeModeRepeat);
      if (auto* chain = dynamic_cast<kojx::MorphologicalChain*>(each)) chain->SetIterations(2);
    }
    const int code = VerifyError(*verified);
    EXPECT_EQ(code, c.masks_itself ? oxelErrOutputIsMask : oxelErrFormatNotSupported);
    EXPECT_EQ(ExecuteError(*effect), code);
    EXPECT_TRUE(SameBytes(image, before));
  }
}

TEST(Morphology, RunsWhoseKernelsPassOverTheFormatReadNoMemoryThatNothingWrote) {
  // Run without Verify over a format that no kernel takes: below a radius of 1 the first pass copies a grown region
  // that cuts a 4:2:2 pair, and the morphological edge's dilation leaves its image unwritten. Each run gives the same
  // bytes whatever an image of the buffers' sizes left in memory when it was freed.
  const auto leave = [](const _hmwUID& format, const koJXColor& color, std::initializer_list<koJXVector2l> sizes) {
    for (const koJXVector2l size : sizes) {
      const iptr<IWGImage> freed = kojx::MakeImage(size.x, size.y, format);
      ASSERT_TRUE(freed);
      ASSERT_EQ(koJXFillImageWithColor(freed, color, koJXModeAllChannels, nullptr, nullptr), oxelResultOk);
    }
  };
  const koJXColor leftovers[] = {koJXColor(0.9, 0.1, 0.3, 0.2), koJXColor(0, 0, 0, 0), koJXColor(1, 1, 1, 1)};
  for (const _hmwUID format : {OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrY_16}) {
    const Frame in = Frame::Noise(format, 28, 16, 3);
    std::optional<Frame> first;
    for (const unsigned concurrency : {1u, 4u}) {
      for (const koJXColor& leftover : leftovers) {
        leave(format, leftover, {{36, 7}, {34, 5}});
        Frame output = Frame::Noise(format, 34, 5, 6);
        koJXErodeImg erode;
        Connect(erode, in, output).SetStructuringElement(koJXStructuralRectangle, 2, 0.75f, 0.75f, nullptr, 0);
        erode.SetMode(koJXMorphologyBinary);
        erode.SetROI({0, 0, 34, 5});
        erode.SetProcessingConcurrency(concurrency);
        EXPECT_EQ(ExecuteError(erode), oxelErrNone) << FormatName(format);
        if (first) {
          EXPECT_TRUE(SameBytes(output, *first)) << FormatName(format) << " after other leftovers, " << concurrency;
        } else {
          first = output;
        }
      }
    }
  }
  // The edge's dilation at a radius of 0 is a copy of the channels that the mode takes.
  for (const auto& [input_format, radius, mode] :
       {std::tuple{OXELUID_CbYCr709A_10_6_4444, 2.0f, unsigned{koJXModeAllChannels}},
        {OXELUID_CbYCr709A_10_6_4444, 0.0f, unsigned{koJXModeAlpha}},
        {OXELUID_RGBA_S2_14, 0.0f, unsigned{koJXModeAlpha}}}) {
    const Frame in = Frame::Noise(input_format, 12, 8, 3);
    std::optional<Frame> first;
    for (const koJXColor& leftover : leftovers) {
      leave(input_format, leftover, {{12, 8}});
      Frame output = Frame::Noise(OXELUID_RGBA_S2_14, 12, 8, 6);
      koJXMorphologicalEdge edge;
      Connect(edge, in, output).SetStructuringElement(koJXStructuralRectangle, 1, radius, radius, nullptr, 0);
      edge.SetMode(koJXMorphologyBinary);
      edge.SetProcessingMode(mode);
      edge.SetROI({6, 2, 10, 8});
      EXPECT_EQ(ExecuteError(edge), oxelErrNone);
      if (first) {
        EXPECT_TRUE(SameBytes(output, *first))
            << "the edge of " << FormatName(input_format) << " at " << radius << " after other leftovers";
      } else {
        first = output;
      }
    }
  }
}

TEST(Morphology, ARadiusChangedAfterPrepareDataIsRefusedWhereTheElementOrTheCopyIsShort) {
  // A host's class that prepares a run and then widens the radius, or sets an element of larger radii, would have the
  // kernels read past the element and the bordered copy made for the radius then: its rows refuse, writing nothing.
  const struct {
    _hmwUID format;
    koJXMorphologyMode mode;
    koJXStructuralType shape;
    bool in_place;
    koJXVector2f later;
    int code;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, koJXMorphologyBinary, koJXStructuralRectangle, true, {3, 3}, oxelErrInputHasNoPixels},
      {OXELUID_RGBA_RAW_32, koJXMorphologyBinary, koJXStructuralRectangle, false, {1, 4}, oxelErrInputHasNoPixels},
      {OXELUID_MONO_RAW_8, koJXMorphologyBinary, koJXStructuralEllipse, false, {3, 2}, oxelErrInputHasNoPixels},
      {OXELUID_MONO_RAW_16, koJXMorphologyGrayScale, koJXStructuralRectangle, true, {2, 1}, oxelErrInputHasNoPixels},
  };
  for (const auto& c : cases) {
    for (const bool erodes : {true, false}) {
      const Frame in = Frame::Noise(c.format, 11, 9, 4);
      Frame output = c.in_place ? in : Frame::Noise(c.format, 11, 9, 5);
      const Frame before = output;
      std::unique_ptr<koJXMorphologicalImage> effect = ErosionOrDilation(erodes);
      Connect(*effect, c.in_place ? output : in, output).SetStructuringElement(c.shape, 1, 1, 1, nullptr, 0);
      effect->SetMode(c.mode);
      effect->SetEdgeMode(koJXEdgeModeRepeat);
      ASSERT_EQ(effect->PrepareData(), oxelSuccess);
      effect->SetStructuringElement(c.shape, 1, c.later.x, c.later.y, nullptr, 0);
      EXPECT_EQ(effect->DoEffect(), oxelFailure) << FormatName(c.format) << " " << erodes;
      EXPECT_EQ(int(effect->GetLastError().GetErrorCode()), c.code) << FormatName(c.format) << " " << erodes;
      EXPECT_EQ(effect->CleanData(), oxelSuccess);
      EXPECT_TRUE(SameBytes(output, before)) << FormatName(c.format) << " " << erodes;
    }
  }

  // A custom array has the entries of the radii that it was set with: wider radii set after it are refused, and the
  // array is left as it was, where a run in grey-scale mode rewrote the marks of entries past its end.
  std::vector<int> element(9, koJXMorphologyOutside);
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 11, 9, 4);
  Morphology<koJXErodeImg> erode(in, koJXMorphologyGrayScale);
  erode.SetStructuringElement(element.data(), 1, 1);
  erode.SetRadius(2, 2);
  EXPECT_EQ(VerifyError(erode), oxelErrInvalidElementShape);
  EXPECT_EQ(ExecuteError(erode), oxelErrInvalidElementShape);
  OneInputRun<koJXCloseImg> close(in);
  close.SetStructuringElement(element.data(), 1, 1);
  close.SetMode(koJXMorphologyGrayScale);
  close.SetIterations(1);
  close.SetRadius(1, 2);
  EXPECT_EQ(VerifyError(close), oxelErrInvalidElementShape);
  EXPECT_EQ(ExecuteError(close), oxelErrInvalidElementShape);
  EXPECT_EQ(element, std::vector<int>(9, koJXMorphologyOutside));
  EXPECT_EQ(erode.output, in.Blank());
  EXPECT_EQ(close.output, in.Blank());
}

TEST(Morphology, ARadiusNarrowedAfterPrepareDataTakesTheShapeOfTheNarrowerRadius) {
  // A host's class that prepares a run and then narrows the radius gets the element of the radius that it runs, as a
  // run that prepared itself at that radius does, and not the first entries of the wider one read at the new stride.
  constexpr int kOutside = koJXMorphologyOutside;
  const struct {
    _hmwUID format;
    koJXMorphologyMode mode;
    koJXStructuralType shape;
    int value;
    bool in_place;
    koJXVector2f first, later;
  } cases[] = {
      {OXELUID_MONO_RAW_8, koJXMorphologyBinary, koJXStructuralEllipse, 1, false, {3, 2}, {2, 1}},
      {OXELUID_MONO_RAW_8, koJXMorphologyBinary, koJXStructuralEllipse, 1, true, {3, 3}, {3, 1}},
      {OXELUID_RGBA_FLOAT, koJXMorphologyBinary, koJXStructuralEllipse, 1, false, {4, 2}, {2, 2}},
      {OXELUID_RGBA_RAW_32, koJXMorphologyGrayScale, koJXStructuralEllipse, 30, false, {3, 3}, {2, 1}},
      {OXELUID_MONO_RAW_16, koJXMorphologyGrayScale, koJXStructuralRectangle, kOutside, true, {2, 2}, {1, 1}},
      {OXELUID_RGBA_RAW_32, koJXMorphologyBinary, koJXStructuralRectangle, 1, false, {3, 2}, {1, 2}},
  };
  for (const auto& c : cases) {
    for (const bool erodes : {true, false}) {
      const auto context = [&] {
        return FormatName(c.format) + " " + std::to_string(c.later.x) + " " + (erodes ? "erode" : "dilate");
      };
      const Frame in = Frame::Noise(c.format, 13, 11, 4, NoiseRange::kWide);
      const auto make = [&] { return ErosionOrDilation(erodes); };
      const auto set_up = [&](koJXMorphologicalImage& effect, Frame& output, koJXVector2f radius) {
        Connect(effect, c.in_place ? output : in, output)
            .SetStructuringElement(c.shape, c.value, radius.x, radius.y, nullptr, 0);
        effect.SetMode(c.mode);
        effect.SetEdgeMode(koJXEdgeModeMirror);
      };
      Frame expected = c.in_place ? in : Frame::Noise(c.format, 13, 11, 5);
      Frame output = expected;
      const std::unique_ptr<koJXMorphologicalImage> plain = make();
      set_up(*plain, expected, c.later);
      ASSERT_EQ(ExecuteError(*plain), oxelErrNone) << context();

      const std::unique_ptr<koJXMorphologicalImage> effect = make();
      set_up(*effect, output, c.first);
      ASSERT_EQ(effect->PrepareData(), oxelSuccess) << context();
      effect->SetRadius(c.later);
      EXPECT_EQ(effect->DoEffect(), oxelSuccess) << context();
      EXPECT_EQ(effect->CleanData(), oxelSuccess) << context();
      EXPECT_TRUE(SameBytes(output, expected)) << context();
    }
  }
}

TEST(Morphology, ABinaryElementTakesTheExtremeOfItsMembers) {
  // The element takes the pixel to the left and the one above, not the centre.
  int element[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  Frame in = Frame::FromRows(OXELUID_MONO_RAW_8, {{9, 9, 9}, {5, 7, 1}, {9, 3, 9}});
  Morphology<koJXErodeImg> erode(in);
  erode.SetStructuringElement(element, 1, 1);
  EXPECT_EQ(erode.VerifyAndRun().Sample(1, 1), 3);
  Morphology<koJXDilateImg> dilate(in);
  dilate.SetStructuringElement(element, 1, 1);
  EXPECT_EQ(dilate.VerifyAndRun().Sample(1, 1), 5);
  // With no members an element gives where the extremes start.
  for (const _hmwUID format : {OXELUID_MONO_RAW_8, OXELUID_MONO_S2_14, OXELUID_MONO_FLOAT}) {
    Morphology<koJXErodeImg> empty(Frame::Noise(format, 40, 3));
    empty.Shape(koJXStructuralEllipse, 0, 1, 1);
    const double start = format == OXELUID_MONO_RAW_8 ? 255 : format == OXELUID_MONO_S2_14 ? 32767 : 1000000;
    EXPECT_EQ(empty.VerifyAndRun(), Frame::Solid(format, 40, 3, {start})) << FormatName(format);
  }
}

TEST(Morphology, AStackOfRunsTakesTheExtremeOfItsMembers) {
  // Elements whose columns are runs centred on the centre line, each column given by how far it reaches above and
  // below: the ellipse and the like, which share the extremes of the lines of each column's height.
  const std::vector<std::vector<int>> stacks = {{1, 2, 2, 2, 1}, {0, -1, 3, 1, -1, 0, 2}, {2}, {0, 0, 0}};
  for (const std::vector<int>& reaches : stacks) {
    const int a = int(reaches.size()) / 2;
    const int b = *std::max_element(reaches.begin(), reaches.end());
    std::vector<int> element;
    for (int j = 0; j <= 2 * b; ++j) {
      for (const int reach : reaches) element.push_back(std::abs(j - b) <= reach);
    }
    for (const _hmwUID format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_RGBA_S2_14, OXELUID_MONO_RAW_8,
                                 OXELUID_MONO_RAW_16, OXELUID_MONO_S2_14, OXELUID_MONO_RAW_8_TD}) {
      const Frame in = Frame::Noise(format, 37, 7, 11, NoiseRange::kWide);
      for (const bool erodes : {true, false}) {
        Frame expected = in;
        expected.Paint([&](int x, int y) {
          const Samples centre = in.Pixel(x, y);
          std::vector<double> extreme(centre.begin(), centre.end());
          for (int j = 0; j <= 2 * b; ++j) {
            for (int k = 0; k <= 2 * a; ++k) {
              if (!element[size_t(j * (2 * a + 1) + k)]) continue;
              const Samples pixel = in.Pixel(std::clamp(x - a + k, 0, 36), std::clamp(y - b + j, 0, 6));
              for (size_t c = 0; c < extreme.size(); ++c) {
                extreme[c] = erodes ? std::min(extreme[c], pixel[c]) : std::max(extreme[c], pixel[c]);
              }
            }
          }
          return Samples(extreme);
        });
        for (const Path path : kBothPaths) {
          const auto run = [&](auto& effect) {
            effect.SetStructuringElement(element.data(), a, b);
            return effect.VerifyAndRun();
          };
          Morphology<koJXErodeImg> erode(in);
          Morphology<koJXDilateImg> dilate(in);
          EXPECT_EQ(erodes ? run(erode) : run(dilate), expected) << FormatName(format) << " " << a << " " << erodes;
        }
      }
    }
  }
}

TEST(Morphology, TheMaskMixesOnce) {
  // The element is the pixel to the left, which holds `result`; the centre holds `source`.
  int left[] = {1, 0, 0};
  const struct {
    _hmwUID format, mask_format;
    double source, result, mask, expected;
  } cases[] = {
      {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, 255, 0, 254, 1},
      {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, 255, 0, 128, 127},
      {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, 255, 0, 1, 254},
      {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, 0, 255, 128, 128},
      {OXELUID_MONO_RAW_16, OXELUID_MONO_RAW_16, 0, 65535, 1, 1},
      {OXELUID_MONO_RAW_16, OXELUID_MONO_RAW_16, 65535, 0, 1, 65534},
      {OXELUID_MONO_RAW_16, OXELUID_MONO_RAW_16, 65535, 0, 32768, 32767},
      {OXELUID_MONO_RAW_16, OXELUID_MONO_RAW_16, 0, 65535, 32768, 32768},
      {OXELUID_MONO_S2_14, OXELUID_MONO_S2_14, 16384, 0, 8192, 8192},
      {OXELUID_MONO_S2_14, OXELUID_MONO_S2_14, 16384, 0, 16385, 0},
      {OXELUID_MONO_S2_14, OXELUID_MONO_S2_14, 16384, 0, -3, 16384},
      {OXELUID_MONO_FLOAT, OXELUID_MONO_FLOAT, 0.5, 0.25, 0.5, 0.375},
  };
  for (const auto& c : cases) {
    for (const bool erodes : {true, false}) {
      // Erosion takes the smaller of the two, so the centre must be left out: it is.
      Morphology<koJXErodeImg> erode(Frame::FromRow(c.format, {c.result, c.source, c.source}));
      Morphology<koJXDilateImg> dilate(Frame::FromRow(c.format, {c.result, c.source, c.source}));
      koJXMorphologicalProc& effect = erodes ? static_cast<koJXMorphologicalProc&>(erode) : dilate;
      effect.SetStructuringElement(left, 1, 0);
      const Frame mask = Frame::Solid(c.mask_format, 3, 1, {c.mask});
      const Frame& out = erodes ? erode.Through(mask) : dilate.Through(mask);
      EXPECT_EQ(out.Sample(1, 0), c.expected) << FormatName(c.format) << " " << c.mask;
    }
  }
}

TEST(Morphology, GrayScaleAddsOrTakesTheEntries) {
  const Frame in = Frame::FromRow(OXELUID_MONO_RAW_8, {20, 5, 40, 50, 250});
  Morphology<koJXErodeImg> erode(in, koJXMorphologyGrayScale);
  erode.Shape(koJXStructuralRectangle, 10, 1, 0);
  EXPECT_EQ(erode.VerifyAndRun().Row(), Samples(0, 0, 0, 30, 40));
  Morphology<koJXDilateImg> dilate(in, koJXMorphologyGrayScale);
  dilate.Shape(koJXStructuralRectangle, 10, 1, 0);
  EXPECT_EQ(dilate.VerifyAndRun().Row(), Samples(30, 50, 60, 255, 255));

  // Outside marks never win, and a run rewrites them.
  std::vector<int> outside(9, koJXMorphologyOutside);
  for (const _hmwUID format : {OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8}) {
    const double full = format == OXELUID_MONO_RAW_8 ? 255 : 65535;
    const Frame noise = Frame::Noise(format, 5, 4);
    Morphology<koJXErodeImg> none(noise, koJXMorphologyGrayScale);
    none.SetStructuringElement(outside.data(), 1, 1);
    EXPECT_EQ(none.VerifyAndRun(), Frame::Solid(format, 5, 4, Samples::Repeated(full, noise.SamplesPerPixel())));
    EXPECT_EQ(outside[4], -65535);
    Morphology<koJXDilateImg> nothing(noise, koJXMorphologyGrayScale);
    nothing.SetStructuringElement(outside.data(), 1, 1);
    EXPECT_EQ(nothing.VerifyAndRun(), Frame(format, 5, 4));
  }

  // Only the alpha changes with the mode 0x8.
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 5);
  Morphology<koJXErodeImg> alpha(rgba, koJXMorphologyGrayScale, koJXModeAlpha);
  const Frame& out = alpha.VerifyAndRun();
  EXPECT_EQ(out.Pixel(2, 2)[0], rgba.Pixel(2, 2)[0]);
  EXPECT_EQ(out.Pixel(2, 2)[2], rgba.Pixel(2, 2)[2]);
}

TEST(Morphology, AFractionalRadiusReadsTheEdgeModeBeyondTheInput) {
  // A white frame eroded by a fraction keeps its white at the border, as the whole radii on either side do, where the
  // edges repeat, wrap or mirror; by the edge colour, its border pixels take the mix of the whole radius with that
  // colour. The part of the region that has no input gets the default colour.
  const Frame in = Frame::Solid(OXELUID_MONO_RAW_8, 6, 4, {255});
  const auto erode = [&](koJXEdgeMode edge, float radius) {
    Frame output = Frame::Solid(OXELUID_MONO_RAW_8, 8, 6, {9});
    koJXErodeImg effect;
    Connect(effect, in, output).SetStructuringElement(koJXStructuralRectangle, 1, radius, radius, nullptr, 0);
    effect.SetMode(koJXMorphologyBinary);
    effect.SetEdgeMode(edge);
    effect.SetEdgeColor(koJXColor(0.2, 0.2, 0.2, 0.2));
    effect.SetDefaultColor(koJXColor(0.5, 0.5, 0.5, 0.5));
    effect.SetROI({-1, -1, 8, 6});
    EXPECT_TRUE(VerifiesAndExecutes(effect)) << edge << " " << radius;
    return output;
  };
  const koJXBbox2l input_in_output = {1, 1, 6, 4};
  for (const koJXEdgeMode edge : {koJXEdgeModeWrap, koJXEdgeModeRepeat, koJXEdgeModeMirror}) {
    for (const float radius : {0.5f, 1.5f}) {
      Frame expected = Frame::Solid(OXELUID_MONO_RAW_8, 8, 6, {128});
      expected.Fill({255}, input_in_output);
      EXPECT_EQ(erode(edge, radius), expected) << edge << " " << radius;
    }
  }
  // The colour is 51: 0.5 mixes the frame, 255, with its erosion of radius 1, 51 at the border; 1.5 mixes the
  // erosions of radius 1 and 2, 51 at the border and 255 and 51 inside.
  for (const auto& [radius, border, middle] : {std::tuple{0.5f, 153.0, 255.0}, {1.5f, 51.0, 153.0}}) {
    Frame expected = Frame::Solid(OXELUID_MONO_RAW_8, 8, 6, {128});
    expected.Fill({border}, input_in_output);
    expected.Fill({middle}, {2, 2, 4, 2});
    EXPECT_EQ(erode(koJXEdgeModeColor, radius), expected) << radius;
  }
}

TEST(Morphology, AFractionalRadiusLiesBetweenTheWholeRadiiOnEitherSide) {
  // At every pixel, a radius with a fraction gives a value between those of its whole part and of that part and one,
  // over random frames, every format and edge mode, regions at the input's edges, past them and inside, and frames
  // smaller than the window. An ellipse of entries in grey-scale mode need not be, so that mode is held to this with
  // entries of 0, and a rectangle of entries further below.
  struct Case {
    _hmwUID format;
    koJXMorphologyMode mode;
    unsigned channels;
  };
  std::vector<Case> cases;
  for (const _hmwUID format :
       {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT, OXELUID_MONO_RAW_8,
        OXELUID_MONO_RAW_8_TD, OXELUID_MONO_RAW_16, OXELUID_MONO_S2_14, OXELUID_MONO_FLOAT}) {
    cases.push_back({format, koJXMorphologyBinary, koJXModeAllChannels});
  }
  for (const _hmwUID format : {OXELUID_CbYCrYA_24, OXELUID_CbYCrY709A_24, OXELUID_CbYCrYA_S2_14,
                               OXELUID_CbYCrY709A_S2_14, OXELUID_CbYCrYA_FLOAT, OXELUID_CbYCrY709A_FLOAT}) {
    cases.push_back({format, koJXMorphologyBinary, koJXModeAlpha});
  }
  for (const _hmwUID format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16}) {
    cases.push_back({format, koJXMorphologyGrayScale, koJXModeAllChannels});
  }
  const koJXColor edge_color(0.7, 0.2, 0.9, 0.4);
  const koJXColor default_color(0.25, 0.5, 0.75, 0.6);
  uint32_t seed = 1;
  for (const Case& c : cases) {
    for (const auto& [size, roi] : {std::pair{koJXVector2l{10, 8}, koJXBbox2l{0, 0, 10, 8}},
                                    {koJXVector2l{10, 8}, koJXBbox2l{0, 2, 7, 6}},
                                    {koJXVector2l{10, 8}, koJXBbox2l{-2, -1, 9, 6}},
                                    {koJXVector2l{10, 8}, koJXBbox2l{3, 2, 4, 3}},
                                    {koJXVector2l{3, 2}, koJXBbox2l{-1, 0, 5, 3}}}) {
      const Frame in = Frame::Noise(c.format, size.x, size.y, ++seed, NoiseRange::kWide);
      for (const koJXEdgeMode edge : {koJXEdgeModeColor, koJXEdgeModeWrap, koJXEdgeModeRepeat, koJXEdgeModeMirror}) {
        for (const koJXStructuralType shape : {koJXStructuralRectangle, koJXStructuralEllipse}) {
          for (const auto& [radius_x, radius_y] : {std::pair{0.5f, 0.5f}, {1.5f, 1.0f}, {2.25f, 0.75f}, {0.0f, 1.5f}}) {
            for (const bool erodes : {true, false}) {
              const auto run = [&](float x, float y) {
                Frame output(c.format, roi.size.x + 2, roi.size.y + 2);
                std::unique_ptr<koJXMorphologicalImage> effect = ErosionOrDilation(erodes);
                Connect(*effect, in, output)
                    .SetStructuringElement(shape, c.mode == koJXMorphologyBinary, x, y, nullptr, 0);
                effect->SetMode(c.mode);
                effect->SetProcessingMode(c.channels);
                effect->SetEdgeMode(edge);
                effect->SetEdgeColor(edge_color);
                effect->SetDefaultColor(default_color);
                effect->SetROI(roi);
                effect->SetOutputOffset({1, 1});
                EXPECT_TRUE(VerifiesAndExecutes(*effect));
                return output;
              };
              const Frame fractional = run(radius_x, radius_y);
              const Frame whole = run(std::trunc(radius_x), std::trunc(radius_y));
              const Frame next = run(std::trunc(radius_x) + 1, std::trunc(radius_y) + 1);
              const auto context = [&] {
                return FormatName(c.format) + " mode " + std::to_string(c.mode) + " edge " + std::to_string(edge) +
                       " shape " + std::to_string(shape) + " radius " + std::to_string(radius_x) + ", " +
                       std::to_string(radius_y) + (erodes ? " erosion" : " dilation") + " region " +
                       std::to_string(roi.offset.x) + ", " + std::to_string(roi.offset.y);
              };
              int outside = 0;
              for (int y = 0; y < fractional.Height() && outside == 0; ++y) {
                for (int x = 0; x < fractional.Width() && outside == 0; ++x) {
                  const Samples value = fractional.Pixel(x, y);
                  const Samples a = whole.Pixel(x, y);
                  const Samples b = next.Pixel(x, y);
                  for (size_t i = 0; i < value.size(); ++i) {
                    if (value[i] < std::min(a[i], b[i]) || value[i] > std::max(a[i], b[i])) {
                      ADD_FAILURE() << context() << ": sample " << i << " of (" << x << ", " << y << ") is " << value[i]
                                    << ", not between " << a[i] << " and " << b[i];
                      ++outside;
                      break;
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

TEST(Morphology, AFractionalRadiusInGrayScaleTakesARectanglesEntriesOnceAndLiesBetweenTheWholeRadii) {
  // Each pixel of a whole radius takes the entries once: so does a fraction, whose step adds none where its first pass
  // added them, and none but its own where that pass is a copy. Beyond the input's edge a colour is shown as it is,
  // where the whole radii add the entries to it: a colour edge is held to this with entries that move a sample away
  // from the colour only.
  uint32_t seed = 40;
  for (const _hmwUID format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16}) {
    for (const int value : {7, 300, -5}) {
      for (const koJXEdgeMode edge : {koJXEdgeModeColor, koJXEdgeModeWrap, koJXEdgeModeRepeat, koJXEdgeModeMirror}) {
        if (edge == koJXEdgeModeColor && value < 0) continue;
        for (const koJXBbox2l& roi : {koJXBbox2l{0, 0, 10, 8}, koJXBbox2l{-2, -1, 9, 6}, koJXBbox2l{3, 2, 4, 3}}) {
          const Frame in = Frame::Noise(format, 10, 8, ++seed, NoiseRange::kWide);
          for (const auto& [radius_x, radius_y] : {std::pair{0.5f, 0.5f}, {1.5f, 1.0f}, {2.25f, 0.75f}, {0.0f, 1.5f}}) {
            for (const bool erodes : {true, false}) {
              const auto run = [&](float x, float y) {
                Frame output(format, roi.size.x, roi.size.y);
                std::unique_ptr<koJXMorphologicalImage> effect = ErosionOrDilation(erodes);
                Connect(*effect, in, output).SetStructuringElement(koJXStructuralRectangle, value, x, y, nullptr, 0);
                effect->SetMode(koJXMorphologyGrayScale);
                effect->SetEdgeMode(edge);
                effect->SetEdgeColor(koJXColor(0.7, 0.2, 0.9, 0.4));
                effect->SetROI(roi);
                EXPECT_TRUE(VerifiesAndExecutes(*effect));
                return output;
              };
              const Frame fractional = run(radius_x, radius_y);
              const Frame whole = run(std::trunc(radius_x), std::trunc(radius_y));
              const Frame next = run(std::trunc(radius_x) + 1, std::trunc(radius_y) + 1);
              int outside = 0;
              for (int y = 0; y < fractional.Height(); ++y) {
                for (int x = 0; x < fractional.Width(); ++x) {
                  const Samples sample = fractional.Pixel(x, y), a = whole.Pixel(x, y), b = next.Pixel(x, y);
                  for (size_t i = 0; i < sample.size(); ++i) {
                    outside += sample[i] < std::min(a[i], b[i]) || sample[i] > std::max(a[i], b[i]);
                  }
                }
              }
              EXPECT_EQ(outside, 0) << FormatName(format) << " value " << value << " edge " << edge << " radius "
                                    << radius_x << ", " << radius_y << (erodes ? " erosion" : " dilation") << " region "
                                    << roi.offset.x << ", " << roi.offset.y;
            }
          }
        }
      }
    }
  }
}

TEST(Morphology, AFractionalRadiusMixesTwoPasses) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 12, 7);
  // 0.5 and 0.5: the mean of the input and its erosion of radius 1, at the border too, where the second pass reads
  // the repeated edge of the first as the erosion reads that of the input.
  Morphology<koJXErodeImg> half(in);
  half.Shape(koJXStructuralRectangle, 1, 0.5f, 0.5f);
  Morphology<koJXErodeImg> whole(in);
  TwoInputRun<koJXBlendImg> blend(in, whole.VerifyAndRun());
  blend.SetAlpha(0.5);
  EXPECT_EQ(half.VerifyAndRun(), blend.VerifyAndRun());

  // 2.5 and 2: a quarter of the second pass, the (3, 3) rectangle, over the (2, 2) one.
  Morphology<koJXDilateImg> mixed(in);
  mixed.Shape(koJXStructuralRectangle, 1, 2.5f, 2);
  Morphology<koJXDilateImg> inner(in);
  inner.Shape(koJXStructuralRectangle, 1, 2, 2);
  Morphology<koJXDilateImg> outer(in);
  outer.Shape(koJXStructuralRectangle, 1, 3, 3);
  TwoInputRun<koJXBlendImg> quarter(inner.VerifyAndRun(), outer.VerifyAndRun());
  quarter.SetAlpha(0.25);
  EXPECT_TRUE(SamePixelsInside({3, 3, 6, 1}, mixed.VerifyAndRun(), quarter.VerifyAndRun()));

  // A host that asks to stop for a moment, while the first pass runs, has the step read only what that pass wrote: the
  // run gives the same bytes whatever an image of the first pass's size left in memory when it was freed.
  for (const koJXStructuralType shape : {koJXStructuralRectangle, koJXStructuralEllipse}) {
    std::optional<Frame> first;
    for (const double leftover : {0.0, 0.5, 1.0}) {
      {
        const iptr<IWGImage> freed = kojx::MakeImage(14, 9, OXELUID_MONO_RAW_8);
        ASSERT_EQ(koJXFillImageWithColor(freed, koJXColor(leftover, leftover, leftover, leftover), koJXModeAllChannels,
                                         nullptr, nullptr),
                  oxelResultOk);
      }
      Frame output = Frame::Noise(OXELUID_MONO_RAW_8, 12, 7, 8);
      koJXErodeImg briefly_stopped;
      Connect(briefly_stopped, in, output).SetStructuringElement(shape, 1, 1.5f, 1, nullptr, 0);
      briefly_stopped.SetMode(koJXMorphologyBinary);
      briefly_stopped.SetEdgeMode(koJXEdgeModeRepeat);
      static int polls;
      polls = 0;
      briefly_stopped.SetInterruptFct([] { return int{++polls == 2}; }, nullptr);
      briefly_stopped.SetProcessingConcurrency(1);
      EXPECT_EQ(ExecuteError(briefly_stopped), oxelErrNone);
      if (first) {
        EXPECT_TRUE(SameBytes(output, *first)) << shape << " after other leftovers";
      } else {
        first = output;
      }
    }
  }

  // In place with a mask, an interrupt after a pass leaves the image as it was, rather than mixing in what the passes
  // did not write.
  Frame image = in;
  Morphology<koJXErodeImg> interrupted(in);
  interrupted.SetInputImg(image);
  interrupted.SetOutputImg(image);
  interrupted.Shape(koJXStructuralRectangle, 1, 1.5f, 1);
  const Frame mask = Frame::Solid(OXELUID_MONO_RAW_8, 12, 7, {200});
  interrupted.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  InterruptOnceStarted(interrupted);
  EXPECT_EQ(ExecuteError(interrupted), oxelErrNone);
  EXPECT_EQ(image, in);

  // The blend takes no MONO_RAW_16_TD: refused before anything is written, also without Verify.
  const Frame words = Frame::Noise(OXELUID_MONO_RAW_16_TD, 12, 7);
  Morphology<koJXErodeImg> unblended(words);
  unblended.Shape(koJXStructuralRectangle, 1, 1.5f, 1);
  EXPECT_EQ(VerifyError(unblended), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(unblended), oxelErrFormatNotSupported);
  EXPECT_EQ(unblended.output, words.Blank());
  unblended.Shape(koJXStructuralRectangle, 1, 2, 1);
  EXPECT_EQ(VerifyError(unblended), oxelErrNone);

  // The passes carry no custom array, so a custom element takes only whole radii.
  std::vector<int> element(9, 1);
  Morphology<koJXErodeImg> custom(in);
  custom.SetStructuringElement(element.data(), 1, 1);
  EXPECT_EQ(VerifyError(custom), oxelErrNone);
  custom.SetRadius(1.5f, 1.0f);
  EXPECT_EQ(VerifyError(custom), oxelErrInvalidElementShape);
  EXPECT_EQ(ExecuteError(custom), oxelErrInvalidElementShape);
  EXPECT_EQ(custom.output, in.Blank());

  // Radii 0 copy.
  Morphology<koJXDilateImg> none(in);
  none.Shape(koJXStructuralType(9), 1, 0, 0);
  EXPECT_EQ(none.Run(), in);
}

/// A host that asks to stop for a moment while the step of a fractional radius or its mix runs, as a function that
/// answers 1 at one poll does: in place with a mask, the step writes a copy of the output, and the mix and the masked
/// copy read that copy whole. They read only what the step wrote, whatever the poll: an image of the output's size
/// freed with other bytes before the run changes nothing.
TEST(Morphology, AFractionalRadiusStoppedForAMomentDuringItsStepReadsOnlyWhatTheStepWrote) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 12, 9, 3);
  const Frame mask = Frame::Noise(OXELUID_MONO_RAW_8, 12, 9, 4);
  static int polls;
  static int stop_at;
  for (stop_at = 1; stop_at <= 24; ++stop_at) {
    std::optional<Frame> first;
    for (const double leftover : {0.0, 0.5, 1.0}) {
      {
        const iptr<IWGImage> freed = kojx::MakeImage(12, 9, OXELUID_MONO_RAW_8);
        ASSERT_EQ(koJXFillImageWithColor(freed, koJXColor(leftover, leftover, leftover, leftover), koJXModeAllChannels,
                                         nullptr, nullptr),
                  oxelResultOk);
      }
      Frame image = in;
      koJXErodeImg eroded;
      eroded.SetInputImg(image);
      eroded.SetOutputImg(image);
      eroded.SetStructuringElement(koJXStructuralRectangle, 1, 1.5f, 1.5f, nullptr, 0);
      eroded.SetMode(koJXMorphologyBinary);
      eroded.SetEdgeMode(koJXEdgeModeRepeat);
      eroded.SetROI(in.Bounds());
      eroded.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
      polls = 0;
      eroded.SetInterruptFct([] { return int{++polls == stop_at}; }, nullptr);
      eroded.SetProcessingConcurrency(1);
      EXPECT_EQ(ExecuteError(eroded), oxelErrNone);
      if (first) {
        EXPECT_TRUE(SameBytes(image, *first)) << "stopped at poll " << stop_at << " after other leftovers";
      } else {
        first = image;
      }
    }
  }
}

TEST(Morphology, WholeRadiiFarApartHaveNoFraction) {
  // Past 2^24 a sum of the two radii in float drops the units of the shorter: 2 and 2^25 read as a fraction of -2, on
  // a format whose passes the blend does not mix refused where 4 and 2^25 run, and elsewhere sent the first pass, at
  // the same whole radii, through the passes again until the stack ran out. Each pair is held to one whose sum is
  // exact; only Verify is asked, as a run of a window so tall reads gigabytes.
  struct Case {
    koJXVector2f radius, exact;
  };
  const Case cases[] = {{{2, 0x1p25f}, {4, 0x1p25f}}, {{0x1p25f, 2}, {0x1p25f, 4}}, {{40, 0x1p30f}, {128, 0x1p30f}}};
  const Frame in(OXELUID_MONO_RAW_16_TD, 6, 1);
  const auto verify_error = [&]<class Effect>(Effect&& effect, koJXVector2f radius) {
    Frame out(OXELUID_MONO_RAW_16_TD, 6, 1);
    Connect(effect, in, out).SetStructuringElement(koJXStructuralRectangle, 1, radius.x, radius.y, nullptr, 0);
    effect.SetMode(koJXMorphologyBinary);
    if constexpr (requires { effect.SetIterations(1); }) effect.SetIterations(1);
    return VerifyError(effect);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.radius.x << " x " << c.radius.y);
    EXPECT_EQ(verify_error(koJXErodeImg(), c.radius), verify_error(koJXErodeImg(), c.exact));
    EXPECT_EQ(verify_error(koJXDilateImg(), c.radius), verify_error(koJXDilateImg(), c.exact));
    EXPECT_EQ(verify_error(koJXOpenImg(), c.radius), verify_error(koJXOpenImg(), c.exact));
  }
}

TEST(Morphology, ARunWithNoPixelsToComputeBuildsNoElementAtAnyRadius) {
  // Over a region beside the input, or an empty one, no row reads the element; a rectangle or an ellipse of 2^24 by 1
  // was built all the same, 400 MB of entries, and at 2^30 by 0 8 GB. Each run gives what it gives at a radius of 1:
  // the default colour beside the input, and nothing over an empty region.
  struct Placement {
    koJXBbox2l roi;
    koJXVector2l offset;
  };
  const Placement placements[] = {{{6, 0, 3, 2}, {6, 0}}, {{0, 0, 0, 2}, {0, 0}}};
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 2);
  const auto run = [&]<class Effect>(Effect&& effect, koJXStructuralType shape, koJXVector2f radius,
                                     const Placement& placement, int64_t* peak) {
    Frame out = Frame::Noise(OXELUID_RGBA_RAW_32, 12, 2, 7);
    Connect(effect, in, out).SetStructuringElement(shape, 1, radius.x, radius.y, nullptr, 0);
    effect.SetMode(koJXMorphologyBinary);
    effect.SetEdgeMode(koJXEdgeModeRepeat);
    effect.SetDefaultColor(koJXColor(0.25f, 0.5f, 0.75f, 1.0f));
    effect.SetROI(placement.roi);
    effect.SetOutputOffset(placement.offset);
    if constexpr (requires { effect.SetIterations(1); }) effect.SetIterations(1);
    static_cast<void>(PeakMemorySinceLastAsked());
    const int64_t before = PeakMemorySinceLastAsked();
    EXPECT_EQ(ExecuteError(effect), oxelErrNone);
    if (peak) *peak = before == 0 ? 0 : PeakMemorySinceLastAsked() - before;
    return out;
  };
  const auto expect_no_element = [&]<class Effect>(const Effect&) {
    for (const koJXStructuralType shape : {koJXStructuralRectangle, koJXStructuralEllipse}) {
      for (const koJXVector2f radius : {koJXVector2f{0x1p24f, 1}, koJXVector2f{1, 0x1p24f}}) {
        for (const Placement& placement : placements) {
          SCOPED_TRACE(testing::Message() << Effect().GetActualClassName() << " shape " << int(shape) << " radius "
                                          << radius.x << " x " << radius.y << " ROI at " << placement.roi.offset.x);
          int64_t peak = 0;
          const Frame far = run(Effect(), shape, radius, placement, &peak);
          EXPECT_TRUE(SameBytes(far, run(Effect(), shape, {1, 1}, placement, nullptr)));
          EXPECT_LT(peak, 32 * 1024) << "kB held";
        }
      }
    }
  };
  expect_no_element(koJXErodeImg());
  expect_no_element(koJXDilateImg());
  expect_no_element(koJXOpenImg());
  expect_no_element(koJXCloseImg());
  expect_no_element(koJXMorphologicalEdge());
}

// Hosts derive their own effects from these classes and build them against the headers of their time, so their size
// is that of the builds that hosts have: what a run keeps for itself lives outside them. A flag added for the run
// grew them by 8 bytes, which an effect that a host built without it lacks.
#if defined(__x86_64__) && defined(__linux__)
TEST(Morphology, TheEffectsKeepTheirSize) {
  EXPECT_EQ(sizeof(koJXMorphologicalProc), 952u);
  EXPECT_EQ(sizeof(koJXErodeImg), 952u);
  EXPECT_EQ(sizeof(koJXDilateImg), 952u);
  EXPECT_EQ(sizeof(kojx::MorphologicalChain), 960u);
  EXPECT_EQ(sizeof(koJXMorphologicalEdge), 952u);
}
#endif

TEST(Morphology, ARunWithNoPixelsToComputeLeavesACallersEarlierArrayAlone) {
  // A caller's array that a shape replaced since is no longer the element: a run over a region beside the input, or
  // an empty one, which builds no shape, rewrote it in grey-scale mode as if it were, and at a wider radius read and
  // wrote past its end.
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 6, 2);
  for (const koJXBbox2l roi : {koJXBbox2l{6, 0, 3, 2}, koJXBbox2l{0, 0, 0, 2}}) {
    for (const bool erodes : {true, false}) {
      SCOPED_TRACE(testing::Message() << (erodes ? "erosion" : "dilation") << " ROI at " << roi.offset.x);
      std::vector<int> array(25, koJXMorphologyOutside);
      std::unique_ptr<koJXMorphologicalImage> effect = ErosionOrDilation(erodes);
      effect->SetStructuringElement(array.data(), 2, 2);
      effect->SetStructuringElement(koJXStructuralRectangle, 1, 2, 2, nullptr, 0);
      effect->SetMode(koJXMorphologyGrayScale);
      effect->SetEdgeMode(koJXEdgeModeRepeat);
      Frame out = Frame::Noise(OXELUID_MONO_RAW_8, 12, 2, 7);
      Connect(*effect, in, out).SetROI(roi);
      EXPECT_EQ(ExecuteError(*effect), oxelErrNone);
      EXPECT_EQ(std::ranges::count(array, koJXMorphologyOutside), 25);
    }
  }
}

/// A frame whose floats hold zeros of both signs and NaN among small values, so that the order in which a window
/// reads its samples shows; whole numbers are noise.
Frame FarFrame(const _hmwUID& format, int width, int height) {
  Frame frame = Frame::Noise(format, width, height, 5);
  if (format != OXELUID_RGBA_FLOAT && format != OXELUID_MONO_FLOAT) return frame;
  const double values[] = {0.0, -0.0, std::nan(""), 0.25, -0.5, 0.0, -0.0, 1.0, -0.0, 0.0, 0.5};
  size_t next = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::vector<double> pixel;
      for (int c = 0; c < frame.SamplesPerPixel(); ++c) pixel.push_back(values[next++ % std::size(values)]);
      frame.SetPixel(x, y, Samples(pixel));
    }
  }
  return frame;
}

/// A run of `Effect` on a 6 x 3 frame at `radius`, with the peak memory that it held in kB, where `peak` is given.
template <class Effect>
Frame FarRun(const _hmwUID& format, koJXMorphologyMode mode, koJXStructuralType shape, int value, koJXEdgeMode edge,
             koJXVector2f radius, int* error = nullptr, int64_t* peak = nullptr) {
  const Frame in = FarFrame(format, 6, 3);
  Frame out = Frame::Noise(format, 6, 3, 9);
  Effect effect;
  Connect(effect, in, out).SetStructuringElement(shape, value, radius.x, radius.y, nullptr, 0);
  effect.SetMode(mode);
  effect.SetEdgeMode(edge);
  effect.SetEdgeColor(koJXColor(-0.0f, 0.25f, 0.5f, 0.75f));
  if constexpr (requires { effect.SetIterations(1); }) effect.SetIterations(1);
  static_cast<void>(PeakMemorySinceLastAsked());
  const int64_t before = PeakMemorySinceLastAsked();
  const int code = ExecuteError(effect);
  if (peak) *peak = before == 0 ? 0 : PeakMemorySinceLastAsked() - before;
  if (error) *error = code;
  return out;
}

TEST(Morphology, AWindowFarPastTheFrameReadsWhatOneJustPastItReads) {
  // Every computed pixel lies in the frame, so a window of a radius of at least the frame's size spans it: wider, it
  // reads only what the edges showed it, at repeated edges or an edge colour first what a window of the frame's size
  // reads first, and wrapped or mirrored the same period of the edges again from the same place. Where the element
  // holds its whole window, or an ellipse holds every row of the frame's width, the run reads the element and the
  // bordered copy of that narrower radius; at 2^20 they took some 200 MB, and the floats' first of equal zeros and
  // NaN show the order of the reads.
  const int width = 6, height = 3;
  const auto near = [](float radius, int extent, koJXEdgeMode edge) {
    const float whole = std::trunc(radius);
    if (whole <= float(extent)) return radius;
    const int period = edge == koJXEdgeModeWrap ? extent : edge == koJXEdgeModeMirror ? 2 * extent : 1;
    return float(extent + int64_t(whole - extent) % period) + (radius - whole);
  };
  struct Case {
    _hmwUID format;
    koJXMorphologyMode mode;
    koJXStructuralType shape;
    int value;
    koJXVector2f radius;
  };
  const float far = 0x1p20f;
  const Case cases[] = {
      {OXELUID_RGBA_RAW_64, koJXMorphologyBinary, koJXStructuralRectangle, 1, {far + 3, 1}},
      {OXELUID_RGBA_RAW_32, koJXMorphologyBinary, koJXStructuralRectangle, 0, {2, far + 1}},
      {OXELUID_RGBA_FLOAT, koJXMorphologyBinary, koJXStructuralRectangle, 1, {far + 5, 2}},
      {OXELUID_RGBA_FLOAT, koJXMorphologyBinary, koJXStructuralRectangle, 1, {1, far + 7}},
      {OXELUID_MONO_FLOAT, koJXMorphologyBinary, koJXStructuralRectangle, 1, {far + 2, 1}},
      {OXELUID_MONO_FLOAT, koJXMorphologyBinary, koJXStructuralEllipse, 1, {0, far + 4}},
      {OXELUID_RGBA_FLOAT, koJXMorphologyBinary, koJXStructuralEllipse, 1, {far + 1, 0}},
      {OXELUID_RGBA_S2_14, koJXMorphologyBinary, koJXStructuralRectangle, 1, {far + 3.5f, 1}},
      {OXELUID_MONO_RAW_8, koJXMorphologyGrayScale, koJXStructuralRectangle, 7, {far + 1, 1}},
      {OXELUID_RGBA_RAW_64, koJXMorphologyGrayScale, koJXStructuralRectangle, -5, {1, far + 2}},
      {OXELUID_MONO_RAW_16, koJXMorphologyBinary, koJXStructuralEllipse, 1, {far + 9, 2}},
      {OXELUID_RGBA_RAW_32, koJXMorphologyBinary, koJXStructuralEllipse, 2, {far + 1, 1}},
      {OXELUID_MONO_RAW_8_TD, koJXMorphologyBinary, koJXStructuralEllipse, 1, {300, 301}},
      // Grey-scale ellipses of no height, their centre beside zeros, and of a fill value of 0, all zeros.
      {OXELUID_MONO_RAW_16, koJXMorphologyGrayScale, koJXStructuralEllipse, 17, {far + 1, 0.5f}},
      {OXELUID_RGBA_RAW_64, koJXMorphologyGrayScale, koJXStructuralEllipse, -9, {far + 4, 0}},
      {OXELUID_RGBA_RAW_32, koJXMorphologyGrayScale, koJXStructuralEllipse, koJXMorphologyOutside, {far, 0}},
      {OXELUID_MONO_RAW_8, koJXMorphologyGrayScale, koJXStructuralEllipse, 0, {5003, 4}},
  };
  for (const Case& c : cases) {
    for (const koJXEdgeMode edge : {koJXEdgeModeColor, koJXEdgeModeRepeat, koJXEdgeModeMirror, koJXEdgeModeWrap}) {
      const koJXVector2f near_radius = {near(c.radius.x, width, edge), near(c.radius.y, height, edge)};
      SCOPED_TRACE(testing::Message() << FormatName(c.format) << " mode " << int(c.mode) << " shape " << int(c.shape)
                                      << " radius " << c.radius.x << " x " << c.radius.y << " edge " << int(edge)
                                      << ", near " << near_radius.x << " x " << near_radius.y);
      const auto expect_same = [&]<class Effect>(const Effect&) {
        int error = 0;
        int64_t peak = 0;
        const Frame far_out = FarRun<Effect>(c.format, c.mode, c.shape, c.value, edge, c.radius, &error, &peak);
        EXPECT_EQ(error, oxelErrNone);
        // A binary ellipse that holds its whole window reads what the rectangle does; one of no width or height, and a
        // grey-scale one, is itself.
        const bool holds_window =
            c.shape == koJXStructuralEllipse && c.mode == koJXMorphologyBinary && c.radius.x != 0 && c.radius.y != 0;
        const koJXStructuralType near_shape = holds_window ? koJXStructuralRectangle : c.shape;
        EXPECT_TRUE(SameBytes(far_out, FarRun<Effect>(c.format, c.mode, near_shape, c.value, edge, near_radius)));
        EXPECT_LT(peak, 32 * 1024) << "kB held";
      };
      expect_same(koJXErodeImg());
      expect_same(koJXDilateImg());
    }
  }
  // The stages of a composed effect each read their own frame.
  int error = 0;
  int64_t peak = 0;
  const Frame opened = FarRun<koJXOpenImg>(OXELUID_RGBA_RAW_32, koJXMorphologyBinary, koJXStructuralRectangle, 1,
                                           koJXEdgeModeMirror, {far + 1, 1}, &error, &peak);
  EXPECT_EQ(error, oxelErrNone);
  EXPECT_LT(peak, 32 * 1024) << "kB held";
  EXPECT_TRUE(
      SameBytes(opened, FarRun<koJXOpenImg>(OXELUID_RGBA_RAW_32, koJXMorphologyBinary, koJXStructuralRectangle, 1,
                                            koJXEdgeModeMirror, {near(far + 1, width, koJXEdgeModeMirror), 1})));
}

TEST(Morphology, AWindowPastTheFrameMeetsFloatZerosInTheOrderOfTheWholeWindow) {
  // Of equal zeros, the extreme of floats keeps the first that the element meets, row by row from its lowest line:
  // wrapped or mirrored, a window narrowed to the frame's size must begin at the same place of the edges' period as
  // the whole one. A caller's array is read as it stands, at its whole radii, so an array of every position is the
  // whole rectangle. Mono, whose kernel reads the element in its order; zeros of both signs among samples of one sign
  // away from 0, so that every extreme is a zero.
  const int width = 6, height = 3;
  std::mt19937 random(11);
  for (const bool erodes : {true, false}) {
    Frame in(OXELUID_MONO_FLOAT, width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int pick = int(random() % 4);
        *in.At<float>(x, y) = pick == 0 ? -0.0f : pick == 1 ? 0.0f : (erodes ? 1.0f : -1.0f) * float(pick);
      }
    }
    for (const koJXEdgeMode edge : {koJXEdgeModeColor, koJXEdgeModeRepeat, koJXEdgeModeMirror, koJXEdgeModeWrap}) {
      for (const koJXVector2l radius :
           {koJXVector2l{7, 0}, koJXVector2l{8, 1}, koJXVector2l{9, 2}, koJXVector2l{11, 4}, koJXVector2l{14, 5},
            koJXVector2l{17, 7}, koJXVector2l{2, 8}, koJXVector2l{0, 10}}) {
        SCOPED_TRACE(testing::Message() << (erodes ? "erosion" : "dilation") << " edge " << int(edge) << " radius "
                                        << radius.x << " x " << radius.y);
        std::vector<int> every_position(size_t((2 * radius.x + 1) * (2 * radius.y + 1)), 1);
        const auto run = [&](bool shape) {
          std::unique_ptr<koJXMorphologicalImage> effect = ErosionOrDilation(erodes);
          if (shape) {
            effect->SetStructuringElement(koJXStructuralRectangle, 1, float(radius.x), float(radius.y), nullptr, 0);
          } else {
            effect->SetStructuringElement(every_position.data(), radius.x, radius.y);
          }
          effect->SetMode(koJXMorphologyBinary);
          effect->SetEdgeMode(edge);
          effect->SetEdgeColor(koJXColor());
          Frame out = in.Blank();
          Connect(*effect, in, out);
          EXPECT_EQ(ExecuteError(*effect), oxelErrNone);
          return out;
        };
        EXPECT_TRUE(SameBytes(run(true), run(false)));
      }
    }
  }
}

TEST(Morphology, AnEllipseBuiltAsTheRectangleReadsWhatItsWholeTraceReads) {
  // In binary mode of whole numbers, an ellipse past the frame whose shortest row spans the frame's width on each side
  // of its centre, or whose radii reach twice the frame's size and one more, is built as the rectangle of the radius
  // bounded by the frame. A caller's array is read as it stands, at its whole radii: the ellipse's own trace handed in
  // as one is what the ellipse must read. The radii straddle the shortest row that reaches the width, and include
  // ellipses past the frame whose short rows it reads.
  const int width = 6, height = 3;
  std::vector<koJXVector2l> radii = {{14, 8}, {15, 9}, {30, 20}, {14, 40}, {7, 2}, {9, 4}, {2, 5}, {3, 7}, {13, 7}};
  for (const int b : {1, 2, 3, 4, 6, 9}) {
    int a = width;
    while (RowWidths(a, b).front() < 2 * width + 1) ++a;
    radii.insert(radii.end(), {{a - 3, b}, {a - 1, b}, {a, b}, {a + 1, b}});
  }
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_16_TD}) {
    const Frame in = Frame::Noise(format, width, height, 5);
    for (const koJXEdgeMode edge : {koJXEdgeModeColor, koJXEdgeModeRepeat, koJXEdgeModeMirror, koJXEdgeModeWrap}) {
      for (const koJXVector2l radius : radii) {
        for (const bool erodes : {true, false}) {
          SCOPED_TRACE(testing::Message() << FormatName(format) << (erodes ? " erosion" : " dilation") << " edge "
                                          << int(edge) << " radius " << radius.x << " x " << radius.y);
          koJXErodeImg traced;
          traced.SetStructuringElement(koJXStructuralEllipse, 3, float(radius.x), float(radius.y), nullptr, 0);
          ASSERT_EQ(traced.BuildStructuringElement(), oxelSuccess);
          std::vector<int> trace(traced.GetStructuringElement(),
                                 traced.GetStructuringElement() + (2 * radius.x + 1) * (2 * radius.y + 1));
          const auto run = [&](bool shape) {
            std::unique_ptr<koJXMorphologicalImage> effect = ErosionOrDilation(erodes);
            if (shape) {
              effect->SetStructuringElement(koJXStructuralEllipse, 3, float(radius.x), float(radius.y), nullptr, 0);
            } else {
              effect->SetStructuringElement(trace.data(), radius.x, radius.y);
            }
            effect->SetMode(koJXMorphologyBinary);
            effect->SetEdgeMode(edge);
            effect->SetEdgeColor(koJXColor(0.25f, 0.5f, 0.75f, 1.0f));
            Frame out = Frame::Noise(format, width, height, 9);
            Connect(*effect, in, out);
            EXPECT_EQ(ExecuteError(*effect), oxelErrNone);
            return out;
          };
          EXPECT_TRUE(SameBytes(run(true), run(false)));
        }
      }
    }
  }
}

TEST(Morphology, AnElementFarPastTheFrameThatDoesNotFitIsRefusedBeforeAnythingIsMade) {
  // Where no narrower radius is known to read the same (ellipses of floats, grey-scale and tall ellipses), an
  // element of more than 16 entries for each pixel of the input and more than 2^22 of them is refused with
  // oxelErrOutOfMemory before the run makes anything, and the output stays as it was: at 2^20 by 3 each ran for
  // seconds with hundreds of megabytes. One of 300 by 3 runs.
  struct Case {
    _hmwUID format;
    koJXMorphologyMode mode;
    koJXStructuralType shape;
    koJXEdgeMode edge;
    koJXVector2f radius;
  };
  const Case cases[] = {
      {OXELUID_RGBA_FLOAT, koJXMorphologyBinary, koJXStructuralEllipse, koJXEdgeModeWrap, {0x1p20f, 3}},
      {OXELUID_MONO_FLOAT, koJXMorphologyBinary, koJXStructuralEllipse, koJXEdgeModeMirror, {3, 0x1p20f + 1}},
      {OXELUID_MONO_RAW_8, koJXMorphologyGrayScale, koJXStructuralEllipse, koJXEdgeModeRepeat, {0x1p20f, 2}},
      {OXELUID_MONO_RAW_16, koJXMorphologyBinary, koJXStructuralEllipse, koJXEdgeModeColor, {2, 0x1p20f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << FormatName(c.format) << " radius " << c.radius.x << " x " << c.radius.y);
    const auto expect_refused = [&]<class Effect>(const Effect&) {
      int error = 0;
      int64_t peak = 0;
      const Frame out = FarRun<Effect>(c.format, c.mode, c.shape, 1, c.edge, c.radius, &error, &peak);
      EXPECT_EQ(error, oxelErrOutOfMemory);
      EXPECT_TRUE(SameBytes(out, Frame::Noise(c.format, 6, 3, 9)));
      EXPECT_LT(peak, 32 * 1024) << "kB held";
      int near_error = 0;
      FarRun<Effect>(c.format, c.mode, c.shape, 1, c.edge, {std::min(c.radius.x, 300.0f), std::min(c.radius.y, 300.0f)},
                     &near_error);
      EXPECT_EQ(near_error, oxelErrNone);
    };
    expect_refused(koJXErodeImg());
    expect_refused(koJXDilateImg());
  }
}

TEST(Morphology, EachEffectRefusesWithTheCodeOfVerify) {
  // Execute checks the formats and the radius before the mask and the region, which Verify checks first; the
  // stages of the opening, the closing and the edge refuse with their own codes, which the call records as Verify's.
  const std::vector<_hmwUID> formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8};
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXErodeImg>(formats);
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXDilateImg>(formats);
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXOpenImg>(formats);
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXCloseImg>(formats);
  ExpectAFilterRefusesWithTheCodeOfVerify<koJXMorphologicalEdge>(formats);
}

}  // namespace
}  // namespace jxtest
