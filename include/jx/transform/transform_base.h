// The engine of every geometric transform.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/base/uid.h"
#include "jx/color/color.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/image_view.h"
#include "jx/transform/interpolation.h"
#include "jx/transform/two_pass/polyphase_bank.h"
#include "jx/transform/two_pass/resample_line.h"

struct koJXCropBorderImgAttributes;

namespace kojx::transform {
struct LineInput;
}

namespace kojx::transform::two_pass {
struct LineMapping;
struct PassOrder;
template <class T>
struct PassSettings;
struct Plan;
struct Request;
}  // namespace kojx::transform::two_pass

/// What all geometric transforms share: the parameters, the preparation of the input, and the rendering. A transform
/// derives from this class and supplies its mapping; an effect joins that with a processor base (transform_effect.h).
///
/// Pixel centres lie on whole coordinates. Whatever lies outside the cropped input is the effect's default colour:
/// edges fade into it, and are never repeated or mirrored. A bilinear or bicubic sample takes it only where its kernel
/// weighs it: a sample on the centre of an edge pixel, or so near one that its fraction rounds to it, weighs the pixels
/// beyond the edge by 0, and there a default colour that is NaN or infinite takes no part, as a finite one adds
/// nothing.
///
/// Formats:
/// - RGBA and BGRA in 8 bits, at full range and video levels, and in S2.14; RGBA_FLOAT. With any interpolation type.
/// - 4:2:2 at video levels: the twelve 8-bit formats without alpha, CbYCrY in S2.14 and float, and CbYCrYA in those and
///   in 8 bits. With nearest neighbour and the two-pass types.
/// - RGBA_RAW_64, MONO_RAW_8, MONO_RAW_8_TD, MONO_RAW_16, MONO_S2_14, MONO_FLOAT. With one input, and not with the
///   two-pass types.
///
/// No setter checks its value. Operations that can fail return oxelSuccess, or oxelFailure with a code in `error`:
/// - oxelErrOutOfMemory: there is no room for a copy of the input, its mipmaps or the buffers of a pass.
/// - oxelErrTransparentColorNotBlack: the default colour is transparent but not black, and the output is premultiplied.
/// - oxelErrFormatNotSupported: the interpolation type does not take the format, or a mono image has a border, a
///   fall-off or an opacity.
/// - oxelErrInvalidInterpolation: the interpolation type is not allowed, or the filtering level is negative.
/// - oxelErrInvalidTransform: the mapping cannot be inverted.
/// - oxelErrCropTooLarge: a crop is negative, or the crops exceed the input.
/// - oxelErrOpacityOutOfRange: the opacity is outside [0, 1].
/// - oxelErrFalloffTooLarge: the fall-offs are wider than the cropped input.
/// - oxelErrInvalidBorder: the borders are wider than the cropped input, or a border is softer than it is wide.
///
/// One object runs one transform at a time. During a run the point mappings, the clip planes and OnMustInterrupt are
/// called from several threads at once.
class JX_API koJXTransformBase : public kojx::transform::two_pass::LineResampler<uint8_t>,
                                 public kojx::transform::two_pass::LineResampler<int16_t>,
                                 public kojx::transform::two_pass::LineResampler<float> {
 public:
  static constexpr const char* m_ClassName = "koJXTransformBase";

  koJXTransformBase();
  koJXTransformBase(const koJXTransformBase&) = delete;
  koJXTransformBase& operator=(const koJXTransformBase&) = delete;
  virtual ~koJXTransformBase();

  /// Restores the defaults of all parameters, and sets the number of coefficients to 0. Not for use during a run.
  void Init();
  void Trash() {}
  const char* GetJxClassName() const { return m_ClassName; }
  virtual const char* GetActualClassName() const { return m_ClassName; }

  // ---- Parameters. Lengths are in input pixels; "top" is the side of the smallest y.

  /// Copies as many coefficients as the transform has. They start at 0, which is no valid mapping.
  void SetCoefficients(const double* coefficients);
  const double* GetCoefficients() const { return m_dCoefficients; }

  /// The default is koJXInterpolationNearestNeighbor.
  void SetInterpolationType(koJXInterpolationType type) { m_eInterpolationType = type; }
  koJXInterpolationType GetInterpolationType() const { return m_eInterpolationType; }

  /// Extra blur for the prefiltered, pixel-summing and Catmull-Rom types: 0 or more. The default is 0.
  /// - Pixel summing: each output pixel is the mean of the input under the square of 1 + level / 2 output pixels a side
  ///   that is centred on it, mapped back, in which what lies off the input counts as the default colour (where that
  ///   covers less than an input pixel, types 5 and 6 mix in a point sample). A pixel's work goes with the part of the
  ///   input that its square covers, so it grows with the level until the square covers the whole input. The
  ///   pan-and-zoom transform then sums the input once for all the pixels of a line whose squares cover its whole
  ///   width, and once for the run where they cover its whole height too; and wherever the squares cover the whole
  ///   height and mix in no point sample, every line of a run has the pixels of any other, which one line works out for
  ///   all. Before that, it adds the rows that a square 18 or more input pixels wide covers wholly by their running
  ///   sums, so that a pixel's work goes with the rows of its square rather than its area. A run makes them once such
  ///   squares have added 32 times the input's pixels one by one, which a level that makes each square only a few
  ///   output pixels wide does not reach, and keeps them to its end (a little over 8 bytes a sample in float, 4 in the
  ///   16-bit formats and 2 in the 8-bit ones, which take inputs up to 65,536 wide); where that memory cannot be had,
  ///   the squares go on adding pixel by pixel. The sums serve every row of whole-number samples, of either sign or
  ///   both, and a float row whose samples are all finite and whose steps lie within 2^38 of each other, but for one
  ///   sample in 32 at most, which is added on its own among the rest (a lone 10^-20 among values of 0 to 1 is passed
  ///   over once the sum dwarfs it). The other float rows, as of noise whose steps lie far apart throughout or of
  ///   random bits, and the rest of a row whose sum grows too large for the steps of its samples, are added by the
  ///   rounding that each addition makes in the binade of its sum, where the stretch is 64 samples or more (256 pixels
  ///   in RGBA unless a sample of it is not finite): a row is rounded once for each binade that a sum meets there, into
  ///   blocks of 16 samples and of 64 to 1,024 or more, under 1.5 bytes a sample for each, and a run keeps up to 16
  ///   bytes a sample of them, past which, or where that memory cannot be had, such rows are added pixel by pixel. A
  ///   row then costs a few dozen operations, and as many again each time its sum leaves a binade, which a sum that
  ///   stays near powers of two, as of samples of both signs, does many times over; a sum that is NaN, infinite or at
  ///   least 2^182 takes only the samples that are not finite, and a NaN sum keeps the NaN that it met first. A 2860 x
  ///   59 float frame scaled to 5721 x 30, interlaced, whose squares hold its height at each of these levels, takes at
  ///   levels 100, 3,000 and 10,000: of noise of 0 to 1 times 2^0 to 2^-40, 0.13, 0.1 and 0.12 s, where adding pixel by
  ///   pixel on every line took 6.5 and 17.7 s at the last two; of random bits, 0.13, 0.04 and 0.04 s; of random bits
  ///   below 2 in magnitude, 0.13, 0.29 and 0.49 s; and of noise of either sign times 2^0 to 2^-40, 0.03, 0.04 and
  ///   0.05 s (by the sums over boxes below), the 15 lines of each field costing what one does. With types 5 and 6, the
  ///   other transforms sum it once for the run, for all the pixels whose squares hold it whole with a little room;
  ///   type 7 clips each square to the input's own pixels, and sums the input again for each. There, and wherever a
  ///   square covers a long stretch of a row of whole pixels, they cut its outline into pixels only where it crosses
  ///   them, and add the stretch by the same running sums, so that a pixel's work goes with the rows and the outline of
  ///   the part that its square covers. With those transforms, a pixel of whose square no more than a 100,000th is left
  ///   by that clip is the default colour, and a square that lies within the input takes nothing of a default colour
  ///   that is NaN or infinite. With any transform, nor does a square of which such a colour would cover no more than
  ///   2^-24, as the rounding of the mapping can leave one whose edge falls on the input's edge, where a frame is
  ///   scaled onto the whole of another. The point sample that types 5 and 6 mix in takes such a colour only where its
  ///   bilinear or bicubic kernel weighs it, as the other samples do. A pan-and-zoom square that covers the input's
  ///   whole width but not its height adds its rows by the running sums too, so that its line's work goes with its
  ///   rows. Once the running sums are made, a pan-and-zoom square whose rows hold more than 17 pixels, of an input
  ///   whose samples are all finite or whose rows the running sums serve, takes its mean from the exact sum of the
  ///   input under it, which the run's sums over every upright box of the input give in a few look-ups (4 bytes a
  ///   sample in 8 bits, 8 in 16, 16 in S2.14 and 24 in float, or in float 16 where 24 would pass 512 MiB, as on a 3840
  ///   x 2160 RGBA frame, 12 where 16 would pass it too, as on a 4096 x 2160 RGBA frame, or 13 where the samples
  ///   span more bits than sums in 12 bytes beside their magnitudes hold, whose magnitudes are then kept over blocks
  ///   of 4 columns, and 8 where 12 would pass it too and every sample is finite and none below 0, as on a 5120 x
  ///   2880 RGBA frame of such, or 9 with the magnitudes over blocks of columns, as on a 5120 x 2880 RGBA frame of
  ///   either sign, and none where that passes 512 MiB or cannot be had; a float channel whose finite samples span
  ///   more bits than those sums hold with the count of the input's pixels (about 100, 70 and 39 in 24, 16 or 13 and
  ///   12, 9 or 8 bytes) keeps them rounded to as many bits as the magnitudes of all its samples take, whose bound
  ///   tells fewer means, as exactly; a float input with samples that are not finite also counts them over every such
  ///   box, 4 bytes a pixel more within the same 512 MiB, or 2 where fewer than 65,536 samples are not finite, so
  ///   that a square that holds none has the bounds of an input without them, and where those fit beside none of
  ///   these tables, as on a 5120 x 2880 RGBA frame, over blocks of 2 by 2 to 1,024 by 1,024 input pixels, the
  ///   smallest that fit, so that a square that reaches into a block that holds one adds its pixels), and so does a
  ///   square of 17 pixels a row or fewer but at least 2 by 2 and 256 pixels, where every square of the run is so
  ///   narrow and the input's samples and the default colour are finite, once such squares have added 32 times the
  ///   input's pixels one by one, which then makes those sums alone, wherever every sum within the bound of the
  ///   rounding of adding its pixels one by one, as the square always did, gives one sample; that mean is the one that
  ///   adding them gives, bit for bit. Where it does not, which a mean near the rounding between two samples, a sum far
  ///   smaller than its terms (of samples of both signs, the more so the larger the square) or a sample that is not
  ///   finite can make, the bound is worked out again from the partial sums before blocks of the square's rows, which
  ///   the sums give too: two blocks, then eight, then a few dozen look-ups however tall the square, then blocks a
  ///   quarter as tall, and last before each row; where none tells it, the pixels are added one by one as before, in
  ///   float, where every sample is finite, the input has those sums and the default colour is finite, a few squares of
  ///   a line side by side, each in its own order, which gives the same bits, and so one square at a time where only
  ///   the square's own samples are finite, as in a frame with a few that are not. A float square that holds a sample
  ///   that is not finite, under a default colour that is finite where it takes part, takes the mean of each channel
  ///   that holds one from those samples alone, each at its weight, added in the order in which adding its pixels meets
  ///   them, from only the rows that hold them, channel by channel, up to the first that leaves the channel's sum NaN,
  ///   passing over those where an infinite sum meets only infinities of its own sign at weights above 0: the finite
  ///   terms cannot change a sum that such a term has made infinite or NaN, nor can an infinity of its sign but at a
  ///   weight of 0, which makes it a NaN, so this too gives the same bits; and since each channel's sum is its own, a
  ///   channel that holds none takes its mean from the sums over boxes where they tell it, and else adds its pixels
  ///   alone. The sums allow each subnormal sample, which a thread that treats denormals as
  ///   zero adds as a zero, the smallest normal float; an input with a float channel that holds one and no sample of
  ///   2^-103 or more, whose means that leaves to adding, has no sums over boxes, since every mean needs those of all
  ///   its channels, and takes none of their memory nor the time to make them. So a tall input whose squares hold much
  ///   of it but not its height, whose squares start at other rows on each line, costs a few look-ups for most of them:
  ///   a 2860 x 800 float frame of noise of either sign times 2^0 to 2^-40 scaled to 5721 x 400, interlaced, takes
  ///   about 0.28, 0.7, 0.8 and 1.1 to 1.4 s of one core of a loaded machine at levels 10, 100, 300 and 1,000, where
  ///   adding each square's rows took 6.7 s, a minute and almost 5 minutes at the last three, and in S2.14 0.4 s at 300
  ///   and 1,000; at 1,000 about a third of that is the bounds, and a fifth the squares whose means lie too near 0 for
  ///   them to tell, which add their pixels. A 3840 x 2160 RGBA float frame of noise of either sign scaled to 1920 x
  ///   1080 takes about 2.6 and 5.5 s at levels 100 and 300 in 16 bytes a sample of sums, where without sums it took 21
  ///   s and a minute; at level 100, 4096 x 2160 of either sign to 2048 x 1080 about 3 s in 12 bytes, and 5120 x 2880
  ///   of 0 to 1 to 2560 x 1440 about 4 s in 8, where without sums they took 24 and 32 s. A 4096 x 2160 one whose
  ///   samples span more than about 70 bits, whose sums in 12 bytes keep fewer bits of them, takes about 3.4 s, where
  ///   without sums it took 45 s, and 5120 x 2880 of either sign about 4.3 s in 9 bytes, where it took 35 s, and with
  ///   30 NaNs and infinities about 5 s, where it took 38 s; a frame whose sums fit none of these goes on adding each
  ///   square's rows. Squares of 17 pixels a row or fewer of an input with samples that are not finite take their means
  ///   from those sums only where they, and the pixels that the point sample may read around them, hold none; where
  ///   the mean stands alone, the others take it from those samples alone, as wider squares do, however many there
  ///   are, for 8 bytes more for each such sample, 16 for each row and channel and 4 for each column and channel, made
  ///   when the first such square asks for them, up to 512 MiB of their own beside the sums' 512 MiB, and the rest add
  ///   their pixels: a 1500 x 22500 float frame of noise with 675 such samples scaled to 3000 x 450 at level 40 takes
  ///   about 3.5 s, as without them, where adding the pixels of each square that holds one took 9.6 s, a 1500 x 6000
  ///   mono one with one sample in 450 +infinity scaled to 3000 x 100 about 1 s, where it took 5 to 6.5 s, and a 300
  ///   x 4500 mono one with one sample in 10 NaN scaled to 600 x 90 about what the frame without them takes, 0.1 s,
  ///   where it took 0.9 to 1.1 s.
  /// - Prefiltered: 2 x level input pixels are added to the side of each footprint before a mipmap level is chosen.
  ///   The pyramid is never deeper than the larger side of the input needs.
  /// - Catmull-Rom: the filter is the one for the reduction of the mapping plus 2 x level, up to the widest filter of
  ///   the bank.
  void SetFilteringLevel(double level) { m_dFilteringLevel = level; }
  double GetFilteringLevel() const { return m_dFilteringLevel; }

  /// Whether the input is one field, which the Catmull-Rom passes filter half as much vertically. The default is 0.
  void SetAdjustFilteringForHalfHeightImg(int adjust) { m_bAdjustFilteringForHalfHeightImg = adjust; }

  /// What is cut from each side of the input: 0 or more. A fraction fades the outermost pixel. The default is 0.
  void SetCropping(double left, double right, double top, double bottom);
  /// The widths of a border inside the cropped input. The default is 0.
  void SetBorderSize(unsigned left, unsigned right, unsigned top, unsigned bottom);
  /// How much of each border's width fades into the picture. The default is 0.
  void SetBorderSoftness(unsigned left, unsigned right, unsigned top, unsigned bottom);
  /// The default is transparent black.
  void SetBorderColor(koJXColor color) { m_oBorderColor = color; }
  /// The widths over which the edges of the cropped input fade out. The default is 0.
  void SetOpacityFalloff(unsigned left, unsigned right, unsigned top, unsigned bottom);
  /// In [0, 1]. The default is 1.
  void SetOpacity(double opacity) { m_dOpacity = opacity; }

  /// Whether the background of a two-input transform is premultiplied. The default is 0.
  void SetImgAPremultiplied(int premultiplied) { m_bImgAPremultiplied = premultiplied; }
  int GetImgAPremultiplied() const { return m_bImgAPremultiplied; }
  /// Whether the transformed input is premultiplied. The default is 0.
  void SetImgBPremultiplied(int premultiplied) { m_bImgBPremultiplied = premultiplied; }
  int GetImgBPremultiplied() const { return m_bImgBPremultiplied; }
  /// Whether a straight input is premultiplied before it is resampled. The default is 0.
  void SetCreatePremultipliedOutput(int create) { m_bCreatePremultipliedOutput = create; }
  int GetCreatePremultipliedOutput() const { return m_bCreatePremultipliedOutput; }
  /// Whether the output of the last run was premultiplied.
  int GetOutputImgPremultiplied() const { return m_bOutputImgPremultiplied; }

  // ---- Questions

  /// Whether a one-input transform renders `format` with the interpolation `type`.
  static int IsFormatSupported(const _hmwUID& format, koJXInterpolationType type);
  /// Whether `format` is YCbCr without alpha, or the input is premultiplied, or the output is to be.
  int AreCreatingPremultipliedOutput(const _hmwUID& format) const;
  /// Whether a crop has a fractional part.
  int IsSubPixelCroppingPresent() const;
  /// How far the interpolation reads beyond the position that it samples, in input pixels.
  double GetInputFilteringExpansion() const;
  /// How far the footprint of an output pixel reaches, in output pixels.
  double GetOutputFilteringExpansion() const;

  /// The weight at `position` of two bands that lie at the ends of the span from `low` to `high`: 1 within a band, a
  /// smooth step across its soft inner edge, and 0 elsewhere.
  static double ComputeFalloff(int position, int low, int high, unsigned low_width, unsigned low_softness,
                               unsigned high_width, unsigned high_softness);

  // ---- The mapping

  /// Derives the mappings from the coefficients. Returns oxelSuccess if they can be used.
  virtual int SetUpCoefficients() = 0;

  /// These set the coefficients up, and map a point from the input to the output or back. If the set-up fails they
  /// return its result and leave the point alone.
  int Transform(koJXVector2d& point);
  int InvertTransform(koJXVector2d& point);
  int InvertTransform(koJXVector2f& point);

  /// All the other mappings need coefficients that have been set up.
  void TransformPoint(koJXVector2d& point) { TransformPointXY(point.x, point.y); }
  void InvertTransformPoint(koJXVector2d& point) { InvertTransformPointXY(point.x, point.y); }
  virtual void TransformPointXY(double& x, double& y) = 0;
  virtual void InvertTransformPointXY(double& x, double& y) = 0;
  /// The homogeneous forms: the result is (x / z, y / z), and z is not read. The inverse returns 0 for a point that
  /// has no image.
  virtual void TransformPointXYZ(double& x, double& y, double& z);
  virtual int InvertTransformPointXYZ(double& x, double& y, double& z);

  // ---- Regions

  /// A koJXClipMode.
  virtual int GetClipMode() const { return koJXClipModeBothSides; }
  /// A rectangle of the input is bounded by one or two sets of planes, at most eight in all. A homogeneous point lies
  /// in the rectangle if either set keeps it.
  virtual void GetNumClipPlanes(unsigned& first_set, unsigned& second_set) const;
  /// Plane `index`, counted across both sets. It keeps the points with a x + b y + c z + d >= 0.
  virtual void GetClipPlaneCoefficients(unsigned index, double min_x, double max_x, double min_y, double max_y,
                                        double& a, double& b, double& c, double& d) const;

  /// Finds the part of `output_region` that `input_box` covers, and the part of `input_box` that is needed to compute
  /// it. Both are the zero box if the input does not show.
  void GetTransformedRegion(const koJXBbox2l& input_box, const koJXBbox2l& output_region, const _hmwUID& input_format,
                            koJXBbox2l& covered_output, koJXBbox2l& needed_input);
  /// Maps a rectangle of the output back, and clips it to a rectangle of the input by each set of planes. The second
  /// polygon follows the first in `xs` and `ys`, which need room for 8 vertices and one for each plane.
  void InverseTransformAndClipRegion(double min_x, double max_x, double min_y, double max_y, double clip_min_x,
                                     double clip_max_x, double clip_min_y, double clip_max_y, unsigned& first_count,
                                     unsigned& second_count, double* xs, double* ys);

  // ---- A run: OnPrepareData, one of the two drivers, and always OnCleanData. The processor bases make these calls.

  /// Checks the parameters, the output's format and the mapping.
  virtual int OnVerify(IWGImage* input, int two_inputs, const koJXColor& default_color, IWGImage* output, int* error);
  /// Prepares the part of `input`, placed at `input_offset`, that `output_region` needs, and reports in
  /// `covered_region` what it covers.
  virtual int OnPrepareData(IWGImage* input, const koJXVector2l& input_offset, const koJXBbox2l& output_region,
                            const koJXColor& default_color, int two_inputs, int do_filtering, int clamp_alpha,
                            IWGImage* output, int (*interrupt)(), volatile int* interrupt_flag,
                            koJXBbox2l& covered_region, int* error);
  /// Renders `region` of `output`. Adding `offset` to a pixel's position gives the point that is mapped back. An
  /// interrupted run succeeds. If no input is needed the result is oxelFailure, with the code oxelErrNone.
  virtual int DoMonadicTransformEffect(const koJXColor& default_color, IWGImage* output, const koJXBbox2l& region,
                                       const koJXVector2l& offset, unsigned mode, unsigned concurrency, int group,
                                       int* error);
  /// The same over `background`, always in two passes. The output is premultiplied.
  virtual int DoDyadicTransformEffect(IWGImage* background, int background_is_dominant,
                                      const koJXVector2l& input_offset, const koJXColor& default_color,
                                      IWGImage* output, const koJXBbox2l& region, const koJXVector2l& offset,
                                      unsigned mode, unsigned concurrency, int group, int* error);
  /// Releases what the run holds.
  virtual int OnCleanData(int* error);
  /// Asked after each row of a one-pass run.
  virtual int OnMustInterrupt() = 0;

  // ---- Preparing the input

  /// Applies the fractional crops, the border, the opacity and the premultiplication to `region` of `input`. `result`
  /// receives a reference to a new image, or to `input` if there is nothing to apply; the caller releases it, also
  /// after a failure. `opaque_box` receives the part of the new image that is known to be opaque. Around `region`, a
  /// new image holds `default_color`, in every format that can be filled with it.
  int PreprocessImage(IWGImage* input, int input_premultiplied, const koJXColor& default_color, int two_inputs,
                      int do_filtering, int clamp_alpha, koJXBbox2l& region, IWGImage** result, koJXBbox2l* opaque_box,
                      int* error);
  /// Makes the image that PreprocessImage writes: like `input`, but with alpha if two inputs need it to show through.
  int AllocateTemporaryPreprocessedImage(IWGImage* input, int two_inputs, IWGImage** result, int* error);

  /// Chooses how many mipmap levels the corners of `output_region` need.
  void SetMipMappingMaxLevels(const koJXBbox2l& input_box, const koJXBbox2l& output_region);
  /// Builds those levels from `region` of `input`, with `color` around it. It is not interrupted.
  int BuildMipmaps(IWGImage* input, const koJXBbox2l& region, const koJXColor& color, int (*interrupt)(),
                   volatile int* interrupt_flag, int* error);
  /// Each pixel in `box` of `destination` becomes the mean of 2 x 2 pixels of `source`, which has the same format.
  static void DownScale(const koJXImageHelper& source, const koJXImageHelper& destination, const koJXBbox2l& box);

  // ---- One pass. A line transform writes `count` pixels, the first of them at the output position `start`.

  /// Calls the line transform of the interpolation type. The two-pass types have none.
  void TransformLine(const koJXVector2l& start, int count, void* out);
  virtual void TransformLineWithNearestNeighborInterpolation(const koJXVector2l& start, int count, void* out);
  virtual void TransformLineWithBilinearInterpolation(const koJXVector2l& start, int count, void* out);
  virtual void TransformLineWithBicubicInterpolation(const koJXVector2l& start, int count, void* out);
  virtual void TransformLineWithBilinearPrefilteredInterpolation(const koJXVector2l& start, int count, void* out);
  virtual void TransformLineWithPixelSumming(const koJXVector2l& start, int count, void* out);

  // ---- Two passes

  /// Selects the built-in Catmull-Rom filter bank. Cannot fail.
  int BuildPolyphaseFilters(int* error);
  /// Renders `region` of `output` by resampling the lines of `input`, and then the lines across them. A `background`
  /// without an image is none.
  virtual int TransformImageTwoPass(const koJXImageHelper& background, int background_is_dominant,
                                    const koJXImageHelper& input, const koJXVector2l& input_offset,
                                    const koJXImageHelper& output, const koJXBbox2l& region,
                                    const koJXVector2l& output_offset, int even_lines, int odd_lines,
                                    unsigned concurrency, int group, int* error);

  // ---- A transform takes part through the hooks below, which here do nothing. They see both images in a working
  // frame, in which the first pass runs along y and the second along x. A pass order is three numbers: whether the axes
  // of the input are exchanged, whether those of the output are, and how far a line of the second pass moves in y for
  // each pixel in x.

  /// Chooses the pass order for a run, given the edges of the input that it may read and those of the output image.
  virtual void DetermineBestResampleOrder(double in_min_x, double in_max_x, double in_min_y, double in_max_y,
                                          double out_min_x, double out_max_x, double out_min_y, double out_max_y);
  /// The mapping of a line of the first pass: position s comes from (num_slope s + num_offset) / (den_slope s +
  /// den_offset). Returns 0 if the line has none.
  virtual int ComputePass1Transformation(double line, double& num_slope, double& num_offset, double& den_slope,
                                         double& den_offset);
  /// The same for the line of the second pass that runs through (x, y).
  virtual void ComputePass2Transformation(double x, double y, int exchange_input, int exchange_output, int shear,
                                          double& num_slope, double& num_offset, double& den_slope, double& den_offset);
  using LineResampler<uint8_t>::ResampleLine;
  using LineResampler<int16_t>::ResampleLine;
  using LineResampler<float>::ResampleLine;
  /// The layout that is left if the alpha plane is ignored.
  static koJXIntermediateFormats GetAssociatedFormatWithoutAlpha(koJXIntermediateFormats layout);

  /// How far, in output pixels, the input that a pass order reads for the pixel (x, y) lies from the input that it
  /// should read. 1e30 if the mapping degenerates there; the largest double if only the order does.
  double EstimateResamplingError(int exchange_input, int exchange_output, int shear, double x, double y);
  /// Those two footprints, each as four vertices in the output. They return 0, and write nothing, if there is none.
  int GetIdealInputPixelsForOutput(int exchange_input, int exchange_output, int shear, double x, double y, int* count,
                                   koJXVector2d* vertices);
  int GetActualInputPixelsForOutput(int exchange_input, int exchange_output, int shear, double x, double y, int* count,
                                    koJXVector2d* vertices);

 protected:
  static constexpr int kMaxCoefficients = 64;

  /// Nearest neighbour has both forms; every other valid type has one.
  static bool HasOnePassForm(koJXInterpolationType type);
  static bool HasTwoPassForm(koJXInterpolationType type);
  /// Whether the transform can resample in two passes. If not, nearest neighbour runs line by line on every format.
  virtual bool HasTwoPassResampler() const { return true; }
  /// The two passes cannot place a 4:2:2 input between pixel pairs. Fails with oxelErrInvalidYCCRegion if
  /// `input_offset` does so.
  static int VerifyInputOffset(IWGImage* input, const koJXVector2l& input_offset, int* error);
  /// Sets m_oInputRegion and `covered_region` for an m_oInputBox that is not empty: here, by GetTransformedRegion.
  virtual void ChooseRegions(const koJXBbox2l& output_region, const _hmwUID& format, koJXBbox2l& covered_region);
  /// What the line transforms of this run read.
  JX_LOCAL kojx::transform::LineInput GetLineInput() const;

  JX_LOCAL void SetPassOrder(const kojx::transform::two_pass::PassOrder& order);
  /// What the hook of its pass says about a line.
  template <class T>
  JX_LOCAL kojx::transform::two_pass::LineMapping GetLineMapping(const kojx::transform::two_pass::Line<T>& line);
  /// What the lines of the current pass share.
  template <class T>
  JX_LOCAL kojx::transform::two_pass::PassSettings<T> GetPassSettings() const;

  // Parameters. Init holds their defaults.
  double m_dCoefficients[kMaxCoefficients] = {};
  int m_nNumCoefficients;
  koJXInterpolationType m_eInterpolationType;
  double m_dFilteringLevel;
  int m_bAdjustFilteringForHalfHeightImg;
  int m_bUseSSE2;
  int m_nCropLeft, m_nCropRight, m_nCropTop, m_nCropBottom;  ///< The floors of the crops.
  double m_dCropLeft, m_dCropRight, m_dCropTop, m_dCropBottom;
  unsigned m_uBorderLeft, m_uBorderRight, m_uBorderTop, m_uBorderBottom;
  unsigned m_uSoftnessLeft, m_uSoftnessRight, m_uSoftnessTop, m_uSoftnessBottom;
  koJXColor m_oBorderColor;
  unsigned m_uFalloffLeft, m_uFalloffRight, m_uFalloffTop, m_uFalloffBottom;
  double m_dOpacity;
  int m_bImgAPremultiplied;
  int m_bImgBPremultiplied;
  int m_bCreatePremultipliedOutput;
  int m_bOutputImgPremultiplied;

  // The input of a run.
  iptr<IWGImage> m_pInputImage;  ///< The input itself, a preprocessed copy, or a clone if it is also the output.
  koJXImageHelper m_oInputView;  ///< Of m_pInputImage. The drivers set it.
  koJXBbox2l m_oInputBox;        ///< The cropped input, moved by the input offset.
  koJXBbox2l m_oInputRegion;     ///< The part of m_oInputBox that the output needs.
  koJXBbox2l m_oOpaqueBox;       ///< What stayed opaque in a preprocessed copy, in the copy's own coordinates.
  /// The default colour as a pixel of the output; for 4:2:2, a pair and its alpha.
  alignas(16) unsigned char m_aDefaultPixel[20] = {};
  /// What the edges fade into in the two passes, as four samples: the default colour, or with two inputs none.
  alignas(16) unsigned char m_aDefaultColorComponents[20] = {};

  // The mipmaps of a prefiltered run.
  std::unique_ptr<koJXImageHelper[]> m_pMipmapLevels;  ///< Level 0 is the input; each other is half the one before.
  std::unique_ptr<double[]> m_pMipmapScales;           ///< From input coordinates to each level's.
  int64_t m_nNumMipmapLevels = 0;
  double m_dMipmapFootprintBias = 0;  ///< Added to the side of a footprint.
  double m_dMipmapAreaThreshold = 0;  ///< A footprint of at most this area samples level 0 alone.

  // The filter bank of the Catmull-Rom passes.
  int m_nNumFilterScales;
  double m_dMaxFilterScale;
  int m_nNumFilterPhases;
  int m_nNumFilterTaps;
  const float* m_pFilterCoefficients;
  const void* m_pRunFilterCoefficients;  ///< In the weights of the run's sample type. Valid only during the run.
  const int* m_pFilterFirstNonZero;

  // How the two passes lie over the images.
  int m_nPassOrderFlag1;         ///< The first pass runs along the input's rows, not its columns.
  int m_nPassOrderFlag2;         ///< The second pass runs along the output's columns, not its rows.
  int m_nPassOrderShear;         ///< The lines of the second pass move this far across for each pixel along.
  int m_bTwoPassBackground = 0;  ///< Set during a second pass that has a background.

 private:
  // verify.cpp
  JX_LOCAL bool RendersFormat(const _hmwUID& format, bool two_inputs) const;
  JX_LOCAL bool HasValidCrops() const;
  JX_LOCAL int CheckFraming(const koJXVector2l& input_size) const;

  // preprocess.cpp
  JX_LOCAL bool HasBorder() const;
  JX_LOCAL bool IsFaded() const;
  JX_LOCAL koJXBbox2l CroppedBox(const koJXVector2l& input_size) const;
  JX_LOCAL koJXBbox2l InsideBorder(const koJXBbox2l& cropped) const;
  JX_LOCAL koJXBbox2l InsideFalloff(const koJXBbox2l& cropped) const;
  JX_LOCAL koJXBbox2l OpaquePart(const koJXVector2l& input_size) const;
  JX_LOCAL koJXCropBorderImgAttributes CropBorderAttributes(const koJXColor& default_color, int do_filtering,
                                                            int clamp_alpha) const;

  // run.cpp
  JX_LOCAL void MapRegions(IWGImage* input, const koJXVector2l& input_offset, const koJXBbox2l& output_region,
                           koJXBbox2l& covered_region);
  JX_LOCAL int BeginRendering(const koJXImageHelper& output, const koJXColor& default_color, bool two_inputs,
                              int* error);
  JX_LOCAL std::optional<kojx::transform::two_pass::Plan> PlanPasses(const kojx::transform::two_pass::Request& request);
  template <class T>
  JX_LOCAL int TransformImageTwoPassSpecificImageType(const kojx::transform::two_pass::Request& request, int* error);

  std::unique_ptr<iptr<IWGImage>[]> mipmap_images_;  ///< Keeps the images of m_pMipmapLevels alive.
};
