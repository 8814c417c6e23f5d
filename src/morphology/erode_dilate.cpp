#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "jx/base/rounding.h"
#include "jx/blend/blend.h"
#include "jx/composite/copy_over.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/region_fill.h"
#include "jx/morphology/morphology.h"
#include "jx/processor/copy_image.h"
#include "jx/processor/kernel_table.h"
#include "morphology/kernels.h"
#include "morphology/stages.h"
#include "processor/held_fills.h"
#include "processor/refusal.h"
#include "processor/stage_settings.h"
#include "processor/window_lines.h"

using namespace kojx;
using namespace kojx::morphology;

namespace {

using RowKernel = void(const Row&, const KernelRun&, RowCarry&);

/// The kernels of one format, by what they do.
struct FormatKernels {
  const _hmwUID* format;
  int channels;
  int sample_bytes;
  RowKernel* binary[2];           ///< Dilation, erosion.
  RowKernel* rectangle[2];        ///< Null for mono, whose kernel reads the element.
  RowKernel* rectangle_lines[2];  ///< The same without a bordered copy.
  RowKernel* gray[2];             ///< Null where grey-scale mode takes no such format.
  RowKernel* stacked[2];          ///< Null for floats, whose extremes depend on their order.
};

template <class T, int kChannels, bool kGray>
constexpr FormatKernels Kernels(const _hmwUID* format) {
  FormatKernels kernels{
      format, kChannels, sizeof(T), {BinaryRow<T, kChannels, Extreme<false>>, BinaryRow<T, kChannels, Extreme<true>>}};
  if constexpr (kChannels == 4) {
    kernels.rectangle[0] = BinaryRectangleRow<T, kChannels, Extreme<false>>;
    kernels.rectangle[1] = BinaryRectangleRow<T, kChannels, Extreme<true>>;
    kernels.rectangle_lines[0] = BinaryRectangleLinesRow<T, kChannels, Extreme<false>>;
    kernels.rectangle_lines[1] = BinaryRectangleLinesRow<T, kChannels, Extreme<true>>;
  }
  if constexpr (!std::is_floating_point_v<T>) {
    kernels.stacked[0] = StackedRow<T, kChannels, Extreme<false>>;
    kernels.stacked[1] = StackedRow<T, kChannels, Extreme<true>>;
  }
  if constexpr (kGray) {
    kernels.gray[0] = GrayScaleRow<T, kChannels, Extreme<false>>;
    kernels.gray[1] = GrayScaleRow<T, kChannels, Extreme<true>>;
  }
  return kernels;
}

constexpr FormatKernels kKernels[] = {
    Kernels<uint8_t, 4, true>(&OXELUID_RGBA_RAW_32),  Kernels<uint16_t, 4, true>(&OXELUID_RGBA_RAW_64),
    Kernels<int16_t, 4, false>(&OXELUID_RGBA_S2_14),  Kernels<float, 4, false>(&OXELUID_RGBA_FLOAT),
    Kernels<uint8_t, 1, true>(&OXELUID_MONO_RAW_8),   Kernels<uint8_t, 1, false>(&OXELUID_MONO_RAW_8_TD),
    Kernels<uint16_t, 1, true>(&OXELUID_MONO_RAW_16), Kernels<uint16_t, 1, false>(&OXELUID_MONO_RAW_16_TD),
    Kernels<int16_t, 1, false>(&OXELUID_MONO_S2_14),  Kernels<float, 1, false>(&OXELUID_MONO_FLOAT),
};

/// The offsets of the entries that take part, and their values: in binary mode those that are not 0, in grey-scale
/// mode all.
struct Members {
  std::vector<ptrdiff_t> offsets;
  std::vector<int> entries;
};

Members MembersOf(const int* element, koJXVector2l radius, bool all, ptrdiff_t pixel_bytes, ptrdiff_t line_bytes) {
  Members members;
  for (ptrdiff_t dy = -radius.y; dy <= radius.y; ++dy) {
    for (ptrdiff_t dx = -radius.x; dx <= radius.x; ++dx, ++element) {
      if (!all && *element == 0) continue;
      members.offsets.push_back(dx * pixel_bytes + dy * line_bytes);
      members.entries.push_back(*element);
    }
  }
  return members;
}

/// For each column of the element, how many lines its members reach above and below the centre line, -1 where it has
/// none; or nothing where a column's members are not one run centred on that line.
std::vector<int> ReachesOf(const int* element, koJXVector2l radius) {
  const int64_t width = 2 * int64_t{radius.x} + 1;
  const int64_t height = 2 * int64_t{radius.y} + 1;
  std::vector<int> reaches;
  for (int64_t k = 0; k < width; ++k) {
    const auto member = [&](int64_t j) { return element[j * width + k] != 0; };
    int64_t first = 0;
    while (first < height && !member(first)) ++first;
    if (first == height) {
      reaches.push_back(-1);
      continue;
    }
    const int64_t reach = radius.y - first;
    if (reach < 0) return {};
    for (int64_t j = 0; j < height; ++j) {
      const int64_t distance = j < radius.y ? radius.y - j : j - radius.y;
      if (member(j) != (distance <= reach)) return {};
    }
    reaches.push_back(int(reach));
  }
  return reaches;
}

/// Whether the stacked kernel takes an element of these radii.
bool TakesStack(koJXVector2l radius) { return radius.x <= kLongestReach && radius.y <= kLongestReach; }

/// The passes of a fractional radius get the shape through the six-argument setter, which carries no custom array.
bool PassesHaveElement(koJXStructuralType shape) { return shape != koJXStructuralCustom; }

/// The kernels that a run of `mode` takes over `format`, before the element is looked at: the format's and the row
/// kernel of the mode and shape, or, where either is missing, the code with which the run refuses, 0 where it passes
/// over the format, succeeding without writing, as it does over a format that is neither RGB nor mono, and the dilation
/// over one that has no grey-scale kernel.
struct KernelChoice {
  const FormatKernels* kernels = nullptr;
  RowKernel* kernel = nullptr;
  int code = 0;
};

KernelChoice ChooseKernel(koJXMorphologyMode mode, const _hmwUID& format, bool rectangle, bool erodes) {
  if (mode != koJXMorphologyBinary && mode != koJXMorphologyGrayScale) return {.code = oxelErrInvalidMode};
  const FormatKernels* kernels = FindKernel(kKernels, format);
  if (!kernels) {
    const bool has_layout = oxelIsFormatRGB(format) || oxelIsFormatMono(format);
    return {.code = has_layout ? oxelErrFormatNotSupported : 0};
  }
  RowKernel* kernel = mode == koJXMorphologyGrayScale           ? kernels->gray[erodes]
                      : rectangle && kernels->rectangle[erodes] ? kernels->rectangle[erodes]
                                                                : kernels->binary[erodes];
  return {.kernels = kernels, .kernel = kernel, .code = kernel || !erodes ? 0 : oxelErrFormatNotSupported};
}

/// The region of the first pass of a fractional radius, whose step reads the edge mode beyond the input: the region
/// grown by a pixel on each side, and, where the edges wrap, across the input on each axis on which it passes the
/// input's edge, for what the step reads beyond one edge lies at the other.
koJXBbox2l FirstPassBox(const koJXBbox2l& grown, const koJXBbox2l& input, koJXEdgeMode mode) {
  if (mode != koJXEdgeModeWrap || (grown & input).IsEmpty()) return grown;
  const auto across = [](int& offset, int& size, int64_t end, int extent) {
    if (offset >= 0 && end <= extent) return;
    const int64_t first = std::min<int64_t>(offset, 0);
    offset = int(first);
    size = Saturate<int>(std::max<int64_t>(end, extent) - first);
  };
  koJXBbox2l box = grown;
  across(box.offset.x, box.size.x, grown.EndX(), input.size.x);
  across(box.offset.y, box.size.y, grown.EndY(), input.size.y);
  return box;
}

/// Past the frame, where the element is not bounded by it, the most entries that it may have and the most reads of the
/// kernels over the samples that the run computes (the rectangle's kernel of RGBA reads each line and column of its
/// window once, the others every entry for every sample). An ellipse of floats of 300 by 3 on a frame of 6 by 3 runs,
/// and one of 2^20 by 3 is refused.
constexpr double kMostFarEntries = 0x1p22;
constexpr double kMostFarReads = 0x1p33;
constexpr double kMostWidenedBytes = 0x1p29;

}  // namespace

namespace {
/// The stage whose last run on this thread was refused for its neighbourhood.
thread_local const koJXMorphologicalImage* refused_for_neighbourhood = nullptr;
}  // namespace

bool kojx::morphology::RefusedForItsNeighbourhood(const koJXMorphologicalImage& stage) {
  return refused_for_neighbourhood == &stage;
}

void kojx::morphology::SetRefusedForItsNeighbourhood(const koJXMorphologicalImage& stage, bool refused) {
  if (refused) {
    refused_for_neighbourhood = &stage;
  } else if (refused_for_neighbourhood == &stage) {
    refused_for_neighbourhood = nullptr;
  }
}

bool kojx::morphology::KernelsPassOver(koJXMorphologyMode mode, const _hmwUID& format, bool erodes) {
  const KernelChoice choice = ChooseKernel(mode, format, /*rectangle=*/false, erodes);
  return !choice.kernel && choice.code == 0;
}

// ---- The run

koJXMorphologicalImage::Reach koJXMorphologicalImage::ReachOverFrame(const koJXBbox2l& processed) const {
  const koJXVector2l radius = m_oIntRadius;
  Reach reach{.radius = radius};
  if (processed.IsEmpty() || radius.x < 0 || radius.y < 0 || !m_pInput) return reach;
  const koJXImageHelper input(m_pInput);
  const koJXVector2l frame = {input.m_Width, input.m_Height};
  if (radius.x <= frame.x && radius.y <= frame.y) return reach;

  // The element that a run builds reads, over the bounded radius, what it reads over the whole one, where no kernel
  // reads it at all, where it holds every position of its window (a rectangle, or an ellipse of no width, which is a
  // column), where it is the centre alone (an ellipse in binary mode of no height) or has no member (an ellipse of 0 in
  // binary mode, whose kernels give their start whatever the window holds), and in binary mode of whole numbers, whose
  // extremes may be taken in any order, where it is an ellipse whose every row spans the frame's width on each side of
  // the centre, or whose radii are at least twice the frame's size and one more, so that it holds every position within
  // the frame's size of its centre: each row then reads what a whole row of the window reads, and the ellipse is built
  // as the rectangle of the bounded radius. Grey-scale ellipses, which add 0 outside the ellipse, and floats, whose
  // extremes keep the first of equal zeros, are bounded only where their element holds its whole window; a caller's
  // array is read as it stands.
  const bool erodes = dynamic_cast<const koJXErodeImg*>(this) != nullptr;
  const KernelChoice choice = ChooseKernel(m_eMode, InputFormat(), m_eShapeType == koJXStructuralRectangle, erodes);
  const bool binary = m_eMode == koJXMorphologyBinary;
  const bool whole_numbers = choice.kernels && choice.kernels->stacked[0];
  const bool ellipse = m_eShapeType == koJXStructuralEllipse;
  const bool whole_window = m_eShapeType == koJXStructuralRectangle || (ellipse && radius.x == 0);
  const bool centre_alone = ellipse && binary && radius.y == 0;
  const bool no_members = ellipse && binary && m_nFillValue == 0;
  const bool ellipse_holds_window =
      ellipse && binary && whole_numbers && m_nFillValue != 0 &&
      ((radius.x >= 2 * (int64_t{frame.x} + 1) && radius.y >= 2 * (int64_t{frame.y} + 1)) ||
       EllipsesShortestRow(radius.x, radius.y, frame.x) >= frame.x);
  if (!choice.kernel || whole_window || centre_alone || no_members || ellipse_holds_window) {
    reach.radius = {ReachOver(radius.x, frame.x, m_eEdgeMode), ReachOver(radius.y, frame.y, m_eEdgeMode)};
    reach.as_rectangle = ellipse_holds_window;
    return reach;
  }

  // Else the neighbourhood fits where the input widened by the radius on every side holds no more than 512 MiB or 64
  // times the input, and the element, if it has more entries than 16 for each pixel of the input, no more than 2^22 of
  // them, nor more reads than 2^33 over the processed samples (the rectangle's kernel of RGBA reads each column and row
  // of its window once).
  const double pixel_bytes = double(choice.kernels->channels) * choice.kernels->sample_bytes;
  const double frame_pixels = double(frame.x) * frame.y;
  const double widened = (processed.size.x + 2.0 * radius.x) * (processed.size.y + 2.0 * radius.y) * pixel_bytes;
  const double entries = (2.0 * radius.x + 1) * (2.0 * radius.y + 1);
  const bool reads_columns = choice.kernel == choice.kernels->rectangle[erodes];
  const double reads = (reads_columns ? 2.0 * radius.x + 2.0 * radius.y + 2 : entries) * processed.size.x *
                       processed.size.y * choice.kernels->channels;
  const bool widened_fits = widened <= kMostWidenedBytes || widened <= 64 * frame_pixels * pixel_bytes;
  const bool element_fits = entries <= 16 * frame_pixels || (entries <= kMostFarEntries && reads <= kMostFarReads);
  reach.fits = widened_fits && element_fits;

  // A grey-scale ellipse of no height is its centre's entry beside a row of zeros, and one of a fill value of 0 a
  // window of zeros: past the frame each position but the centre adds 0 to what it reads, and a window of the bounded
  // radius reads every sample that the whole one reads at a position other than its centre, for it spans the frame and
  // passes both its edges. The extremes of whole numbers take no order, so the bounded window gives the same result.
  // Such a run is still refused where the whole neighbourhood does not fit, as before.
  const bool gray_rows_of_zeros = ellipse && !binary && (radius.y == 0 || m_nFillValue == 0);
  if (reach.fits && gray_rows_of_zeros) {
    reach.radius = {ReachOver(radius.x, frame.x, m_eEdgeMode), ReachOver(radius.y, frame.y, m_eEdgeMode)};
  }
  return reach;
}

int koJXMorphologicalImage::PrepareData() {
  // No row reads the element where the run has no pixels to compute, as over a region beside the input: a rectangle or
  // an ellipse is then not built, for at a radius far past the frame its entries alone would take gigabytes.
  const koJXBbox2l processed = PlanRegions(kojx::PlacedImage{m_pInput}).processed;
  const bool computes = !processed.IsEmpty();
  // Past the frame the run reads the bordered copy and the element of the radius bounded by the frame, where that reads
  // the same, or else refuses one that does not fit before anything is made for it.
  const Reach reach = ReachOverFrame(processed);
  if (!reach.fits) return Fail(oxelErrOutOfMemory);
  m_oIntRadius = reach.radius;
  m_oKernelSize = m_oIntRadius + m_oIntRadius + koJXVector2l(1, 1);
  SetBuildsAsRectangle(*this, reach.as_rectangle);
  if (PrepareReading(computes && ReadsInputWhereItLies()) != oxelSuccess) return oxelFailure;
  if (PrepareElement(computes) != oxelSuccess) return oxelFailure;
  if (!m_pElement) return oxelSuccess;
  // So that the mark of a position outside the element can never win, also for 16-bit samples.
  const int64_t entries = (2 * int64_t{m_oIntRadius.x} + 1) * (2 * int64_t{m_oIntRadius.y} + 1);
  std::replace(m_pElement, m_pElement + entries, koJXMorphologyOutside, -65535);
  return oxelSuccess;
}

int koJXMorphologicalImage::CleanData() {
  Trash();
  SetBuildsAsRectangle(*this, false);
  return koJXMorphologicalProc::CleanData();
}

RunStatus koJXMorphologicalImage::RunKernels(const koJXBbox2l& band, bool erodes) {
  return KernelsOver(band, erodes, Walk::kRows);
}

RunStatus koJXMorphologicalImage::RunKernelsInBands() {
  return KernelsOver(m_oProcessedRegion, /*erodes=*/true, Walk::kBands);
}

RunStatus koJXMorphologicalImage::KernelsOver(const koJXBbox2l& band, bool erodes, Walk walk) {
  const KernelChoice choice = ChooseKernel(m_eMode, InputFormat(), m_eShapeType == koJXStructuralRectangle, erodes);
  const FormatKernels* kernels = choice.kernels;
  if (!kernels) return {choice.code};
  if (band.IsEmpty()) return {};
  // A host's class that widened the radius after PrepareData would have the kernels read past the element and the
  // bordered copy that were made for the radius then.
  if (!ElementCoversRadius()) return {oxelErrInputHasNoPixels};
  if (m_pBorderedInput && (m_oInputView.m_Width < m_oProcessedRegion.size.x + 2 * int64_t{m_oIntRadius.x} ||
                           m_oInputView.m_Height < m_oProcessedRegion.size.y + 2 * int64_t{m_oIntRadius.y})) {
    return {oxelErrInputHasNoPixels};
  }

  const bool gray = m_eMode == koJXMorphologyGrayScale;
  RowKernel* kernel = choice.kernel;
  if (!kernel) return {choice.code};

  // A host's class that narrowed the radius after PrepareData has the element of the wider shape: the rows take the
  // shape of the radius now set, as a run that built its element then would, and leave the effect's own as it is.
  const int* element = m_pElement;
  std::vector<int> narrowed;
  if (!ElementFitsRadius()) {
    if (!BuildShape(m_oIntRadius, narrowed)) return {oxelErrOutOfMemory};
    std::ranges::replace(narrowed, koJXMorphologyOutside, -65535);
    element = narrowed.data();
  }

  Members members;
  std::vector<int> reaches;
  try {
    members = MembersOf(element, m_oIntRadius, gray, m_oInputView.m_PixelStep, m_oInputView.m_LineJump);
    if (kernel == kernels->binary[erodes] && kernels->stacked[erodes] && !members.offsets.empty() &&
        TakesStack(m_oIntRadius)) {
      reaches = ReachesOf(element, m_oIntRadius);
    }
  } catch (const std::bad_alloc&) {
    return {oxelErrOutOfMemory};
  }
  if (!reaches.empty()) kernel = kernels->stacked[erodes];
  processor::WindowLines window;
  if (!m_pBorderedInput) {
    // Only the rectangle and the stack read the input where it lies.
    if (kernel != kernels->rectangle[erodes] && kernel != kernels->stacked[erodes]) return {oxelErrInputHasNoPixels};
    const int64_t width = m_oProcessedRegion.size.x + 2 * int64_t{m_oIntRadius.x};
    const int64_t height = m_oProcessedRegion.size.y + 2 * int64_t{m_oIntRadius.y};
    if (width > INT32_MAX || height > INT32_MAX) return {oxelErrOutOfMemory};
    const koJXVector2l corner = m_oProcessedRegion.offset - m_oIntRadius + (m_oROI.offset - m_oOutputOffset);
    const koJXBbox2l box = {corner.x, corner.y, int(width), int(height)};
    const int64_t first_line = int64_t{band.offset.y} - m_oProcessedRegion.offset.y;
    const int64_t lines = band.size.y + 2 * int64_t{m_oIntRadius.y};
    // A stack reads the lines that its longest column reaches, which may be fewer than the radius.
    const int unread = reaches.empty() ? 0 : m_oIntRadius.y - *std::ranges::max_element(reaches);
    if (const int code = window.Prepare(m_pInput, m_eEdgeMode, m_oEdgeColor, box, first_line, lines, unread)) {
      return {code};
    }
    if (kernel == kernels->rectangle[erodes]) kernel = kernels->rectangle_lines[erodes];
  }
  const KernelRun run{.mode = m_nProcessingMode,
                      .offsets = members.offsets.data(),
                      .entries = members.entries.data(),
                      .count = int(members.offsets.size()),
                      .line_jump = m_oInputView.m_LineJump,
                      .radius = m_oIntRadius,
                      .sse2 = m_bUseSSE2 != 0,
                      .reaches = reaches.data(),
                      .window = m_pBorderedInput ? nullptr : &window,
                      .first_row = m_oProcessedRegion.offset.y,
                      .band_begin = band.offset.y,
                      .band_end = band.offset.y + band.size.y};
  RowImages images = GetRowImages();
  images.region = band;
  const int64_t row_samples = (int64_t{band.size.x} + 2 * m_oIntRadius.x) * kernels->channels;
  // Erosion runs in bands in parallel, each from its first row, or in the band that it is handed; dilation runs its
  // rows in parallel where nothing can see their order. The rectangle carries the extremes of a row's columns to the
  // next in scratch row 2. Every band's state and scratch rows are had before the first row is written.
  const bool in_bands = walk == Walk::kBands;
  const RowOptions options{.poll = gray ? Poll::kAfterEachRow : Poll::kFunctionAfterEachRow,
                           .order = in_bands ? Order::kAscending : Order::kDefault,
                           .parallel = in_bands,
                           .parallel_unless_observed = !erodes,
                           .scratch_bytes = gray ? 0 : size_t(row_samples * kernels->sample_bytes),
                           .scratch_rows = reaches.empty() ? 3 : 2 + m_oIntRadius.y};
  return WalkRowsWithState(
      GetRunSettings(), images, options, [] { return RowCarry{}; },
      [&](RowCarry& carry, const Row& row) { kernel(row, run, carry); });
}

bool koJXMorphologicalImage::ReadsInputWhereItLies() {
  // The rectangle takes each column of its window from whole lines, and so can read them where they lie, in a run
  // that does not write over its input.
  if (m_eMode != koJXMorphologyBinary || !m_pInput || !m_pOutput) return false;
  const FormatKernels* kernels = FindKernel(kKernels, InputFormat());
  if (!kernels) return false;
  if (m_eShapeType != koJXStructuralRectangle || !kernels->rectangle[0]) {
    // So does a stack of runs, which the element must be: it is built now to be asked, and again for the run.
    if (!kernels->stacked[0] || !TakesStack(m_oIntRadius)) return false;
    if (m_eShapeType != koJXStructuralCustom && BuildStructuringElement() != oxelSuccess) return false;
    if (!ElementCoversRadius()) return false;
    try {
      const std::vector<int> reaches = ReachesOf(m_pElement, m_oIntRadius);
      if (std::ranges::none_of(reaches, [](int reach) { return reach >= 0; })) return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  const koJXImageHelper input(m_pInput);
  const koJXImageHelper output(m_pOutput);
  return !ReadsWhatItWrites({.out = &output, .in = &input});
}

int koJXMorphologicalImage::Verify() {
  if (koJXMorphologicalProc::Verify() != oxelSuccess) return oxelFailure;
  if (Fraction(m_oRadius) == 0) return oxelSuccess;
  if (!BlendsPasses(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return PassesHaveElement(m_eShapeType) ? oxelSuccess : Fail(oxelErrInvalidElementShape);
}

int koJXMorphologicalImage::ExecuteWith(koJXMorphologicalImage& stage) {
  SetRefusedForItsNeighbourhood(*this, false);
  // An infinite radius would be a fraction of its own for ever.
  if (VerifyRadius() != oxelSuccess) return oxelFailure;
  // YCbCr with alpha runs through its parts, at any radius.
  const bool parts = oxelIsFormatYCCA(OutputFormat());
  // A neighbourhood that does not fit is refused before the run makes anything, or, with a fraction, before its first
  // pass writes, after the images' checks; a call that Verify refuses gets Verify's code.
  if (!parts && (m_oIntRadius.x != 0 || m_oIntRadius.y != 0) &&
      !ReachOverFrame(PlanRegions(kojx::PlacedImage{m_pInput}).processed).fits) {
    if (CheckImages() != oxelSuccess) return oxelFailure;
    const int result = processor::RefuseAsVerifyDoes(*this, Fail(oxelErrOutOfMemory));
    SetRefusedForItsNeighbourhood(*this, GetLastError().GetErrorCode() == oxelErrOutOfMemory);
    return result;
  }
  if (!parts && Fraction(m_oRadius) != 0) return ExecuteFractional(stage);
  if (Fraction(m_oRadius) != 0 || m_oIntRadius.x != 0 || m_oIntRadius.y != 0) return koJXMonadicImgProc::Execute();

  // Radii of 0 copy the input, or its parts, without asking after the element, its mode or the mask.
  int result = oxelSuccess;
  if (parts) {
    result = koJXMonadicImgProc::Execute();
  } else {
    koJXCopyImg copy;
    processor::AimStage(*this, copy, m_pInput, m_pOutput, m_nProcessingMode);
    copy.SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
    copy.SetDefaultColor(m_oDefaultColor);
    result = StageResult(copy, copy.Execute());
  }
  // Where they refuse all the same, as the copy refuses a 4:2:2 placement that cuts pairs, which the morphology takes,
  // and Verify refuses the call too, for a format that the mode does not take, say, or the mask, the call is refused
  // for that, with Verify's code. A trial of the run, which Verify itself may ask, keeps the run's.
  if (result == oxelSuccess || processor::WriteTrial::Active()) return result;
  const oxelError refusal = GetLastError();
  if (koJXMorphologicalImage::Verify() != oxelSuccess) return oxelFailure;
  SetLastError(refusal);
  return result;
}

/// The whole radius, then a step of radius 1 on that, mixed by the mean of the two fractions.
int koJXMorphologicalImage::ExecuteFractional(koJXMorphologicalImage& stage) {
  if (CheckImages() != oxelSuccess) return oxelFailure;
  // Refused before either pass writes the output.
  if (!BlendsPasses(InputFormat())) return Fail(oxelErrFormatNotSupported);
  if (!PassesHaveElement(m_eShapeType)) return Fail(oxelErrInvalidElementShape);
  const float fraction = Fraction(m_oRadius);
  const koJXBbox2l& region = m_oROI;
  if (region.IsEmpty()) return oxelSuccess;
  // Where the kernels pass over the format, the passes write nothing into the first pass's buffer, unless the whole
  // radius is 0 and that pass is a copy.
  const bool kernels_pass_over =
      KernelsPassOver(m_eMode, InputFormat(), dynamic_cast<const koJXErodeImg*>(this) != nullptr);
  const bool passes_over = (m_oIntRadius.x != 0 || m_oIntRadius.y != 0) && kernels_pass_over;
  const koJXVector2l grown_size = {Saturate<int>(int64_t{region.size.x} + 2),
                                   Saturate<int>(int64_t{region.size.y} + 2)};
  const koJXVector2l grown_origin = {Saturate<int>(int64_t{region.offset.x} - 1),
                                     Saturate<int>(int64_t{region.offset.y} - 1)};
  const koJXBbox2l input_bounds = koJXImageHelper(m_pInput).Bounds();
  // The step of radius 1 reads the first pass where the input lies, and beyond the input's edge what the edge mode
  // shows of that pass, as a run at a whole radius reads the input; the part of the region that has no input gets the
  // default colour. At an edge mode that is none of the four, which shows nothing, and on a format that no kernel
  // takes, it reads the first pass's buffer whole, beyond the input too, where that pass's own colour lies.
  const bool shows_edges = IsValid(m_eEdgeMode) && FindKernel(kKernels, InputFormat());
  const koJXBbox2l grown = {grown_origin.x, grown_origin.y, grown_size.x, grown_size.y};
  // At an edge mode that is none of the four, a step that reads past the input's edge would take the first pass's own
  // colour there, and the part of the region without input no default colour: refused before anything is written, as
  // a whole radius refuses a window past the input at such an edge mode. Below a whole radius of 1 the first pass is a
  // copy, which does not look at the edge mode. A mode that skips every line reads and writes no row.
  const bool skips_all = (m_nProcessingMode & koJXModeSkipAllLines) == koJXModeSkipAllLines;
  if (!IsValid(m_eEdgeMode) && !skips_all && (grown & input_bounds) != grown) return Fail(oxelErrInvalidEdgeMode);
  // On a format that no kernel takes (4:2:2 colour, run without Verify), the whole radii on either side give the part
  // of the region that has no input the default colour, which the passes, reading the first pass's buffer whole, do
  // not: the run gives it that colour once the passes are done, and refuses a format that takes no colour where it
  // needs it before anything is written, after the passes' own refusals, as the whole radius refuses it after its
  // element's.
  const kojx::RegionPlan plan = PlanRegions(kojx::PlacedImage{m_pInput});
  const bool fills_beyond_input = !FindKernel(kKernels, InputFormat());
  const bool fill_fails = fills_beyond_input && processor::ColorFillFails(plan.source, plan.output, OutputFormat());
  const auto give_default_colour_beyond_input = [&] {
    if (!fills_beyond_input || FillOutput(plan.source, plan.output, m_oDefaultColor) == oxelSuccess) return oxelSuccess;
    return processor::FailColorFill(*this, OutputFormat());
  };
  const koJXBbox2l pass_box = shows_edges ? FirstPassBox(grown, input_bounds, m_eEdgeMode) : grown;
  const koJXBbox2l inner = pass_box & input_bounds;
  const koJXBbox2l core = region & input_bounds;

  iptr<IWGImage> first;
  if (koJXCreateImage(IID_IWGImage, first.Receive()) < 0 || !first) return Fail(oxelErrOutOfMemory);
  // In place with a mask, the mask needs the input as it was: the passes then write a copy.
  const bool into_copy = m_pOutput == m_pInput && m_pMask;
  iptr<IWGImage> second;
  if (into_copy) {
    // Where the kernels pass over the format, the step of radius 1 writes nothing into the copy either, which the mix
    // then reads as the output's own bytes, as it reads the output in a run apart.
    const int cloned = kernels_pass_over ? koJXCloneImage(m_pOutput, IID_IWGImage, second.Receive())
                                         : koJXCloneImageNoData(m_pOutput, IID_IWGImage, second.Receive());
    if (cloned < 0 || !second) return Fail(oxelErrOutOfMemory);
  } else {
    second = iptr<IWGImage>(m_pOutput);
  }
  if (first->SetFormat(InputFormat()) != 0) return Fail(oxelErrOutOfMemory);
  // A width that the format cannot take, V210's odd widths, is no want of memory: the call then records the code that
  // Verify gives the format. Lines too long to address are.
  if (first->Allocate(pass_box.size.x, pass_box.size.y) != 0) {
    return Fail(TakesWidth(InputFormat(), pass_box.size.x) ? oxelErrOutOfMemory : oxelErrFormatNotSupported);
  }
  // Below a whole radius of 1 the first pass copies the grown region, which starts inside a 4:2:2 pair wherever the
  // region starts at one, and the copy takes the chroma of the pair's other half from the buffer; no kernel takes the
  // format, so the mix reads that pair as the copy left it. The buffer is given a colour first, so that it reads no
  // memory that nothing wrote.
  if (m_oIntRadius.x == 0 && m_oIntRadius.y == 0 && oxelIsFormatYCC422(InputFormat()) &&
      FillRegionWithColor(first.Get(), {0, 0, pass_box.size.x, pass_box.size.y}, koJXColor(), koJXModeAllChannels) !=
          oxelResultOk) {
    return Fail(oxelErrOutOfMemory);
  }
  // What the step reads: the input's part of the first pass.
  iptr<IWGImage> passed;
  if (shows_edges && !core.IsEmpty() &&
      (koJXCreateChildImage(first.Get(), IID_IWGImage, inner.MovedBy(-pass_box.offset), passed.Receive()) < 0 ||
       !passed)) {
    return Fail(oxelErrOutOfMemory);
  }

  // In grey-scale mode each pixel takes the element's entries once, as at a whole radius: the step takes the extreme
  // of the first pass over its window as it stands, for the first pass added them, unless that pass is a copy. Added
  // again, a rectangle's entries would carry the result past both whole radii. So a rectangle's result lies between
  // the whole radii, except beside a colour edge, which the step sees without the entries that the whole radii add to
  // it; an ellipse's result may pass them where its outline grows.
  const bool first_adds_entries = m_oIntRadius.x != 0 || m_oIntRadius.y != 0;
  const int step_value = m_eMode == koJXMorphologyGrayScale && first_adds_entries ? 0 : m_nFillValue;
  const auto set_up = [&](IWGImage* input, IWGImage* output, const koJXBbox2l& roi, koJXVector2l offset, unsigned mode,
                          float radius_x, float radius_y, int value) {
    stage.SetInputImg(input);
    stage.SetOutputImg(output);
    stage.SetROI(roi);
    stage.SetOutputOffset(offset);
    stage.SetProcessingMode(mode);
    processor::HandOnThreads(*this, stage);
    // Each pass writes what the next reads whole: the first pass the buffer that the step reads, the step what the mix
    // and the masked copy read. Each runs to its end, and the interrupt is looked at after it, so that no pass reads
    // rows that an interrupt kept the one before from writing, however briefly the host asked to stop.
    stage.SetInterruptFct(AlwaysFalse, nullptr);
    stage.SetEdgeMode(m_eEdgeMode);
    stage.SetEdgeColor(m_oEdgeColor);
    if (shows_edges) stage.SetDefaultColor(m_oDefaultColor);
    stage.SetStructuringElement(m_eShapeType, value, radius_x, radius_y, nullptr, 0);
    stage.SetMode(m_eMode);
  };
  const auto stopped = [&] { return IsInterrupted(); };

  const auto set_up_first = [&] {
    set_up(m_pInput, first.Get(), pass_box, {0, 0}, m_nProcessingMode & ~unsigned{koJXModeSkipAllLines},
           Whole(m_oRadius.x), Whole(m_oRadius.y), m_nFillValue);
  };
  // The step over the whole buffer asks what the step asks of the format, the mode and the element, also where the
  // region has no input and the step then only fills it.
  const koJXVector2l region_in_first = koJXVector2l{1, 1} + (grown_origin - pass_box.offset);
  const auto set_up_step_over_buffer = [&] {
    set_up(first.Get(), second.Get(), region.MovedTo(region_in_first), m_oOutputOffset, m_nProcessingMode, 1, 1,
           step_value);
  };
  // Where the region has no input, the step only fills it, reading nothing.
  const bool fills_only = shows_edges && core.IsEmpty();
  const auto set_up_second = [&] {
    if (fills_only) {
      set_up(m_pInput, second.Get(), region, m_oOutputOffset, m_nProcessingMode, 1, 1, step_value);
    } else if (passed) {
      set_up(passed.Get(), second.Get(), region.MovedBy(-inner.offset), m_oOutputOffset, m_nProcessingMode, 1, 1,
             step_value);
    } else {
      set_up_step_over_buffer();
    }
  };
  /// The code with which the step over the whole buffer refuses, as far as its first write; nothing where it does not.
  const auto step_refusal = [&]() -> std::optional<oxelError> {
    set_up_step_over_buffer();
    const processor::WriteTrial trial(second.Get());
    if (stage.Execute() != oxelSuccess && !trial.ReachedWrite()) return stage.GetLastError();
    return std::nullopt;
  };

  // The mix takes the part of the region that has input; the step gave the rest the default colour.
  const koJXBbox2l mixed_region = passed || fills_only ? core : region;
  const koJXBbox2l mixed_in_first = mixed_region.MovedTo(region_in_first + (mixed_region.offset - region.offset));
  const koJXVector2l mixed_offset = m_oOutputOffset + (mixed_region.offset - region.offset);
  koJXBlendImg blend;
  blend.SetInputImgA(first.Get());
  blend.SetInputImgB(second.Get());
  blend.SetDominantInput(first.Get());
  blend.SetROI(mixed_in_first);
  blend.SetInputOffset(mixed_in_first.offset - mixed_offset);
  blend.SetOutputImg(second.Get());
  blend.SetOutputOffset(mixed_offset);
  blend.SetProcessingMode(m_nProcessingMode);
  processor::HandOnThreads(*this, blend);
  blend.SetAlpha(fraction * 0.5);

  koJXCopyOverImg copy_over;
  copy_over.SetMask(m_oMaskBox, m_pMask, m_eMaskChannel);
  copy_over.SetROI(region);
  copy_over.SetInputImgA(m_pInput);
  copy_over.SetInputImgB(second.Get());
  copy_over.SetDominantInput(m_pInput);
  copy_over.SetOutputImg(m_pOutput);
  copy_over.SetOutputOffset(m_oOutputOffset);
  copy_over.SetProcessingMode(m_nProcessingMode);
  if (shows_edges) copy_over.SetDefaultColor(m_oDefaultColor);
  processor::HandOnThreads(*this, copy_over);

  // The blend and the masked copy fail without a code on a format that they do not take, which the kernels may have
  // passed over.
  const auto mix_result = [&](const koJXProcessor& step, int result) {
    if (result == oxelSuccess) return result;
    return RunFailureOf(step) ? StageResult(step, result) : Fail(oxelErrFormatNotSupported);
  };
  const auto try_only = [&](koJXProcessor& step, IWGImage* output) {
    const processor::WriteTrial trial(output);
    const int result = step.Execute();
    return result == oxelSuccess || trial.ReachedWrite() ? oxelSuccess : mix_result(step, result);
  };
  // What the mix and the masked copy refuse, a format or a placement, they refuse whatever the passes write; asked as
  // far as their first writes, before the step writes the output, they leave it as it was. The blend takes every
  // format that a kernel takes, into an output of that format, as the run's own checks placed it.
  const bool mix_may_refuse =
      m_pMask || kernels_pass_over || !FindKernel(kKernels, InputFormat()) || InputFormat() != OutputFormat();
  const auto mix_refusal = [&] {
    if (!mix_may_refuse) return int{oxelSuccess};
    const int mixed = mixed_region.IsEmpty() ? oxelSuccess : try_only(blend, second.Get());
    return mixed != oxelSuccess || !m_pMask ? mixed : try_only(copy_over, m_pOutput);
  };

  // A trial of the run stops where the first pass first writes its buffer, and so would never see the second pass
  // refuse: at a whole radius of 0 the first pass is a copy, which checks nothing of the element, its mode or the edge
  // mode. The second pass is tried first, as far as its own first write, over the buffer that the first pass has not
  // yet written, whose pixels no check reads, and then the mix and the masked copy; where one refuses, the first pass
  // writes that buffer, which nothing else reads, inside the trial as outside it, so that its own refusal still stands
  // first.
  std::optional<oxelError> second_refusal;
  const oxelError fill_refusal(unsigned{oxelErrFormatNotSupported});
  if (processor::WriteTrial::Active()) {
    second_refusal = step_refusal();
    if (!second_refusal && fill_fails) second_refusal = fill_refusal;
    if (!second_refusal && mix_refusal() != oxelSuccess) second_refusal = GetLastError();
  }
  {
    std::optional<processor::WriteTrial::Aside> aside;
    if (second_refusal) aside.emplace();
    set_up_first();
    if (const int result = stage.Execute(); result != oxelSuccess) return StageResult(stage, result);
  }
  // The step's own refusal, of its element say, stands before the fill's.
  if (!second_refusal && fill_fails) second_refusal = step_refusal().value_or(fill_refusal);
  if (!second_refusal && fills_only) second_refusal = step_refusal();
  if (!second_refusal && mix_refusal() != oxelSuccess) {
    // The step's own refusal stands before the mix's.
    second_refusal = step_refusal();
    if (!second_refusal) return oxelFailure;
  }
  if (second_refusal) {
    const int code = int(second_refusal->GetErrorCode());
    return code ? Fail(code) : oxelFailure;
  }
  if (stopped()) return oxelSuccess;

  set_up_second();
  if (const int result = stage.Execute(); result != oxelSuccess) return StageResult(stage, result);
  if (stopped()) return oxelSuccess;

  // Where the passes wrote nothing, the mix would read a buffer that no pass wrote: it is then only asked whether it
  // refuses, as far as its first write, and the output stays as the passes left it, as a whole radius's run leaves it.
  if (!mixed_region.IsEmpty()) {
    const int mixed = passes_over ? try_only(blend, second.Get()) : mix_result(blend, blend.Execute());
    if (mixed != oxelSuccess) return mixed;
  }
  if (!m_pMask) return give_default_colour_beyond_input();
  if (stopped()) return oxelSuccess;

  // The masked copy still gives the input where the mask takes none of the effect, over the output as the passes left
  // it; in place, the passes left a copy that nothing wrote, and the input, which the output is, stays as it was.
  const int copied =
      passes_over && into_copy ? try_only(copy_over, m_pOutput) : mix_result(copy_over, copy_over.Execute());
  return copied == oxelSuccess ? give_default_colour_beyond_input() : copied;
}

// ---- The two effects

int koJXErodeImg::Execute() {
  koJXErodeImg stage;
  return processor::WithCodeOfVerify(
      *this, [&] { return ExecuteWith(stage); }, [] { return true; });
}

int koJXErodeImg::DoEffect() { return FailIf(RunKernelsInBands().error); }

int koJXErodeImg::DoEffect(const koJXBbox2l& band) { return FailIf(RunKernels(band, true).error); }

int koJXDilateImg::Execute() {
  koJXDilateImg stage;
  return processor::WithCodeOfVerify(
      *this, [&] { return ExecuteWith(stage); }, [] { return true; });
}

int koJXDilateImg::DoEffect() { return FailIf(RunKernels(m_oProcessedRegion, false).error); }
