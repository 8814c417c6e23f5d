// The root of the reference-counted interfaces.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"

/// The root of every reference-counted interface. An object is destroyed by its last Release, never by `delete`.
class JX_API IHMWUnknown {
 public:
  /// Stores the interface `iid`, with one more reference, in `*out`. Returns oxelResultOk or a negative result.
  virtual int QueryInterface(const _hmwUID& iid, void** out) = 0;
  /// Returns the new count.
  virtual unsigned AddRef() = 0;
  /// Returns the new count; at 0 the object is gone.
  virtual unsigned Release() = 0;

 protected:
  ~IHMWUnknown() = default;
};

/// Identifies IHMWUnknown. Every interface of one object answers it with the same pointer.
JX_API extern const _hmwUID IID_oxelIUnknown;

/// Ties an interface to its identifier. Specialise it beside the interface.
template <class Interface>
struct InterfaceTraits;

template <>
struct InterfaceTraits<IHMWUnknown> {
  static const _hmwUID& Id() { return IID_oxelIUnknown; }
};

/// 1 when both pointers are interfaces of one object; 0 otherwise, and when either is null.
JX_API int oxelIsSameObject(IHMWUnknown* a, IHMWUnknown* b);
