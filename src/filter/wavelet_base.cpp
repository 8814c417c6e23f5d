/*
 * Runs one wavelet operation, chosen by number, on images held as decompositions. SetImage and
 * Set8BitsImage fill the slots for the two inputs and the result; DoEffect picks a source,
 * transforms it, denoises, edits or mixes the coefficients as the operation asks, and assigns the
 * outcome to m_oResult. m_oStored outlives a call: operations 3 and 9 transform nothing themselves
 * and work on what an earlier operation left there.
 */
#include "jx/filter/wavelet_base.h"

using Decomposition = CXNWaveletDecomposition<float>;

void koJXWaveletBaseProc::Init() {
  // Operation 0 matches no case in DoEffect, so a run before one is chosen assigns no result.
  m_nOperation = 0;
  m_eFilterType = xnWaveletType(-1);
  m_nLevels = 0;
  m_nShifts = 0;
  m_afDenoise1 = {0, 0, 0, 0};
  m_afDenoise2 = {1, 1, 1, 1};
  m_fEnhancement = 1;
  m_nDenoiseCount = 1;
  m_eDenoiseMethod = xnWaveletDenoisingDirect;
  // With these defaults Edit takes the form of EnhanceSharpFeatures with two arguments. The flag
  // for one argument is tested first and wins if both are set.
  m_bEditByEnhancement = 1;
  m_bUseFirstInput = 1;
  m_bOneArgEnhancement = 0;
  m_bTwoArgEnhancement = 1;
  m_bUseCircularShifts = 0;
  m_eNormalization = xnWaveletNormalization(0);
}

// Null for an unknown slot, which both setters test. m_oStored has no slot, so callers cannot set
// it through them.
Decomposition* koJXWaveletBaseProc::Bound(koJXWAVELET_IMAGE which) {
  switch (which) {
    case koJXWaveletFirstInput:
      return &m_oFirst;
    case koJXWaveletSecondInput:
      return &m_oSecond;
    case koJXWaveletResult:
      return &m_oResult;
    default:
      return nullptr;
  }
}

void koJXWaveletBaseProc::SetImage(const koJXImageHelper& view, koJXWAVELET_IMAGE which) {
  Decomposition* decomposition = Bound(which);
  // A view that does not fit is ignored without an error, and the slot keeps what it held before.
  if (!decomposition || !view.HasPixels() || view.m_HelperChannelSize != sizeof(float)) return;
  // The channel count comes from the sizes in bytes: a pixel of 12 bytes with channels of 4 has 3.
  decomposition->SetImage(view.m_Width, view.m_Height, view.m_HelperPixelSize / view.m_HelperChannelSize,
                          view.PixelAs<float>(0, 0), view.m_LineJump);
}

void koJXWaveletBaseProc::Set8BitsImage(const koJXImageHelper& view, koJXWAVELET_IMAGE which) {
  Decomposition* decomposition = Bound(which);
  if (!decomposition || !view.HasPixels() || view.m_HelperChannelSize != 1) return;
  // With channels of one byte, the pixel size is already the channel count.
  decomposition->Set8BitsImage(view.m_Width, view.m_Height, view.m_HelperPixelSize, view.PixelAs<uint8_t>(0, 0),
                               view.m_LineJump);
}

// Has to run before Transform, which passes on only the levels and the channel type.
void koJXWaveletBaseProc::Prepare(Decomposition& decomposition) const {
  decomposition.SetFilter(m_eFilterType);
  decomposition.SetTypeOfNormalization(m_eNormalization);
}

Decomposition koJXWaveletBaseProc::Transform(Decomposition& decomposition) const {
  return decomposition.FWT(m_nLevels, xnChannelTypeAll);
}

void koJXWaveletBaseProc::Denoise(Decomposition& transform) const {
  const float* thresholds = m_afDenoise1.data();
  const float* factors = m_afDenoise2.data();
  if (m_eDenoiseMethod == xnWaveletDenoisingDirect) {
    transform.ReduceNoiseDirectly(thresholds, factors, m_nDenoiseCount);
  } else {
    transform.ReduceNoise(thresholds, factors, m_nDenoiseCount, m_eDenoiseMethod);
  }
}

void koJXWaveletBaseProc::Edit(Decomposition& transform) const {
  // Too few gains in m_afLevels leave the transform unedited, and DoEffect carries on with it as
  // it is.
  if (!m_bEditByEnhancement) {
    // Nothing to edit by without gains.
    if (std::ssize(m_afLevels) >= transform.Levels()) transform.EditByLevels(m_afLevels.data());
  } else if (m_bOneArgEnhancement) {
    transform.EnhanceSharpFeatures(m_fEnhancement);
  } else if (m_bTwoArgEnhancement) {
    transform.EnhanceSharpFeatures(m_fEnhancement, m_nEnhancement1);
  } else {
    transform.EnhanceSharpFeatures(m_fEnhancement, m_nEnhancement1, m_nEnhancement2);
  }
}

int koJXWaveletBaseProc::DoEffect() {
  Decomposition& source = m_bUseFirstInput ? m_oFirst : m_oSecond;
  source.SetTypeOfNormalization(m_eNormalization);
  // Circular shifts need all three: a method other than the direct one, the flag, and at least one
  // shift.
  const bool shifts = m_eDenoiseMethod != xnWaveletDenoisingDirect && m_bUseCircularShifts && m_nShifts > 0;
  switch (m_nOperation) {
    case 1:
      m_oResult = source;
      break;
    case 2:
      Prepare(source);
      m_oStored = Transform(source);
      // The inverse runs on a clone, so m_oStored still holds the coefficients for a later
      // operation 3 or 9.
      m_oResult = m_oStored.CloneDecomposition().IFWT();
      break;
    case 3:
      m_oResult = m_oStored.CloneDecomposition().GetImageInPackedForm();
      break;
    case 5:
      Prepare(source);
      m_oStored = Transform(source);
      break;
    case 6:
      Prepare(source);
      m_oStored = Transform(source);
      m_oResult = m_oStored.CloneDecomposition().GetImageInPackedForm();
      break;
    // Here the source is itself a packed decomposition, so it is unpacked and inverted with no
    // forward transform; m_oStored is not touched.
    case 7:
      m_oResult = source.UnpackDecomposedImage(m_eFilterType, m_nLevels, m_eNormalization).IFWT();
      break;
    case 8:
    case 10:
    case 11: {
      Prepare(source);
      // This path works on the image and leaves early: m_oStored keeps its earlier content, and
      // operation 10 yields the same as 8 and 11.
      if (shifts) {
        Decomposition image = source.CloneDecomposition();
        image.ReduceNoiseByCircularShifts(m_afDenoise1.data(), m_afDenoise2.data(), m_nShifts, m_nLevels,
                                          m_nDenoiseCount, m_eDenoiseMethod);
        m_oResult = image.CloneDecomposition();
        break;
      }
      m_oStored = Transform(source);
      Decomposition transform = m_oStored.CloneDecomposition();
      Denoise(transform);
      m_oResult = m_nOperation == 10 ? transform.GetImageInPackedForm() : transform.IFWT();
      break;
    }
    // Starts from the stored coefficients, so other denoising settings can be applied without a
    // new forward transform. The clone keeps one run's denoising out of the next.
    case 9: {
      Decomposition transform = m_oStored.CloneDecomposition();
      if (shifts) {
        transform.ReduceNoiseByCircularShifts(m_afDenoise1.data(), m_afDenoise2.data(), m_nShifts, m_nLevels,
                                              m_nDenoiseCount, m_eDenoiseMethod);
      } else {
        Denoise(transform);
      }
      m_oResult = transform.IFWT();
      break;
    }
    case 12:
    case 13: {
      Prepare(source);
      Decomposition transform = Transform(source);
      Edit(transform);
      m_oResult = m_nOperation == 13 ? transform.GetImageInPackedForm() : transform.IFWT();
      break;
    }
    case 14:
    case 15: {
      // Both inputs take part whatever m_bUseFirstInput says, so each gets the filter and the
      // normalization.
      m_oFirst.SetFilter(m_eFilterType);
      m_oSecond.SetFilter(m_eFilterType);
      m_oFirst.SetTypeOfNormalization(m_eNormalization);
      m_oSecond.SetTypeOfNormalization(m_eNormalization);
      const Decomposition first = Transform(m_oFirst);
      const Decomposition second = Transform(m_oSecond);
      // The mix takes a weight for each level and one for the low band.
      if (std::ssize(m_afLevels) <= first.Levels()) break;
      // Three levels need at least four weights to get here; with fewer, m_oResult keeps its old
      // content and the call still reports success.
      const Decomposition mix = first.MixByLevels(second, m_afLevels.data());
      m_oResult = m_nOperation == 15 ? mix.GetImageInPackedForm() : mix.IFWT();
      break;
    }
    case 16:
      Prepare(source);
      m_oStored = Transform(source);
      m_oResult = m_oStored.GetScaledLowImage();
      break;
    case 17:
      Prepare(source);
      m_oStored = Transform(source);
      m_oResult = m_oStored.GetScaledHighImage(m_nHighBandLevel, m_eHighBandSubChannel);
      break;
    default:
      break;
  }
  return oxelSuccess;
}
