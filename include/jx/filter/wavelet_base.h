// The base of effects that work on the wavelet decomposition of images.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "jx/base/api.h"
#include "jx/image/image_view.h"
#include "jx/maths/wavelet.h"
#include "jx/processor/dyadic_pixel.h"

/// Holds four wavelet decompositions, the first and second input, a stored transform and the result, and runs one
/// operation on them, chosen by m_nOperation. A derived effect sets the protected parameters, binds images to the
/// decompositions with SetImage or Set8BitsImage, and runs through the two-input Execute; a result bound to an image of
/// its size is written there.
///
/// The source is the first input, or the second when m_bUseFirstInput is 0; it takes m_eNormalization, and an
/// operation that transforms it m_eFilterType too. Operations:
/// - 1: the result is the source.
/// - 2: stores the transform of the source, and the result is its inverse.
/// - 3: the result is the packed form of the transform stored by an earlier run.
/// - 5, 6: store the transform of the source; 6 also gives its packed form.
/// - 7: the result is the inverse of the source read as a packed transform.
/// - 8, 11, 10: denoise the source (below); the result is the image, or with 10 the packed transform.
/// - 9: denoises a copy of the stored transform, and the result is its inverse.
/// - 12, 13: edit the transform of the source by levels, or enhance its details; the result is the image, or the packed
///   transform.
/// - 14, 15: mix the transforms of both inputs by m_afLevels; the result is the image, or the packed transform.
/// - 16, 17: store the transform of the source; the result is its scaled low band, or a scaled detail band.
/// - Any other: nothing.
///
/// Denoising with method 0 shrinks the details of the transform directly; with another method and m_bUseCircularShifts
/// set and a positive shift count, it averages m_nShifts shifted copies and gives the image even for operation 10; else
/// it shrinks by the method.
///
/// Formats and codes: those of koJXDyadicPixelProcBase. DoEffect itself always succeeds.
///
/// Threads: on the calling thread, since each operation works on whole decompositions, one transform after another.
class JX_API koJXWaveletBaseProc : public koJXDyadicPixelProcBase {
 public:
  static constexpr const char* m_ClassName = "koJXWaveletBaseProc";

  /// Which decomposition an image is bound to.
  enum koJXWAVELET_IMAGE : int32_t {
    koJXWaveletFirstInput = 0,
    koJXWaveletSecondInput = 1,
    koJXWaveletResult = 2,
  };

  koJXWaveletBaseProc() { Init(); }
  koJXWaveletBaseProc(const koJXWaveletBaseProc&) : koJXWaveletBaseProc() {}
  koJXWaveletBaseProc& operator=(const koJXWaveletBaseProc&) { return *this; }

  /// The defaults of the parameters below; the decompositions are left as they are.
  void Init();

  const char* GetActualClassName() const override { return m_ClassName; }
  int DoEffect() override;

  /// Binds the image of `view` to a decomposition, as float samples or as bytes. Any other value binds nothing, and so
  /// does a view without pixels.
  void SetImage(const koJXImageHelper& view, koJXWAVELET_IMAGE which);
  void Set8BitsImage(const koJXImageHelper& view, koJXWAVELET_IMAGE which);

 protected:
  int m_nOperation;                   ///< Default 0: nothing.
  xnWaveletType m_eFilterType;        ///< Default -1.
  int m_nLevels;                      ///< Default 0.
  int m_nShifts;                      ///< Of the denoising by circular shifts. Default 0.
  std::array<float, 4> m_afDenoise1;  ///< The thresholds of the denoising, by level. Default 0.
  std::array<float, 4> m_afDenoise2;  ///< The factors of the denoising, by level. Default 1.
  float m_fEnhancement;               ///< Default 1.
  /// The gains of the editing, one for each level, and the weights of the mix, with one more for the low band; with
  /// fewer, the editing or the mix is skipped. Default none.
  std::vector<float> m_afLevels;
  int m_nEnhancement1 = 0;  ///< The levels of the two- and three-argument enhancements.
  int m_nEnhancement2 = 0;
  int m_nHighBandLevel = 1;             ///< Of operation 17.
  int m_nDenoiseCount;                  ///< How often the denoising shrinks. Default 1.
  xnWaveletDenoising m_eDenoiseMethod;  ///< Default 0: direct.
  CXNWaveletDecomposition<float> m_oFirst;
  CXNWaveletDecomposition<float> m_oSecond;
  CXNWaveletDecomposition<float> m_oStored;  ///< The last transform, kept from run to run.
  CXNWaveletDecomposition<float> m_oResult;
  int m_bEditByEnhancement;                 ///< Default 1; 0 edits by m_afLevels.
  int m_bUseFirstInput;                     ///< Default 1.
  int m_bOneArgEnhancement;                 ///< Default 0.
  int m_bTwoArgEnhancement;                 ///< Default 1; 0 takes the three-argument enhancement.
  int m_bUseCircularShifts;                 ///< Default 0.
  xnWaveletNormalization m_eNormalization;  ///< Default 0.
  xnSubChannelType m_eHighBandSubChannel = xnSubChannelHorizontal;  ///< Of operation 17.

 private:
  JX_LOCAL void Prepare(CXNWaveletDecomposition<float>& decomposition) const;
  JX_LOCAL CXNWaveletDecomposition<float> Transform(CXNWaveletDecomposition<float>& decomposition) const;
  /// Shrinks the details of `transform`, a copy of a transform.
  JX_LOCAL void Denoise(CXNWaveletDecomposition<float>& transform) const;
  JX_LOCAL void Edit(CXNWaveletDecomposition<float>& transform) const;
  JX_LOCAL CXNWaveletDecomposition<float>* Bound(koJXWAVELET_IMAGE which);
};
