/*
 * Gives frame effects their pixel access, edge reflection, sampling and fixed-point blending,
 * along with the checks to run before them. DescribeFrame derives the sizes and whole-pixel
 * margins of a CommonInfo, and CheckImages then holds that record against the actual images and
 * hands out their base pointers. The pixel functions find their place from a base and the record's
 * width without testing coordinates here, so those checks come first. ReadableSource decides
 * whether an effect can read its source directly or needs a copy because its output would
 * overwrite it.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>

#include "jx/base/rounding.h"
#include "jx/format/format_uids.h"
#include "jx/image/image_tools.h"
#include "jx/image/region_copy.h"
#include "jx/stylise/stylise_frame.h"
#include "stylise/frame_access.h"
#include "stylise/packed_pixels.h"
#include "stylise/stylise_call.h"

using kojx::stylise::BlendLanes;
using kojx::stylise::LoadPixel;
using kojx::stylise::PixelAt;
using kojx::stylise::StorePixel;

namespace ZarnVexor {

// The margins and the pixel aspect must be set before this call, since DescribeFrame derives
// values from them. The record left by a null image fails CheckImages, because its maxX of 0 is
// not its width less 1.
int CommonInfo::Init(IWGImage2* image) {
  if (!image) {
    width = height = maxX = maxY = 0;
    marginLeftPx = marginRightPx = marginBottomPx = marginTopPx = 0;
    return kResultInvalidArgument;
  }
  kojx::stylise::DescribeFrame(*this, image->GetResX(), image->GetResY());
  return kResultOk;
}

void getPixel(unsigned char* base, int x, int y, unsigned& pixel, CommonInfo& info) {
  pixel = LoadPixel(PixelAt(base, info.width, x, y));
}

// The stored alpha is not read; callers get 0 whatever the pixel holds.
void getPixel(unsigned char* base, int x, int y, unsigned char* red, unsigned char* green, unsigned char* blue,
              unsigned char* alpha, CommonInfo& info) {
  const unsigned char* pixel = PixelAt(base, info.width, x, y);
  *red = pixel[2];
  *green = pixel[1];
  *blue = pixel[0];
  *alpha = 0;
}

void putPixel(unsigned char* base, int x, int y, unsigned char red, unsigned char green, unsigned char blue,
              unsigned char /*alpha*/, CommonInfo& info) {
  putPixel(PixelAt(base, info.width, x, y), red, green, blue, info);
}

void putPixel(unsigned char* base, int x, int y, double red, double green, double blue, double /*alpha*/,
              CommonInfo& info) {
  putPixel(PixelAt(base, info.width, x, y), kojx::stylise::ClampedByte(red), kojx::stylise::ClampedByte(green),
           kojx::stylise::ClampedByte(blue), info);
}

// The other two overloads end here, so each pixel they put is opaque whatever alpha they were
// given. Bytes lie blue first.
void putPixel(unsigned char* pixel, unsigned char red, unsigned char green, unsigned char blue, CommonInfo& /*info*/) {
  pixel[0] = blue;
  pixel[1] = green;
  pixel[2] = red;
  pixel[3] = 255;
}

namespace {

// Folds `value` into [low, low + span], mirroring at both ends as often as it takes.
int64_t Fold(int64_t value, int64_t low, int64_t span) {
  // The absolute value mirrors at `low`, and the remainder then handles repeats of 2 * span. With
  // low 0 and span 9, -3 gives 3, 12 gives 18 - 12 = 6, and 20 gives 2. The span must be positive.
  int64_t distance = std::abs(value - low);
  if (distance > span) {
    distance %= 2 * span;
    if (distance > span) distance = 2 * span - distance;
  }
  return low + distance;
}

// Positions already between the margins stay put. Margins that meet or cross leave nothing to
// mirror in, and a span of 0 would divide by zero in Fold, so the position is then only limited to
// the frame.
template <class T>
void FoldAxis(T& position, T low, T high, T frame_high) {
  if (position >= low && position <= high) return;
  const T span = high - low;
  if (span > 0) {
    position = Fold(position, low, span);
  } else {
    position = kojx::Clamp(position, T{0}, frame_high);
  }
}

}  // namespace

// With `onlyInsideFrame`, a point outside the frame is left alone and only points in the margins
// fold; x counts in that test even when `leaveX` is set. For maxX 99 and side margins of 10, x = 5
// becomes 15 and x = 95 becomes 83. The sums are 64-bit because margins can be as large as an
// int32_t.
void reflectEdgePixels(int& x, int& y, CommonInfo& info, bool onlyInsideFrame, bool leaveX) {
  if (onlyInsideFrame && (x < 0 || x > info.maxX || y < 0 || y > info.maxY)) return;
  if (!leaveX) {
    int64_t position = x;
    FoldAxis<int64_t>(position, info.marginLeftPx, int64_t{info.maxX} - info.marginRightPx, info.maxX);
    x = kojx::Saturate<int>(position);
  }
  int64_t position = y;
  FoldAxis<int64_t>(position, info.marginTopPx, int64_t{info.maxY} - info.marginBottomPx, info.maxY);
  y = kojx::Saturate<int>(position);
}

void reflectEdgePixels(double& x, double& y, CommonInfo& info, bool onlyInsideFrame) {
  kojx::stylise::ReflectReal(x, y, info, onlyInsideFrame);
}

void sampleRGBImg(unsigned char* out, const unsigned char* base, double x, double y, CommonInfo& info) {
  StorePixel(out, kojx::stylise::SampleFrame(base, x, y, info));
}

void weightedRGBACombine(unsigned char* out, double weight, unsigned first, unsigned second) {
  // The limit of 255 means that `first` never fully replaces `second`: a weight of 1 mixes 255
  // parts to 1, while a weight of 0 gives `second` all 256.
  const int c = kojx::Clamp(kojx::TruncSaturate<int>(weight * 256), 0, 255);
  StorePixel(out, BlendLanes(first, uint32_t(c), second, uint32_t(256 - c)));
}

}  // namespace ZarnVexor

unsigned LinearCombine(unsigned a, int weightA, unsigned b, int weightB) {
  return BlendLanes(a, static_cast<uint32_t>(weightA), b, static_cast<uint32_t>(weightB));
}

// Weights are in 256ths: 100 at 64 and 200 at 192 give 44800 / 256 = 175. The result is wrapped,
// not clamped, so weights should add up to 256.
unsigned char LinearCombine(unsigned char a, int weightA, unsigned char b, int weightB) {
  return kojx::Wrap<unsigned char>(kojx::ShiftHalfUp(int64_t{a} * weightA + int64_t{b} * weightB, 8));
}

// Each row is reduced to a packed pixel before the blend down, whereas the byte overload rounds
// only once, so the two can differ slightly.
unsigned BilinearCombine(unsigned p00, unsigned p10, unsigned p01, unsigned p11, int fx, int fy) {
  const auto across = static_cast<uint32_t>(fx), down = static_cast<uint32_t>(fy);
  const uint32_t top = BlendLanes(p00, 256 - across, p10, across);
  const uint32_t bottom = BlendLanes(p01, 256 - across, p11, across);
  return BlendLanes(top, 256 - down, bottom, down);
}

unsigned char BilinearCombine(unsigned char p00, unsigned char p10, unsigned char p01, unsigned char p11, int fx,
                              int fy) {
  const int64_t left = 256 - int64_t{fx}, top = 256 - int64_t{fy};
  // The two weights multiply to 65536 in total, hence the shift by 16. With fx = 128 and fy = 0,
  // p00 = 0 and p10 = 100 give 3276800 / 65536 = 50.
  const int64_t sum = top * (left * p00 + fx * int64_t{p10}) + fy * (left * p01 + fx * int64_t{p11});
  return kojx::Wrap<unsigned char>(kojx::ShiftHalfUp(sum, 16));
}

namespace kojx::stylise {

void DescribeFrame(ZarnVexor::CommonInfo& info, int width, int height) {
  info.width = width;
  info.height = height;
  info.maxX = width - 1;
  info.maxY = height - 1;
  info.marginLeftPx = TruncSaturate<int32_t>(info.marginLeft);
  info.marginRightPx = TruncSaturate<int32_t>(info.marginRight);
  info.marginBottomPx = TruncSaturate<int32_t>(info.marginBottom);
  info.marginTopPx = TruncSaturate<int32_t>(info.marginTop);
  info.invPixelAspect = IsNearZero(info.pixelAspect) ? 1.0 : 1.0 / info.pixelAspect;
}

// The order of the loops sets which code wins: a null image anywhere is reported before a wrong
// format, and no image is used until all are known to be non-null. `bases` is filled only in the
// last loop.
int CheckImages(const ZarnVexor::CommonInfo& info, IWGImage2* const* images, unsigned char** bases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!images[i]) return ZarnVexor::kResultNullImage;
  }
  for (size_t i = 0; i < count; ++i) {
    if (images[i]->GetFormat() != OXELUID_BGRA_RAW_32_VIDEO) return ZarnVexor::kResultWrongFormat;
  }
  // The record's own sizes must agree too, since the helpers reach maxX and maxY.
  if (info.width < 0 || info.height < 0 || info.maxX != int64_t{info.width} - 1 ||
      info.maxY != int64_t{info.height} - 1) {
    return ZarnVexor::kResultInvalidArgument;
  }
  for (size_t i = 0; i < count; ++i) {
    IWGImage2& image = *images[i];
    // Pixels are addressed by width alone, so rows must follow each other without padding.
    if (image.GetResX() != info.width || image.GetResY() != info.height ||
        image.GetVideoPitch() != uint64_t{4} * uint64_t(info.width)) {
      return ZarnVexor::kResultInvalidArgument;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    bases[i] = FrameBase(*images[i]);
    if (!bases[i]) return ZarnVexor::kResultNullImage;
  }
  return ZarnVexor::kResultOk;
}

bool SharesMemory(IWGImage2& first, IWGImage2& second) {
  if (first.GetResX() <= 0 || first.GetResY() <= 0 || second.GetResX() <= 0 || second.GetResY() <= 0) return false;
  // The last row may lie below or above the first in memory, so the extent runs from the lower of
  // the two to the end of the higher.
  const auto extent = [](IWGImage2& image) {
    const unsigned char* top = FrameRow(image, 0);
    const unsigned char* bottom = FrameRow(image, image.GetResY() - 1);
    const int64_t row_bytes = 4 * int64_t{image.GetResX()};
    return std::pair{std::min(top, bottom), std::max(top, bottom) + row_bytes};
  };
  const auto [first_begin, first_end] = extent(first);
  const auto [second_begin, second_end] = extent(second);
  // std::less orders pointers into unrelated buffers, which a plain < does not promise. Extents
  // that merely touch do not overlap.
  return std::less<>()(first_begin, second_end) && std::less<>()(second_begin, first_end);
}

ReadableSource::ReadableSource(IWGImage2* source, IWGImage2* output, Reads reads) : source_(source) {
  // One image in both roles needs a copy unless each pixel reads only itself. Two images that
  // overlap need one even then, since writing one pixel may change another's source.
  if (source == output ? reads == Reads::kItsOwnPixel : !SharesMemory(*source, *output)) return;
  if (koJXCreateAndAllocImage(IID_IWGImage2, source->GetResX(), source->GetResY(), source->GetFormat(), 0,
                              copy_.Receive()) != oxelResultOk ||
      koJXCopyImage(source, copy_, nullptr, nullptr, 0xF, 0) != oxelResultOk) {
    copy_.Reset();
    result_ = ZarnVexor::kResultNoMemory;
  }
}

// Fractions are dropped, so seeds 3.2 and 3.9 give the same bits.
uint32_t SeedBits(double seed) { return Wrap<uint32_t>(TruncSaturate<int64_t>(seed)); }

}  // namespace kojx::stylise
