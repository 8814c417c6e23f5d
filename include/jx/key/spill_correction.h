// Removes the spill of a blue or green screen from a keyed picture, and a few related chroma repairs.
#pragma once

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/key/key_base.h"
#include "jx/maths/vector.h"
#include "jx/processor/dyadic_pixel.h"

/// Corrects the chroma of input A by one of six methods (m_Method); input B gives the alpha of methods 1 to 3. The
/// members are public data. Colour and alpha are written in one pass.
///
/// Formats (after koJXKeyBase::KeyerVerify): RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT, BGRA_RAW_32_VIDEO (methods 5 and 6),
/// and CbYCrY and CbYCrYA in 8 bits, S2.14 and float (not method 4; method 2 only with alpha). Outside the crop box
/// pixels keep input A's values. On RGBA, methods 1 to 3 take input B's alpha and the others A's; a 4:2:2 alpha plane
/// takes B's. The channel bits are not read. Method 4 with nothing to do, method 4 on 4:2:2 and method 6 with a grey
/// key colour pass input A through, with the channel bits and the mask.
///
/// Threads: in parallel: a pass-through (of those three) copies in parallel whatever the interrupt. A correction's
/// rows run in parallel unless their order could show (an interrupt set, a concurrency of 1, or an input over the
/// output's memory), and then on the calling thread, polling the interrupt after each row.
///
/// Execute refuses a 4:4:4:4 output with alpha, or another format that it cannot correct, with the code that Verify
/// gives the call, whatever Verify finds first, and where Verify gives none, with oxelErrFormatNotSupported. Besides
/// the codes of koJXDyadicPixelProcBase (KeyerVerify refuses with oxelFailure and records nothing):
/// - oxelErrFormatNotSupported: a method not 1 to 6, method 2 without alpha, BGRA_RAW_32_VIDEO with another method
///   than 5 or 6, or (Execute) a format it cannot correct.
/// - oxelErrSpillParameterOutOfRange (Verify): a parameter out of the range that its member gives.
class JX_API koJXSpillCorrection : public kojx::Named<"koJXSpillCorrection", koJXKeyBase, koJXDyadicPixelProcBase> {
 public:
  koJXSpillCorrection() { Init(); }
  ~koJXSpillCorrection() override;

  /// Resets every parameter to its default.
  void Init();
  void Trash() {}

  int Execute() override;
  int Verify() override;
  int PrepareData() override;
  int DoEffect() override;

  /// Where the line through (x1, y1) and (x2, y2) meets the one through (x3, y3) and (x4, y4). Nearly parallel
  /// lines have the first slope raised by 1e-7; a vertical line is taken at its x.
  static void LineIntersectionWithReduction(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                            float y4, float& x, float& y);
  /// a[0] * b[1] - a[1] * b[0].
  static float Cross2D(const CXNVector2<float>& a, const CXNVector2<float>& b);

  koJXColor m_KeyColor{0, 0, 0, 0};      ///< The screen colour (methods 1, 3, 6).
  koJXColor m_ReplaceColor{0, 0, 0, 0};  ///< Methods 1 to 3: the chroma given; 5: the centre of the disc.
  koJXColor m_TargetColor{0, 0, 0, 0};   ///< Method 5: the chroma the disc moves to.
  double m_Angle = 0;        ///< Degrees, [0, 360]. Method 1: the wedge opens 1 + this; 6: twice its half-opening.
  double m_Lift = 0;         ///< Method 1.
  double m_Gain = 0;         ///< Method 1; 0 corrects nothing.
  double m_LumaOffset = 0;   ///< Methods 1 to 3, in full scales of an 8-bit code, [-1, 1].
  double m_LumaGain = 1;     ///< Methods 1 to 3, [0, 2].
  double m_Radius = 0;       ///< Method 5, in chroma units, at least 0.
  double m_Softness = 0;     ///< Method 5: the disc's soft edge; method 3: the soft zone, in full scales. At least 0.
  double m_Threshold = 0;    ///< Method 3, in full scales.
  double m_ClipLow = 0;      ///< Methods 1 and 3: the key mapped to 0, [0, 1].
  double m_ClipHigh = 1;     ///< Methods 1 and 3: the key mapped to 1, [0, 1].
  double m_SpillAngle = 0;   ///< Method 6: degrees added to each side of the wedge.
  double m_SpillOffset = 0;  ///< Method 6: the apex is pulled back by a quarter of this, [0, 1].
  double m_ApexOffset = 0;   ///< Method 6: the apex at this fraction of the key's chroma, [0, 1].
  double m_LumaOffsetScaled = 0;    ///< Written by PrepareData: the luma offset in output units.
  int m_ChannelPassThrough = 0;     ///< Written by PrepareData: method 4 has nothing to do.
  int m_NeutralKeyPassThrough = 0;  ///< Written by PrepareData: method 6's key colour has no chroma.
  /// 1 to 6; the default, 0, fails Verify:
  /// - 1: a lift-and-gain key about the key colour's direction pulls the chroma to the replacement colour's, and the
  ///   luma to luma * m_LumaGain + m_LumaOffset.
  /// - 2: the same by input A's own alpha: where A is transparent the chroma becomes the replacement colour's.
  /// - 3: the key is how far the screen channel (blue or green) rises above the other two, by threshold and softness.
  /// - 4: limits blue to green (m_ChannelMode 4) or copies red into green (2); RGBA only.
  /// - 5: chroma within m_Radius of the replacement colour's moves to the target colour's, with a soft edge.
  /// - 6: chroma in a wedge about the key colour's direction slides back along it onto the wedge's edge.
  int m_Method = 0;
  int m_ChannelMode = 0;  ///< Method 4: 0, 2 or 4.

  /// What PrepareData derives for the rows.
  struct Prepared {
    float replace_cb = 0, replace_cr = 0;  ///< Methods 1 to 3, in output units.
    float luma_gain = 1, luma_offset = 0;
    float key_x = 1, key_y = 0, slope = 0, lift = 0, gain = 0;  ///< Method 1.
    bool clip = false;
    float clip_low = 0, clip_scale = 1;
    float screen_row[4] = {}, other_row[4] = {}, red_row[4] = {};  ///< Method 3.
    float soft = 0, threshold = 0;
    float radius_in = 0, radius_out = 0, radius_in2 = 0, radius_out2 = 0, edge_scale = 0;  ///< Method 5.
    float center_cb = 0, center_cr = 0, target_cb = 0, target_cr = 0;
    float key_cb = 0, key_cr = 0;  ///< Method 6.
    float apex_x = 0, apex_y = 0, edge_a_x = 0, edge_a_y = 0, edge_b_x = 0, edge_b_y = 0;
    float dir_a_x = 0, dir_a_y = 0, dir_b_x = 0, dir_b_y = 0;
  };

  /// What the last PrepareData derived.
  const Prepared& GetPrepared() const { return prepared_; }

 protected:
  /// Adds what DoEffect refuses, so that a refused run writes nothing.
  int CheckImages() override;

 private:
  JX_LOCAL int PassThrough();

  Prepared prepared_;
  kojx::key::KeyWindow window_;  ///< The crop rows and columns, inclusive.
};
