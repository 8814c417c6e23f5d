// Which parts of a transform move, and what the motion's classes share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

class koJXImageMotionBlur;
class koJXShapeMotionBlur;

namespace kojx::motion_blur {

/// The parts of a motion that are present.
struct Motion {
  bool translation = false;
  bool rotation = false;
  bool scaling = false;
  bool shear = false;

  bool Any() const { return translation || rotation || scaling || shear; }
};

/// The tests of the transform blur: a translation beyond 1e-6, a turn beyond 0.5 degrees about any axis, a scale
/// factor beyond 1 +- 0.001 (in single precision), a shear beyond 1e-6.
Motion MotionOf(const koJXImageMotionBlur& blur);

/// The parts of a shape's motion that are present.
struct ShapeMotion {
  bool translation = false;
  bool rotation = false;
  bool scaling = false;

  bool Any() const { return translation || rotation || scaling; }
};

/// The tests of the shape's motion: a translation beyond 1e-6, a turn beyond 0.5 degrees, a scale factor beyond
/// 1 +- 0.001 (in double precision).
ShapeMotion MotionOf(const koJXShapeMotionBlur& blur);

/// A scale factor of the setters, clamped into [0.2, 5].
inline float ClampScale(float factor) { return factor < 0.2f ? 0.2f : factor > 5.0f ? 5.0f : factor; }

/// A new array of `count` values, none for a negative count, or null when memory runs out.
template <class T>
std::unique_ptr<T[]> NewArray(int64_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[std::max<int64_t>(count, 0)]);
}

}  // namespace kojx::motion_blur
