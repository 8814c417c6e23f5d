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
/// - oxelErrInvalidInterpolation: the interpolation type is not allowed, or the filtering level is negative or NaN.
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

  /// The default is koJXInterpolationNearestNeighbor. At the edges of the input:
  /// - A whole frame: koJXInterpolationPixelSumming keeps its outermost pixels at any scale, and bilinear, the other
  ///   pixel-summing types and two-pass linear keep them where the frame is reduced. The prefiltered and two-pass
  ///   Catmull-Rom types reach past the edges and take the default colour into those pixels; bicubic can brighten them.
  /// - A hard-edged inset over a background: two-pass Catmull-Rom rings at the edge, and in every format but 8-bit RGB
  ///   at full range leaves a line just outside the inset darker than both sides (luma 188 over 102 gives 89).
  ///   Two-pass linear does not ring, and an opacity fall-off of a few pixels makes the line shallow.
  /// - A picture to be composited: see SetCreatePremultipliedOutput.
  void SetInterpolationType(koJXInterpolationType type) { m_eInterpolationType = type; }
  koJXInterpolationType GetInterpolationType() const { return m_eInterpolationType; }

  /// Extra blur for the prefiltered, pixel-summing and two-pass Catmull-Rom types: 0 or more; a negative level or NaN
  /// fails with oxelErrInvalidInterpolation. The default is 0.
  /// - Pixel summing: each output pixel is the mean of the input under the square of 1 + level / 2 output pixels a side
  ///   that is centred on it, mapped back, in which what lies off the input counts as the default colour (where that
  ///   covers less than an input pixel, types 5 and 6 mix in a point sample). A default colour that is NaN or infinite
  ///   takes no part in a square that lies within the input, nor in one of which it would cover no more than 2^-24.
  ///   A pixel's work grows with the rows of the input that its square covers, and so with the level, until the square
  ///   covers the whole input. The sums that keep it so take up to a little over 24 bytes a sample of a float input,
  ///   and 1 GiB besides; where that memory cannot be had, the run adds the pixels one by one, to the same bytes.
  /// - Prefiltered: 2 x level input pixels are added to the side of each footprint before a mipmap level is chosen.
  ///   The pyramid is never deeper than the larger side of the input needs.
  /// - Two-pass Catmull-Rom: the filter is the one for the reduction of the mapping plus 2 x level, up to the widest
  ///   filter of the bank.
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
  /// Whether a straight input is premultiplied before it is resampled. Set it for a picture to be composited, and mark
  /// the output koJXImageAttrPremultiplied where GetOutputImgPremultiplied says so: a straight output resampled against
  /// the transparent default colour has edge pixels whose colour is darkened with their alpha, which Over then darkens
  /// again. The default is 0.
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
