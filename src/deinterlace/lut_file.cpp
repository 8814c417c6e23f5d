// The LUT record of the motion-mask mode, read from its text file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "deinterlace/lut_record.h"

using namespace kojx::deinterlace;

namespace kojx::deinterlace {

int MiddleClass(int class_count) { return int(std::ceil(float(class_count - 2) * 0.5f)); }

bool IsUsable(const LUTParameters& lut) {
  const int width = lut.windowWidth;
  if (lut.windowRows != 4 || width < 1 || width > kMostWindowColumns || !lut.cells) return false;
  // Columns stay within a window's width of the pixel, so that no sum of positions can overflow.
  const auto within_rows = [](const LUTCell* cell, int longest) {
    return cell && cell->lineOffset >= -3 && cell->lineOffset <= 3 && cell->runLength >= 1 &&
           cell->runLength <= longest && cell->columnOffset >= -kMostWindowColumns &&
           cell->columnOffset <= kMostWindowColumns;
  };
  for (const int start : lut.rowSpanStart) {
    if (start < -kMostWindowColumns || start > kMostWindowColumns) return false;
  }
  const int cell_count = 4 * width;
  for (int i = 0; i < cell_count; ++i) {
    if (!within_rows(lut.cells[i], cell_count)) return false;
  }
  if (lut.runCount < 0 || lut.runCount > cell_count || (lut.runCount > 0 && !lut.runs)) return false;
  for (int i = 0; i < lut.runCount; ++i) {
    if (!within_rows(lut.runs[i], cell_count)) return false;
  }
  if (lut.codeBits < 0 || lut.codeBits > kMostCodeBits || lut.regionCount < 0 || lut.regionCount > lut.codeBits ||
      lut.regionCount > lut.runCount) {
    return false;
  }
  if (lut.classCount < 3 || lut.classCount > 255 || !lut.classFilters || !lut.classTable) return false;
  for (int n = 0; n < lut.classCount; ++n) {
    const LUTTap* taps = lut.classFilters[n];
    if (!taps || taps[0].tapCount < 1) return false;
    for (int t = 0; t < taps[0].tapCount; ++t) {
      if (taps[t].runIndex < 1 || taps[t].runIndex > lut.runCount) return false;
    }
  }
  // Only the codes of the regions can be looked up.
  for (int64_t code = 0; code < (int64_t{1} << lut.regionCount); ++code) {
    if (lut.classTable[code] < 1 || lut.classTable[code] > lut.classCount) return false;
  }
  return true;
}

WindowReach ReachOf(const LUTParameters& lut) {
  WindowReach reach;
  const auto take = [&](int first_column, int last_column, int line) {
    reach.first_column = std::min(reach.first_column, first_column);
    reach.last_column = std::max(reach.last_column, last_column);
    reach.first_line = std::min(reach.first_line, line);
    reach.last_line = std::max(reach.last_line, line);
  };
  const int width = lut.windowWidth;
  for (int i = 0; i < 4 * width; ++i) {
    const LUTCell& cell = *lut.cells[i];
    if (cell.label != 0) take(cell.columnOffset, cell.columnOffset, cell.lineOffset);
  }
  for (int k = 0; k < lut.regionCount; ++k) {
    const LUTCell& run = *lut.runs[k];
    take(run.columnOffset, run.columnOffset + run.runLength - 1, run.lineOffset);
  }
  // The sum carried from the pixel on the left reads one column beyond each row's span on either side.
  for (int r = 0; r < 4; ++r) {
    const int span = lut.rowSpanStart[r] + 1;
    take(std::min(span - 1, -span), std::max(span - 1, -span), lut.cells[r * width]->lineOffset);
  }
  return reach;
}

}  // namespace kojx::deinterlace

namespace {

/// The file's text, read as formatted input is: numbers and words between white space.
class Tokens {
 public:
  explicit Tokens(std::string text) : text_(std::move(text)) {}

  bool Int(int& value) {
    SkipSpace();
    const char* start = text_.c_str() + at_;
    char* end = nullptr;
    const long read = std::strtol(start, &end, 10);
    if (end == start) return false;
    at_ += size_t(end - start);
    value = int(std::clamp<long>(read, -2147483647L - 1, 2147483647L));
    return true;
  }

  bool Float(float& value) {
    SkipSpace();
    const char* start = text_.c_str() + at_;
    char* end = nullptr;
    value = std::strtof(start, &end);
    if (end == start) return false;
    at_ += size_t(end - start);
    return true;
  }

  bool Word(std::string& word) {
    SkipSpace();
    const size_t start = at_;
    while (at_ < text_.size() && !IsSpace(text_[at_])) ++at_;
    word.assign(text_, start, at_ - start);
    return !word.empty();
  }

  /// The characters not read yet.
  size_t Remaining() const { return text_.size() - at_; }

  /// A header word; one that begins with "%" comments out the rest of its line.
  bool Header() {
    std::string word;
    if (!Word(word)) return false;
    if (word[0] == '%') {
      while (at_ < text_.size() && text_[at_] != '\n') ++at_;
    }
    return true;
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
  void SkipSpace() {
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
  }

  std::string text_;
  size_t at_ = 0;
};

/// The record and everything it points to, freed as readLUTFile's header says unless it is handed over.
struct OwnedRecord {
  ~OwnedRecord() {
    if (!record) return;
    for (int i = 0; i < cell_count; ++i) delete record->cells[i];
    delete[] record->cells;
    for (int i = 0; i < record->runCount; ++i) delete record->runs[i];
    delete[] record->runs;
    for (int n = 0; n < filter_count; ++n) delete[] record->classFilters[n];
    delete[] record->classFilters;
    delete[] record->classTable;
    delete record;
  }
  LUTParameters* Release() { return std::exchange(record, nullptr); }

  LUTParameters* record = nullptr;
  int cell_count = 0;
  int filter_count = 0;
};

/// The run index that follows `skip` characters of `word`, or else the next integer of the file.
bool RunIndex(Tokens& tokens, const std::string& word, size_t skip, int& index) {
  if (word.size() > skip) {
    const char* start = word.c_str() + skip;
    char* end = nullptr;
    const long read = std::strtol(start, &end, 10);
    if (end != start) {
      index = int(std::clamp<long>(read, -2147483647L - 1, 2147483647L));
      return true;
    }
  }
  return tokens.Int(index);
}

bool Parse(Tokens& tokens, OwnedRecord& owned) {
  LUTParameters& lut = *owned.record;
  int width = 0;
  if (!tokens.Header() || !tokens.Int(width) || width < 1 || width > kMostWindowColumns) return false;
  lut.windowWidth = width;
  lut.windowRows = 4;
  lut.halfWidth = int(std::ceil(width * 0.5));
  lut.halfRows = 2;
  const int cell_count = 4 * width;
  lut.cells = new LUTCell*[size_t(cell_count)]();
  owned.cell_count = cell_count;
  for (int r = 0; r < 4; ++r) {
    for (int c = 1; c <= width; ++c) {
      int label = 0;
      if (!tokens.Int(label)) return false;
      lut.cells[r * width + c - 1] = new LUTCell{label, c - lut.halfWidth, 2 * r - 2 * lut.halfRows + 1, 1};
      if (label != 0) ++lut.labelledCellCount;
      if (label > 0) lut.regionCount = std::max(lut.regionCount, label);
    }
  }
  // Each cell of a run gets the length of the rest of the run, across row ends; the last two cells keep 1.
  for (int i = 0; i + 2 < cell_count; ++i) {
    if (lut.cells[i + 1]->label != lut.cells[i]->label) continue;
    int length = 1;
    while (i + length < cell_count && lut.cells[i + length]->label == lut.cells[i]->label) ++length;
    lut.cells[i]->runLength = length;
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < width; ++c) {
      if (lut.cells[r * width + c]->label == 0) continue;
      lut.rowSpanStart[r] = c - lut.halfWidth;
      break;
    }
  }
  // The cells that start runs, counted first so that the record owns every copy as soon as it is made.
  const auto each_run = [&](const auto& take) {
    for (int i = 0; i < cell_count;) {
      const LUTCell& cell = *lut.cells[i];
      if (cell.label > 0) {
        take(cell);
        i += cell.runLength;
      } else {
        ++i;
      }
    }
  };
  int run_count = 0;
  each_run([&](const LUTCell&) { ++run_count; });
  lut.runs = new LUTCell*[size_t(run_count)]();
  lut.runCount = run_count;
  int run = 0;
  each_run([&](const LUTCell& cell) { lut.runs[run++] = new LUTCell(cell); });

  int classes = 0, bits = 0;
  if (!tokens.Header() || !tokens.Int(classes) || !tokens.Int(bits)) return false;
  if (classes < 3 || classes > 255 || bits < 0 || bits > kMostCodeBits) return false;
  lut.classCount = classes;
  lut.codeBits = bits;
  lut.classFilters = new LUTTap*[size_t(classes)]();
  owned.filter_count = classes;
  for (int n = 0; n < classes; ++n) {
    int taps = 0;
    if (!tokens.Int(taps) || taps < 1 || taps > 4 * cell_count) return false;
    lut.classFilters[n] = new LUTTap[size_t(taps)];
    std::string left_over;
    for (int t = 0; t < taps; ++t) {
      LUTTap& tap = lut.classFilters[n][t];
      tap.tapCount = taps;
      std::string word;
      size_t skip = 1;
      if (t > 0 && left_over.size() > 1 && left_over[1] == '[') {
        word = left_over;
        skip = 2;
      } else if (!tokens.Word(word)) {
        return false;
      }
      if (!RunIndex(tokens, word, skip, tap.runIndex) || !tokens.Float(tap.weight)) return false;
      tokens.Word(left_over);
    }
  }

  int unused = 0;
  if (!tokens.Header() || !tokens.Int(unused)) return false;
  // Each class of the table takes a digit and a space at least: a file too short for its table is refused before the
  // table is made, so that a few bytes cannot ask for a gigabyte.
  const size_t codes = size_t{1} << bits;
  if (tokens.Remaining() + 1 < 2 * codes) return false;
  lut.classTableSize = int(codes) + 1;
  lut.classTable = new unsigned char[codes + 1]();
  for (size_t code = 0; code < codes; ++code) {
    int value = 0;
    if (!tokens.Int(value)) return false;
    lut.classTable[code] = static_cast<unsigned char>(value & 0xFF);
    if (lut.classTable[code] < 1 || lut.classTable[code] > classes) return false;
  }
  lut.alternateYUV = lut.rowDirection = 0;
  return IsUsable(lut);
}

}  // namespace

void koJXDeinterlaceImage::readLUTFile(const char* path, LUTParameters*& record) {
  record = nullptr;
  if (!path) return;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return;
  try {
    std::string text;
    char block[4096];
    for (size_t read; (read = std::fread(block, 1, sizeof block, file.get())) > 0;) text.append(block, read);
    Tokens tokens(std::move(text));
    OwnedRecord owned;
    owned.record = new LUTParameters{};
    if (Parse(tokens, owned)) record = owned.Release();
  } catch (const std::bad_alloc&) {
    record = nullptr;
  }
}
