/*
 * Draws a cropped image with a border and faded edges, for four sample types and for both RGBA and
 * 4:2:2 rows. The entry point at the end refuses unsupported formats, decides whether the input
 * has to be premultiplied, and picks the template instance for the channel type. That instance
 * cuts the rectangle to both images and turns it into a span of columns and one of rows. From
 * these it builds the weight tables and the Job, which the rows share and do not change. The rows
 * then run in parallel, each taking its own row weight from the table.
 */
#include "jx/crop/crop_border_engine.h"

#include <algorithm>
#include <utility>

#include "crop/crop_border_rows.h"
#include "jx/color/color_in_format.h"
#include "jx/color/color_samples.h"
#include "jx/format/format.h"
#include "jx/image/image_view.h"
#include "jx/processor/row_runner.h"

namespace kojx::crop {
namespace {

/// One call of the engine.
struct Request {
  // Held by reference, like `format`, so a Request must not outlive the call that makes it.
  const koJXCropBorderImgAttributes& attributes;
  koJXImageHelper input;
  koJXImageHelper output;
  const FormatInfo& format;  ///< The input's.
  // As the caller gave it; CropBorderImageAnyFormat cuts it to the images.
  koJXBbox2l rectangle;
  bool premultiplied;
  bool premultiply_source;
};

// The input has to suit one of the two row kernels, four samples per pixel or pixel pairs. A
// sample size of 0 is refused separately, because two formats without a size would otherwise
// compare as equal.
bool AreLayoutsSupported(const FormatInfo& input, const FormatInfo& output) {
  const bool is_rgba = input.order == ComponentOrder::kRgba || input.order == ComponentOrder::kBgra;
  return (is_rgba || input.HasPixelPairs()) && input.SampleSize() != 0 && output.SampleSize() == input.SampleSize() &&
         output.SamplesPerPixel() == input.SamplesPerPixel() && !output.IsPacked();
}

// ---- Colours

template <class Sample>
std::array<Sample, 4> ZeroPoints(const FormatInfo& format) {
  using Traits = koJXFormat<Sample>;
  // In 4:2:2, no alpha means black luma and neutral chroma rather than zeros, which would give a
  // tint.
  if (!format.IsRgb()) return {Traits::kLumaBlack, Traits::kNeutralChroma, Traits::kNeutralChroma, 0};
  // In 8 bits, RGB at video levels has its black at the luma black; other RGB has it at 0.
  const Sample black = sizeof(Sample) == 1 && oxelIsFormatVideoLevels(*format.uid) ? Traits::kLumaBlack : 0;
  return {black, black, black, 0};
}

// Fills the job's three colours. The steps build on each other: the samples are made first, then
// put in the order of the image, and the border colour is premultiplied last, with the zero points
// set at the start.
template <class Format, class Sample = typename Format::Type>
void SetColors(const Request& request, Job<Format>& job) {
  const _hmwUID& format = *request.format.uid;
  const oxelColorModel model = oxelGetColorModelFromFormat(format);
  job.zero = ZeroPoints<Sample>(request.format);
  job.border_color = ColorSamples<Sample>(request.attributes.border_color, model);
  // The format's own packing differs in 10.6, and a few formats have none.
  job.default_color = ColorSamples<Sample>(request.attributes.default_color, model);
  oxelGetColorAsType(request.attributes.default_color, request.output.GetFormat(), job.default_color.data());
  // Shade uses a sample's place in the pixel as the index into the colour, so for a BGR image red
  // and blue change places.
  if (oxelIsFormatBGR(format)) {
    std::swap(job.border_color[0], job.border_color[2]);
    std::swap(job.default_color[0], job.default_color[2]);
  }
  // The border is mixed into rows that are premultiplied by then, so its colour must be too. In 8
  // bits with a zero point of 0, a sample of 200 at alpha 128 becomes about 100. The alpha is
  // clamped for the multiplication, but stays as it was in the colour itself.
  if (job.premultiplied) {
    const Sample alpha = Clamp<Sample>(job.border_color[kAlpha], 0, koJXFormat<Sample>::kUnity);
    for (int i = 0; i < 3; ++i) job.border_color[i] = Format::Premultiply(job.border_color[i], alpha, job.zero[i]);
  }
}

// ---- Geometry

Span Columns(const koJXBbox2l& box) { return {box.offset.x, int(box.EndX())}; }
Span Rows(const koJXBbox2l& box) { return {box.offset.y, int(box.EndY())}; }

// The division truncates towards zero, so this rounds down for values from 0 up: 7 gives 4 for a
// multiple of 4, and RoundUp makes 5 into 8.
constexpr int RoundDown(int64_t value, int multiple) { return int(value / multiple * multiple); }
constexpr int RoundUp(int64_t value, int multiple) { return RoundDown(value + multiple - 1, multiple); }

/// Whole pairs and one more, within `limit` columns. An odd limit cuts the last pair short; that one borrows its Cr, so
/// it never comes without the pair before it.
Span WidenToPairs(Span columns, int limit) {
  // With a limit of 720, columns 11 to 20 become 10 to 23. With a limit of 7, column 6 alone
  // becomes 4 to 6: the start is moved back to 5 and then to the even 4, so the pair at 4 comes
  // before the lone column. With a limit of 1 the start becomes -1, which the truncation in
  // RoundDown brings back to 0.
  const int begin = limit % 2 == 0 ? columns.begin : std::min(columns.begin, limit - 2);
  return {RoundDown(begin, 2), int(std::min<int64_t>((int64_t{columns.end} + 3) & ~1, limit))};
}

/// Whether the rows are to be premultiplied and nothing else, not even in the extra columns that lie outside the crop.
bool IsPlainPremultiply(const Request& request) {
  const koJXCropBorderImgAttributes& attributes = request.attributes;
  return request.premultiply_source && attributes.border.IsZero() && attributes.falloff.IsZero() &&
         attributes.opacity == 1 && !attributes.IsSubPixelCroppingPresent();
}

/// What a row with neutral weights leaves unshaded, counted from `columns.begin`. It decides which columns fall to the
/// vector path: after a plain copy the groups start afresh, and otherwise they keep their step.
Span SkippedColumns(const Request& request, const AxisProfile& profile, Span columns) {
  // The whole width is skipped here, with the columns added by WidenToPairs, which the interior of
  // the profile need not cover.
  if (IsPlainPremultiply(request) && !request.format.IsRgb()) return {0, columns.size()};
  const Span interior = profile.Interior(columns);
  if (interior.size() == 0) return {};

  const int group = request.format.IsRgb() ? kRgbaGroup : kYccGroup;
  const int pixel = request.format.IsRgb() ? 1 : 2;
  const bool is_copy = !request.premultiply_source && request.attributes.opacity == 1;
  // Both ends are rounded inwards, so no column that needs shading is skipped. For an interior of
  // 13 up to 91, columns from 10 and a group of 4, the start goes from 3 to 4 and the end from 81
  // to 80; after a plain copy with single pixels the end stays at 81.
  const Span skipped = {RoundUp(interior.begin - columns.begin, group),
                        RoundDown(interior.end - columns.begin, is_copy ? pixel : group)};
  // A narrow interior can vanish in the rounding: 5 up to 7 in groups of 4 gives a start of 8 and
  // an end of 4. The empty span then has the whole row shaded.
  return skipped.size() > 0 ? skipped : Span{};
}

// ---- The run

template <class Format, class Sample = typename Format::Type>
RunStatus RunJob(const Request& request, const Job<Format>& job, const koJXBbox2l& region,
                 const WeightTable<Format>& row_weights) {
  // Chosen once for the run; both kernels have the same signature.
  const auto kernel = request.format.IsRgb() ? RGBACropBorder<Format>::DoOperation : YCCCropBorder<Format>::DoOperation;
  const RowImages images = {.region = region, .out = &request.output, .in = &request.input};
  return WalkRows({}, images, {.parallel = true}, [&](const Row& row) {
    const Line<Sample> line = {row.In<Sample>(), row.InAlpha<Sample>(), row.Out<Sample>(), row.OutAlpha<Sample>()};
    // The table counts from the first processed row, while `row.y` is a row of the image.
    kernel(job, line, row_weights[row.y - region.offset.y]);
  });
}

/// Gives 0 or an error code.
template <class Format>
int CropBorderImageAnyFormat(const Request& request) {
  const koJXCropBorderImgAttributes& attributes = request.attributes;
  const koJXBbox2l common = request.input.Bounds() & request.output.Bounds();
  const koJXBbox2l rectangle = request.rectangle & common;
  // Having nothing to draw is not an error, so the caller goes on to fill its region.
  if (rectangle.IsEmpty()) return oxelErrNone;

  const Span rows = Rows(rectangle);
  // In a width of 101, the last column has no partner: it is processed if `write_lone_column` is
  // set, and otherwise the limit is 100.
  const int pair_limit = attributes.write_lone_column ? common.size.x : RoundDown(common.size.x, 2);
  const Span columns = request.format.IsRgb() ? Columns(rectangle) : WidenToPairs(Columns(rectangle), pair_limit);
  // The profile gets the rectangle's own columns, while the table below is built for the widened
  // ones, so it also asks the profile about columns outside the rectangle.
  const auto column_profile = AxisProfile::OfColumns(attributes, request.input.m_Width, Columns(rectangle));
  const auto row_profile = AxisProfile::OfRows(attributes, request.input.m_Height, rows);

  Job<Format> job = {};
  WeightTable<Format> row_weights;
  if (!job.columns.Build(column_profile, columns) || !row_weights.Build(row_profile, rows)) return oxelErrOutOfMemory;

  job.premultiplied = request.premultiplied;
  job.premultiply_source = request.premultiply_source;
  job.filter_chroma_alpha = attributes.filter_chroma_alpha;
  job.clamp_alpha = attributes.clamp_alpha;
  job.layout = PairLayoutOf(*request.format.uid);
  SetColors(request, job);
  // This has to come after SetColors, which sets the zero points. RGB whose black is not 0 takes
  // the scalar path.
  job.use_sse2 = attributes.use_sse2 && (!request.format.IsRgb() || job.zero[0] == 0);
  job.width = columns.size();
  const koJXBbox2l region(columns.begin, rows.begin, columns.size(), rows.size());
  job.input_columns = ColumnLimitsOf(request.input, region);
  // Columns in this span are left alone in rows whose own weights are neutral; other rows are
  // shaded over their full width.
  job.interior = SkippedColumns(request, column_profile, columns);

  return RunJob(request, job, region, row_weights).error;
}

using Engine = int (*)(const Request&);

// Gives null for any other channel type, which the entry point turns into a refusal.
Engine EngineFor(oxelChannelType type) {
  switch (type) {
    case OXEL_CHANNEL_8BIT:
      return CropBorderImageAnyFormat<koJXCropBorderFormatUByte>;
    case OXEL_CHANNEL_16BIT:
      return CropBorderImageAnyFormat<koJXCropBorderFormatUShort>;
    case OXEL_CHANNEL_S2_14:
      return CropBorderImageAnyFormat<koJXCropBorderFormatS2_14>;
    case OXEL_CHANNEL_FLOAT:
      return CropBorderImageAnyFormat<koJXCropBorderFormatFloat>;
    default:
      return nullptr;
  }
}

}  // namespace
}  // namespace kojx::crop

// The return value and `status` tell different things. A failure means that the images or formats
// were refused with nothing written, and `status` stays at oxelErrNone. An error found by the
// engine itself goes into `status`, with oxelSuccess returned. `status` may be null, and
// `rectangle` is left unchanged.
oxelStatus koJXCropBorderImageInternal(const koJXCropBorderImgAttributes& attributes, IWGImage2* input,
                                       int source_premultiplied, int force_premultiplied, int premultiplied_output,
                                       koJXBbox2l& rectangle, IWGImage2* output, int* status) {
  if (status) *status = oxelErrNone;
  const koJXImageHelper input_view(input);
  const koJXImageHelper output_view(output);
  if (!input_view.HasPixels() || !output_view.HasPixels()) return oxelFailure;

  const kojx::FormatInfo& format = kojx::FindFormat(input_view.GetFormat());
  const kojx::crop::Engine engine = kojx::crop::EngineFor(oxelGetChannelTypeFromFormat(*format.uid));
  if (!engine || !kojx::crop::AreLayoutsSupported(format, kojx::FindFormat(output_view.GetFormat()))) {
    return oxelFailure;
  }

  const bool has_alpha = format.IsRgb() || input_view.HasAlphaPlane();
  // A source without alpha counts as premultiplied, since it is opaque. With alpha and all three
  // flags at 0 the result stays straight, and a fade then touches its alpha alone. DoEffect passes
  // 0, 0 and 1, so its result is premultiplied, and its source is multiplied whenever it has
  // alpha.
  const bool premultiplied = source_premultiplied || !has_alpha || force_premultiplied || premultiplied_output;
  const int error = engine({.attributes = attributes,
                            .input = input_view,
                            .output = output_view,
                            .format = format,
                            .rectangle = rectangle,
                            .premultiplied = premultiplied,
                            .premultiply_source = premultiplied && has_alpha && !source_premultiplied});
  if (status) *status = error;
  return oxelSuccess;
}
