// How a transform becomes an effect: the processor base runs it, through hooks that forward to the transform.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/dyadic_transform.h"
#include "jx/processor/named.h"
#include "jx/processor/transform_processor.h"
#include "jx/transform/transform_base.h"

namespace kojx {

/// The hooks that both kinds of effect have. `Mapping` is koJXTransformBase or a class derived from it.
template <ClassName kName, class Mapping, class Processor, bool kTwoInputs>
class JX_API TransformEffect : public Named<kName, Mapping, Processor> {
 public:
  /// These do nothing: the parameters get their defaults at construction only.
  void Init() {}
  void Trash() {}

  using Mapping::OnVerify;
  int OnVerify(IWGImage* input, IWGImage* output, int* error) override {
    return Mapping::OnVerify(input, kTwoInputs, this->GetDefaultColor(), output, error);
  }
  int OnPrepareData(IWGImage* input, const koJXVector2l& input_offset, const koJXBbox2l& output_region,
                    const koJXColor& default_color, int two_inputs, int do_filtering, int clamp_alpha, IWGImage* output,
                    int (*interrupt)(), volatile int* interrupt_flag, koJXBbox2l& covered_region, int* error) override {
    return Mapping::OnPrepareData(input, input_offset, output_region, default_color, two_inputs, do_filtering,
                                  clamp_alpha, output, interrupt, interrupt_flag, covered_region, error);
  }
  int OnCleanData(int* error) override { return Mapping::OnCleanData(error); }
  int OnMustInterrupt() override { return Processor::OnMustInterrupt(); }
};

/// Transforms one input. What it does not cover gets the default colour.
template <ClassName kName, class Mapping>
class JX_API MonadicTransformEffect : public TransformEffect<kName, Mapping, koJXMonadicTransformProc, false> {
 public:
  int DoMonadicTransformEffect(const koJXColor& default_color, IWGImage* output, const koJXBbox2l& region,
                               const koJXVector2l& offset, unsigned mode, unsigned concurrency, int group,
                               int* error) override {
    return Mapping::DoMonadicTransformEffect(default_color, output, region, offset, mode, concurrency, group, error);
  }
};

/// Transforms input B and lays it over input A. The output is premultiplied.
template <ClassName kName, class Mapping>
class JX_API DyadicTransformEffect : public TransformEffect<kName, Mapping, koJXDyadicTransformProc, true> {
 public:
  int GetImgAPremultiplied() const { return Mapping::GetImgAPremultiplied(); }
  int GetImgAPremultiplied() override { return Mapping::GetImgAPremultiplied(); }
  int DoDyadicTransformEffect(IWGImage* background, int background_is_dominant, const koJXVector2l& input_offset,
                              const koJXColor& default_color, IWGImage* output, const koJXBbox2l& region,
                              const koJXVector2l& offset, unsigned mode, unsigned concurrency, int group,
                              int* error) override {
    return Mapping::DoDyadicTransformEffect(background, background_is_dominant, input_offset, default_color, output,
                                            region, offset, mode, concurrency, group, error);
  }
};

}  // namespace kojx
