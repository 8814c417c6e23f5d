// Runs a composite on small frames.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "jx/composite/blend_modes.h"
#include "support/frame.h"
#include "support/runs.h"

namespace jxtest {

inline const _hmwUID& kRgba8 = OXELUID_RGBA_RAW_32;
inline const _hmwUID& kRgbaS2_14 = OXELUID_RGBA_S2_14;
inline const _hmwUID& kRgbaFloat = OXELUID_RGBA_FLOAT;

using MakeComposite = std::unique_ptr<koJXCompImg>();
using CompositeSetUp = std::function<void(koJXCompImg&)>;

template <class Composite>
std::unique_ptr<koJXCompImg> New() {
  return std::make_unique<Composite>();
}

/// Sets the images, and enables all four channels.
inline void ConnectLayers(koJXCompImg& composite, const Frame& front, const Frame& back, const Frame& output) {
  Connect(composite, back, front, output);
  composite.SetProcessingMode(koJXModeAllChannels);
}

inline Frame Blend(MakeComposite* make, const Frame& front, const Frame& back, const CompositeSetUp& set_up = {}) {
  Frame output = back.Blank();
  const std::unique_ptr<koJXCompImg> composite = make();
  ConnectLayers(*composite, front, back, output);
  if (set_up) set_up(*composite);
  EXPECT_EQ(composite->Verify(), oxelSuccess);
  EXPECT_EQ(composite->Execute(), oxelSuccess);
  return output;
}

/// What the two paths make of one RGBA pixel.
struct BothPaths {
  Samples vector;
  Samples scalar;
};

/// In a row of three, the first two pixels are a pair and the last is left to the scalar path.
inline BothPaths BlendPixel(MakeComposite* make, const _hmwUID& format, const Samples& front, const Samples& back,
                            const CompositeSetUp& set_up = {}) {
  const Frame row = Blend(make, Frame::Solid(format, 3, 1, front), Frame::Solid(format, 3, 1, back), set_up);
  EXPECT_EQ(row.Pixel(0), row.Pixel(1));
  return {row.Pixel(0), row.Pixel(2)};
}

/// The scalar path gives `expected` and the vector path comes within `tolerance` of it.
inline testing::AssertionResult Gives(const BothPaths& result, const Samples& expected, double tolerance = 0) {
  constexpr double kFloatRounding = 2e-5;
  if (auto scalar = Near(result.scalar, expected, kFloatRounding); !scalar) return scalar << " on the scalar path";
  return Near(result.vector, expected, tolerance + kFloatRounding) << " on the vector path";
}

}  // namespace jxtest
