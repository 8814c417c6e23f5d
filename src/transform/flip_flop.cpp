#include "jx/transform/flip_flop.h"

#include <algorithm>
#include <array>
#include <utility>

#include "jx/format/format.h"
#include "jx/image/region_copy.h"
#include "jx/pixel/sample_mix.h"
#include "transform/flip_flop_rows.h"

using namespace kojx;
using namespace kojx::transform;

namespace {

constexpr _hmwUID kFormats[] = {
    OXELUID_RGBA_RAW_32,         OXELUID_RGBA_RAW_32_VIDEO, OXELUID_RGBA_RAW_64,      OXELUID_RGBA_S2_14,
    OXELUID_RGBA_10_6,           OXELUID_RGBA_FLOAT,        OXELUID_RGB_10BE,         OXELUID_RGB_10LE,
    OXELUID_RGB_10BE_VIDEO,      OXELUID_RGB_10LE_VIDEO,    OXELUID_BGRA_RAW_32,      OXELUID_BGRA_RAW_32_VIDEO,
    OXELUID_BGRA_S2_14,          OXELUID_BGRA_10_6,         OXELUID_MONO_RAW_8,       OXELUID_MONO_RAW_8_TD,
    OXELUID_MONO_RAW_16,         OXELUID_MONO_S2_14,        OXELUID_MONO_FLOAT,       OXELUID_CbYCrY_16,
    OXELUID_CbYCrY709_16,        OXELUID_CbYCrY_16_SF_TFL,  OXELUID_CbYCrY_16_SF_TFF, OXELUID_CbYCrY709_16_SF_TFL,
    OXELUID_CbYCrY709_16_SF_TFF, OXELUID_CbYCrY_S2_14,      OXELUID_CbYCrY709_S2_14,  OXELUID_CbYCrY_10_6,
    OXELUID_CbYCrY709_10_6,      OXELUID_CbYCrY_FLOAT,      OXELUID_CbYCrY709_FLOAT,  OXELUID_CbYCrYA_24,
    OXELUID_CbYCrY709A_24,       OXELUID_CbYCrYA_S2_14,     OXELUID_CbYCrY709A_S2_14, OXELUID_CbYCrYA_FLOAT,
    OXELUID_CbYCrY709A_FLOAT,
};

enum FieldLineShift { kNoShift, kFromRowBelow, kFromRowAbove };

constexpr RowOptions kParallel = {.parallel = true};

constexpr struct {
  int pixel_size;
  void (*run)(const uint8_t* last, uint8_t* out, int width);
} kFlopRows[] = {{1, FlopRow<1>}, {2, FlopRow<2>}, {3, FlopRow<3>},   {4, FlopRow<4>},
                 {6, FlopRow<6>}, {8, FlopRow<8>}, {12, FlopRow<12>}, {16, FlopRow<16>}};

using PairRow = void (*)(const uint8_t* last, uint8_t* out, int width, PairFlop flop);

PairRow PairRowFor(ChannelKind kind, bool use_sse2) {
  switch (kind) {
    case ChannelKind::k8Bit:
      return use_sse2 ? DoFlopLineYCC422Simd : FlopRowYcc422<uint8_t>;
    case ChannelKind::kS2_14:
      return FlopRowYcc422<int16_t>;
    case ChannelKind::k10_6:
      return FlopRowYcc422<uint16_t>;
    case ChannelKind::kFloat:
      return FlopRowYcc422<float>;
    default:
      return nullptr;
  }
}

bool IsKnown(koJXFlipFlopMode mode) { return mode >= koJXFlipFlopModeFlip && mode <= koJXFlipFlopModeBoth; }

/// Whether the video planes overlap, as those of an image and its child do.
bool ShareMemory(const koJXImageHelper& a, const koJXImageHelper& b) {
  const auto begin = [](const koJXImageHelper& view) { return reinterpret_cast<uintptr_t>(view.m_pVideoArray); };
  const auto end = [&](const koJXImageHelper& view) {
    return begin(view) + uintptr_t{view.m_pImage->GetVideoPitch()} * view.m_Height;
  };
  return begin(a) < end(b) && begin(b) < end(a);
}

}  // namespace

void koJXFlipFlopImg::Init() {
  m_nFlipFlopMode = koJXFlipFlopModeFlip;
  m_nFieldLineShift = kNoShift;
}

int koJXFlipFlopImg::IsFormatSupported(_hmwUID format) const { return std::ranges::count(kFormats, format) != 0; }

int koJXFlipFlopImg::Verify() {
  if (koJXMonadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!IsFormatSupported(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  const bool shift_is_known = m_nFieldLineShift >= kNoShift && m_nFieldLineShift <= kFromRowAbove;
  return IsKnown(m_nFlipFlopMode) && shift_is_known ? oxelSuccess : Fail(oxelErrInvalidMode);
}

int koJXFlipFlopImg::PrepareData() {
  if (!ShareMemory(koJXImageHelper(m_pInput), koJXImageHelper(m_pOutput))) {
    return koJXMonadicPixelProcBase::PrepareData();
  }
  // The base would copy only the ROI, and only for a shifted run, but a mirror reads from anywhere.
  IWGImage* copy = nullptr;
  if (BufferImage(m_pInput, &copy, BoundsOf(m_pInput)) != oxelSuccess) return Fail(oxelErrOutOfMemory);
  m_pBufferedInput.Attach(copy);
  IWGImage* const input = std::exchange(m_pInput, copy);
  const int result = koJXMonadicPixelProcBase::PrepareData();
  m_pInput = input;
  return result;
}

int koJXFlipFlopImg::DoEffect() {
  const FormatInfo& format = FindFormat(OutputFormat());
  const bool all_channels = HasAll(m_nProcessingMode, format.HasAlpha() ? koJXModeAllChannels : koJXModeColor);
  if (format.IsMono() ? m_pMask != nullptr : format.IsRgb() && (m_pMask || !all_channels)) return DoMaskedOperation();

  if (!IsKnown(m_nFlipFlopMode)) return oxelFailure;
  if (m_nFlipFlopMode == koJXFlipFlopModeFlip) return DoFlipOperation();
  return format.HasPixelPairs() ? DoFlopOperationYCC422() : DoFlopOperation();
}

// ---- Geometry

int koJXFlipFlopImg::SourceRow(int y) const {
  if (m_nFlipFlopMode == koJXFlipFlopModeFlop) return y;
  const int last = m_oInputView.m_Height - 1;
  int mirrored = last - (y + m_oInputView.m_OffsetY);
  if (m_oInputView.m_Height % 2 == 0) {
    mirrored += (m_nFieldLineShift == kFromRowAbove) - (m_nFieldLineShift == kFromRowBelow);
  }
  return Clamp(mirrored, 0, last) - m_oInputView.m_OffsetY;
}

int koJXFlipFlopImg::MirroredColumn(int x) const {
  return m_oInputView.m_Width - 1 - (x + m_oInputView.m_OffsetX) - m_oInputView.m_OffsetX;
}

const uint8_t* koJXFlipFlopImg::SourceOf(const Row& row) const {
  return m_oInputView.GetPixelPtr(MirroredColumn(row.x), SourceRow(row.y));
}

// ---- The passes

int koJXFlipFlopImg::DoFlipOperation() {
  const RowCopier copier(m_oInputView, m_oOutputView, m_oProcessedRegion.offset.x, m_oProcessedRegion.size.x);
  return ForEachRow(kParallel, [&](const Row& row) { copier.CopyRow(SourceRow(row.y), row.y); });
}

int koJXFlipFlopImg::DoFlopOperation() {
  const FormatInfo& format = FindFormat(InputFormat());
  const auto flop =
      std::ranges::find_if(kFlopRows, [&](const auto& row) { return row.pixel_size == format.pixel_size; });
  if (flop == std::end(kFlopRows) || format.PixelGroup() != 1 || format.HasAlphaPlane()) {
    return Fail(oxelErrFormatNotSupported);
  }
  return ForEachRow(kParallel, [&](const Row& row) { flop->run(SourceOf(row), row.out, row.width); });
}

int koJXFlipFlopImg::DoFlopOperationYCC422() {
  const PairRow run = PairRowFor(FindFormat(OutputFormat()).kind, m_bUseSSE2);
  if (!run) return oxelFailure;
  const int first = MirroredColumn(m_oProcessedRegion.offset.x) + m_oInputView.m_OffsetX;
  const PairFlop flop = {.layout = PairLayoutOf(InputFormat()),
                         .starts_on_chroma = first % 2 == 0,
                         .starts_alone = first == m_oInputView.m_Width - 1};
  return ForEachRow(kParallel, [&](const Row& row) { run(SourceOf(row), row.out, row.width, flop); });
}

int koJXFlipFlopImg::DoMaskedOperation() {
  const FormatInfo& format = FindFormat(OutputFormat());
  const auto run = [&]<class Sample>(Sample) {
    if (format.SamplesPerPixel() == 1) return DoFlipFlopOperationWithMask<Sample, 1>();
    if (format.SamplesPerPixel() == 4) return DoFlipFlopOperationWithMask<Sample, 4>();
    return Fail(oxelErrFormatNotSupported);
  };
  switch (oxelGetChannelTypeFromFormat(*format.uid)) {
    case OXEL_CHANNEL_8BIT:
      return run(uint8_t{});
    case OXEL_CHANNEL_S2_14:
      return run(int16_t{});
    case OXEL_CHANNEL_16BIT:
      return run(uint16_t{});
    case OXEL_CHANNEL_FLOAT:
      return run(float{});
    default:
      return Fail(oxelErrFormatNotSupported);
  }
}

template <class Sample, int kChannels>
int koJXFlipFlopImg::DoFlipFlopOperationWithMask() {
  const unsigned channels = ChannelsInMemoryOrder(m_nProcessingMode, oxelIsFormatBGR(OutputFormat()));
  const bool flops = m_nFlipFlopMode != koJXFlipFlopModeFlip;
  const ptrdiff_t step = flops ? -kChannels : kChannels;
  return ForEachRow(kParallel, [&](const Row& row) {
    const auto* const source = m_oInputView.PixelAs<Sample>(flops ? MirroredColumn(row.x) : row.x, SourceRow(row.y));
    const Sample* in = row.In<Sample>();
    Sample* out = row.Out<Sample>();
    for (int x = 0; x < row.width; ++x, in += kChannels, out += kChannels) {
      const Sample mask = row.mask.AtOr(x, koJXFormat<Sample>::kUnity);
      for (int i = 0; i < kChannels; ++i) {
        out[i] = IsChannelEnabled(channels, i) ? ApplyMask(in[i], source[x * step + i], mask) : in[i];
      }
    }
  });
}

int koJXFlipFlopImage(IHMWUnknown* input, IHMWUnknown* output, koJXFlipFlopMode mode, const koJXBbox2l* roi,
                      const koJXVector2l* output_offset, unsigned processing_mode) {
  if (!input || !output) return oxelResultNullPointer;
  const auto image = Query<IWGImage>(output);
  if (!image) return oxelResultNoInterface;
  const koJXBbox2l region = roi ? *roi : BoundsOf(image);

  koJXFlipFlopImg effect;
  effect.SetInputImg(input);
  effect.SetOutputImg(output);
  effect.SetROI(region);
  effect.SetOutputOffset(output_offset ? *output_offset : region.offset);
  effect.SetProcessingMode(processing_mode);
  effect.m_nFlipFlopMode = mode;
  return effect.Execute() == oxelSuccess ? oxelResultOk : oxelResultFailed;
}
