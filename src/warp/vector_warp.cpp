#include "jx/warp/vector_warp.h"

#include "jx/base/uid_list.h"
#include "jx/format/format.h"
#include "jx/processor/run_plan.h"

using namespace kojx;

namespace {

constexpr const _hmwUID* kFormats[] = {
    &OXELUID_MONO_RAW_8, &OXELUID_RGBA_RAW_32, &OXELUID_MONO_S2_14,
    &OXELUID_RGBA_S2_14, &OXELUID_MONO_FLOAT,  &OXELUID_RGBA_FLOAT,
};

/// The format of the inside fraction that goes with an image format.
const _hmwUID& InsideFractionFormat(const _hmwUID& format) {
  if (format == OXELUID_MONO_RAW_8 || format == OXELUID_RGBA_RAW_32) return OXELUID_MONO_RAW_8;
  if (format == OXELUID_MONO_S2_14 || format == OXELUID_RGBA_S2_14) return OXELUID_MONO_S2_14;
  if (format == OXELUID_MONO_FLOAT || format == OXELUID_RGBA_FLOAT) return OXELUID_MONO_FLOAT;
  return OXELUID_NULL;
}

}  // namespace

koJXVectorWarp::koJXVectorWarp() { SetInterpolationType(koJXInterpolationBilinear); }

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
  const _hmwUID input_format = InputFormat();
  if (!Lists(kFormats, input_format)) return Fail(oxelErrFormatRefused);
  if (m_pInsideFractionImg && FormatOf(m_pInsideFractionImg) != InsideFractionFormat(input_format)) {
    return Fail(oxelErrFormatRefused);
  }
  if (!m_pdfVecX || !m_pdfVecY) return Fail(oxelErrInvalidParameter);
  if (m_dfGridSpacingX == 0.0 || m_dfGridSpacingY == 0.0) return Fail(oxelErrInvalidParameter);
  if (m_pInsideFractionImg && !BoundsOf(m_pInsideFractionImg).Contains(BoundsOf(m_pOutput))) {
    return Fail(oxelErrInvalidParameter);
  }
  const koJXInterpolationType type = GetInterpolationType();
  if (type != koJXInterpolationBilinear && type != koJXInterpolationBicubic) return Fail(oxelErrInvalidInterpolation);
  const koJXBbox2l input = BoundsOf(m_pInput);
  const int64_t usable_width = int64_t{input.size.x} - m_nCropLeft - m_nCropRight;
  const int64_t usable_height = int64_t{input.size.y} - m_nCropTop - m_nCropBottom;
  if (usable_width < int64_t{m_uStaticBorderLeft} + m_uStaticBorderRight ||
      usable_height < int64_t{m_uStaticBorderTop} + m_uStaticBorderBottom) {
    return Fail(oxelErrInvalidBorder);
  }
  return oxelSuccess;
}

int koJXVectorWarp::DoEffect() { return Fail(oxelErrFormatNotSupported); }

int koJXVectorWarp::TransformPoints(int count, double*, double*, double*, double*) {
  return count < 1 ? oxelSuccess : Fail(oxelErrOutOfMemory);
}
