// The one way in which the toolbox runs an effect for a host: check, build, configure, run, destroy.
#pragma once

#include <array>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/image_view.h"
#include "jx/processor/channels.h"

namespace kojx::toolbox {

/// An effect's Execute, as the result of a one-call function: the effect's own code is not passed on.
constexpr int ResultOf(int executed) { return executed == oxelSuccess ? oxelResultOk : oxelResultFailed; }

/// The resolution of an image, or nothing when it is no image.
inline std::optional<koJXVector2l> ResolutionOf(IHMWUnknown* object) {
  const iptr<IWGImage> image = Query<IWGImage>(object);
  if (!image) return std::nullopt;
  koJXVector2l size;
  image->GetRes(&size.x, &size.y);
  return size;
}

/// Whether an object can be read as an image: oxelResultNullPointer when it is null, oxelResultNoInterface when it
/// lacks either image interface, oxelResultOk otherwise.
inline int CheckInterfaces(IHMWUnknown* object) {
  if (!object) return oxelResultNullPointer;
  return Query<IWGImage>(object) && Query<IWGImage2>(object) ? oxelResultOk : oxelResultNoInterface;
}

/// CheckInterfaces, and then oxelResultNullPointer for an image without pixels.
inline int CheckImage(IHMWUnknown* object) {
  const int result = CheckInterfaces(object);
  if (result != oxelResultOk) return result;
  return koJXImageHelper(object).HasPixels() ? oxelResultOk : oxelResultNullPointer;
}

/// How a one-call function uses the shared arguments.
struct OneCall {
  /// The images without which nothing is done, in the first places of `required`; `is_required` marks those places.
  std::array<IHMWUnknown*, 3> required = {};
  std::array<bool, 3> is_required = {};
  /// The image whose whole is the default ROI.
  IHMWUnknown* roi_image = nullptr;
  /// Whether that image is looked at only when no ROI is given.
  bool roi_image_only_when_needed = false;
  const koJXBbox2l* roi = nullptr;
  const koJXVector2l* output_offset = nullptr;
  unsigned mode = 0;
  /// Left at the effect's default when absent.
  std::optional<unsigned> concurrency;
  IHMWUnknown* mask = nullptr;
  koJXImageChannel mask_channel = koJXImageChannelAlpha;

  /// The region as a function takes it: the image whose whole is the default ROI, the ROI, the output offset and the
  /// mode.
  OneCall& Region(IHMWUnknown* image, const koJXBbox2l* box, const koJXVector2l* offset, unsigned processing_mode) {
    roi_image = image;
    roi = box;
    output_offset = offset;
    mode = processing_mode;
    return *this;
  }
  /// The concurrency that the caller gives, which is set even when it is 0.
  OneCall& Concurrency(unsigned threads) {
    concurrency = threads;
    return *this;
  }
  OneCall& Mask(IHMWUnknown* image, koJXImageChannel channel) {
    mask = image;
    mask_channel = channel;
    return *this;
  }
};

/// The images that a function requires, in the order of its arguments.
template <class... Images>
OneCall Requiring(Images... images) {
  OneCall call;
  int index = 0;
  ((call.required[index] = images, call.is_required[index++] = true), ...);
  return call;
}

/// Gives a two-input effect its inputs and output, with input A dominant.
template <class Effect>
void BindTwoInputs(Effect& effect, IHMWUnknown* input_b, IHMWUnknown* input_a, IHMWUnknown* output) {
  effect.SetInputImgA(input_a);
  effect.SetInputImgB(input_b);
  effect.SetOutputImg(output);
  effect.SetDominantInput(input_a);
}

/// Gives a one-input effect its input and output.
template <class Effect>
void BindOneInput(Effect& effect, IHMWUnknown* input, IHMWUnknown* output) {
  effect.SetInputImg(input);
  effect.SetOutputImg(output);
}

/// The effect that `make` gives: an object, or a pointer that owns one.
template <class Made>
auto& EffectOf(Made& made) {
  if constexpr (requires { *made; }) {
    return *made;
  } else {
    return made;
  }
}

/// Runs the effect that `make` builds once. `configure(effect)` gives it its images and parameters; the ROI, the output
/// offset, the mode, the concurrency and the mask are set here, after it. Nothing is built unless the required images
/// are there and the default ROI can be had.
///
/// A failure to allocate is oxelResultOutOfMemory, and anything else thrown oxelResultFailed: no exception leaves a
/// function of the host's.
template <class Make, class Configure>
int RunOnce(const OneCall& call, Make make, Configure configure) {
  for (int i = 0; i < 3; ++i) {
    if (call.is_required[i] && !call.required[i]) return oxelResultNullPointer;
  }
  koJXBbox2l roi;
  if (call.roi && call.roi_image_only_when_needed) {
    roi = *call.roi;
  } else {
    const std::optional<koJXVector2l> size = ResolutionOf(call.roi_image);
    if (!size) return oxelResultFailed;
    roi = call.roi ? *call.roi : koJXBbox2l(0, 0, size->x, size->y);
  }
  const koJXVector2l offset = call.output_offset ? *call.output_offset : roi.offset;

  koJXBbox2l mask_box;
  if (call.mask) {
    if (const std::optional<koJXVector2l> size = ResolutionOf(call.mask)) mask_box = {0, 0, size->x, size->y};
  }

  try {
    auto made = make();
    auto& effect = EffectOf(made);
    configure(effect);
    effect.SetROI(roi);
    effect.SetOutputOffset(offset);
    effect.SetProcessingMode(call.mode);
    if (call.concurrency) effect.SetProcessingConcurrency(*call.concurrency);
    if (call.mask) effect.SetMask(mask_box, call.mask, call.mask_channel);
    return ResultOf(effect.Execute());
  } catch (const std::bad_alloc&) {
    return oxelResultOutOfMemory;
  } catch (...) {
    return oxelResultFailed;
  }
}

/// A `make` for RunOnce that builds the effect in place, with these constructor arguments.
template <class Effect, class... Arguments>
auto Build(const Arguments&... arguments) {
  return [=] { return std::make_optional<Effect>(arguments...); };
}

}  // namespace kojx::toolbox
