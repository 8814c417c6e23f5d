// What a kernel is given: one row of each image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/base/memory.h"

namespace kojx {

/// The mask samples under one row. False when the run has no mask image.
struct MaskRow {
  const uint8_t* samples = nullptr;  ///< The mask channel's sample under the row's first pixel.
  int step = 0;                      ///< Bytes from one pixel's sample to the next one's.

  explicit operator bool() const { return samples != nullptr; }

  /// The sample under pixel `x` of the row.
  template <class Sample>
  Sample At(int x) const {
    return LoadUnaligned<Sample>(samples + ptrdiff_t{x} * step);
  }

  /// The sample under pixel `x`, or `unmasked` when there is no mask.
  template <class Sample>
  Sample AtOr(int x, Sample unmasked) const {
    return samples ? At<Sample>(x) : unmasked;
  }

  /// The same row, starting at its pixel `x`.
  MaskRow From(int x) const { return samples ? MaskRow{samples + ptrdiff_t{x} * step, step} : MaskRow{}; }
};

/// One row of work, as the row runner hands it to a body.
///
/// Every pointer addresses the row's first pixel, and is null where the run has no such image or plane. The alpha
/// pointers are those of separate alpha planes. An input row may be the output row itself, so a kernel reads a pixel
/// before it writes it.
struct Row {
  int x = 0;      ///< The first column, in output coordinates.
  int y = 0;      ///< The row, in output coordinates.
  int width = 0;  ///< In pixels.

  const uint8_t* in = nullptr;  ///< The only input, or input A.
  const uint8_t* in_alpha = nullptr;
  const uint8_t* in_b = nullptr;  ///< Input B.
  const uint8_t* in_b_alpha = nullptr;
  uint8_t* out = nullptr;
  uint8_t* out_alpha = nullptr;
  MaskRow mask = {};

  uint8_t* scratch = nullptr;  ///< See RowOptions::scratch_bytes.
  size_t scratch_pitch = 0;    ///< Bytes from one scratch row to the next.

  int y_step = 1;  ///< What is added to `y` to give the row that comes next: 1 or 2, either way.

  // clang-format off
  template <class Sample> const Sample* In() const { return reinterpret_cast<const Sample*>(in); }
  template <class Sample> const Sample* InAlpha() const { return reinterpret_cast<const Sample*>(in_alpha); }
  template <class Sample> const Sample* InB() const { return reinterpret_cast<const Sample*>(in_b); }
  template <class Sample> const Sample* InBAlpha() const { return reinterpret_cast<const Sample*>(in_b_alpha); }
  template <class Sample> Sample* Out() const { return reinterpret_cast<Sample*>(out); }
  template <class Sample> Sample* OutAlpha() const { return reinterpret_cast<Sample*>(out_alpha); }
  // clang-format on

  /// Scratch row `index`, which no other thread uses.
  template <class Sample>
  Sample* Scratch(int index = 0) const {
    return reinterpret_cast<Sample*>(scratch + index * scratch_pitch);
  }

  /// The rest of the row from its pixel `first` on, such as the tail that a vector loop leaves. For runs whose images
  /// all have `kSamplesPerPixel` samples of one type: 4 in RGBA, 2 in 4:2:2, 1 in mono.
  template <class Sample, int kSamplesPerPixel>
  Row From(int first) const {
    const ptrdiff_t alpha_bytes = first * ptrdiff_t{sizeof(Sample)};
    const ptrdiff_t bytes = alpha_bytes * kSamplesPerPixel;
    const auto moved = [](auto* pointer, ptrdiff_t distance) { return pointer ? pointer + distance : nullptr; };
    return {.x = x + first,
            .y = y,
            .width = width - first,
            .in = moved(in, bytes),
            .in_alpha = moved(in_alpha, alpha_bytes),
            .in_b = moved(in_b, bytes),
            .in_b_alpha = moved(in_b_alpha, alpha_bytes),
            .out = moved(out, bytes),
            .out_alpha = moved(out_alpha, alpha_bytes),
            .mask = mask.From(first),
            .scratch = scratch,
            .scratch_pitch = scratch_pitch,
            .y_step = y_step};
  }
};

}  // namespace kojx
