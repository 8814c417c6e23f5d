#include "support/effect_contract.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "jx/format/format.h"
#include "jx/image/plane_layout.h"
#include "support/failing_allocation.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using testing::AssertionResult;

constexpr koJXVector2l kAwkwardSizes[] = {{1, 1},  {2, 2},  {3, 1},  {4, 3},  {5, 2},  {6, 1},  {7, 3},
                                          {8, 1},  {9, 2},  {14, 1}, {15, 2}, {16, 1}, {17, 3}, {31, 1},
                                          {33, 2}, {50, 1}, {65, 1}, {1, 7},  {22, 41}};
// Every format has this width, and the rows are enough to be shared between threads.
constexpr koJXVector2l kRoomySize{36, 14};
// Whole samples of every format, but no whole vectors.
constexpr Placement kScattered{.padding = 12, .misalignment = 4};
constexpr unsigned kManyThreads = 4;
// Enough rows that the thread manager shares them at the default concurrency.
constexpr koJXVector2l kShareableSize{120, 96};
constexpr int kSeparateOutput = -1;

/// What one case asks of the effect.
struct Case {
  koJXVector2l size = kRoomySize;
  koJXBbox2l roi = {0, 0, size.x, size.y};
  koJXVector2l output_offset = {};
  koJXVector2l input_b_offset = {};
  unsigned extra_mode = 0;
  int mask_channels = 0;  ///< 0 for no mask, 1 for a mono one, 4 for the alpha of an RGBA one.
  koJXBbox2l mask_box = {0, 0, size.x, size.y};
  int output_is_input = kSeparateOutput;
};

/// How a case is run. None of it may show in the result, except for `scalar`.
struct Conditions {
  bool scalar = false;
  unsigned concurrency = 1;         ///< koJXAutoConcurrency for the default.
  bool interrupt_set = false;       ///< An interrupt function that never asks to stop.
  bool interrupt_flag_set = false;  ///< An interrupt flag that never asks to stop, and no function.
  Placement placement = {};
  bool in_place = false;
  std::optional<int> failing_allocation = {};  ///< Which of those in Execute fails, counting from 0.
  bool avx2_off = false;                       ///< Takes the SSE2 kernels where they have AVX2 twins.
};

struct Formats {
  _hmwUID input;
  _hmwUID output;
};

/// Thrown at the first breach.
struct Breach {
  std::string what;
};

void Require(bool kept, const std::string& what) {
  if (!kept) throw Breach{what};
}

void RequireSame(const AssertionResult& same, const char* what) {
  if (!same) throw Breach{std::string(what) + ": " + same.message()};
}

bool IsPacked(const _hmwUID& format) { return kojx::PixelPacking::Of(format).video.IsPacked(); }

/// Whether neighbouring pixels share memory, so that a region's edge cannot lie just anywhere.
bool SharesSamples(const _hmwUID& format) { return IsPacked(format) || oxelIsFormatYCC422(format); }

bool HasWidth(const _hmwUID& format, int width) {
  return width % 2 == 0 || !(IsPacked(format) && oxelIsFormatYCC422(format));
}

std::string Describe(const Formats& formats, const Case& c, const Conditions& conditions) {
  std::ostringstream text;
  text << FormatName(formats.input) << " to " << FormatName(formats.output) << ", " << c.size.x << " x " << c.size.y
       << ", ROI " << testing::PrintToString(c.roi) << " at (" << c.output_offset.x << ", " << c.output_offset.y << ")";
  if (c.extra_mode != 0) text << ", with mode bits 0x" << std::hex << c.extra_mode << std::dec;
  if (c.mask_channels > 0) text << ", " << c.mask_channels << "-channel mask " << testing::PrintToString(c.mask_box);
  if (conditions.in_place) text << ", in place on input " << c.output_is_input;
  text << (conditions.scalar ? ", scalar" : ", SSE2") << (conditions.avx2_off ? " without AVX2" : "")
       << ", concurrency " << conditions.concurrency;
  if (conditions.placement.padding > 0) text << ", padded and misaligned lines";
  if (conditions.failing_allocation) text << ", allocation " << *conditions.failing_allocation << " failing";
  return text.str();
}

Frame PlacedNoise(const _hmwUID& format, koJXVector2l size, Placement placement, uint32_t seed, NoiseRange range) {
  Frame frame(format, size.x, size.y, placement);
  frame.FillNoise(seed, range);
  return frame;
}

/// A frame of noise that remembers how it started.
struct WatchedFrame {
  WatchedFrame(const _hmwUID& format, koJXVector2l size, Placement placement, uint32_t seed, NoiseRange range)
      : before(PlacedNoise(format, size, placement, seed, range)), frame(before), references(ReferenceCount(frame)) {}

  void RequireIntactMemory() const {
    Require(frame.PaddingIsIntact(), "line padding was written");
    Require(ReferenceCount(frame) == references, "a reference count changed");
  }

  void RequireUnchanged(const char* what) const {
    RequireSame(SamePixels(frame, before), what);
    RequireIntactMemory();
  }

  Frame before;
  Frame frame;
  unsigned references;
};

/// One case with its frames, ready to run.
class Trial {
 public:
  Trial(const Subject& subject, const Contract& contract, const Formats& formats, const Case& c,
        const Conditions& conditions)
      : subject_(subject), formats_(formats), case_(c), conditions_(conditions) {
    const auto input_seed = [](int index) { return uint32_t(10 + index); };
    inputs_.reserve(subject.input_count);
    for (int i = 0; i < subject.input_count; ++i) {
      inputs_.emplace_back(formats.input, c.size, conditions.placement, input_seed(i), contract.noise);
    }
    // A separate output starts as the input that it stands in for, so that what is left unwritten agrees too.
    const uint32_t output_seed = c.output_is_input == kSeparateOutput ? 1 : input_seed(c.output_is_input);
    separate_output_.emplace(formats.output, c.size, conditions.placement, output_seed, contract.noise);
    if (c.mask_channels > 0) {
      const _hmwUID& format = MaskFormatFor(formats.output, c.mask_channels);
      mask_.emplace(format, c.mask_box.size, conditions.placement, 2, NoiseRange::kNominal);
    }
  }

  Scene MakeScene() const {
    const Frame& output = Output().frame;
    Scene scene{.format = inputs_.empty() ? output.Format() : inputs_.front().frame.Format(),
                .output_format = output.Format(),
                .size = case_.size,
                .roi = subject_.has_output_offset ? case_.roi : OutputRegion(),
                .output_offset = case_.output_offset,
                .input_b_offset = case_.input_b_offset,
                .output = output.Image(),
                .mask = mask_ ? mask_->frame.Image() : nullptr,
                .mask_box = case_.mask_box,
                .mask_channel = case_.mask_channels == 1 ? koJXImageChannelMono : koJXImageChannelAlpha};
    for (const WatchedFrame& input : inputs_) scene.inputs.push_back(input.frame.Image());
    return scene;
  }

  /// The output, or nothing if Verify refuses the case or Execute reports the failed allocation.
  std::optional<Frame> Run() {
    const ScalarPathGuard path(conditions_.scalar);
    const Avx2OffGuard avx2(conditions_.avx2_off);
    std::unique_ptr<koJXProcessor> effect = subject_.make(MakeScene());
    effect->SetProcessingMode(effect->GetProcessingMode() | case_.extra_mode);
    effect->SetProcessingConcurrency(conditions_.concurrency);
    if (conditions_.interrupt_set) effect->SetInterruptFct([] { return 0; });
    static volatile int never_stop = 0;
    if (conditions_.interrupt_flag_set) effect->SetInterruptFct(nullptr, &never_stop);
    class_name_ = effect->GetActualClassName();
    if (effect->Verify() != oxelSuccess) return std::nullopt;
    if (Execute(*effect) != oxelSuccess) {
      if (ran_short_ && effect->GetLastError().GetErrorCode() == oxelErrOutOfMemory) return std::nullopt;
      std::ostringstream text;
      text << "Verify succeeded but Execute failed with 0x" << std::hex << effect->GetLastError().GetErrorCode();
      throw Breach{text.str()};
    }
    effect.reset();

    for (const WatchedFrame& input : inputs_) {
      if (&input != &Output()) input.RequireUnchanged("an input changed");
    }
    if (mask_) mask_->RequireUnchanged("the mask changed");
    RequireOutputWithinBounds();
    return Output().frame;
  }

  /// Whether the run came to the allocation that fails.
  bool RanShort() const { return ran_short_; }

  std::string Description() const { return Describe(formats_, case_, conditions_); }

  /// The effect's class, once it has run.
  const std::string& ClassName() const { return class_name_; }

 private:
  int Execute(koJXProcessor& effect) {
    if (!conditions_.failing_allocation) return effect.Execute();
    try {
      const FailingAllocation allocation(*conditions_.failing_allocation);
      const int result = effect.Execute();
      ran_short_ = allocation.HasFailed();
      return result;
    } catch (const std::bad_alloc&) {
      throw Breach{"Execute threw std::bad_alloc"};
    }
  }

  const WatchedFrame& Output() const {
    return conditions_.in_place ? inputs_[case_.output_is_input] : *separate_output_;
  }
  koJXBbox2l OutputRegion() const { return case_.roi.MovedTo(case_.output_offset); }

  void RequireOutputWithinBounds() const {
    const WatchedFrame& output = Output();
    output.RequireIntactMemory();
    RequireSame(SamePixelsOutside(OutputRegion(), output.frame, output.before),
                "the output changed outside its region");
    for (int y = 0; y < case_.size.y; ++y) {
      if (!koJXImageHelper::SkipLine(y, case_.extra_mode)) continue;
      RequireSame(SamePixelsInside({0, y, case_.size.x, 1}, output.frame, output.before), "a skipped row changed");
    }
  }

  const Subject& subject_;
  Formats formats_;
  Case case_;
  Conditions conditions_;
  std::vector<WatchedFrame> inputs_;
  std::optional<WatchedFrame> separate_output_;
  std::optional<WatchedFrame> mask_;
  bool ran_short_ = false;
  std::string class_name_;
};

/// How an effect's rows meet the thread manager, in the order of how much a host sees of it.
enum class Threads {
  kSerial,          ///< "on the calling thread": no job of more than one thread.
  kUnlessObserved,  ///< "in parallel unless its order could show": so, but one thread once an interrupt is set.
  kParallel,        ///< "in parallel": a job of several threads on a frame big enough, interrupt or not.
};

constexpr struct {
  Threads threads;
  const char* words;
} kThreadWords[] = {
    {Threads::kUnlessObserved, "in parallel unless its order could show"},
    {Threads::kParallel, "in parallel"},
    {Threads::kSerial, "on the calling thread"},
};

const char* WordsFor(Threads threads) {
  for (const auto& entry : kThreadWords) {
    if (entry.threads == threads) return entry.words;
  }
  return "";
}

/// What a "Threads:" paragraph says.
struct ThreadsWord {
  Threads threads;
  /// It says "whatever the concurrency": some job asks for several threads even at a concurrency of 1.
  bool any_concurrency = false;
  /// It says "in parallel in place too": some job of a run whose output is an input asks for several threads, as it
  /// reads a copy of that input, or writes something else.
  bool in_place_too = false;
  std::string said;  ///< The whole paragraph after "Threads: ".
};

/// What a header says of one effect's threads.
struct HeaderWord {
  std::string header;  ///< Relative to include/jx, or empty if no header declares the class.
  std::optional<ThreadsWord>
      threads;  ///< From the "Threads:" line of the class's own comment, or else of the header's.
};

/// The comment lines that begin with `marker` and stand just above line `line`, skipping template heads, joined by
/// line breaks.
std::string CommentAbove(const std::vector<std::string>& lines, size_t line, const std::string& marker) {
  std::vector<std::string> block;
  for (size_t i = line; i-- > 0;) {
    const std::string text = lines[i].substr(std::min(lines[i].find_first_not_of(' '), lines[i].size()));
    if (text.starts_with("template")) continue;
    if (!text.starts_with(marker) || (marker == "//" && text.starts_with("///"))) break;
    block.insert(block.begin(), text.substr(marker.size()));
  }
  std::string joined;
  for (const std::string& text : block) joined += text + "\n";
  return joined;
}

/// What follows "Threads: " in a comment, to the end of its paragraph.
std::optional<std::string> ThreadsParagraph(const std::string& comment) {
  const std::string tag = "Threads: ";
  const size_t found = comment.find(tag);
  if (found == std::string::npos) return std::nullopt;
  // The paragraph ends at an empty comment line; within it, a line break is a space.
  const size_t start = found + tag.size();
  const size_t end = comment.find("\n\n", start);
  std::string said;
  for (const char c : comment.substr(start, end == std::string::npos ? std::string::npos : end - start)) {
    if (c != '\n') said += c;
  }
  return said;
}

/// The manner that a "Threads:" paragraph of a comment gives whole: its words, then the paragraph's end or a stop, a
/// comma, a semicolon or a colon before the details. "in parallel for the copy" gives none.
std::optional<ThreadsWord> ThreadsIn(const std::string& comment) {
  const std::optional<std::string> said = ThreadsParagraph(comment);
  if (!said) return std::nullopt;
  for (const auto& entry : kThreadWords) {
    const std::string_view words = entry.words;
    if (!said->starts_with(words)) continue;
    if (said->size() == words.size() || std::string_view(".,;:").find((*said)[words.size()]) != std::string::npos) {
      return ThreadsWord{.threads = entry.threads,
                         .any_concurrency = said->find("whatever the concurrency") != std::string::npos,
                         .in_place_too = said->find("in parallel in place too") != std::string::npos,
                         .said = *said};
    }
  }
  return std::nullopt;
}

/// The name that a line of a header declares, where it begins a class, a struct (after `JX_API`, if any) or an alias.
struct Declaration {
  std::string name;
  bool alias;
};

std::optional<Declaration> DeclarationOn(const std::string& line) {
  constexpr const char* kSpace = " \t\r\f\v";
  const auto skip_space = [&](size_t from) { return std::min(line.find_first_not_of(kSpace, from), line.size()); };
  const auto word_at = [&](size_t from) {
    size_t end = from;
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
    return line.substr(from, end - from);
  };
  const size_t start = skip_space(0);
  const std::string keyword = word_at(start);
  const size_t after_keyword = start + keyword.size();
  const size_t name_at = skip_space(after_keyword);
  if (name_at == after_keyword) return std::nullopt;  // The keyword must be followed by a space.
  const std::string name = word_at(name_at);
  if (name.empty()) return std::nullopt;
  if (keyword == "class" || keyword == "struct") {
    const size_t after_name = name_at + name.size();
    const size_t next_at = skip_space(after_name);
    if (name == "JX_API" && next_at > after_name) {
      const std::string exported = word_at(next_at);
      if (!exported.empty()) return Declaration{exported, false};
    }
    return Declaration{name, false};
  }
  if (keyword == "using") {
    const size_t after_name = skip_space(name_at + name.size());
    if (after_name < line.size() && line[after_name] == '=') return Declaration{name, true};
  }
  return std::nullopt;
}

std::vector<std::string> LinesOf(std::istream& text) {
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

/// Adds every class or alias that the lines of one header declare, with its word on threads, unless it is known.
void ReadHeader(const std::vector<std::string>& lines, const std::string& header,
                std::map<std::string, HeaderWord>& found) {
  size_t opening_end = 0;
  while (opening_end < lines.size() && lines[opening_end].starts_with("//")) ++opening_end;
  const std::optional<ThreadsWord> header_threads = ThreadsIn(CommentAbove(lines, opening_end, "//"));
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::optional<Declaration> declared = DeclarationOn(lines[i]);
    if (!declared) continue;
    const std::string& name = declared->name;
    const bool forward = !declared->alias && lines[i].ends_with(";") && lines[i].find('{') == std::string::npos;
    if (forward || found.contains(name)) continue;
    // A line of its own holds, even one that the reader does not know.
    const std::string own = CommentAbove(lines, i, "///");
    found[name] = {.header = header, .threads = ThreadsParagraph(own) ? ThreadsIn(own) : header_threads};
  }
}

/// Every class or alias that a public header declares, with its word on threads.
const std::map<std::string, HeaderWord>& HeaderWords() {
  static const std::map<std::string, HeaderWord> words = [] {
    std::map<std::string, HeaderWord> found;
    const std::filesystem::path root = JX_PUBLIC_HEADERS;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.path().extension() != ".h") continue;
      std::ifstream file(entry.path());
      ReadHeader(LinesOf(file), std::filesystem::relative(entry.path(), root).string(), found);
    }
    return found;
  }();
  return words;
}

/// Whether any run of an effect that its header calls parallel has shared its rows, over all the contracts that a test
/// program holds it to: some set-ups of one effect, a wand fill say, run on one thread.
class SharingRecord : public testing::Environment {
 public:
  static SharingRecord& Get() {
    static SharingRecord* const record = [] {
      auto* made = new SharingRecord;
      testing::AddGlobalTestEnvironment(made);  // gtest owns it from here.
      return made;
    }();
    return *record;
  }

  void Note(const std::string& where, Threads claimed, bool shared, const std::string& shown,
            bool shared_with_interrupt, const std::string& unshared_with_interrupt) {
    Entry& entry = entries_[where];
    entry.claimed = claimed;
    entry.shared = entry.shared || shared;
    if (entry.shown.empty()) entry.shown = shown;
    entry.shared_with_interrupt = entry.shared_with_interrupt || shared_with_interrupt;
    if (entry.unshared_with_interrupt.empty()) entry.unshared_with_interrupt = unshared_with_interrupt;
  }

  std::vector<std::string> Breaches() const {
    std::vector<std::string> breaches;
    for (const auto& [where, entry] : entries_) {
      if (entry.claimed == Threads::kSerial) continue;
      if (!entry.shared) {
        breaches.push_back(where + " says \"Threads: " + WordsFor(entry.claimed) +
                           "\", but no run shared its rows between threads (" + entry.shown + ")");
      } else if (entry.claimed == Threads::kParallel && !entry.shared_with_interrupt) {
        // A part that runs in parallel whatever the interrupt shows so in some run with one set, though another
        // format or path may run all its rows in turn then.
        breaches.push_back(where +
                           " says \"Threads: in parallel\", but no run with an interrupt set shared its rows, as "
                           "only \"in parallel unless its order could show\" would have it (" +
                           entry.unshared_with_interrupt + ")");
      }
    }
    return breaches;
  }

  void Forget(const std::string& where) { entries_.erase(where); }

  void TearDown() override {
    for (const std::string& breach : Breaches()) ADD_FAILURE() << breach;
  }

 private:
  struct Entry {
    Threads claimed = Threads::kSerial;
    bool shared = false;
    std::string shown;
    bool shared_with_interrupt = false;
    std::string unshared_with_interrupt;  ///< A run that shares its rows, but not with an interrupt set.
  };
  std::map<std::string, Entry> entries_;
};

/// Holds one subject to one contract.
class Examination {
 public:
  Examination(const Subject& subject, const Contract& contract) : subject_(subject), contract_(contract) {}

  void Run() const {
    const std::vector<Formats> accepted = AcceptedFormats();
    Require(!accepted.empty(), "Verify accepts no format");
    for (const Formats& formats : accepted) {
      for (const Case& c : CasesFor(formats)) CheckCase(formats, c);
      CheckFailedAllocations(formats);
    }
    if (contract_.missing_images) CheckMissingImages(accepted.front());
    CheckThreads(accepted);
  }

 private:
  /// The case with which formats are probed.
  Case PlainCase() const {
    return {.size = contract_.sizes.empty() ? kRoomySize : contract_.sizes.back(),
            .mask_channels = contract_.needs_mask ? 1 : 0};
  }

  std::vector<Formats> AcceptedFormats() const {
    std::vector<_hmwUID> output_formats = contract_.output_formats;
    if (output_formats.empty() && subject_.converts) output_formats = FrameFormats();
    const std::vector<Frame> outputs = BlankFrames(output_formats);

    std::vector<Formats> accepted;
    for (const Frame& input : BlankFrames(contract_.formats.empty() ? FrameFormats() : contract_.formats)) {
      const size_t accepted_before = accepted.size();
      const std::vector<Frame> same_format = outputs.empty() ? BlankFrames({input.Format()}) : std::vector<Frame>();
      for (const Frame& output : outputs.empty() ? same_format : outputs) {
        if (Accepts(input, output)) accepted.push_back({input.Format(), output.Format()});
      }
      Require(contract_.formats.empty() || accepted.size() > accepted_before,
              "Verify refuses " + FormatName(input.Format()));
    }
    return accepted;
  }

  std::vector<Frame> BlankFrames(const std::vector<_hmwUID>& formats) const {
    const koJXVector2l size = PlainCase().size;
    std::vector<Frame> frames;
    for (const _hmwUID& format : formats) {
      if (HasWidth(format, size.x)) frames.emplace_back(format, size.x, size.y);
    }
    return frames;
  }

  // A converter is asked about ten thousand pairs, so this makes no frames of noise as a Trial would.
  bool Accepts(const Frame& input, const Frame& output) const {
    std::optional<Frame> mask;
    if (contract_.needs_mask) mask.emplace(MaskFormatFor(output.Format(), 1), output.Width(), output.Height());
    const Scene scene{.format = input.Format(),
                      .output_format = output.Format(),
                      .size = output.Bounds().size,
                      .roi = output.Bounds(),
                      .inputs = std::vector<IWGImage*>(subject_.input_count, input.Image()),
                      .output = output.Image(),
                      .mask = mask ? mask->Image() : nullptr,
                      .mask_box = output.Bounds()};
    return subject_.make(scene)->Verify() == oxelSuccess;
  }

  std::vector<Case> CasesFor(const Formats& formats) const {
    std::vector<Case> cases = WholeFrameCases();
    // Columns that are multiples of six begin a word and a pair in every format.
    const Case shifted{.roi = {6, 3, 18, 9}, .output_offset = {12, 2}};
    if (contract_.roi && subject_.has_output) {
      cases.push_back(shifted);
      cases.push_back({.roi = {-6, -2, 30, 11}, .output_offset = {6, 1}, .input_b_offset = {6, 2}});
      if (!SharesSamples(formats.input) && !SharesSamples(formats.output)) {
        cases.push_back({.roi = {3, 2, 21, 12}, .output_offset = {1, 0}});
      }
    }
    if (contract_.fields) {
      cases.push_back({.extra_mode = koJXModeSkipEvenLines});
      cases.push_back(contract_.roi ? shifted : Case{});
      cases.back().extra_mode = koJXModeSkipOddLines;
    }
    if (contract_.mask && subject_.takes_mask) {
      cases.push_back({.size = {19, 3}, .mask_channels = 1});
      cases.push_back({.extra_mode = koJXModeAllChannels, .mask_channels = 4, .mask_box = {6, 1, 24, 11}});
    }
    for (int input = 0; contract_.in_place && formats.input == formats.output && input < subject_.input_count;
         ++input) {
      cases.push_back({.output_is_input = input});
      if (!contract_.roi) continue;
      cases.push_back(shifted);
      cases.back().output_is_input = input;
    }
    for (Case& c : cases) {
      if (contract_.needs_mask && c.mask_channels == 0) c.mask_channels = 1;
    }
    std::erase_if(cases, [&](const Case& c) {
      return !HasWidth(formats.input, c.size.x) || !HasWidth(formats.output, c.size.x);
    });
    return cases;
  }

  /// Every other size runs with all channels enabled, which is often a kernel of its own.
  std::vector<Case> WholeFrameCases() const {
    std::vector<Case> cases{PlainCase()};
    const std::vector<koJXVector2l> awkward(std::begin(kAwkwardSizes), std::end(kAwkwardSizes));
    for (const koJXVector2l& size : contract_.sizes.empty() ? awkward : contract_.sizes) {
      cases.push_back({.size = size, .extra_mode = cases.size() % 2 == 0 ? 0u : koJXModeAllChannels});
    }
    return cases;
  }

  void CheckCase(const Formats& formats, const Case& c) const {
    std::optional<Frame> sse2;
    for (const bool scalar : {false, true}) {
      const std::optional<Frame> result =
          RunCase(formats, c, {.scalar = scalar}, contract_.paths_agree ? sse2 : std::nullopt);
      if (!result) return;
      // The second run of the vector path also leaves out the AVX2 twins, which must not show either.
      const Conditions others{.scalar = scalar,
                              .concurrency = kManyThreads,
                              .placement = kScattered,
                              .in_place = c.output_is_input != kSeparateOutput,
                              .avx2_off = !scalar};
      RunCase(formats, c, others, contract_.repeatable ? result : std::nullopt);
      sse2 = result;
    }
  }

  std::optional<Frame> RunCase(const Formats& formats, const Case& c, const Conditions& conditions,
                               const std::optional<Frame>& expected) const {
    Trial trial(subject_, contract_, formats, c, conditions);
    return RunTrial(trial, expected);
  }

  static std::optional<Frame> RunTrial(Trial& trial, const std::optional<Frame>& expected) {
    try {
      std::optional<Frame> result = trial.Run();
      if (result && expected) RequireSame(SameBytes(*result, *expected), "the result differs from the first run's");
      return result;
    } catch (Breach& breach) {
      breach.what += "\n  in the case " + trial.Description();
      throw;
    }
  }

  void CheckFailedAllocations(const Formats& formats) const {
    // The last case asks the most: it is in place or masked, if the contract has such cases.
    const Case c = CasesFor(formats).back();
    Conditions conditions{.in_place = c.output_is_input != kSeparateOutput};
    const std::optional<Frame> usual = RunCase(formats, c, conditions, std::nullopt);
    const bool is_exact = usual && contract_.repeatable && !contract_.falls_back;
    for (int index = 0;; ++index) {
      conditions.failing_allocation = index;
      Trial trial(subject_, contract_, formats, c, conditions);
      RunTrial(trial, is_exact ? usual : std::nullopt);
      if (!trial.RanShort()) return;
    }
  }

  void CheckMissingImages(const Formats& formats) const {
    const Trial trial(subject_, contract_, formats, PlainCase(), {});
    for (int missing = 0; missing < subject_.input_count + subject_.has_output; ++missing) {
      Scene scene = trial.MakeScene();
      const bool is_input = missing < subject_.input_count;
      (is_input ? scene.inputs[missing] : scene.output) = nullptr;
      const std::string without = is_input ? " without input " + std::to_string(missing) : " without an output";
      Require(subject_.make(scene)->Verify() == oxelFailure, "Verify did not fail" + without);

      const std::unique_ptr<koJXProcessor> effect = subject_.make(scene);
      Require(effect->Execute() == oxelFailure, "Execute did not fail" + without);
      Require(!effect->GetLastError().IsNoError(), "Execute gave no error code" + without);
    }
  }

  /// Holds the header's word on threads against the jobs that the thread manager is asked for, on frames of many rows:
  /// a serial effect never asks for more than one thread, one parallel unless its order could show asks for one once an
  /// interrupt is set. Whether one that runs in parallel shares its rows in some run, and in some run with an interrupt
  /// set, is seen over all the contracts of a test program.
  void CheckThreads(const std::vector<Formats>& accepted) const {
    // On one core no job gets several threads, so only a serial word can be held.
    const bool can_share = s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2;
    std::string name;
    std::optional<HeaderWord> word;
    bool shared = false;
    bool shared_with_interrupt = false;
    std::string shown;
    std::string unshared_with_interrupt;
    for (const Formats& formats : accepted) {
      // The most threads of any job in a run, or nothing if Verify refuses the case.
      const auto most_threads = [&](const Case& c, const Conditions& conditions) -> std::optional<int> {
        Trial trial(subject_, contract_, formats, c, conditions);
        std::optional<Frame> result;
        const int most = MostThreads([&] { result = RunTrial(trial, std::nullopt); });
        name = trial.ClassName();
        return result ? std::optional(most) : std::nullopt;
      };
      std::optional<Case> c;
      std::optional<int> at_one;
      for (const koJXVector2l size : ProbeSizes()) {
        c = Case{.size = size, .extra_mode = koJXModeAllChannels, .mask_channels = contract_.needs_mask ? 1 : 0};
        if ((at_one = most_threads(*c, {.concurrency = 1}))) break;
      }
      if (!at_one) continue;
      if (contract_.threads.empty() && !subject_.type_name.empty() && subject_.type_name != name) return;
      if (!word) word = contract_.threads.empty() ? FindWord(name) : GivenWord();
      const int by_default = most_threads(*c, {.concurrency = koJXAutoConcurrency}).value_or(1);
      const int with_interrupt =
          most_threads(*c, {.concurrency = koJXAutoConcurrency, .interrupt_set = true}).value_or(1);
      std::ostringstream text;
      text << FormatName(formats.input) << " to " << FormatName(formats.output) << " on " << c->size.x << " x "
           << c->size.y << ": at most " << *at_one << " threads at concurrency 1, " << by_default << " at the default, "
           << with_interrupt << " with an interrupt function set";
      if (shown.empty() || (by_default > 1 && !shared)) shown = text.str();
      shared = shared || by_default > 1;
      if (by_default > 1 && with_interrupt == 1 && unshared_with_interrupt.empty()) {
        unshared_with_interrupt = text.str();
      }
      shared_with_interrupt = shared_with_interrupt || with_interrupt > 1;
      const Threads claimed = word->threads->threads;
      const std::string said = name + " (" + word->header + ") says \"Threads: " + WordsFor(claimed) + "\"";
      if (claimed == Threads::kSerial) {
        Require(std::max(*at_one, by_default) == 1, said + ", but asks for several (" + text.str() + ")");
      }
      if (claimed == Threads::kUnlessObserved) {
        Require(with_interrupt == 1, said + ", but asks for several with an interrupt set (" + text.str() + ")");
        const int with_flag =
            most_threads(*c, {.concurrency = koJXAutoConcurrency, .interrupt_flag_set = true}).value_or(1);
        Require(with_flag == 1, said + ", but asks for " + std::to_string(with_flag) +
                                    " threads with an interrupt flag set and no function (" + text.str() + ")");
        if (contract_.in_place && formats.input == formats.output && !word->threads->in_place_too) {
          Case over = *c;
          over.output_is_input = 0;
          Trial trial(subject_, contract_, formats, over, {.concurrency = koJXAutoConcurrency, .in_place = true});
          std::optional<Frame> result;
          const int in_place = MostThreads([&] { result = RunTrial(trial, std::nullopt); });
          Require(!result || in_place == 1, said + ", but asks for " + std::to_string(in_place) +
                                                " threads with its output over input 0, which only a line that says "
                                                "\"in parallel in place too\" may (" +
                                                text.str() + ")");
        }
      }
      Require(*at_one == 1 || word->threads->any_concurrency,
              said +
                  ", but asks for several at concurrency 1, which only a line that says \"whatever the "
                  "concurrency\" may (" +
                  text.str() + ")");
    }
    if (word && can_share) {
      SharingRecord::Get().Note(name + " (" + word->header + ")", word->threads->threads, shared, shown,
                                shared_with_interrupt, unshared_with_interrupt);
    }
  }

  /// The word on threads of the header that declares `name`.
  static HeaderWord FindWord(const std::string& name) {
    const auto found = HeaderWords().find(name);
    Require(found != HeaderWords().end(), "no public header declares " + name);
    return RequireWord(found->second, name);
  }

  /// The contract's own word, in place of a header's.
  HeaderWord GivenWord() const {
    return RequireWord({.header = "the contract's word", .threads = ThreadsIn("Threads: " + contract_.threads)},
                       "the effect");
  }

  static HeaderWord RequireWord(const HeaderWord& word, const std::string& name) {
    Require(word.threads.has_value(), name + " (" + word.header +
                                          ") gives no word on threads that the contract knows: give it a line "
                                          "\"Threads: in parallel\", \"Threads: in parallel unless its "
                                          "order could show\" or \"Threads: on the calling thread\"");
    return word;
  }

  /// The sizes on which threads are watched, the first that Verify accepts: one of many rows, else the contract's.
  std::vector<koJXVector2l> ProbeSizes() const {
    std::vector<koJXVector2l> sizes{kShareableSize};
    if (!contract_.sizes.empty()) {
      sizes.push_back(
          *std::ranges::max_element(contract_.sizes, {}, [](koJXVector2l size) { return int64_t{size.x} * size.y; }));
    }
    sizes.push_back(PlainCase().size);
    return sizes;
  }

  const Subject& subject_;
  const Contract& contract_;
};

}  // namespace

std::map<std::string, std::string> ThreadsWordsOf(const std::string& header_text) {
  std::istringstream text(header_text);
  std::map<std::string, HeaderWord> found;
  ReadHeader(LinesOf(text), "", found);
  std::map<std::string, std::string> words;
  for (const auto& [name, word] : found) words[name] = word.threads ? word.threads->said : "";
  return words;
}

std::vector<std::string> SharingBreaches() { return SharingRecord::Get().Breaches(); }

void ForgetSharing(const std::string& where) { SharingRecord::Get().Forget(where); }

std::vector<std::string> UnknownThreadsWords(const std::string& header, const std::string& header_text) {
  std::istringstream text(header_text);
  const std::vector<std::string> lines = LinesOf(text);
  std::vector<std::string> unknown;
  const auto comment_text = [&](size_t i) {
    const std::string& line = lines[i];
    return line.substr(std::min(line.find_first_not_of(' '), line.size()));
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!comment_text(i).starts_with("//") || comment_text(i).find("Threads: ") == std::string::npos) continue;
    // The comment from this line on, without its markers.
    std::string comment;
    for (size_t j = i; j < lines.size() && comment_text(j).starts_with("//"); ++j) {
      const std::string line = comment_text(j);
      comment += line.substr(line.starts_with("///") ? 3 : 2) + "\n";
    }
    if (!ThreadsIn(comment)) unknown.push_back(header + ": Threads: " + ThreadsParagraph(comment).value_or(""));
  }
  return unknown;
}

std::vector<std::string> UnknownThreadsWords() {
  std::vector<std::string> unknown;
  const std::filesystem::path root = JX_PUBLIC_HEADERS;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".h") continue;
    std::ifstream file(entry.path());
    std::ostringstream text;
    text << file.rdbuf();
    for (std::string& word : UnknownThreadsWords(std::filesystem::relative(entry.path(), root).string(), text.str())) {
      unknown.push_back(std::move(word));
    }
  }
  std::ranges::sort(unknown);
  return unknown;
}

AssertionResult KeepsContract(const Subject& subject, const Contract& contract) {
  try {
    Examination(subject, contract).Run();
    return testing::AssertionSuccess();
  } catch (const Breach& breach) {
    return testing::AssertionFailure() << breach.what;
  }
}

}  // namespace jxtest
