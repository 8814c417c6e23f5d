#include "jx/filter/wavelet_base.h"

#include <gtest/gtest.h>

#include "support/frame.h"

namespace jxtest {
namespace {

/// A wavelet effect that binds two float images and runs one operation.
struct Wavelets : koJXWaveletBaseProc {
  Wavelets(const Frame& in, const Frame& other) : first(in), second(other), result(in.Blank()) {
    SetImage(koJXImageHelper(first.Image()), koJXWaveletFirstInput);
    SetImage(koJXImageHelper(second.Image()), koJXWaveletSecondInput);
    SetImage(koJXImageHelper(result.Image()), koJXWaveletResult);
    m_nLevels = 2;
  }

  const Frame& Run(int operation) {
    m_nOperation = operation;
    EXPECT_EQ(DoEffect(), oxelSuccess);
    return result;
  }

  using koJXWaveletBaseProc::m_afDenoise1;
  using koJXWaveletBaseProc::m_afLevels;
  using koJXWaveletBaseProc::m_bUseCircularShifts;
  using koJXWaveletBaseProc::m_bUseFirstInput;
  using koJXWaveletBaseProc::m_eDenoiseMethod;
  using koJXWaveletBaseProc::m_nShifts;
  using koJXWaveletBaseProc::m_oResult;
  using koJXWaveletBaseProc::m_oStored;

  Frame first, second, result;
};

TEST(WaveletBase, RunsItsOperationsOnTheDecompositions) {
  const Frame a = Frame::Noise(OXELUID_RGBA_FLOAT, 8, 6, 1), b = Frame::Noise(OXELUID_RGBA_FLOAT, 8, 6, 2);
  Wavelets wavelets(a, b);
  EXPECT_EQ(wavelets.Run(0), a.Blank());  // nothing
  EXPECT_EQ(wavelets.Run(1), a);          // a copy of the source
  wavelets.m_bUseFirstInput = 0;
  EXPECT_EQ(wavelets.Run(1), b);
  wavelets.m_bUseFirstInput = 1;
  EXPECT_TRUE(SamePixels(wavelets.Run(2), a, 1e-5));  // there and back
  EXPECT_EQ(wavelets.m_oStored.Levels(), 2);
  const Frame packed = wavelets.Run(3);  // the packed form of what operation 2 stored
  EXPECT_NE(packed, a);
  wavelets.result = packed;
  wavelets.SetImage(koJXImageHelper(wavelets.result.Image()), koJXWaveletBaseProc::koJXWaveletResult);
  EXPECT_EQ(wavelets.Run(1), a);  // bound again, and written

  // Mixing all of the second input's levels and low band gives the second input.
  wavelets.m_afLevels = {1, 1, 1};
  EXPECT_TRUE(SamePixels(wavelets.Run(14), b, 1e-5));
  // Circular shifts give an image even for the packed operation.
  wavelets.m_eDenoiseMethod = xnWaveletDenoisingSoft;
  wavelets.m_bUseCircularShifts = 1;
  wavelets.m_nShifts = 3;
  EXPECT_TRUE(SamePixels(wavelets.Run(10), a, 1e-5));
}

TEST(WaveletBase, NamesItselfAndBindsOnlyTheThree) {
  const Frame a = Frame::Noise(OXELUID_MONO_RAW_8, 4, 4);
  Wavelets wavelets(Frame(OXELUID_RGBA_FLOAT, 4, 4), Frame(OXELUID_RGBA_FLOAT, 4, 4));
  EXPECT_STREQ(wavelets.GetActualClassName(), "koJXWaveletBaseProc");
  wavelets.Set8BitsImage(koJXImageHelper(a.Image()), koJXWaveletBaseProc::koJXWAVELET_IMAGE(3));
  wavelets.Set8BitsImage(koJXImageHelper(a.Image()), koJXWaveletBaseProc::koJXWaveletSecondInput);
  wavelets.m_bUseFirstInput = 0;
  wavelets.Run(1);
  EXPECT_EQ(wavelets.m_oResult.Width(), 4);
  EXPECT_EQ(wavelets.m_oResult.Channels(), 1);
  EXPECT_EQ(wavelets.m_oResult.Sample(2, 3, 0), a.Sample(2, 3));
}

}  // namespace
}  // namespace jxtest
