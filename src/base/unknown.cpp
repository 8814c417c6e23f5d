/*
 * Tells whether two interface pointers belong to one object, by the COM rule that an object's base
 * interface pointer is its identity.
 */
#include "jx/base/unknown.h"

#include "jx/base/interface_ptr.h"

constinit const _hmwUID IID_oxelIUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

int oxelIsSameObject(IHMWUnknown* a, IHMWUnknown* b) {
  iptr<IHMWUnknown> identity_a;
  iptr<IHMWUnknown> identity_b;
  // A failed query counts as not the same object.
  if (identity_a.Set(a) < 0 || identity_b.Set(b) < 0) return 0;
  return identity_a.Get() == identity_b.Get();
}
