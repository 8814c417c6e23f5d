// Sharpening with a kernel built from a radius and a degree.
#pragma once

#include <cstdint>
#include <memory>

#include "jx/base/api.h"
#include "jx/filter/convolve.h"

/// The kinds of sharpen.
enum koJXSharpenType : int32_t {
  koJXSharpenPlain = 1,  ///< Everywhere alike.
  koJXSharpenEdges = 2,  ///< In proportion to the strength of the edges.
};

/// Sharpens by a convolution: each cell of the ellipse of the radii weighs -degree, and the centre 1 plus degree times
/// the other cells, so that flat areas stay as they are. The edge sharpen weighs the result by the Roberts magnitude of
/// a grey copy, so that it sharpens edges and leaves flat areas alone; a mask then limits that map to itself.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16.
///
/// Threads: in parallel.
///
/// With a degree of 0, or both radii below 1, Execute copies the ROI without verifying, with the default colour outside
/// the input. The rounding, mask and channel bits are those of koJXConvolveImg, and so is its own run: a kernel of one
/// row far wider than the frame reads a row of what it reaches of the input at a time (at 2^20 by 0 on a mono frame of
/// 40 x 30, about 30 MB and half a second, where the bordered copy made it 95 MB), and a kernel of one column far
/// taller than the frame reads each row of what it reaches from one line (at 0 by 2^20, about 31 MB and half a second,
/// where the bordered copy made it 268 MB and a second). Its stages run one after the other, each in parallel as it
/// does alone, with this effect's concurrency and interrupt. A stage that fails, the copy or one of the edge sharpen,
/// gives the sharpen its code.
///
/// Besides the codes of koJXConvolveImg:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrInvalidSharpenType (Verify): the type is unknown.
/// - oxelErrDegreeOutOfRange (Verify): the degree lies outside [0, 1].
/// - oxelErrEdgeSensitivityOutOfRange (Verify): for the edge sharpen, the sensitivity lies outside [0, 1].
/// - oxelErrOutOfMemory: the kernel or (Execute) a temporary image could not be made. Or (Verify, and Execute before
///   anything is allocated) the kernel lies far past the frame, with more than 16 weights for each pixel of the input,
///   and has more than 2^24 weights, or its weights times the rows to sharpen (those of one field where the mode skips
///   the other) times (their samples per row + 32) pass 2^33, about a second on one core: past the frame its taps read
///   the same pixels again and again, but they are
///   summed one by one, in their order. So a radius of a few times the frame's size runs. This code comes only where
///   the call has no other fault: Verify gives any other code first, and so does Execute.
/// Where Execute refuses a call that Verify refuses too, the copy's refusal among them, it records Verify's code, that
/// of the first cause Verify finds, whatever its own checks found; a want of memory keeps its own code.
class JX_API koJXSharpenImg : public kojx::Named<"koJXSharpenImg", koJXConvolveImg> {
 public:
  koJXSharpenImg() { Init(); }
  koJXSharpenImg(const koJXSharpenImg&) : koJXSharpenImg() {}
  koJXSharpenImg& operator=(const koJXSharpenImg&) { return *this; }

  /// Plain, degree 1 and sensitivity 1. The radius stays as it is: by default 0.
  void Init();
  void Trash() {}

  int Verify() override;
  int Execute() override;
  int PrepareData() override;
  int CleanData() override;
  int DoEffect() override;

  /// The default is koJXSharpenPlain.
  void SetType(koJXSharpenType type) { m_eType = type; }
  koJXSharpenType GetType() const { return m_eType; }
  /// From 0 to 1. The default is 1.
  void SetDegree(float degree) { m_fDegree = degree; }
  float GetDegree() const { return m_fDegree; }
  /// Of the edge sharpen's detector, from 0 to 1: 1 finds every edge. The default is 1.
  void SetEdgeSensitivity(double sensitivity) { m_dfEdgeSensitivity = sensitivity; }
  double GetEdgeSensitivity() const { return m_dfEdgeSensitivity; }

  /// Builds the kernel for the current radii and degree, which GetKernel then gives, rows from the lowest line. A run
  /// builds its own and frees it. Returns oxelSuccess, or fails with oxelErrRadiusOutOfRange or oxelErrOutOfMemory.
  int BuildKernel();
  void FreeKernel();

  /// DoEffect for the edge sharpen.
  int Esharpen();

 protected:
  koJXSharpenType m_eType;
  float m_fDegree;
  double m_dfEdgeSensitivity;

 private:
  /// Whether the kernel of the radii fits the frame, as the header bounds it.
  JX_LOCAL bool KernelFits();
  /// A stage's `result`, recording its code as ours.
  JX_LOCAL int FailedStage(const koJXProcessor& stage, int result);
  std::unique_ptr<float[]> kernel_;  ///< What m_pKernel points to.
};
