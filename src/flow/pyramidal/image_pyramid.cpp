#include "jx/flow/image_pyramid.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdint>

#include "flow/pyramidal/planes.h"
#include "jx/format/format.h"
#include "jx/format/format_aliases.h"
#include "jx/image/image.h"
#include "jx/image/image_tools.h"
#include "jx/processor/copy_image.h"
#include "jx/processor/run_plan.h"
#include "processor/refusal.h"
#include "processor/stage_settings.h"

using namespace kojx;
using kojx::flow::BytePlane;
using kojx::flow::PlaneOf;

namespace {

/// One level down: the 2 x 2 averages of the rows of `source`, with its odd last row and column averaged in pairs and
/// its odd corner copied. Stops after the row pair at which `interrupted` says so.
template <class Poll>
void Reduce(const BytePlane& source, const BytePlane& destination, const Poll& interrupted) {
  const int pairs_x = source.width / 2;
  for (int r = 0; 2 * r + 1 < source.height; ++r) {
    const uint8_t* top = source.Row(2 * r);
    const uint8_t* bottom = source.Row(2 * r + 1);
    uint8_t* out = destination.Row(r);
    for (int x = 0; x < pairs_x; ++x) {
      out[x] = static_cast<uint8_t>((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2);
    }
    if (interrupted()) break;
  }
  if (source.height % 2 != 0) {
    const uint8_t* last = source.Row(source.height - 1);
    uint8_t* out = destination.Row(destination.height - 1);
    for (int x = 0; x < pairs_x; ++x) out[x] = static_cast<uint8_t>((last[2 * x] + last[2 * x + 1] + 1) >> 1);
  }
  if (source.width % 2 != 0) {
    const int column = source.width - 1;
    for (int r = 0; r < source.height / 2; ++r) {
      destination.At(destination.width - 1, r) =
          static_cast<uint8_t>((source.At(column, 2 * r) + source.At(column, 2 * r + 1) + 1) >> 1);
    }
    if (source.height % 2 != 0) {
      destination.At(destination.width - 1, destination.height - 1) = source.At(column, source.height - 1);
    }
  }
}

/// The bytes of memory that the machine has, its swap included: no request for more can be met.
uint64_t MemoryOfTheMachine() {
  struct sysinfo machine {};
  if (sysinfo(&machine) != 0) return UINT64_MAX;
  const uint64_t units = uint64_t{machine.totalram} + machine.totalswap;
  const uint64_t unit = std::max<uint64_t>(machine.mem_unit, 1);
  return units > UINT64_MAX / unit ? UINT64_MAX : units * unit;
}

/// Whether the machine's memory could not hold `count` levels even of one pixel each: every level takes an entry of
/// the array, an image object and a block of at least one 32-byte line.
bool MoreLevelsThanMemoryHolds(long count) {
  constexpr uint64_t kLeastLevel = sizeof(iptr<IWGImage>) + sizeof(CQWImage) + 32;
  return static_cast<uint64_t>(count) > MemoryOfTheMachine() / kLeastLevel;
}

}  // namespace

void koJXImagePyramid::SetInputImg(IHMWUnknown* image) {
  GetImg(image, IID_IWGImage, reinterpret_cast<void**>(&m_pInput));
}

int koJXImagePyramid::Verify() {
  if (!m_pInput) return Fail(oxelErrNoInputImage);
  if (!kojx::HasAddressablePixels(m_pInput)) return Fail(oxelErrFormatNotSupported);
  void* pixels = nullptr;
  m_pInput->GetPixelArray(&pixels);
  if (!pixels) return Fail(oxelErrInputHasNoPixels);
  _hmwUID format{};
  m_pInput->GetFormat(&format);
  return format == QWIF_MONO_RAW_8 ? oxelSuccess : Fail(oxelErrFormatRefused);
}

int koJXImagePyramid::Execute() {
  if (m_pInput && !kojx::HasAddressablePixels(m_pInput)) return Fail(oxelErrFormatNotSupported);
  if (AllocatePyramid() == oxelSuccess && FillUpPyramid() == oxelSuccess) return oxelSuccess;
  // A step refused for any cause but a want of memory records the code that Verify gives the call, where it refuses
  // it with one; else the step's code is replaced. A count of levels past what the memory could hold is refused
  // before anything is allocated, from the count alone: no allocation failed, and Verify's first cause comes first.
  const bool out_of_memory =
      GetLastError().GetErrorCode() == oxelErrOutOfMemory && !MoreLevelsThanMemoryHolds(m_nLevels);
  Fail(oxelFailure);
  return out_of_memory ? oxelFailure : processor::RefuseAsVerifyDoes(*this, oxelFailure);
}

int koJXImagePyramid::AllocatePyramid() {
  m_Levels.Reset();
  if (m_nLevels < 1) return oxelSuccess;
  // Such a count would take all the memory before its allocations failed, so it fails as they would, at once.
  if (MoreLevelsThanMemoryHolds(m_nLevels) || !m_Levels.Allocate(m_nLevels)) return Fail(oxelErrOutOfMemory);
  int width = 0, height = 0;
  if (m_pInput) m_pInput->GetRes(&width, &height);
  for (long level = m_nLevels - 1; level >= 0; --level) {
    iptr<IWGImage>& image = m_Levels[static_cast<size_t>(level)];
    if (koJXCreateImage(IID_IWGImage, image.Receive()) < 0 || !image) return Fail(oxelErrOutOfMemory);
    if (image->SetFormat(QWIF_MONO_RAW_8) < 0 || image->Allocate(width, height) < 0) {
      return Fail(oxelErrOutOfMemory);
    }
    width = (width + 1) >> 1;
    height = (height + 1) >> 1;
  }
  return oxelSuccess;
}

int koJXImagePyramid::FillUpPyramid() {
  if (m_Levels.size() == 0) return oxelSuccess;
  const long last = static_cast<long>(m_Levels.size()) - 1;
  koJXCopyImg copy;
  copy.SetInputImg(m_pInput);
  copy.SetOutputImg(m_Levels[static_cast<size_t>(last)]);
  processor::HandOnThreads(*this, copy);
  if (const int result = copy.Execute(); result != oxelSuccess) return Fail(result);

  const auto interrupted = [this] { return IsInterrupted(); };
  for (long level = last - 1; level >= 0; --level) {
    const BytePlane source = PlaneOf<uint8_t>((*this)[level + 1]);
    const BytePlane destination = PlaneOf<uint8_t>((*this)[level]);
    if (!source || !destination) return Fail(oxelErrOutOfMemory);
    Reduce(source, destination, interrupted);
    if (interrupted()) return oxelSuccess;
  }
  return oxelSuccess;
}
