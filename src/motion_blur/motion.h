// Which parts of a transform move.
#pragma once

namespace kojx::motion_blur {

/// The parts of a motion that are present.
struct Motion {
  bool translation = false;
  bool rotation = false;
  bool scaling = false;
  bool shear = false;

  bool Any() const { return translation || rotation || scaling || shear; }
};

}  // namespace kojx::motion_blur
