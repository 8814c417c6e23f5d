#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "jx/composite/masked_composite.h"
#include "jx/format/format.h"
#include "jx/morphology/morphology.h"
#include "jx/processor/channels.h"
#include "morphology/stages.h"
#include "processor/held_fills.h"
#include "processor/stage_settings.h"

namespace {

constexpr const _hmwUID* kBinaryAndGrayFormats[] = {&OXELUID_RGBA_RAW_32, &OXELUID_MONO_RAW_8, &OXELUID_RGBA_RAW_64,
                                                    &OXELUID_MONO_RAW_16};
constexpr const _hmwUID* kBinaryFormats[] = {&OXELUID_MONO_RAW_8_TD, &OXELUID_MONO_RAW_16_TD, &OXELUID_RGBA_S2_14,
                                             &OXELUID_MONO_S2_14,    &OXELUID_RGBA_FLOAT,     &OXELUID_MONO_FLOAT};
/// Only their alpha planes, which the one-input base runs as mono images.
constexpr const _hmwUID* kAlphaPlaneFormats[] = {&OXELUID_CbYCrYA_24,    &OXELUID_CbYCrY709A_24,
                                                 &OXELUID_CbYCrYA_S2_14, &OXELUID_CbYCrY709A_S2_14,
                                                 &OXELUID_CbYCrYA_FLOAT, &OXELUID_CbYCrY709A_FLOAT};

template <class List>
bool Lists(const List& list, const _hmwUID& format) {
  return std::ranges::any_of(list, [&](const _hmwUID* entry) { return *entry == format; });
}

/// The midpoint trace of an ellipse's first quadrant over its flatter part, from the top of the vertical axis at (0, b)
/// outwards, one column a step, while the slope stays under 1.
class FlatArc {
 public:
  FlatArc(int64_t a, int64_t b) : aa_(a * a), bb_(b * b), y_(b) {
    if (GoesOn()) d_ = 0.25 * double(aa_) + double(bb_ - aa_ * b);
  }
  /// Whether a step remains.
  bool GoesOn() const { return double(aa_) * (double(y_) - 0.5) > double(bb_ * (x_ + 1)); }
  /// To the next column, a row down where the midpoint lies outside.
  void Step() {
    if (d_ < 0) {
      d_ += double(bb_ * (2 * x_ + 3));
    } else {
      d_ += double(bb_ * (2 * x_ + 3) + 2 * aa_ * (1 - y_));
      --y_;
    }
    ++x_;
  }
  int64_t x() const { return x_; }
  int64_t y() const { return y_; }

 private:
  int64_t aa_;
  int64_t bb_;
  int64_t x_ = 0;
  int64_t y_;
  double d_ = 0;
};

/// A filled ellipse of semi-axes a and b in a (2a + 1) x (2b + 1) grid, traced by the midpoint method, one quadrant
/// mirrored to all four, then each row filled between its ends. Products are in 64 bits and the decisions in double.
void TraceEllipse(int64_t a, int64_t b, int value, std::vector<int>& cells) {
  const int64_t width = 2 * a + 1;
  const auto set = [&](int64_t row, int64_t column) {
    if (row >= 0 && row <= 2 * b && column >= 0 && column < width) cells[size_t(row * width + column)] = value;
  };
  const auto set_four = [&](int64_t x, int64_t y) {
    set(b + y, a + x);
    set(b + y, a - x);
    set(b - y, a - x);
    set(b - y, a + x);
  };
  const int64_t aa = a * a;
  const int64_t bb = b * b;
  set(0, a);
  set(2 * b, a);

  FlatArc arc(a, b);
  while (arc.GoesOn()) {
    arc.Step();
    set_four(arc.x(), arc.y());
  }
  int64_t x = arc.x();
  int64_t y = arc.y();
  double d = double(bb) * (double(x) + 0.5) * (double(x) + 0.5) - double(aa * bb) + double(aa * (y - 1) * (y - 1));
  while (y > 0) {
    if (d < 0) {
      d += double(bb * (2 * x + 2) + aa * (3 - 2 * y));
      ++x;
    } else {
      d += double(aa * (3 - 2 * y));
    }
    --y;
    set_four(x, y);
  }

  for (int64_t row = 0; row <= 2 * b; ++row) {
    int* first = cells.data() + row * width;
    int* last = first + width;
    int* left = std::find_if(first, last, [](int entry) { return entry != 0; });
    int* right = std::find_if(std::reverse_iterator(last), std::reverse_iterator(left), [](int entry) {
                   return entry != 0;
                 }).base();
    if (right - left >= 2) std::fill(left, right, value);
  }
}

}  // namespace

namespace {
/// The effect whose run builds its element as a rectangle, on this thread.
thread_local const koJXMorphologicalProc* built_as_rectangle = nullptr;
}  // namespace

bool kojx::morphology::BuildsAsRectangle(const koJXMorphologicalProc& effect) { return built_as_rectangle == &effect; }

void kojx::morphology::SetBuildsAsRectangle(const koJXMorphologicalProc& effect, bool as_rectangle) {
  if (as_rectangle) {
    built_as_rectangle = &effect;
  } else if (built_as_rectangle == &effect) {
    built_as_rectangle = nullptr;
  }
}

int64_t kojx::morphology::EllipsesShortestRow(int64_t a, int64_t b, int64_t limit) {
  // TraceEllipse's flat arc, as far as it stays on the top row: later points lie lower, and at least as far out, so
  // that every row reaches as far as the top one. Its products must fit 64 bits.
  const int64_t aa = a * a;
  const int64_t bb = b * b;
  if (double(aa) * (double(b) + 2) >= 0x1p61 || double(bb) * (2 * double(limit) + 3) >= 0x1p61) return 0;
  int64_t top = 0;
  for (FlatArc arc(a, b); arc.GoesOn();) {
    arc.Step();
    if (arc.y() != b) break;
    top = arc.x();
    if (top >= limit) break;
  }
  return top;
}

void koJXMorphologicalProc::Init() {
  Trash();
  m_nFillValue = 0;
  m_eShapeType = koJXStructuralType(0);
  m_eMode = koJXMorphologyMode(0);
  m_nReservedCount = 0;
  m_pReservedArray = nullptr;
}

void koJXMorphologicalProc::Trash() {
  if (m_pElement == built_element_.data()) m_pElement = nullptr;
  built_element_ = {};
}

void koJXMorphologicalProc::SetStructuringElement(koJXStructuralType type, int value, float radius_x, float radius_y,
                                                  int* array, int count) {
  m_eShapeType = type;
  m_nFillValue = value;
  SetRadius(radius_x, radius_y);
  m_pReservedArray = array;
  m_nReservedCount = count;
}

void koJXMorphologicalProc::SetStructuringElement(int* array, int radius_x, int radius_y) {
  built_element_ = {};
  m_eShapeType = koJXStructuralCustom;
  SetRadius(float(radius_x), float(radius_y));
  m_pElement = array;
  element_radius_ = m_oIntRadius;
  m_pReservedArray = nullptr;
  m_nReservedCount = 0;
}

int koJXMorphologicalProc::PrepareData() {
  // Only the checks of the copy read it, which look at whether its box passes the input's edges, and that a window of a
  // radius bounded by the frame passes as the whole one does. A caller's array is handed on at the radius itself.
  if (m_eShapeType != koJXStructuralCustom && m_pInput && m_oIntRadius.x >= 0 && m_oIntRadius.y >= 0) {
    const koJXImageHelper input(m_pInput);
    m_oIntRadius = {kojx::morphology::ReachOver(m_oIntRadius.x, input.m_Width, m_eEdgeMode),
                    kojx::morphology::ReachOver(m_oIntRadius.y, input.m_Height, m_eEdgeMode)};
    m_oKernelSize = m_oIntRadius + m_oIntRadius + koJXVector2l(1, 1);
  }
  return koJXMonadicSpatialProc::PrepareData();
}

int koJXMorphologicalProc::CleanData() {
  // The whole radius of the host's, which the run may have bounded by the frame.
  SetRadius(m_oRadius);
  return koJXMonadicSpatialProc::CleanData();
}

int koJXMorphologicalProc::IsFormatSupported(const _hmwUID& format) const {
  switch (m_eMode) {
    case koJXMorphologyBinary:
      if (Lists(kAlphaPlaneFormats, format)) return (m_nProcessingMode & koJXModeAllChannels) == koJXModeAlpha;
      return Lists(kBinaryAndGrayFormats, format) || Lists(kBinaryFormats, format);
    case koJXMorphologyGrayScale:
      return Lists(kBinaryAndGrayFormats, format);
    default:
      return 0;
  }
}

int koJXMorphologicalProc::Verify() {
  if (koJXMonadicImgProc::Verify() != oxelSuccess) return oxelFailure;
  if (!IsFormatSupported(OutputFormat())) {
    // The run refuses an input whose layout is not the output's for that, before it looks at the format.
    if (CheckSameLayout(m_pInput, m_pOutput, oxelErrFormatsDiffer) != oxelSuccess) return oxelFailure;
    return Fail(oxelErrFormatNotSupported);
  }
  const bool known_shape = m_eShapeType >= koJXStructuralRectangle && m_eShapeType <= koJXStructuralCustom;
  if (!known_shape || (m_eShapeType == koJXStructuralCustom && !ElementCoversRadius())) {
    return Fail(oxelErrInvalidElementShape);
  }
  if (m_eMode != koJXMorphologyBinary && m_eMode != koJXMorphologyGrayScale) return Fail(oxelErrInvalidElementMode);
  if (m_nReservedCount >= 1) return Fail(oxelErrInvalidElementCount);
  // An input of another format than the output's, an edge mode that is none of the four, and a fractional radius on
  // a format whose passes the blend does not mix are refused by the run where its path meets them: the passes of a
  // fractional radius mix only images of one format, the kernels take the input's format and a layout like the
  // output's, the edge mode matters only where a window passes the input's edge or the run borders its input, and a
  // run that skips every line, or whose region is empty, runs no pass. The run itself is asked, as far as its first
  // write.
  const bool unmixed_fraction =
      kojx::morphology::Fraction(m_oRadius) != 0 && !kojx::morphology::BlendsPasses(OutputFormat());
  if (InputFormat() != OutputFormat() || !kojx::IsValid(m_eEdgeMode) || unmixed_fraction) return RefusalOfRun();
  return oxelSuccess;
}

int koJXMorphologicalProc::RefusalOfRun() {
  // The trial polls no interrupt: a host's function is asked only by the run.
  int (*const function)() = std::exchange(m_pfnInterrupt, nullptr);
  volatile int* const flag = std::exchange(m_pnInterrupt, nullptr);
  const oxelError before = GetLastError();
  bool refused = false;
  {
    const kojx::processor::WriteTrial trial(m_pOutput, kojx::processor::WriteTrial::Until::kRunsOutput);
    refused = Execute() != oxelSuccess && !trial.ReachedWrite();
  }
  m_pfnInterrupt = function;
  m_pnInterrupt = flag;
  if (refused) return oxelFailure;
  SetLastError(before);
  return oxelSuccess;
}

int koJXMorphologicalProc::BuildStructuringElement() { return PrepareElement(/*builds=*/true); }

int koJXMorphologicalProc::PrepareElement(bool builds) {
  if (m_eShapeType == koJXStructuralCustom)
    return ElementCoversRadius() ? oxelSuccess : Fail(oxelErrInvalidElementShape);
  if (m_eShapeType != koJXStructuralRectangle && m_eShapeType != koJXStructuralEllipse) {
    return Fail(oxelErrInvalidElementMode);
  }
  Trash();
  if (m_oIntRadius.x < 0 || m_oIntRadius.y < 0) return Fail(oxelErrRadiusOutOfRange);
  if (!builds) {
    // A caller's array that a shape has replaced since is no element of this run's, which must leave it alone.
    m_pElement = nullptr;
    return oxelSuccess;
  }
  if (!BuildShape(m_oIntRadius, built_element_)) return Fail(oxelErrOutOfMemory);
  m_pElement = built_element_.data();
  element_radius_ = m_oIntRadius;
  return oxelSuccess;
}

bool koJXMorphologicalProc::BuildShape(koJXVector2l radius, std::vector<int>& cells) const {
  const int64_t a = radius.x;
  const int64_t b = radius.y;
  try {
    const int64_t entries = (2 * a + 1) * (2 * b + 1);
    if (m_eShapeType == koJXStructuralRectangle || kojx::morphology::BuildsAsRectangle(*this)) {
      cells.assign(size_t(entries), m_nFillValue);
    } else {
      cells.assign(size_t(entries), 0);
      TraceEllipse(a, b, m_nFillValue, cells);
    }
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

bool koJXMorphologicalProc::ElementFitsRadius() const {
  return m_eShapeType == koJXStructuralCustom || m_pElement != built_element_.data() || element_radius_ == m_oIntRadius;
}

bool koJXMorphologicalProc::ElementCoversRadius() const {
  const auto entries = [](koJXVector2l radius) { return (2 * int64_t{radius.x} + 1) * (2 * int64_t{radius.y} + 1); };
  return m_pElement && entries(m_oIntRadius) <= entries(element_radius_);
}

void koJXMorphologicalProc::HandElementTo(koJXMorphologicalProc& stage) const {
  if (m_eShapeType == koJXStructuralCustom) {
    stage.SetStructuringElement(m_pElement, m_oIntRadius.x, m_oIntRadius.y);
  } else {
    stage.SetStructuringElement(m_eShapeType, m_nFillValue, m_oRadius.x, m_oRadius.y, m_pReservedArray,
                                m_nReservedCount);
  }
  stage.SetMode(m_eMode);
}

int koJXMorphologicalProc::RunStage(koJXMorphologicalImage& stage, IWGImage* input, IWGImage* output,
                                    const koJXBbox2l& roi, unsigned mode) {
  // A mark left by an earlier stage at the same place is no refusal of this one.
  kojx::morphology::SetRefusedForItsNeighbourhood(stage, false);
  // The stage takes the caller's array at this effect's radii.
  if (m_eShapeType == koJXStructuralCustom && m_pElement && !ElementCoversRadius()) {
    return Fail(oxelErrInvalidElementShape);
  }
  stage.SetDefaultColor(m_oDefaultColor);
  stage.SetProcessingMode(mode);
  kojx::processor::HandOnThreads(*this, stage);
  stage.SetROI(roi);
  stage.SetOutputOffset(m_oOutputOffset);
  stage.SetInputImg(input);
  stage.SetOutputImg(output);
  stage.SetEdgeMode(m_eEdgeMode);
  stage.SetEdgeColor(m_oEdgeColor);
  HandElementTo(stage);
  return StageResult(stage, stage.Execute());
}

int koJXMorphologicalProc::StageResult(const koJXProcessor& stage, int result) {
  if (result == oxelSuccess) return result;
  const int code = kojx::morphology::RunFailureOf(stage);
  return code ? Fail(code) : result;
}

int koJXMorphologicalProc::FinishThroughMask(bool tried_only) {
  if (!m_pMask) return oxelSuccess;
  koJXCompositeImg composite;
  composite.SetInputImgA(m_pInput);
  composite.SetInputImgB(m_pOutput);
  composite.SetInputOffset(m_oROI.offset - m_oOutputOffset);
  composite.SetOutputImg(m_pOutput);
  composite.SetMask(m_oMaskBox, m_pMask, m_eMaskChannel);
  composite.SetDefaultColor(m_oDefaultColor);
  composite.SetProcessingMode(m_nProcessingMode);
  kojx::processor::HandOnThreads(*this, composite);
  composite.SetROI(m_oROI);
  composite.SetOutputOffset(m_oOutputOffset);
  if (!tried_only) return StageResult(composite, composite.Execute());
  const kojx::processor::WriteTrial trial(m_pOutput);
  const int result = composite.Execute();
  return result == oxelSuccess || trial.ReachedWrite() ? oxelSuccess : StageResult(composite, result);
}
