// Owning pointers to reference-counted interfaces.
#pragma once

#include <utility>

#include "jx/base/error_codes.h"
#include "jx/base/unknown.h"

/// Owns one reference on an interface, or is empty.
///
///     iptr<IWGImage2> image;
///     image.Set(unknown);                               // asks an object for the interface
///     koJXCreateImage(IID_IWGImage2, image.Receive());  // takes over the reference that a function hands out
template <class Interface, class Traits = InterfaceTraits<Interface>>
class iptr {
 public:
  iptr() = default;
  /// Adds a reference of its own to `pointer`, which may be null.
  explicit iptr(Interface* pointer) : pointer_(pointer) {
    if (pointer) pointer->AddRef();
  }
  iptr(const iptr& other) : iptr(other.Get()) {}
  iptr(iptr&& other) noexcept : pointer_(other.Detach()) {}
  ~iptr() { Reset(); }

  iptr& operator=(iptr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  /// Adds a reference to `pointer` before it releases the old one, so assigning the pointer held is safe.
  iptr& operator=(Interface* pointer) { return *this = iptr(pointer); }

  /// Holds what `object` answers when asked for the interface: nothing if it is null or has no such interface.
  /// Returns the query's result, oxelResultNullPointer for a null object.
  int Set(IHMWUnknown* object) {
    iptr found;
    const int result = object ? object->QueryInterface(Traits::Id(), found.Receive()) : oxelResultNullPointer;
    *this = std::move(found);
    return result;
  }

  /// Empties the holder and gives the place for a function's `void** out`.
  void** Receive() {
    Reset();
    return &pointer_;
  }
  /// Takes over a reference that the caller owns.
  void Attach(Interface* pointer) { *Receive() = pointer; }
  /// Hands the reference to the caller.
  Interface* Detach() { return static_cast<Interface*>(std::exchange(pointer_, nullptr)); }
  void Reset() {
    if (Interface* held = Detach()) held->Release();
  }

  Interface* Get() const { return static_cast<Interface*>(pointer_); }
  operator Interface*() const { return Get(); }
  Interface* operator->() const { return Get(); }
  Interface& operator*() const { return *Get(); }

 private:
  // Untyped, so that writing through Receive() breaks no aliasing rule.
  void* pointer_ = nullptr;
};

/// An iptr that throws the `int` oxelResultNullPointer when it is dereferenced while empty.
template <class Interface>
class HMWPtr : public iptr<Interface> {
 public:
  using iptr<Interface>::iptr;

  HMWPtr& operator=(Interface* pointer) {
    iptr<Interface>::operator=(pointer);
    return *this;
  }

  Interface* operator->() const {
    if (!this->Get()) throw int{oxelResultNullPointer};
    return this->Get();
  }
  Interface& operator*() const { return *operator->(); }
};

namespace kojx {

/// The interface `Interface` of `object`; empty when the object is null or has none.
template <class Interface>
iptr<Interface> Query(IHMWUnknown* object) {
  iptr<Interface> found;
  found.Set(object);
  return found;
}

}  // namespace kojx
