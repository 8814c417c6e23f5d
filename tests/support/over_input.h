// Runs of an effect whose output lies on its input's memory: on its lines, or a few lines or most of the frame away.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "jx/image/image_tools.h"
#include "support/frame.h"
#include "support/runs.h"

namespace jxtest {

/// An image of `format`, `width` pixels wide, on the memory of `frame` from `bytes` past the start of its line `lines`
/// on, with its pitch. Its lines end as far past the frame's as they start, so it has a line less where `bytes` is not
/// 0.
inline iptr<IWGImage2> OnMemoryOf(const Frame& frame, int lines, int bytes, const _hmwUID& format, int width) {
  const unsigned pitch = frame.Image2()->GetVideoPitch();
  void* memory = nullptr;
  frame.Image2()->GetPixelArray(&memory, nullptr);
  iptr<IWGImage2> image;
  koJXCreateImage(IID_IWGImage2, image.Receive());
  image->SetPixelArray(width, frame.Height() - lines - (bytes != 0), format,
                       static_cast<unsigned char*>(memory) + size_t(lines) * pitch + bytes, nullptr, 0, 0);
  EXPECT_EQ(image->GetVideoPitch(), pitch);
  return image;
}

struct Side {
  _hmwUID format;
  int width;  ///< Of the same line size on both sides.
};

/// Runs `Effect` with its output on the memory of its input, on its lines or from a line on to most of the frame on, at
/// the start of a line or 16 bytes into it, after the input and before it, on rows enough for several threads: each
/// concurrency gives the bytes of one thread. `set_up` sets what else the effect needs.
template <class Effect>
testing::AssertionResult OverItsInputGivesOneThreadsBytes(const Side& from, const Side& to,
                                                          const std::function<void(Effect&)>& set_up = {}) {
  for (const int lines : {0, 1, 3, 64, 130}) {
    for (const int bytes : {0, 16}) {
      for (const bool output_after : {true, false}) {
        std::optional<Frame> expected;
        for (const unsigned concurrency : {1u, 4u, 0u}) {
          const Side& placed = output_after ? to : from;
          const Side& under = output_after ? from : to;
          Frame memory = Frame::Noise(under.format, under.width, 200);
          const iptr<IWGImage2> view = OnMemoryOf(memory, lines, bytes, placed.format, placed.width);
          Connected<Effect> effect(output_after ? memory.Image2() : view.Get(),
                                   output_after ? view.Get() : memory.Image2());
          if (set_up) set_up(effect);
          effect.SetProcessingConcurrency(concurrency);
          const auto where = [&] {
            return testing::Message() << " at concurrency " << concurrency << ", the output " << lines << " lines and "
                                      << bytes << " bytes " << (output_after ? "after" : "before") << " the input";
          };
          if (effect.Execute() != oxelSuccess) return testing::AssertionFailure() << "no run" << where();
          if (concurrency == 1) {
            expected = memory;
          } else if (testing::AssertionResult same = SameBytes(memory, *expected); !same) {
            return same << where();
          }
        }
      }
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace jxtest
