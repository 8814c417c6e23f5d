/*
 * Runs a 1-D look-up table per channel over an image, through a driver compiled for the exact pair
 * of pixel formats and pair of interpolation and extrapolation types. A compile-time table holds
 * one driver for each combination, and a search by the run's formats and types finds its index.
 * Verify refuses a combination that has no record, or tables that are too small for the types.
 * DoEffect repeats the size checks and the search, gathers tables, ranges, mask and channel bits
 * into parameters, and calls the driver found.
 */
#include "jx/lut/lut_1d.h"

#include <array>
#include <utility>

#include "jx/base/error_codes.h"
#include "jx/format/format_predicates.h"
#include "lut/lut_run.h"

namespace kojx {

/// One pair of formats with one pair of types, and the driver that runs them.
struct SupportedProcessor {
  const _hmwUID* m_SourceFormat;
  const _hmwUID* m_DestinationFormat;
  koJXLUTInterpolationType m_Interpolation;
  koJXLUTExtrapolationType m_Extrapolation;
  LUTProcessDriver m_Process;
};

namespace {

template <class... Types>
struct TypeList {};

// Peels one type off the list for each step down to index 0; an index past the end has no
// definition and fails to compile.
template <int kIndex, class List>
struct At;
template <int kIndex, class First, class... Rest>
struct At<kIndex, TypeList<First, Rest...>> : At<kIndex - 1, TypeList<Rest...>> {};
template <class First, class... Rest>
struct At<0, TypeList<First, Rest...>> {
  using Type = First;
};

using Formats =
    TypeList<SpecFormatRGBA_FLOAT, SpecFormatRGBA_RAW_32, SpecFormatRGBA_S2_14, SpecFormatRGB_10LE, SpecFormatRGB_10BE>;
/// By code. The half-float index is the linear driver with the flag of the run.
using Interpolations =
    TypeList<NearestNeighborInterpolationStrategy, LinearInterpolationStrategy, LinearInterpolationStrategy>;
using Extrapolations =
    TypeList<ClampExtrapolationStrategy, LinearExtrapolationStrategy, UnitLinearExtrapolationStrategy>;

// Formats for source and destination, then three extrapolations and three interpolations: 225. A
// new format changes this product and also the divisors 45, 9 and 5 in MakeRecord.
constexpr int kRecords = 5 * 5 * 3 * 3;

/// The record at index 45 s + 9 d + 3 e + i.
template <int kIndex>
constexpr SupportedProcessor MakeRecord() {
  // Index 52, for example, gives source 1, destination 5 % 5 = 0, extrapolation 17 % 3 = 2 and
  // interpolation 1; 45 + 0 + 6 + 1 leads back to 52.
  constexpr int kSource = kIndex / 45, kDestination = kIndex / 9 % 5, kExtrapolation = kIndex / 3 % 3;
  constexpr int kInterpolation = kIndex % 3;
  using Src = At<kSource, Formats>::Type;
  using Dst = At<kDestination, Formats>::Type;
  // The list positions are cast straight to the enums, so the order of both type lists must follow
  // the enum values.
  return {Src::kUid, Dst::kUid, static_cast<koJXLUTInterpolationType>(kInterpolation),
          static_cast<koJXLUTExtrapolationType>(kExtrapolation),
          &LUTProcessImage<Src, Dst, typename At<kInterpolation, Interpolations>::Type,
                           typename At<kExtrapolation, Extrapolations>::Type>};
}

}  // namespace

constexpr auto g_oSupportedProcessors = []<size_t... kIndex>(std::index_sequence<kIndex...>) {
  return std::array{MakeRecord<kIndex>()...};
}
(std::make_index_sequence<kRecords>{});

int GetSupportedProcessorIndex(const _hmwUID& source, const _hmwUID& destination,
                               koJXLUTInterpolationType interpolation, koJXLUTExtrapolationType extrapolation) {
  for (int i = 0; i < kRecords; ++i) {
    const SupportedProcessor& record = g_oSupportedProcessors[i];
    // Formats compare by value, not by address.
    if (*record.m_SourceFormat == source && *record.m_DestinationFormat == destination &&
        record.m_Interpolation == interpolation && record.m_Extrapolation == extrapolation) {
      return i;
    }
  }
  return -1;
}

}  // namespace kojx

using namespace kojx;

// The table pointers are kept, not copied, so the arrays must outlive the run; `min` and `max`
// must each hold four floats, which are copied.
koJX1DLUT::koJX1DLUT(const float* red, const float* green, const float* blue, const float* alpha, unsigned int size,
                     const float* min, const float* max)
    : tables_{red, green, blue, alpha}, size_(size) {
  for (int c = 0; c < 4; ++c) {
    min_[c] = min[c];
    max_[c] = max[c];
  }
}

int koJX1DLUT::CheckTables() {
  if (m_pMask && FormatOf(m_pMask) != OutputFormat()) return Fail(oxelErrFormatRefused);
  const bool linear =
      m_Interpolation == koJXLUTLinear || m_Extrapolation == koJXLUTLinearEnds || m_Extrapolation == koJXLUTUnitLinear;
  // Linear interpolation reads an entry and its neighbour, and sloped ends read entries 0 and 1.
  // One entry is enough only for nearest with clamped ends.
  if (linear && size_ < 2) return Fail(oxelErrInvalidLUT);
  // A half-float code can be anything up to 65535 and indexes the table unchecked.
  if (m_Interpolation == koJXLUTHalfFloatIndexed && size_ != 65536) return Fail(oxelErrInvalidLUT);
  return oxelSuccess;
}

int koJX1DLUT::Verify() {
  if (koJXMonadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (m_pMask && FormatOf(m_pMask) != OutputFormat()) return Fail(oxelErrFormatRefused);
  if (GetSupportedProcessorIndex(InputFormat(), OutputFormat(), m_Interpolation, m_Extrapolation) < 0) {
    return Fail(oxelErrFormatRefused);
  }
  // A null table lets its channel pass through, so at least one must be given.
  if (!tables_[0] && !tables_[1] && !tables_[2] && !tables_[3]) return Fail(oxelErrInvalidLUT);
  return CheckTables();
}

int koJX1DLUT::DoEffect() {
  if (CheckTables() != oxelSuccess) return oxelFailure;
  const _hmwUID in = m_oInputView.GetFormat();
  const _hmwUID out = m_oOutputView.GetFormat();
  const int index = GetSupportedProcessorIndex(in, out, m_Interpolation, m_Extrapolation);
  if (index < 0) return Fail(oxelResultInvalidArgument);

  LutProcessParams params;
  for (int c = 0; c < 4; ++c) {
    // An empty accessor is pushed for a null table too, so that position c stays channel c.
    params.m_luts.push_back(tables_[c] ? ArrayConstAccessor<float>{tables_[c], size_} : ArrayConstAccessor<float>{});
    params.m_inputMin[c] = min_[c];
    params.m_inputMax[c] = max_[c];
  }
  const bool alpha = oxelIsFormatWithAlpha(in) && oxelIsFormatWithAlpha(out);
  // Without alpha on both sides the alpha bit is cleared: mode 15 becomes 7.
  params.m_channelMask = alpha ? m_nProcessingMode : m_nProcessingMode & ~unsigned{koJXModeAlpha};
  params.m_concurrency = static_cast<int32_t>(GetRunSettings().concurrency);
  params.m_processorGroup = m_nProcessorGroup;
  // Linear and half-float records share one driver, so only this flag tells them apart.
  params.m_halfFloatIndexed = m_Interpolation == koJXLUTHalfFloatIndexed;
  params.m_useSse2 = m_bUseSSE2;

  const BufferRowAccessor source = {&m_oInputView, m_oFullProcessedRegion, m_nProcessingMode};
  const BufferRowAccessor destination = {&m_oOutputView, m_oFullProcessedRegion, m_nProcessingMode};
  MaskRowAccessor mask = {.m_region = m_oFullProcessedRegion};
  if (m_pMask) {
    mask.m_hasMask = 1;
    mask.m_imageHelper = m_oMaskView;
  }
  return FailIf(g_oSupportedProcessors[index].m_Process(source, destination, mask, params).error);
}
