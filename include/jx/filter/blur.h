// Blurs: disc, Gaussian, box and recursive.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

#include "jx/base/api.h"
#include "jx/base/scratch.h"
#include "jx/filter/box_formats.h"
#include "jx/filter/convolve.h"
#include "jx/pixel/sampling_traits.h"

/// The kinds of blur. From koJXBlurTypeBox on, the cost of a pixel does not depend on the radius.
enum koJXBlurType : int32_t {
  /// The mean over an ellipse. The degree mixes it with the input.
  koJXBlurTypeDisc = 1,
  /// A sampled Gaussian whose standard deviation is the radius times the degree, cut off at the radius.
  koJXBlurTypeGaussian = 2,
  /// The mean over the whole neighbourhood. Any degree but 0 gives the same result.
  koJXBlurTypeBox = 3,
  /// An exponential window, run both ways along columns and rows, with a spread of the radius times the degree.
  ///
  /// 8-bit images run in fixed point: RGBA and 4:2:2 below a radius of 400 (800 without SSE2), and mono at any radius,
  /// although its brightness drifts by several percent above 400.
  koJXBlurTypeExponential = 4,
  /// The same, always in floating point.
  koJXBlurTypeExponentialFloat = 5,
  /// As koJXBlurTypeExponential, with a flat window that has an exponential shoulder. With both radii below 5, on
  /// RGBA_RAW_32, RGBA_RAW_64 and MONO_RAW_16, it is koJXBlurTypeGaussian instead.
  koJXBlurTypeFlat = 6,
  /// The flat window at every radius, always in floating point.
  koJXBlurTypeFlatFloat = 7,
  /// A first-order recursion, run both ways along the whole columns and rows of the input or of the aperture. Its
  /// feedback is the degree times ConvertRadiusToIIRBlurFactor of the radius.
  ///
  /// So a radius above 0 and up to 1 turns a direction off, while a radius of 0 is the strongest smoothing: at degree 1
  /// it spreads the first sample over the line. The mask image and the edge mode play no part, and neither do the
  /// channel bits when the vertical radius is 1.
  koJXBlurTypeRecursive = 8,
};

namespace kojx::filter {

/// What a routine of the blur computes.
enum class BlurMethod {
  kBox,
  kByteBox,
  kFixedExponential,
  kFixedFlat,
  kFloatExponential,
  kFloatFlat,
  kRecursive,
  kRecursiveRows,
  kRecursiveColumns,
};

/// The pixels that a routine is written for.
struct SampleLayout {
  int sample_size;
  bool is_signed;
  int samples_per_pixel;

  bool operator==(const SampleLayout&) const = default;
};

template <class T>
constexpr SampleLayout LayoutOf(int samples_per_pixel) {
  return {sizeof(T), std::is_signed_v<T>, samples_per_pixel};
}

}  // namespace kojx::filter

/// Blurs an image. The radius and the edges are set as in koJXMonadicSpatialProc.
///
/// Formats:
/// - The disc and the Gaussian take RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8 and MONO_RAW_16.
/// - The other types also take MONO_RAW_8_TD, RGBA and mono in S2.14 and float, and CbYCrY 4:2:2 in 8 bits, S2.14 and
///   float, for either matrix, with or without an alpha plane. The recursive blur does not take the two 16-bit formats.
///
/// Threads: in parallel: the bordered copy of the input (for the box and the windows, and for a Gaussian whose
/// bordered copy would hold more than four times the input, their copy of each of its rows and columns once), or the
/// recursive blur's copy of it as floats, is made in parallel whatever the interrupt, and each pass, by rows or by
/// columns, runs in parallel unless an interrupt is set, the concurrency is 1 or an input shares the output's memory,
/// and then on the calling thread. The other blurs read 4:2:2 where it lies, with no copy, so with an interrupt set
/// they run wholly on the calling thread.
///
/// A mask mixes the result with the input, and in RGBA the channels that the mode leaves out get the input. In 4:2:2
/// the wrap and mirror edge modes repeat, sideways, the columns that the run reads rather than the whole image. Where a
/// result is rounded from floating point, a negative S2.14 value can come out one code high. The input may be the
/// output.
///
/// With a degree of 0, or with both radii below 1, Execute copies the ROI. Where the copy refuses the call for any
/// cause but a want of memory, Execute records the code that Verify gives it, whatever Verify finds first (a degree
/// that is not a number, say, or a warning). Under a mask that Verify refuses, a format that the passes do not take
/// gets the code that Verify gives the call.
///
/// Besides the codes of koJXConvolveImg:
/// - oxelErrInvalidBlurType (Verify): the type is unknown. Execute takes it for a box.
/// - oxelErrDegreeOutOfRange: the degree is below 0, above 1 or not a number (Verify); the disc or the Gaussian has a
///   degree that is not finite, or a disc's weights would overflow a float (Verify and Execute, which refuses them
///   before it builds the kernel; the other types run with such a degree as they do with any other).
/// - oxelErrOutOfMemory: the kernel or the scratch memory is too large, or (Verify and Execute, before anything is
///   allocated) the neighbourhood does not fit the frame: the bordered copy, which is the input widened by the whole
///   radius on every side, would take more than 512 MiB and more than 64 times the input itself (the box, the
///   windows and a Gaussian far past the frame, which copy each row and column of it that the edges repeat only once,
///   keep that bound), or a window, or a box in floating point (float and 4:2:2 images, and RGBA S2.14 with SSE2),
///   would widen a line of the input by the radius past 2^25 pixels, or a column past 2^25 rows for the box and 2^23
///   for a window, and past 64 times the input's width or height; in mono, and in 4:2:2 where the mode leaves its
///   alpha plane out or it has none, the lines and the box's columns may reach 2^26 (a float box of horizontal radius
///   2^24 on an RGBA frame one pixel wide is refused, and one of 2^25 on a mono frame; on one core, the longest let
///   through on a frame one row high take one to three seconds and up to a gigabyte; a box of 8-bit, 16-bit or other
///   S2.14 samples costs what the frame does at any radius), or, in 4:2:2, which has no bordered copy, where a line
///   or column passes 64 times the input's width or height and the rows to blur (those of one field where the mode
///   skips the other) times the widened line pass the bound of one line, or the widened column, counted once for each
///   32 samples, or part of 32, of the pairs of pixels that the run reaches in a row, passes the bound of one column
///   (a box or a window of horizontal radius 2^24 on a 4:2:2 frame of 2 x 2 is refused, and a box of vertical radius
///   2^25 - 1 on one 17 pixels wide), or the kernel of
///   the disc or the Gaussian would have more than 2^24 weights and more than 16 for each pixel of the input. So a
///   radius of a few times the frame's size runs. A disc's kernel of more than 16 weights for each pixel of the input
///   is refused too where its weights times the rows to blur (those of one field where the mode skips the other) times
///   (their samples per row + 32) pass 2^33, about a second on one core (a disc of radius 1024 on a 55 by 12 mono frame
///   is about 2^32), or where telling whether it takes one pass would cost more than koJXConvolveImg allows a host's
///   kernel far past the frame. Past the frame its taps read the same pixels again and again, but they are summed one
///   by one, in their order. So is a Gaussian's that Execute runs in one pass, in RGBA_S2_14 or RGBA_FLOAT, whose
///   format Verify refuses, its weights that are not 0 counted at a half (one of radius 1000 on 64 by 42 is refused,
///   and of radius 442 runs in about half a second), and one of fewer weights whose kernel has more rows or columns
///   than 64 for each of the input's, and 64 more, as a disc's below. A Gaussian's kernel of more than 16 weights for
///   each pixel of the input is refused too, in RGBA_RAW_32 with SSE2, where the processed region is of odd width and
///   the kernel's weights times the rows to blur pass 2^33: the last pixel of each row is summed over the whole kernel,
///   in its order (a Gaussian of radius 1771 on a frame 3 pixels wide and 700 high is refused, where 4 pixels wide run
///   in a tenth of a second). This is so only where the passes sum in 1.15 fixed point: with an offset, or a degree so
///   small that the centre's weight rounds to 1, they run in floating point, and such a Gaussian is let through. Where
///   its passes run in floating point (on the scalar path, in 16-bit samples, with an offset, or with factors that 1.15
///   fixed point cannot hold), a Gaussian whose kernel has more columns or rows than 64 for each of the input's, and 64
///   more, is refused where the weights of its row and its column together that are not 0, times the rows to blur,
///   times (their samples per row + 32), counted at a half, pass 2^33: each factor sums those taps for every sample, in
///   their order (a Gaussian of 3 by 65,536 at degree 0.5 on a frame of 340 by 396 is refused on the scalar path, and
///   runs in fixed point; at a degree of 1e-7, whose weights are 0 but the centre's, it runs). A Gaussian of one row or
///   one column, such as one of a radius below 1 across, takes one pass, and it and a disc whose kernel has more rows
///   or columns than 64 for each of the input's, and 64 more, are bounded as koJXConvolveImg bounds a host's kernel far
///   past the frame (a Gaussian of 0.079 by 150,000 on 52 by 251 is refused, and of 0.079 by 100,000 runs). 4:2:2 has
///   no bordered copy, but for an alpha plane beside it where the mode takes alpha, the recursive blur has none unless
///   the input shares the output's memory, and a run with no pixels to blur, or whose mode skips every line, has none.
///   This code comes only where the call has no other fault: Verify gives any other code first, and Execute records
///   the code that Verify gives.
class JX_API koJXBlurImg : public kojx::Named<"koJXBlurImg", koJXConvolveImg> {
 public:
  koJXBlurImg() { Init(); }
  koJXBlurImg(const koJXBlurImg&) : koJXBlurImg() {}
  koJXBlurImg& operator=(const koJXBlurImg&) { return *this; }

  /// Restores the defaults of the type, the degree and the aperture.
  void Init();
  /// Does nothing.
  void Trash() {}

  /// The default is koJXBlurTypeDisc.
  void SetType(koJXBlurType type) { m_eType = type; }
  koJXBlurType GetType() const { return m_eType; }

  /// In [0, 1]; see koJXBlurType. Execute takes a finite degree outside that range too, but for a disc or a Gaussian
  /// refuses one that is not finite. The default is 1.
  void SetDegree(float degree) { m_fDegree = degree; }
  float GetDegree() const { return m_fDegree; }

  /// Limits the recursive blur: columns are smoothed only over the aperture's rows, and rows only over its columns.
  /// It is in input coordinates, and is ignored unless it lies inside the input. The default is empty.
  void SetAperture(const koJXBbox2l& aperture) { m_oAperture = aperture; }
  const koJXBbox2l& GetAperture() const { return m_oAperture; }

  /// 1 - 1 / radius, and 1 for a radius of 0.
  static double ConvertRadiusToIIRBlurFactor(double radius);
  /// 1 / (1 - factor), and the largest float for a factor of 1.
  static double ConvertIIRBlurFactorToRadius(double factor);

  int Verify() override;
  int Execute() override;
  int PrepareData() override;
  int DoEffect() override;
  int CleanData() override;
  /// Beyond the edge, an alpha plane has the alpha of the edge colour.
  int ExecuteAlphaPart(IWGImage* input_alpha, IWGImage* output_alpha) override;

  int IsFormatSupported() override;
  /// True for 4:2:2, which is read without a bordered copy.
  int IsOverscanSupportedByDoEffect() override;
  int IsKernelSeparable() override;
  int SeparateKernel(float* horizontal, float* vertical) override;

  /// Builds the kernel that GetKernel then gives: a disc, a Gaussian, or for a type that needs neither a single weight.
  /// Verify and Execute build their own, and leave none. Within Execute, a Gaussian whose two passes read no more than
  /// its middle row and column builds only those, and a type that needs neither kernel holds its single weight for
  /// Verify alone: GetKernel gives null there, so that a routine of one pass that a class of the host's runs then
  /// refuses with oxelErrNoKernel, as SeparateKernel refuses the middle row and column, or the blur's own whole kernel,
  /// once the radius has changed the kernel's size. A host that runs PrepareData itself gets the whole kernel, or the
  /// single weight, which such a routine refuses with that code, as it refuses a kernel built before the radius grew
  /// or shrank, or the type changed from one that needs no kernel, and SeparateKernel refuses a disc's kernel once
  /// the type is a Gaussian. The routines apply the kernel as it was built, for the degree, the type and the fraction
  /// of the radius that it had then: a class of the host's that changes those and wants them builds it again. The box,
  /// the windows and the recursive blur take the present degree and radius. Returns oxelSuccess or oxelFailure.
  int BuildKernel();
  void FreeKernel();
  /// Whether both radii are below 5.
  bool IsConvolutionFasterThanFastGauss() const;

  // ---- The routines that DoEffect chooses from, for use between PrepareData and CleanData.
  //
  // Each returns oxelSuccess or oxelFailure, and refuses a format that is not its own. The box and the windows copy
  // what they reach of the input themselves, at the present radius, and the recursive blur reads of a bordered copy
  // only what lies under the output, so that none of them minds a radius changed since PrepareData, where the
  // convolution's routines refuse one that outgrew the copy. The argument of a template only selects it, and may be
  // null. `Pixel` is koJXFormat4Channel or koJXFormat1Channel of a `Format`, which is the
  // koJXFormat of a sample or, for the box, a type of box_formats.h.

  /// The box.
  template <class Pixel>
  oxelStatus UConvolveRGBA(Pixel*) {
    return Run(Method::kBox, kRgba<Pixel>);
  }
  template <class Pixel>
  oxelStatus UConvolveMONO(Pixel*) {
    return Run(Method::kBox, kMono<Pixel>);
  }
  template <class Format>
  oxelStatus UConvolveYCbCr422(Format*) {
    return Run(Method::kBox, kYcc422<Format>);
  }

  /// A faster box for RGBA_RAW_32, whose mix under a mask may differ by a code. A radius of 128 or more gives
  /// oxelErrRadiusOutOfRange.
  oxelStatus UConvolve_SSE2();

  /// The window of `type`, koJXBlurTypeExponential or koJXBlurTypeFlat, on 8-bit samples in fixed point.
  int Convolve2PassRGBA(koJXBlurType type);
  int Convolve2PassMONO8(koJXBlurType type);
  int Convolve2PassYCbCr422(koJXBlurType type);

  /// The window of the effect's type, in floating point.
  template <class Pixel>
  oxelStatus Convolve2PassFloat(Pixel*) {
    return Run(FloatWindow(), kInterleaved<Pixel>);
  }
  template <class Format>
  oxelStatus Convolve2PassYCbCr422Float(Format*) {
    return Run(FloatWindow(), kYcc422<Format>);
  }

  /// The recursive blur. With a radius of 1 it is one of the routines below.
  template <class Pixel>
  oxelStatus IIRBlurRGBAFloat(Pixel*) {
    return Run(Recursion(), kRgba<Pixel>);
  }
  template <class Pixel>
  oxelStatus IIRBlurMonoFloat(Pixel*) {
    return Run(Recursion(), kMono<Pixel>);
  }
  template <class Format>
  oxelStatus IIRBlurYCbCr422Float(Format*) {
    return Run(Recursion(), kYcc422<Format>);
  }

  /// The recursive blur along the rows only.
  template <class Pixel>
  oxelStatus IIRBlurHorizPassOnlyRGBAFloat(Pixel*) {
    return Run(Method::kRecursiveRows, kRgba<Pixel>);
  }
  template <class Pixel>
  oxelStatus IIRBlurHorizPassOnlyMonoFloat(Pixel*) {
    return Run(Method::kRecursiveRows, kMono<Pixel>);
  }
  template <class Format>
  oxelStatus IIRBlurHorizPassOnlyYCbCr422Float(Format*) {
    return Run(Method::kRecursiveRows, kYcc422<Format>);
  }

  /// The recursive blur along the columns only.
  template <class Pixel>
  oxelStatus IIRBlurVertPassOnlyRGBAFloat(Pixel*) {
    return Run(Method::kRecursiveColumns, kRgba<Pixel>);
  }
  template <class Pixel>
  oxelStatus IIRBlurVertPassOnlyMonoFloat(Pixel*) {
    return Run(Method::kRecursiveColumns, kMono<Pixel>);
  }
  template <class Format>
  oxelStatus IIRBlurVertPassOnlyYCbCr422Float(Format*) {
    return Run(Method::kRecursiveColumns, kYcc422<Format>);
  }

 protected:
  /// Verify but for its last check, of the neighbourhood, which an effect built on the blur makes after its own.
  JX_LOCAL int VerifyAllButNeighbourhood();
  /// That last check: oxelErrOutOfMemory where the neighbourhood does not fit the frame.
  JX_LOCAL int VerifyNeighbourhood();

  koJXBlurType m_eType;
  float m_fDegree;
  koJXBbox2l m_oAperture;

 private:
  using Method = kojx::filter::BlurMethod;
  using Layout = kojx::filter::SampleLayout;

  // clang-format off
  template <class Format> static constexpr Layout kMono = kojx::filter::LayoutOf<typename Format::Type>(1);
  template <class Format> static constexpr Layout kYcc422 = kojx::filter::LayoutOf<typename Format::Type>(2);
  template <class Format> static constexpr Layout kRgba = kojx::filter::LayoutOf<typename Format::Type>(4);
  template <class Pixel> static constexpr Layout kInterleaved = Pixel::kChannels == 4 ? kRgba<Pixel> : kMono<Pixel>;
  // clang-format on

  JX_LOCAL bool HasGaussianKernel() const;
  /// Whether DoEffect convolves with the kernel, in the input's format.
  JX_LOCAL bool AppliesKernel() const;
  /// Whether the degree gives finite weights to the disc or the Gaussian.
  JX_LOCAL bool HasFiniteWeights() const;
  JX_LOCAL double InputPixels() const;
  /// Whether the run makes no bordered copy.
  JX_LOCAL bool ReadsInput();
  /// Whether the run reads the input where it lies, with no copy of its own either.
  JX_LOCAL bool ReadsInputWhereItLies();
  /// Whether the run leaves the bordered copy to the Gaussian's two passes, which copy only what they reach.
  JX_LOCAL bool LeavesCopyToTwoPasses();
  /// Whether the bordered copy, or the box's or the windows' copy in its place, lies within the bounds that the
  /// header gives.
  JX_LOCAL bool BorderedCopyFits();
  /// Whether the kernel of the disc or the Gaussian lies within the bounds that the header gives.
  JX_LOCAL bool KernelFits() const;
  /// Whether a disc far past the frame costs what the header allows. It may build the kernel, and frees it.
  JX_LOCAL bool DiscFits();
  /// Whether a Gaussian of one row or one column, which takes one pass, costs what the header allows there. It may
  /// build the kernel, and frees it.
  JX_LOCAL bool GaussianOfOneLineFits();
  /// Whether a Gaussian that Execute runs in one pass, in a format whose kernel takes no two, costs what the header
  /// allows there. It may build the kernel, and frees it.
  JX_LOCAL bool GaussianOfOnePassFits();
  /// Whether the two passes of a Gaussian whose factor reads the same rows or columns again and again, far past the
  /// frame, cost what the header allows where they sum in floating point.
  JX_LOCAL bool GaussianPassesFit();
  /// Whether the last pixels of an odd width, which some runs sum over the whole kernel, cost what the header allows.
  JX_LOCAL bool LonePixelsFit();
  JX_LOCAL bool NeighbourhoodFits();
  /// Execute's refusal of a neighbourhood that does not fit, with the code that Verify gives the call.
  JX_LOCAL int RefuseNeighbourhood();
  /// What `refusal`, a run or refusal of Execute's before anything is written, gives; but where it refuses the call,
  /// for any cause but a want of memory at radii in range where the neighbourhood fits, the code that Verify gives the
  /// call, as RefuseWithCodeOfVerify: Verify is told whether the neighbourhood fits, and builds no kernel.
  JX_LOCAL int RefuseWithCodeOfItsVerify(bool neighbourhood_fits, const std::function<int()>& refusal);
  /// Builds the kernel, or with `whole` false only checks it and builds the stand-in of one weight.
  JX_LOCAL int BuildKernel(bool whole);
  /// Whether the kernel of its size holds so much of its weight at its centre that the convolution's quick bound on
  /// its decomposition sees too little of the rest.
  JX_LOCAL bool HoldsMostAtItsCentre() const;
  /// Whether the type has a kernel of its own, a disc or a Gaussian, rather than a stand-in.
  JX_LOCAL bool HasOwnKernel() const;
  /// The checks of that kernel that need none of its weights: the radius, its size below 4 GiB and finite weights.
  JX_LOCAL int CheckKernel();
  /// False while the kernel is the single weight that stands in for one, or the blur's own kernel was built for
  /// another size.
  JX_LOCAL bool HasWholeKernel() const;
  /// Whether the run needs no more of a Gaussian's kernel than its middle row and column, which then stand in for it.
  JX_LOCAL bool TakesFactorsOnly();
  /// Whether the blur holds those two, for the kernel's present size, with no kernel for GetKernel.
  JX_LOCAL bool HoldsFactorsOnly() const;
  JX_LOCAL int CopyInput();

  Method FloatWindow() const;
  Method Recursion() const;
  JX_LOCAL Method ChooseMethod(Layout layout) const;
  /// Runs the routine of `method` for the input, which must have that layout.
  int Run(Method method, Layout layout);

  kojx::AlignedBuffer<float> kernel_;
  /// The size of the kernel that kernel_ was built for: its weights, its factors or the single weight of a 1 by 1.
  koJXVector2l built_for_;
  /// Whether kernel_ holds a disc's kernel.
  bool built_disc_ = false;
};
