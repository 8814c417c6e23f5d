/*
 * Writes one colour to the caller's memory as samples of a given pixel format. Both entry points
 * look the format up and hand WriteColor a sample order, either the colour model's own or the one
 * the format has in memory. WriteColor packs into a small local buffer in model order and then
 * copies the samples out by that order. A format without a packing leaves the memory as it was,
 * and no error is reported.
 */
#include "jx/color/color_in_format.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "jx/format/format.h"

using kojx::FormatInfo;

namespace {

/// For each sample to write, its place in the order of the colour model.
using SampleOrder = std::span<const int>;

constexpr int kOneSample[] = {0};
constexpr int kModelOrder[] = {0, 1, 2, 3};
constexpr int kBgraOrder[] = {2, 1, 0, 3};
constexpr int kCbYCrAOrder[] = {1, 0, 2, 3};
// Two pixels share their chroma, so luma is listed twice, and alpha comes last. That makes five
// samples, for which the caller needs room.
constexpr int kCbFirstPair[] = {1, 0, 2, 0, 3};
constexpr int kLumaFirstPair[] = {0, 1, 0, 2, 3};

SampleOrder ModelOrder(const FormatInfo& info) { return info.IsMono() ? SampleOrder(kOneSample) : kModelOrder; }

SampleOrder MemoryOrder(const FormatInfo& info) {
  using enum kojx::ComponentOrder;
  // kBgr shares the order of kBgra, so a fourth sample is written for it too.
  switch (info.order) {
    case kBgr:
    case kBgra:
      return kBgraOrder;
    case kCbYCrA:
      return kCbYCrAOrder;
    case kCbYCrY:
      return kCbFirstPair;
    case kYCbYCr:
      return kLumaFirstPair;
    default:
      return ModelOrder(info);
  }
}

// Formats that get no colour although their sample type has a packing.
constexpr _hmwUID kLeftOut[] = {
    OXELUID_CbYCrY_16_FR, OXELUID_CbYCrY709_16_FR, OXELUID_CbYCrYA_24_FR,      OXELUID_CbYCrY709A_24_FR,
    OXELUID_YCCA_24,      OXELUID_YCC709A_24,      OXELUID_DIB_RAW_24,         OXELUID_RGB_16,
    OXELUID_RGB_FLOAT,    OXELUID_RGBA_16_QTVIDEO, OXELUID_BGRA_16_QTVIDEO,    OXELUID_HLSA_RAW_32,
    OXELUID_HLSA_RAW_64,  OXELUID_RGB_RAW_INDEX_8, OXELUID_RGB_JPEG_32_R5N_WG, OXELUID_MONO_JPEG_8,
};

template <class Sample>
using Packing = int (koJXColor::*)(Sample*, oxelColorModel) const;

void WriteColor(const koJXColor& color, const FormatInfo& info, SampleOrder order, void* out) {
  if (!out || std::ranges::count(kLeftOut, *info.uid) != 0) return;

  const auto write = [&]<class Sample>(Packing<Sample> pack) {
    // The getter's result is ignored: if it refuses the model, zeros are what gets written.
    Sample samples[4] = {};
    (color.*pack)(samples, oxelGetColorModelFromFormat(*info.uid));
    for (size_t i = 0; i < order.size(); ++i) {
      // Copying bytes lets the destination have any alignment.
      std::memcpy(static_cast<std::byte*>(out) + i * sizeof(Sample), &samples[order[i]], sizeof(Sample));
    }
  };

  using enum kojx::ChannelKind;
  const bool mono = info.IsMono();
  switch (info.kind) {
    case k8Bit:
      return write(mono ? &koJXColor::GetColorAs8 : &koJXColor::GetColorAs32);
    case k16Bit:
      return write(mono ? &koJXColor::GetColorAs16 : &koJXColor::GetColorAs64);
    case kS2_14:
      return write(mono ? &koJXColor::GetColorAsMonoS2_14 : &koJXColor::GetColorAsS2_14);
    case kFloat:
      return write(mono ? &koJXColor::GetColorAsMonoFloat : &koJXColor::GetColorAsFloat);
    case k10_6:
      return write(&koJXColor::GetColorAs10_6);
    default:
      return;
  }
}

}  // namespace

void oxelGetColorAsType(const koJXColor& color, const _hmwUID& format, void* samples) {
  const FormatInfo& info = kojx::FindFormat(format);
  WriteColor(color, info, ModelOrder(info), samples);
}

void oxelGetColorInFormat(const koJXColor& color, const _hmwUID& format, void* samples) {
  // Only this entry point turns the format away; oxelGetColorAsType has no such test.
  if (format == OXELUID_RGB_S2_14) return;
  const FormatInfo& info = kojx::FindFormat(format);
  WriteColor(color, info, MemoryOrder(info), samples);
}
