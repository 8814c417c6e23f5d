// The field-aware optical flow: an engine that estimates the motion between frames or fields of 8-bit frames and
// renders in-between pictures along it, the effect that offers it to hosts, and the engine's image helpers.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/flow/optical_flow.h"
#include "jx/image/image_interfaces.h"

class OpticalFlowEstimator;

/// The kind of picture: 0 a whole frame, 1 field one, 2 field two. Any other value is taken as a whole frame.
enum koOF_FIELD_TYPE : int32_t {
  koOF_FRAME = 0,
  koOF_FIELD_ONE = 1,
  koOF_FIELD_TWO = 2,
};

/// A skip type that resampleImage takes and does not use.
enum koSKIPTYPE : int32_t {};

/// The engine of the field-aware flow: an OpticalFlowEstimator for frames of width x height four-byte pixels (blue,
/// green, red, a fourth byte), rows in order from the frame's last line, that remembers the field types of the last two
/// frames fed. Its flow arrays are width x height floats in the same order, y upwards. Every operation answers true
/// for success, and false while getStatus is false.
///
/// The static helpers below work on images directly. In these, row 0 is the top of the picture: row r of an image of
/// height H is its line H - 1 - r. 16-bit samples are 8-bit levels with 8 fraction bits, 65280 white. They have no
/// interrupt, and return 0 or a code: oxelResultNullPointer for a missing image, oxelResultInvalidArgument for a wrong
/// format or a region that is not inside the images.
///
/// Threads: in parallel, for the static helpers, which run rows (or columns) on several threads at the automatic
/// concurrency; an engine is used by one thread at a time, which runs its passes alone unless the estimator's
/// `runSettings` give them more.
class JX_API ZarnOpticalFlow {
 public:
  /// The estimator for `fieldType` (the field of the frame's last line), polling `interruptFct` (may be null).
  ZarnOpticalFlow(int width, int height, koOF_FIELD_TYPE fieldType, int zeroOutsideDerivs, int (*interruptFct)());
  ZarnOpticalFlow(const ZarnOpticalFlow&) = delete;
  ZarnOpticalFlow& operator=(const ZarnOpticalFlow&) = delete;
  ~ZarnOpticalFlow();

  /// Whether the estimator could be built.
  bool getStatus();
  /// Feeds the next frame, of field type `fieldType`.
  bool setNextImage(unsigned char* frame, koOF_FIELD_TYPE fieldType);
  /// The iterations on every level and the margins in pixels and lines.
  bool setInputParams(long iterations, int left, int right, int top, int bottom);
  /// Estimates the flow of the last two frames fed into u and v (8-byte aligned), on `levels` levels.
  bool generateOpticalFlow(float* u, float* v, int levels);
  /// Renders the frame at time t between `first` and `second` (the frames as fed) into `output`, of field type
  /// `outputFieldType`. `unused` and the skip type are not read.
  bool resampleImage(float* u, float* v, unsigned char* first, unsigned char* second, unsigned char* output,
                     koOF_FIELD_TYPE outputFieldType, unsigned char* unused, float t, koSKIPTYPE skip);

  OpticalFlowEstimator* m_estimator = nullptr;
  koOF_FIELD_TYPE m_prevFieldType = koOF_FRAME;
  koOF_FIELD_TYPE m_curFieldType = koOF_FRAME;
  int64_t m_width;
  int64_t m_height;
  int (*m_interruptFct)();

  /// A symmetric kernel of 3 or 5 taps, the larger size being the count.
  struct KernelInfo {
    int32_t size1;
    int32_t size2;
    int32_t coefficient0;  ///< The outermost taps.
    int32_t coefficient1;  ///< The centre of 3 taps; the taps next to the centre of 5.
    int32_t coefficient2;  ///< The centre of 5 taps.
    int32_t unused1;
    int32_t unused2;
    int32_t shift;  ///< The right shift of each sum, 0 to 31.
  };

  /// Writes every pixel (x, y) of `roi` in `destination` with the source at (m0 x + m1 y + m2, m3 x + m4 y + m5),
  /// bilinearly, where that lies in the region with a further column and row after it; elsewhere 0. MONO_RAW_16_TD;
  /// at most 65280. An empty region writes nothing.
  static int WarpAffine(IWGImage2* source, const float* matrix, const koJXBbox2l& roi, IWGImage2* destination);
  /// One pass of a kernel over `roi`: horizontal with `horizontal` when given, else vertical; a missing neighbour is
  /// the nearest sample of the image, or of the region when `roi_edge` is non-zero. Sums in 64 bits, wrapped to 32,
  /// shifted and stored as 16 bits. Both kernels null: oxelResultInvalidArgument. MONO_RAW_16_TD.
  static int ConvolveSep2D(IWGImage2* source, KernelInfo* horizontal, KernelInfo* vertical, int roi_edge,
                           const koJXBbox2l& roi, IWGImage2* destination);
  /// The bilinear value at (x, y), in 8-bit levels; oxelResultFailed, with 0, outside 0 .. width - 1 by
  /// 0 .. height - 1. MONO_RAW_16_TD.
  static int BilinInterpUS(IWGImage2* image, float x, float y, float& result);
};

/// The tracker family's helper.
class JX_API ZarnRansacTracker {
 public:
  /// The BT.601 luma of each pixel, ((B 0.114 + G 0.587) + R 0.299) in single precision, in 8-bit units at the
  /// source's video levels. BGRA_RAW_32_VIDEO into MONO_FLOAT of the same size.
  ///
  /// Threads: in parallel: its rows go to several threads at the automatic concurrency.
  static int ConvertToLuma601(IWGImage2* source, IWGImage2* destination);
};

/// Estimates the motion from the first input to the second with the field-aware engine, into the base's flow arrays
/// (rows in memory order, y towards the next row: the effect turns the engine's upward rows round and negates y), and
/// renders in-between pictures along a flow. With field mode on, every image is taken as one of its fields: field one
/// is the odd lines (0 at the top) with parity 0, the even ones otherwise; each image takes the field that holds its
/// last line, or the other one. It uses the base's frames, levels, iterations and static border (as margins).
///
/// Formats: RGBA_RAW_32 (read as red, green, blue and a fourth byte), both of one size.
///
/// Threads: in parallel unless its order could show: the intake of the frames, the engine's passes over its images and
/// the copies of the flow run their rows on several threads up to the concurrency, unless the host has set an
/// interrupt or asked for one thread; then they go row by row in order, and the engine polls between its passes. The
/// triangles of an in-between picture are drawn on the calling thread, as a later one is drawn over an earlier one
/// where they overlap.
///
/// Besides the codes of koJXOpticalFlow: oxelErrFormatRefused (Verify) for MONO_RAW_8. Execute and Resample check what
/// Verify checks first. Execute succeeds at once on fields without a pixel, and its other failures, of the engine's
/// memory or the frames' buffers, give oxelErrOutOfMemory; those of Resample give -1 without a code.
class JX_API koJXOpticalFlowZarn : public koJXOpticalFlow {
 public:
  static constexpr const char* m_ClassName = "koJXOpticalFlowZarn";

  int Execute() override;
  int Verify() override;
  const char* GetJxClassName() const { return m_ClassName; }

  /// Field mode, field parity, and whether each image and the output take the other field. 1.
  int SetImageFields(int fieldMode, int fieldParity, int image1OtherField, int image2OtherField, int outputOtherField);
  /// Non-zero: derivatives are zeroed where a warped sample fell outside the image. The default is 1.
  void SetZeroOutsideDerivs(int on) { m_zeroOutsideDerivs = on; }
  /// Renders into `output` (RGBA_RAW_32 of the first input's size) the picture at time t (0 the first input, 1 the
  /// second) along the flow in the base's arrays; in field mode only the output field's lines. 1 or -1.
  virtual int Resample(IHMWUnknown* output, double t);

  int32_t m_fieldParity = 0;
  int32_t m_fieldMode = 0;
  int32_t m_image1OtherField = 0;
  int32_t m_image2OtherField = 0;
  int32_t m_outputOtherField = 0;
  int32_t m_zeroOutsideDerivs = 1;
};
