// The gradient optical flow: how each pixel moves from one frame to the next, found coarse to fine on image pyramids.
#pragma once

#include <climits>
#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/scratch.h"
#include "jx/flow/image_pyramid.h"
#include "jx/image/image_interfaces.h"
#include "jx/processor/processor.h"

/// Which frame the spatial derivatives of a level are taken of.
enum koJXOpticalFlowDerivativeMethods : int32_t {
  koJXOFDerivativeFirstImage = 0,   ///< The first frame (forward samples from the second with Bergen derivatives).
  koJXOFDerivativeSecondImage = 1,  ///< The second frame; so does every value other than 0 and 2.
  koJXOFDerivativeAverage = 2,      ///< Both, averaged.
};

/// Which level images are resampled along the flow F found so far.
enum koJXOpticalFlowWarpingMethods : int32_t {
  koJXOFWarpSecondImage = 0,  ///< The second at p + F(p); the flow is anchored at the first frame's pixels.
  koJXOFWarpFirstImage = 1,   ///< The first at p - F(p); anchored at the second frame's pixels.
  koJXOFWarpBothHalfway = 2,  ///< The first at p - F(p)/2 and the second at p + F(p)/2; anchored halfway.
};

/// The window that smooths the five products of the derivatives before the solve.
enum koJXOpticalFlowSmoothingMethods : int32_t {
  koJXOFSmoothUniform = 0,     ///< UniformBlur with the smoothing deviation.
  koJXOFSmoothIIR = 1,         ///< IIRBlur with the smoothing deviation.
  koJXOFSmoothGaussianSq = 2,  ///< GaussianBlurSq.
  koJXOFSmoothNone = 3,        ///< None; so does every value other than 0, 1 and 2.
};

namespace kojx {

/// The arrays of one level of the gradient flow, each width x height doubles in rows.
struct FlowLevelArrays {
  long width = 0;
  long height = 0;
  AlignedBuffer<double> dx;          ///< The horizontal spatial derivative.
  AlignedBuffer<double> dy;          ///< The vertical spatial derivative.
  AlignedBuffer<double> dt;          ///< The temporal derivative: second level image minus first.
  AlignedBuffer<double> own_flow_x;  ///< Empty on the last level, whose flow is the caller's.
  AlignedBuffer<double> own_flow_y;
  double* flow_x = nullptr;  ///< The level's flow, in pixels of the level: own_flow_x, or the caller's array.
  double* flow_y = nullptr;
  /// Set by ComputeFlowAtLevel when an interrupt ended it before its solve wrote the flow, cleared when the solve did.
  bool solve_interrupted = false;
};

}  // namespace kojx

/// Estimates a dense motion field from a first frame to a second: for every pixel of the first frame, a horizontal
/// and a vertical displacement in pixels (x to the right, y to the next row in memory), written into two arrays of
/// width x height doubles that the caller owns, row by row in memory order. A feature at q in the first frame lies
/// at q + F in the second; where F is anchored follows the warping method.
///
/// Both frames become 8-bit mono (RGBA through grayscale and its first channel), and the flow is found from the
/// smallest level of their pyramids to the full one. How far it follows a motion is set by SetStartLevel.
///
/// Formats: MONO_RAW_8 or RGBA_RAW_32, both frames the same, of one size.
///
/// Threads: in parallel: its passes over the images and arrays of a level, and the filters below, run their rows on
/// several threads up to the concurrency, unless the host has set an interrupt or asked for one thread: then they go
/// row by row in order, polling it. The copies, warps and conversions that it runs as stages go as their own headers
/// say, so the copy of each frame into its pyramid and the warps' fills share their rows with an interrupt set too.
///
/// Codes:
/// - oxelErrNoInputImage, oxelErrFormatNotSupported, oxelErrInputHasNoPixels: a frame is missing, its pixels have no
///   size, or it has none.
/// - oxelErrImageSizesDiffer, oxelErrFormatRefused: the frames differ in size; another format, or different formats.
/// - oxelErrInvalidParameter: fewer than one level or iteration, a threshold that is not positive, or an output array
///   missing; and (Execute) a warp method of none of the three, once a level comes to warp its images.
/// - oxelErrInvalidBorder: the static border is wider or higher than the frames.
/// - oxelErrOutOfMemory (Execute): a scratch image or array, or the levels of a pyramid (also where there are more
///   levels than any memory could hold), could not be had.
/// - -1 without a new code (Execute): the grayscale, channel or warp effect failed; it keeps its own code.
///
/// Execute checks what Verify checks first. An interrupted run succeeds, with the flow that the finished levels
/// wrote into the caller's arrays.
class JX_API koJXOpticalFlow : public koJXProcessor {
 public:
  static constexpr const char* m_ClassName = "koJXOpticalFlow";

  koJXOpticalFlow() = default;
  koJXOpticalFlow(const koJXOpticalFlow&) = delete;
  koJXOpticalFlow& operator=(const koJXOpticalFlow&) = delete;
  ~koJXOpticalFlow() override;

  int Execute() override;
  int Verify() override;
  const char* GetActualClassName() const override { return m_ClassName; }
  const char* GetJxClassName() const { return m_ClassName; }

  /// The first and the second frame, borrowed until Execute returns. Null, or an object that is no image, clears one.
  void SetInputImages(IHMWUnknown* first, IHMWUnknown* second);
  /// The caller's output arrays, width x height doubles of the first frame each. The last level keeps pointing at them
  /// until the next Execute or the destruction.
  virtual void SetFlow(double* flow_x, double* flow_y);

  /// The index of the smallest level: the pyramid has level + 1 levels. It sets how far the flow follows a motion:
  /// some 16 pixels with the default, 25 to 30 with 4 and 40 with 5; a motion past that is found short, and a level
  /// more costs a little accuracy near the frame's edges. More iterations (SetMaxItersPerLevel) reach further on the
  /// same levels, four about a third further. A smallest level of fewer than some 20 rows with four iterations, or of
  /// fewer than 10 with one, costs accuracy over the whole frame. At least 0; the default is 3.
  void SetStartLevel(long level) { m_numLevels = int64_t{level} + (level < LONG_MAX ? 1 : 0); }
  /// How many of the finest levels take the upsampled flow of the level below unchanged. The default is 0.
  void SetEndLevel(long levels) { m_endLevel = levels; }
  /// Iterations on the smallest level, at least 1; each finer level gets half as many, and at least one. Each iteration
  /// after the first warps the level images by the flow found so far and solves again, linearised about the flow with
  /// which the level started, so that the iterations converge. The default is 1.
  void SetMaxItersPerLevel(long iterations) { m_maxItersPerLevel = iterations; }
  /// The default is koJXOFDerivativeAverage.
  void SetDerivativeMethod(koJXOpticalFlowDerivativeMethods method) { m_derivativeMethod = method; }
  /// The default is koJXOFWarpBothHalfway. Another value makes the warp of a level fail, with oxelErrInvalidParameter.
  void SetWarpMethod(koJXOpticalFlowWarpingMethods method) { m_warpMethod = method; }
  /// The default is koJXOFSmoothUniform.
  void SetSmoothingMethod(koJXOpticalFlowSmoothingMethods method) { m_smoothingMethod = method; }
  /// Non-zero: each difference takes its forward sample from the other frame. The default is 0.
  void SetUseBergenDeriv(int on) { m_useBergenDeriv = on; }
  /// Non-zero: five-tap derivatives, else three-tap. The default is 0.
  void SetUse5TapDeriv(int on) { m_use5TapDeriv = on; }
  /// Non-zero: a pixel whose smaller eigenvalue is below 0.01 of the larger is updated along one direction only; zero:
  /// one whose smaller eigenvalue is below the threshold. The default is 1.
  void SetUseRelativeEig(int on) { m_useRelativeEig = on; }
  /// Non-zero: a 3 x 3 median filter over both flow components after each update. The default is 0.
  void SetPostMedianFilter(int on) { m_postMedianFilter = on; }
  /// Non-zero: each iteration ends with a warp, and a level stops once the squared differences of its images sum to
  /// less than 10. The default is 0.
  void SetCheckSSDOfIterations(int on) { m_checkSSDOfIterations = on; }
  /// The eigenvalue threshold of the solve, above 0; pixels whose larger eigenvalue is below it keep their flow. Its
  /// scale follows the smoothing window. The default is 1.
  void SetEigTao(double tau) { m_eigTao = tau; }
  /// The deviation, in pixels, of the uniform and recursive windows. The default is the square root of 2.
  void SetSmoothingStdDev(double deviation) { m_smoothingStdDev = deviation; }
  /// Widths in pixels of a frame along the edges that the estimators derived from this one keep still. Verify wants
  /// left + right <= width and top + bottom <= height. The default is 0 all round.
  void SetStaticBorder(unsigned left, unsigned right, unsigned top, unsigned bottom) {
    m_staticBorder[0] = left;
    m_staticBorder[1] = right;
    m_staticBorder[2] = top;
    m_staticBorder[3] = bottom;
  }

  /// Reduces both frames to mono and builds both pyramids: the first part of Execute.
  int BuildImagePyramids();
  /// Makes the arrays of every level from the first pyramid's sizes, the last level's flow being the caller's, and
  /// zeroes the flow of level 0.
  virtual int AllocateDerivativeAndFlowPyramid();
  virtual void FreeDerivativeAndFlowPyramids();

  // ---- One level

  /// Adds one increment of the smoothed structure-tensor solve to the level's flow, or to the given arrays when
  /// `flow_x` is not null. The second argument is not used.
  virtual int ComputeFlowAtLevel(long level, double unused, double* flow_x, double* flow_y);
  /// Resamples the level images of both pyramids along the level's flow, from `source1` and `source2` or, when null,
  /// from the level images as they were. -1 without a code for an unknown warping method; else the warp's result.
  virtual int WarpImages(long level, IWGImage* source1, IWGImage* source2);
  /// Writes the level's flow, doubled and interpolated, into level + 1.
  virtual void UpsampleFlow(long level);
  /// Doubles `source` (width x height) into `destination`, which is 2 or 2 - 1 times as large in each direction:
  /// twice the bilinear interpolation at pixel centres, the edges repeated.
  void UpsampleVectors(const double* source, double* destination, long destination_width, long destination_height,
                       long source_width, long source_height);
  /// The sum of squared differences of the two level images.
  int64_t SSDLevel(long level);
  /// The same for two MONO_RAW_8 images of the first one's size; 0 when they do not fit.
  int64_t SSDImages(IWGImage* first, IWGImage* second);
  /// The root-mean-square colour mismatch, from 0 to 1, of the two frames sampled at p - t F and p + t F along the
  /// full-size flow, on a grid of 1 / max(density, 0.01) pixels. Reads RGBA_RAW_32 frames. 0 with oxelErrOutOfMemory
  /// when a frame or an array is missing; not a number when no point lies inside both frames.
  double EvaluateMatch(double t, double density);

  // ---- Derivatives

  /// Fills the level's spatial derivatives by the derivative method, the five-tap switch and the Bergen switch.
  int ComputeSpatialDerivatives(long level);
  /// Three-tap derivatives of `image` into width x height arrays; `partner` is read only for Bergen derivatives.
  void DifferentiateImageSpatially(IWGImage* image, IWGImage* partner, double* dx, double* dy) const;
  /// Five-tap derivatives, with the three-tap and one-sided forms in the two outermost rows and columns.
  void DifferentiateImageSpatially5Tap(IWGImage* image, IWGImage* partner, double* dx, double* dy) const;
  /// The level's temporal derivative: second level image minus first.
  void ComputeTemporalDerivatives(long level);
  int ComputeSpatioTemporalDerivatives(long level);
  /// dt = second - first over the first image's size.
  void DifferentiateImageTemporally(IWGImage* first, IWGImage* second, double* dt) const;
  void MultiplyArrays(const double* a, const double* b, double* out, long width, long height) const;
  /// (a + b) / 2; `out` may be an input.
  void AverageDoubleArray(const double* a, const double* b, double* out, long width, long height) const;

  // ---- Smoothing, in place on width x height doubles. An interrupt ends each with success.

  /// The 3 x 3 median; the first and last rows and columns stay.
  int MedianFilter(double* array, long width, long height);
  /// Sums over the (2r + 1)-square window clipped to the array, r the radius of a box of variance sigma^2.
  int UniformBlur(double* array, long width, long height, double sigma);
  /// A first-order recursive smoother of variance sigma^2, forward and backward along rows and then columns.
  int IIRBlur(double* array, long width, long height, double sigma);
  /// The squared binomial taps 1, 4, 6, 4, 1 / 16 in both directions, wrapping around; gain (70/256)^2. -1 without a
  /// code when its scratch array cannot be had.
  int GaussianBlurSq(double* array, long width, long height) const;

 protected:
  /// The size of level `level` of the first pyramid.
  void LevelSize(long level, long* width, long* height) const;

  IWGImage* m_image1 = nullptr;
  IWGImage* m_image2 = nullptr;
  koJXImagePyramid m_pyramid1;
  koJXImagePyramid m_pyramid2;
  kojx::AlignedBuffer<kojx::FlowLevelArrays> m_levelArrays;  ///< One entry per level, smallest first.
  double* m_flowX = nullptr;
  double* m_flowY = nullptr;
  int64_t m_numLevels = 4;
  int64_t m_endLevel = 0;
  int64_t m_maxItersPerLevel = 1;
  koJXOpticalFlowDerivativeMethods m_derivativeMethod = koJXOFDerivativeAverage;
  int32_t m_useBergenDeriv = 0;
  int32_t m_use5TapDeriv = 0;
  koJXOpticalFlowWarpingMethods m_warpMethod = koJXOFWarpBothHalfway;
  int32_t m_useRelativeEig = 1;
  int32_t m_postMedianFilter = 0;
  int32_t m_checkSSDOfIterations = 0;
  double m_smoothingStdDev = 1.4142135623730951;
  koJXOpticalFlowSmoothingMethods m_smoothingMethod = koJXOFSmoothUniform;
  double m_eigTao = 1.0;
  unsigned m_staticBorder[4] = {0, 0, 0, 0};  ///< Left, right, top, bottom.
};
