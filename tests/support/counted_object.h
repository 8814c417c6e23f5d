// A stand-in for a host's own objects.
#pragma once

#include "jx/base/error_codes.h"
#include "jx/base/unknown.h"

namespace jxtest {

/// An object with one interface that counts its references, and lives on the stack.
template <class Interface>
class CountedObject : public Interface {
 public:
  int QueryInterface(const _hmwUID& iid, void** out) override {
    *out = nullptr;
    if (iid != IID_oxelIUnknown && iid != InterfaceTraits<Interface>::Id()) return oxelResultNoInterface;
    *out = static_cast<Interface*>(this);
    AddRef();
    return oxelResultOk;
  }
  unsigned AddRef() override { return ++references; }
  unsigned Release() override { return --references; }

  int references = 0;
};

}  // namespace jxtest
