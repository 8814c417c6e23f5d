/*
 * Estimates dense motion between two luma frames from coarse to fine. generateUVmap takes in the
 * frames, builds half-size pyramids and recurses to the coarsest level; the levels then refine
 * their flow on the way back, the finer ones starting from the upsampled coarser result, by rounds
 * of warping, differentiating, solving and adding an increment. The caller's u and v buffers serve
 * directly as the full-size flow. The float scratch images change meaning from step to step, so
 * their contents must not be expected to survive the next one.
 */
#include "jx/flow/flow_estimator.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "flow/engine/tensor_solve.h"
#include "flow/records/records.h"
#include "jx/base/globals.h"
#include "jx/base/rounding.h"

using namespace kojx;
using namespace kojx::flow;

namespace {

constexpr int kMaxLevels = 7;
/// The eigenvalue threshold of each level depth, 0 being the full size.
constexpr float kThresholds[kMaxLevels] = {1, 1, 2, 2, 10, 70, 100};
constexpr int kNameBufferSize = 255;

float& At(_IplImage* image, int x, int y) { return RowOf<float>(*image, y)[x]; }

/// One row of the marks of samples that fell outside: `previous` takes those of `current` too, and then `current` marks
/// the columns x0 .. x1 - 1 with a mark of `previous` at or beside them.
void UniteAndWiden(uint8_t* previous, uint8_t* current, int x0, int x1) {
  // The union must be finished before the widening, because current is an input here and the
  // output below. Marks at column 3 of previous and column 6 of current end as columns 2 to 7 in
  // current.
  for (int x = x0; x < x1; ++x) previous[x] |= current[x];
  // A single column has no neighbour inside the region, so the end formulas below, which read x0 +
  // 1 and x1 - 2, must not run for it.
  if (x1 - x0 == 1) {
    current[x0] = previous[x0] != 0;
    return;
  }
  current[x0] = (previous[x0] | previous[x0 + 1]) != 0;
  for (int x = x0 + 1; x < x1 - 1; ++x) current[x] = (previous[x - 1] | previous[x] | previous[x + 1]) != 0;
  current[x1 - 1] = (previous[x1 - 2] | previous[x1 - 1]) != 0;
}

/// One row of the samples whose derivatives are dropped: at the region's first and last columns, on an `edge` row, or
/// under a mark of `here` or of the rows above and below it (`here` again where there is none). `previous` marks them,
/// and their derivatives become 0.
void Thicken(const uint8_t* above, const uint8_t* here, const uint8_t* below, uint8_t* previous, float* fx, float* fy,
             float* ft, int x0, int x1, bool edge) {
  for (int x = x0; x < x1; ++x) {
    const bool set = edge || x == x0 || x == x1 - 1 || (above[x] | here[x] | below[x]) != 0;
    previous[x] = set ? 1 : 0;
    if (set) fx[x] = fy[x] = ft[x] = 0;
  }
}

/// Reflects an index into 0 .. size - 1 about the first and last sample.
int Mirror(int index, int size) {
  if (size == 1) return 0;
  const int period = 2 * (size - 1);
  // The reflection repeats every period indices, and a C++ remainder can be negative, hence the
  // correction. For size 4 the period is 6: index -1 becomes 5 and then 1, index 4 becomes 2. Size
  // 1 would make the period 0 and is answered above.
  index %= period;
  if (index < 0) index += period;
  return index < size ? index : period - index;
}

}  // namespace

// A failed allocation leaves status at -1, which generateUVmap and motionBlur test first; whatever
// was made until then stays in its field for the destructor to release.
OpticalFlowEstimator::OpticalFlowEstimator(int width, int height, OF_FIELD_TYPE field_type, bool zero_outside,
                                           bool check_alignment, int (*interrupt)())
    : MotionEstimator(width, height, field_type, check_alignment),
      zeroOutsideDerivs(zero_outside),
      interruptFct(interrupt) {
  if (status != 0) return;
  float taps[5];
  // The division by sum makes the five Gaussian taps add up to 1, so smoothing keeps a constant
  // image: about 0.157, 0.220, 0.246, 0.220, 0.157.
  const double sum = 1 + 2 * std::exp(-1.0 / 9) + 2 * std::exp(-4.0 / 9);
  for (int k = -2; k <= 2; ++k) taps[k + 2] = static_cast<float>(std::exp(-k * k / 9.0) / sum);
  tensorKernelX = ojrxCreateConvKernelFP(5, 1, 2, 0, taps);
  tensorKernelY = ojrxCreateConvKernelFP(1, 5, 0, 2, taps);
  flowKernelX = ojrxCreateConvKernelFP(5, 1, 2, 0, taps);
  flowKernelY = ojrxCreateConvKernelFP(1, 5, 0, 2, taps);
  flowU = createFloatHeader(width, height, 0, 0);
  flowV = createFloatHeader(width, height, 0, 0);
  blurAccumulator[0] = create8bitRGBHeader(width, height, 1, 1, align8);
  blurAccumulator[1] = create8bitRGBHeader(width, height, 1, 1, align8);
  for (_IplImage** image : {&incrementU, &incrementV, &levelFx, &levelFy, &levelFt, &levelFxSquared, &levelFySquared,
                            &productFxFx, &productFyFy, &productFxFy, &productFxFt, &productFyFt}) {
    *image = createFloatHeader(width, height, 1, 1);
  }
  warpedPrevious = create16bitHeader(width, height, 1, 1);
  warpedCurrent = create16bitHeader(width, height, 1, 1);
  if (zeroOutsideDerivs) {
    maskPrevious = create8bitHeader(width, height, 1, 1);
    maskCurrent = create8bitHeader(width, height, 1, 1);
  }
  const bool made = tensorKernelX && tensorKernelY && flowKernelX && flowKernelY && flowU && flowV &&
                    blurAccumulator[0] && blurAccumulator[1] && incrementU && incrementV && levelFx && levelFy &&
                    levelFt && levelFxSquared && levelFySquared && productFxFx && productFyFy && productFxFy &&
                    productFxFt && productFyFt && warpedPrevious && warpedCurrent &&
                    (!zeroOutsideDerivs || (maskPrevious && maskCurrent));
  if (!made) {
    status = -1;
    return;
  }
  identityX = createFloatHeader(width, height, 1, 0);
  identityY = createFloatHeader(width, height, 1, 0);
  if (!identityX || !identityY) {
    status = -1;
    return;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      At(identityX, x, y) = static_cast<float>(x);
      At(identityY, x, y) = static_cast<float>(y);
    }
  }
  // One turn takes 1024 steps, and entry 1024 repeats the start, so that interpolating between k
  // and k + 1 needs no wrap at k = 1023.
  for (int k = 0; k <= 1024; ++k) sineTable[k] = std::sin(k * 0.006135923151542565);
  for (int k = 0; k < 256; ++k) {
    // The inverse Rec. 709 curve scaled to 0 .. 1023, where 1147.5 is 255 * 4.5 for the straight
    // part. Code 20 gives about 17.8 and code 255 gives 1023.
    linearLight[k] = k <= 20 ? static_cast<float>(k / 1147.5 * 1023)
                             : static_cast<float>(std::pow((k / 255.0 + 0.099) / 1.099, 2.222222222)) * 1023.0f;
  }
  for (int l = 0; l < 1024; ++l) {
    const double value = l <= 18 ? l * 1147.5 / 1023 : (1.099 * std::pow(l / 1023.0, 0.45) - 0.099) * 255 + 0.5;
    encoding[l] = static_cast<unsigned char>(std::clamp(value, 0.0, 255.0));
  }
}

OpticalFlowEstimator::~OpticalFlowEstimator() {
  ojrxDeallocate(flowU, 1);
  ojrxDeallocate(flowV, 1);
  for (_IplImage* image :
       {blurAccumulator[0], blurAccumulator[1], incrementU,   incrementV,  levelFx,     levelFy,     levelFt,
        levelFxSquared,     levelFySquared,     productFxFx,  productFyFy, productFxFy, productFxFt, productFyFt,
        warpedPrevious,     warpedCurrent,      maskPrevious, maskCurrent, identityX,   identityY}) {
    ojrxDeallocate(image, 3);
  }
  for (_IplConvKernelFP* kernel : {tensorKernelX, tensorKernelY, flowKernelX, flowKernelY}) {
    if (kernel) ojrxDeleteConvKernelFP(kernel);
  }
}

// A null callback never interrupts. An interrupt ends estFlowIterations with 0, not an error, and
// leaves the flow as far as it has come.
bool OpticalFlowEstimator::Interrupted() const { return interruptFct && interruptFct() != 0; }

int OpticalFlowEstimator::setInputParams(OFEInput* input) {
  iterations = input->iterations;
  borderLeft = std::clamp(input->marginLeft, 0, frameWidth);
  borderRight = std::clamp(input->marginRight, 0, frameWidth);
  borderTop = std::clamp(input->marginTop, 0, frameHeight);
  borderBottom = std::clamp(input->marginBottom, 0, frameHeight);
  return 0;
}

// Either frame may be null to go on with the images already held. u and v must be non-null and
// aligned to 8 bytes, and they must outlive a later correctUVMap call, since flowU and flowV keep
// pointing at them.
int OpticalFlowEstimator::generateUVmap(float* u, float* v, unsigned char* frame1, OF_FIELD_TYPE f1,
                                        unsigned char* frame2, OF_FIELD_TYPE f2, int levels) {
  if (status != 0) return -1;
  estimationTiming.start = Microseconds();
  if (frame1) setNextImage(frame1, f1, 0.0);
  if (frame2) setNextImage(frame2, f2, 0.0);
  float offset = 0;
  // Different field types lie half a line apart, so half a line is added to the vertical flow once
  // the estimate is done. It is negative when the second frame is a field of the estimator's own
  // fieldType.
  if (f1 != f2) offset = (f2 == OF_FIELD_ONE || f2 == OF_FIELD_TWO) && f2 == fieldType ? -0.5f : 0.5f;
  const int count = std::clamp(levels, 1, kMaxLevels);
  int iteration_table[kMaxLevels + 1];
  float weight_table[kMaxLevels + 1];
  // A zero after the last entry tells the recursion where to stop, and the negative weight turns
  // smoothing off at full size. Three levels of 4 iterations give 4, 4, 4, 0 and -1, 50, 50, 0.
  for (int i = 0; i < count; ++i) {
    iteration_table[i] = iterations;
    weight_table[i] = i == 0 ? -1.0f : 50.0f;
  }
  iteration_table[count] = 0;
  weight_table[count] = 0;
  if (reinterpret_cast<uintptr_t>(u) % 8 != 0 || reinterpret_cast<uintptr_t>(v) % 8 != 0 || !u || !v) return -1;

  flowU->imageData = flowU->imageDataOrigin = reinterpret_cast<char*>(u);
  flowV->imageData = flowV->imageDataOrigin = reinterpret_cast<char*>(v);
  flowU->roi = flowV->roi = nullptr;
  SetFP(runSettings, flowU, 0);
  SetFP(runSettings, flowV, 0);
  if (const int result =
          setROIBounds(frameROI, 0, frameWidth - 1, 0, frameHeight - 1, 0, 1, lumaCurrent->width, lumaCurrent->height);
      result != 0) {
    return result;
  }
  for (_IplImage* image : {lumaCurrent, lumaPrevious, flowU, flowV}) image->roi = frameROI;

  if (count >= 2) {
    for (_IplImage* image : {pyrPrevious[0], pyrCurrent[0], pyrFlowU[0], pyrFlowV[0]}) image->roi = pyrROI[0];
    int result = 0;
    // With one new frame since the last flow, the former current image has become the previous
    // one, so a swap saves a decimation. It has to happen before pyrCurrent is overwritten below.
    if (framesSinceFlow == 1) {
      std::swap(pyrPrevious[0], pyrCurrent[0]);
    } else {
      result = decimateByTwo(lumaPrevious, pyrPrevious[0], 0);
    }
    if (result == 0) result = decimateByTwo(lumaCurrent, pyrCurrent[0], 0);
    if (result != 0) return result;
    SetFP(runSettings, pyrFlowU[0], 0);
    SetFP(runSettings, pyrFlowV[0], 0);
    result = estFlowMultiResolution(pyrFlowU[0], pyrFlowV[0], pyrPrevious[0], pyrCurrent[0], iteration_table + 1,
                                    weight_table + 1, 1);
    // Flow counts samples of its own level, so a motion of 1.5 at half size has to become 3 at
    // full size.
    if (result == 0) result = multiplyAndUpsampleByTwo(flowU, pyrFlowU[0]);
    if (result == 0) result = multiplyAndUpsampleByTwo(flowV, pyrFlowV[0]);
    if (result != 0) return result;
    DumpLevel(flowU, flowV, 0);
  }
  // With a single level the flow is still zero and a first warp would change nothing; after a
  // pyramid the upsampled flow has to be applied first.
  if (const int result = estFlowIterations(flowU, flowV, lumaPrevious, lumaCurrent, iteration_table[0], weight_table[0],
                                           count == 1, 0);
      result != 0) {
    return result;
  }
  if (std::fabs(offset) >= 1e-6) AddSFP(runSettings, flowV, flowV, offset);
  framesSinceFlow = 0;
  RecordTiming(estimationTiming);
  if (dumpFrames) {
    std::snprintf(nameBuffer, kNameBufferSize, "OFflowU%d.raw", frameCounter - 2);
    dumpImgFile(flowU, nameBuffer, 0, nullptr, nullptr);
    std::snprintf(nameBuffer, kNameBufferSize, "OFflowV%d.raw", frameCounter - 2);
    dumpImgFile(flowV, nameBuffer, 0, nullptr, nullptr);
  }
  return 0;
}

void OpticalFlowEstimator::DumpLevel(_IplImage* U, _IplImage* V, int depth) {
  if (!dumpPyramid) return;
  const int frame = frameCounter - 2;
  const struct {
    const char* format;
    _IplImage* image;
  } dumps[] = {{"OFMultiASmall%d_%d.raw", pyrPrevious[depth]},
               {"OFMultiBSmall%d_%d.raw", pyrCurrent[depth]},
               {"OFMultiUsmall%d_%d.raw", pyrFlowU[depth]},
               {"OFMultiVsmall%d_%d.raw", pyrFlowV[depth]},
               {"OFMultiUlarge%d_%d.raw", U},
               {"OFMultiVlarge%d_%d.raw", V}};
  for (const auto& dump : dumps) {
    std::snprintf(nameBuffer, kNameBufferSize, dump.format, frame, depth);
    dumpImgFile(dump.image, nameBuffer, 0, nullptr, nullptr);
  }
}

// Each level warps both frames halfway along the estimate, takes derivatives, and solves a smoothed 2 x 2 tensor by its
// eigenvectors for an increment that is folded back when large; coarser levels then regularise the flow twice.
int OpticalFlowEstimator::estFlowMultiResolution(_IplImage* U, _IplImage* V, _IplImage* previous, _IplImage* current,
                                                 int* iteration_table, float* weight_table, int depth) {
  // A zero in the next entry marks the coarsest level, and the limit on depth caps the pyramid at
  // seven levels, 0 to 6.
  const bool coarser = iteration_table[1] != 0 && depth < 6;
  if (coarser) {
    for (_IplImage* image : {pyrPrevious[depth], pyrCurrent[depth], pyrFlowU[depth], pyrFlowV[depth]}) {
      image->roi = pyrROI[depth];
    }
    int result = 0;
    if (framesSinceFlow == 1) {
      std::swap(pyrPrevious[depth], pyrCurrent[depth]);
    } else {
      result = decimateByTwo(previous, pyrPrevious[depth], 0);
    }
    if (result == 0) result = decimateByTwo(current, pyrCurrent[depth], 0);
    if (result != 0) return result;
    SetFP(runSettings, pyrFlowU[depth], 0);
    SetFP(runSettings, pyrFlowV[depth], 0);
    result = estFlowMultiResolution(pyrFlowU[depth], pyrFlowV[depth], pyrPrevious[depth], pyrCurrent[depth],
                                    iteration_table + 1, weight_table + 1, depth + 1);
    if (result == 0) result = multiplyAndUpsampleByTwo(U, pyrFlowU[depth]);
    if (result == 0) result = multiplyAndUpsampleByTwo(V, pyrFlowV[depth]);
    if (result != 0) return result;
    DumpLevel(U, V, depth);
  }
  return estFlowIterations(U, V, previous, current, iteration_table[0], weight_table[0], !coarser, depth);
}

// Splits the flow evenly: the first frame is sampled half of it back and the second half of it
// forward, so both meet midway. At x = 10 with u = 4 these are 8 and 12. A row touches just its
// own part of the maps, so the rows may be done in any order.
void OpticalFlowEstimator::HalfFlowMaps(_IplImage* U, _IplImage* V, _IplImage* region_of, bool clamp) {
  const Region region = RegionOf(*region_of);
  ForEachRegionRow(runSettings, region, [&](int y) {
    for (int x = region.x0; x < region.x1; ++x) {
      const float half_u = At(U, x, y) * 0.5f, half_v = At(V, x, y) * 0.5f;
      float xa = x - half_u, xb = x + half_u, ya = y - half_v, yb = y + half_v;
      if (clamp) {
        const float right = static_cast<float>(region.x1 - 1), bottom = static_cast<float>(region.y1 - 1);
        const float left = static_cast<float>(region.x0), top = static_cast<float>(region.y0);
        xa = std::clamp(xa, left, right);
        xb = std::clamp(xb, left, right);
        ya = std::clamp(ya, top, bottom);
        yb = std::clamp(yb, top, bottom);
      }
      At(floatAx, x, y) = xa;
      At(floatAy, x, y) = ya;
      At(floatBx, x, y) = xb;
      At(floatBy, x, y) = yb;
    }
  });
}

int OpticalFlowEstimator::warpFlow(_IplImage* outA, _IplImage* outB, _IplImage* maskA, _IplImage* maskB,
                                   _IplImage* srcA, _IplImage* srcB, _IplImage* U, _IplImage* V) {
  for (_IplImage* map : {floatAx, floatAy, floatBx, floatBy}) map->roi = srcA->roi;
  HalfFlowMaps(U, V, srcA, !zeroOutsideDerivs);
  Remap(runSettings, srcA, floatAx, floatAy, outA, 1, maskA);
  Remap(runSettings, srcB, floatBx, floatBy, outB, 1, maskB);
  return 0;
}

// Derivatives next to a sample that left its frame may depend on it, so the two passes together
// grow a mark to 3 x 3: one at column 5, row 5 clears columns 4 to 6 of rows 4 to 6.
void OpticalFlowEstimator::ZeroOutsideSamples(_IplImage* region_of) {
  const Region region = RegionOf(*region_of);
  const auto marks = [](_IplImage* mask, int y) { return RowOf<uint8_t>(*mask, y); };
  // The union and the widening of a row read that row alone; the thickening reads the widened rows around it.
  ForEachRegionRow(runSettings, region,
                   [&](int y) { UniteAndWiden(marks(maskPrevious, y), marks(maskCurrent, y), region.x0, region.x1); });
  ForEachRegionRow(runSettings, region, [&](int y) {
    const uint8_t* here = marks(maskCurrent, y);
    const uint8_t* above = y > region.y0 ? marks(maskCurrent, y - 1) : here;
    const uint8_t* below = y < region.y1 - 1 ? marks(maskCurrent, y + 1) : here;
    Thicken(above, here, below, marks(maskPrevious, y), RowOf<float>(*gradX, y), RowOf<float>(*gradY, y),
            RowOf<float>(*gradT, y), region.x0, region.x1, y == region.y0 || y == region.y1 - 1);
  });
}

int OpticalFlowEstimator::estFlowIterations(_IplImage* U, _IplImage* V, _IplImage* previous, _IplImage* current,
                                            int count, float weight, bool noWarpFirst, int depth) {
  _IplROI* region = previous->roi;
  // smoothFlow uses derivatives of the unwarped frames, which do not depend on the flow, so they
  // and their squares are computed once before the loop.
  if (weight > 0) {
    for (_IplImage* image : {levelFx, levelFy, levelFt, levelFxSquared, levelFySquared}) image->roi = region;
    if (const int result = computeFxFyFtDerivatives(previous, current, levelFx, levelFy, levelFt); result != 0) {
      return result;
    }
    Multiply(runSettings, levelFx, levelFx, levelFxSquared);
    Multiply(runSettings, levelFy, levelFy, levelFySquared);
  }
  if (Interrupted()) return 0;
  for (_IplImage* image : {warpedPrevious, warpedCurrent, maskPrevious, maskCurrent, gradX, gradY, gradT, productFxFx,
                           productFyFy, productFxFy, productFxFt, productFyFt}) {
    if (image) image->roi = region;
  }
  if (count < 1) return 0;
  for (int n = 0; n < count; ++n) {
    _IplImage* first = warpedPrevious;
    _IplImage* second = warpedCurrent;
    if (n == 0 && noWarpFirst) {
      first = previous;
      second = current;
      // No warp rewrites the masks in this round, so marks of an earlier level or frame have to be
      // cleared.
      if (zeroOutsideDerivs) {
        std::fill_n(maskPrevious->imageData, maskPrevious->imageSize, 0);
        std::fill_n(maskCurrent->imageData, maskCurrent->imageSize, 0);
      }
    } else {
      warpFlow(warpedPrevious, warpedCurrent, maskPrevious, maskCurrent, previous, current, U, V);
    }
    if (Interrupted()) return 0;
    if (const int result = computeFxFyFtDerivatives(first, second, gradX, gradY, gradT); result != 0) return result;
    if (Interrupted()) return 0;
    // Must precede the products, so that a dropped sample adds nothing to its neighbours' smoothed
    // tensors.
    if (zeroOutsideDerivs) ZeroOutsideSamples(previous);
    if (dumpPyramid) {
      std::snprintf(nameBuffer, kNameBufferSize, "OFIterWimA%d_%d.raw", frameCounter - 2, depth);
      dumpImgFile(first, nameBuffer, 1, nullptr, nullptr);
      std::snprintf(nameBuffer, kNameBufferSize, "OFIterWimB%d_%d.raw", frameCounter - 2, depth);
      dumpImgFile(second, nameBuffer, 1, nullptr, nullptr);
    }
    if (Interrupted()) return 0;
    Multiply(runSettings, gradX, gradY, productFxFy);
    Multiply(runSettings, gradX, gradX, productFxFx);
    Multiply(runSettings, gradY, gradY, productFyFy);
    Multiply(runSettings, gradX, gradT, productFxFt);
    Multiply(runSettings, gradY, gradT, productFyFt);
    incrementU->roi = incrementV->roi = U->roi;
    if (Interrupted()) return 0;
    if (const int result = estFlow(incrementU, incrementV, depth); result != 0) return result;
    Add(runSettings, U, incrementU, U);
    Add(runSettings, V, incrementV, V);
    if (Interrupted()) return 0;
    if (weight > 0) {
      if (const int result = smoothFlow(U, V, weight); result != 0) return result;
    }
  }
  return 0;
}

// One sample gives one equation for two unknowns, so the products are averaged over 5 x 5 samples
// before each 2 x 2 system is solved. smoothed follows the order of products, which the call of
// SolveTensorRow depends on: floatA is the averaged productFxFx and floatBx the averaged
// productFyFt.
int OpticalFlowEstimator::estFlow(_IplImage* du, _IplImage* dv, int depth) {
  _IplImage* products[5] = {productFxFx, productFyFy, productFxFy, productFxFt, productFyFt};
  _IplImage* smoothed[5] = {floatA, floatB, floatTemp, floatAx, floatBx};
  // The 5-tap kernels read two samples past the region. If the region is narrower than the image,
  // those may be stale, so the border is extended over them first.
  if (RegionOf(*productFxFx).Width() < productFxFx->width) {
    for (_IplImage* product : products) {
      if (const int result = extendROIBorder(product, 2, 2); result != 0) return result;
    }
  }
  floatAy->roi = productFxFx->roi;
  for (int i = 0; i < 5; ++i) {
    smoothed[i]->roi = productFxFx->roi;
    ConvolveSep2DFP(runSettings, products[i], smoothed[i], floatAy, tensorKernelX, tensorKernelY, false);
  }
  const float threshold = kThresholds[std::clamp(depth, 0, kMaxLevels - 1)];
  const Region region = RegionOf(*du);
  const bool sse2 = UseSse2();
  ForEachRegionRow(runSettings, region, [&](int y) {
    SolveTensorRow(RowOf<const float>(*floatA, y), RowOf<const float>(*floatB, y), RowOf<const float>(*floatTemp, y),
                   RowOf<const float>(*floatAx, y), RowOf<const float>(*floatBx, y), threshold, sse2, region.x0,
                   region.x1, RowOf<float>(*du, y), RowOf<float>(*dv, y));
  });
  return 0;
}

// Two passes pull each vector towards its neighbourhood mean and adjust it along the image
// gradient. They read the level derivatives that estFlowIterations prepares when weight is
// positive, so it must not be called otherwise.
int OpticalFlowEstimator::smoothFlow(_IplImage* U, _IplImage* V, float weight) {
  for (_IplImage* image :
       {incrementU, incrementV, levelFxSquared, levelFySquared, floatA, floatTemp, floatBx, floatAy}) {
    image->roi = U->roi;
  }
  // floatA becomes 1 + weight * (fx * fx + fy * fy). It is at least 1, so the division has no zero
  // case, and both passes need it, which is why the convolutions write to other scratch images.
  Add(runSettings, levelFxSquared, levelFySquared, floatA);
  MultiplySFP(runSettings, floatA, floatA, weight);
  AddSFP(runSettings, floatA, floatA, 1);
  const int margin = RegionOf(*U).Width() < U->width ? 2 : 0;
  const Region region = RegionOf(*U);
  for (int pass = 0; pass < 2; ++pass) {
    // The previous pass has rewritten the region of U and V, so the border is extended anew each
    // time.
    if (margin > 0) {
      if (const int result = extendROIBorder(U, 2, margin); result != 0) return result;
      if (const int result = extendROIBorder(V, 2, margin); result != 0) return result;
    }
    // Both means are complete before the loop writes U and V, so no sample sees a neighbour
    // already updated in this pass.
    ConvolveSep2DFP(runSettings, U, floatTemp, floatAy, flowKernelX, flowKernelY, false);
    ConvolveSep2DFP(runSettings, V, floatBx, floatAy, flowKernelX, flowKernelY, false);
    ForEachRegionRow(runSettings, region, [&](int y) {
      for (int x = region.x0; x < region.x1; ++x) {
        const float mean_u = At(floatTemp, x, y), mean_v = At(floatBx, x, y);
        const float fx = At(levelFx, x, y), fy = At(levelFy, x, y);
        const float k = (mean_u * fx + At(levelFt, x, y) + mean_v * fy) / At(floatA, x, y);
        At(U, x, y) = mean_u - fx * k;
        At(V, x, y) = mean_v - fy * k;
      }
    });
  }
  return 0;
}

// Halves vectors that match the frames badly. flowU and flowV must still refer to a finished
// generateUVmap estimate, so that call comes first.
int OpticalFlowEstimator::correctUVMap(float* u, float* v) {
  for (_IplImage* map : {floatAx, floatAy, floatBx, floatBy}) map->roi = lumaPrevious->roi;
  HalfFlowMaps(flowU, flowV, lumaPrevious, !zeroOutsideDerivs);
  warpedPrevious->roi = warpedCurrent->roi = lumaPrevious->roi;
  Remap(runSettings, lumaPrevious, floatAx, floatAy, warpedPrevious, 1, nullptr);
  Remap(runSettings, lumaCurrent, floatBx, floatBy, warpedCurrent, 1, nullptr);
  for (int r = 0; r < warpedPrevious->height; ++r) {
    const uint16_t* a = RowOf<const uint16_t>(*warpedPrevious, r);
    const uint16_t* b = RowOf<const uint16_t>(*warpedCurrent, r);
    for (int k = 0; k < warpedPrevious->width; ++k) {
      // Dividing 16-bit luma by 256 gives 8-bit units. Samples of 30000 and 27000 differ by about
      // 11.7, which exceeds 10, so a u of 6 becomes 3.
      const float difference = (static_cast<float>(a[k]) - static_cast<float>(b[k])) / 256;
      if (difference > 10 || difference < -10) {
        u[int64_t{r} * frameWidth + k] *= 0.5f;
        v[int64_t{r} * frameWidth + k] *= 0.5f;
      }
    }
  }
  return 0;
}

// buffer needs up to 319 bytes for both lines and the terminator. Without a timed estimate it
// becomes an empty string, and the mean below never divides by zero.
int OpticalFlowEstimator::getStatsString(char* buffer) {
  buffer[0] = 0;
  if (estimationTiming.count == 0) return 0;
  const auto line = [](char* out, size_t size, const char* name, const OFTimingStats& timing) {
    std::snprintf(out, size, "%s %d: [%e %e %e]\n", name, timing.count, timing.minimum * 1e-6,
                  timing.total * 1e-6 / timing.count, timing.maximum * 1e-6);
  };
  char first[160], second[160] = "";
  line(first, sizeof first, "GenUV", estimationTiming);
  if (resampleTiming.count != 0) line(second, sizeof second, "warpRGB", resampleTiming);
  std::strcat(std::strcpy(buffer, first), second);
  return 0;
}

// width and height describe the destination, half the source. Rows are filtered into temp first,
// which therefore needs 8 * width * height entries.
void filterDecimateImg(unsigned char* source, unsigned char* destination, long* temp, int width, int height) {
  const int source_width = 2 * width, source_height = 2 * height;
  // The taps -1, 0, 9, 16, 9, 0, -1 add up to 32, so the shift by 5 keeps the level and the 16
  // rounds: a flat 100 gives 3216 >> 5 = 100.
  const auto filter = [](auto sample, int center) {
    return (16 * sample(center) + 9 * (sample(center - 1) + sample(center + 1)) -
            (sample(center - 3) + sample(center + 3)) + 16) >>
           5;
  };
  for (int row = 0; row < source_height; ++row) {
    const unsigned char* line = source + int64_t{8} * width * row;
    long* out = temp + int64_t{4} * width * row;
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        // Results stay unclamped here, from -16 to 271, so that the column pass still sees the
        // overshoots; the clamp to a byte comes at the very end.
        out[4 * x + c] = filter([&](int k) { return long{line[4 * Mirror(k, source_width) + c]}; }, 2 * x);
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    unsigned char* out = destination + int64_t{4} * width * y;
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        const long value =
            filter([&](int k) { return temp[int64_t{4} * width * Mirror(k, source_height) + 4 * x + c]; }, 2 * y);
        out[4 * x + c] = static_cast<unsigned char>(std::clamp(value, 0L, 255L));
      }
    }
  }
}
