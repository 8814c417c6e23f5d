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

/// The kinds of blur. The cost of a pixel of the disc grows with the width of its ellipse on RGBA_RAW_32 with SSE2 and
/// no offset, and with its area otherwise; of the Gaussian with its two radii; from koJXBlurTypeBox on, it does not
/// depend on the radius.
enum koJXBlurType : int32_t {
  /// The mean over an ellipse. The degree mixes it with the input. On RGBA_RAW_32 with SSE2 and no offset, a disc in
  /// one pass whose weights do not suit 1.15 fixed point gives each sample the exact sum of its weights times the
  /// samples, rounded.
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
/// Threads: in parallel: the copy of the input that a run reads (bordered, or for the box, the windows and a Gaussian
/// of many times the frame each row and column that it reaches, or the recursive blur's floats) is made in parallel
/// whatever the interrupt, and each pass runs in parallel unless an interrupt is set, the concurrency is 1 or an input
/// shares the output's memory, and then on the calling thread. The other blurs read 4:2:2 where it lies, with no copy,
/// so with an interrupt set they run wholly on the calling thread.
///
/// A mask mixes the result with the input, and in RGBA the channels that the mode leaves out get the input. In 4:2:2
/// the wrap and mirror edge modes repeat, sideways, the columns that the run reads rather than the whole image. Where a
/// result is rounded from floating point, a negative S2.14 value can come out one code high. The input may be the
/// output.
///
/// With a degree of 0, or with both radii below 1, Execute copies the ROI. Where that copy refuses the call but for a
/// want of memory, or the passes refuse the format under a mask that Verify refuses, Execute records the code that
/// Verify gives the call, whatever Verify finds first.
///
/// Besides the codes of koJXConvolveImg:
/// - oxelErrInvalidBlurType (Verify): the type is unknown. Execute takes it for a box.
/// - oxelErrDegreeOutOfRange: the degree is below 0, above 1 or not a number (Verify); for the disc or the Gaussian it
///   is not finite, or a disc's weights would overflow a float (Verify, and Execute before it builds the kernel).
/// - oxelErrOutOfMemory: the kernel or the scratch memory is too large, or (Verify and Execute, before anything is
///   allocated) the neighbourhood does not fit the frame: the input widened by the whole radius on every side would
///   take more than 512 MiB and more than 64 times the input itself, or a radius far past the frame would make the
///   lines, the columns or the kernel that the type walks cost many times what the frame does. So a radius of a few
///   times the frame's size runs. This code comes only where the call has no other fault: Verify gives any other code
///   first, and Execute records the code that Verify gives.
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

  /// 1 - 1 / radius, and 1 for a radius within 1e-9 of 0.
  static double ConvertRadiusToIIRBlurFactor(double radius);
  /// 1 / (1 - factor), and the largest float for a factor within 1e-9 of 1.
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
  /// Verify and Execute build their own, and leave none; within Execute, GetKernel may give null or a Gaussian's
  /// middle row and column alone, and a routine that needs the whole kernel then refuses with oxelErrNoKernel, as it
  /// refuses a kernel built for another size, or the single weight of a type that needs none. The routines apply the
  /// kernel as it was built, for the degree, the type and the fraction of the radius that it had then: a class of the
  /// host's that changes those and wants them builds it again. The box, the windows and the recursive blur take the
  /// present degree and radius. Returns oxelSuccess or oxelFailure.
  int BuildKernel();
  void FreeKernel();
  /// Whether both radii are below 5.
  bool IsConvolutionFasterThanFastGauss() const;

  // ---- The routines that DoEffect chooses from, for use between PrepareData and CleanData.
  //
  // Each returns oxelSuccess or oxelFailure, and refuses a format that is not its own. None of them minds a radius
  // changed since PrepareData, where the convolution's routines refuse one that outgrew the bordered copy. The argument
  // of a template only selects it, and may be null. `Pixel` is koJXFormat4Channel or koJXFormat1Channel of a `Format`,
  // which is the koJXFormat of a sample or, for the box, a type of box_formats.h.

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
  /// Whether the bordered copy, or the box's or the windows' copy in its place, lies within its bounds.
  JX_LOCAL bool BorderedCopyFits();
  /// Whether the kernel of the disc or the Gaussian lies within its bounds.
  JX_LOCAL bool KernelFits() const;
  /// Whether a disc far past the frame costs what it may. It may build the kernel, and frees it.
  JX_LOCAL bool DiscFits();
  /// Whether a Gaussian of one row or one column, which takes one pass, costs what it may there. It may build the
  /// kernel, and frees it.
  JX_LOCAL bool GaussianOfOneLineFits();
  /// Whether a Gaussian that Execute runs in one pass, in a format whose kernel takes no two, costs what it may there.
  /// It may build the kernel, and frees it.
  JX_LOCAL bool GaussianOfOnePassFits();
  /// Whether the two passes of a Gaussian whose factor reads the same rows or columns again and again, far past the
  /// frame, cost what they may where they sum in floating point.
  JX_LOCAL bool GaussianPassesFit();
  /// Whether the last pixels of an odd width, which some runs sum over the whole kernel, cost what they may.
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
