// Erosion and dilation over a structuring element, and what is built of them: opening, closing and the morphological
// edge.
// Threads: in parallel, each effect of this header. The bordered copy of the input and erosion's bands go to several
// threads whatever the interrupt; dilation's rows run in parallel unless their order could show (an interrupt set, a
// concurrency of 1, or the input over the output's memory), and then on the calling thread. Where the input is read
// where it lies, with no copy (the rectangle of RGBA and a stack of runs in binary mode, when the output is not the
// input), a dilation with an interrupt set runs wholly on the calling thread. With a fractional radius, erosion and
// dilation run a first pass over the region grown by a pixel on each side, and what of that lies outside the input is
// filled with the default colour at the automatic concurrency, whatever the concurrency set.
#pragma once

#include <cstdint>
#include <vector>

#include "jx/base/api.h"
#include "jx/processor/spatial_processor.h"

/// The shape of a structuring element.
enum koJXStructuralType : int32_t {
  koJXStructuralRectangle = 1,  ///< Every entry holds the fill value.
  koJXStructuralEllipse = 2,    ///< The entries inside the ellipse of the radii hold the fill value, the others 0.
  koJXStructuralCustom = 3,     ///< The caller's own array.
};

/// How the entries of a structuring element are read.
enum koJXMorphologyMode : int32_t {
  /// A position belongs to the element when its entry is not 0. Erosion takes the minimum of the samples there, and
  /// dilation the maximum.
  koJXMorphologyBinary = 1,
  /// Every position takes part: erosion takes the minimum of sample minus entry, and dilation the maximum of sample
  /// plus entry. An entry of koJXMorphologyOutside leaves its position out.
  koJXMorphologyGrayScale = 2,
};

class koJXMorphologicalImage;

/// In grey-scale mode, an entry that marks a position outside the element.
inline constexpr int koJXMorphologyOutside = -32767;

/// The base of the morphology effects: the structuring element, the mode, and the formats that each mode takes.
///
/// The element has (2a + 1) x (2b + 1) entries, a and b being the radii without their fractions, row by row from the
/// lowest line of the window: entry (j, k) pairs with the sample at (x - a + k, y - b + j). It is not reflected for
/// dilation.
///
/// Formats, in binary mode: RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14, RGBA_FLOAT, MONO_RAW_8, MONO_RAW_8_TD, MONO_RAW_16,
/// MONO_RAW_16_TD, MONO_S2_14, MONO_FLOAT, and with channel bits exactly koJXModeAlpha, the alpha plane of
/// CbYCrYA_24, CbYCrY709A_24, CbYCrYA_S2_14, CbYCrY709A_S2_14, CbYCrYA_FLOAT and CbYCrY709A_FLOAT. In grey-scale
/// mode: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16.
///
/// Verify checks the images as koJXMonadicImgProc does, and the run the radii as koJXMonadicSpatialProc does. Besides
/// those codes:
/// - oxelErrFormatsDiffer: the input's layout (its pixel and sample sizes, a separate alpha plane, pixel pairs or
///   packed samples) is not the output's, whatever the mode takes of either format. Where the mode skips every line,
///   Execute may succeed without writing, and where the mode takes the output's format Verify asks it, as below.
/// - oxelErrFormatNotSupported (Verify): the mode does not take the format, or is neither of the two.
/// - oxelErrInvalidElementShape: (Verify) the shape is unknown; the shape is custom without an array, or with one of
///   fewer entries than the radii set since take.
/// - oxelErrInvalidElementMode: (Verify) the mode is unknown; (Execute) the shape is.
/// - oxelErrInvalidElementCount (Verify): the six-argument setter was given a count of 1 or more.
/// - oxelErrOutOfMemory (Execute): the element does not fit in memory, or (before anything is made for it, and from
///   Verify only where it asks a trial of the run, as below) the neighbourhood does not fit the frame, as
///   koJXMorphologicalImage says.
///
/// Where the input's format is not the output's, the edge mode is none of the four, or a fractional radius falls on
/// MONO_RAW_16_TD, Execute refuses only where its run meets them (an edge mode counts only where a window passes the
/// input's edge, or where the run reads a bordered copy of its input; a run that skips every line runs no pass):
/// Verify then asks a trial of the run, which stops before the output's first write, and refuses with the run's code
/// what the run refuses. In grey-scale mode that trial rewrites a caller's array as a run does.
class JX_API koJXMorphologicalProc : public kojx::Named<"koJXMorphologicalProc", koJXMonadicSpatialProc> {
 public:
  koJXMorphologicalProc() { Init(); }
  koJXMorphologicalProc(const koJXMorphologicalProc&) : koJXMorphologicalProc() {}
  koJXMorphologicalProc& operator=(const koJXMorphologicalProc&) { return *this; }

  /// No shape, no mode, fill value 0 and no element.
  void Init();
  /// Frees the element that the effect built.
  void Trash();

  int Verify() override = 0;
  /// The bordered copy of a composed effect, whose stages read copies of their own: past the frame, that of the radius
  /// bounded by the frame, which refuses what the whole one refuses but a want of memory.
  int PrepareData() override;
  int CleanData() override;
  /// 1: Verify, and so Execute, take regions that cut 4:2:2 pairs, as koJXMonadicImgProc does.
  int IsOddROISupportedForYCC422Formats() override { return 1; }

  /// A rectangle or an ellipse of `value` over the radii, in pixels. `array` and `count` are kept but not read; a
  /// count of 1 or more fails Verify. With koJXStructuralCustom this installs no array.
  void SetStructuringElement(koJXStructuralType type, int value, float radius_x, float radius_y, int* array, int count);
  /// The caller's (2 radius_x + 1) x (2 radius_y + 1) entries, borrowed until the effect is done with them. In
  /// grey-scale mode a run rewrites each entry koJXMorphologyOutside as -65535, so that it can never win.
  void SetStructuringElement(int* array, int radius_x, int radius_y);
  koJXStructuralType GetStructuringType() const { return m_eShapeType; }
  /// The element that the last build made, or the caller's array. Null before a run.
  const int* GetStructuringElement() const { return m_pElement; }

  /// The default is none: set one.
  void SetMode(koJXMorphologyMode mode) { m_eMode = mode; }
  koJXMorphologyMode GetMode() const { return m_eMode; }

  /// Whether the mode takes `format`, as listed above.
  virtual int IsFormatSupported(const _hmwUID& format) const;

  /// Builds the element of a rectangle or an ellipse; a custom one is the caller's. Returns oxelSuccess, or fails with
  /// oxelErrInvalidElementMode for an unknown shape, oxelErrInvalidElementShape for a custom one without an array or
  /// whose array has fewer entries than the radii set since take, or oxelErrOutOfMemory. A run builds it only where it
  /// has pixels to compute: over a region that has none, it checks the shape and builds nothing, at any radius.
  int BuildStructuringElement();

 protected:
  int* m_pElement = nullptr;  ///< built_element_, or the caller's array.
  int m_nFillValue;
  koJXStructuralType m_eShapeType;
  koJXMorphologyMode m_eMode;
  int m_nReservedCount;
  int* m_pReservedArray;

  /// BuildStructuringElement, or where `builds` is false its checks of the shape alone: a rectangle's or an ellipse's
  /// element is then let go and none is built.
  int PrepareElement(bool builds);
  /// Gives a stage of a composed effect this effect's element and mode.
  void HandElementTo(koJXMorphologicalProc& stage) const;
  /// Whether the element, built or the caller's, has as many entries as the radius now takes: a radius widened after
  /// the caller's array was set, or after the last build, would have the kernels read past it.
  bool ElementCoversRadius() const;
  /// Whether the element was made for the radius now set: a built one whose radius was narrowed after the build holds
  /// the entries of the wider shape, which read at the narrower stride are no shape of the effect's. A caller's array
  /// is read as it is.
  bool ElementFitsRadius() const;
  /// The rectangle or the ellipse of the shape and fill value set, over `radius`, into `cells`; false where it does not
  /// fit in memory.
  bool BuildShape(koJXVector2l radius, std::vector<int>& cells) const;
  /// Runs a stage of a composed effect from `input` at `roi` into `output` at the output offset, with this effect's
  /// element, edges and default colour, and without mask or interrupt.
  int RunStage(koJXMorphologicalImage& stage, IWGImage* input, IWGImage* output, const koJXBbox2l& roi, unsigned mode);
  /// The result of a stage that gave `result`: the stage's code is recorded as this effect's.
  int StageResult(const koJXProcessor& stage, int result);
  /// With a mask, mixes the output, which a chain wrote at the output offset, with the input. `tried_only`: the mix is
  /// only asked what it refuses whatever the output holds, as far as its first write, which it does not make: the call
  /// gives oxelSuccess where the mix would write.
  int FinishThroughMask(bool tried_only = false);

 private:
  /// What Execute refuses before it writes, as a trial of the run finds it: oxelSuccess where the run would write or
  /// succeeds, or oxelFailure with the run's code.
  JX_LOCAL int RefusalOfRun();

  std::vector<int> built_element_;
  koJXVector2l element_radius_;  ///< The whole radii that m_pElement has entries for.
};

namespace kojx::morphology {
struct KernelRun;
}

/// What erosion and dilation share: the run that builds the element and hands the rows to the kernels.
///
/// A fractional radius runs the whole radius, then one more step of radius 1 on its result, and mixes the two by the
/// mean of the two fractions, so that the result lies between those of the whole radii on either side; in grey-scale
/// mode each pixel takes the entries once, and the result may pass them beside a colour edge, or where an ellipse's
/// outline grows. Radii of 0 copy the input, with the default colour outside it, and Execute then asks nothing of the
/// element, its mode, the format or the mask; where the copy, or the parts of YCbCr with alpha, refuse all the same, a
/// call that Verify refuses is refused with Verify's code. MONO_RAW_16_TD takes only whole radii, and a custom element
/// too: a fractional radius fails with oxelErrFormatNotSupported, or with oxelErrInvalidElementShape, from Verify and
/// before Execute writes anything. A mix that the blend refuses fails with oxelErrFormatNotSupported before the output
/// is written, and at an edge mode that is none of the four, a run whose step would read past the input's edge fails
/// with oxelErrInvalidEdgeMode before anything is written. A radius that Verify refuses (NaN, infinite, negative or
/// too large) Execute refuses too, with oxelErrRadiusOutOfRange.
///
/// Past the frame, a run reads no more than the frame can show it wherever that gives the same bytes, as for a
/// rectangle. Else (an ellipse of floats or in grey-scale mode, a tall ellipse, a caller's array) a neighbourhood that
/// does not fit is refused with oxelErrOutOfMemory before the run makes anything: the input widened by the radius on
/// every side would take more than 512 MiB and more than 64 times the input, or the element has more entries than 16
/// for each pixel of the input and more than 2^22 of them, or more reads than 2^33 over the samples that the run
/// computes. Verify gives this code too where the input's format is not the output's, the edge mode is none of the
/// four, or the radius has a fraction on MONO_RAW_16_TD. So an element of a few times the frame's size runs. A run
/// with no pixel to compute, over a region beside the input, builds no element.
///
/// A mask mixes the result with the input; in grey-scale mode a mask sample is either 0, which keeps the input, or
/// not. In RGBA the channels that the mode leaves out keep the input; mono ignores the channel bits. The binary kernels
/// poll the interrupt function after each row, the grey-scale ones the flag too. With a fractional radius each pass,
/// the first, the step and their mix, runs to its end whatever the interrupt, which is looked at after each: an
/// interrupt leaves the output as the last pass that it let run left it, and no pass reads rows that the one before
/// did not write. The input may be the output.
class JX_API koJXMorphologicalImage : public kojx::Named<"koJXMorphologicalImage", koJXMorphologicalProc> {
 public:
  int Verify() override;
  int PrepareData() override;
  int CleanData() override;

 protected:
  /// Execute, with `stage` a new effect like this one for the passes of a fractional radius.
  int ExecuteWith(koJXMorphologicalImage& stage);
  /// The kernels over `band`, a band of the processed region. Records nothing.
  kojx::RunStatus RunKernels(const koJXBbox2l& band, bool erodes);
  /// The erosion's kernels over the processed region, in bands in parallel, which take their memory before the first
  /// of them writes. Records nothing.
  JX_LOCAL kojx::RunStatus RunKernelsInBands();

 private:
  /// How KernelsOver runs the rows of its band: serially or where nothing can see their order, or cut into bands.
  enum class Walk { kRows, kBands };
  /// The whole radius that the run reads over the frame, and whether its neighbourhood fits.
  struct Reach {
    koJXVector2l radius;
    bool as_rectangle = false;  ///< Whether the element is built as the rectangle of that radius.
    bool fits = true;
  };
  /// The reach of a run that computes `processed`: the whole radius, which past the frame may be bounded by it.
  JX_LOCAL Reach ReachOverFrame(const koJXBbox2l& processed) const;
  JX_LOCAL kojx::RunStatus KernelsOver(const koJXBbox2l& band, bool erodes, Walk walk);
  JX_LOCAL int ExecuteFractional(koJXMorphologicalImage& stage);
  /// Whether the run reads the input's lines where they lie instead of a bordered copy: the rectangle of RGBA and a
  /// stack of runs in binary mode, where the output does not share the input's memory. IsOverscanSupportedByDoEffect
  /// still answers 0 for the effect.
  JX_LOCAL bool ReadsInputWhereItLies();
};

/// Replaces each pixel by the minimum over the structuring element, in bands of rows on several threads. See
/// koJXMorphologicalProc and koJXMorphologicalImage.
///
/// Besides their codes:
/// - oxelErrFormatNotSupported (Execute): the format has no kernel.
/// - oxelErrInvalidMode (Execute): the mode is neither of the two.
/// - oxelErrInputHasNoPixels (DoEffect): a host's class widened the radius after PrepareData, past the element or the
///   bordered copy made for the radius then. A radius narrowed after PrepareData runs with the rectangle or ellipse of
///   the narrower radius, as a run prepared at it would; a caller's array is read as it stands, at the radius now set.
///   A shape or fill value changed after PrepareData at the same radius is not followed: the rows read the entries
///   built then, but for the rectangle kernel of RGBA in binary mode, which the shape now set chooses and which reads
///   no entry.
class JX_API koJXErodeImg : public kojx::Named<"koJXErodeImg", koJXMorphologicalImage> {
 public:
  void Init() {}
  void Trash() {}

  int Execute() override;
  int DoEffect() override;
  /// The kernels over one band of the processed region.
  int DoEffect(const koJXBbox2l& band);
};

/// Replaces each pixel by the maximum over the structuring element, in parallel rows where no interrupt could see their
/// order. See koJXErodeImg.
class JX_API koJXDilateImg : public kojx::Named<"koJXDilateImg", koJXMorphologicalImage> {
 public:
  void Init() {}
  void Trash() {}

  int Execute() override;
  int DoEffect() override;
};

// ---- Built of erosion and dilation

namespace kojx {

/// What opening and closing share: the count of iterations, and the chain of stages.
class JX_API MorphologicalChain : public koJXMorphologicalProc {
 public:
  MorphologicalChain() { Init(); }
  MorphologicalChain(const MorphologicalChain&) : MorphologicalChain() {}
  MorphologicalChain& operator=(const MorphologicalChain&) { return *this; }

  /// No iterations.
  void Init() { m_nIterations = 0; }
  void Trash() {}

  int Verify() override;

  /// How many times each of the two steps runs; at least 1. The default is 0, which Verify refuses.
  void SetIterations(int iterations) { m_nIterations = iterations; }

 protected:
  /// Erodes and then dilates, or the other way round.
  int RunChain(bool erodes_first);

  int m_nIterations;
};

}  // namespace kojx

/// Opens an image: erodes it the given number of times, then dilates the result as often. A mask mixes the result with
/// the input on RGBA_RAW_32 and RGBA_RAW_64, and does nothing on other formats.
///
/// Formats: those of koJXMorphologicalProc.
///
/// The stages run on the calling thread, each as it does alone, with this effect's element, radii, edges, regions and
/// default colour, and neither mask nor interrupt. Only the last one skips rows for the field bits. A stage that fails
/// gives the effect its code; but where a stage's neighbourhood does not fit the frame (a want of memory, which Verify
/// does not look at), an output that is its own mask and that the effect writes is refused with
/// oxelErrOutputIsMask, as Verify refuses it.
///
/// Besides the codes of koJXMorphologicalProc:
/// - (Verify, no code): the count of iterations is 0 or below. Execute takes it for 1.
/// - oxelErrOutOfMemory (Execute): the image between the stages could not be made.
class JX_API koJXOpenImg : public kojx::Named<"koJXOpenImg", kojx::MorphologicalChain> {
 public:
  int DoEffect() override { return RunChain(true); }
};

/// Closes an image: dilates it the given number of times, then erodes the result as often. See koJXOpenImg.
class JX_API koJXCloseImg : public kojx::Named<"koJXCloseImg", kojx::MorphologicalChain> {
 public:
  int DoEffect() override { return RunChain(false); }
};

/// The morphological edge: the dilation of the image minus its erosion, channel by channel, so bright where the
/// neighbourhood spans a wide range and dark where it is flat. A mask mixes the result with the input on RGBA_RAW_32
/// and RGBA_RAW_64.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT; the difference takes no others. On the other formats of
/// koJXMorphologicalProc, Execute fails with oxelErrFormatNotSupported before it writes the output, unless the
/// mode skips every row of the region: the difference then has no rows to take, and the run succeeds. Verify refuses
/// and takes them alike. Run without Verify on an input whose format the kernels pass over, writing nothing, the
/// difference is only asked whether it refuses, and the output stays as the erosion left it.
///
/// The stages run as those of koJXOpenImg do. Where a stage's neighbourhood does not fit, an output that is its own
/// mask, then a format that the difference does not take, then what the difference or the mask's mix refuse, give
/// their codes in its place, as Verify gives them.
///
/// Besides the codes of koJXMorphologicalProc:
/// - oxelErrOutOfMemory (Execute): the image of the dilation could not be made.
class JX_API koJXMorphologicalEdge : public kojx::Named<"koJXMorphologicalEdge", koJXMorphologicalProc> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;
  int DoEffect() override;
};
