// The identifier of a pixel format, an interface or a class.
#pragma once

#include <cstdint>

/// Sixteen bytes with the layout of a GUID.
struct _hmwUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

constexpr bool operator==(const _hmwUID& a, const _hmwUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

/// Orders by the values of the fields, which is not the order of the stored bytes.
constexpr bool operator<(const _hmwUID& a, const _hmwUID& b) {
  if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
  if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
  if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
  }
  return false;
}

/// 1 when all sixteen bytes are equal, else 0.
constexpr int IsEqualUID(const _hmwUID& a, const _hmwUID& b) { return a == b; }
