// A smear: each pixel blended with the pixel a fixed offset back.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/processor/spatial_processor.h"

/// Drags the picture along a direction: out(x, y) = a in(x - dx, y - dy) + (1 - a) in(x, y), channel by channel.
/// Near the edges the displaced pixel comes from the border that the edge mode makes.
///
/// Formats: RGBA_RAW_32, MONO_RAW_8, RGBA_RAW_64, MONO_RAW_16.
///
/// Threads: in parallel: the bordered copy of the input is made in parallel whatever the interrupt, and the rows run in
/// parallel unless an interrupt is set, the concurrency is 1 or an input shares the output's memory, and then on the
/// calling thread, polling the interrupt after each row.
///
/// On bytes each of the two terms is rounded; on words the mix rounds once, and gives exactly each end at opacity 0 and
/// 1. The mask fades the smear into the input; where it is 0 the whole input pixel passes. On RGBA the channels that
/// the mode leaves out keep the input; mono ignores the channel bits.
///
/// A direction longer than the input's width or height shows each pixel, on that axis, what the edges show past the
/// frame, and costs no more than one just past the frame.
///
/// Besides the codes of koJXMonadicSpatialProc:
/// - oxelErrFormatNotSupported (Verify): any other format. Execute leaves the region as it was for one.
/// - oxelErrOutOfMemory (Execute): the region widened by the direction on each side would be wider or taller than an
///   image can be; where Verify, asked with the radius that the host set, refuses the call, Execute records its code.
/// - oxelErrParameterOutOfRange: the opacity lies outside [0, 1], as it does until SetAlpha.
/// - oxelErrInputHasNoPixels (the kernels, for a class of the host's): the direction has grown since PrepareData made
///   the bordered copy, which holds the direction that it had then around the region.
class JX_API koJXSmear : public kojx::Named<"koJXSmear", koJXMonadicSpatialProc> {
 public:
  koJXSmear() { Init(); }
  koJXSmear(const koJXSmear&) : koJXSmear() {}
  koJXSmear& operator=(const koJXSmear&) { return *this; }

  /// Direction (0, 0), opacity -1.
  void Init();
  void Trash() {}

  int Verify() override;
  /// Sets the radius to the direction's size, then prepares the bordered copy.
  int PrepareData() override;
  /// Sets the radius again to the direction's size, which the bordered copy may have cut to the frame.
  int CleanData() override;
  int DoEffect() override;

  /// In pixels: the displaced pixel of (x, y) is (x - dx, y - dy). The default is (0, 0).
  void SetDirection(const koJXVector2l& direction) { m_oDirection = direction; }
  const koJXVector2l& GetDirection() const { return m_oDirection; }
  /// The opacity of the displaced pixel, from 0 to 1. The default, -1, must be replaced before a run.
  void SetAlpha(double alpha) { m_dfAlpha = alpha; }
  double GetAlpha() const { return m_dfAlpha; }

  /// The two kernels that DoEffect chooses from: for RGBA_RAW_32 and MONO_RAW_8, and for RGBA_RAW_64 and MONO_RAW_16.
  /// Each leaves the region alone on any other format.
  int Process8();
  int Process16();

 protected:
  koJXVector2l m_oDirection;
  double m_dfAlpha;
  // During a run: in the bordered copy, the pixel at the processed region's origin, and the one displaced from it.
  unsigned char* m_pSourcePixel = nullptr;
  unsigned char* m_pDisplacedPixel = nullptr;

 private:
  JX_LOCAL int Run(bool words);
};
