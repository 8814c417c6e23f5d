/*
 * Builds the motion blur and smear tiles. The image blur moves, turns or scales a whole picture
 * about its middle, and one factory serves all three variants. The shape blur reads no picture: it
 * sweeps an outline with a hole and writes a single-channel matte, which is copied to opaque grey
 * for display. The smear runs on the picture directly.
 */
#include "gallery/gallery.h"
#include "jx/motion_blur/image_motion_blur.h"
#include "jx/motion_blur/shape_motion_blur.h"
#include "jx/motion_blur/smear.h"

namespace gallery {
namespace {

using V3 = CXNVector3<float>;

// Returns a callable that holds copies of the vectors, so it can run long after this call has
// returned; the blur itself is set up anew each time.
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
    // The common centre is given in pixels: for a tile of 256 by 144 it is (128, 72).
    blur.m_vCommonCenter = V3(picture->GetResX() / 2.0f, picture->GetResY() / 2.0f, 0);
    return Applied(blur, picture);
  };
}

// A rounded blade with a hole, swept by a turn and a shift.
Image ShapeTrail(int show_still) {
  const Image picture = Picture();  // For its size alone: the shape reads no input.
  const float width = static_cast<float>(picture->GetResX()), height = static_cast<float>(picture->GetResY());
  // Corners are fractions of the tile's size, so the shape scales with it: the first is (76.8,
  // 50.4) at 256 by 144.
  const CXNVector2<float> blade[] = {{0.30f * width, 0.35f * height}, {0.30f * width, 0.85f * height},
                                     {0.70f * width, 0.85f * height}, {0.70f * width, 0.35f * height},
                                     {0.60f * width, 0.20f * height}, {0.40f * width, 0.20f * height}};
  const CXNVector2<float> hole[] = {{0.45f * width, 0.45f * height},
                                    {0.55f * width, 0.45f * height},
                                    {0.55f * width, 0.60f * height},
                                    {0.45f * width, 0.60f * height}};
  koJXShapeMotionBlur blur;
  blur.m_nBlurType = 1;
  blur.SetTypeOfBorder(1);
  // The number of corners is passed apart from the array, so 6 here and 4 below must change along
  // with the lists above.
  blur.SetExternalBorder(6, blade);
  blur.SetInternalBorder(4, hole);
  blur.SetSamplesNumber(12);
  blur.SetRotation(25, {0.5f * width, 0.5f * height});
  blur.SetTranslation({0.15f * width, 0});
  blur.SetShowOriginalShape(show_still);
  // The trail is a matte with alpha 0 in RGBA, so it is shown as opaque grey.
  const Image matte = Applied(blur, NewImage(OXELUID_MONO_RAW_8), OXELUID_MONO_RAW_8);
  Image shown = NewImage();
  for (int y = 0; y < static_cast<int>(height); ++y) {
    for (int x = 0; x < static_cast<int>(width); ++x) {
      const unsigned char value = *matte->GetPixelPtr(x, y);
      unsigned char* pixel = shown->GetPixelPtr(x, y);
      // The matte's single byte goes to all three colours, so covered parts look bright and the
      // rest black.
      pixel[0] = pixel[1] = pixel[2] = value;
      pixel[3] = 255;
    }
  }
  return shown;
}

Image Smeared() {
  koJXSmear smear;
  smear.SetDirection({12, -6});
  smear.SetAlpha(0.5);
  smear.SetEdgeMode(koJXEdgeModeRepeat);
  return Applied(smear, Picture());
}

// The first three tiles each vary one of shift, turn and scale; a scale of 1 leaves the size as it
// is. The two shape tiles differ only in the flag for the original shape.
const Section kSection("motion_blur", {{"Motion blur, sideways", Moved(V3(24, 0, 0), V3(), V3(1, 1, 1), 16)},
                                       {"Motion blur, a turn", Moved(V3(), V3(0, 0, 12), V3(1, 1, 1), 16)},
                                       {"Motion blur, a zoom", Moved(V3(), V3(), V3(1.3f, 1.3f, 1), 12)},
                                       {"Shape, at rest", [] { return ShapeTrail(1); }},
                                       {"Shape, its trail", [] { return ShapeTrail(0); }},
                                       {"Smear", Smeared}});

}  // namespace
}  // namespace gallery
