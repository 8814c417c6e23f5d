/*
 * Lists the known formats by index and gives each one a name and a bit-packed description, all
 * drawn from the format table. The free functions wrap the one constant g_oFormatToIFD and add
 * range and buffer checks.
 */
#include "jx/format/format_registry.h"

#include "jx/base/error_codes.h"
#include "jx/format/format_info.h"
#include "jx/format/format_uids.h"

namespace {

template <class Field>
constexpr oxelIFD AtBit(Field field, int bit) {
  return static_cast<oxelIFD>(field) << bit;
}

}  // namespace

constinit const oxelIFDHelper g_oFormatToIFD;

oxelIFDHelper::~oxelIFDHelper() = default;

oxelIFD oxelIFDHelper::GetIFD(const _hmwUID& format) const {
  const kojx::FormatInfo& info = kojx::FindFormat(format);
  // The positions limit the values: model must fit in 7 bits and fields in 3, or they would run
  // into the alpha flags at bits 7 and 19.
  return AtBit(info.model, 0) | AtBit(info.HasAlpha(), 7) | AtBit(info.levels, 8) | AtBit(info.storage, 12) |
         AtBit(info.fields, 16) | AtBit(info.HasAlphaPlane(), 19) | AtBit(info.rows, 20) | AtBit(info.kind, 24);
}

std::string oxelIFDHelper::GetName(const _hmwUID& format) const {
  const kojx::FormatInfo& info = kojx::FindFormat(format);
  // FindFormat answers an unknown UID with the generic row, so comparing UIDs is what exposes the
  // miss.
  return *info.uid == format ? std::string("OXELUID_") + info.name : "Unknown Format";
}

unsigned oxelIFDHelper::GetNumFormat() const { return static_cast<unsigned>(kojx::AllFormats().size()); }

_hmwUID oxelIFDHelper::GetFormat(uint32_t index) const {
  return index < GetNumFormat() ? *kojx::AllFormats()[index].uid : OXELUID_NULL;
}

unsigned oxelGetNumOfAvailableFormats() { return g_oFormatToIFD.GetNumFormat(); }

int32_t oxelGetFormat(uint32_t index, _hmwUID& format) {
  // Checked here because GetFormat's answer past the end, OXELUID_NULL, is also the valid entry at
  // index 0.
  if (index >= g_oFormatToIFD.GetNumFormat()) return oxelResultInvalidArgument;
  format = g_oFormatToIFD.GetFormat(index);
  return oxelResultOk;
}

int32_t oxelGetFormatName(const _hmwUID& format, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return oxelResultInvalidArgument;
  // copy adds no terminator, so one byte is held back. A long name is cut and still succeeds: size
  // 8 yields OXELUID.
  const size_t length = g_oFormatToIFD.GetName(format).copy(buffer, size - 1);
  buffer[length] = '\0';
  return oxelResultOk;
}
