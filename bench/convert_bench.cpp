#include "bench.h"
#include "jx/convert/convert_image.h"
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

Job OneCallJob(const char* name, const _hmwUID& from, const _hmwUID& to) {
  return Job(name, Threads::kParallel, [&from, &to](Timer& timer) {
    const auto source = jxtest::Frame::Noise(from, kWidth, kHeight);
    const jxtest::Frame destination(to, kWidth, kHeight);
    timer.Time(
        [&] { return koJXConvertImage(source, destination, to, 0, nullptr, nullptr, koJXModeAllChannels) == 0; });
  });
}

const Job kYccJobs[] = {
    OneCallJob("rgba8_to_ycc422", OXELUID_BGRA_RAW_32, OXELUID_CbYCrY709_16),
    OneCallJob("ycc422_to_rgba8", OXELUID_CbYCrY709_16, OXELUID_BGRA_RAW_32),
    OneCallJob("v210_to_ycc422", OXELUID_CbYCrY709_V210, OXELUID_CbYCrY709_16),
    OneCallJob("ycc601_to_709", OXELUID_CbYCrY_16, OXELUID_CbYCrY709_16),
    OneCallJob("v210_to_rgba8", OXELUID_CbYCrY709_V210, OXELUID_BGRA_RAW_32),
};

}  // namespace
}  // namespace jxbench
