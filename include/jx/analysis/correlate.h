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
/// between -1 and 1. Repeated over the frames of a clip, it follows a feature. It can be interrupted between the
/// levels of the pixel-grid search, and then fails with oxelErrNoMatchFound.
///
/// Threads: in parallel: the pixel-grid search scores the positions of a level on the threads that the concurrency
/// allows, and takes the best of them in raster order; the search over transforms takes its regions one at a time, in
/// their order, and bounds the error of each over the target's rows on those threads.
///
/// All rectangles and origins are in one coordinate system of the host's: an image set with origin (ox, oy) covers ox
/// to ox + width - 1 and oy to oy + height - 1. Rows are counted from each image's own first row.
///
/// The measure, per channel, is Pearson's coefficient between the target and the window under it, where a window with
/// less than a ninth of the target's contrast, or more than nine times, is held at that ratio. A channel counts only
/// when both vary by more than half a level squared per pixel. The channels' coefficients are averaged by weight.
///
/// The search runs on the pixel grid, coarse to fine when a fast approximation is asked, and then fits a biquadratic
/// surface to the 3 x 3 coefficients around the best position. With field masking, both rectangles keep only the odd
/// (0x100) or the even (0x200) image rows, and the result is mapped back to image rows. With alpha masking, target
/// pixels of alpha 0 (of value 0 on a mono target) take no part.
///
/// When ranges of rotation, scale, skew, gain or offset other than the identity are set, and neither a fast
/// approximation nor alpha masking is asked, the search runs over those transforms as well: a best-first branch and
/// bound over boxes of parameter points, each bounded below and above by the sum of squared differences between the
/// target and the search image under it (each capped at the maximum error threshold squared where the box's middle
/// keeps the target inside), through a pyramid of block minima and maxima of the search image. A box is split along the
/// parameter of the largest extent, counted in search pixels, until it is no larger than the subpixel precision. The
/// search stops when no box can do better, 200 steps after the last improvement, when the best transform correlates
/// above 0.9 (checked 50 steps after each improvement), when interrupted, polled every 10 steps, or once its best can
/// no longer change: where the boxes first in line all have the same bounds, one of them splits into itself (its middle
/// rounds onto one of its ends, as on a range past a float), and their splits neither move the best nor give a box that
/// is not above them, other than one of them, the search could take them for ever, and it ends there with the transform
/// that any other end would give. Two kinds of search that only an interrupt could end stop at a poll instead, with the
/// transform that an interrupt at that poll leaves: one that comes back to a state it was in at an earlier step (the
/// same queue of boxes in the same order, the same best, as many steps since the last improvement), which would go
/// round for ever, and one whose boxes first in line, one of which splits into itself, and the boxes of their bounds
/// that their splits give, few enough to redo, each tie the best error without changing it, so that every step counts
/// as an improvement and the best moves among them for ever. Both are looked for at steps that the search alone
/// decides, so the transform depends on neither the time nor the threads. A box that comes back, as the boxes of a
/// range past a float do, keeps the bounds it had. A search among many boxes of the same bounds that neither check
/// shows can still take steps without end, and one over the usual ranges takes steps for as long as its boxes keep
/// tying the best, down to the precision: an offset of -0.2 to 0.2 at a precision of 0.0001 ran past a million steps,
/// and a scale of 0.8 to 1.2 with that offset at 0.25 took 520,000 steps for a target of 6 x 18 in a search image of
/// 23 x 55; a gain range to 1e6 has some 40 million boxes down to a precision of 0.25.
///
/// So the transform search counts its work, and is refused with oxelErrInvalidSearchRange, reporting nothing (the match
/// and transform stay those of the call before), at the step where its work passes 2^31 units, or 8,192 passes over
/// the target where those come to more, or where its steps and queue alone pass 2^31 units. Each pass over the
/// target's pixels, to bound a box or to score a point, costs 24 units a pixel and 8 more a channel; each value that
/// the range queries of a box look at, a unit a channel; each step, 64; and each region by which the queue of boxes
/// grows past the most it has held, 256, so that the queue never holds more than 2^23 of them (a search whose boxes
/// come back can take a step in a third of a microsecond and add a box at almost every step; such a search that ends
/// by itself after 7 million steps and 4 seconds holds 0.8 GB, and the limit holds any to about 1.5 GB). A unit is 2
/// to 5 nanoseconds of one core on the machines of 2026, so that a search refused at 2^31 units has run for about 4 to
/// 11 seconds of processor time (less of the clock's on several threads), and a search that ends within about 4 seconds
/// of one core is not refused. A target of more than 2^18 units a pass (more than some 90 x 90 pixels of luminance, or
/// 74 x 74 in RGB), each of whose steps costs more, takes as many steps over the usual ranges, and may take that much
/// longer: at 128 x 128 in RGB, 8,192 passes are 6.4 billion units, and such a search on a 1080p frame over the usual
/// ranges and a search area of 256 x 256 took 2.5 billion. The work is a function of the images and parameters alone,
/// as the search is: whether it is refused depends on neither the time nor the threads, and a search that ends within
/// it ends as it did before the count.
///
/// Those over the usual ranges are long by their nature. Each step bounds the two halves of a box, each at a cost that
/// goes with the target's pixels and with how far the box moves each of them: about 0.1 to 0.2 microseconds a target
/// pixel where the box moves it a few pixels (a step of a 64 x 64 target turned by up to 10 degrees, 1.5 ms), and up
/// to 0.9 where the ranges reach across a search image of 1000 x 1000. The steps go with the boxes larger than the
/// precision whose lower bound lies below the best error: where the ranges are wide enough that few lower bounds rise
/// above it (an offset of -0.2 to 0.2 lets each level of the search image move by 51 either way, so that most boxes'
/// lower bounds are 0), the search takes nearly every box down to the precision, up to twice as many for each halving
/// of it along each parameter searched, and each tie with the best keeps it going past the stop 200 steps after an
/// improvement. A host that needs an answer in time passes ranges no wider than the change it expects, no gain or
/// offset range where the levels do not change, a precision no finer than it needs, and an interrupt, on which the
/// search ends with the best transform found so far, if it has found one, where a refusal for the work leaves none.
///
/// The winner is scored by the measure on 14-bit bilinear samples of the search image under it. The gain and offset
/// reported are the middle of the winning box. A search image 1 pixel wide or high is refused with
/// oxelErrSearchAreaTooSmall.
///
/// Formats: RGBA_RAW_32 and MONO_RAW_8, the same for both images.
///
/// Verify fails, in this order, with:
/// - oxelErrNoInputImageA, oxelErrFormatNotSupported, oxelErrInputAHasNoPixels: no target image, one whose pixels
///   have no size, or one without pixels.
/// - oxelErrFormatRefused: the target is neither RGBA_RAW_32 nor MONO_RAW_8.
/// - oxelErrNoInputImageB, oxelErrFormatNotSupported, oxelErrInputBHasNoPixels: the same for the search image.
/// - oxelErrFormatRefused: the search image is not RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8 or MONO_RAW_16.
/// - oxelErrFormatsDiffer: the two formats differ.
/// - oxelErrTargetOutsideImage: the target is 0 wide, or keeps no row.
/// - oxelWarnPartialChannelMask: the mode lacks one of the four channel bits.
/// - oxelErrLockOutsideSearchArea: a lock is set and the target does not lie within the search rectangle, or a locked
///   position would put it partly outside.
/// - oxelErrInvalidTargetFieldMask, oxelErrInvalidSearchFieldMask: a field masking other than 0, 0x100 and 0x200.
/// - oxelErrFieldMasksDiffer: one field masking is 0 and the other is not.
/// - oxelErrApproximationOutOfRange: the fast approximation amount is not within 0 to 1.
/// - oxelErrInvalidSearchRange: a range whose minimum exceeds its maximum, a negative scale, an aspect ratio that is
///   not positive or a negative subpixel precision. NaN is out of range.
/// - oxelErrInvalidColorSpace: a colour space outside 0 to 4, or RGB, green or blue on a mono target.
///
/// Execute refuses with Verify's code whatever would make it read outside an image: the images, their pixels and
/// formats, the target's size, the colour space on a mono target and a lock; and, where it would search transforms,
/// the ranges, aspect ratio and precision that Verify refuses, on which that search could run for ever. It fails
/// besides with oxelErrOutOfMemory, with oxelErrSearchAreaTooSmall when the search rectangle, clipped to its image, is
/// narrower or lower than the target, or when the transform search can bound no box of its ranges or finds none whose
/// middle keeps the target inside the search image, and with oxelErrNoMatchFound when no position has a valid
/// coefficient (a flat target or search area, a mask of zeros) or the search was interrupted; and with
/// oxelErrInvalidSearchRange for a transform search whose work passes what it may take (see above). Where Verify
/// refuses a call that Execute refuses, for any cause but a want of memory, the call records Verify's code, that of the
/// first cause that Verify finds on the search rectangle as the host set it, before the run clipped it.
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
  /// SetTarget. `alpha_masking` non-zero leaves out the pixels of alpha 0.
  int SetTarget(IHMWUnknown* image, int origin_x, int origin_y, int alpha_masking, int x, int y, int width, int height,
                double reference_x, double reference_y);
  /// 0, 0x100 (odd rows) or 0x200 (even rows). Set it before the target.
  int SetTargetFieldMasking(unsigned masking);
  /// Where to search. Fails with oxelErrNoInputImageB for null. Execute clips the rectangle to the image and keeps the
  /// clipped one.
  int SetSearchArea(IHMWUnknown* image, int origin_x, int origin_y, int x, int y, int width, int height);
  /// 0, 0x100 or 0x200. Set it before the search area.
  int SetSearchFieldMasking(unsigned masking);
  /// Sets one lock; fails with oxelErrInvalidLock for another value. Only Init clears the locks.
  int SetLocking(koJXCorrelationLock lock);
  /// 0 to 1, default 0: above 0 the grid search runs coarse to fine, and keeps fewer candidates the nearer it is to 1.
  void SetFastApproximationAmount(double amount) { m_dFastApproximation = amount; }
  /// Default luminance. A change reaches the target only with the next SetTarget.
  void SetTrackingColourSpace(koJXTrackingColourSpaces space) { m_eColourSpace = space; }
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

  /// Where the reference point lies in the search image, and its coefficient. (-1, -1) and kNoMatch before a search;
  /// a failed search leaves the centre of the search area and -1, and one refused for its work what the call before
  /// left.
  void GetBestMatch(double* x, double* y, double* coefficient) const;
  /// The transform of the best match: angle in degrees, the scales, skew, gain and offset (a fraction of full scale).
  /// 0, 1, 1, 0, 1, 0 when only the pixel grid was searched; the middles of the ranges when a transform search failed,
  /// and what the call before left when one was refused for its work.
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

  /// The coefficient of the target placed at (`x`, `y`) of the search buffer; see the class. Buffers start at the first
  /// correlated byte of their first pixel, and target and mask rows are packed. The caller gives the target's sums and
  /// square sums per channel, and the window's too unless `masking`. kNoMatch for a position that leaves the search
  /// buffer, or for `channels` outside 1 to 4. `search_height` bounds the position.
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
  /// kept the target inside; or 0 for a search refused for its work (see the class).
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
