// The chroma keyer as a two-input effect, and the chroma, luma and spectra keyers as three-input effects.
#pragma once

#include <typeinfo>

#include "jx/base/api.h"
#include "jx/image/roi_check.h"
#include "jx/key/chroma_keyer_base.h"
#include "jx/key/keyer_effect.h"
#include "jx/key/luma_keyer_base.h"
#include "jx/key/spectra_keyer_base.h"
#include "jx/processor/dyadic_pixel.h"
#include "jx/processor/multi_pixel.h"

namespace kojx {

/// A keyer of three inputs: the key source (input 0), the foreground (input 1) and the background (input 2), run by
/// koJXMultiImgPixelProc. The class adds DoEffect and CheckImages, which begins with CheckThreeInputs.
template <ClassName kName, class Algorithm>
class JX_API ThreeInputsKeyer : public KeyerEffect<kName, Algorithm, koJXMultiImgPixelProc, KeyerRun::kPlain> {
  using Base = KeyerEffect<kName, Algorithm, koJXMultiImgPixelProc, KeyerRun::kPlain>;

 public:
  /// The keyer effect's Verify, then oxelErrNoInputImage for fewer than three inputs; with filtering on,
  /// oxelErrFormatNotSupported whatever came before.
  int Verify() override {
    const int verified = Base::Verify();
    if (verified == oxelSuccess && this->m_nInputs < 3) return this->Fail(oxelErrNoInputImage);
    return this->m_bDoFiltering ? this->Fail(oxelErrFormatNotSupported) : verified;
  }

 protected:
  /// ReadsSlot for the keyer of class `keyer`, whose rows read the three inputs' slots, and no fill-in slot; every
  /// slot, for a class derived from it.
  bool ReadsSlotAs(unsigned slot, const std::type_info& keyer) const {
    return slot - this->m_nFillInBefore < 3 || !this->IsExactly(keyer);
  }
  /// The processor's CheckImages, then oxelErrNoInputImage for fewer than three inputs.
  int CheckThreeInputs() {
    if (Base::CheckImages() != oxelSuccess) return oxelFailure;
    return this->m_nInputs < 3 ? this->Fail(oxelErrNoInputImage) : oxelSuccess;
  }
};

}  // namespace kojx

/// Keys input B (the foreground) by the colours of input A (the key source) with the keys of koJXChromaKeyerBase,
/// with no background. The dominant input gives what the mask leaves and the channels that the mode disables: on
/// RGBA, in the default mode, its alpha, so that nothing shows keyed until the mode enables alpha
/// (SetProcessingMode(koJXModeAllChannels)). Colour and alpha are written in one pass.
///
/// Formats: those of koJXKeyBase::KeyerVerify, as output and both inputs, under m_ColorModel 64 or 512.
///
/// Threads: in parallel unless its order could show; a run stops after the row on which the interrupt asks. With both
/// field bits set, Execute succeeds at once and writes nothing.
///
/// Verify fails with no code, leaving GetLastError as it was, wherever koJXChromaKeyerBase::KeyerVerify refuses
/// (KeyType 0, the default, among them). Execute checks none of that but the tables: it keys with whatever it is given.
///
/// Execute refuses a 4:4:4:4 output with alpha, a format that the rows cannot key or missing tables, writing nothing,
/// with the code that Verify gives the call, whatever Verify finds first, or else its own. Besides the codes of
/// koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported (Execute): a format that the rows cannot key.
/// - oxelErrInvalidYCCRegion: on 4:2:2, regions or inputs that cut pixel pairs, as koJXVerifyROIAndMask finds them;
///   Execute refuses them too, and writes nothing: on pixel pairs before the format, as the base does.
/// - oxelErrInvalidLUT (Execute): the tables that KeyerVerify asks for are missing.
class JX_API koJXDyadicChromaKeyer
    : public kojx::KeyerEffect<"koJXDyadicChromaKeyer", koJXChromaKeyerBase, koJXDyadicPixelProcBase> {
 public:
  int DoEffect() override;
  /// With Bypass, whose copy lays the foreground through the mask on YCbCr too.
  int IsPixelMaskingSupportedForYCCFormats() override { return Bypass != 0; }

 protected:
  /// Adds what DoEffect refuses, so that a refused run writes nothing.
  int CheckImages() override;
};

/// Keys the foreground (input 1) by the colours of the key source (input 0) with the keys of koJXChromaKeyerBase, and
/// lays it over the background (input 2). The dominant input is input 0 or 1 if it is set to it, else input 2.
/// SetClampAlphaWhenUsedAsOpacity limits S2.14 and float keys to [0, unity] before they mix with the background.
///
/// Formats: those of koJXDyadicChromaKeyer, as output and all three inputs.
///
/// Threads: in parallel unless its order could show; a run stops after the row on which the interrupt asks.
///
/// Verify fails with no code where koJXChromaKeyerBase::KeyerVerify refuses, as koJXDyadicChromaKeyer's does, and
/// Execute keys all the same. Where Execute refuses a 4:4:4:4 output with alpha, for any cause but a want of memory, a
/// format that the rows cannot key or missing tables, it records the code that Verify gives the call, whatever Verify
/// finds first, or else its own. Besides the codes of koJXMultiImgPixelProc:
/// - oxelErrFormatNotSupported (Verify): filtering is on (SetDoFiltering); Execute also for a format that the rows
///   cannot key, and with filtering on for whatever its checks refuse but a want of memory.
/// - oxelErrNoInputImage: fewer than three inputs.
/// - oxelErrInvalidYCCRegion: on 4:2:2, regions or inputs that cut pixel pairs, as koJXVerifyROIAndMask finds them;
///   Execute refuses them too, and writes nothing.
/// - oxelErrInvalidLUT (Execute): the tables that KeyerVerify asks for are missing.
class JX_API koJX3InputsChromaKeyer : public kojx::ThreeInputsKeyer<"koJX3InputsChromaKeyer", koJXChromaKeyerBase> {
 public:
  int DoEffect() override;
  /// With Bypass, whose copy lays the foreground through the mask on YCbCr too.
  int IsPixelMaskingSupportedForYCCFormats() override { return Bypass != 0; }

 protected:
  int CheckImages() override;
  bool ReadsSlot(unsigned slot) const override;
};

/// Keys the fill (input 1) by the luma of the key source (input 0) with the curve and switches of koJXLumaKeyerBase,
/// and lays it over the background (input 2). The dominant input gives what the mask leaves and the channels that the
/// mode disables; SetClampAlphaWhenUsedAsOpacity limits S2.14 and float keys before they mix.
///
/// Formats: those of koJXLumaKeyerBase::KeyerVerify, as output and all three inputs.
///
/// Threads: in parallel, whatever the interrupt, and a run stops after the row on which the interrupt asks. Where an
/// input or the mask lies over the output's memory other than exactly on its pixels, the rows run on the calling
/// thread instead, in the order of a run at concurrency 1, whose bytes they give.
///
/// Verify fails with no code, and Execute keys all the same, where koJXLumaKeyerBase::KeyerVerify refuses. Where
/// Execute refuses a 4:4:4:4 output with alpha, for any cause but a want of memory, or a format that the rows cannot
/// key, it records the code that Verify gives the call, whatever Verify finds first, or else its own. Besides the
/// codes of koJXMultiImgPixelProc:
/// - oxelErrFormatNotSupported (Verify): filtering is on; Execute also for a format that the rows cannot key, and with
///   filtering on for whatever its checks refuse but a want of memory.
/// - oxelErrNoInputImage: fewer than three inputs.
/// - oxelErrInvalidYCCRegion: as koJX3InputsChromaKeyer gives it, but for the key source's columns: its luma alone is
///   read, so it may lie at any column, unless it is the dominant input (the first where the host names none) and is
///   copied beside the part that all inputs cover.
class JX_API koJX3InputsLumaKeyer : public kojx::ThreeInputsKeyer<"koJX3InputsLumaKeyer", koJXLumaKeyerBase> {
 public:
  int DoEffect() override;

 protected:
  int CheckImages() override;
  bool ReadsSlot(unsigned slot) const override;
  int PlacementCode(int code) override;
};

/// Keys the fill (input 1) by the chroma of the key source (input 0) through the spectra tables of
/// koJXSpectraKeyerBase, and lays it over the background (input 2).
///
/// Formats: those of koJXSpectraKeyerBase::KeyerVerify, as output and all three inputs.
///
/// Threads: in parallel unless its order could show. It cannot be interrupted.
///
/// Verify fails with no code where koJXSpectraKeyerBase::KeyerVerify refuses: a format or colour model that the key
/// does not take, or m_ShowMatte. Execute refuses only what its codes below name. Where it refuses a 4:4:4:4 output
/// with alpha, for any cause but a want of memory, a format that the rows cannot key or missing tables, it records the
/// code that Verify gives the call, whatever Verify finds first, or else its own. Besides the codes of
/// koJXMultiImgPixelProc:
/// - oxelErrFormatNotSupported (Verify): filtering is on; Execute also for a format that the rows cannot key, and with
///   filtering on for whatever its checks refuse but a want of memory.
/// - oxelErrNoInputImage: fewer than three inputs.
/// - oxelErrInvalidYCCRegion: as koJX3InputsChromaKeyer gives it, in Verify and Execute.
/// - oxelErrInvalidLUT (Execute): no tables object, or m_UseLumaLut without a LUT.
class JX_API koJX3InputsSpectraKeyer : public kojx::ThreeInputsKeyer<"koJX3InputsSpectraKeyer", koJXSpectraKeyerBase> {
 public:
  int DoEffect() override;

 protected:
  int CheckImages() override;
  bool ReadsSlot(unsigned slot) const override;
};
