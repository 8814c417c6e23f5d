#include "bench.h"
#include "jx/convert/rgba_to_rgba.h"
#include "support/frame.h"

namespace jxbench {
namespace {

Job RgbJob(const char* name, const _hmwUID& from, const _hmwUID& to) {
  return Job(name, Threads::kParallel, [&from, &to](Timer& timer) {
    const auto source = jxtest::Frame::Noise(from, kWidth, kHeight);
    const jxtest::Frame destination(to, kWidth, kHeight);
    koJXRGBA2RGBA converter;
    converter.SetInputImg(source);
    converter.SetOutputImg(destination);
    timer.TimeEffect(converter);
  });
}

const Job kRgbJobs[] = {
    RgbJob("rgba8_to_bgra8", OXELUID_RGBA_RAW_32, OXELUID_BGRA_RAW_32),
    RgbJob("rgba8_to_float", OXELUID_RGBA_RAW_32, OXELUID_RGBA_FLOAT),
    RgbJob("float_to_rgba8", OXELUID_RGBA_FLOAT, OXELUID_RGBA_RAW_32),
    RgbJob("rgb10_to_rgba8", OXELUID_RGB_10LE, OXELUID_RGBA_RAW_32),
    RgbJob("rgba8_to_rgb10", OXELUID_RGBA_RAW_32, OXELUID_RGB_10LE),
};

}  // namespace
}  // namespace jxbench
