/*
 * Copies the front image over the back, with the mask as the weight where there is one. DoEffect
 * picks a row kernel from the layout, the channel mode and the presence of a mask, then runs it
 * over the rows of the region. Plain copies serve where no mixing is needed. The other kernels mix
 * by mask, and for RGBA an SSE2 loop may do the start of a row and leave the rest to a scalar
 * loop.
 */
#include "jx/composite/copy_over.h"

#include <cstdint>
#include <type_traits>

#include "jx/base/memory.h"
#include "jx/base/uid_list.h"
#include "jx/format/format.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_mix_sse2.h"
#include "jx/pixel/sample_traits.h"
#include "jx/processor/luma_mask.h"
#include "jx/processor/masked_rows.h"
#include "processor/refusal.h"

using namespace kojx;

namespace {

using Context = koJXCopyOverImgProcContext;
/// Its rows have the back as `in` and the front as `in_b`.
using Kernel = void(const Row&, const Context&);

// One weight rule in three forms, so that the mono and pair rows can use a single object for
// samples, byte vectors and float vectors. A mask of 0 keeps the back and unity gives the front.
template <class T>
struct MixByMask {
  T operator()(T back, T front, T mask) const { return ApplyMask(back, front, mask); }
  __m128i operator()(__m128i back, __m128i front, __m128i mask) const { return sse2::LerpMinMax(back, front, mask); }
  // The mask arrives on the scale of T, so kNormalization brings it to the range from 0 to 1
  // first. The clamp keeps a mask sample outside that range from pushing the result beyond the
  // back or the front.
  __m128 operator()(__m128 back, __m128 front, __m128 mask) const {
    return sse2::Lerp(back, front, sse2::ClampUnit(mask * koJXFormat<T>::kNormalization));
  }
};

/// Blocks of eight pixels. Returns the number of pixels done.
int CopyRgbaBlocks8(const Row row, unsigned channels) {
  const __m128i enabled = sse2::ChannelMask<uint8_t>(channels);
  // Rounded down to a multiple of eight, although each step does four pixels: a width of 21 gives
  // 16, and the loop in CopyRgba does the last 5.
  const int columns = row.width / 8 * 8;
  for (int x = 0; x < columns; x += 4) {
    const ptrdiff_t index = ptrdiff_t{4} * x;
    // A weight of 0 gives the back exactly, so it serves for the disabled channels too.
    const __m128i weights = _mm_and_si128(sse2::LoadRgbaMask(row.mask, x), enabled);
    sse2::Store(row.out + index, sse2::LerpMinMax(sse2::Load(row.in + index), sse2::Load(row.in_b + index), weights));
  }
  return columns;
}

/// Blocks of four S2.14 or float pixels. Returns the number of pixels done.
template <class T>
int CopyRgbaBlocks(const Row row, unsigned channels) {
  const __m128 enabled = sse2::LaneMask(channels);
  const int columns = row.width / 4 * 4;
  for (int x = 0; x < columns; ++x) {
    const ptrdiff_t index = ptrdiff_t{4} * x;
    const __m128 back = sse2::LoadAsFloats(row.In<T>() + index);
    const __m128 front = sse2::LoadAsFloats(row.InB<T>() + index);
    const __m128 mixed = MixByMask<T>()(back, front, sse2::Splat(row.mask.At<T>(x)));
    // A vector holds one pixel here, so its single mask sample was spread over all four lanes. The
    // channel mode comes in after the mix, by putting the back into the disabled lanes.
    sse2::StoreRounded(row.Out<T>() + index, sse2::Select(enabled, mixed, back));
  }
  return columns;
}

template <class T>
void CopyRgba(const Row& row, const Context& context) {
  const unsigned channels = context.processingMode;
  int x = 0;
  if (context.useSSE2 && (HasMaskStep<T>(row.mask, 1) || HasMaskStep<T>(row.mask, 4))) {
    if constexpr (std::is_same_v<T, uint8_t>) x = CopyRgbaBlocks8(row, channels);
    // is_signed_v holds for int16_t and float, so both take these blocks. For uint16_t neither
    // branch is compiled: x stays 0 and the loop below does the whole row.
    if constexpr (std::is_signed_v<T>) x = CopyRgbaBlocks<T>(row, channels);
  }
  for (; x < row.width; ++x) {
    const ptrdiff_t index = ptrdiff_t{4} * x;
    // Without a mask the weight is unity, which leaves the choice to the channel mode: enabled
    // channels take the front, the others the back.
    const T mask = row.mask.AtOr<T>(x, koJXFormat<T>::kUnity);
    StoreMasked(row.Out<T>() + index, row.In<T>() + index, row.InB<T>() + index, mask, channels);
  }
}

template <class T>
void CopyMono(const Row& row, const Context& context) {
  // The channel mode is not passed on, which agrees with KernelFor: for mono it does not look at
  // the mode either.
  MixMonoRow<T>(row, MixByMask<T>(), context.useSSE2);
}

template <class T>
void CopyPairs(const Row& row, const Context& context) {
  MixPairRow<T>(row, PairLayoutOf(context.outputImage->GetFormat()), MixByMask<T>(), context.useSSE2);
}

void CopyFront(const Row& row, const Context& context) {
  // Whole pixels are copied without a look at mask or mode, so KernelFor has to settle both before
  // it picks this kernel.
  koJXMemCopy(row.in_b, row.out, size_t(row.width) * context.outputImage->m_PixelStep, 1);
}

void CopyBack(const Row& row, const Context& context) {
  koJXMemCopy(row.in, row.out, size_t(row.width) * context.outputImage->m_PixelStep, 1);
}

template <class T>
Kernel* MixingKernel(const FormatInfo& format) {
  if (format.IsMono()) return CopyMono<T>;
  // RGB with three samples per pixel has no mixing kernel. It can only run through the plain
  // copies, which KernelFor picks before it asks here.
  if (format.IsRgb()) return format.SamplesPerPixel() == 4 ? CopyRgba<T> : nullptr;
  // Decided at compile time, so CopyPairs is never instantiated for uint16_t.
  if constexpr (std::is_same_v<T, uint16_t>) {
    return nullptr;
  } else {
    return format.HasPixelPairs() ? CopyPairs<T> : nullptr;
  }
}

/// Goes by the layout, not by kFormats: other effects run this one on their own formats. Null if no kernel fits.
Kernel* KernelFor(const FormatInfo& format, unsigned mode, bool masked) {
  if (format.IsPacked() || format.HasAlphaPlane()) return nullptr;
  // The alpha bit counts only where the format has alpha. On unmasked RGBA, a mode with colour
  // alone is neither all nor none of the channels, so it goes on to a mixing kernel; in a format
  // without alpha the same mode is a plain copy of the front.
  const unsigned channels = format.HasAlpha() ? koJXModeAllChannels : koJXModeColor;
  if (!masked && (format.IsMono() || HasAll(mode, channels))) return CopyFront;
  // This holds with a mask too, since no enabled channel is left that could take anything from the
  // front.
  if (!format.IsMono() && !HasAny(mode, channels)) return CopyBack;

  return VisitSampleType(oxelGetChannelTypeFromFormat(*format.uid),
                         [&]<class Format>(Format) { return MixingKernel<SampleOf<Format>>(format); });
}

constexpr const _hmwUID* kFormats[] = {
    &OXELUID_RGBA_RAW_32,         &OXELUID_RGBA_S2_14,       &OXELUID_RGBA_FLOAT,       &OXELUID_MONO_RAW_8,
    &OXELUID_MONO_RAW_8_TD,       &OXELUID_MONO_S2_14,       &OXELUID_MONO_FLOAT,       &OXELUID_CbYCrY_16,
    &OXELUID_CbYCrY709_16,        &OXELUID_CbYCrY_16_SF_TFL, &OXELUID_CbYCrY_16_SF_TFF, &OXELUID_CbYCrY709_16_SF_TFL,
    &OXELUID_CbYCrY709_16_SF_TFF, &OXELUID_CbYCrYA_24,       &OXELUID_CbYCrY709A_24,    &OXELUID_CbYCrY_S2_14,
    &OXELUID_CbYCrY709_S2_14,     &OXELUID_CbYCrYA_S2_14,    &OXELUID_CbYCrY709A_S2_14, &OXELUID_CbYCrY_FLOAT,
    &OXELUID_CbYCrY709_FLOAT,     &OXELUID_CbYCrYA_FLOAT,    &OXELUID_CbYCrY709A_FLOAT,
};

}  // namespace

bool koJXCopyOverImg::IsFormatSupported(_hmwUID format) const { return Lists(kFormats, format); }

int koJXCopyOverImg::Execute() {
  // The rows refuse a format that they do not take without a code, or with oxelErrFormatNotSupported in a family that
  // they take.
  return processor::WithCodeOfVerify(
      *this, [this] { return koJXDyadicPixelProcBase::Execute(); },
      [this] { return GetLastError().IsNoError() || GetLastError().GetErrorCode() == oxelErrFormatNotSupported; });
}

int koJXCopyOverImg::Verify() {
  if (koJXDyadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  return IsFormatSupported(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

void koJXCopyOverImg::FillProcContext(koJXCopyOverImgProcContext& context) const {
  context = {.frontImage = &m_oHelperB,
             .backImage = &m_oHelperDominant,
             .outputImage = &m_oHelperOutput,
             .maskImage = &m_oMaskView,
             .maskChannel = m_eMaskChannel,
             .processingMode = m_nProcessingMode,
             .processingConcurrency = Saturate<int>(GetRunSettings().concurrency),
             .processorGroup = m_nProcessorGroup,
             .region = m_CommonRegion,
             .useSSE2 = m_bUseSSE2 != 0,
             .interruptFct = m_pfnInterrupt};
}

int koJXCopyOverImg::DoEffect() {
  const FormatInfo& format = FindFormat(m_oHelperOutput.GetFormat());
  if (!format.IsRgb() && !format.IsMono() && !format.IsYcc422()) return oxelFailure;
  Kernel* const kernel = KernelFor(format, m_nProcessingMode, m_pMask != nullptr);
  if (!kernel) return Fail(oxelErrFormatNotSupported);

  Context context;
  FillProcContext(context);
  RowImages images = GetRowImages();
  // The kernels read the back from `in`, and the back is the dominant input, which need not be
  // image A. Without this line, masked-out pixels and disabled channels would come from whatever
  // GetRowImages put there.
  images.in = context.backImage;

  // S2.14 and float luma already runs from 0 to unity.
  const bool converts_luma = m_pMask && m_eMaskChannel == koJXImageChannelLuma && format.kind == ChannelKind::k8Bit;
  // The scratch space holds the converted mask of a row, one byte per column: a region 720 pixels
  // wide asks for 720 bytes. It is 0 where the mask is used as it stands.
  const RowOptions options = {.poll = Poll::kFunctionAfterEachRow,
                              .parallel = true,
                              .scratch_bytes = converts_luma ? size_t(context.region.size.x) : 0};
  return ForEachRowOf(images, options,
                      [&](const Row& row) { kernel(converts_luma ? WithLumaMask<uint8_t>(row) : row, context); });
}
