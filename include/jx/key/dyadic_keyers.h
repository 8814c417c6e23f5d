// The luma and spectra keys as two-input effects.
#pragma once

#include "jx/base/api.h"
#include "jx/key/keyer_effect.h"
#include "jx/key/luma_keyer_base.h"
#include "jx/key/spectra_keyer_base.h"
#include "jx/processor/dyadic_pixel.h"

namespace kojx::key {
struct LumaKeyPlacement;
}  // namespace kojx::key

/// Keys the fill (input B) by the luma of the key source (input A), with the curve and switches of koJXLumaKeyerBase,
/// and no background. The dominant input gives what the mask leaves and the channels that the mode disables: on
/// RGBA, in the default mode, its alpha, so that nothing shows keyed until the mode enables alpha
/// (SetProcessingMode(koJXModeAllChannels)). On 4:2:2 with an alpha plane, a mode without alpha keeps the fill's alpha.
/// Every run sets `m_StraightMix` to 1, and lets the key go beyond [0, unity] as the curve gives it.
///
/// Formats: those of koJXLumaKeyerBase::KeyerVerify, as output and both inputs.
///
/// Threads: in parallel, whatever the interrupt, and a run stops after the row on which the interrupt asks. Where an
/// input or the mask lies over the output's memory other than exactly on its pixels, the rows run on the calling
/// thread instead, in the order of a run at concurrency 1, whose bytes they give.
///
/// Verify fails with no code, and Execute keys all the same, where koJXLumaKeyerBase::KeyerVerify refuses. Execute
/// refuses a 4:4:4:4 output with alpha, or another format that the rows cannot key, with the code that Verify gives the
/// call, whatever Verify finds first. Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported (Execute): a format that the rows cannot key, where Verify gives the call no code.
/// - oxelErrInvalidYCCRegion: on 4:2:2, regions or inputs that cut pixel pairs, as koJXVerifyROIAndMask finds them, but
///   for the key source's columns: each pixel takes its key from the key source's luma alone, so the key source may
///   lie at any column, unless it is the dominant input and is copied beside the part that both inputs cover. Execute
///   refuses what Verify refuses so, before the format, and writes nothing.
class JX_API koJXDyadicLumaKeyer
    : public kojx::KeyerEffect<"koJXDyadicLumaKeyer", koJXLumaKeyerBase, koJXDyadicPixelProcBase> {
 public:
  int DoEffect() override;

 protected:
  /// Adds the formats that the rows can key, so that a refused run writes nothing.
  int CheckImages() override;
  int PlacementCode(int code) override;

 private:
  /// Where the images of the run lie, for the 4:2:2 rows; `boxes` gets the pixels of the two inputs.
  JX_LOCAL kojx::key::LumaKeyPlacement Placement(koJXBbox2l (&boxes)[2]);
};

/// Keys the fill (input B) by the chroma of the key source (input A) through the spectra tables of
/// koJXSpectraKeyerBase, with no background: the matte goes into the output's alpha plane. Colour and alpha are
/// written in one pass.
///
/// Formats: CbYCrYA_24, CbYCrY709A_24, CbYCrYA_S2_14, CbYCrY709A_S2_14, CbYCrYA_FLOAT and CbYCrY709A_FLOAT, as output
/// and both inputs, each under its colour model. The crop box and the switches of koJXKeyBase play no part.
///
/// Threads: in parallel unless its order could show. It cannot be interrupted.
///
/// Verify fails with no code where koJXSpectraKeyerBase::KeyerVerify refuses: a format or colour model that the key
/// does not take, or m_ShowMatte. Execute refuses only what its codes below name.
///
/// Verify refuses a 4:4:4:4 output with alpha. Execute keys one where it has its tables, and where it refuses a call on
/// one, or refuses a format that it cannot key or the tables, it records the code that Verify gives the call, whatever
/// Verify finds first; where Verify gives none, its own below. Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported: a 4:2:2 output without an alpha plane; Execute also for formats it cannot key.
/// - oxelErrInvalidYCCRegion: as koJXDyadicChromaKeyer gives it, in Verify and Execute.
/// - oxelErrInvalidLUT (Execute): no tables object, or m_UseLumaLut without a LUT.
class JX_API koJXDyadicSpectraKeyer
    : public kojx::KeyerEffect<"koJXDyadicSpectraKeyer", koJXSpectraKeyerBase, koJXDyadicPixelProcBase> {
 public:
  int Verify() override;
  int DoEffect() override;

 protected:
  /// Adds the tables and the formats that the rows can key, so that a refused run writes nothing.
  int CheckImages() override;
};
