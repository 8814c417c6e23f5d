// What the linear and radial gradients draw from: a list of colours and their places.
#pragma once

#include <vector>

#include "jx/base/api.h"
#include "jx/color/color.h"

/// The colour stops of a gradient, in the order in which they were given.
class JX_API CColorRamp {
 public:
  struct ColorEntry {
    void Set(const koJXColor& color, int weight) { *this = {color, weight}; }

    koJXColor m_oColor;
    int m_nWeight = 0;  ///< The stop's position, in percent of the gradient's length: 0 to 99.
  };

  /// Opaque black: the colour of an index that has no entry.
  static constexpr koJXColor s_oInvalidColor = {0, 0, 0, 1};

  virtual ~CColorRamp();

  /// Empties the ramp.
  void Reset() { entries_ = {}; }
  /// Replaces the entries, unchecked. A null array or a count of 0 changes nothing. If memory runs out the ramp is
  /// empty.
  void SetColors(const koJXColor* colors, const int* weights, unsigned count);

  unsigned GetNbColors() const { return unsigned(entries_.size()); }
  koJXColor GetColor(unsigned index) const { return *GetPtrToColor(index); }
  const koJXColor* GetPtrToColor(unsigned index) const;
  /// -1 for an index that has no entry.
  int GetColorWeight(unsigned index) const;

  /// oxelSuccess if the weights lie in 0 to 99 and never fall, else oxelFailure.
  int Verify() const;

 private:
  std::vector<ColorEntry> entries_;
};
