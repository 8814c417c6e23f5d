// Effects and free functions called as a careless host would call them, from a seed that the test prints. Each case
// draws an effect or a function, images of any format on exactly their memory (now and then the output on an input's
// memory, over its lines or beside them, before or after it), regions, a mask, a mode and parameters, and checks that
// the run stays inside its
// images, leaves its inputs alone, gives a reason when it fails, takes no longer than its frames warrant
// (kCaseSeconds), holds no more memory than its images and slots warrant where it reads a list of images
// (kListRunBytes) and, for some cases, gives the same bytes at concurrency 1 and 4 (half of those on a thread that
// computes with denormals, where the threads that share the rows must follow it).
//
// Environment: JX_RANDOM_SEED (default 1); JX_RANDOM_SECONDS and JX_RANDOM_CASES, which bound the run (by default a
// few seconds and 10000 cases, or 20 seconds and 30000 cases under the sanitizers); JX_RANDOM_CASE, which runs that
// case alone and prints it; JX_RANDOM_OPEN=1, which also calls the effects whose faults are still open;
// JX_RANDOM_EFFECTS, a list of class and function names separated by commas, which calls only those;
// JX_RANDOM_WATCHDOG, the seconds (60 by default) after which a case ends the program; JX_RANDOM_REACH=1, which prints
// for each effect how many of its cases ran, how many of those succeeded and the largest share of its time that one
// took; JX_RANDOM_TIMES=1, which prints each case's processor time and pixels, to measure the spread of honest cases;
// JX_RANDOM_COMPARE=1, which compares concurrency 1 and 4 in every case that can be compared, not in some (the thread
// manager takes no more threads than the cores that the process may run on, so under taskset give it several), or a
// list of concurrencies separated by commas, 0 for the automatic one, which compares them all in those cases;
// JX_RANDOM_EXTENT, the largest width and height of the drawn frames (70 by default), for frames of many rows and
// costs that grow with them; JX_RANDOM_HASHES=1, which prints a hash of each case's images after its run, and of what
// the run reports beside them (the tracker's match, the point warp's results, the statistics' values, what a function
// returns and writes into its arguments), to compare two runs (JX_AVX2=0 against the default, say), and
// JX_RANDOM_DUMP, a file for the images' bytes of JX_RANDOM_CASE; JX_RANDOM_POLLS, the poll of the tracker's interrupt
// that answers, so that its searches over far ranges end and hash with the polls that they made;
// JX_RANDOM_PATH=scalar, which runs every case on the scalar path, where a tenth of them take it otherwise, and
// JX_RANDOM_PATH=sse2, which runs every case without AVX2 as JX_AVX2=0 does. The hashes of AVX2 and SSE2 must agree
// case by case; those of the scalar path differ by design in many effects, and say only where to look.
// For a long run: JX_RANDOM_SEED=7 JX_RANDOM_SECONDS=600 JX_RANDOM_CASES=0.
#include "support/random_calls/random_calls.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/plane_layout.h"
#include "jx/processor/channels.h"
#include "jx/processor/multi_processor.h"
#include "support/formats.h"
#include "support/paths.h"
#include "support/process_memory.h"
#include "support/random_calls/guarded_image.h"

extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace jxtest {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr double kDefaultSeconds = 20;
constexpr uint64_t kDefaultCases = 30000;
#else
constexpr double kDefaultSeconds = 3;
constexpr uint64_t kDefaultCases = 10000;
#endif
constexpr unsigned kWatchdogSeconds = 60;  ///< For a whole case, its runs at two concurrencies included.
constexpr double kSlowCaseSeconds = 1;
// A case's processor time (of all its threads, which other programs on the machine do not lengthen as they do the
// wall clock) is held to what its frames warrant: kCaseSeconds for what a call costs whatever its frames (tables,
// threads, a kernel as wide as a frame, pyramid levels of a pixel), and kPixelSeconds for each pixel of the frames that
// it reads and writes, again for each pass that a count of work asks for. Over a million cases of six seeds in
// release, on a machine busy with other builds, no case took a third of that, and none but those of radii far past
// their frames a tenth; under the sanitizers a case takes up to 30 times as long as in release, and gets
// kSanitizedFactor times the time. A case's processor time also grows, now and then, with the machine's load: at a load
// of 75 a call that takes 2 ms alone took 3.5 s once. So a case past its time runs again, up to kTimedRuns in all, and
// breaks the rule only where every run passes it; the costs that the rule finds are paid by every run.
constexpr double kCaseSeconds = 1;
constexpr double kPixelSeconds = 10e-6;
constexpr int kTimedRuns = 3;
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSanitizedFactor = 25;
#else
constexpr double kSanitizedFactor = 1;
#endif
// A run of a processor of a list of images holds, beside its images, a view of each slot (about 140 bytes) and copies
// of a few images, whatever its slots: each slot of an image over the output's memory once read a copy of its own, 9.6
// GB for 65,537 slots on frames of 112 x 109. The memory that a process holds is not what the run allocates, so the
// allowance is wide, and wider under the sanitizers, whose allocator keeps what is freed for a while.
constexpr int64_t kListRunBytes = int64_t{64} << 20;
constexpr int64_t kImageCopies = 16;
constexpr int64_t kSlotBytes = 512;
#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kSanitizedMemoryFactor = 4;
#else
constexpr int64_t kSanitizedMemoryFactor = 1;
#endif
constexpr int kMaxReportedFailures = 5;
// The cases that take the scalar path. Its arithmetic is its own, and differs from SSE2's by design in many effects
// (a half rounded away from zero rather than to even, say), so it is checked for the same faults as the others, and its
// bytes are compared with those of the vector paths by no rule here.
constexpr double kScalarShare = 0.1;
// And they get this many times the time: the scalar path draws a crystal's sifted lattice eight lanes in turn, where
// the vector paths draw eight or sixteen at once, and its far pixel aspects and randomness took up to 0.72 s of
// processor time in release on frames that allow 1.1 s (0.34 s with AVX2), on a busy machine.
constexpr double kScalarPathFactor = 2;
struct Settings {
  uint64_t seed = 1;
  double seconds = kDefaultSeconds;
  uint64_t cases = kDefaultCases;  ///< 0 for no bound.
  std::optional<uint64_t> only_case;
  bool open_faults = false;
  std::set<std::string> effects;  ///< Empty for all.
  unsigned watchdog_seconds = kWatchdogSeconds;
  bool reach = false;
  bool scalar_path = false;
  bool sse2_path = false;
};

Settings ReadSettings() {
  Settings settings;
  if (const char* seed = std::getenv("JX_RANDOM_SEED")) settings.seed = std::strtoull(seed, nullptr, 0);
  if (const char* seconds = std::getenv("JX_RANDOM_SECONDS")) settings.seconds = std::atof(seconds);
  if (const char* open = std::getenv("JX_RANDOM_OPEN")) settings.open_faults = std::atoi(open) != 0;
  if (const char* cases = std::getenv("JX_RANDOM_CASES")) settings.cases = std::strtoull(cases, nullptr, 0);
  if (const char* only = std::getenv("JX_RANDOM_CASE")) settings.only_case = std::strtoull(only, nullptr, 0);
  if (const char* watchdog = std::getenv("JX_RANDOM_WATCHDOG"))
    settings.watchdog_seconds = unsigned(std::atoi(watchdog));
  if (const char* reach = std::getenv("JX_RANDOM_REACH")) settings.reach = std::atoi(reach) != 0;
  if (const char* path = std::getenv("JX_RANDOM_PATH")) {
    settings.scalar_path = std::strcmp(path, "scalar") == 0;
    settings.sse2_path = std::strcmp(path, "sse2") == 0;
  }
  if (const char* effects = std::getenv("JX_RANDOM_EFFECTS")) {
    std::stringstream list(effects);
    for (std::string name; std::getline(list, name, ',');) settings.effects.insert(name);
  }
  return settings;
}

uint64_t Mix(uint64_t seed, uint64_t index) {
  uint64_t z = seed * 0x9E3779B97F4A7C15ull + index + 1;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// ---- What a crash or a hang prints

char g_current_case[4096];

void PrintCurrentCase() {
  const char* heading = "\nrandom calls: the last case was ";
  (void)!write(STDERR_FILENO, heading, std::strlen(heading));
  (void)!write(STDERR_FILENO, g_current_case, std::strlen(g_current_case));
  (void)!write(STDERR_FILENO, "\n", 1);
}

void OnFatalSignal(int signal_number) {
  if (signal_number == SIGALRM) {
    const char* message = "\nrandom calls: a case ran for longer than the watchdog allows (JX_RANDOM_WATCHDOG)";
    (void)!write(STDERR_FILENO, message, std::strlen(message));
  }
  PrintCurrentCase();
  std::signal(signal_number == SIGALRM ? SIGABRT : signal_number, SIG_DFL);
  raise(signal_number == SIGALRM ? SIGABRT : signal_number);
}

void InstallReporters() {
  std::signal(SIGALRM, OnFatalSignal);
  // The sanitizers report faults themselves, and then say which case it was.
  if (__sanitizer_set_death_callback) return __sanitizer_set_death_callback(PrintCurrentCase);
  for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(signal_number, OnFatalSignal);
}

// ---- Drawing a scene

const std::vector<_hmwUID>& Formats() {
  static const std::vector<_hmwUID> formats = AllFormats();
  return formats;
}

/// The formats in which Verify accepts an effect with its defaults on small frames of one format, so that most cases
/// get as far as the kernels.
const std::vector<_hmwUID>& Accepted(const Joined& joined) {
  static std::map<std::string, std::vector<_hmwUID>> accepted;
  const auto [found, is_new] = accepted.try_emplace(joined.name);
  if (!is_new) return found->second;
  for (const _hmwUID& format : Formats()) {
    std::vector<std::unique_ptr<GuardedImage>> images;
    Scene scene;
    const auto add = [&] {
      images.push_back(std::make_unique<GuardedImage>(GuardedImage::Shape{format, 8, 4}, images.size()));
      return images.back()->Image();
    };
    for (int i = 0; i < (joined.many_inputs ? std::max(2, joined.input_count) : joined.input_count); ++i) {
      scene.inputs.push_back(add());
    }
    if (joined.has_output) scene.output = add();
    if (joined.make(scene, false, nullptr)->Verify() == oxelSuccess) found->second.push_back(format);
  }
  return found->second;
}

/// The largest width or height that a case draws: 70, or JX_RANDOM_EXTENT.
int64_t LargestExtent() {
  static const int64_t largest = [] {
    const char* extent = std::getenv("JX_RANDOM_EXTENT");
    return extent ? std::max<int64_t>(std::atoll(extent), 4) : int64_t{70};
  }();
  return largest;
}

int DrawExtent(Draw& draw) { return int(draw.Chance(0.3) ? draw.Int(0, 4) : draw.Int(0, LargestExtent())); }

GuardedImage::Shape DrawShape(Draw& draw, const _hmwUID& format, koJXVector2l size) {
  const kojx::FormatInfo& info = kojx::FindFormat(format);
  GuardedImage::Shape shape{.format = format, .width = size.x, .height = size.y};
  if (info.pixel_size == 0) return shape;
  const unsigned unit = unsigned(std::max(1, info.SampleSize()));
  if (oxelIsFormatV210YCC422(format)) {
    shape.width &= ~1;
    const int64_t line = kojx::PixelPacking::Of(format).video.LineSize(shape.width);
    shape.video_padding = unsigned(kojx::RoundUpToMultiple(line, kojx::kV210PitchMultiple) - line);
    if (draw.Chance(0.3)) shape.video_padding += kojx::kV210PitchMultiple;
  } else if (info.IsPacked()) {
    shape.unaligned = draw.Chance(0.5);
    if (draw.Chance(0.4)) shape.video_padding = unsigned(draw.Int(1, 9));
  } else if (draw.Chance(0.4)) {
    shape.video_padding = unit * unsigned(draw.Int(1, 9));
  }
  if (info.HasAlphaPlane() && draw.Chance(0.4)) {
    shape.alpha_padding = info.IsPacked() ? unsigned(draw.Int(1, 9)) : unit * unsigned(draw.Int(1, 5));
  }
  return shape;
}

/// The bytes of an image before the run, and whether the run may change them.
struct Watched {
  GuardedImage* image;
  std::vector<unsigned char> before;
  bool written;
  /// Where only views of the image are written, as an output and an input cut from one frame of memory: the bytes
  /// that they take, beyond which the run writes nothing. Empty where the image itself is written.
  std::vector<std::pair<uint64_t, uint64_t>> written_spans = {};
  /// What a run may mark on an image beside its bytes, which an effect in place reads back.
  unsigned attributes = 0;
  int filled_alpha = 0;

  /// Whether a byte has changed outside `written_spans`.
  bool ChangedBeyondSpans() const {
    const std::vector<unsigned char> now = image->Bytes();
    std::vector<bool> kept(now.size(), true);
    for (const auto& [begin, end] : written_spans) {
      std::fill(kept.begin() + ptrdiff_t(std::min<uint64_t>(begin, now.size())),
                kept.begin() + ptrdiff_t(std::min<uint64_t>(end, now.size())), false);
    }
    for (size_t i = 0; i < now.size(); ++i) {
      if (kept[i] && now[i] != before[i]) return true;
    }
    return false;
  }

  /// As it was before the case's run.
  void Restore() const {
    image->Restore(before);
    if (IWGImage* const described = image->Image()) {
      described->SetAllAttributes(attributes);
      described->SetFilledAlpha(filled_alpha);
    }
  }
};

struct Case {
  uint64_t index;
  const Joined* joined = nullptr;
  std::vector<std::unique_ptr<GuardedImage>> images;
  Scene scene;
  bool set_roi = false;
  uint64_t parameter_seed = 0;
  unsigned mode = 0;
  bool change_mode = false;
  unsigned concurrency = 0;
  bool verify_first = false;
  bool compare_concurrency = false;
  bool output_on_input = false;  ///< The output lies on an input's memory, or on one frame of memory with it.
  _hmwUID format = {};
  bool open_faults = false;
  bool scalar_path = false;      ///< The effect is made and run without SSE2.
  bool keeps_denormals = false;  ///< Runs with flush-to-zero and denormals-are-zero cleared on the calling thread.
};

IWGImage* Add(Case& c, Draw& draw, const char* role, const _hmwUID& format, koJXVector2l size) {
  const GuardedImage::Shape shape = DrawShape(draw, format, size);
  c.images.push_back(std::make_unique<GuardedImage>(shape, draw.Bits()));
  draw.log << " " << role << " " << FormatName(shape.format) << " " << shape.width << "x" << shape.height;
  if (shape.video_padding || shape.alpha_padding) draw.log << "+" << shape.video_padding << "/" << shape.alpha_padding;
  if (shape.unaligned) draw.log << " unaligned";
  if (!c.images.back()->Image()) draw.log << " (refused)";
  return c.images.back()->Image();
}

/// The effects that random cases call.
std::vector<const Joined*> Drawn(const Settings& settings) {
  std::vector<const Joined*> list;
  for (const std::span<const Joined> table : {JoinedEffects(), JoinedCalls()}) {
    for (const Joined& joined : table) {
      if ((settings.open_faults || !joined.open_fault) &&
          (settings.effects.empty() || settings.effects.contains(joined.name))) {
        list.insert(list.end(), size_t(joined.weight), &joined);
      }
    }
  }
  return list;
}

/// Lays the output on the memory of the case's input `input`, as a host that writes a frame over its own source, or
/// cuts both from one frame of memory, may place it: a few lines after the input's start, over its lines, or before
/// it, over them or not, a few lines apart or right beside them. The output has the input's format, width and pitches.
void DrawOutputOnInputsMemory(Case& c, Draw& draw, size_t input) {
  const int lines = int(draw.Int(1, 4));
  enum Placement { kAfterOver, kBeforeOver, kAfterApart, kBeforeApart };
  const auto placement = Placement(draw.Int(0, 3));
  const GuardedImage::Shape shape = c.images[input]->GetShape();
  if (placement == kAfterOver || shape.height < 1) {
    c.images.push_back(std::make_unique<GuardedImage>(*c.images[input], lines));
    c.scene.output = c.images.back()->Image();
    draw.log << " out=in" << input << "+" << lines << " lines";
  } else {
    // One frame of memory holds both: the output over the input's lines from `lines` before them, or the two apart,
    // `lines` - 1 lines between them.
    const bool before = placement != kAfterApart;
    const int gap = placement == kBeforeOver ? lines - shape.height : lines - 1;
    GuardedImage::Shape frame = shape;
    frame.height = 2 * shape.height + gap;
    GuardedImage* const memory = c.images.emplace_back(std::make_unique<GuardedImage>(frame, draw.Bits())).get();
    const int first = before ? shape.height + gap : 0;
    c.images[input] = std::make_unique<GuardedImage>(*memory, first, shape.height);
    c.images.push_back(std::make_unique<GuardedImage>(*memory, before ? 0 : shape.height + gap, shape.height));
    c.scene.inputs[input] = c.images[input]->Image();
    c.scene.output = c.images.back()->Image();
    draw.log << " out " << (before ? "before" : "after") << " in" << input << " on one frame, "
             << (gap < 0 ? "over " : "apart by ") << std::abs(gap) << " lines";
  }
  c.output_on_input = true;
  draw.log << (c.scene.output ? "" : " (refused)");
}

/// The concurrencies whose bytes a case compares, and whether every case that can be compared is.
struct Compared {
  std::vector<unsigned> concurrencies = {1, 4};
  bool every_case = false;
};
const Compared& ComparedConcurrencies() {
  static const Compared compared = [] {
    Compared read;
    const char* compare = std::getenv("JX_RANDOM_COMPARE");
    if (!compare) return read;
    if (!std::strchr(compare, ',')) {
      read.every_case = std::atoi(compare) != 0;
      return read;
    }
    read.every_case = true;
    read.concurrencies.clear();
    std::stringstream list(compare);
    for (std::string value; std::getline(list, value, ',');)
      read.concurrencies.push_back(unsigned(std::atoi(value.c_str())));
    return read;
  }();
  return compared;
}

Case DrawCase(uint64_t seed, uint64_t index, const std::vector<const Joined*>& effects, Draw& draw) {
  Case c{.index = index};
  c.joined = effects[size_t(draw.Int(0, int64_t(effects.size()) - 1))];
  const Joined& joined = *c.joined;
  draw.log << joined.name << ":";

  const std::vector<_hmwUID>& accepted = joined.formats.empty() ? Accepted(joined) : joined.formats;
  c.format = !accepted.empty() && draw.Chance(0.8) ? draw.Pick<_hmwUID>(accepted) : draw.Pick<_hmwUID>(Formats());
  const koJXVector2l size(DrawExtent(draw), DrawExtent(draw));
  const auto format_like = [&] { return draw.Chance(0.85) ? c.format : draw.Pick<_hmwUID>(Formats()); };
  const auto size_like = [&] { return draw.Chance(0.85) ? size : koJXVector2l(DrawExtent(draw), DrawExtent(draw)); };

  // An effect of many inputs that needs several gets as many most of the time, and now and then fewer.
  const int input_count = !joined.many_inputs                          ? joined.input_count
                          : joined.input_count > 1 && draw.Chance(0.8) ? int(draw.Int(joined.input_count, 4))
                                                                       : int(draw.Int(1, 4));
  for (int i = 0; i < input_count; ++i) {
    c.scene.inputs.push_back(Add(c, draw, "in",
                                 joined.input_format ? joined.input_format(size_t(i), format_like()) : format_like(),
                                 size_like()));
  }
  if (joined.has_output) {
    if (input_count > 0 && draw.Chance(joined.main_input_first && input_count > 1 ? 0.25 : 0.15)) {
      // On the main frame 15 times in 100, and 10 on the others, where the first input is the main frame.
      const int64_t on = !joined.main_input_first || input_count < 2 ? draw.Int(0, input_count - 1)
                         : draw.Chance(0.6)                          ? 0
                                                                     : draw.Int(1, input_count - 1);
      c.scene.output = c.scene.inputs[size_t(on)];
      draw.log << " out=in";
    } else if (input_count > 0 && draw.Chance(0.1)) {
      DrawOutputOnInputsMemory(c, draw, size_t(draw.Int(0, input_count - 1)));
    } else {
      c.scene.output = Add(c, draw, "out", format_like(), size_like());
    }
  }
  if (joined.takes_mask && draw.Chance(0.2)) {
    static const _hmwUID kMasks[] = {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16, OXELUID_MONO_FLOAT, OXELUID_RGBA_RAW_32};
    const _hmwUID format = draw.Chance(0.8) ? draw.Pick<_hmwUID>(kMasks) : draw.Pick<_hmwUID>(Formats());
    koJXVector2l mask_size = size_like();
    // Now and then on the memory of the image that the output lies on, a few lines from its start, so before or after
    // the output where that is an input's memory a few lines on itself, as a host may lay a matte beside its frame.
    const auto owner = std::ranges::find_if(
        c.images, [&](const auto& image) { return c.scene.output && image->Image() == c.scene.output; });
    if (owner != c.images.end() && draw.Chance(0.25)) {
      const GuardedImage& memory = (*owner)->Viewed() ? *(*owner)->Viewed() : **owner;
      const int lines = int(draw.Int(0, 4));
      c.images.push_back(std::make_unique<GuardedImage>(memory, lines));
      c.scene.mask = c.images.back()->Image();
      mask_size = koJXVector2l(memory.GetShape().width, memory.GetShape().height - lines);
      draw.log << " mask on the output's memory +" << lines << " lines" << (c.scene.mask ? "" : " (refused)");
    } else {
      c.scene.mask = Add(c, draw, "mask", format, mask_size);
    }
    c.scene.mask_box = draw.Chance(0.7)
                           ? koJXBbox2l(0, 0, mask_size.x, mask_size.y)
                           : koJXBbox2l(int(draw.Int(-4, 8)), int(draw.Int(-4, 8)), mask_size.x, mask_size.y);
    static const koJXImageChannel kChannels[] = {koJXImageChannelMono, koJXImageChannelAlpha, koJXImageChannel1,
                                                 koJXImageChannel2,    koJXImageChannelLuma,  koJXImageChannelAll};
    c.scene.mask_channel = draw.Pick<koJXImageChannel>(kChannels);
    if (draw.Chance(0.1)) c.scene.mask = c.scene.output;
    draw.log << (c.scene.mask == c.scene.output ? " mask=out" : "") << " channel " << int(c.scene.mask_channel)
             << " under ";
    PrintDrawn(draw.log, c.scene.mask_box);
  }

  c.set_roi = draw.Chance(0.6);
  if (c.set_roi) {
    c.scene.roi = draw.Chance(0.5) ? koJXBbox2l(int(draw.Int(0, size.x)), int(draw.Int(0, size.y)),
                                                int(draw.Int(0, size.x)), int(draw.Int(0, size.y)))
                                   : draw.Value<koJXBbox2l>();
    draw.log << " roi ";
    PrintDrawn(draw.log, c.scene.roi);
  }
  if (draw.Chance(0.3)) {
    c.scene.output_offset = draw.Value<koJXVector2l>();
    draw.log << " at ";
    PrintDrawn(draw.log, c.scene.output_offset);
  }
  if (input_count == 2 && draw.Chance(0.3)) {
    c.scene.input_b_offset = draw.Value<koJXVector2l>();
    draw.log << " b at ";
    PrintDrawn(draw.log, c.scene.input_b_offset);
  }

  c.change_mode = draw.Chance(0.5);
  if (c.change_mode) {
    static const unsigned kModes[] = {koJXModeAllChannels,
                                      koJXModeColor,
                                      koJXModeAlpha,
                                      koJXModeChannel0,
                                      koJXModeAllChannels | koJXModeSkipOddLines,
                                      koJXModeColor | koJXModeSkipEvenLines,
                                      koJXModeSkipAllLines,
                                      0};
    c.mode = draw.Chance(0.9) ? draw.Pick<unsigned>(kModes) : unsigned(draw.Bits());
    draw.log << " mode " << std::hex << c.mode << std::dec;
  }
  static const unsigned kConcurrencies[] = {0, 1, 4};
  c.concurrency = draw.Pick<unsigned>(kConcurrencies);
  c.verify_first = draw.Chance(0.5);
  c.compare_concurrency = joined.repeatable && (draw.Chance(0.15) || ComparedConcurrencies().every_case);
  c.parameter_seed = Mix(seed ^ 0xA5A5A5A5u, index);
  draw.log << " concurrency " << c.concurrency << (c.verify_first ? " verified" : "") << ";";
  return c;
}

/// Now and then the output masks itself in place, from a few pixels or lines away, by any channel and most often by
/// the luma or the mono sample, which no bit of the mode names, now and then in a mode of some of the channels: rows
/// that read such a mask may read what other rows write. Mostly where the output already is an input, now and then by
/// making it the first; such a case is run without Verify, which refuses those channels and modes for most formats,
/// and always compares concurrency 1 and 4. Drawn after the rest of the case, which stays as it was.
void DrawOutputMaskingItself(Case& c, Draw& draw) {
  const Joined& joined = *c.joined;
  if (!joined.takes_mask || !c.scene.output || c.scene.inputs.empty() || !c.scene.inputs[0]) return;
  const bool in_place = std::ranges::find(c.scene.inputs, c.scene.output) != c.scene.inputs.end();
  IWGImage* const output = in_place ? c.scene.output : c.scene.inputs[0];
  // Rows enough for the threads to share.
  const koJXVector2l size = kojx::BoundsOf(output).size;
  if (size.x < 1 || size.y < 12 || !draw.Chance(in_place ? 0.8 : 0.1)) return;
  const int dx = int(draw.Int(-2, 2));
  const int dy = draw.Chance(0.8) ? int(draw.Int(1, 4)) * (draw.Chance(0.5) ? 1 : -1) : 0;
  static const koJXImageChannel kChannels[] = {koJXImageChannelLuma, koJXImageChannelMono, koJXImageChannelLuma,
                                               koJXImageChannelMono, koJXImageChannel0,    koJXImageChannel1,
                                               koJXImageChannel2,    koJXImageChannelAlpha};
  c.scene.output = c.scene.mask = output;
  c.scene.mask_box = koJXBbox2l(dx, dy, size.x, size.y);
  c.scene.mask_channel = draw.Pick<koJXImageChannel>(kChannels);
  c.set_roi = true;
  c.scene.roi = koJXBbox2l(std::max(dx, 0), std::max(dy, 0), size.x - std::abs(dx), size.y - std::abs(dy));
  c.scene.output_offset = c.scene.roi.offset;
  c.verify_first = false;
  c.compare_concurrency = joined.repeatable;
  draw.log << (in_place ? "" : " out=in0") << " masks itself in place from (" << dx << " " << dy << ") by channel "
           << int(c.scene.mask_channel) << " over roi ";
  PrintDrawn(draw.log, c.scene.roi);
  // Some of the channels, which a YCbCr run takes for all its colour, or alpha alone.
  if (draw.Chance(0.4)) {
    static const unsigned kModes[] = {koJXModeChannel0, koJXModeChannel0 | koJXModeChannel2, koJXModeChannel1,
                                      koJXModeAlpha};
    c.change_mode = true;
    c.mode = draw.Pick<unsigned>(kModes);
    draw.log << " mode " << c.mode;
  }
  draw.log << ";";
}

/// For an effect of two outputs, the second: none in 3 cases of 10, else mostly of the main input's format and size on
/// memory of its own, now and then in place on the main input or another, on the first output's image (rarely, and
/// then mostly in its stead, the first output left out: as both it is refused whatever else the case draws), or on the
/// memory of the main input or of the first output, from a few lines after the start of the frame of memory that it
/// lies on (so now and then before the image too, where that is cut from one frame with another). Drawn after the rest
/// of the case, which stays as it was.
void DrawSecondOutput(Case& c, Draw& draw) {
  if (!c.joined->second_output || c.scene.inputs.empty() || !c.scene.inputs[0] || draw.Chance(0.3)) return;
  IWGImage* const input = c.scene.inputs[0];
  const auto on_memory_of = [&](IWGImage* image) -> IWGImage* {
    const auto owner =
        std::ranges::find_if(c.images, [&](const auto& guarded) { return image && guarded->Image() == image; });
    if (owner == c.images.end()) return nullptr;
    const GuardedImage& memory = (*owner)->Viewed() ? *(*owner)->Viewed() : **owner;
    const int lines = int(draw.Int(0, 4));
    c.images.push_back(std::make_unique<GuardedImage>(memory, lines));
    draw.log << " +" << lines << " lines" << (c.images.back()->Image() ? "" : " (refused)");
    return c.images.back()->Image();
  };
  const int64_t kind = draw.Int(0, 24);
  if (kind < 13) {
    // Now and then of another format or size, which the output the scene drew beside the inputs gives as often.
    const _hmwUID format = draw.Chance(0.97) ? kojx::FormatOf(input) : draw.Pick<_hmwUID>(Formats());
    const koJXVector2l size =
        draw.Chance(0.97) ? kojx::BoundsOf(input).size : koJXVector2l(DrawExtent(draw), DrawExtent(draw));
    c.scene.second_output = Add(c, draw, "out b", format, size);
  } else if (kind < 18) {
    c.scene.second_output = input;
    draw.log << " out b=in0";
  } else if (kind < 21) {
    const int64_t other = draw.Int(0, int64_t(c.scene.inputs.size()) - 1);
    c.scene.second_output = c.scene.inputs[size_t(other)];
    draw.log << " out b=in" << other;
  } else if (kind < 22) {
    c.scene.second_output = c.scene.output;
    if (draw.Chance(0.8)) c.scene.output = nullptr;
    draw.log << (c.scene.output ? " out b=out" : " out b in out's stead");
  } else {
    const bool on_output = c.scene.output && draw.Chance(0.5);
    draw.log << " out b on the memory of " << (on_output ? "out" : "in0");
    c.scene.second_output = on_memory_of(on_output ? c.scene.output : input);
  }
  draw.log << ";";
}

/// Now and then the input that an effect lays on its output's memory (Joined::lies_on_output) lies there, with its own
/// format and size and its own pitch or the memory's, from a few lines after the start of the frame of memory that the
/// output lies on. Drawn after the rest of the case, which stays as it was.
void DrawInputOnOutputsMemory(Case& c, Draw& draw) {
  const int index = c.joined->lies_on_output;
  if (index < 0 || size_t(index) >= c.scene.inputs.size() || !c.scene.inputs[size_t(index)] || !c.scene.output) return;
  IWGImage* const input = c.scene.inputs[size_t(index)];
  const auto find = [&](IWGImage* image) {
    return std::ranges::find_if(c.images, [&](const auto& guarded) { return guarded->Image() == image; });
  };
  const auto owner = find(c.scene.output), laid = find(input);
  if (owner == c.images.end() || laid == c.images.end() || !draw.Chance(0.3)) return;
  const GuardedImage& memory = (*owner)->Viewed() ? *(*owner)->Viewed() : **owner;
  const int lines = int(draw.Int(0, 4));
  // Its lines across the memory's, or on them with the memory's pitch, as they must lie where the memory's lines have
  // padding, which no write may reach.
  GuardedImage::Shape shape = (*laid)->GetShape();
  const int64_t line = int64_t{shape.width} * kojx::FindFormat(shape.format).pixel_size;
  const int64_t pitch = memory.Image2() ? int64_t{memory.Image2()->GetVideoPitch()} : 0;
  if (memory.GetShape().video_padding != 0 || draw.Chance(0.5)) {
    if (pitch < line) return;
    shape.video_padding = unsigned(pitch - line);
  }
  c.images.push_back(std::make_unique<GuardedImage>(memory, lines, shape));
  draw.log << " in" << index << " on the output's memory +" << lines << " lines"
           << (c.images.back()->Image() ? "" : " (refused)") << ";";
  if (c.images.back()->Image()) c.scene.inputs[size_t(index)] = c.images.back()->Image();
}

/// Half of the cases that compare concurrencies run on a thread that computes with denormals, where the random floats
/// of their images hold subnormals. Drawn after the rest of the case, which stays as it was.
void DrawDenormalsKept(Case& c, Draw& draw) {
  c.keeps_denormals = c.compare_concurrency && draw.Chance(0.5);
  if (c.keeps_denormals) draw.log << " denormals kept;";
}

/// What the draw of an effect's parameters found besides them.
struct Parameters {
  const char* reached = nullptr;  ///< The open fault that they reach.
  int64_t pixels = 0;             ///< Of the frames that the effect or call makes or lends beside the scene's.
  int64_t passes = 1;             ///< Over the frames, as its counts of work ask.
  double allowed_seconds = 0;     ///< Beside the frames', for work that the library bounds by a time of its own.
};

std::unique_ptr<koJXProcessor> MakeEffect(const Case& c, Draw& draw, unsigned concurrency,
                                          Parameters* drawn = nullptr) {
  Draw parameters(c.parameter_seed, c.open_faults);
  std::unique_ptr<koJXProcessor> effect = c.joined->make(c.scene, c.set_roi, &parameters);
  if (c.change_mode) effect->SetProcessingMode(c.mode);
  effect->SetProcessingConcurrency(concurrency);
  draw.log << parameters.log.str();
  if (drawn)
    *drawn = {.reached = parameters.Reached(),
              .pixels = parameters.Pixels(),
              .passes = parameters.PassCount(),
              .allowed_seconds = parameters.AllowedSeconds()};
  return effect;
}

/// Verify (if the case asks for it) and Execute.
struct Outcome {
  int verified = oxelSuccess;
  int executed = oxelSuccess;
  unsigned code = oxelErrNone;
};

Outcome Run(const Case& c, koJXProcessor& effect) {
  Outcome outcome;
  if (c.verify_first) outcome.verified = effect.Verify();
  outcome.executed = effect.Execute();
  outcome.code = effect.GetLastError().GetErrorCode();
  return outcome;
}

/// Says once for each effect that a fault which is still to be mended showed again.
/// `fault` is the one that the case's draw reached, and else the effect's.
void ReportOpenFault(const Joined& joined, const std::string& what, const char* fault = nullptr,
                     const std::string& detail = {}) {
  static std::set<std::string> reported;
  if (reported.insert(joined.name + what).second) {
    std::printf("random calls: %s: %s%s (to be mended: %s)\n", joined.name.c_str(), what.c_str(), detail.c_str(),
                fault ? fault : joined.open_fault);
  }
}

/// Ends the program, saying which case it was, if a case outlasts it.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds) { alarm(seconds); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() { alarm(0); }
};

/// For each effect, its cases, those whose Execute succeeded, and the largest share of its time that a case took.
struct Reach {
  uint64_t cases = 0;
  uint64_t succeeded = 0;
  double largest_share = 0;
  double largest_honest_share = 0;  ///< Of the cases that reached no open fault, in a run that draws them.
};
std::map<std::string, Reach> g_reach;

/// A code as the headers write it, 0x1000D.
std::string CodeName(unsigned code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", code);
  return text;
}

const bool g_print_hashes = std::getenv("JX_RANDOM_HASHES") != nullptr;

/// Under JX_RANDOM_HASHES, prints the case's outcome and a hash of the bytes of its images and of the values that the
/// run reports, so that two runs can be compared case by case (JX_AVX2=0 against AVX2, or one run against the next);
/// JX_RANDOM_DUMP then names a file that gets the images' bytes, for JX_RANDOM_CASE.
void PrintHash(const Case& c, const Outcome& outcome, const std::vector<Watched>& watched,
               const std::vector<double>& reported) {
  uint64_t hash = 1469598103934665603ull;
  for (const Watched& image : watched) {
    for (const unsigned char byte : image.image->Bytes()) hash = (hash ^ byte) * 1099511628211ull;
  }
  for (const double value : reported) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    for (const unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  }
  std::printf("random calls: case %llu gave %d (code %x) %016llx\n", static_cast<unsigned long long>(c.index),
              outcome.executed, outcome.code, static_cast<unsigned long long>(hash));
  if (const char* dump = std::getenv("JX_RANDOM_DUMP")) {
    std::ofstream file(dump, std::ios::binary);
    for (const Watched& image : watched) {
      const std::vector<unsigned char> bytes = image.image->Bytes();
      file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
  }
}

/// The bytes and marks of a case's images before its run. The output and the inputs that the run writes beside it are
/// written; an image that only views of them lie on, as an input under an output a few lines into it or a frame of
/// memory cut into an input and an output, is written only within those views' lines.
std::vector<Watched> Watch(const Case& c) {
  std::vector<Watched> watched;
  const auto is_output = [&](const GuardedImage* image) {
    IWGImage* const described = image->Image();
    return described && (described == c.scene.output || described == c.scene.second_output ||
                         std::ranges::any_of(c.joined->written_inputs, [&](size_t i) {
                           return i < c.scene.inputs.size() && c.scene.inputs[i] == described;
                         }));
  };
  for (const auto& image : c.images) {
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (const auto& view : c.images) {
      if (view->Viewed() != image.get() || !is_output(view.get())) continue;
      for (const auto& span : view->SpansInBase()) spans.push_back(span);
    }
    const bool itself = is_output(image.get());
    Watched& kept = watched.emplace_back(Watched{.image = image.get(),
                                                 .before = image->Bytes(),
                                                 .written = itself || !spans.empty(),
                                                 .written_spans = itself ? decltype(spans){} : std::move(spans)});
    if (IWGImage* const described = image->Image()) {
      described->GetAllAttributes(&kept.attributes);
      described->GetFilledAlpha(&kept.filled_alpha);
    }
  }
  return watched;
}

/// While it lives, the calling thread computes with denormal floats, as a host's thread started before the library was
/// loaded does: loading sets flush-to-zero and denormals-are-zero on the loading thread, and the threads that it starts
/// inherit them. The thread manager's workers keep the modes that they were started with, unless a run hands them
/// those of the thread that calls it.
class DenormalsKept {
 public:
  explicit DenormalsKept(bool keep) : saved_(_mm_getcsr()) {
    if (keep) _mm_setcsr(saved_ & ~kFlushToZeroAndDenormalsAreZero);
  }
  DenormalsKept(const DenormalsKept&) = delete;
  DenormalsKept& operator=(const DenormalsKept&) = delete;
  ~DenormalsKept() { _mm_setcsr(saved_); }

 private:
  static constexpr unsigned kFlushToZeroAndDenormalsAreZero = 0x8040;
  unsigned saved_;
};

/// Runs a case; gives an empty string if it kept to the rules, else what it broke.
std::string RunCase(Case& c, Draw& draw, unsigned watchdog_seconds) {
  const ScalarPathGuard scalar(c.scalar_path);
  const DenormalsKept denormals(c.keeps_denormals);
  Parameters drawn;
  std::unique_ptr<koJXProcessor> effect = MakeEffect(c, draw, c.concurrency, &drawn);
  std::snprintf(g_current_case, sizeof g_current_case, "%llu: %s", static_cast<unsigned long long>(c.index),
                draw.log.str().c_str());

  const std::vector<Watched> watched = Watch(c);

  const auto* list = dynamic_cast<const koJXMultiImgProc*>(effect.get());
  if (list) static_cast<void>(PeakMemorySinceLastAsked());
  const int64_t memory_before = list ? PeakMemorySinceLastAsked() : 0;

  const Watchdog watchdog(watchdog_seconds);
  Outcome outcome;
  const double started = ProcessorSeconds();
  try {
    outcome = Run(c, *effect);
  } catch (const std::exception& thrown) {
    if (!drawn.reached) return std::string("threw ") + thrown.what();
    ReportOpenFault(*c.joined, "a case threw", drawn.reached,
                    ": case " + std::to_string(c.index) + " " + thrown.what());
    return {};
  }
  const double took = ProcessorSeconds() - started;
  const int64_t memory_peak = list ? PeakMemorySinceLastAsked() : 0;
  int64_t pixels = drawn.pixels;
  for (const auto& image : c.images) pixels += int64_t{image->GetShape().width} * image->GetShape().height;
  const double allowed = kSanitizedFactor * (c.scalar_path ? kScalarPathFactor : 1) *
                         (kCaseSeconds + drawn.allowed_seconds + kPixelSeconds * double(pixels) * double(drawn.passes));
  if (std::getenv("JX_RANDOM_TIMES")) {
    std::printf("random calls: case %llu took %.6f s for %lld pixels: %.300s\n",
                static_cast<unsigned long long>(c.index), took, static_cast<long long>(pixels), draw.log.str().c_str());
  }
  Reach& reach = g_reach[c.joined->name];
  ++reach.cases;
  reach.succeeded += outcome.executed == oxelSuccess;
  reach.largest_share = std::max(reach.largest_share, took / allowed);
  if (c.open_faults && !drawn.reached && !c.joined->open_fault) {
    reach.largest_honest_share = std::max(reach.largest_honest_share, took / allowed);
  }
  // What the case's time breaks, once its other checks have passed on the bytes of its first run.
  std::string slow;
  if (took > allowed) {
    char what[200];
    std::snprintf(what, sizeof what, "took %.2f s of processor time, where its frames of %lld pixels%s allow %.2f s",
                  took, static_cast<long long>(pixels),
                  drawn.passes > 1 ? (" and " + std::to_string(drawn.passes) + " passes").c_str() : "", allowed);
    if (!drawn.reached && !c.joined->open_fault) {
      slow = what;
    } else {
      ReportOpenFault(*c.joined, "a case took longer than its frames warrant", drawn.reached,
                      ": case " + std::to_string(c.index) + " " + what);
    }
  }

  if (list && memory_before > 0 && memory_peak > 0) {
    unsigned before = 0, after = 0, inputs = 0;
    list->GetNbFillInImages(&before, &after);
    list->GetInputImages(IID_IWGImage, nullptr, &inputs);
    int64_t image_bytes = 0;
    for (const Watched& image : watched) image_bytes += int64_t(image.before.size());
    const int64_t slots = int64_t{before} + after + inputs;
    const int64_t allowed = kSanitizedMemoryFactor * (kListRunBytes + kImageCopies * image_bytes + kSlotBytes * slots);
    if (const int64_t held = (memory_peak - memory_before) * 1024; held > allowed) {
      char what[200];
      std::snprintf(what, sizeof what,
                    "held %lld MB beside its images, where %lld bytes of them and %lld slots allow %lld MB",
                    static_cast<long long>(held >> 20), static_cast<long long>(image_bytes),
                    static_cast<long long>(slots), static_cast<long long>(allowed >> 20));
      if (!drawn.reached && !c.joined->open_fault) return what;
      ReportOpenFault(*c.joined, "a case held more memory than its images and slots warrant", drawn.reached,
                      ": case " + std::to_string(c.index) + " " + what);
    }
  }

  for (const Watched& image : watched) {
    if (!image.image->OutsideIntact()) {
      if (!c.joined->open_fault) return "wrote outside an image (line padding or around a plane)";
      ReportOpenFault(*c.joined, "wrote into line padding");
    }
    if (!image.image->DescriptionFits()) return "left an image described as larger than its memory";
    if (!image.written && image.image->Bytes() != image.before) return "changed an image that it does not write";
    if (!image.written_spans.empty() && image.ChangedBeyondSpans()) {
      return "changed the memory of an image that it writes beyond the image's lines";
    }
  }
  if (outcome.executed != oxelSuccess && outcome.code == oxelErrNone && !c.joined->silent_failure) {
    if (!c.joined->open_fault) return "Execute failed without a code";
    ReportOpenFault(*c.joined, "Execute failed without a code");
  }
  if (outcome.executed != oxelSuccess) {
    // A refused call writes nothing.
    for (const Watched& image : watched) {
      if (!image.written || image.image->Bytes() == image.before) continue;
      if (!c.joined->open_fault) return "a refused call wrote its output";
      ReportOpenFault(*c.joined, "a refused call wrote its output", nullptr,
                      ": case " + std::to_string(c.index) + ", code " + CodeName(outcome.code));
    }
  }
  if (g_print_hashes) {
    PrintHash(c, outcome, watched, c.joined->reported ? c.joined->reported(*effect) : std::vector<double>{});
  }
  const bool compares = c.compare_concurrency && outcome.executed == oxelSuccess;
  const auto bytes_now = [&] {
    std::vector<unsigned char> bytes;
    for (const Watched& image : watched) {
      const std::vector<unsigned char> now = image.image->Bytes();
      bytes.insert(bytes.end(), now.begin(), now.end());
    }
    return bytes;
  };
  // The case's own run stands for its concurrency where that is one of those compared, so that the case runs once less:
  // its bytes are those that the checks above passed, whatever a run again for time leaves.
  const std::vector<unsigned>& compared = ComparedConcurrencies().concurrencies;
  std::vector<unsigned char> own;
  if (compares && std::ranges::find(compared, c.concurrency) != compared.end()) own = bytes_now();
  // Each run again starts from the images' bytes and marks as they were, with the watchdog's time of its own.
  for (int run = 1; !slow.empty() && run < kTimedRuns; ++run) {
    for (const Watched& image : watched) image.Restore();
    Draw unused(0);
    std::unique_ptr<koJXProcessor> again = MakeEffect(c, unused, c.concurrency);
    alarm(watchdog_seconds);
    const double restarted = ProcessorSeconds();
    try {
      static_cast<void>(Run(c, *again));
    } catch (const std::exception& thrown) {
      return drawn.reached ? std::string() : std::string("threw when run again for time ") + thrown.what();
    }
    if (const double retook = ProcessorSeconds() - restarted; retook <= allowed) {
      std::printf("random calls: case %llu %s, and %.3f s again\n", static_cast<unsigned long long>(c.index),
                  slow.c_str(), retook);
      slow.clear();
    } else {
      char again_took[40];
      std::snprintf(again_took, sizeof again_took, ", and %.2f s again", retook);
      slow += again_took;
    }
  }
  if (!slow.empty()) return slow;
  if (!compares) return {};

  // Each run starts from the images' bytes and marks as they were.
  std::vector<std::vector<unsigned char>> results;
  for (const unsigned concurrency : compared) {
    if (concurrency == c.concurrency) {
      results.push_back(std::move(own));
      continue;
    }
    for (const Watched& image : watched) image.Restore();
    Draw unused(0);
    std::unique_ptr<koJXProcessor> again = MakeEffect(c, unused, concurrency);
    try {
      if (Run(c, *again).executed != oxelSuccess) return "failed at another concurrency";
    } catch (const std::exception& thrown) {
      return drawn.reached ? std::string() : std::string("threw at another concurrency ") + thrown.what();
    }
    results.push_back(bytes_now());
  }
  for (size_t i = 1; i < results.size(); ++i) {
    if (results[i] != results[0]) {
      return "gave other bytes at concurrency " + std::to_string(compared[i]) + " than at " +
             std::to_string(compared[0]);
    }
  }
  return {};
}

TEST(RandomCalls, StayInsideTheImagesAndSayWhyTheyFail) {
  const Settings settings = ReadSettings();
  const ScalarPathGuard scalar(settings.scalar_path);
  const Avx2OffGuard sse2(settings.sse2_path);
  InstallReporters();
  std::printf("random calls: JX_RANDOM_SEED=%llu, up to %g seconds and %llu cases\n",
              static_cast<unsigned long long>(settings.seed), settings.seconds,
              static_cast<unsigned long long>(settings.cases));
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };

  const std::vector<const Joined*> effects = Drawn(settings);
  ASSERT_FALSE(effects.empty()) << "JX_RANDOM_EFFECTS names no effect of the table";
  uint64_t index = settings.only_case.value_or(0);
  int failures = 0;
  const auto goes_on = [&] {
    if (settings.only_case) return index == *settings.only_case;
    return elapsed() < settings.seconds && (settings.cases == 0 || index < settings.cases);
  };
  for (; goes_on(); ++index) {
    Draw draw(Mix(settings.seed, index));
    Case c = DrawCase(settings.seed, index, effects, draw);
    c.open_faults = settings.open_faults;
    // Drawn last, so that the rest of the case is as it was before some cases took the scalar path.
    c.scalar_path = settings.scalar_path || draw.Chance(kScalarShare);
    if (c.scalar_path) draw.log << " scalar path;";
    DrawOutputMaskingItself(c, draw);
    DrawDenormalsKept(c, draw);
    DrawSecondOutput(c, draw);
    DrawInputOnOutputsMemory(c, draw);
    const double started = elapsed();
    const std::string breach = RunCase(c, draw, settings.watchdog_seconds);
    if (const double took = elapsed() - started; took > kSlowCaseSeconds) {
      std::printf("random calls: case %llu took %.1f s: %s\n", static_cast<unsigned long long>(index), took,
                  g_current_case);
    }
    if (settings.only_case) std::printf("case %s\n", g_current_case);
    if (breach.empty()) continue;
    ADD_FAILURE() << "case " << index << " of JX_RANDOM_SEED=" << settings.seed << ": " << breach << "\n  "
                  << draw.log.str();
    if (++failures == kMaxReportedFailures) break;
  }
  std::printf("random calls: %llu cases in %.1f s\n", static_cast<unsigned long long>(index), elapsed());
  if (settings.reach) {
    for (const auto& [name, reach] : g_reach) {
      std::printf("random calls: %s: %llu cases, %llu succeeded, at most %.3f of their time%s\n", name.c_str(),
                  static_cast<unsigned long long>(reach.cases), static_cast<unsigned long long>(reach.succeeded),
                  reach.largest_share,
                  settings.open_faults
                      ? (", " + std::to_string(reach.largest_honest_share) + " without open faults").c_str()
                      : "");
    }
  }
}

// Two cases of the tracker's transform search that only an interrupt ended, the best moving among boxes of the same
// bounds at almost every step: over a gain and an offset from past a float, where the first box splits into itself
// and a box that ties it, and over a gain to inf with an offset from -2^31, where boxes one float wide split into
// themselves and the queue comes back to where it was. They now end by themselves, and the watchdog ends the program
// where they do not.
TEST(RandomCalls, TrackerSearchesThatOnlyAnInterruptEndedEndByThemselves) {
  InstallReporters();
  Settings settings;
  settings.open_faults = true;
  settings.effects = {"koJXCorrelateImg"};
  const std::vector<const Joined*> effects = Drawn(settings);
  ASSERT_FALSE(effects.empty());
  for (const auto& [seed, index] : {std::pair<uint64_t, uint64_t>{1, 2277}, {2, 1432}}) {
    Draw draw(Mix(seed, index));
    Case c = DrawCase(seed, index, effects, draw);
    c.open_faults = true;
    c.scalar_path = draw.Chance(kScalarShare);
    EXPECT_EQ(RunCase(c, draw, settings.watchdog_seconds), "") << "case " << index << " of JX_RANDOM_SEED=" << seed;
  }
}

// Three composites of the default run over their own memory, each masked by itself, mark their output premultiplied,
// which a run in place then reads from its input: the run at the other concurrency starts from the images' bytes and
// marks as the case's own run did, so that the two give the same bytes.
TEST(RandomCalls, ARunAtAnotherConcurrencyStartsFromTheMarksThatTheCaseStartedFrom) {
  InstallReporters();
  const std::vector<const Joined*> effects = Drawn(Settings{});
  ASSERT_FALSE(effects.empty());
  for (const uint64_t index : {584u, 745u, 1464u}) {
    Draw draw(Mix(1, index));
    Case c = DrawCase(1, index, effects, draw);
    c.scalar_path = draw.Chance(kScalarShare);
    DrawOutputMaskingItself(c, draw);
    DrawDenormalsKept(c, draw);
    ASSERT_TRUE(c.compare_concurrency && c.concurrency == 1) << "case " << index << " of JX_RANDOM_SEED=1";
    EXPECT_EQ(RunCase(c, draw, kWatchdogSeconds), "") << "case " << index << " of JX_RANDOM_SEED=1";
  }
}

/// An effect whose first run takes longer than a case of its frames may, so that the case runs it again for time, and
/// whose run again then goes as `again` says; every other run writes what the first did.
class SlowOnce : public koJXProcessor {
 public:
  enum class Again { kThrows, kRunsOutOfMemory };
  SlowOnce(IWGImage* output, int& runs, Again again) : output_(output), runs_(runs), again_(again) {}
  int Verify() override { return oxelSuccess; }
  int Execute() override {
    if (++runs_ == 2) {
      if (again_ == Again::kThrows) throw std::runtime_error("on the run again");
      return Fail(oxelErrOutOfMemory);
    }
    if (runs_ == 1) {
      const double started = ProcessorSeconds();
      while (ProcessorSeconds() - started < 1.05 * kCaseSeconds) {
      }
    }
    void* pixels = nullptr;
    output_->GetPixelArray(&pixels);
    static_cast<unsigned char*>(pixels)[0] ^= 0xFF;
    return oxelSuccess;
  }

 private:
  IWGImage* output_;
  int& runs_;
  Again again_;
};

// A case past its time runs again, and what that run does belongs to the case: a throw there is the case's breach
// (it escaped the test), and the bytes that the other concurrency is held to are those of the case's own run, which the
// checks passed (the comparison read those that a run again left, here the images as they were before).
TEST(RandomCalls, ARunAgainForTimeThrowsAsTheCaseAndLeavesItsBytesToTheComparison) {
  if (kSanitizedFactor != 1) GTEST_SKIP() << "a case past its time takes too long under the sanitizers";
  for (const SlowOnce::Again again : {SlowOnce::Again::kThrows, SlowOnce::Again::kRunsOutOfMemory}) {
    const bool throws = again == SlowOnce::Again::kThrows;
    SCOPED_TRACE(throws ? "throws" : "runs out of memory");
    int runs = 0;
    Joined slow_once{.name = "SlowOnce"};
    slow_once.make = [&](const Scene& scene, bool, Draw*) {
      return std::make_unique<SlowOnce>(scene.output, runs, again);
    };
    Case c{.index = 0, .joined = &slow_once, .concurrency = 1, .compare_concurrency = true};
    c.scene.output = c.images
                         .emplace_back(std::make_unique<GuardedImage>(
                             GuardedImage::Shape{.format = OXELUID_MONO_RAW_8, .width = 2, .height = 2}, 3))
                         ->Image();
    Draw draw(0);
    std::string breach;
    EXPECT_NO_THROW(breach = RunCase(c, draw, kWatchdogSeconds));
    EXPECT_EQ(breach, throws ? "threw when run again for time on the run again" : "");
    EXPECT_EQ(runs, throws ? 2 : 3);
  }
}

// A byte of the memory that an output shares with an input, in the input's lines beyond the output's or between the
// two, is one that the run does not write, in either plane: the watch took such memory as written throughout.
TEST(RandomCalls, AnOutputOnAnInputsMemoryWritesThereOnlyItsOwnLines) {
  const Joined plain;
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_CbYCrYA_24}) {
    SCOPED_TRACE(FormatName(format));
    const GuardedImage::Shape shape = {.format = format, .width = 6, .height = 3, .video_padding = 4};
    // The output a line into the input's memory; then the input and, a line below it, the output on one frame.
    for (const bool one_frame : {false, true}) {
      Case c{.index = 0, .joined = &plain};
      GuardedImage::Shape memory_shape = shape;
      memory_shape.height = one_frame ? 2 * shape.height + 1 : shape.height + 1;
      GuardedImage& memory = *c.images.emplace_back(std::make_unique<GuardedImage>(memory_shape, 5));
      const int first = one_frame ? shape.height + 1 : 1;
      if (one_frame) {
        c.scene.inputs.push_back(
            c.images.emplace_back(std::make_unique<GuardedImage>(memory, 0, shape.height))->Image());
      } else {
        c.scene.inputs.push_back(memory.Image());
      }
      c.scene.output = c.images.emplace_back(std::make_unique<GuardedImage>(memory, first, shape.height))->Image();
      ASSERT_TRUE(c.scene.output && c.scene.inputs[0]);
      const std::vector<Watched> watched = Watch(c);
      ASSERT_TRUE(watched[0].written);
      void* planes[2] = {};
      memory.Image2()->GetPixelArray(&planes[0], &planes[1]);
      const unsigned pitches[2] = {memory.Image2()->GetVideoPitch(), memory.Image2()->GetAlphaPitch()};
      for (int plane = 0; plane < 2; ++plane) {
        if (!planes[plane]) continue;
        for (int line = 0; line < memory_shape.height; ++line) {
          SCOPED_TRACE(testing::Message()
                       << "plane " << plane << ", line " << line << (one_frame ? ", one frame" : ""));
          static_cast<unsigned char*>(planes[plane])[size_t(pitches[plane]) * size_t(line) + 1] ^= 0x5A;
          EXPECT_EQ(watched[0].ChangedBeyondSpans(), line < first);
          watched[0].Restore();
        }
      }
    }
  }
}

// ---- The table itself

TEST(RandomCalls, RefuseImagesWhosePixelsHaveNoSize) {
  for (const Joined& joined : JoinedEffects()) {
    SCOPED_TRACE(joined.name);
    for (const _hmwUID& format : {OXELUID_MONO_JPEG_8, OXELUID_NULL, OXELUID_CbYCrYA_30}) {
      std::vector<std::unique_ptr<GuardedImage>> images;
      Scene scene;
      const auto add = [&] {
        images.push_back(std::make_unique<GuardedImage>(GuardedImage::Shape{format, 8, 4}, images.size()));
        return images.back()->Image();
      };
      const int count = joined.many_inputs ? 2 : joined.input_count;
      for (int i = 0; i < count; ++i) scene.inputs.push_back(add());
      if (joined.has_output) scene.output = add();
      scene.roi = {0, 0, 8, 4};
      unsigned verify_code = 0;
      for (const bool verify : {true, false}) {
        std::unique_ptr<koJXProcessor> effect = joined.make(scene, true, nullptr);
        int result = oxelSuccess;
        try {
          result = verify ? effect->Verify() : effect->Execute();
        } catch (const std::exception& thrown) {
          ADD_FAILURE() << (verify ? "Verify" : "Execute") << " threw " << thrown.what();
          continue;
        }
        // Verify may find a default parameter out of range first, and an Execute that runs the default gives its code.
        const unsigned code = effect->GetLastError().GetErrorCode();
        if (verify) verify_code = code;
        const bool refused = result == oxelFailure &&
                             (code == oxelErrFormatNotSupported || (code != 0 && (verify || code == verify_code)));
        if (!refused && joined.open_fault) {
          ReportOpenFault(joined, "an image whose pixels have no size is not refused as such");
          continue;
        }
        EXPECT_TRUE(refused) << (verify ? "Verify" : "Execute") << " gives " << result << ", code " << std::hex << code;
        for (const auto& image : images) EXPECT_TRUE(image->OutsideIntact());
      }
    }
  }
}

/// The classes that a header exports and that are no effect of their own: bases, and helpers.
const std::set<std::string> kNotEffects = {
    "koJXBbox2l",
    "koJXColor",
    "koJXMemoryPool",
    "koJXProcessor",
    "koJXProcessorGlobalInitializer",
    "koJXQuaternion",
    "koJXTBBManager",
    "koJXTransformHelper",
    "koJXHistogram",
    "koJXImgProc",
    "koJXMonadicImgProc",
    "koJXDyadicImgProc",
    "koJXMultiImgProc",
    "koJXSinkImgProc",
    "koJXSrcImgProc",
    "koJXMonadicSinkImgProc",
    "koJXMonadicSinkPixelProc",
    "koJXMonadicPixelProcBase",
    "koJXMonadicPixelProc",
    "koJXDyadicPixelProcBase",
    "koJXDyadicPixelProc",
    "koJXMultiImgPixelProc",
    "koJXMonadicConvertProc",
    "koJXMonadicSpatialProc",
    "koJXMonadicTransformProc",
    "koJXDyadicTransformProc",
    "koJXTransformBase",
    "koJXAffineTransformBase",
    "koJXPanZoomTransformBase",
    "koJXPerspectiveTransformBase",
    "koJXCompImg",
    "koJXCompImgSupportingYuva",
    "koJXCompImgSupportingYuva422",
    "koJXCompImageColorOperation",
    "koJXBlur2Pass1D",
    "koJXBlurIIR1D",
    "koJXBlurUniformIIR1D",
    "koJXKeyBase",
    "koJXChromaKeyerBase",
    "koJXLumaKeyerBase",
    "koJXSpectraKeyerBase",
    "koJXSpectraTables",
    "koJXMorphologicalProc",
    "koJXMorphologicalImage",
    "koJXFieldBasedImgProc",
    "koJXPatternRecognizer",
    "koJXWipeBase",
};

TEST(RandomCalls, CallEveryEffectThatTheLibraryExports) {
  std::set<std::string> joined;
  for (const Joined& effect : JoinedEffects()) joined.insert(effect.name);
  const std::string exported = "class JX_API koJX";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(JX_PUBLIC_HEADERS)) {
    if (entry.path().extension() != ".h") continue;
    std::ifstream header(entry.path());
    const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
    for (size_t found = text.find(exported); found != std::string::npos; found = text.find(exported, found + 1)) {
      const size_t start = found + exported.size() - 4;
      const std::string name = text.substr(start, text.find_first_of(" :{;\n", start) - start);
      EXPECT_TRUE(joined.contains(name) || kNotEffects.contains(name))
          << name << " (" << entry.path().filename().string()
          << ") is not in tests/support/random_calls/effect_table.cpp: add it in one line, or to kNotEffects if it "
             "is no effect";
    }
  }
}

/// The folders whose headers export one-call functions of images, each of which the test calls.
const std::set<std::string> kFoldersOfCalls = {"toolbox", "flow", "deinterlace", "analysis"};

TEST(RandomCalls, CallEveryOneCallFunctionThatTheLibraryExports) {
  std::set<std::string> joined;
  for (const Joined& call : JoinedCalls()) joined.insert(call.name);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(JX_PUBLIC_HEADERS)) {
    if (entry.path().extension() != ".h") continue;
    if (!kFoldersOfCalls.contains(entry.path().parent_path().filename().string())) continue;
    std::ifstream header(entry.path());
    const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
    for (const std::string exported : {"JX_API int koJX", "JX_API double koJX"}) {
      for (size_t found = text.find(exported); found != std::string::npos; found = text.find(exported, found + 1)) {
        const size_t start = found + exported.size() - 4;
        const std::string name = text.substr(start, text.find_first_of(" (", start) - start);
        EXPECT_TRUE(joined.contains(name))
            << name << " (" << entry.path().filename().string()
            << ") is not called by tests/support/random_calls/effect_table.cpp: add it to Calls() with JoinCall";
      }
    }
  }
}

// ---- The setters

/// Setters of plain values in the effects' headers that random cases do not draw, each for a reason.
const std::set<std::string> kSettersNotDrawn = {
    // The processor's own, which every case sets.
    "SetProcessingConcurrency", "SetProcessingMode", "SetProcessorGroup", "SetRowThreads",
    // What a transform base calls on itself during a run.
    "SetUpPass1Coefficients",
    // The scopes' drawing surface, colours and plots, which no host sets on an effect.
    "SetColorSpace", "SetComponent", "SetComponentType", "SetInterlaceType", "SetPixel", "SetRGB", "SetUnit",
    "SetYCbCr"};

/// The folders of headers that hold no effect: their setters belong to images, threads, numbers and colours.
const std::set<std::string> kFoldersWithoutEffects = {"base", "image", "maths", "color"};

TEST(RandomCalls, DrawEverySetterOfPlainValues) {
#define JX_NAME_OF(name) #name,
  const std::set<std::string> drawn = {JX_DRAWN_SETTERS(JX_NAME_OF) "SetRadius", "SetCoefficients"};
#undef JX_NAME_OF
  // Declarations "void SetName(...)", "int SetName(...)" or "bool SetName(...)", found without a regular expression.
  const auto setters = [](const std::string& text) {
    std::vector<std::pair<std::string, std::string>> found;
    for (size_t at = text.find("Set"); at != std::string::npos; at = text.find("Set", at + 1)) {
      size_t before = at;
      while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\n')) --before;
      const bool typed =
          before < at && std::ranges::any_of(std::array{"void", "int", "bool"}, [&](std::string_view type) {
            return before >= type.size() && text.compare(before - type.size(), type.size(), type) == 0 &&
                   (before == type.size() || !std::isalnum(static_cast<unsigned char>(text[before - type.size() - 1])));
          });
      size_t end = at;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      size_t open = end;
      while (open < text.size() && text[open] == ' ') ++open;
      if (!typed || end == at + 3 || open >= text.size() || text[open] != '(') continue;
      const size_t close = text.find(')', open);
      if (close == std::string::npos) break;
      found.emplace_back(text.substr(at, end - at), text.substr(open + 1, close - open - 1));
    }
    return found;
  };
  for (const auto& entry : std::filesystem::recursive_directory_iterator(JX_PUBLIC_HEADERS)) {
    if (entry.path().extension() != ".h") continue;
    if (kFoldersWithoutEffects.contains(entry.path().parent_path().filename().string())) continue;
    std::ifstream header(entry.path());
    const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
    for (const auto& [name, parameters] : setters(text)) {
      const bool plain = parameters.find_first_not_of(" \n") != std::string::npos &&
                         parameters.find_first_of("*&") == std::string::npos;
      EXPECT_TRUE(!plain || drawn.contains(name) || kSettersNotDrawn.contains(name))
          << name << " (" << entry.path().filename().string()
          << ") takes plain values: add it to JX_DRAWN_SETTERS in tests/support/random_calls/random_calls.h, or to "
             "kSettersNotDrawn with the reason";
    }
  }
}

}  // namespace
}  // namespace jxtest
