/*
 * Builds the mipmap pyramid for prefiltered sampling, in which each level has half the scale of
 * the one before. SetMipMappingMaxLevels comes first: it estimates from the corners of the output
 * how many levels are needed, and sets the limits that Pyramid::Choose uses. BuildMipmaps then
 * makes the levels, each from the next finer one, and GetLineInput hands them to the lines. The
 * halving is itself a one-pass line, with a stepper that walks 2 x 2 squares and a sampler that
 * averages them; DownScale uses it without a pyramid.
 */
#include "transform/one_pass/mipmap.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "jx/base/error_codes.h"
#include "jx/color/color_in_format.h"
#include "jx/image/image_tools.h"
#include "jx/transform/transform_base.h"
#include "transform/one_pass/footprint.h"
#include "transform/one_pass/line_kernel.h"
#include "transform/report.h"

namespace kojx::transform {
namespace {

template <class Sample>
Sample MeanOfFour(Sample a, Sample b, Sample c, Sample d) {
  if constexpr (std::is_floating_point_v<Sample>) {
    return (a + b + c + d) * 0.25f;
  } else {
    // The sum of small integer samples is formed in int, so it cannot overflow them. Halves go up:
    // 0, 0, 1, 1 sum to 2 and give 1.
    return static_cast<Sample>(ShiftHalfUp(a + b + c + d, 2));
  }
}

/// Walks the 2 x 2 squares under a row of the next level.
struct SquareStepper {
  int64_t x;
  int64_t y;

  // Pixel (3, 5) of the coarser level gets the square at (6, 10), that is columns 6 and 7 of rows
  // 10 and 11.
  Site<int> Next() { return {{2 * x++, 0}, {2 * y, 0}}; }
};

template <class Format>
struct MeanSampler {
  Source<Format> source;

  PixelOf<Format> operator()(const Site<int>& site) const {
    typename Source<Format>::template Block<2> spare;
    const Window<Format> square = source.template Square<2>(site.x.pixel, site.y.pixel, spare);
    const PixelOf<Format> pixels[] = {square.At(0, 0), square.At(1, 0), square.At(0, 1), square.At(1, 1)};
    PixelOf<Format> mean;
    for (int c = 0; c < Format::kChannels; ++c) {
      mean[c] = MeanOfFour(pixels[0][c], pixels[1][c], pixels[2][c], pixels[3][c]);
    }
    return mean;
  }
};

// The box is in pixels of the destination; the squares read lie at twice its coordinates.
void Halve(const LineInput& input, const koJXImageHelper& destination, const koJXBbox2l& box) {
  for (int y = box.offset.y; y < box.EndY(); ++y) {
    SampleLine<MeanSampler>(input, SquareStepper{box.offset.x, y}, box.size.x,
                            destination.GetPixelPtr(box.offset.x, y));
  }
}

/// The area of the input under one output pixel; none if a corner of it has no image.
std::optional<double> FootprintArea(koJXTransformBase& transform, double x, double y) {
  bool has_image = true;
  const auto corner = [&](double corner_x, double corner_y) {
    // Stays 1 unless the transform sets it, as a perspective one must.
    double divisor = 1;
    if (!transform.InvertTransformPointXYZ(corner_x, corner_y, divisor)) has_image = false;
    return Point{corner_x / divisor, corner_y / divisor};
  };
  const double area = AreaBetween({corner(x - 0.5, y - 0.5), corner(x - 0.5, y + 0.5)},
                                  {corner(x + 0.5, y - 0.5), corner(x + 0.5, y + 0.5)});
  return has_image ? std::optional(area) : std::nullopt;
}

/// The size of `level` in a pyramid that reaches to `end`, which is rounded up so that every halving is exact.
int LevelSize(int64_t end, int level, int64_t level_count) {
  const int64_t coarsest = level_count - 1;
  // With an end of 5 and three levels, the coarsest size is (4 >> 2) + 1 = 2, so level 1 gets 4
  // and level 2 gets 2.
  const int64_t coarsest_size = ((end - 1) >> coarsest) + 1;
  return Saturate<int>(coarsest_size << (coarsest - level));
}

}  // namespace

koJXBbox2l LevelBox(const koJXImageHelper* levels, int level, const koJXBbox2l& box) {
  if (level == 0) return box;
  const int left = box.offset.x >> level;
  const int top = box.offset.y >> level;
  // Shifts the last pixel, not the end: pixels 5 to 10 at level 2 become 1 to 2, so the size is 2.
  const koJXBbox2l shifted(left, top, Saturate<int>(((box.EndX() - 1) >> level) - left + 1),
                           Saturate<int>(((box.EndY() - 1) >> level) - top + 1));
  return shifted & levels[level].Bounds();
}

}  // namespace kojx::transform

using namespace kojx::transform;

void koJXTransformBase::SetMipMappingMaxLevels(const koJXBbox2l& input_box, const koJXBbox2l& output_region) {
  const double bias = 2 * m_dFilteringLevel;
  m_dMipmapFootprintBias = bias;
  // Choose adds the bias to the root of the area, so a side below 1 means an area below (1 - bias)
  // squared. The small extra keeps a mapping of about 1:1 on the unblended input despite rounding.
  m_dMipmapAreaThreshold = bias < 1 ? (1 - bias) * (1 - bias) + 0.00001 : 0;

  const double input_side = std::max(input_box.size.x, input_box.size.y);
  double side = 1;
  for (const int64_t y : {int64_t{output_region.offset.y}, output_region.EndY() - 1}) {
    for (const int64_t x : {int64_t{output_region.offset.x}, output_region.EndX() - 1}) {
      const std::optional<double> area = FootprintArea(*this, static_cast<double>(x), static_cast<double>(y));
      // A corner without an image has no measurable footprint, so it asks for as many levels as
      // the input's longer side allows.
      side = std::max(side, area ? std::sqrt(*area) + bias : input_side);
    }
  }

  m_nNumMipmapLevels = 1;
  // A side of 5 in a large input gives four levels: Choose then takes level 2 with a blend of
  // 0.25, which needs level 3 as well.
  for (double reach = 1; reach < std::min(side, input_side); reach *= 2) ++m_nNumMipmapLevels;
}

int koJXTransformBase::BuildMipmaps(IWGImage* input, const koJXBbox2l& region, const koJXColor& color, int (*)(),
                                    volatile int*, int* error) {
  *error = oxelErrNone;
  const koJXImageHelper input_view(input);
  const koJXBbox2l needed = region & input_view.Bounds();
  // An empty region keeps just the input, so LevelSize is not asked for an end of 0.
  if (needed.IsEmpty() || m_nNumMipmapLevels < 1) m_nNumMipmapLevels = 1;

  m_pMipmapLevels.reset(new (std::nothrow) koJXImageHelper[m_nNumMipmapLevels]);
  m_pMipmapScales.reset(new (std::nothrow) double[m_nNumMipmapLevels]);
  mipmap_images_.reset(new (std::nothrow) iptr<IWGImage>[m_nNumMipmapLevels]);
  if (!m_pMipmapLevels || !m_pMipmapScales || !mipmap_images_) return Report(oxelErrOutOfMemory, error);
  mipmap_images_[0] = input;
  m_pMipmapLevels[0] = input_view;
  m_pMipmapScales[0] = 1;

  decltype(m_aDefaultPixel) fill = {};
  oxelGetColorInFormat(color, input_view.m_Format, fill);
  for (int level = 1; level < m_nNumMipmapLevels; ++level) {
    // Sizes count from the input's origin, not from the region's corner, so that a level's
    // coordinates differ from the input's by scale alone.
    mipmap_images_[level] = kojx::MakeImage(LevelSize(needed.EndX(), level, m_nNumMipmapLevels),
                                            LevelSize(needed.EndY(), level, m_nNumMipmapLevels), input_view.m_Format);
    if (!mipmap_images_[level]) return Report(oxelErrOutOfMemory, error);
    m_pMipmapLevels[level].SetImage(mipmap_images_[level]);
    m_pMipmapScales[level] = m_pMipmapScales[level - 1] / 2;

    // All of a level is written: a curved mapping can sample it outside the region that its corners asked for.
    const koJXImageHelper& finer = m_pMipmapLevels[level - 1];
    const koJXImageHelper& coarser = m_pMipmapLevels[level];
    // Only level 1 has to keep to the region, with the fill colour around it. Later levels read
    // all of the finer one, where that colour is already mixed in.
    Halve({finer, level == 1 ? needed : finer.Bounds(), fill}, coarser, coarser.Bounds());
  }
  return oxelSuccess;
}

void koJXTransformBase::DownScale(const koJXImageHelper& source, const koJXImageHelper& destination,
                                  const koJXBbox2l& box) {
  // Compares layouts, not identifiers: RGBA to BGRA passes, with the channels copied in their
  // stored order.
  if (LinePixelOf(source.m_Format) != LinePixelOf(destination.m_Format)) return;
  const decltype(m_aDefaultPixel) nothing = {};
  // The box is in destination pixels. Squares that reach past the source take zeros for the
  // missing pixels.
  Halve({source, source.Bounds(), nothing}, destination, box & destination.Bounds());
}
