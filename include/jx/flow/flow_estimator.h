// The field-aware flow estimator: the dense motion between the last two frames fed to a MotionEstimator, found coarse
// to fine with a smoothed structure tensor, and the rendering of frames along it.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/flow/motion_estimator.h"

/// The parameters of an estimation: iterations on every level, and the margins in pixels and lines.
struct OFEInput {
  int32_t iterations;
  int32_t marginLeft;
  int32_t marginRight;
  int32_t marginTop;
  int32_t marginBottom;
};

/// Which frames a rendered pixel takes: both blended, the first only or the second only.
enum BLENDTYPE : int32_t {
  BLEND_BOTH = 0,
  BLEND_FIRST = 1,
  BLEND_SECOND = 2,
};

/// The weights of the n samples along a pixel's motion in motionBlur: 0, equal ones centred on the pixel; from half
/// the flow back, 1 falling linearly ((n - i + 1) / n), 2 as 1 / i, 3 as exp(-4 i / n).
enum BlurFilterType : int32_t {
  BLUR_BOX = 0,
  BLUR_LINEAR = 1,
  BLUR_HYPERBOLIC = 2,
  BLUR_EXPONENTIAL = 3,
};

/// Estimates the flow (U, V) from the previous frame to the current one, in pixels of each level: the previous frame
/// is seen at p - F(p)/2 and the current one at p + F(p)/2, found coarse to fine. With zero-outside-derivatives,
/// derivatives are zeroed where a warped sample fell outside its frame. The interrupt function is polled between
/// steps, and an interrupted estimation keeps the flow reached.
///
/// Threads: on the calling thread, unless `runSettings` give more: one thread at a time uses it, as its working images
/// are shared by every step, and each pass over them may share its rows between threads up to that concurrency.
class JX_API OpticalFlowEstimator : public MotionEstimator {
 public:
  OpticalFlowEstimator(int width, int height, OF_FIELD_TYPE fieldType, bool zeroOutsideDerivs, bool checkAlignment,
                       int (*interruptFct)());
  ~OpticalFlowEstimator() override;

  int getStatsString(char* buffer) override;

  /// Stores the iterations (not bounded) and the margins, clamped to the frame. 0.
  int setInputParams(OFEInput* input);
  /// Feeds frame1 and frame2 when they are given, then estimates the flow of the last two frames into u and v (W x H
  /// floats each, 8-byte aligned, rows in memory order, y along the rows) on `levels` levels (1 to 7). f1 and f2 are
  /// the two frames' field types: a pair of different fields adds half a line to V. 0, -1 for arrays that are not
  /// aligned, or the code of a step that failed.
  int generateUVmap(float* u, float* v, unsigned char* frame1, OF_FIELD_TYPE f1, unsigned char* frame2,
                    OF_FIELD_TYPE f2, int levels);
  /// One level of the coarse-to-fine recursion at `depth` and everything coarser; `iterations` and `weights` end with
  /// 0.
  int estFlowMultiResolution(_IplImage* U, _IplImage* V, _IplImage* previous, _IplImage* current, int* iterations,
                             float* weights, int depth);
  /// The iterations of one level; a weight above 0 regularises after each.
  int estFlowIterations(_IplImage* U, _IplImage* V, _IplImage* previous, _IplImage* current, int iterations,
                        float weight, bool noWarpFirst, int depth);
  /// The increment of one iteration from the current products, into du and dv.
  int estFlow(_IplImage* du, _IplImage* dv, int depth);
  /// The two regularisation passes of U and V with `weight`.
  int smoothFlow(_IplImage* U, _IplImage* V, float weight);
  /// srcA at (x - U/2, y - V/2) into outA and srcB at (x + U/2, y + V/2) into outB, with their masks. 0.
  int warpFlow(_IplImage* outA, _IplImage* outB, _IplImage* maskA, _IplImage* maskB, _IplImage* srcA, _IplImage* srcB,
               _IplImage* U, _IplImage* V);
  /// Halves u and v where the frames warped along the last estimate still differ by more than 10 levels. 0.
  int correctUVMap(float* u, float* v);

  // ---- Rendering along a flow. Frames are W x H four-byte pixels (blue, green, red, a fourth byte), rows 4 W bytes
  // apart; u and v W x H floats, the content at p being at p - F/2 in the first frame and p + F/2 in the second.

  /// Renders into `out` the frame at time t (0 the first, 1 the second): the pixel grid is cut into triangles that
  /// move along the flow to t, and every pixel of the window inside one takes the first frame's sample, the second's
  /// or their blend, the larger motion winning where triangles overlap. fo, fa and fb are the field types of the output
  /// and the frames; fields half a line apart are placed by offsets, and with `sigmoid` weighted by how near each
  /// sample falls to a real line. `linearLight` blends in linear light. `vertexMask` (per-vertex blend types) and
  /// `weightMask` may be null. Byte 3 comes from the starting fill. 0, or -1 for a pair of fields it cannot place.
  int warpRGBImages(unsigned char* out, OF_FIELD_TYPE fo, unsigned char* first, OF_FIELD_TYPE fa, unsigned char* second,
                    OF_FIELD_TYPE fb, BLENDTYPE blend, unsigned char* vertexMask, float* u, float* v, float t,
                    bool sigmoid, bool linearLight, unsigned char* weightMask);
  /// Does nothing: -1.
  int warpRGBImagesPush(unsigned char* out, OF_FIELD_TYPE fo, unsigned char* first, OF_FIELD_TYPE fa,
                        unsigned char* second, OF_FIELD_TYPE fb, BLENDTYPE blend, unsigned char* vertexMask, float* u,
                        float* v, float t, bool sigmoid, bool linearLight, unsigned char* weightMask);
  /// The starting fill of warpRGBImages: a copy of a frame, its half-line shift, or their cross-fade; then, for frames
  /// of different fields, the first and last rows copied. 1 when it was a copy or a shift near t = 0 or 1.
  int initRGBWarpBuffer(_IplImage* out, OF_FIELD_TYPE fo, _IplImage* first, OF_FIELD_TYPE fa, _IplImage* second,
                        OF_FIELD_TYPE fb, BLENDTYPE blend, float t);
  /// Renders `first` blurred along the flow into `out`: a pixel whose motion length L passes `low` takes
  /// ceil(Q L) samples (odd, at most max(W, H) / 2 + 1) along it, Q rising from 0 at `low` to `scale` at `high`,
  /// weighted by `type`; then mixes the result into the trail that persists between calls (`persistence` of the old
  /// trail, shifted half a line when the fields differ), and `out` becomes `mix` of the frame and the rest of the
  /// trail. `second` lends only its field type. Byte 3 of `out` is not written. 0, or -1 for an unknown type once a
  /// pixel needs samples.
  int motionBlur(unsigned char* out, unsigned char* first, OF_FIELD_TYPE fa, unsigned char* second, OF_FIELD_TYPE fb,
                 float* u, float* v, BlurFilterType type, float scale, float low, float high, float persistence,
                 float mix);
  /// Paints the flow as colour into `dst` (blue first): the hue turns with the direction and the saturation grows
  /// with the length between a and b (either order), c scaling it; the brightness is `src`'s (may be null), else it
  /// grows with the length. One pixel when `single`, else W x H. Byte 3 is not written. 0.
  int generateColorMap(unsigned char* dst, unsigned char* src, float* u, float* v, double a, double b, double c,
                       bool single);
  /// table[0 .. n - 1] = 256 (a' / (1 + exp(-(x - K) / s)) + (1 - a') / 2), clamped to 0 .. 256 and truncated: a
  /// sigmoid about p (kept within d .. 1 - d) of slope width s from b at 0.5 to c at the ends.
  void makeSigmoidTable(int* table, int n, double p, double a, double b, double c, double d);

  _IplImage* flowU = nullptr;  ///< Headers over the caller's flow arrays.
  _IplImage* flowV = nullptr;
  _IplImage* incrementU = nullptr;
  _IplImage* incrementV = nullptr;
  _IplImage* warpedPrevious = nullptr;
  _IplImage* warpedCurrent = nullptr;
  _IplImage* maskPrevious = nullptr;  ///< Only with zero-outside-derivatives.
  _IplImage* maskCurrent = nullptr;
  _IplImage* levelFx = nullptr;  ///< Fx0, Fy0, Ft0 of a level's unwarped pair, and Fx0 and Fy0 squared.
  _IplImage* levelFy = nullptr;
  _IplImage* levelFt = nullptr;
  _IplImage* levelFxSquared = nullptr;
  _IplImage* levelFySquared = nullptr;
  _IplImage* productFxFx = nullptr;
  _IplImage* productFyFy = nullptr;
  _IplImage* productFxFy = nullptr;
  _IplImage* productFxFt = nullptr;
  _IplImage* productFyFt = nullptr;
  _IplImage* identityX = nullptr;  ///< x map(x, y) = x, over the whole frame.
  _IplImage* identityY = nullptr;
  _IplConvKernelFP* tensorKernelX = nullptr;  ///< The Gaussian taps g, 5 x 1.
  _IplConvKernelFP* tensorKernelY = nullptr;
  _IplConvKernelFP* flowKernelX = nullptr;
  _IplConvKernelFP* flowKernelY = nullptr;
  _IplImage* blurAccumulator[2] = {};  ///< The trail of motionBlur.
  int32_t currentAccumulator = 0;
  bool zeroOutsideDerivs;
  int32_t iterations = 1;
  int32_t resampleCounter = -1;
  OFTimingStats estimationTiming;
  OFTimingStats resampleTiming;
  double sineTable[1025] = {};
  double sineScale = 162.97466172610083;  ///< 1024 / (2 pi).
  float linearLight[256] = {};            ///< An 8-bit code as linear light on 0 .. 1023.
  unsigned char encoding[1024] = {};      ///< Linear light 0 .. 1023 as an 8-bit code.
  int (*interruptFct)();

 private:
  JX_LOCAL bool Interrupted() const;
  JX_LOCAL void HalfFlowMaps(_IplImage* U, _IplImage* V, _IplImage* region, bool clamp);
  JX_LOCAL void ZeroOutsideSamples(_IplImage* region);
  /// With `dumpPyramid`, the images of pyramid index `depth` and the flow of depth `depth` upsampled from them.
  JX_LOCAL void DumpLevel(_IplImage* U, _IplImage* V, int depth);
  JX_LOCAL void ShiftHalfLine(_IplImage* source, _IplImage* out, OF_FIELD_TYPE fo);
};

/// The bilinear value of bytes 0 .. 2 of the four-byte image `source` (rows `pitch` bytes apart) at (x, y), which must
/// lie in x_min .. x_max by y_min .. y_max, each byte through `table` when it is given. 0, or -1 outside.
JX_API int bilinInterpRGB(float* out, unsigned char* source, float x, float y, float x_min, float x_max, float y_min,
                          float y_max, int pitch, float* table);

/// The 2:1 reduction of a 2w x 2h four-byte image into w x h: each byte filtered by 16, 9, 9, -1, -1 / 32 across and
/// then down, mirrored at the edges, clamped. `temp` holds 2h rows of 4 w values.
JX_API void filterDecimateImg(unsigned char* source, unsigned char* destination, long* temp, int width, int height);
