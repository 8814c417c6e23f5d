// The contract that every effect keeps, whatever it computes:
//
//   EXPECT_TRUE(KeepsContract<koJXInvertImg>());
//   EXPECT_TRUE(KeepsContract<koJXBlurImg>([](auto& blur) { blur.SetRadius(2); }, {.in_place = true}));
//
// For each format, on the SSE2 and the scalar path, at awkward sizes and on frames of exactly their size:
// - a run that Verify accepts succeeds;
// - the inputs, the mask and all reference counts are as they were;
// - the output is untouched outside the output region, in skipped rows and in line padding;
// - the result depends neither on the number of threads, nor on where the lines lie in memory, nor on AVX2;
// - Verify and Execute both fail when an image is missing;
// - whichever allocation fails, Execute gives oxelErrOutOfMemory or the usual pixels, and throws nothing;
// - the "Threads:" line of the effect's header holds for the jobs that it hands the thread manager on frames of many
//   rows, at concurrency 1, at the default and with an interrupt function set; only a line that says "whatever the
//   concurrency" lets a job have several threads at concurrency 1.
//
// A case that Verify refuses is passed over, but every format that is listed must run in some case.
#pragma once

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "jx/processor/processor.h"
#include "support/frame.h"

class koJXMonadicConvertProc;

namespace jxtest {

struct Contract {
  /// The formats of the inputs, or of a source's output. By default, all that Verify accepts.
  std::vector<_hmwUID> formats = {};
  /// Each input format is tried with each of these. By default the output has the inputs' format, except that a
  /// converter is tried with every format.
  std::vector<_hmwUID> output_formats = {};
  /// The sizes of the whole-frame cases. By default one pixel, odd widths and either side of the vector blocks.
  std::vector<koJXVector2l> sizes = {};
  /// How many inputs a multi-input effect gets.
  int input_count = 3;
  NoiseRange noise = NoiseRange::kNominal;

  bool roi = true;             ///< Also runs parts of frames: shifted, at odd columns, and overhanging the input.
  bool fields = true;          ///< Also runs each field alone.
  bool mask = true;            ///< Also runs with a mask image.
  bool needs_mask = false;     ///< Gives every case a mask image.
  bool in_place = false;       ///< A run into an input, shifted or not, equals the run into a copy of that input.
  bool paths_agree = false;    ///< The SSE2 and the scalar path give the same pixels.
  bool repeatable = true;      ///< Turn off for an effect that draws fresh random numbers.
  bool missing_images = true;  ///< Turn off for an effect with an optional image.
  bool falls_back = false;     ///< Short of memory, the effect succeeds by another way, with other pixels.
  /// What follows "Threads: " in a header, to hold in place of the header's line: for the contract's own tests.
  std::string threads = {};
};

/// The images and regions of one case. A set-up function that depends on them takes this as its second argument.
struct Scene {
  _hmwUID format = {};  ///< Of the inputs.
  _hmwUID output_format = {};
  koJXVector2l size = {};  ///< Of the inputs and the output.
  koJXBbox2l roi = {};
  koJXVector2l output_offset = {};
  koJXVector2l input_b_offset = {};
  std::vector<IWGImage*> inputs = {};
  IWGImage* output = nullptr;
  IWGImage* mask = nullptr;
  koJXBbox2l mask_box = {};
  koJXImageChannel mask_channel = koJXImageChannelMono;
  /// A second output, for an effect that writes two, where the scene lends one.
  IWGImage* second_output = nullptr;
};

/// An effect as the contract sees it. KeepsContract makes one from a class; write one by hand for an effect whose
/// images are set in some other way.
struct Subject {
  /// Gives a new effect with the scene's images and regions and its own parameters.
  std::function<std::unique_ptr<koJXProcessor>(const Scene&)> make;
  int input_count = 1;
  bool has_output = true;
  bool has_output_offset = true;  ///< Without one, the ROI is the output region.
  bool takes_mask = true;
  bool converts = false;
  /// The C++ name of the effect's class, where it is known. A class that a test derives from a public one keeps the
  /// public one's name, and has no header whose word on threads could be held.
  std::string type_name = {};
};

/// Success, or the first breach with the case that shows it.
testing::AssertionResult KeepsContract(const Subject& subject, const Contract& contract = {});

/// The word on threads that a header's text gives each class or alias that it declares, as the contract reads it: what
/// follows "Threads: " in the class's own comment, or else in the header's opening comment, to the end of that
/// paragraph; empty where there is none or it begins with none of the three words.
std::map<std::string, std::string> ThreadsWordsOf(const std::string& header_text);

/// What the contracts held so far break of their effects' words on threads that only all of them together show: an
/// effect that says it runs in parallel whose rows no run shared, or none with an interrupt set, as "Name (header) says
/// ...". A test program fails with these at its end.
std::vector<std::string> SharingBreaches();

/// Drops what the contracts have seen of one effect, "Name (header)", as the contract's own tests do.
void ForgetSharing(const std::string& where);

/// Each "Threads:" paragraph of a header's text that gives none of the three manners whole, as "header: Threads: ...".
std::vector<std::string> UnknownThreadsWords(const std::string& header, const std::string& header_text);

/// The same of every public header.
std::vector<std::string> UnknownThreadsWords();

namespace contract_detail {

// clang-format off
template <class Effect> concept OneInput = requires(Effect& e, IWGImage* image) { e.SetInputImg(image); };
template <class Effect> concept TwoInputs = requires(Effect& e, IWGImage* image) { e.SetInputImgB(image); };
template <class Effect> concept ManyInputs = requires(Effect& e, IWGImage** images) { e.SetInputImages(images, 1u); };
template <class Effect> concept HasOutput = requires(Effect& e, IWGImage* image) { e.SetOutputImg(image); };
template <class Effect> concept HasOutputOffset = requires(Effect& e) { e.SetOutputOffset(koJXVector2l()); };
template <class Effect> concept TakesMask = requires(Effect& e, Scene s) { e.SetMask(s.mask_box, s.mask, s.mask_channel); };
// clang-format on

/// The C++ name of a type, as a reader writes it.
template <class T>
std::string TypeName() {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
  std::string text = status == 0 ? name : typeid(T).name();
  std::free(name);
  return text;
}

}  // namespace contract_detail

/// Gives `effect` those of the scene's images and regions that it has setters for.
template <class Effect>
void Stage(Effect& effect, const Scene& scene) {
  using namespace contract_detail;
  if constexpr (ManyInputs<Effect>) {
    effect.SetInputImages(scene.inputs.data(), unsigned(scene.inputs.size()));
  } else if constexpr (TwoInputs<Effect>) {
    effect.SetInputImgA(scene.inputs[0]);
    effect.SetInputImgB(scene.inputs[1]);
    effect.SetInputOffset(scene.input_b_offset);
  } else if constexpr (OneInput<Effect>) {
    effect.SetInputImg(scene.inputs[0]);
  }
  if constexpr (HasOutput<Effect>) {
    effect.SetOutputImg(scene.output);
    effect.SetROI(scene.roi);
  }
  if constexpr (HasOutputOffset<Effect>) effect.SetOutputOffset(scene.output_offset);
  if constexpr (TakesMask<Effect>) {
    if (scene.mask) effect.SetMask(scene.mask_box, scene.mask, scene.mask_channel);
  }
}

/// Holds `Effect` to the contract. `set_up(effect)` or `set_up(effect, scene)` gives each new effect its parameters,
/// once its images and regions are set. It may choose the channel bits of the processing mode, too.
template <class Effect, class SetUp>
requires(!std::is_same_v<SetUp, Contract>) testing::AssertionResult
    KeepsContract(const SetUp& set_up, const Contract& contract = {}) {
  using namespace contract_detail;
  const auto make = [&](const Scene& scene) -> std::unique_ptr<koJXProcessor> {
    auto effect = std::make_unique<Effect>();
    Stage(*effect, scene);
    if constexpr (std::is_invocable_v<const SetUp&, Effect&, const Scene&>) {
      set_up(*effect, scene);
    } else {
      set_up(*effect);
    }
    return effect;
  };
  const int fixed_input_count = TwoInputs<Effect> ? 2 : int{OneInput<Effect>};
  return KeepsContract(Subject{.make = make,
                               .input_count = ManyInputs<Effect> ? contract.input_count : fixed_input_count,
                               .has_output = HasOutput<Effect>,
                               .has_output_offset = HasOutputOffset<Effect>,
                               .takes_mask = TakesMask<Effect>,
                               .converts = std::is_base_of_v<koJXMonadicConvertProc, Effect>,
                               .type_name = TypeName<Effect>()},
                       contract);
}

/// The same with the effect's default parameters.
template <class Effect>
testing::AssertionResult KeepsContract(const Contract& contract = {}) {
  return KeepsContract<Effect>([](Effect&) {}, contract);
}

}  // namespace jxtest
