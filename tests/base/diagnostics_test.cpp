/*
 * Checks how error codes are classified, how trace output is formatted, and how the performance
 * collector reports timings. The collector is one shared instance, so each test that uses it
 * clears it first, then feeds it through Measure. The reports are compared as exact text, built
 * from the same floats the collector returned.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "jx/base/error.h"
#include "jx/base/perf_collector.h"

namespace jxtest {
namespace {

namespace fs = std::filesystem;

// The codes sit on the edges of the ranges: 0x10000 to 0x1FFFF is fatal, 0x20000 to 0x2FFFF a
// warning, and a nonzero code outside both, such as 0xFFFF, answers 0 to all three questions.
TEST(Error, IsClassifiedByItsRange) {
  const struct {
    unsigned code;
    int none, fatal, warning;
  } cases[] = {{0, 1, 0, 0},       {0xFFFF, 0, 0, 0},  {0x10000, 0, 1, 0}, {0x1FFFF, 0, 1, 0},
               {0x20000, 0, 0, 1}, {0x2FFFF, 0, 0, 1}, {0x30000, 0, 0, 0}, {0x80000003, 0, 0, 0}};
  for (const auto& c : cases) {
    const oxelError error(c.code);
    EXPECT_EQ(error.IsNoError(), c.none) << c.code;
    EXPECT_EQ(error.IsFatalError(), c.fatal) << c.code;
    EXPECT_EQ(error.IsWarning(), c.warning) << c.code;
  }
}

TEST(Trace, FormatsOnceAndCutsLongMessages) {
  testing::internal::CaptureStdout();
  // The "%d" arrives as an argument, so a second formatting pass would alter it. Of the 3002
  // characters 2047 remain: these two and 2045 of the x's.
  _oxelTRACE("%s%s", "%d", std::string(3000, 'x').c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "%d" + std::string(2045, 'x'));
}

// A null name skips setId, which shows what the collector records when no name was given for this
// run.
float Measure(koPerfCollector& collector, const char* name, int milliseconds) {
  if (name) collector.setId(name);
  collector.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  collector.stop();
  collector.save();
  return collector.value();
}

std::string Line(const std::string& name, float least, float mean, float greatest) {
  return name + ": " + std::to_string(least) + ", " + std::to_string(mean) + ", " + std::to_string(greatest) + "\n";
}

std::string TextOf(const fs::path& path) { return (std::ostringstream() << std::ifstream(path).rdbuf()).str(); }

TEST(PerfCollector, SummarizesEachName) {
  koPerfCollector& collector = koPerfCollector::getInstance();
  collector.clear();
  const float first = Measure(collector, "blur", 3);
  const float second = Measure(collector, "blur", 1);
  const float unnamed = Measure(collector, nullptr, 1);
  EXPECT_GE(first, 3);

  // The sum is taken in double and narrowed once, because a different rounding could change the
  // printed digits.
  const auto mean = static_cast<float>((double{first} + second) / 2);
  testing::internal::CaptureStdout();
  collector.printToConsole();
  // The empty name comes first although it was measured last, and it did not inherit "blur" from
  // the run before.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n" + Line("", unnamed, unnamed, unnamed) +
                Line("blur", std::min(first, second), mean, std::max(first, second)) + "\n");

  collector.clear();
  const float time = Measure(collector, "large", 1);
  testing::internal::CaptureStdout();
  collector.printBandWidth(65536, 65536, 4);
  // The image has 65536 * 65536 * 4 = 2^34 bytes, more than 32 bits can count. Time is in
  // milliseconds, hence 1000 / time for frames per second.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nlarge, " + std::to_string(0x1p34f / (1000 * time)) + " (" + std::to_string(1000 / time) + " fps)\n\n");
}

TEST(PerfCollector, AppendsLocallyAndToTheResultsDirectory) {
  const fs::path home = fs::current_path();
  const fs::path local = fs::path(testing::TempDir()) / ("jx_perf_" + std::to_string(getpid()));
  fs::create_directories(local);
  fs::current_path(local);

  koPerfCollector& collector = koPerfCollector::getInstance();
  collector.clear();
  const float time = Measure(collector, "copy", 0);
  koPerfCollector::SetResultsDirectory("share");
  collector.printToFile(nullptr);
  // "share" does not exist yet, so the local report is the sole entry and the iterator's first
  // element must be it.
  const fs::path name = fs::directory_iterator(local)->path().filename();
  EXPECT_TRUE(name.string().starts_with("jxcpu_benchmarks-(" + collector.GetSysName() + ")-"));

  EXPECT_TRUE(fs::create_directory("share"));
  collector.printToFile("nightly");
  const std::string records = Line("copy", time, time, time) + "\n";
  EXPECT_EQ(TextOf("share" / name), "\nExecuting benchmark: nightly\n" + records);
  // The local file holds both reports, the shared one just the second, since its directory
  // appeared between the two calls.
  EXPECT_EQ(TextOf(name), "\n" + records + TextOf("share" / name));

  koPerfCollector::SetResultsDirectory(nullptr);
  // Leave the directory before deleting it; the working directory belongs to the whole process.
  fs::current_path(home);
  fs::remove_all(local);
}

}  // namespace
}  // namespace jxtest
