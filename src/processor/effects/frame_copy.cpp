#include "jx/processor/frame_copy.h"

#include "jx/processor/over_color.h"
#include "processor/frame_copy.h"
#include "processor/frame_pieces.h"
#include "processor/held_fills.h"
#include "processor/stage_settings.h"

using namespace kojx::processor;

namespace {

struct FrameCopy {
  IHMWUnknown* source;
  IHMWUnknown* destination;
  koJXVector2l shift;  ///< From source to destination coordinates.
  unsigned mode;
  unsigned concurrency;
};

// A region that was widened to whole 4:2:2 pairs can overhang a source of odd width, hence the clipping.
int CopyPiece(const FrameCopy& copy, const koJXBbox2l& piece) {
  const koJXImageHelper source(copy.source);
  if (!source.HasPixels()) return oxelResultNullPointer;
  const koJXBbox2l clipped = piece & source.Bounds();
  const koJXVector2l offset = clipped.offset + copy.shift;
  return koJXCopyImage(copy.source, copy.destination, &clipped, &offset, copy.mode, copy.concurrency);
}

// Each piece is run as a stage: it lies where the caller's regions put it, which the caller's own checks govern, as
// they do for the region copy of the other pieces.
void LayPieceOverBlack(koJXImgOverColor& effect, const FrameCopy& copy, const koJXBbox2l& piece) {
  effect.SetInputImg(copy.source);
  effect.SetOutputImg(copy.destination);
  effect.SetROI(piece);
  effect.SetOutputOffset(piece.offset + copy.shift);
  effect.SetProcessingMode(copy.mode);
  StageThreads{.concurrency = copy.concurrency}.ApplyTo(effect);
}

int CopyPieceOverBlack(const FrameCopy& copy, const koJXBbox2l& piece) {
  koJXImgOverColor effect;
  LayPieceOverBlack(effect, copy, piece);
  return effect.Execute() == oxelSuccess ? oxelResultOk : oxelResultFailed;
}

/// The checks of its images that the effect makes at the start of Execute, before it writes.
struct OverBlackCheck : koJXImgOverColor {
  using koJXImgOverColor::CheckImages;
};

}  // namespace

int koJXCopyImage(IHMWUnknown* source, IHMWUnknown* destination, const koJXBbox2l& inner, const koJXBbox2l& outer,
                  const koJXVector2l* offset, int over_color, unsigned mode, unsigned concurrency) {
  if (WriteTrial::StopsWriting(kojx::Query<IWGImage>(destination).Get())) return oxelResultFailed;
  const WriteTrial::Aside aside;
  const FrameCopy copy{source, destination, offset ? *offset - outer.offset : koJXVector2l(), mode, concurrency};
  int first_failure = oxelResultOk;
  for (const koJXBbox2l& piece : FramePieces(inner, outer)) {
    if (piece.IsEmpty()) continue;
    const int result = over_color ? CopyPieceOverBlack(copy, piece) : CopyPiece(copy, piece);
    if (first_failure == oxelResultOk) first_failure = result;
  }
  return first_failure;
}

bool kojx::processor::TakesOverBlack(IHMWUnknown* source, IHMWUnknown* destination, const koJXBbox2l& inner,
                                     const koJXBbox2l& outer, const koJXVector2l* offset, unsigned mode) {
  const FrameCopy copy{source, destination, offset ? *offset - outer.offset : koJXVector2l(), mode, 0};
  for (const koJXBbox2l& piece : FramePieces(inner, outer)) {
    if (piece.IsEmpty()) continue;
    OverBlackCheck check;
    LayPieceOverBlack(check, copy, piece);
    if (check.CheckImages() != oxelSuccess) return false;
  }
  return true;
}
