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
// A row may add an AVX2 twin of its SSE2 kernel, which gives the same bytes: {&OXELUID_RGBA_RAW_32, InvertRow<UByte,
// 4>, InvertRowSse2, InvertRowAvx2}. SelectKernel takes it where the SSE2 kernel would run and UseAvx2() holds.
//
// A table that needs other columns is an array of any struct with a member `const _hmwUID* format`.
#pragma once

#include <iterator>

#include "jx/base/globals.h"
#include "jx/base/uid.h"

namespace kojx {

/// The usual row of a kernel table. `Function` is a function type.
template <class Function>
struct KernelEntry {
  const _hmwUID* format;
  Function* generic;
  Function* sse2 = nullptr;  ///< Null where the generic kernel is the only one.
  Function* avx2 = nullptr;  ///< Null where the SSE2 kernel has no twin.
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

/// The vector kernel of `entry` if it is wanted and not null, else its `generic`: the member `sse2`, or its twin `avx2`
/// where the table has that column, the row fills it and UseAvx2() holds.
template <class Entry>
auto SelectKernel(const Entry& entry, bool use_sse2) -> decltype(entry.generic) {
  if (!use_sse2 || !entry.sse2) return entry.generic;
  if constexpr (requires { entry.avx2; }) {
    if (entry.avx2 && UseAvx2()) return entry.avx2;
  }
  return entry.sse2;
}

/// The kernel of the row for `format`, as above. Null without a row.
template <class Table>
auto SelectKernel(const Table& table, const _hmwUID& format, bool use_sse2) -> decltype(std::begin(table)->generic) {
  const auto* entry = FindKernel(table, format);
  return entry ? SelectKernel(*entry, use_sse2) : nullptr;
}

}  // namespace kojx
