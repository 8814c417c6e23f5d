/*
 * Limits the colours of a band of 4:2:2 rows through one float working row that is reused for
 * each. A row is brought in by a plain copy if the image is float and by a row converter
 * otherwise, limited in place for composite, RGB or both, analysed when asked, and written out the
 * same way. Buffers, matrices and converters are prepared once, before the walk. The first
 * negative result is kept and makes the remaining rows return at once.
 */
#include <cstring>

#include "grade/legal/band_walk.h"
#include "grade/legal/ycc422_rows.h"
#include "jx/base/error_codes.h"
#include "jx/base/scratch.h"
#include "jx/color/color_coefficients.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_uids.h"
#include "jx/grade/legalize.h"

using namespace kojx;
using namespace kojx::grade::legal;

template <class Sample>
int koJXLegalizeImg::ProcessYCC422_SafeColorLimiter(const koJXBbox2l& band) {
  const _hmwUID format = InputFormat();
  const int is709 = oxelIsFormat709(format);
  const int width = band.size.x;
  const bool limits_rgb = m_nMode == koJXLegalizeSafeRGB || m_nMode == koJXLegalizeSafeRGBAndComposite;
  const bool limits_composite = m_nMode == koJXLegalizeSafeComposite || m_nMode == koJXLegalizeSafeRGBAndComposite;

  AlignedBuffer<float> working(width, 2);
  AlignedBuffer<float> rgb_work;
  AlignedBuffer<uint32_t> words;
  if (!working || (limits_rgb && !rgb_work.Allocate(width, 4)) || (m_bAnalysis && !words.Allocate(width))) {
    return Fail(oxelErrOutOfMemory);
  }

  const _hmwUID& working_format = is709 ? OXELUID_CbYCrY709_FLOAT : OXELUID_CbYCrY_FLOAT;
  float inbound[16] = {}, outbound[16] = {};
  if (const int code = ConversionCoefficients::GetCoefficients(format, working_format, inbound); code < 0) {
    return Fail(code);
  }
  if (const int code = ConversionCoefficients::GetCoefficients(working_format, format, outbound); code < 0) {
    return Fail(code);
  }
  // The image side is null here because its address changes with each row, while the working row
  // stays where it is.
  koJXConvertYCC422ToYCC422Attributes to_working = {
      static_cast<uint32_t>(m_bUseSSE2), format, working_format, nullptr, working.data(), width, inbound};
  koJXConvertYCC422ToYCC422Attributes to_image = {
      static_cast<uint32_t>(m_bUseSSE2), working_format, format, working.data(), nullptr, width, outbound};
  const RowConverter convert_in = FindRowConverter(format, working_format);
  const RowConverter convert_out = FindRowConverter(working_format, format);
  // Sample only tells float from the integer types; the converters are chosen by the format
  // itself.
  constexpr bool kFloat = std::is_same_v<Sample, float>;

  int result = 0;
  koJXSCLAnalysisLimit records[10] = {};
  uint32_t* flags = m_bAnalysis ? words.data() : nullptr;
  ForEachBandRow(band, [&](int y) {
    if (result < 0) return;
    const unsigned char* in = m_oInputView.GetPixelPtr(band.offset.x, y);
    unsigned char* out = m_oOutputView.GetPixelPtr(band.offset.x, y);
    // Cleared so that the flags of one row do not carry over into the next.
    if (flags) words.Fill(0);
    if constexpr (kFloat) {
      // Two float samples a pixel make 8 bytes, so 720 pixels are 5760 bytes.
      std::memcpy(working.data(), in, size_t(width) * 8);
    } else if (convert_in) {
      to_working.source = in;
      result = convert_in(to_working);
      if (result < 0) return;
    }
    // Composite goes first and RGB then works on its result; flags is null when there is no
    // analysis.
    if (limits_composite) ProcessYCC422_CompositeLimit_Line(working.data(), working.data(), width, flags);
    if (limits_rgb) {
      ProcessYCC422_RGBLimit_Line(working.data(), working.data(), width, flags, is709, is709, rgb_work.data());
    }
    if (flags) AnalyseLine(working.data(), working.data(), width, flags, records);
    if constexpr (kFloat) {
      std::memcpy(out, working.data(), size_t(width) * 8);
    } else if (convert_out) {
      to_image.destination = out;
      result = convert_out(to_image);
    }
  });
  if (m_bAnalysis) MergeAnalysis(records);
  return result < 0 ? Fail(result) : 0;
}

// The template body is in this file, so other files can link only to the instances named here.
template int koJXLegalizeImg::ProcessYCC422_SafeColorLimiter<uint8_t>(const koJXBbox2l&);
template int koJXLegalizeImg::ProcessYCC422_SafeColorLimiter<int16_t>(const koJXBbox2l&);
template int koJXLegalizeImg::ProcessYCC422_SafeColorLimiter<float>(const koJXBbox2l&);
