/*
 * Collects timings by name and reports the minimum, average and maximum of each to the console or
 * a text file. save files value() under the name last given to setId and then clears that name, so
 * each measurement needs its own setId before save.
 */
#include "jx/base/perf_collector.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

// The name is fixed at construction, so later reports of this collector are appended to the same
// file.
koPerfCollector::koPerfCollector() : file_name_("jxcpu_benchmarks-(" + GetSysName() + ")-" + GetDate() + ".txt") {}

koPerfCollector::~koPerfCollector() = default;

koPerfCollector& koPerfCollector::getInstance() {
  static koPerfCollector m_instance;
  return m_instance;
}

void koPerfCollector::SetResultsDirectory(const char* directory) {
  getInstance().results_directory_ = directory ? directory : "";
}

void koPerfCollector::setId(const char* name) { name_ = name ? name : ""; }

void koPerfCollector::save() {
  const float time = value();
  // A new record starts with this time as both extremes, since a minimum starting at zero would
  // never be replaced. Total and count are added below for new and old records alike.
  PerfData& record = results_.try_emplace(name_, PerfData{.minimum = time, .maximum = time}).first->second;
  record.total += time;
  record.count += 1;
  record.minimum = std::min(record.minimum, time);
  record.maximum = std::max(record.maximum, time);
  name_.clear();
}

void koPerfCollector::clear() {
  results_.clear();
  name_.clear();
}

void koPerfCollector::printToConsole() const { PrintRecords(stdout, nullptr); }

void koPerfCollector::printBandWidth(int width, int height, int bytes_per_pixel) const {
  // Multiplied as double because the product can exceed an int. With averages in milliseconds,
  // 8294400 bytes in 2 ms print as 4147.2 megabytes per second and 500 fps.
  const auto bytes = static_cast<float>(static_cast<double>(width) * height * bytes_per_pixel);
  std::printf("\n");
  for (const auto& [name, record] : results_) {
    std::printf("%s, %f (%f fps)\n", name.c_str(), bytes / (1000 * record.Average()), 1000 / record.Average());
  }
  std::printf("\n");
}

// Writes to the working directory in any case, and also to the results directory if one is set.
void koPerfCollector::printToFile(const char* benchmark) const {
  if (!results_directory_.empty()) AppendRecords(results_directory_ + "/" + file_name_, benchmark);
  AppendRecords(file_name_, benchmark);
}

std::string koPerfCollector::GetDate() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  return {text, std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local)};
}

std::string koPerfCollector::GetSysName() const {
  char host[128] = {};
  // The last byte stays zero, so the text is terminated even if the name is cut short; a failed
  // call leaves it empty.
  gethostname(host, sizeof host - 1);
  // Cuts at the first dot or white space: "node7.lab" becomes "node7".
  return {host, std::strcspn(host, ". \t\n\v\f\r")};
}

void koPerfCollector::PrintRecords(std::FILE* file, const char* benchmark) const {
  std::fprintf(file, "\n");
  if (benchmark) std::fprintf(file, "Executing benchmark: %s\n", benchmark);
  for (const auto& [name, record] : results_) {
    std::fprintf(file, "%s: %f, %f, %f\n", name.c_str(), record.minimum, record.Average(), record.maximum);
  }
  std::fprintf(file, "\n");
}

void koPerfCollector::AppendRecords(const std::string& path, const char* benchmark) const {
  std::FILE* file = std::fopen(path.c_str(), "a");
  // A file that cannot be opened is skipped silently.
  if (!file) return;
  PrintRecords(file, benchmark);
  std::fclose(file);
}
