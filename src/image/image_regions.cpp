// Moving pixels between an image and the caller's plain buffers.
#include <algorithm>
#include <cstring>

#include "image/line_walk.h"
#include "jx/base/memory.h"
#include "jx/format/format.h"
#include "jx/image/image.h"
#include "jx/image/region_copy.h"
#include "jx/image/region_fill.h"

namespace {

/// Two neighbouring pixels along one axis, and how far a position lies from the first towards the second.
struct Span {
  // The declaration order matters: members are initialised in this order, and the other two are
  // computed from `first`.
  int first;
  int second;
  // Position 2.25 gives pixels 2 and 3 with fraction 0.25. In a line of 4, position 3.5 gives
  // pixel 3 twice, so the fraction has no effect.
  float fraction;

  /// The last pixel is its own neighbour.
  Span(float position, int size)
      : first(std::min(kojx::TruncSaturate<int>(position), size - 1)),
        second(std::min(first + 1, size - 1)),
        fraction(position - static_cast<float>(first)) {}
};

template <class Sample, int kChannels>
void SampleBilinear(unsigned char* video, const kojx::PlaneLayout& plane, Span x, Span y, void* out) {
  using Pixel = std::array<Sample, kChannels>;
  // Goes through an unaligned load, so a pixel may start at any byte address.
  const auto load = [&](int column, int row) { return kojx::LoadUnaligned<Pixel>(plane.Address(video, column, row)); };
  // Indexed by row, then column. Span has already clamped both, so all four reads stay within the
  // image.
  const Pixel corners[2][2] = {{load(x.first, y.first), load(x.second, y.first)},
                               {load(x.first, y.second), load(x.second, y.second)}};
  const auto mix = [](float a, float b, float fraction) { return a + (b - a) * fraction; };

  Pixel result;
  for (int c = 0; c < kChannels; ++c) {
    // Mixes along x in both rows, then along y, and rounds only once at the end. Rows 10, 20 and
    // 30, 40 at fractions 0.5 and 0.25 give 15 and 35, then 20.
    const float lower = mix(corners[0][0][c], corners[0][1][c], x.fraction);
    const float upper = mix(corners[1][0][c], corners[1][1][c], x.fraction);
    result[c] = kojx::RoundSaturate<Sample>(mix(lower, upper, y.fraction));
  }
  kojx::StoreUnaligned(out, result);
}

// Pairs a format with the function that can read its pixels. GetPixel fails for formats that have
// no row in the table.
struct Sampler {
  const _hmwUID* format;
  void (*sample)(unsigned char* video, const kojx::PlaneLayout& plane, Span x, Span y, void* out);
};

// RGBA and DIB share a sampler because each channel is mixed by itself, so the order of the
// channels does not matter.
constexpr Sampler kSamplers[] = {
    {&OXELUID_RGBA_RAW_32, SampleBilinear<uint8_t, 4>},  {&OXELUID_DIB_RAW_32, SampleBilinear<uint8_t, 4>},
    {&OXELUID_RGBA_RAW_64, SampleBilinear<uint16_t, 4>}, {&OXELUID_MONO_RAW_8, SampleBilinear<uint8_t, 1>},
    {&OXELUID_MONO_RAW_16, SampleBilinear<uint16_t, 1>},
};

}  // namespace

bool CQWImage::Contains(const koJXBbox2l& region) const {
  return !region.IsEmpty() && koJXBbox2l(0, 0, m_ResX, m_ResY).Contains(region);
}

// Expects the buffer's alpha plane directly behind a video plane of the region's size, not of the
// image's.
int CQWImage::CopyRegion(void* buffer, int x, int y, int width, int height) {
  return CopyRegion(buffer, AlphaAfter(buffer, {Packing().video, width, height}), x, y, width, height);
}

// Dresses the caller's memory up as an image of the region's size and leaves the work to
// koJXCopyImage.
int CQWImage::CopyRegion(void* video, void* alpha, int x, int y, int width, int height) {
  const koJXBbox2l region(x, y, width, height);
  if (!Contains(region) || !video || (m_bSeparateAlpha && !alpha)) return oxelResultInvalidArgument;

  CQWImage buffer;
  // This image lives on the stack. Holding a reference keeps its count above zero whatever
  // references the copy takes and gives back.
  buffer.AddRef();
  // Unlike PasteRegion, this stops on any failure, including V210 lines that break the pitch rule,
  // before anything is written.
  if (const int result = buffer.DescribeAndAttach({width, height, m_Format}, video, alpha); result < 0) return result;
  const koJXVector2l origin;
  return koJXCopyImage(&image_, &buffer.image_, &region, &origin, koJXModeAllChannels, 0);
}

int CQWImage::PasteRegion(void* buffer, int x, int y, int width, int height) {
  return PasteRegion(buffer, AlphaAfter(buffer, {Packing().video, width, height}), x, y, width, height);
}

int CQWImage::PasteRegion(void* video, void* alpha, int x, int y, int width, int height) {
  const koJXBbox2l region(x, y, width, height);
  if (!Contains(region) || !video || (m_bSeparateAlpha && !alpha)) return oxelResultInvalidArgument;

  CQWImage buffer;
  buffer.AddRef();
  // Unpadded V210 lines are reported but attached all the same, and can be read.
  buffer.DescribeAndAttach({width, height, m_Format}, video, alpha);
  // The roles are reversed from CopyRegion: the whole buffer is the source, and only the region's
  // offset is needed to say where it lands.
  const koJXBbox2l whole_buffer(0, 0, width, height);
  return koJXCopyImage(&buffer.image_, &image_, &whole_buffer, &region.offset, koJXModeAllChannels, 0);
}

// The fill functions write pixels one at a time, which needs a pixel that starts at an address of
// its own.
bool CQWImage::HasAddressablePixels() const { return m_pVideo && m_PixelSize != 0 && m_PixelSizeAlignment == 1; }

int CQWImage::FillRegion(void* pixel, int x, int y, int width, int height) {
  const koJXBbox2l region(x, y, width, height);
  if (!Contains(region) || !pixel) return oxelResultInvalidArgument;
  if (!HasAddressablePixels()) return oxelResultUnexpected;
  koJXFillRegion(&image_, region, pixel, koJXModeAllChannels);
  return oxelResultOk;
}

// Draws only towards higher or equal coordinates; a single point is allowed. As the start is not
// negative and the end not before it, testing the end against the resolution bounds both.
int CQWImage::FillLine(void* pixel, int x0, int y0, int x1, int y1) {
  if (IsUsingSepAlphaBuffer()) return oxelResultUnexpected;
  if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || x1 >= m_ResX || y1 >= m_ResY || !pixel) {
    return oxelResultInvalidArgument;
  }
  if (!HasAddressablePixels()) return oxelResultUnexpected;

  const kojx::PlaneLayout plane = VideoPlane();
  kojx::image::WalkLine({x0, y0}, {x1, y1},
                        [&](int x, int y) { std::memmove(plane.Address(m_pVideo, x, y), pixel, plane.packing.bytes); });
  return oxelResultOk;
}

int CQWImage::GetPixel(void* out, float x, float y) const {
  // Written as what must hold, so a NaN coordinate fails the comparisons and is refused.
  const bool inside = x >= 0 && x < static_cast<float>(m_ResX) && y >= 0 && y < static_cast<float>(m_ResY);
  if (!inside || !out) return oxelResultInvalidArgument;
  const auto sampler = std::ranges::find(kSamplers, m_Format, [](const Sampler& row) { return *row.format; });
  if (sampler == std::end(kSamplers)) return oxelResultFailed;
  if (!m_pVideo) return oxelResultUnexpected;
  sampler->sample(m_pVideo, VideoPlane(), {x, m_ResX}, {y, m_ResY}, out);
  return oxelResultOk;
}
