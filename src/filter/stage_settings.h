// The settings that an effect hands on to the effects that it runs as its stages.
#pragma once

#include "jx/base/parallel_rows.h"
#include "jx/processor/processor.h"

namespace kojx::filter {

/// What the stages of a composed effect take over from it, so that they run as the host asked it to run.
struct StageSettings {
  int (*interrupt)() = nullptr;
  volatile int* interrupt_flag = nullptr;
  unsigned concurrency = koJXAutoConcurrency;
  int processor_group = koJXAnyProcessorGroup;

  void ApplyTo(koJXProcessor& stage) const {
    stage.SetInterruptFct(interrupt, interrupt_flag);
    stage.SetProcessingConcurrency(concurrency);
    stage.SetProcessorGroup(processor_group);
  }
};

}  // namespace kojx::filter
