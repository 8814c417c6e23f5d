// The base of the field-aware flow estimator: a frame size's working images in image records, the intake of frames as
// 16-bit luma with their margins filled, the pyramid and derivative operations, timing and raw dumps.
#pragma once

#include <cstdint>
#include <cstdio>

#include "jx/base/api.h"
#include "jx/flow/image_records.h"
#include "jx/processor/row_runner.h"

/// The kind of picture: a whole frame, or one of the two fields of an interlaced frame.
enum OF_FIELD_TYPE : int32_t {
  OF_FRAME = 0,
  OF_FIELD_ONE = 1,
  OF_FIELD_TWO = 2,
};

/// The timing of one operation, in microseconds of a steady clock.
struct JX_API OFTimingStats {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t last = 0;  ///< The latest run: the low 32 bits of end minus those of start.
  uint64_t minimum = 0xFFFFFFF;
  uint64_t maximum = 0;
  uint64_t total = 0;
  int32_t count = 0;
};

/// Microseconds of a steady clock.
JX_API uint64_t Microseconds();

/// Ends a run whose `start` was read from Microseconds: counts it, reads `end`, and updates last, minimum, maximum and
/// total with the difference of the low 32 bits, which survives one wrap of the low word.
JX_API void RecordTiming(OFTimingStats& stats);

/// Builds and owns every working image of one frame size W x H: the current and the previous frame as 16-bit luma
/// (8-bit levels with 8 fraction bits), scratch images, six-level pyramids (each level half the size of the one before,
/// rounded up), the kernels and the regions. Check `status` after construction: 0, or -1 when something could not be
/// made. Rows are in memory order: row 0 is the first row of a frame as it is fed.
///
/// Threads: on the calling thread, unless `runSettings` give more: one thread at a time uses it, as its working images
/// are shared by every step, and each pass over them may share its rows between threads up to that concurrency.
///
/// Every member is public, for the derived estimator and the host; the images are cleared when they are made.
class JX_API MotionEstimator {
 public:
  MotionEstimator(int width, int height, OF_FIELD_TYPE fieldType, bool align8);
  MotionEstimator(const MotionEstimator&) = delete;
  MotionEstimator& operator=(const MotionEstimator&) = delete;
  virtual ~MotionEstimator();

  /// Writes the derived estimator's statistics into `buffer`.
  virtual int getStatsString(char* buffer) = 0;

  // ---- Frames

  /// Takes a frame of W x H four-byte pixels (blue, green, red, a fourth byte), rows exactly 4 W bytes apart, as the
  /// luma 29 B + 150 G + 77 R (white is 65280), plus, with `edgeWeight` above 0, that weight of its edges; fills the
  /// margins; the former current luma becomes the previous one. 0, or -1 for a frame not on 8 bytes when align8 is
  /// set (the two lumas are exchanged all the same).
  int setNextImage(unsigned char* frame, OF_FIELD_TYPE fieldType, double edgeWeight);
  /// The same for a frame of 16-bit luma, rows exactly W values apart.
  int setNextImage(unsigned short* frame, OF_FIELD_TYPE fieldType);
  /// Makes the margins of the two lumas equal: each the mean of the edge value inside and that of the frame before.
  int fillImgBorder(OF_FIELD_TYPE fieldType);

  // ---- Image headers, cleared on request; null when they cannot be made

  _IplImage* create8bitRGBHeader(int width, int height, int allocate, int clear, bool align8);
  _IplImage* create16bitHeader(int width, int height, int allocate, int clear);
  _IplImage* create16bitHeaderS(int width, int height, int allocate, int clear);
  _IplImage* create8bitHeader(int width, int height, int allocate, int clear);
  _IplImage* createFloatHeader(int width, int height, int allocate, int clear);
  _IplImage* setupHeader(int width, int height, int channels, int alphaChannel, int depth, const char* colorModel,
                         const char* channelSeq, int allocate, int clear, int align);

  // ---- Dumps

  /// Turns the frame dumps on or off. 0.
  int setDumpFile(bool on);
  /// Writes `image` as a raw dump: big-endian words 1, width, height, bits, sample type, channels, the region flag and,
  /// with it, the region; then the samples from the top. To `stream` when given, else to "directory/name" (or "name"),
  /// opened "wb". -1 when the file cannot be opened, the path passes 256 characters, or the depth is not 8, 16,
  /// 0x80000010 or 32.
  int dumpImgFile(_IplImage* image, const char* name, int withRegion, const char* directory, FILE* stream);

  // ---- Pyramid and derivative operations. 0, or -1 for a depth or region that they do not take.

  /// destination = source smoothed by 1, 4, 6, 4, 1 / 16 in both directions and taken at its even positions, over the
  /// source's region; with `clear`, work16A is cleared around it first.
  int decimateByTwo(_IplImage* source, _IplImage* destination, int clear);
  /// destination = source interpolated to twice its size (or one less) and doubled, each line needing 2 values.
  int multiplyAndUpsampleByTwo(_IplImage* destination, _IplImage* source);
  /// Floats in 8-bit levels from 16-bit (or signed 16-bit) values.
  int convertFixedToFloat(_IplImage* destination, _IplImage* source);
  /// 16-bit values from floats in 8-bit levels, truncated, clamped to 0 .. 65535.
  int convertFloatToFixed(_IplImage* destination, _IplImage* source);
  /// Copies the region's edge pixels outward by up to `width`: mode 0 sideways, 1 up and down, 2 both, corners too.
  int extendROIBorder(_IplImage* image, int mode, int width);
  /// Fx, Fy: the central differences averaged over both frames; Ft: the difference second - first smoothed by 1, 2,
  /// 1 / 4 both ways; over the first frame's region.
  int computeFxFyFtDerivatives(_IplImage* first, _IplImage* second, _IplImage* fx, _IplImage* fy, _IplImage* ft);
  /// out = a b for affine 3 x 3 matrices, row-major; out may be a or b.
  int matrixMult3x3Homog(float* a, float* b, float* out);
  /// A region from inclusive bounds widened by `margin` and cut to the image; unless `exact`, aligned to even starts
  /// and odd ends for a 2:1 reduction.
  int setROIBounds(_IplROI* roi, int firstColumn, int lastColumn, int firstRow, int lastRow, int margin, int exact,
                   int imageWidth, int imageHeight);
  int setROIBounds(_IplROI* destination, _IplROI* source, int margin, int exact, int imageWidth, int imageHeight);

  OF_FIELD_TYPE fieldType;
  int32_t status = 0;
  int32_t frameWidth;
  int32_t frameHeight;
  int32_t frameCounter = 0;
  int32_t framesSinceFlow = 0;
  int32_t roiMargin = 32;
  int32_t borderLeft = 10;
  int32_t borderRight = 10;
  int32_t borderTop = 1;
  int32_t borderBottom = 1;
  bool align8;
  bool dumpFrames = false;
  bool dumpPyramid = false;
  uint16_t* edgeStore = nullptr;
  char* dumpDirectory = nullptr;
  char* nameBuffer = nullptr;
  _IplImage* lumaCurrent = nullptr;
  _IplImage* lumaPrevious = nullptr;
  _IplImage* work16A = nullptr;
  _IplImage* work16B = nullptr;
  _IplImage* rgbHeader0 = nullptr;
  _IplImage* rgbHeader1 = nullptr;
  _IplImage* rgbHeader2 = nullptr;
  _IplImage* gradX = nullptr;
  _IplImage* gradY = nullptr;
  _IplImage* gradT = nullptr;
  _IplImage* floatA = nullptr;
  _IplImage* floatB = nullptr;
  _IplImage* floatTemp = nullptr;
  _IplImage* floatAx = nullptr;
  _IplImage* floatBx = nullptr;
  _IplImage* floatAy = nullptr;
  _IplImage* floatBy = nullptr;
  _IplImage* pyrPrevious[6] = {};
  _IplImage* pyrCurrent[6] = {};
  _IplImage* pyrFlowU[6] = {};
  _IplImage* pyrFlowV[6] = {};
  _IplROI* pyrROI[6] = {};
  _IplConvKernel* binomialX = nullptr;
  _IplConvKernel* binomialY = nullptr;
  _IplConvKernelFP* smoothX = nullptr;
  _IplConvKernelFP* smoothY = nullptr;
  _IplConvKernelFP* diffX = nullptr;
  _IplConvKernelFP* diffY = nullptr;
  _IplROI* frameROI = nullptr;
  _IplROI* workROI = nullptr;
  float upTapSide = 0.17677669f;
  float upTapHalf = 0.70710677f;
  float upTapCentre = 1.0606601f;
  OFTimingStats frameTiming;
  /// The concurrency, processor group and interrupt under which the passes over the images run their rows: on the
  /// calling thread unless a caller sets more, as the field-aware flow effect sets its own. With an interrupt function
  /// or flag set here, the rows go in order on the calling thread. The results do not depend on it.
  kojx::RunSettings runSettings = {.concurrency = 1};
};
