// What an effect hands on to the effects that it runs as its stages, so that they run as the host asked it to run.
#pragma once

#include "jx/base/parallel_rows.h"
#include "jx/processor/image_processor.h"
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
    stage.SetProcessingConcurrency(concurrency);
    stage.SetProcessorGroup(processor_group);
    if (auto* const image_stage = dynamic_cast<koJXImgProc*>(&stage))
      image_stage->m_bROISet |= koJXImgProc::kRunAsStage;
  }
};

/// Gives `stage` the concurrency and processor group of `host`, and leaves its interrupt alone: a stage that polls
/// the host's interrupt leaves other rows when it stops, so whether it gets one is each caller's own decision.
inline void HandOnThreads(const koJXProcessor& host, koJXProcessor& stage) { StageThreads::Of(host).ApplyTo(stage); }

/// Aims `stage` from `input` to `output` over `host`'s region and at its output offset, in `mode`, on the host's
/// threads: the effect that a host runs in its own place, such as a copy where its parameters change nothing. The
/// interrupt, the mask and the default colour are each caller's to hand on or not.
template <class Stage>
void AimStage(const koJXImgProc& host, Stage& stage, IWGImage* input, IWGImage* output, unsigned mode) {
  stage.SetInputImg(input);
  stage.SetOutputImg(output);
  stage.SetROI(host.GetROI());
  stage.SetOutputOffset(host.GetOutputOffset());
  stage.SetProcessingMode(mode);
  HandOnThreads(host, stage);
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
