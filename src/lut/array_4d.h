// A borrowed four-dimensional array, such as a colour cube: point (i3, i2, i1) of components i0.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace kojx {

template <class T>
struct Array4DConstAccessor {
  /// Extents innermost first. Their product must fit 32 bits; the effect keeps it so.
  Array4DConstAccessor(const T* data, uint32_t e0, uint32_t e1, uint32_t e2, uint32_t e3)
      : m_Data(data), m_Size(e0 * e1 * e2 * e3), m_Extents{e0, e1, e2, e3}, m_Strides{e0 * e1, e0 * e1 * e2} {
    if (m_Size != 0 && !data) throw std::runtime_error("Invalid array given to Array4DAccessor");
  }

  uint32_t Offset(uint32_t i3, uint32_t i2, uint32_t i1) const {
    return i3 * m_Strides[1] + i2 * m_Strides[0] + i1 * m_Extents[0];
  }

  const T* m_Data;
  uint32_t m_Size;
  uint32_t m_Extents[4];
  uint32_t m_Strides[2];
};

}  // namespace kojx
