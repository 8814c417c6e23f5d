// Timing of named operations, for a host's benchmarks.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "jx/base/api.h"
#include "jx/base/perf_timer.h"

/// Keeps the least, mean and greatest time of each named operation. One thread at a time may use it.
///
///     koPerfCollector& collector = koPerfCollector::getInstance();
///     collector.setId("blur");
///     collector.start();
///     effect.Execute();
///     collector.stop();
///     collector.save();
class JX_API koPerfCollector {
 public:
  static koPerfCollector& getInstance();

  /// Names a directory, such as a mounted share, in which printToFile writes a second copy. Null or "" names none,
  /// which is the default.
  static void SetResultsDirectory(const char* directory);

  koPerfCollector(const koPerfCollector&) = delete;
  koPerfCollector& operator=(const koPerfCollector&) = delete;
  virtual ~koPerfCollector();

  /// Names the operation that the next save() records.
  void setId(const char* name);
  void start() { timer_.start(); }
  void stop() { timer_.stop(); }
  /// In milliseconds.
  float value() const { return timer_.value(); }
  /// Records value() under the current name, and then empties the name.
  void save();
  /// Forgets all records and the current name.
  void clear();

  /// Prints "name: least, mean, greatest", in milliseconds, for each record to standard output.
  void printToConsole() const;
  /// Prints "name, megabytes per second (frames per second fps)" for each record, for frames of this size.
  void printBandWidth(int width, int height, int bytes_per_pixel) const;
  /// Appends the lines of printToConsole, headed by `benchmark` unless that is null, to the file
  /// "jxcpu_benchmarks-(system name)-date.txt" in the working directory and in the results directory. The date is that
  /// of the first getInstance(). A file that cannot be opened is skipped.
  void printToFile(const char* benchmark) const;

  /// The local time as 14 digits, from the year down to the second.
  std::string GetDate() const;
  /// The host name up to its first dot.
  std::string GetSysName() const;

 private:
  struct PerfData {
    double total;
    int count;
    float minimum;
    float maximum;

    float Average() const { return static_cast<float>(total / count); }
  };

  koPerfCollector();
  JX_LOCAL void PrintRecords(std::FILE* file, const char* benchmark) const;
  JX_LOCAL void AppendRecords(const std::string& path, const char* benchmark) const;

  std::map<std::string, PerfData> results_;
  koPerfTimer timer_;
  std::string name_;
  std::string file_name_;
  std::string results_directory_;
};
