// What an effect hands on to the effects that it runs as its stages, so that they run as the host asked it to run.
#pragma once

#include "jx/base/parallel_rows.h"
#include "jx/processor/image_processor.h"
#include "jx/processor/monadic_processor.h"
#include "jx/processor/processor.h"

namespace kojx::processor {

/// The threads that a stage may use: the concurrency and processor group of the effect that runs it.
struct StageThreads {
  unsigned concurrency = koJXAutoConcurrency;
  int processor_group = koJXAnyProcessorGroup;

  static StageThreads Of(const koJXProcessor& host) {
    return {host.GetProcessingConcurrency(), host.GetProcessorGroup()};
  }

  /// Also marks `stage` as run by another effect, whose checks govern where its images lie.
  void ApplyTo(koJXProcessor& stage) const {
    ApplyThreadsTo(stage);
    if (auto* const image_stage = dynamic_cast<koJXImgProc*>(&stage))
      image_stage->m_bROISet |= koJXImgProc::kRunAsStage;
  }

  /// Whether another effect runs `effect` as its stage.
  static bool RunsAsStage(const koJXImgProc& effect) { return effect.RunsAsStage(); }

  /// The threads alone, for a stage that checks where its images lie as a host's own run does. Either way the stage's
  /// refusals keep their own codes, for the effect that runs it to hand on or replace.
  void ApplyThreadsTo(koJXProcessor& stage) const {
    stage.SetProcessingConcurrency(concurrency);
    stage.SetProcessorGroup(processor_group);
    if (auto* const image_stage = dynamic_cast<koJXImgProc*>(&stage))
      image_stage->m_bROISet |= koJXImgProc::kStageOfAnother;
  }
};

/// Gives `stage` the concurrency and processor group of `host`, and leaves its interrupt alone: a stage that polls
/// the host's interrupt leaves other rows when it stops, so whether it gets one is each caller's own decision.
inline void HandOnThreads(const koJXProcessor& host, koJXProcessor& stage) { StageThreads::Of(host).ApplyTo(stage); }

/// Aims `stage` from `input` to `output` over `host`'s region, mask rectangle and output offset, in `mode`, on the
/// host's threads: the effect that a host runs in its own place, such as a copy where its parameters change nothing
/// (a copy that a mask rectangle does not change). The interrupt, the mask image and the default colour are each
/// caller's to hand on or not. A host of one input aims the stage at its own placement, which its Verify checks as
/// the stage's own checks do, so the stage checks it as a host's run; a host of two inputs lays it over one of them
/// where both lie, and a host that is itself another's stage lies where that one placed it: they mark it.
template <class Stage>
void AimStage(const koJXImgProc& host, Stage& stage, IWGImage* input, IWGImage* output, unsigned mode) {
  stage.SetInputImg(input);
  stage.SetOutputImg(output);
  stage.SetROI(host.GetROI());
  stage.SetMask(host.GetMaskBox(), nullptr, host.GetMaskChannel());
  stage.SetOutputOffset(host.GetOutputOffset());
  stage.SetProcessingMode(mode);
  if (dynamic_cast<const koJXMonadicImgProc*>(&host) && !StageThreads::RunsAsStage(host)) {
    StageThreads::Of(host).ApplyThreadsTo(stage);
  } else {
    HandOnThreads(host, stage);
  }
}

/// The default colour of a stage that writes an alpha plane, for the host's `color`: the plane is a mono image, which
/// takes the red of a colour, so the red becomes the alpha, as in the alpha part of an effect's own run.
inline koJXColor AlphaPlaneColor(koJXColor color) {
  color.m_dfRed = color.m_dfAlpha;
  return color;
}

/// The threads and the interrupt together, for stages that stop when the effect that runs them stops.
struct StageSettings {
  int (*interrupt)() = nullptr;
  volatile int* interrupt_flag = nullptr;
  StageThreads threads;

  void ApplyTo(koJXProcessor& stage) const {
    stage.SetInterruptFct(interrupt, interrupt_flag);
    threads.ApplyTo(stage);
  }
};

}  // namespace kojx::processor
