// Which parts of a transform move.
#pragma once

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

/// The parts of a shape's motion that are present.
struct ShapeMotion {
  bool translation = false;
  bool rotation = false;
  bool scaling = false;

  bool Any() const { return translation || rotation || scaling; }
};

ShapeMotion MotionOf(const koJXShapeMotionBlur& blur);

}  // namespace kojx::motion_blur
