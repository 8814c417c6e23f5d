// The luma images of the motion-mask mode for RGB input: one of each of the three frames, over the widened region, in a
// ring that a rendering sequence turns, so that each call converts one frame.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "deinterlace/field_rows.h"
#include "jx/base/rounding.h"
#include "jx/deinterlace/deinterlace_image.h"
#include "jx/image/image_tools.h"
#include "jx/pixel/luma.h"
#include "jx/pixel/sample_traits.h"

using namespace kojx;
using namespace kojx::deinterlace;

namespace {

/// Rec. 601 luma of R, G and B: on video levels for 8-bit and 16-bit samples, full range for S2.14 and float.
template <class Sample>
Sample LumaOf(const Sample* pixel) {
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    return Sample(VideoLuma601(pixel[0], pixel[1], pixel[2], 16));
  } else if constexpr (std::is_same_v<Sample, uint16_t>) {
    return Sample(VideoLuma601(pixel[0], pixel[1], pixel[2], 16 * 257));
  } else if constexpr (std::is_same_v<Sample, int16_t>) {
    return Sample(ShiftHalfAway(FixedLuma(pixel[0], pixel[1], pixel[2], true), kLumaFractionBits));
  } else {
    return FloatLuma(pixel[0], pixel[1], pixel[2], true);
  }
}

/// Writes the luma of each pixel of `source` from `offset` into the first three samples of `destination`'s pixels.
template <class Sample>
void ConvertImage2Y(IWGImage* source, koJXVector2l offset, IWGImage* destination) {
  const koJXImageHelper from(source), to(destination);
  for (int y = 0; y < to.m_Height; ++y) {
    const Sample* in = from.PixelAs<const Sample>(offset.x, offset.y + y);
    Sample* out = to.PixelAs<Sample>(0, y);
    for (int x = 0; x < to.m_Width; ++x) {
      const Sample luma = LumaOf(in + size_t(x) * 4);
      out[size_t(x) * 4] = out[size_t(x) * 4 + 1] = out[size_t(x) * 4 + 2] = luma;
    }
  }
}

using Converter = void (*)(IWGImage*, koJXVector2l, IWGImage*);

Converter ConverterOf(oxelChannelType type) {
  return VisitSampleType(type, []<class Format>(Format) -> Converter { return ConvertImage2Y<SampleOf<Format>>; });
}

}  // namespace

int koJXDeinterlaceImage::MakeLumaImages() {
  const koJXBbox2l clip = ClipInInput();
  const int width = clip.size.x + m_oHorizontalMargins.x + m_oHorizontalMargins.y;
  const int height = clip.size.y + m_oVerticalMargins.x + m_oVerticalMargins.y;
  for (iptr<IWGImage>& luma : m_pLumaImages) {
    if (koJXCreateAndAllocImage(IID_IWGImage, width, height, FormatOf(m_pInputImg), 0, luma.Receive()) < 0 || !luma) {
      for (iptr<IWGImage>& made : m_pLumaImages) made.Reset();
      return Fail(oxelErrOutOfMemory);
    }
  }
  return oxelSuccess;
}

int koJXDeinterlaceImage::ConvertStoreTemporaryImages() {
  const Converter convert = ConverterOf(ChannelTypeOf(m_pInputImg));
  const koJXBbox2l clip = ClipInInput();
  const koJXVector2l offset = {clip.offset.x - m_oHorizontalMargins.x, clip.offset.y - m_oVerticalMargins.x};
  // The frames as the passes read them: working copies where the run writes what it reads.
  IWGImage* const input = m_pInputCopy ? m_pInputCopy.Get() : m_pInputImg;
  IWGImage* const comparison_a = m_pCompACopy ? m_pCompACopy.Get() : m_pCompImgA;
  IWGImage* const comparison_b = m_pCompBCopy ? m_pCompBCopy.Get() : m_pCompImgB;
  const auto fill = [&](IWGImage* frame, int slot) {
    if (convert) convert(frame, offset, m_pLumaImages[slot]);
  };
  // The first call of a sequence makes its images before anything is written (MakeLumaImages).
  if (m_bFirstCallOfSequence) {
    fill(comparison_a, 0);
    fill(input, 1);
    fill(comparison_b, 2);
    m_oCompAHelper = koJXImageHelper(m_pLumaImages[0]);
    m_oInputHelper = koJXImageHelper(m_pLumaImages[1]);
    m_oCompBHelper = koJXImageHelper(m_pLumaImages[2]);
    m_nLumaRingState = 0;
    m_nCurrentLumaSlot = 1;
    return oxelSuccess;
  }
  const int slot = m_nLumaRingState;
  m_oCompAHelper = koJXImageHelper(m_pLumaImages[(slot + 1) % 3]);
  m_oInputHelper = koJXImageHelper(m_pLumaImages[(slot + 2) % 3]);
  m_nCurrentLumaSlot = (slot + 2) % 3;
  fill(comparison_b, slot);
  m_oCompBHelper = koJXImageHelper(m_pLumaImages[slot]);
  m_nLumaRingState = (slot + 1) % 3;
  return oxelSuccess;
}
