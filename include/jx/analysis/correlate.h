// Following a feature from one frame to the next by normalised correlation.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/interface_ptr.h"
#include "jx/maths/matrix.h"
#include "jx/point/grayscale.h"
#include "jx/processor/processor.h"

/// Which channels the tracker correlates, and how it weights them. Indices are bytes of an RGBA_RAW_32 pixel.
enum koJXTrackingColourSpaces : int32_t {
  koJXTrackingColourSpaceLuminance = 0,  ///< Byte 0 of images turned to Rec. 601 luma first.
  koJXTrackingColourSpaceRGB = 1,        ///< Bytes 0 to 2, weighted 0.299, 0.587 and 0.114.
  koJXTrackingColourSpaceRed = 2,        ///< Byte 0.
  koJXTrackingColourSpaceGreen = 3,      ///< Byte 1.
  koJXTrackingColourSpaceBlue = 4,       ///< Byte 2.
};

/// The argument of koJXCorrelateImg::SetLocking.
enum koJXCorrelationLock : int32_t {
  koJXCorrelationLockX = 0,  ///< The target keeps its own x; only y is searched.
  koJXCorrelationLockY = 1,  ///< The target keeps its own y; only x is searched.
};

/// Finds where a target patch, cut from one 8-bit image, lies in the search area of another image of the same format,
/// and reports where the patch's reference point lands there, to a fraction of a pixel, with a correlation coefficient
/// between -1 and 1. Repeated over the frames of a clip, it follows a feature, on the pixel grid and, where their
/// ranges are set, over transforms (see the section below). All rectangles and origins are in one coordinate system of
/// the host's: an image set at origin (ox, oy) covers ox to ox + width - 1 and oy to oy + height - 1. Rows are counted
/// from each image's own first row.
///
/// Formats: RGBA_RAW_32 and MONO_RAW_8, the same for both images.
///
/// Threads: in parallel: the pixel-grid search scores each level's positions on the threads that the concurrency
/// allows, taking the best in raster order; the transform search bounds its regions in turn, sharing out target rows.
///
/// Codes, Verify's in the order that it checks them:
/// - oxelErrNoInputImageA, oxelErrFormatNotSupported, oxelErrInputAHasNoPixels, oxelErrFormatRefused: the target
///   image is missing, its pixels have no size, it has none, or it has another format; then the same, with
///   oxelErrNoInputImageB and oxelErrInputBHasNoPixels, for the search image, and oxelErrFormatsDiffer where the two
///   formats differ (as they do for a search image of RGBA_RAW_64 or MONO_RAW_16).
/// - oxelErrTargetOutsideImage: the target is 0 wide, or keeps no row.
/// - oxelWarnPartialChannelMask: the mode lacks one of the four channel bits.
/// - oxelErrLockOutsideSearchArea: a lock is set, and the target starts before the search rectangle or is larger than
///   it, or its locked coordinate puts it partly outside.
/// - oxelErrInvalidTargetFieldMask, oxelErrInvalidSearchFieldMask, oxelErrFieldMasksDiffer: a field masking other than
///   0, 0x100 and 0x200, or one masking 0 and the other not.
/// - oxelErrApproximationOutOfRange: the fast approximation amount is not within 0 to 1.
/// - oxelErrInvalidSearchRange: a range whose minimum exceeds its maximum, a negative scale, an aspect ratio that is
///   not positive or a negative subpixel precision, NaN being out of range; and (Execute) a transform search refused
///   for its work.
/// - oxelErrInvalidColorSpace: a colour space outside 0 to 4, or RGB, green or blue on a mono target.
/// - oxelErrSearchAreaTooSmall (Execute): the search rectangle, clipped to its image, is narrower or lower than the
///   target; or the transform search has a search image 1 pixel wide or high, ranges that put some target pixel off it
///   under every transform, or no transform at its end that keeps the target inside.
/// - oxelErrNoMatchFound (Execute): no position has a valid coefficient (a flat target or search area, a mask of
///   zeros), or the pixel-grid search, which polls the interrupt after each of its levels, was interrupted.
///
/// Of Verify's causes, Execute refuses those that would make it read outside an image (the images, the target's size,
/// a lock, the colour space on a mono target) and, where it searches transforms, the ranges; and fails besides with
/// oxelErrOutOfMemory. A call that both refuse, but for a want of memory, records Verify's code, found on the search
/// rectangle as the host set it.
class JX_API koJXCorrelateImg : public kojx::Named<"koJXCorrelateImg", koJXProcessor> {
 public:
  /// The coefficient of a position without a valid one: -1.1 in single precision.
  static constexpr double kNoMatch = double{-1.1f};

  koJXCorrelateImg();
  koJXCorrelateImg(const koJXCorrelateImg&) = delete;
  koJXCorrelateImg& operator=(const koJXCorrelateImg&) = delete;
  ~koJXCorrelateImg() override;

  /// Restores every default, the processing mode (koJXModeAllChannels) too. The images are dropped.
  void Init();
  /// Drops the four images.
  void Trash();

  int Verify() override;
  int Execute() override;

  /// The patch to follow: the rectangle (`x`, `y`, `width`, `height`) of `image`, which lies at (`origin_x`,
  /// `origin_y`), and the point (`reference_x`, `reference_y`) whose place GetBestMatch reports. Fails with
  /// oxelErrNoInputImageA for null or an object that is no image, and with oxelErrTargetOutsideImage (dropping the
  /// image) when the rectangle does not lie inside it. The patch is copied at the next Execute, and kept until the next
  /// SetTarget. `alpha_masking` non-zero leaves out the pixels of alpha 0 (of value 0 on a mono target).
  int SetTarget(IHMWUnknown* image, int origin_x, int origin_y, int alpha_masking, int x, int y, int width, int height,
                double reference_x, double reference_y);
  /// 0, 0x100 (odd rows) or 0x200 (even rows): the target keeps only those image rows, and the match is mapped back to
  /// image rows. Set it before the target. The default is 0.
  int SetTargetFieldMasking(unsigned masking);
  /// Where to search: the rectangle (`x`, `y`, `width`, `height`) of `image`, which lies at (`origin_x`, `origin_y`).
  /// Fails with oxelErrNoInputImageB for null. Execute clips the rectangle to the image and keeps the clipped one. A
  /// rectangle off the image, or one that keeps less of it than the target's width or rows, passes Verify, and Execute
  /// refuses it with oxelErrSearchAreaTooSmall, leaving the match as the call before left it.
  int SetSearchArea(IHMWUnknown* image, int origin_x, int origin_y, int x, int y, int width, int height);
  /// 0, 0x100 or 0x200, for the search area likewise; Verify refuses it where one masking is 0 and the other not. Set
  /// it before the search area. The default is 0.
  int SetSearchFieldMasking(unsigned masking);
  /// Sets one lock; fails with oxelErrInvalidLock for another value. Only Init clears the locks; there are none by
  /// default.
  int SetLocking(koJXCorrelationLock lock);
  /// 0 to 1, default 0: above 0 the grid search runs coarse to fine, and keeps fewer candidates the nearer it is to 1;
  /// the transform search is then not run.
  void SetFastApproximationAmount(double amount) { m_dFastApproximation = amount; }
  /// Default luminance. A change reaches the target only with the next SetTarget.
  void SetTrackingColourSpace(koJXTrackingColourSpaces space) { m_eColourSpace = space; }

  // ---- The search over transforms
  // Where a range of rotation, scale, skew, gain or offset other than the identity is set, and neither a fast
  // approximation nor alpha masking is asked, the search runs over those transforms as well, down to the subpixel
  // precision, and scores the best on bilinear samples of the search image; the gain and offset reported are the
  // middle of the best range that it found. It ends when no transform left can do better, when it stops improving or
  // its best correlates above 0.9, or on an interrupt, with the best transform found so far.
  //
  // Its cost grows with the target's pixels and, for each parameter searched, up to twice over for each halving of the
  // subpixel precision against the width of the range. A host that needs an answer in time passes ranges no wider
  // than the change it expects, no gain or offset range where the levels do not change, a precision no finer than it
  // needs, and an interrupt. A search is refused with oxelErrInvalidSearchRange, reporting nothing, at the step where
  // its work passes that of 8,192 passes over the target (or over 90 x 90 pixels of luminance, 74 x 74 in RGB, for a
  // smaller one) or of some 33 million steps, which keeps its memory under about 1.5 GB; whether it is refused
  // depends on the images and parameters alone, never on the time or the threads.

  /// Pixel aspect ratio for the transform search; positive, default 1.
  void SetAspectRatio(double ratio) { m_dAspectRatio = ratio; }
  /// Degrees; default 0 to 0.
  void SetAngleRange(double min, double max) { m_dAngleRange[0] = min, m_dAngleRange[1] = max; }
  /// Default 1 to 1 for both. The y range is the x range unless `separate` is non-zero.
  void SetScaleRange(int separate, double x_min, double x_max, double y_min, double y_max);
  /// The factor of the target's scaled y that is added to its x; default 0 to 0.
  void SetSkewRange(double min, double max) { m_dSkewRange[0] = min, m_dSkewRange[1] = max; }
  /// Default 1 to 1.
  void SetGainRange(double min, double max) { m_dGainRange[0] = min, m_dGainRange[1] = max; }
  /// Fractions of full scale (255 levels) added to the search values; default 0 to 0.
  void SetOffsetRange(double min, double max) { m_dOffsetRange[0] = min, m_dOffsetRange[1] = max; }
  /// The size, in search pixels, below which the transform search splits no box; not negative, default 0.25.
  void SetSubpixelPrecision(double precision) { m_dSubpixelPrecision = precision; }
  /// The difference, in levels, at which the transform search caps each squared difference; default 1000.
  void SetMaxErrorThreshold(unsigned threshold) { m_nMaxErrorThreshold = threshold; }

  /// Where the reference point lies in the search image, and its coefficient: per channel, Pearson's coefficient
  /// between the target and the window under it, where a window with less than a ninth of the target's contrast, or
  /// more than nine times, is held at that ratio, averaged by the channels' weights; a channel counts only when both
  /// vary by more than half a level squared per pixel. (-1, -1) and kNoMatch before a search; a failed search leaves
  /// the centre of the search area and -1, and a call refused before its search or for its work what the call before
  /// left.
  void GetBestMatch(double* x, double* y, double* coefficient) const;
  /// The transform of the best match: angle in degrees, the scales, skew, gain and offset (a fraction of full scale).
  /// 0, 1, 1, 0, 1, 0 when only the pixel grid was searched; the middles of the ranges when a transform search failed,
  /// and what the call before left when the call was refused before its search or for its work.
  double GetBestAngle() const { return m_dBestAngle; }
  double GetBestScaleX() const { return m_dBestScaleX; }
  double GetBestScaleY() const { return m_dBestScaleY; }
  double GetBestSkew() const { return m_dBestSkew; }
  double GetBestGain() const { return m_dBestGain; }
  double GetBestOffset() const { return m_dBestOffset; }

  /// The working images, borrowed: the target as wide as its rectangle and as high as the rows it keeps, and the
  /// clipped search rectangle likewise. Null before Execute and after CleanData or Trash.
  IWGImage* GetTargetImage() const { return m_pTargetWork.Get(); }
  IWGImage* GetSearchImage() const { return m_pSearchWork.Get(); }

  /// How many of the `height` rows from image row `first_row` on the field masking keeps. The row is in 64 bits, as a
  /// difference of two ints may need.
  static constexpr int GetFieldMaskedRes(int64_t first_row, int height, unsigned masking) {
    const bool odd = (first_row & 1) != 0;
    const int half_up = int((int64_t{height} + 1) / 2);
    if (masking == 0x200) return odd ? height / 2 : half_up;
    if (masking == 0x100) return odd ? half_up : height / 2;
    return height;
  }
  /// How many image rows from `first_row` on the `kept` rows of a field masking span.
  static constexpr int GetNonFieldMaskedRes(int first_row, int kept, unsigned masking) {
    const bool odd = (first_row & 1) != 0;
    if (masking == 0x200) return odd ? 2 * kept : 2 * kept - 1;
    if (masking == 0x100) return odd ? 2 * kept - 1 : 2 * kept;
    return kept;
  }

  /// Writes the four weights of the colour space.
  void GetChannelWeights(double* weights) const;

  /// Copies the rows that `masking` keeps of the region of `source` at (`x`, `y`) that is as wide as `destination` and
  /// spans the image rows of its height. Both images have one pixel size. 0, or oxelResultInvalidArgument for a
  /// negative corner, an empty region or one that leaves the source, when nothing is copied.
  static int CopyRegionWithFieldMasking(IWGImage* source, IWGImage* destination, int x, int y, unsigned masking);

  /// Builds the working images.
  virtual int PrepareData8();
  /// Drops both working images.
  virtual int CleanData();

  /// The coefficient of the target placed at (`x`, `y`) of the search buffer, as GetBestMatch gives it. Buffers start
  /// at the first correlated byte of their first pixel, and target and mask rows are packed. The caller gives the
  /// target's sums and square sums per channel, and the window's too unless `masking`. kNoMatch for a position that
  /// leaves the search buffer, or for `channels` outside 1 to 4. `search_height` bounds the position.
  double ComputeCoefficient(const uint8_t* search, int search_width, int search_height, int search_stride,
                            int search_pitch, const uint8_t* target, int target_width, int target_height,
                            int target_stride, int masking, const uint8_t* mask, int mask_stride, int channels,
                            const double* weights, const double* target_sums, const double* target_squares,
                            const double* search_sums, const double* search_squares, int x, int y) const;

 protected:
  /// The search: 1, or -1 with the reason.
  JX_LOCAL int Correlate8();
  /// The best position on the pixel grid in x0 to x1 and y0 to y1 of the search working image. Always 1; kNoMatch when
  /// nothing matched or the search was interrupted.
  JX_LOCAL int FindMaximumCoefficientOnPixelBoundary(int channels, const double* weights, const uint8_t* search,
                                                     const uint8_t* target, const uint8_t* mask, int x0, int y0, int x1,
                                                     int y1, int& best_x, int& best_y, double& best_coefficient);
  /// The transform search over the parameter points from `low` to `high` (angle in degrees, scale x, scale y, skew,
  /// x, y, gain, offset), for the `channels` channels from `first` on, which the buffers already start at. `matrix`
  /// gives the vertical aspect factor as its element (1, 1); the reference point is in target pixels and rows. 1 with
  /// the best point in `result` and its coefficient, or -1: no box could be bounded (coefficient kNoMatch), or none
  /// kept the target inside; or 0 for a search refused for its work (see the search over transforms).
  JX_LOCAL int FindMaximumCoefficientWithRotation(int first, int channels, const double* weights, const uint8_t* search,
                                                  const uint8_t* target, double precision, const double* low,
                                                  const double* high, oxelMatrix& matrix, double reference_x,
                                                  double reference_y, double* result, double& coefficient);
  /// The coefficients of the positions x0 to x1, y0 to y1 whose `flags` byte is set (all when null), row-major into
  /// `coefficients`; a position that leaves the search buffer gets kNoMatch.
  JX_LOCAL void ComputeCorrelations(int x0, int y0, int x1, int y1, const uint8_t* search, int search_width,
                                    int search_height, int search_stride, int search_pitch, const uint8_t* target,
                                    int target_width, int target_height, int target_stride, int masking,
                                    const uint8_t* mask, int mask_stride, int channels, const double* weights,
                                    const uint8_t* flags, double* coefficients) const;

 private:
  struct Rect {
    int width = 0;
    int masked_height = 0;  ///< The rows that field masking keeps.
    int height = 0;
    int x = -1;
    int y = -1;
  };

  JX_LOCAL int CheckMemoryGuards();
  JX_LOCAL int CheckLock(const Rect& search) const;
  JX_LOCAL bool IsMonoTarget();
  JX_LOCAL bool HasTransformRanges() const;
  /// Whether Execute searches transforms: ranges other than the identity, without the fast approximation or alpha
  /// masking.
  JX_LOCAL bool RunsTransformSearch() const;
  /// oxelErrInvalidSearchRange for the ranges, aspect ratio or precision that Verify refuses, else oxelErrNone.
  JX_LOCAL int CheckSearchRanges() const;
  JX_LOCAL int MakeWorkImage(iptr<IWGImage>& work, const _hmwUID& format, int width, int height);
  JX_LOCAL int ToLuminance(IWGImage* work);
  JX_LOCAL void Refine(int channels, const double* weights, const uint8_t* search, const uint8_t* target,
                       const uint8_t* mask, int x0, int y0, int x1, int y1, int best_x, int best_y, double& x,
                       double& y, double& coefficient) const;

  iptr<IWGImage> m_pTarget;
  int m_nTargetOriginX = 0;
  int m_nTargetOriginY = 0;
  iptr<IWGImage> m_pSearch;
  int m_nSearchOriginX = 0;
  int m_nSearchOriginY = 0;
  iptr<IWGImage> m_pTargetWork;
  iptr<IWGImage> m_pSearchWork;
  int m_bAlphaMasking = 0;
  koJXTrackingColourSpaces m_eColourSpace = koJXTrackingColourSpaceLuminance;
  int m_bTargetChanged = 0;
  double m_dFastApproximation = 0;
  double m_dSubpixelPrecision = 0.25;
  double m_dAspectRatio = 1;
  int m_bLockX = 0;
  int m_bLockY = 0;
  double m_dBestMatchX = -1;
  double m_dBestMatchY = -1;
  double m_dBestAngle = 0;
  double m_dBestScaleX = 1;
  double m_dBestScaleY = 1;
  double m_dBestSkew = 0;
  double m_dBestGain = 1;
  double m_dBestOffset = 0;
  double m_dBestCoefficient = kNoMatch;
  double m_dReferenceX = 0;
  double m_dReferenceY = 0;
  Rect m_oTargetRect;
  unsigned m_nTargetFieldMasking = 0;
  Rect m_oSearchRect;
  unsigned m_nSearchFieldMasking = 0;
  double m_dAngleRange[2] = {0, 0};
  double m_dScaleXRange[2] = {1, 1};
  double m_dScaleYRange[2] = {1, 1};
  int m_bSeparateScaleY = 0;
  double m_dSkewRange[2] = {0, 0};
  double m_dGainRange[2] = {1, 1};
  double m_dOffsetRange[2] = {0, 0};
  unsigned m_nMaxErrorThreshold = 1000;
  int m_nPixelSize = 4;
  int m_nAlphaOffset = 3;
  koJXGrayscaleImg m_oGrayscale;
};
