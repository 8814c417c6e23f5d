/*
 * Follows reference counts through the smart pointers and checks object identity. The counted
 * objects live on the stack, so their counters can still be read after the pointers have let go.
 */
#include "jx/base/interface_ptr.h"

#include <gtest/gtest.h>

#include "jx/base/memory_pool.h"
#include "support/counted_object.h"

namespace jxtest {
namespace {

using Object = CountedObject<IHMWUnknown>;

TEST(InterfacePtr, HoldsExactlyOneReference) {
  Object first, second;
  {
    iptr<IHMWUnknown> holder(&first);
    iptr<IHMWUnknown> copy = holder;
    EXPECT_EQ(first.references, 2);

    // Assigning a pointer its own object must neither drop the last reference nor add one.
    holder = holder.Get();
    EXPECT_EQ(holder.Set(holder), oxelResultOk);
    EXPECT_EQ(first.references, 2);

    // Receive gives up the reference to first before the slot is filled with second. The move then
    // hands that reference on without adding another.
    second.QueryInterface(IID_oxelIUnknown, copy.Receive());
    holder = std::move(copy);
    EXPECT_EQ(first.references, 0);
    EXPECT_EQ(second.references, 1);
  }
  EXPECT_EQ(second.references, 0);
}

TEST(InterfacePtr, StaysEmptyWithoutTheInterface) {
  Object object;
  HMWPtr<IHMWSimpleMemAllocator> allocator;
  EXPECT_EQ(allocator.Set(&object), oxelResultNoInterface);
  EXPECT_EQ(allocator.Set(nullptr), oxelResultNullPointer);
  EXPECT_THROW(allocator->AddRef(), int);
}

TEST(InterfacePtr, ComparesIdentities) {
  Object first, second;
  EXPECT_EQ(oxelIsSameObject(&first, &first), 1);
  EXPECT_EQ(oxelIsSameObject(&first, &second), 0);
  EXPECT_EQ(oxelIsSameObject(&first, nullptr), 0);
  // Two nulls do not count as the same object.
  EXPECT_EQ(oxelIsSameObject(nullptr, nullptr), 0);
  // References taken for the comparison have been returned.
  EXPECT_EQ(first.references, 0);
  EXPECT_EQ(second.references, 0);
}

}  // namespace
}  // namespace jxtest
