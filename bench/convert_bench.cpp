/*
 * Times pixel format conversions by two routes. TimeRgbConverter verifies a converter object once
 * and times its Execute, while TimeOneCall times the whole of koJXConvertImage, so whatever that
 * function prepares for itself is part of the figure. The table at the end turns each pair of
 * formats into a job.
 */
#include "bench.h"
#include "jx/convert/convert_image.h"
#include "jx/convert/rgba_to_rgba.h"

namespace jxbench {
namespace {

auto TimeRgbConverter(const _hmwUID& from, const _hmwUID& to) {
  return [=](Timer& timer) {
    koJXRGBA2RGBA converter;
    // Dithering is off for all the conversions that take this route.
    converter.SetDoDithering(0);
    timer.TimeEffect(converter, from, BlankFrame(to));
  };
}

auto TimeOneCall(const _hmwUID& from, const _hmwUID& to) {
  return [=](Timer& timer) {
    const Frame input = NoiseFrame(from), output = BlankFrame(to);
    timer.Time(
        [&] { return koJXConvertImage(input, output, to, 0, nullptr, nullptr, koJXModeAllChannels) == oxelResultOk; });
  };
}

// Each row calls the Job constructor, which must stay non-explicit for these braces to compile. In
// the TimeOneCall rows, the rgba8 of the name is a frame in BGRA order.
const Job kJobs[] = {
    {"rgba8_to_bgra8", Threads::kParallel, TimeRgbConverter(OXELUID_RGBA_RAW_32, OXELUID_BGRA_RAW_32)},
    {"rgba8_to_float", Threads::kParallel, TimeRgbConverter(OXELUID_RGBA_RAW_32, OXELUID_RGBA_FLOAT)},
    {"float_to_rgba8", Threads::kParallel, TimeRgbConverter(OXELUID_RGBA_FLOAT, OXELUID_RGBA_RAW_32)},
    {"rgb10_to_rgba8", Threads::kParallel, TimeRgbConverter(OXELUID_RGB_10LE, OXELUID_RGBA_RAW_32)},
    {"rgba8_to_rgb10", Threads::kParallel, TimeRgbConverter(OXELUID_RGBA_RAW_32, OXELUID_RGB_10LE)},
    {"rgba8_to_ycc422", Threads::kParallel, TimeOneCall(OXELUID_BGRA_RAW_32, OXELUID_CbYCrY709_16)},
    {"ycc422_to_rgba8", Threads::kParallel, TimeOneCall(OXELUID_CbYCrY709_16, OXELUID_BGRA_RAW_32)},
    {"v210_to_ycc422", Threads::kParallel, TimeOneCall(OXELUID_CbYCrY709_V210, OXELUID_CbYCrY709_16)},
    {"ycc601_to_709", Threads::kParallel, TimeOneCall(OXELUID_CbYCrY_16, OXELUID_CbYCrY709_16)},
    {"v210_to_rgba8", Threads::kParallel, TimeOneCall(OXELUID_CbYCrY709_V210, OXELUID_BGRA_RAW_32)},
};

}  // namespace
}  // namespace jxbench
