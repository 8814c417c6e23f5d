// What the stylise tests share: video frames addressed as the effects address them, from the top row down.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "jx/base/thread_manager.h"
#include "jx/format/format_uids.h"
#include "jx/stylise/stylise_frame.h"
#include "support/frame.h"

namespace jxtest {

inline Frame Video(int width, int height, uint32_t seed = 1) {
  return Frame::Noise(OXELUID_BGRA_RAW_32_VIDEO, width, height, seed);
}

/// The record of a frame, as a host makes it.
inline ZarnVexor::CommonInfo RecordOf(const Frame& frame, int anti_alias = 0, double pixel_aspect = 1) {
  ZarnVexor::CommonInfo info;
  info.antiAlias = anti_alias;
  info.pixelAspect = pixel_aspect;
  info.Init(frame);
  return info;
}

/// The pixel in column x of frame row `row`, row 0 being the top.
inline uint32_t At(const Frame& frame, int x, int row) {
  uint32_t word;
  std::memcpy(&word, frame.At<unsigned char>(x, frame.Height() - 1 - row), 4);
  return word;
}
inline void SetAt(const Frame& frame, int x, int row, uint32_t word) {
  std::memcpy(frame.At<unsigned char>(x, frame.Height() - 1 - row), &word, 4);
}
inline uint32_t Bgra(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
  return blue | green << 8 | red << 16 | alpha << 24;
}
inline uint32_t Channel(uint32_t pixel, int index) { return pixel >> (8 * index) & 0xFF; }

/// While it lives, every row pass runs on the calling thread.
class OneThread {
 public:
  OneThread() : was_(s_oGlobalTBBManager.IsEnabled()) { s_oGlobalTBBManager.Enable(0); }
  ~OneThread() { s_oGlobalTBBManager.Enable(was_); }
  OneThread(const OneThread&) = delete;
  OneThread& operator=(const OneThread&) = delete;

 private:
  int was_;
};

/// A call of one effect from a fresh record of its output: `call(info, output)`.
using StyliseCall = std::function<int(ZarnVexor::CommonInfo& info, const Frame& output)>;

/// Runs `call` into a frame like `like`, with a fresh record each time.
inline Frame Render(const StyliseCall& call, const Frame& like, int anti_alias = 0, int* result = nullptr) {
  Frame output = like.Blank();
  ZarnVexor::CommonInfo info = RecordOf(output, anti_alias);
  const int code = call(info, output);
  if (result) {
    *result = code;
  } else {
    EXPECT_EQ(code, ZarnVexor::kResultOk);
  }
  return output;
}

}  // namespace jxtest
