// Which parts of a transform move.
#pragma once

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

}  // namespace kojx::motion_blur
