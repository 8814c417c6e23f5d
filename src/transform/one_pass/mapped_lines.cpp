// The line transforms that serve any mapping: they map every pixel back.
#include "jx/transform/transform_base.h"
#include "transform/one_pass/footprint.h"
#include "transform/one_pass/line_kernel.h"

using namespace kojx::transform;

namespace {

// Walks along one output row and maps each pixel back into the input. Copies, such as the one
// RunLine takes, advance on their own but share the transform, which must outlive them.
class MappedStepper {
 public:
  MappedStepper(koJXTransformBase& transform, const koJXVector2l& start)
      : transform_(transform), x_(start.x), y_(start.y) {}

  // Maps before it advances, so the first call gives the start pixel itself.
  Point Next() {
    const Point point = MapBack(transform_, x_, y_);
    x_ += 1;
    return point;
  }

 private:
  koJXTransformBase& transform_;
  double x_;
  double y_;
};

}  // namespace

// The result refers to the view, the fill and the mipmap arrays of this object instead of copying
// them, so it must not be kept past the transform or across a call of BuildMipmaps, which replaces
// those arrays.
LineInput koJXTransformBase::GetLineInput() const {
  const Pyramid pyramid = {m_pMipmapLevels.get(), m_pMipmapScales.get(), static_cast<int>(m_nNumMipmapLevels),
                           m_dMipmapFootprintBias, m_dMipmapAreaThreshold};
  // The input box may reach past the image; cutting it to the view's bounds makes everything
  // beyond the image count as fill.
  return {m_oInputView, m_oInputBox & m_oInputView.Bounds(), m_aDefaultPixel, pyramid};
}

void koJXTransformBase::TransformLine(const koJXVector2l& start, int count, void* out) {
  switch (m_eInterpolationType) {
    case koJXInterpolationNearestNeighbor:
      return TransformLineWithNearestNeighborInterpolation(start, count, out);
    case koJXInterpolationBilinear:
      return TransformLineWithBilinearInterpolation(start, count, out);
    case koJXInterpolationBicubic:
      return TransformLineWithBicubicInterpolation(start, count, out);
    case koJXInterpolationBilinearPrefiltered:
      return TransformLineWithBilinearPrefilteredInterpolation(start, count, out);
    // The three summing types share one method, so a difference between them has to be made there.
    case koJXInterpolationPixelSummingBilinear:
    case koJXInterpolationPixelSummingBicubic:
    case koJXInterpolationPixelSumming:
      return TransformLineWithPixelSumming(start, count, out);
    default:
      // Any other type writes nothing to the line.
      return;
  }
}

void koJXTransformBase::TransformLineWithNearestNeighborInterpolation(const koJXVector2l& start, int count, void* out) {
  SampleLine<NearestSampler>(GetLineInput(), MappedStepper(*this, start), count, out);
}

void koJXTransformBase::TransformLineWithBilinearInterpolation(const koJXVector2l& start, int count, void* out) {
  SampleLine<BilinearSampler>(GetLineInput(), MappedStepper(*this, start), count, out);
}

void koJXTransformBase::TransformLineWithBicubicInterpolation(const koJXVector2l& start, int count, void* out) {
  SampleLine<BicubicSampler>(GetLineInput(), MappedStepper(*this, start), count, out);
}

void koJXTransformBase::TransformLineWithBilinearPrefilteredInterpolation(const koJXVector2l& start, int count,
                                                                          void* out) {
  const LineInput input = GetLineInput();
  // The stepper chooses levels from the same pyramid that the sampler reads, so a level number
  // means the same to both.
  SamplePrefilteredLine(input, FootprintStepper(MappedStepper(*this, start), *this, input.pyramid, start), count, out);
}
