/*
 * Mirrors an image top to bottom, left to right or both ways, optionally through a mask, in some
 * channels only, or with a shift by one field line. PrepareData must come first: it copies an
 * input that shares memory with the output, since a mirror would otherwise read pixels already
 * overwritten. DoEffect then picks one of four passes: masked, whole rows, whole pixels or 4:2:2
 * pairs. The passes run rows in parallel and take their source positions from SourceRow and
 * MirroredColumn.
 */
#include "jx/transform/flip_flop.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

#include "jx/base/globals.h"
#include "jx/base/uid_list.h"
#include "jx/format/format.h"
#include "jx/image/region_copy.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_traits.h"
#include "processor/refusal.h"
#include "transform/flip_flop_rows.h"
#include "transform/flip_flop_rows_avx2.h"

using namespace kojx;
using namespace kojx::transform;

namespace {

// Being listed is only the first condition: Verify still refuses a listed format if the masked
// pass is needed and has no instance for it.
constexpr const _hmwUID* kFormats[] = {
    &OXELUID_RGBA_RAW_32,         &OXELUID_RGBA_RAW_32_VIDEO, &OXELUID_RGBA_RAW_64,      &OXELUID_RGBA_S2_14,
    &OXELUID_RGBA_10_6,           &OXELUID_RGBA_FLOAT,        &OXELUID_RGB_10BE,         &OXELUID_RGB_10LE,
    &OXELUID_RGB_10BE_VIDEO,      &OXELUID_RGB_10LE_VIDEO,    &OXELUID_BGRA_RAW_32,      &OXELUID_BGRA_RAW_32_VIDEO,
    &OXELUID_BGRA_S2_14,          &OXELUID_BGRA_10_6,         &OXELUID_MONO_RAW_8,       &OXELUID_MONO_RAW_8_TD,
    &OXELUID_MONO_RAW_16,         &OXELUID_MONO_S2_14,        &OXELUID_MONO_FLOAT,       &OXELUID_CbYCrY_16,
    &OXELUID_CbYCrY709_16,        &OXELUID_CbYCrY_16_SF_TFL,  &OXELUID_CbYCrY_16_SF_TFF, &OXELUID_CbYCrY709_16_SF_TFL,
    &OXELUID_CbYCrY709_16_SF_TFF, &OXELUID_CbYCrY_S2_14,      &OXELUID_CbYCrY709_S2_14,  &OXELUID_CbYCrY_10_6,
    &OXELUID_CbYCrY709_10_6,      &OXELUID_CbYCrY_FLOAT,      &OXELUID_CbYCrY709_FLOAT,  &OXELUID_CbYCrYA_24,
    &OXELUID_CbYCrY709A_24,       &OXELUID_CbYCrYA_S2_14,     &OXELUID_CbYCrY709A_S2_14, &OXELUID_CbYCrYA_FLOAT,
    &OXELUID_CbYCrY709A_FLOAT,
};

// Acts only in SourceRow, when rows are mirrored and the height is even. Verify checks the range
// from first to last value, so the order matters.
enum FieldLineShift { kNoShift, kFromRowBelow, kFromRowAbove };

constexpr RowOptions kParallel = {.parallel = true};

using FlopFunction = void (*)(const uint8_t* last, uint8_t* out, int width);

// Sizes 3, 6 and 12 repeat the plain function in the AVX2 column, so DoFlopOperation can choose a
// column without testing for a missing entry.
constexpr struct {
  int pixel_size;
  FlopFunction run;
  FlopFunction avx2;  ///< The same bytes, where UseAvx2() holds.
} kFlopRows[] = {{1, FlopRow<1>, FlopRowAvx2<1>}, {2, FlopRow<2>, FlopRowAvx2<2>},   {3, FlopRow<3>, FlopRow<3>},
                 {4, FlopRow<4>, FlopRowAvx2<4>}, {6, FlopRow<6>, FlopRow<6>},       {8, FlopRow<8>, FlopRowAvx2<8>},
                 {12, FlopRow<12>, FlopRow<12>},  {16, FlopRow<16>, FlopRowAvx2<16>}};

/// What selects an instance of a pass.
template <class Trait>
constexpr Trait* kInstance = nullptr;

// A range test, so it depends on flip being the first mode and both being the last.
bool IsKnown(koJXFlipFlopMode mode) { return mode >= koJXFlipFlopModeFlip && mode <= koJXFlipFlopModeBoth; }

/// Whether the pass that heeds the mask and the channel bits has an instance for `format`'s samples.
bool MaskedPassTakes(const _hmwUID& format) {
  const int channels = FindFormat(format).SamplesPerPixel();
  // These limits must stay in step with RunMaskedPass, which refuses other channel counts and
  // sample types once the run has begun.
  return (channels == 1 || channels == 4) &&
         VisitSampleType(
             oxelGetChannelTypeFromFormat(format), []<class Trait>(Trait) { return true; }, false);
}

/// Whether the video planes overlap, as those of an image and its child do.
bool ShareMemory(const koJXImageHelper& a, const koJXImageHelper& b) {
  const auto begin = [](const koJXImageHelper& view) { return reinterpret_cast<uintptr_t>(view.m_pVideoArray); };
  const auto end = [&](const koJXImageHelper& view) {
    // The end is the pitch times the height, so whole rows count. Two children side by side in the
    // same rows therefore overlap here, which costs only a copy.
    return begin(view) + uintptr_t{view.m_pImage->GetVideoPitch()} * view.m_Height;
  };
  // The ranges are half open: memory that ends at 100 does not overlap memory that begins at 100.
  return begin(a) < end(b) && begin(b) < end(a);
}

}  // namespace

void koJXFlipFlopImg::Init() {
  m_nFlipFlopMode = koJXFlipFlopModeFlip;
  m_nFieldLineShift = kNoShift;
}

int koJXFlipFlopImg::IsFormatSupported(_hmwUID format) const { return Lists(kFormats, format); }

int koJXFlipFlopImg::Verify() {
  // The base's checks come first, and its failure is passed on with whatever error it has
  // recorded.
  if (koJXMonadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!IsFormatSupported(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  const bool shift_is_known = m_nFieldLineShift >= kNoShift && m_nFieldLineShift <= kFromRowAbove;
  if (!IsKnown(m_nFlipFlopMode) || !shift_is_known) return Fail(oxelErrInvalidMode);
  // The run refuses what it cannot mirror under the mask or in some of the channels (packed 10-bit RGB), unless the
  // mode skips every row and it succeeds at once.
  const bool runs = !HasAll(m_nProcessingMode, koJXModeSkipAllLines);
  return runs && TakesMaskedPass() && !MaskedPassTakes(OutputFormat()) ? Fail(oxelErrFormatNotSupported) : oxelSuccess;
}

int koJXFlipFlopImg::Execute() {
  // The run checks the formats, the mode and the channels it can mirror in an order of its own, before anything is
  // written; a refusal records the code of the first cause that Verify finds.
  return kojx::processor::WithCodeOfVerify(
      *this, [this] { return koJXMonadicPixelProcBase::Execute(); }, [] { return true; });
}

int koJXFlipFlopImg::PrepareData() {
  if (!ShareMemory(koJXImageHelper(m_pInput), koJXImageHelper(m_pOutput))) {
    return koJXMonadicPixelProcBase::PrepareData();
  }
  // The base would copy only the ROI, and only for a shifted run, but a mirror reads from anywhere.
  IWGImage* copy = nullptr;
  // The whole input is copied, because a region at the top of the output may read from the bottom
  // of the input.
  if (BufferImage(m_pInput, &copy, BoundsOf(m_pInput)) != oxelSuccess) return Fail(oxelErrOutOfMemory);
  m_pBufferedInput.Attach(copy);
  // The base prepares its run from m_pInput, so the copy stands in for it during that call. The
  // caller's image is put back whatever the result, while m_pBufferedInput goes on owning the
  // copy.
  IWGImage* const input = std::exchange(m_pInput, copy);
  const int result = koJXMonadicPixelProcBase::PrepareData();
  m_pInput = input;
  return result;
}

// ---- Choosing a pass

int koJXFlipFlopImg::DoEffect() {
  // An unknown mode would otherwise run as a mirror in both directions, as it equals neither flip
  // nor flop in the tests that follow.
  if (!IsKnown(m_nFlipFlopMode)) return Fail(oxelErrInvalidMode);
  const FormatInfo& format = FindFormat(OutputFormat());
  // Asked first, because the masked pass handles all three modes, while the other passes ignore
  // the mask and the channel bits.
  if (TakesMaskedPass()) return RunMaskedPass();

  // A pure flip moves whole rows, so it needs no knowledge of how pixels are laid out within them.
  if (m_nFlipFlopMode == koJXFlipFlopModeFlip) return DoFlipOperation();
  return format.HasPixelPairs() ? RunYcc422Pass() : DoFlopOperation();
}

bool koJXFlipFlopImg::TakesMaskedPass() const {
  const FormatInfo& format = FindFormat(OutputFormat());
  // A format without alpha needs only its color bits to count as complete; a cleared alpha bit
  // does not send it to the slower pass.
  const bool all_channels = HasAll(m_nProcessingMode, format.HasAlpha() ? koJXModeAllChannels : koJXModeColor);
  // Formats that are neither mono nor RGB never get here, so for them the mask and the channel
  // bits have no effect. Mono heeds only the mask.
  return (format.IsMono() && m_pMask) || (format.IsRgb() && (m_pMask || !all_channels));
}

int koJXFlipFlopImg::RunMaskedPass() {
  const _hmwUID format = OutputFormat();
  const int channels = FindFormat(format).SamplesPerPixel();
  const auto run = [&]<class Trait>(Trait) -> std::optional<int> {
    if (channels == 1) return DoFlipFlopOperationWithMask(kInstance<koJXFormat1Channel<Trait>>, 0);
    // An empty optional means that no pass exists for this format. It stays distinct from a pass
    // that ran and returned a failure code, which is handed on unchanged.
    if (channels != 4) return std::nullopt;
    return DoFlipFlopOperationWithMask(kInstance<koJXFormat4Channel<Trait>>, oxelIsFormatBGR(format));
  };
  const std::optional<int> result = VisitSampleType(oxelGetChannelTypeFromFormat(format), run);
  return result ? *result : Fail(oxelErrFormatNotSupported);
}

int koJXFlipFlopImg::RunYcc422Pass() {
  switch (FindFormat(OutputFormat()).kind) {
    case ChannelKind::k8Bit:
      return DoFlopOperationYCC422(kInstance<koJXImageMath<UByte>>);
    case ChannelKind::kS2_14:
      return DoFlopOperationYCC422(kInstance<koJXImageMath<S2_14>>);
    case ChannelKind::k10_6:
      return DoFlopOperationYCC422(kInstance<koJXImageMath<Fixed10_6>>);
    case ChannelKind::kFloat:
      return DoFlopOperationYCC422(kInstance<koJXImageMath<Float>>);
    default:
      return Fail(oxelErrFormatNotSupported);
  }
}

// ---- Geometry

int koJXFlipFlopImg::SourceRow(int y) const {
  // A pure flop keeps its rows, so the field line shift does not apply to it.
  if (m_nFlipFlopMode == koJXFlipFlopModeFlop) return y;
  const int last = m_oInputView.m_Height - 1;
  // The mirror is taken over the full height of the image, not over the region: with height 480
  // and no offset, row 0 reads row 479.
  int mirrored = last - (y + m_oInputView.m_OffsetY);
  // Mirroring an even number of rows sends even rows to odd ones and so swaps the two fields; a
  // shift by one row swaps them back. With an odd height, such as 5, row 0 reads row 4 and the
  // fields stay in place.
  if (m_oInputView.m_Height % 2 == 0) {
    mirrored += (m_nFieldLineShift == kFromRowAbove) - (m_nFieldLineShift == kFromRowBelow);
  }
  // The shift can step outside the image: with height 480 and kFromRowAbove, row 0 would read 480
  // and is held at 479. The view's offset is then taken off, as rows are addressed relative to it.
  return Clamp(mirrored, 0, last) - m_oInputView.m_OffsetY;
}

int koJXFlipFlopImg::MirroredColumn(int x) const {
  // The first offset turns x into an image column and the second makes the result relative to the
  // view again. With width 100 and offset 10, x = 0 is column 10, its mirror is column 89, and the
  // result is 79.
  return m_oInputView.m_Width - 1 - (x + m_oInputView.m_OffsetX) - m_oInputView.m_OffsetX;
}

uint8_t* koJXFlipFlopImg::SourceOf(const Row& row) const {
  // Points at the source of the row's leftmost output pixel, which is the rightmost one to be
  // read. The flop passes walk left from here.
  return m_oInputView.GetPixelPtr(MirroredColumn(row.x), SourceRow(row.y));
}

// ---- The passes

int koJXFlipFlopImg::DoFlipOperation() {
  // One copier is shared by all rows; only the pair of row numbers changes from call to call.
  const RowCopier copier(m_oInputView, m_oOutputView, m_oProcessedRegion.offset.x, m_oProcessedRegion.size.x);
  return ForEachRow(kParallel, [&](const Row& row) { copier.CopyRow(SourceRow(row.y), row.y); });
}

int koJXFlipFlopImg::DoFlopOperation() {
  const FormatInfo& format = FindFormat(InputFormat());
  const auto flop =
      std::ranges::find_if(kFlopRows, [&](const auto& row) { return row.pixel_size == format.pixel_size; });
  // Reversing by whole pixels works only if each pixel stands alone in one plane. Grouped pixels
  // and a separate alpha plane are refused even if their size is in the table.
  if (flop == std::end(kFlopRows) || format.PixelGroup() != 1 || format.HasAlphaPlane()) {
    return Fail(oxelErrFormatNotSupported);
  }
  const FlopFunction run = UseAvx2() ? flop->avx2 : flop->run;
  return ForEachRow(kParallel, [&](const Row& row) { run(SourceOf(row), row.out, row.width); });
}

template <class Math>
int koJXFlipFlopImg::DoFlopOperationYCC422(Math*) {
  using Sample = typename Math::Type;
  const PairLayout layout = PairLayoutOf(InputFormat());
  // Adding the offset gives the column in the image, whose parity tells whether the mirror starts
  // on a pixel that carries chroma.
  const int first_column = MirroredColumn(m_oProcessedRegion.offset.x) + m_oInputView.m_OffsetX;
  // An even last column has no right-hand partner to complete its pair, as column 100 in an image
  // 101 wide. The flag is used only for even columns.
  const bool is_lone = first_column == m_oInputView.m_Width - 1;
  return ForEachRow(kParallel, [&](const Row& row) {
    Sample* const last = reinterpret_cast<Sample*>(SourceOf(row));
    // With width 100, output column 0 reads column 99, so whole pairs are moved. Output column 1
    // reads column 98, where each new pair straddles two source pairs.
    if (first_column % 2 == 0) return FlopPairsOnChroma(last, row.Out<Sample>(), row.width / 2, layout, is_lone);

    // Steps back one pixel, which is two samples, from the second pixel of the pair to its first.
    Sample* const last_pair = last - 2;
    if constexpr (std::is_same_v<Sample, uint8_t>) {
      // The fast version refuses before it has written anything, so the plain loop below can still
      // do the whole row.
      if (DoFlopLineYCC422Simd(last_pair, row.out, layout == kChromaFirst) == oxelSuccess) return;
    }
    FlopPairsBetweenChroma(last_pair, row.Out<Sample>(), row.width / 2, layout);
  });
}

template <class Sample>
int koJXFlipFlopImg::DoFlopLineYCC422Simd(Sample* last_pair, Sample* target, int chroma_first) {
  const int width = m_oProcessedRegion.size.x;
  // The width must be a whole number of blocks, and at least two of them, because the SSE2 loop
  // leaves no remainder for the caller to finish.
  if (!m_bUseSSE2 || width < 2 * kPairFlopBlock || width % kPairFlopBlock != 0) return oxelFailure;
  FlopPairsBetweenChromaSse2(last_pair, target, width / 2, chroma_first ? kChromaFirst : kLumaFirst);
  // Keeps any non-temporal stores of this row ahead of whatever the thread stores next.
  sse2::StreamFence();
  return oxelSuccess;
}

template <class Format>
int koJXFlipFlopImg::DoFlipFlopOperationWithMask(Format*, int blue_first) {
  using Sample = typename Format::Type;
  constexpr int kChannels = Format::kChannels;
  // The channel bits are put into the order of the samples in memory, so the loop can test them by
  // sample index. That is why blue_first matters.
  const unsigned channels = ChannelsInMemoryOrder(m_nProcessingMode, blue_first);
  const bool flops = m_nFlipFlopMode != koJXFlipFlopModeFlip;
  // A flop reads its source backwards: with four channels, output pixel 3 is found 12 samples
  // before the starting point.
  const ptrdiff_t step = flops ? -kChannels : kChannels;
  return ForEachRow(kParallel, [&](const Row& row) {
    const auto* const source = m_oInputView.PixelAs<Sample>(flops ? MirroredColumn(row.x) : row.x, SourceRow(row.y));
    // The SSE2 version handles the first pixels of an unmasked four-channel row and returns how
    // many it did; the loop finishes the rest. With a mask or a single channel, the loop starts at
    // 0.
    const int begin = kChannels == 4 && !row.mask ? MirrorChannelsSse2(row, source, flops, channels) : 0;
    for (int x = begin; x < row.width; ++x) {
      const Sample* const in = row.In<Sample>() + ptrdiff_t{x} * kChannels;
      Sample* const out = row.Out<Sample>() + ptrdiff_t{x} * kChannels;
      // Without a mask, each pixel gets full weight and so takes the mirrored value.
      const Sample mask = row.mask.AtOr(x, koJXFormat<Sample>::kUnity);
      for (int i = 0; i < kChannels; ++i) {
        // The mask mixes the input at the output's own place with the mirrored pixel. A disabled
        // channel keeps that unmirrored input.
        out[i] = IsChannelEnabled(channels, i) ? ApplyMask(in[i], source[x * step + i], mask) : in[i];
      }
    }
  });
}

// The template bodies exist only in this file, so code elsewhere can link only to instances made
// here. These four match the kinds that RunYcc422Pass selects.
template int koJXFlipFlopImg::DoFlopOperationYCC422(koJXImageMath<UByte>*);
template int koJXFlipFlopImg::DoFlopOperationYCC422(koJXImageMath<S2_14>*);
template int koJXFlipFlopImg::DoFlopOperationYCC422(koJXImageMath<Fixed10_6>*);
template int koJXFlipFlopImg::DoFlopOperationYCC422(koJXImageMath<Float>*);
// Only bytes have a fast row, which matches the type test in DoFlopOperationYCC422.
template int koJXFlipFlopImg::DoFlopLineYCC422Simd(uint8_t*, uint8_t*, int);
template int koJXFlipFlopImg::DoFlipFlopOperationWithMask(koJXFormat1Channel<UByte>*, int);
template int koJXFlipFlopImg::DoFlipFlopOperationWithMask(koJXFormat1Channel<UShort>*, int);
template int koJXFlipFlopImg::DoFlipFlopOperationWithMask(koJXFormat1Channel<S2_14>*, int);
template int koJXFlipFlopImg::DoFlipFlopOperationWithMask(koJXFormat1Channel<Float>*, int);
template int koJXFlipFlopImg::DoFlipFlopOperationWithMask(koJXFormat4Channel<UByte>*, int);
template int koJXFlipFlopImg::DoFlipFlopOperationWithMask(koJXFormat4Channel<UShort>*, int);
template int koJXFlipFlopImg::DoFlipFlopOperationWithMask(koJXFormat4Channel<S2_14>*, int);
template int koJXFlipFlopImg::DoFlipFlopOperationWithMask(koJXFormat4Channel<Fixed10_6>*, int);
template int koJXFlipFlopImg::DoFlipFlopOperationWithMask(koJXFormat4Channel<Float>*, int);

// ---- In one call

int koJXFlipFlopImage(IHMWUnknown* input, IHMWUnknown* output, koJXFlipFlopMode mode, const koJXBbox2l* roi,
                      const koJXVector2l* output_offset, unsigned processing_mode) {
  if (!input || !output) return oxelResultNullPointer;
  const auto image = Query<IWGImage>(output);
  if (!image) return oxelResultNoInterface;
  // Without a region of interest, the whole output image is processed.
  const koJXBbox2l region = roi ? *roi : BoundsOf(image);

  koJXFlipFlopImg effect;
  effect.SetInputImg(input);
  effect.SetOutputImg(output);
  effect.SetROI(region);
  // Without an offset, the region's own corner is used.
  effect.SetOutputOffset(output_offset ? *output_offset : region.offset);
  effect.SetProcessingMode(processing_mode);
  effect.m_nFlipFlopMode = mode;
  // The particular error code stays in the effect and is lost with it; the caller learns only
  // whether the run succeeded.
  return effect.Execute() == oxelSuccess ? oxelResultOk : oxelResultFailed;
}
