// The members of koJXTransformBase that run the two passes.

#include "jx/base/error_codes.h"
#include "jx/base/memory.h"
#include "jx/base/parallel_rows.h"
#include "jx/transform/transform_base.h"
#include "transform/report.h"
#include "transform/two_pass/lines.h"

using namespace kojx;
using namespace kojx::transform;
using namespace kojx::transform::two_pass;

namespace {

// The passes step down a column in samples, not in bytes.
bool HasWholeSamplePitch(const koJXImageHelper& image, int sample_size) {
  // A pitch in bytes becomes a step in samples by division, so it must leave no remainder: 1922
  // passes for 16-bit samples but not for float, and 8-bit samples pass with any pitch. The alpha
  // pitch counts only if there is an alpha plane.
  const bool alpha_is_whole = !image.HasAlphaPlane() || image.m_AlphaLineJump % sample_size == 0;
  return image.m_LineJump % sample_size == 0 && image.m_LineJump2 % sample_size == 0 && alpha_is_whole;
}

}  // namespace

koJXIntermediateFormats koJXTransformBase::GetAssociatedFormatWithoutAlpha(koJXIntermediateFormats layout) {
  return WithoutAlphaPlane(layout);
}

// Only points at the shared Catmull-Rom tables and allocates nothing. The counts of scales, phases
// and taps are not set here, and they must fit these tables, because each run converts the
// coefficients by those counts.
int koJXTransformBase::BuildPolyphaseFilters(int* error) {
  m_pFilterCoefficients = koJXCatmullRomCoefficients;
  m_pFilterFirstNonZero = koJXCatmullRomFirstNonZero;
  return Report(oxelErrNone, error);
}

// Ignores the extents and takes the default order. The answer has to go through SetPassOrder,
// since PlanPasses reads it back from the members.
void koJXTransformBase::DetermineBestResampleOrder(double, double, double, double, double, double, double, double) {
  SetPassOrder({});
}

// Leaves its outputs untouched. GetLineMapping does not look at the result, so the defaults of
// LineMapping then stand: every position maps to (0 s + 0) / (0 s + 1) = 0.
int koJXTransformBase::ComputePass1Transformation(double, double&, double&, double&, double&) { return 0; }

void koJXTransformBase::ComputePass2Transformation(double, double, int, int, int, double&, double&, double&, double&) {}

void koJXTransformBase::SetPassOrder(const PassOrder& order) {
  m_nPassOrderFlag1 = order.exchange_input;
  m_nPassOrderFlag2 = order.exchange_output;
  m_nPassOrderShear = order.shear;
}

// The references write straight into `mapping`. A line of the first pass is a column, so its x
// alone determines the mapping; the second pass also needs y and the pass order.
template <class T>
LineMapping koJXTransformBase::GetLineMapping(const Line<T>& line) {
  LineMapping mapping;
  auto& [num_slope, num_offset, den_slope, den_offset] = mapping;
  if (line.first_pass) {
    ComputePass1Transformation(line.x, num_slope, num_offset, den_slope, den_offset);
  } else {
    ComputePass2Transformation(line.x, line.y, m_nPassOrderFlag1, m_nPassOrderFlag2, m_nPassOrderShear, num_slope,
                               num_offset, den_slope, den_offset);
  }
  return mapping;
}

// Reads members that change during a run, so the settings must be fetched anew for each pass.
// Outside a run the weights are null, which makes CanResample refuse the polyphase filter.
template <class T>
PassSettings<T> koJXTransformBase::GetPassSettings() const {
  const Backing mixed = m_bImgAPremultiplied ? Backing::kPremultiplied : Backing::kStraight;
  return {.interpolation = m_eInterpolationType,
          .filtering_level = m_dFilteringLevel,
          .bank = {m_nNumFilterScales, m_nNumFilterPhases, m_nNumFilterTaps, m_dMaxFilterScale, m_pFilterFirstNonZero,
                   static_cast<const Weight<T>*>(m_pRunFilterCoefficients)},
          .fill = LoadUnaligned<Pixel<T>>(m_aDefaultColorComponents),
          .backing = m_bTwoPassBackground ? mixed : Backing::kReplaced,
          .first_column = int64_t{m_oInputBox.offset.x} - m_nCropLeft,
          .use_sse2 = m_bUseSSE2 != 0};
}

std::optional<Plan> koJXTransformBase::PlanPasses(const Request& request) {
  const Box readable = Box::Of(m_oInputRegion);
  // Must come before `input` is filled in, which copies the order that this call stores. The input
  // extents reach one pixel beyond the readable box, the output's run along pixel edges: a width
  // of 640 gives -0.5 to 639.5.
  DetermineBestResampleOrder(static_cast<double>(readable.x.first - 1), static_cast<double>(readable.x.last + 1),
                             static_cast<double>(readable.y.first - 1), static_cast<double>(readable.y.last + 1), -0.5,
                             request.output.m_Width - 0.5, -0.5, request.output.m_Height - 0.5);
  const bool polyphase = m_eInterpolationType == koJXInterpolationTwoPassCatmullRom;
  // The reach of the filter is half of one more than its taps, so 4 taps give 2.5 pixels; the
  // other interpolation types get 1.
  const PlanInput input{.order = {m_nPassOrderFlag1 != 0, m_nPassOrderFlag2 != 0, m_nPassOrderShear},
                        .readable = readable,
                        .opaque = Box::Of(m_oOpaqueBox, request.input_offset),
                        .reach = polyphase ? (m_nNumFilterTaps + 1) * 0.5 : 1.0};
  return MakePlan(*this, input, request);
}

template <class T>
int koJXTransformBase::TransformImageTwoPassSpecificImageType(const Request& request, int* error) {
  *error = oxelErrNone;
  // Comes before the check of the input: with nothing to write, even an empty input is a success.
  if (request.region.IsEmpty()) return oxelSuccess;
  if (m_oInputRegion.IsEmpty()) return oxelFailure;
  for (const koJXImageHelper* image : {&request.input, &request.output, &request.background}) {
    if (!HasWholeSamplePitch(*image, sizeof(T))) return Report(oxelErrFormatNotSupported, error);
  }

  const std::optional<Plan> plan = PlanPasses(request);
  if (!plan) return Report(oxelErrOutOfMemory, error);
  Passes<T> passes(*this, request, *plan,
                   {.default_pixel = LoadUnaligned<DefaultPixel<T>>(m_aDefaultPixel),
                    .fill = LoadUnaligned<Pixel<T>>(m_aDefaultColorComponents),
                    .half_height = m_bAdjustFilteringForHalfHeightImg != 0});
  if (!passes.Allocate()) return Report(oxelErrOutOfMemory, error);

  AlignedBuffer<Weight<T>> weights;
  if (m_eInterpolationType == koJXInterpolationTwoPassCatmullRom) {
    if (!weights.Allocate(m_nNumFilterScales, m_nNumFilterPhases, m_nNumFilterTaps))
      return Report(oxelErrOutOfMemory, error);
    // The weights are converted to the type that sample type T calculates with, so they belong to
    // this run alone.
    ConvertFilters<Sampling<T>>(m_pFilterCoefficients, m_nNumFilterTaps, weights.span());
  }

  const ScopedJobPriority priority;
  // GetPassSettings casts this pointer back to Weight<T>, so both must use the same T. As the
  // run's state lies in members, one object can do only one run at a time.
  m_pRunFilterCoefficients = weights.data();
  // The first pass writes to the intermediate image, which has no background, so its pixels must
  // simply be replaced. Blending is switched on only for the second pass.
  m_bTwoPassBackground = 0;
  passes.RunFirstPass();
  m_bTwoPassBackground = request.HasBackground();
  const bool complete = passes.RunSecondPass();
  // `weights` is freed on return, so the member must not keep pointing at it.
  m_pRunFilterCoefficients = nullptr;
  return Report(complete ? oxelErrNone : oxelErrOutOfMemory, error);
}

int koJXTransformBase::TransformImageTwoPass(const koJXImageHelper& background, int background_is_dominant,
                                             const koJXImageHelper& input, const koJXVector2l& input_offset,
                                             const koJXImageHelper& output, const koJXBbox2l& region,
                                             const koJXVector2l& output_offset, int even_lines, int odd_lines,
                                             unsigned concurrency, int group, int* error) {
  const Request request = Request::Of(background, background_is_dominant, input, input_offset, output, region,
                                      output_offset, even_lines, odd_lines, concurrency, group);
  return request.Dispatch(
      [&]<class Format>(Format) { return TransformImageTwoPassSpecificImageType<SampleOf<Format>>(request, error); });
}

// The template definitions are in this source file, so callers elsewhere can link only to the
// sample types listed here.
template LineMapping koJXTransformBase::GetLineMapping(const Line<uint8_t>&);
template LineMapping koJXTransformBase::GetLineMapping(const Line<int16_t>&);
template LineMapping koJXTransformBase::GetLineMapping(const Line<float>&);
template PassSettings<uint8_t> koJXTransformBase::GetPassSettings() const;
template PassSettings<int16_t> koJXTransformBase::GetPassSettings() const;
template PassSettings<float> koJXTransformBase::GetPassSettings() const;
