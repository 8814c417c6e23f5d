// Choosing an effect's kernel by format.
//
// An effect lists its formats once, in a table that both Verify and DoEffect consult:
//
//     constexpr KernelEntry<void(const Row&, const Constants&)> kKernels[] = {
//         {&OXELUID_RGBA_RAW_32, InvertRow<UByte, 4>, InvertRowSse2},
//         {&OXELUID_MONO_RAW_8, InvertRow<UByte, 1>},
//     };
//
//     const auto kernel = SelectKernel(kKernels, OutputFormat(), m_bUseSSE2);
//     if (!kernel) return Fail(oxelErrFormatNotSupported);
//
// A table that needs other columns is an array of any struct with a member `const _hmwUID* format`.
#pragma once

#include <iterator>

#include "jx/base/uid.h"

namespace kojx {

/// The usual row of a kernel table. `Function` is a function type.
template <class Function>
struct KernelEntry {
  const _hmwUID* format;
  Function* generic;
  Function* sse2 = nullptr;  ///< Null where the generic kernel is the only one.
};

/// The first row of `table` whose `format` matches, or null.
template <class Table>
auto FindKernel(const Table& table, const _hmwUID& format) -> decltype(&*std::begin(table)) {
  for (const auto& entry : table) {
    if (*entry.format == format) return &entry;
  }
  return nullptr;
}

/// The same for a table of conversions, whose rows have the members `from` and `to`.
template <class Table>
auto FindKernel(const Table& table, const _hmwUID& from, const _hmwUID& to) -> decltype(&*std::begin(table)) {
  for (const auto& entry : table) {
    if (*entry.from == from && *entry.to == to) return &entry;
  }
  return nullptr;
}

/// The first conversion from a format, whatever its `to`.
template <class Table>
auto FindKernelFrom(const Table& table, const _hmwUID& from) -> decltype(&*std::begin(table)) {
  for (const auto& entry : table) {
    if (*entry.from == from) return &entry;
  }
  return nullptr;
}

/// The member `sse2` of the row for `format` if it is wanted and not null, else its `generic`. Null without a row.
template <class Table>
auto SelectKernel(const Table& table, const _hmwUID& format, bool use_sse2) -> decltype(std::begin(table)->generic) {
  const auto* entry = FindKernel(table, format);
  if (!entry) return nullptr;
  return use_sse2 && entry->sse2 ? entry->sse2 : entry->generic;
}

}  // namespace kojx
