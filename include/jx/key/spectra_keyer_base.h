// The spectra key: the chroma of a key source, looked up in a koJXSpectraTables, gives the matte and the fill's chroma
// with the spill removed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "jx/base/api.h"
#include "jx/base/rounding.h"
#include "jx/key/key_base.h"
#include "jx/key/spectra_tables.h"
#include "jx/processor/row_runner.h"

namespace kojx::key {

/// The 16-bit code of an S2.14 luma, as the spectra keys index their luma tables: 0 gives 4096, 16384 gives 60160,
/// and luma below -1197 a negative code, which indexes as 0.
constexpr int GetY(int16_t luma) { return std::min<int>(FloorDiv<int32_t>(luma * 219 + 262176, 64), 65535); }
/// The 16-bit code of an S2.14 chroma sample: -8192, 0 and 8192 give 4096, 32768 and 61440. Below -9362 it is negative.
constexpr int GetCbCr(int16_t chroma) { return std::min<int>(FloorDiv<int32_t>(chroma * 7 + 65537, 2), 65535); }
/// The S2.14 chroma of a 16-bit code: the inverse of GetCbCr, with 2/7 in 17-bit fixed point.
constexpr int16_t SetCbCr(int code) {
  return Saturate<int16_t>(FloorDiv<int64_t>(int64_t{code} * 37449 - 1227067392, 131072));
}

}  // namespace kojx::key

/// The spectra keyer algorithm, on koJXKeyBase. Each (Cb, Cr) of the key source is looked up in the host's tables
/// object: its matte, times the tables' matte gain, keys the fill; the fill's own chroma is looked up for its corrected
/// chroma. Dark pixels can be looked up further out along their hue (the tables' luma boost), and a luma LUT can add to
/// every matte below one. Without a background the output is the corrected fill with the matte in its alpha plane;
/// with one, the corrected fill over the background by the matte.
///
/// Of koJXKeyBase it reads only the colour model and m_ShowMatte, in KeyerVerify; the other switches and the crop box
/// play no part. It is no processor: koJXDyadicSpectraKeyer runs it.
class JX_API koJXSpectraKeyerBase : public koJXKeyBase {
 public:
  static constexpr const char* m_ClassName = "koJXSpectraKeyerBase";

  koJXSpectraKeyerBase() = default;
  ~koJXSpectraKeyerBase() override;
  koJXSpectraKeyerBase(const koJXSpectraKeyerBase&) = delete;
  koJXSpectraKeyerBase& operator=(const koJXSpectraKeyerBase&) = delete;

  /// koJXKeyBase::KeyerVerify; then refuses colour model 4, m_ShowMatte, any format but the 4:2:2 CbYCrY and CbYCrYA
  /// formats in 8 bits, S2.14 and float, m_UseLumaLut without a LUT, and a missing tables object. Records no error.
  int KeyerVerify(IWGImage* output) override;
  int KeyerPrepareData(const koJXImageHelper& output, const koJXBbox2l& region, const koJXBbox2l& roi,
                       const koJXVector2l& output_offset) override;
  const char* GetActualClassName() const override { return m_ClassName; }

  /// Sets the 256 matte offsets of the luma LUT, indexed by 8-bit luma. Another size gives oxelFailure, changing
  /// nothing.
  int SetLumaLut(const std::vector<float>& lut);
  /// The same from 256 floats.
  int SetLumaLut(const float* lut);
  int Clean() { return oxelSuccess; }

  /// Keys `region` of `output`, in output coordinates, on the calling thread. `extra` is not read; `background` may be
  /// null. Of `mode` only the field bits count. An odd last column is left as it was. Also runs the 4:4:4:4 formats
  /// with alpha, each pixel with its own chroma, the matte as the fourth sample. Gives oxelSuccess, or oxelFailure,
  /// writing nothing, without a tables object, with m_UseLumaLut but no LUT, or for a format that it cannot key.
  int DoEffect(const koJXImageHelper& key_source, const koJXImageHelper& fill, const koJXImageHelper* background,
               const koJXImageHelper& extra, koJXImageHelper& output, const koJXBbox2l& region, unsigned mode);

  koJXSpectraTables* m_SpectraTables = nullptr;  ///< The host's; required.
  std::vector<float>* m_LumaLut = nullptr;       ///< Owned; made by the first SetLumaLut.
  int m_UseLumaLut = 0;                          ///< Adds the luma LUT to mattes below one.

 protected:
  /// oxelErrNone when DoEffect can key `format`; else oxelErrInvalidLUT or oxelErrFormatNotSupported.
  int CheckRun(const _hmwUID& format) const;
  /// DoEffect with the settings of the processor that runs it, whose interrupt is not polled: the rows go in parallel
  /// where nothing could see their order, else one after another on the calling thread.
  JX_LOCAL int KeyWith(kojx::RunSettings settings, const koJXImageHelper& key_source, const koJXImageHelper& fill,
                       const koJXImageHelper* background, koJXImageHelper& output, const koJXBbox2l& region,
                       unsigned mode);
};
