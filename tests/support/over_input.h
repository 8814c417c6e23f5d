// Runs of an effect whose output lies on its input's memory: on its lines, or a few lines or most of the frame away.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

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

/// Runs an effect over `roi` written at `offset` onto `output`, which is a copy of one of `inputs` or one of them.
using ShiftedRun = std::function<void(const std::vector<const Frame*>& inputs, const Frame& output,
                                      const koJXBbox2l& roi, koJXVector2l offset, unsigned threads)>;

/// Runs in place onto each input of 12 x 40 pixels, shifted from the region along its rows to either side, and beside
/// it on other rows, as far from the frame's edges as a chroma filter reaches and at them: at concurrency 1 and 4,
/// each gives what the same run gives onto a copy apart from its inputs.
inline void ExpectShiftedRunsInPlaceToReadTheirInputsAsTheyWere(const std::vector<Frame>& inputs,
                                                                const ShiftedRun& run) {
  const struct {
    koJXBbox2l roi;
    koJXVector2l offset;
  } cases[] = {
      {{4, 2, 4, 36}, {0, 0}}, {{4, 2, 4, 36}, {8, 4}}, {{4, 2, 4, 36}, {0, 4}}, {{4, 2, 4, 36}, {8, 0}},
      {{2, 0, 4, 38}, {6, 2}}, {{8, 2, 4, 38}, {4, 0}}, {{4, 0, 6, 40}, {2, 0}}, {{4, 0, 6, 40}, {6, 0}},
      {{2, 0, 8, 40}, {0, 0}}, {{2, 0, 8, 40}, {4, 0}},
  };
  for (const auto& [roi, offset] : cases) {
    for (size_t on = 0; on < inputs.size(); ++on) {
      SCOPED_TRACE(testing::Message() << "region at " << roi.offset.x << ", " << roi.offset.y << " written at "
                                      << offset.x << ", " << offset.y << " onto input " << on);
      std::vector<const Frame*> read;
      for (const Frame& input : inputs) read.push_back(&input);
      const Frame expected = inputs[on];
      run(read, expected, roi, offset, 1);
      for (const unsigned threads : {1u, 4u}) {
        const Frame written = inputs[on];
        read[on] = &written;
        run(read, written, roi, offset, threads);
        EXPECT_TRUE(SamePixels(written, expected)) << "concurrency " << threads;
      }
    }
  }
}

}  // namespace jxtest
