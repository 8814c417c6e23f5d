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
/// the input. The rounding, mask and channel bits are those of koJXConvolveImg. The cost of a pixel grows with the
/// cells of the ellipse. Its stages run one after the other, each in parallel as it does alone, with this effect's
/// concurrency and interrupt. A stage that fails, the copy or one of the edge sharpen, gives the sharpen its code.
///
/// Besides the codes of koJXConvolveImg:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrInvalidSharpenType (Verify): the type is unknown.
/// - oxelErrDegreeOutOfRange (Verify): the degree lies outside [0, 1].
/// - oxelErrEdgeSensitivityOutOfRange (Verify): for the edge sharpen, the sensitivity lies outside [0, 1].
/// - oxelErrOutOfMemory: the kernel or (Execute) a temporary image could not be made. Or (Verify, and Execute before
///   anything is allocated) the kernel lies far past the frame, with more than 16 weights for each pixel of the input,
///   and has more than 2^24 weights, or its taps over the rows to sharpen would cost many times what the frame does.
///   So a radius of a few times the frame's size runs. This code comes only where the call has no other fault: Verify
///   gives any other code first, and so does Execute.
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
  /// Whether the kernel of the radii fits the frame.
  JX_LOCAL bool KernelFits();
  /// A stage's `result`, recording its code as ours.
  JX_LOCAL int FailedStage(const koJXProcessor& stage, int result);
  std::unique_ptr<float[]> kernel_;  ///< What m_pKernel points to.
};
