#include "gallery/gallery.h"
#include "jx/motion_blur/image_motion_blur.h"
#include "jx/motion_blur/smear.h"

namespace gallery {
namespace {

using V3 = CXNVector3<float>;

auto Moved(V3 translation, V3 rotation, V3 scaling, int steps) {
  return [=] {
    koJXImageMotionBlur blur;
    blur.m_nBlurType = 1;
    blur.m_nSteps = steps;
    blur.m_nBorderMode = 1;
    blur.m_vTranslation = translation;
    blur.m_vRotation = rotation;
    blur.m_vScaling = scaling;
    const Image picture = Picture();
    blur.m_bUseCommonCenter = 1;
    blur.m_vCommonCenter = V3(picture->GetResX() / 2.0f, picture->GetResY() / 2.0f, 0);
    return Applied(blur, picture);
  };
}

Image Smeared() {
  koJXSmear smear;
  smear.SetDirection({12, -6});
  smear.SetAlpha(0.5);
  smear.SetEdgeMode(koJXEdgeModeRepeat);
  return Applied(smear, Picture());
}

const Section kSection("motion_blur", {{"Motion blur, sideways", Moved(V3(24, 0, 0), V3(), V3(1, 1, 1), 16)},
                                       {"Motion blur, a turn", Moved(V3(), V3(0, 0, 12), V3(1, 1, 1), 16)},
                                       {"Motion blur, a zoom", Moved(V3(), V3(), V3(1.3f, 1.3f, 1), 12)},
                                       {"Smear", Smeared}});

}  // namespace
}  // namespace gallery
