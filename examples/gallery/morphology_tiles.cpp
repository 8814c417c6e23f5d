#include "gallery/gallery.h"
#include "jx/morphology/morphology.h"

namespace gallery {
namespace {

template <class Effect>
Image Shaped(Effect& effect, koJXStructuralType shape, float radius, koJXMorphologyMode mode = koJXMorphologyBinary) {
  effect.SetStructuringElement(shape, mode == koJXMorphologyBinary ? 1 : 40, radius, radius, nullptr, 0);
  effect.SetMode(mode);
  effect.SetEdgeMode(koJXEdgeModeRepeat);
  return Applied(effect, Picture());
}

template <class Effect>
auto Morphed(koJXStructuralType shape, float radius, koJXMorphologyMode mode = koJXMorphologyBinary) {
  return [=] {
    Effect effect;
    return Shaped(effect, shape, radius, mode);
  };
}

template <class Effect>
auto Chained(float radius, int iterations) {
  return [=] {
    Effect effect;
    effect.SetIterations(iterations);
    return Shaped(effect, koJXStructuralEllipse, radius);
  };
}

Image Edge() {
  koJXMorphologicalEdge edge;
  return Shaped(edge, koJXStructuralEllipse, 2);
}

const Section kSection("morphology",
                       {{"Erode, ellipse", Morphed<koJXErodeImg>(koJXStructuralEllipse, 4)},
                        {"Dilate, rectangle", Morphed<koJXDilateImg>(koJXStructuralRectangle, 4)},
                        {"Dilate, fractional radius", Morphed<koJXDilateImg>(koJXStructuralEllipse, 2.5f)},
                        {"Erode, grey-scale", Morphed<koJXErodeImg>(koJXStructuralEllipse, 3, koJXMorphologyGrayScale)},
                        {"Open, twice", Chained<koJXOpenImg>(3, 2)},
                        {"Close", Chained<koJXCloseImg>(5, 1)},
                        {"Morphological edge", Edge}});

}  // namespace
}  // namespace gallery
