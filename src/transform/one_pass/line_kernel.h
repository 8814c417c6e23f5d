// Every one-pass line is a stepper and a sampler. The stepper's Next() says where each output pixel lies in the input,
// rounded in the way of its transform; the sampler (samplers.h, mipmap.h) makes a pixel of that:
//
//   ForLineFormat(input.view.m_Format, [&]<class Format>(Format) {
//     RunLine(MyStepper(start), BilinearSampler<Format>{input.Pixels<Format>()}, count, out);
//   });
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "jx/base/geometry.h"
#include "jx/base/uid.h"
#include "jx/image/image_view.h"
#include "jx/pixel/sampling_traits.h"
#include "transform/one_pass/mipmap.h"
#include "transform/one_pass/samplers.h"

namespace kojx::transform {

/// What the lines of a run read. It comes from koJXTransformBase::GetLineInput.
struct LineInput {
  const koJXImageHelper& view;
  koJXBbox2l box;    ///< The pixels of the view that may be read.
  const void* fill;  ///< The pixel that lies everywhere else.
  Pyramid pyramid;   ///< Only in a prefiltered run.

  template <class Format>
  Source<Format> Pixels() const {
    return {view, box, fill};
  }
};

/// The eight kinds of pixel that the lines know. They never look at the order or the meaning of the channels.
enum class LinePixel { kNone, kByte4, kByte1, kWord4, kWord1, kS2_14x4, kS2_14x1, kFloat4, kFloat1 };

LinePixel LinePixelOf(const _hmwUID& format);

/// Calls `body` with an object of the sampling format of `format`; not at all if the lines do not serve that.
template <class Body>
void ForLineFormat(const _hmwUID& format, const Body& body) {
  switch (LinePixelOf(format)) {
    case LinePixel::kByte4:
      return body(koJXFormat4Channel<koJXTransFormatUByte>());
    case LinePixel::kByte1:
      return body(koJXFormat1Channel<koJXTransFormatUByte>());
    case LinePixel::kWord4:
      return body(koJXFormat4Channel<koJXTransFormatUShort>());
    case LinePixel::kWord1:
      return body(koJXFormat1Channel<koJXTransFormatUShort>());
    case LinePixel::kS2_14x4:
      return body(koJXFormat4Channel<koJXTransFormatS2_14>());
    case LinePixel::kS2_14x1:
      return body(koJXFormat1Channel<koJXTransFormatS2_14>());
    case LinePixel::kFloat4:
      return body(koJXFormat4Channel<koJXTransFormatFloat>());
    case LinePixel::kFloat1:
      return body(koJXFormat1Channel<koJXTransFormatFloat>());
    case LinePixel::kNone:
      return;
  }
}

/// Calls `visit(i, position)` for the stepper's next `count` pixels. A stepper that works on two pixels at once has
/// NextPair() in place of Next(); after an odd count, the second of its last pair is lost.
template <class Stepper, class Visit>
void Step(Stepper& stepper, int count, const Visit& visit) {
  if constexpr (requires { stepper.NextPair(); }) {
    for (int64_t i = 0; i < count; i += 2) {
      const auto [first, second] = stepper.NextPair();
      visit(i, first);
      if (i + 1 < count) visit(i + 1, second);
    }
  } else {
    for (int64_t i = 0; i < count; ++i) visit(i, stepper.Next());
  }
}

/// Puts the stepper's next `count` positions into a sampler's batch. A stepper whose sites lie exactly on a straight
/// line may offer Ahead(n), the site that it will reach in n more steps. One whose points never turn back in either
/// coordinate may say kMonotonic.
template <class Stepper, class Sampler>
void FillBatch(Stepper& stepper, const Sampler& sampler, int count, typename Sampler::Batch& batch) {
  if constexpr (requires { stepper.Ahead(0); }) {
    if (batch.PutStraight(sampler, stepper, count)) return;
  } else if constexpr (requires { Stepper::kMonotonic; }) {
    if (count == batch.kSize && batch.PutMonotonic(sampler, stepper)) return;
  }
  Step(stepper, count, [&](int64_t i, const auto& position) { batch.Put(i, sampler, position); });
}

/// Writes `count` pixels to `out`, which needs no alignment. A sampler takes its positions through a Batch, or in runs
/// of up to kRunLength, or one by one.
template <class Stepper, class Sampler>
[[gnu::flatten]] void RunLine(Stepper stepper, Sampler sampler, int count, void* out) {
  PixelWriter write(out);
  if constexpr (requires { typename Sampler::Batch; }) {
    typename Sampler::Batch batch;
    for (int left = count; left > 0; left -= batch.kSize) {
      const int size = std::min(left, batch.kSize);
      FillBatch(stepper, sampler, size, batch);
      batch.Sample(size, write);
    }
  } else if constexpr (requires { Sampler::kRunLength; }) {
    // Finding all positions of a run first lets their long chains of divisions overlap.
    decltype(stepper.Next()) positions[Sampler::kRunLength];
    for (int left = count; left > 0; left -= Sampler::kRunLength) {
      const std::span run(positions, std::min(left, Sampler::kRunLength));
      for (auto& position : run) position = stepper.Next();
      sampler.SampleRun(run, write);
    }
  } else {
    Step(stepper, count, [&](int64_t, const auto& position) { write(sampler(position)); });
  }
}

/// Whether the line's fill is finite, as it always is but in a float format.
template <class Format>
bool FillIsFinite(const LineInput& input) {
  return IsFinite<Format>(LoadUnaligned<PixelOf<Format>>(input.fill));
}

/// RunLine with a `Sampler` made of `arguments`, compiled apart, so that the usual line keeps its code, and the line
/// that calls it no more than its arguments.
template <class Sampler, class Stepper, class... Arguments>
[[gnu::noinline, gnu::cold]] void RunLineApart(const Stepper& stepper, int count, void* out, Arguments&&... arguments) {
  RunLine(stepper, Sampler(arguments...), count, out);
}

/// The whole line, for a stepper that is the same in every format.
template <template <class> class Sampler, class Stepper>
void SampleLine(const LineInput& input, const Stepper& stepper, int count, void* out) {
  ForLineFormat(input.view.m_Format,
                [&]<class Format>(Format) { RunLine(stepper, Sampler<Format>{input.Pixels<Format>()}, count, out); });
}

/// The same for a stepper of FilteredPoints.
template <class Stepper>
void SamplePrefilteredLine(const LineInput& input, const Stepper& stepper, int count, void* out) {
  ForLineFormat(input.view.m_Format, [&]<class Format>(Format) {
    RunLine(stepper, PrefilteredSampler<Format, true>(input.pyramid, input.box, input.fill), count, out);
  });
}

}  // namespace kojx::transform
