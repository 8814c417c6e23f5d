// One image over another.
#pragma once

#include "jx/base/api.h"
#include "jx/composite/composite_base.h"

namespace kojx::composite {
struct OverKernel;
struct OverSettings;
}  // namespace kojx::composite

/// Lays the front (input B) over the back (input A): a title over video.
///
/// Threads: in parallel, and a run that has begun cannot be interrupted.
///
///     koJXOverImage over;
///     over.SetInputImgA(video);
///     over.SetInputImgB(title);
///     over.SetOutputImg(video);
///     over.SetMix(0.8);
///     if (over.Verify() != oxelSuccess || over.Execute() != oxelSuccess) return over.GetLastError();
///
/// With F and B the premultiplied front and back, the result is F + (1 - Fa) * B. Either input may be straight or
/// premultiplied. The output is marked premultiplied, unless SetOutputPremultFromBack has it follow the back.
///
/// The parameters, formats and error codes are those of koJXCompImgSupportingYuva422, with these differences:
/// - SetFrontUnpremultiplied has no effect.
/// - On YCbCrA the colour is written whatever the channel bits say, and the last pixel of an odd row is not written.
///   There an opacity above 1 extrapolates in S2.14 and float; everywhere else it counts as 1.
/// - Verify refuses RGBA_RAW_64, but Execute runs it, without the mask and the opacity. Any other format Execute
///   refuses with the code that Verify gives the call, whatever Verify finds first.
///
/// It is quickest without a mask and at an opacity of exactly 1, when SSE2 takes the whole blocks of each row. Those
/// can differ from the scalar arithmetic by two codes, or in the last bits of a float. So to fade a title, prefer the
/// mix to the opacity.
class JX_API koJXOverImage : public kojx::Named<"koJXOverImage", koJXCompImgSupportingYuva422> {
 public:
  /// Has the base copy an input that the run writes, over the region or beside it, in 4:2:2 with filtering, with the
  /// two columns either side that the chroma of a pair takes the filtered alpha from: for a host that drives the
  /// stages itself, since Execute has every mode of koJXCompImg do so.
  int PrepareData() override;
  int DoEffect() override;

  // ---- For a host that drives the stages itself, between PrepareData and CleanData. Each kernel does nothing on a
  // format that is not its own.

  /// Moves the left edge of the processed region to the right. A negative count undoes it.
  void SetStartOffsetX(int columns);

  /// The scalar arithmetic, on the whole region.
  void Process8();
  void Process16();
  void ProcessRGBAFloat();
  void ProcessRGBAS2_14();
  void ProcessYUVA422();
  void ProcessYCCAFloat();
  void ProcessYCCAS2_14();

  /// The SSE2 arithmetic, which ignores the mask and the opacity. Each returns the number of leading columns that it
  /// did: all of them in 8 bits, and otherwise those of the whole blocks.
  int Process8_SSE2();
  int ProcessRGBAFloat_SSE2();
  int ProcessRGBAS2_14_SSE2();
  int ProcessYUVA422_SSE2();
  int ProcessYCCAFloat_SSE2();
  int ProcessYCCAS2_14_SSE2();

  /// Process8_SSE2, taking the front (F) and the back (B) as premultiplied (P) or not (NP), whatever their flags say.
  void Process8FPBP_SSE2();
  void Process8FNPBP_SSE2();
  void Process8FPBNP_SSE2();
  void Process8FNPBNP_SSE2();

 private:
  JX_LOCAL kojx::composite::OverSettings Settings() const;
  JX_LOCAL void RunScalar(const kojx::composite::OverKernel& kernel);
  JX_LOCAL int RunSse2(const kojx::composite::OverKernel& kernel, kojx::composite::OverSettings settings);
  JX_LOCAL void Run8Sse2As(bool front_premultiplied, bool back_premultiplied);
  JX_LOCAL void Run(const kojx::composite::OverKernel& kernel, const kojx::composite::OverSettings& settings,
                    const kojx::RowImages& images);
};
