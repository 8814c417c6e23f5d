/*
 * Builds the tiles for the morphology and distance effects. The shape effects share one function
 * that sets the structuring element, mode and edge mode, while two factories wrap it in callables
 * that the section can hold. The distance tiles start from the Mask instead: a transform writes
 * float distances, which are then shown as grey or turned into an alpha matte.
 */
#include "gallery/gallery.h"
#include "jx/morphology/distance.h"
#include "jx/morphology/morphology.h"

namespace gallery {
namespace {

// Takes the effect by reference, so settings made by the caller beforehand, such as the iterations
// in Chained, are in place when it runs here.
template <class Effect>
Image Shaped(Effect& effect, koJXStructuralType shape, float radius, koJXMorphologyMode mode = koJXMorphologyBinary) {
  effect.SetStructuringElement(shape, mode == koJXMorphologyBinary ? 1 : 40, radius, radius, nullptr, 0);
  effect.SetMode(mode);
  effect.SetEdgeMode(koJXEdgeModeRepeat);
  return Applied(effect, Picture());
}

// The returned callable captures by value, since the arguments are gone by the time it runs, and
// makes a new effect on each call.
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

/// The distances inside (sense 0) or outside the bright part of the Mask.
Image DistancesOfMask(int sense) {
  const Image mask = Mask();
  Image distance = NewImage(OXELUID_MONO_FLOAT);
  koJXDistanceTransform transform;
  transform.SetInputImg(mask);
  transform.SetOutputDistanceTransform(distance);
  // The object range is 0.5 to 1, which on this byte mask means the brighter half.
  transform.SetObjectRange(sense, 0.5, 1);
  Run(transform);
  return distance;
}

/// The picture, with the distances as grey.
Image DistanceMap() {
  const Image distance = DistancesOfMask(1);
  Image picture = NewImage();
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) {
      // The image holds one float per pixel, but GetPixelPtr gives a byte pointer, hence the cast.
      const float value = *reinterpret_cast<const float*>(distance->GetPixelPtr(x, y));
      unsigned char* pixel = picture->GetPixelPtr(x, y);
      // Four grey levels per unit of distance: 10 gives 40. From 63 upwards the result is held at
      // 255, because a larger product would not fit in a byte.
      pixel[0] = pixel[1] = pixel[2] = static_cast<unsigned char>(value < 63 ? value * 4 : 255);
      pixel[3] = 255;
    }
  }
  return picture;
}

/// The picture through a matte that falls off smoothly across the edge of the Mask.
Image SoftEdge() {
  const Image inside = DistancesOfMask(0);
  const Image outside = DistancesOfMask(1);
  koJXDistanceFalloff falloff;
  falloff.SetDistanceTransformInputs(inside, outside);
  // The two limits have opposite signs, so the ramp runs across the edge and not along one side of
  // it.
  falloff.SetInsideDistance(-12);
  falloff.SetOutsideDistance(12);
  Image matte = NewImage(OXELUID_MONO_RAW_8);
  falloff.SetOutputImg(matte);
  Run(falloff);
  Image picture = Picture();
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) picture->GetPixelPtr(x, y)[3] = *matte->GetPixelPtr(x, y);
  }
  return picture;
}

const Section kSection("morphology",
                       {{"Erode, ellipse", Morphed<koJXErodeImg>(koJXStructuralEllipse, 4)},
                        {"Dilate, rectangle", Morphed<koJXDilateImg>(koJXStructuralRectangle, 4)},
                        {"Dilate, fractional radius", Morphed<koJXDilateImg>(koJXStructuralEllipse, 2.5f)},
                        {"Erode, grey-scale", Morphed<koJXErodeImg>(koJXStructuralEllipse, 3, koJXMorphologyGrayScale)},
                        {"Open, twice", Chained<koJXOpenImg>(3, 2)},
                        {"Close", Chained<koJXCloseImg>(5, 1)},
                        {"Morphological edge", Edge},
                        {"Distance outside a matte", DistanceMap},
                        {"Distance falloff across an edge", SoftEdge}});

}  // namespace
}  // namespace gallery
