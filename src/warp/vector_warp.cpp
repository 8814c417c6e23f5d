/*
 * Runs a warp that moves an image's pixels by a grid of vectors, choosing for each run between a
 * fast path and a complete one. SetVectors stores the field, Verify refuses settings the run can't
 * take, and DoEffect settles the grid's sizes and calls the chosen path. Both paths are templates
 * instantiated per pixel format and reached through one table, so that table also decides which
 * formats are accepted. CheckRunImages serves Verify and DoEffect alike, so the images and vectors
 * are checked again at the run itself.
 */
#include "jx/warp/vector_warp.h"

#include <cmath>

#include "jx/format/format.h"
#include "jx/processor/kernel_table.h"
#include "jx/processor/run_plan.h"
#include "jx/transform/transform_helper.h"

using namespace kojx;

namespace {

template <class Format>
using Helper = koJXTransformHelper<Format>;
using UByte1 = Helper<koJXFormat1Channel<koJXTransFormatUByte>>;
using UByte4 = Helper<koJXFormat4Channel<koJXTransFormatUByte>>;
using S2_14_1 = Helper<koJXFormat1Channel<koJXTransFormatS2_14>>;
using S2_14_4 = Helper<koJXFormat4Channel<koJXTransFormatS2_14>>;
using Float1 = Helper<koJXFormat1Channel<koJXTransFormatFloat>>;
using Float4 = Helper<koJXFormat4Channel<koJXTransFormatFloat>>;

// False for NaN too, so a NaN offset, spacing or factor never counts as close enough for the fast
// path.
bool IsWithinMillionth(double value) { return std::abs(value) <= 1e-6; }

}  // namespace

/// The two paths of each format.
struct koJXVectorWarp::Paths {
  const _hmwUID* format;
  int (koJXVectorWarp::*fast)(IWGImage*);
  int (koJXVectorWarp::*complete)(IWGImage*, int, double*, double*, double*, double*);
};

// Null when no row has the format: Verify takes that as a refused format, DoEffect as nothing to
// do.
const koJXVectorWarp::Paths* koJXVectorWarp::PathsFor(const _hmwUID& format) {
  // Static, so the row handed back outlives the call.
  static constexpr Paths kPaths[] = {
      {&OXELUID_MONO_RAW_8, &koJXVectorWarp::ProcessRGBOrMonoFast<UByte1>,
       &koJXVectorWarp::ProcessRGBOrMonoComplete<UByte1>},
      {&OXELUID_RGBA_RAW_32, &koJXVectorWarp::ProcessRGBOrMonoFast<UByte4>,
       &koJXVectorWarp::ProcessRGBOrMonoComplete<UByte4>},
      {&OXELUID_MONO_S2_14, &koJXVectorWarp::ProcessRGBOrMonoFast<S2_14_1>,
       &koJXVectorWarp::ProcessRGBOrMonoComplete<S2_14_1>},
      {&OXELUID_RGBA_S2_14, &koJXVectorWarp::ProcessRGBOrMonoFast<S2_14_4>,
       &koJXVectorWarp::ProcessRGBOrMonoComplete<S2_14_4>},
      {&OXELUID_MONO_FLOAT, &koJXVectorWarp::ProcessRGBOrMonoFast<Float1>,
       &koJXVectorWarp::ProcessRGBOrMonoComplete<Float1>},
      {&OXELUID_RGBA_FLOAT, &koJXVectorWarp::ProcessRGBOrMonoFast<Float4>,
       &koJXVectorWarp::ProcessRGBOrMonoComplete<Float4>},
  };
  return FindKernel(kPaths, format);
}

namespace {

/// The format of the inside fraction that goes with an image format.
const _hmwUID& InsideFractionFormat(const _hmwUID& format) {
  // One channel with the image's own component type: RGBA S2_14 goes with mono S2_14.
  if (format == OXELUID_MONO_RAW_8 || format == OXELUID_RGBA_RAW_32) return OXELUID_MONO_RAW_8;
  if (format == OXELUID_MONO_S2_14 || format == OXELUID_RGBA_S2_14) return OXELUID_MONO_S2_14;
  if (format == OXELUID_MONO_FLOAT || format == OXELUID_RGBA_FLOAT) return OXELUID_MONO_FLOAT;
  return OXELUID_NULL;
}

}  // namespace

koJXVectorWarp::koJXVectorWarp() { SetInterpolationType(koJXInterpolationBilinear); }

// Keeps the pointers, not copies, so both arrays must outlive the run. Nothing is checked here;
// pitches and grid sizes may be kNaturalSize, which DoEffect resolves.
void koJXVectorWarp::SetVectors(const double* vecX, const double* vecY, int width, int height, int xStep, int xPitch,
                                int yStep, int yPitch, double offsetX, double offsetY, double spacingX,
                                double spacingY) {
  m_pdfVecX = vecX;
  m_pdfVecY = vecY;
  m_iGridWidth = width;
  m_iGridHeight = height;
  m_iVecXStep = xStep;
  m_iVecXPitch = xPitch;
  m_iVecYStep = yStep;
  m_iVecYPitch = yPitch;
  m_dfGridOffsetX = offsetX;
  m_dfGridOffsetY = offsetY;
  m_dfGridSpacingX = spacingX;
  m_dfGridSpacingY = spacingY;
}

int koJXVectorWarp::Verify() {
  if (koJXMonadicTransformProc::Verify() != oxelSuccess) return oxelFailure;
  if (!PathsFor(InputFormat())) return Fail(oxelErrFormatRefused);
  // The base has made sure that the output is of the input's format.
  if (const int code = CheckRunImages(); code != oxelErrNone) return Fail(code);
  if (m_dfGridSpacingX == 0.0 || m_dfGridSpacingY == 0.0) return Fail(oxelErrInvalidParameter);
  const koJXInterpolationType type = GetInterpolationType();
  if (type != koJXInterpolationBilinear && type != koJXInterpolationBicubic) return Fail(oxelErrInvalidInterpolation);
  const koJXBbox2l input = BoundsOf(m_pInput);
  // Widened to 64 bits so that large crops or borders can't wrap. Of 100 columns, crops of 10 and
  // 20 leave 70: borders of 40 and 30 just fit, 40 and 31 fail.
  const int64_t usable_width = int64_t{input.size.x} - m_nCropLeft - m_nCropRight;
  const int64_t usable_height = int64_t{input.size.y} - m_nCropTop - m_nCropBottom;
  if (usable_width < int64_t{m_uStaticBorderLeft} + m_uStaticBorderRight ||
      usable_height < int64_t{m_uStaticBorderTop} + m_uStaticBorderBottom) {
    return Fail(oxelErrInvalidBorder);
  }
  return oxelSuccess;
}

// Returns the code instead of calling Fail, which leaves it const and the reporting to its
// callers. The inside fraction is optional, but both vector arrays are required.
int koJXVectorWarp::CheckRunImages() const {
  const _hmwUID output_format = OutputFormat();
  if (m_pInsideFractionImg && FormatOf(m_pInsideFractionImg) != InsideFractionFormat(output_format)) {
    return oxelErrFormatRefused;
  }
  // The fraction image may be larger than the output, but must cover all of it.
  if (m_pInsideFractionImg && !BoundsOf(m_pInsideFractionImg).Contains(BoundsOf(m_pOutput))) {
    return oxelErrInvalidParameter;
  }
  return m_pdfVecX && m_pdfVecY ? oxelErrNone : oxelErrInvalidParameter;
}

void koJXVectorWarp::ChooseRegions(const koJXBbox2l& output_region, const _hmwUID&, koJXBbox2l& covered_region) {
  // Takes the whole input box whatever the output region, since a vector can point far from its
  // own pixel.
  m_oInputRegion = m_oInputBox;
  covered_region = output_region;
}

int koJXVectorWarp::DoEffect() {
  const Paths* paths = PathsFor(OutputFormat());
  if (!paths) return oxelSuccess;
  if (const int code = CheckRunImages(); code != oxelErrNone) return Fail(code);

  // The natural sizes stand in for the placeholders during the run.
  struct Kept {
    koJXVectorWarp& warp;
    int x_pitch, y_pitch, width, height;
    // Puts the placeholders back on every return, so that a later run with an output of another
    // size resolves them afresh.
    ~Kept() {
      warp.m_iVecXPitch = x_pitch;
      warp.m_iVecYPitch = y_pitch;
      warp.m_iGridWidth = width;
      warp.m_iGridHeight = height;
    }
  } kept = {*this, m_iVecXPitch, m_iVecYPitch, m_iGridWidth, m_iGridHeight};
  const koJXVector2l output = BoundsOf(m_pOutput).size;
  if (m_iVecXPitch == kNaturalSize) m_iVecXPitch = output.x;
  // Also the output's width, since this is the row pitch of the Y components: a 640 x 480 output
  // gives both pitches 640.
  if (m_iVecYPitch == kNaturalSize) m_iVecYPitch = output.x;
  if (m_iGridWidth == kNaturalSize) m_iGridWidth = output.x;
  if (m_iGridHeight == kNaturalSize) m_iGridHeight = output.y;

  IWGImage* source = m_pInputImage;
  const koJXVector2l source_size = BoundsOf(source).size;
  // Compared after the placeholders are replaced, so a natural grid passes only where output and
  // source have the same size.
  const bool one_vector_per_pixel = m_iGridWidth == source_size.x && m_iGridHeight == source_size.y &&
                                    IsWithinMillionth(m_dfGridOffsetX) && IsWithinMillionth(m_dfGridOffsetY) &&
                                    IsWithinMillionth(m_dfGridSpacingX - 1) && IsWithinMillionth(m_dfGridSpacingY - 1);
  // The effect region must also end within the grid, as pixels beyond it have no vector of their
  // own.
  const bool fast = source && (IsWithinMillionth(m_dfTargetWarpFactor) || m_iFastApproximation) &&
                    one_vector_per_pixel && m_oEffectRegion.EndX() <= m_iGridWidth &&
                    m_oEffectRegion.EndY() <= m_iGridHeight;
  return fast ? (this->*paths->fast)(source) : (this->*paths->complete)(source, 0, nullptr, nullptr, nullptr, nullptr);
}
