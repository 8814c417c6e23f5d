// Every effect relies on the contract to find its faults, so here it must find some.

#include "support/effect_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jx/base/thread_manager.h"
#include "jx/processor/monadic_pixel.h"

namespace jxtest {
namespace {

// What Faulty can be told to do wrong, one thing at a time. kNone is the control: without it, a
// contract that rejected everything would pass the test.
enum class Fault {
  kNone,
  kSpills,
  kWritesInput,
  kIgnoresFields,
  kSeesThreads,
  kSeesAlignment,
  kSeesPath,
  kReadsAfterWriting
};

/// How Faulty hands its rows to the thread manager.
enum class Rows {
  kInTurn,            ///< On the calling thread.
  kShared,            ///< In parallel, interrupt or not.
  kSharedUnobserved,  ///< In parallel unless an interrupt, a concurrency of 1 or the input over the output could see
                      ///< it.
  kSharedAtAnyCount,  ///< In parallel even at a concurrency of 1.
  kSharedInPlace      ///< In parallel unless an interrupt or a concurrency of 1 could see it, in place too.
};

/// Inverts 8-bit mono.
class Faulty : public koJXMonadicPixelProcBase {
 public:
  int DoEffect() override {
    // The member is the effect's own setting, so it is raised for this one call and then put back;
    // otherwise later runs would start from the raised value. Invert reads it, which is why the
    // change has to come first.
    const unsigned concurrency = m_nProcessingConcurrency;
    if (rows == Rows::kSharedAtAnyCount) m_nProcessingConcurrency = koJXAutoConcurrency;
    const int result = Invert();
    m_nProcessingConcurrency = concurrency;
    return result;
  }

  Fault fault = Fault::kNone;
  Rows rows = Rows::kInTurn;

 private:
  int Invert() {
    // AlwaysFalse as the interrupt function counts as no interrupt, while a flag pointer counts as
    // one whatever it points to.
    const bool polled = (m_pfnInterrupt && m_pfnInterrupt != &koJXProcessor::AlwaysFalse) || m_pnInterrupt;
    const bool unobserved = !polled && m_nProcessingConcurrency != 1;
    const bool shared = rows == Rows::kShared || rows == Rows::kSharedAtAnyCount;
    // The condition for kSharedInPlace is worked out here, because parallel_unless_observed would
    // also keep the rows in turn when the input lies over the output. With kInTurn both options
    // stay false.
    const kojx::RowOptions options{.parallel = shared || (rows == Rows::kSharedInPlace && unobserved),
                                   .parallel_unless_observed = rows == Rows::kSharedUnobserved,
                                   .ignore_field_bits = fault == Fault::kIgnoresFields};
    return ForEachRow(options, [&](const kojx::Row& row) {
      // The correct row is written first, so that a fault below is a single disturbance of an
      // otherwise right result.
      std::transform(row.in, row.in + row.width, row.out, [](uint8_t value) { return uint8_t(~value); });
      // Touches the pixel to the left of the region, and only where there is one: at column 0 the
      // write would land before the row.
      if (fault == Fault::kSpills && row.x > 0) ++row.out[-1];
      if (fault == Fault::kWritesInput) ++*m_oInputView.GetPixelPtr(row.x, row.y);
      if (fault == Fault::kSeesThreads) row.out[0] = uint8_t(m_nProcessingConcurrency);
      // The value is 0 to 15 and depends on the address alone, so equal pixels at another
      // alignment give another result.
      if (fault == Fault::kSeesAlignment) row.out[0] = reinterpret_cast<uintptr_t>(row.in) % 16;
      if (fault == Fault::kSeesPath) row.out[0] = uint8_t(m_bUseSSE2);
      // Shows only when input and output share memory. For an input of 100 the inverse is 155;
      // apart, the result is 155 + 50 = 205, but in place row.in already holds 155, which gives
      // 155 + 77 = 232.
      if (fault == Fault::kReadsAfterWriting) row.out[0] = uint8_t(row.out[0] + row.in[0] / 2);
    });
  }
};

TEST(EffectContract, FindsEachKindOfFault) {
  // Both claims are needed to catch everything: kReadsAfterWriting is harmless unless run in
  // place, and kSeesPath differs only between runs with and without m_bUseSSE2.
  const Contract contract{.formats = {OXELUID_MONO_RAW_8}, .in_place = true, .paths_agree = true};
  for (const Fault fault : {Fault::kNone, Fault::kSpills, Fault::kWritesInput, Fault::kIgnoresFields,
                            Fault::kSeesThreads, Fault::kSeesAlignment, Fault::kSeesPath, Fault::kReadsAfterWriting}) {
    const bool kept = KeepsContract<Faulty>([&](Faulty& effect) { effect.fault = fault; }, contract);
    EXPECT_EQ(kept, fault == Fault::kNone) << "fault " << int(fault);
  }
}

TEST(EffectContract, IsNotKeptByRefusingToRun) {
  // With no output nothing is written, so a contract that merely compared pixels would find no
  // difference; failing to run has to count as a breach.
  EXPECT_FALSE(KeepsContract<Faulty>([](Faulty& effect) { effect.SetOutputImg(nullptr); }));
}

TEST(EffectContract, HoldsTheWordOnThreads) {
  if (s_oGlobalTBBManager.GetMaxArenaConcurrency() < 2) GTEST_SKIP() << "on one core no job shares its rows";
  const struct {
    Rows rows;
    // The claim about sharing that the contract checks. An unknown wording fails even for an
    // effect that does share its rows, such as "in parallel for its rows.", whereas a reason set
    // off by a comma is accepted.
    const char* word;
    // Sharing more than the word allows is a breach: kShared fails "unless its order could show"
    // because it shares under an interrupt too, and kSharedAtAnyCount fails plain "in parallel."
    // because it shares even at a concurrency of 1.
    bool kept;
    // Running in place is what separates kSharedUnobserved from kSharedInPlace: only the second
    // still shares its rows then, and it needs the longer word.
    bool in_place = false;
  } cases[] = {
      {Rows::kInTurn, "on the calling thread, for its own reasons.", true},
      {Rows::kShared, "in parallel.", true},
      {Rows::kShared, "on the calling thread.", false},
      {Rows::kShared, "in parallel unless its order could show.", false},
      {Rows::kShared, "in paralel.", false},
      {Rows::kShared, "in parallel for its rows.", false},
      {Rows::kSharedUnobserved, "in parallel unless its order could show.", true},
      {Rows::kSharedUnobserved, "in parallel unless the host looks.", false},
      {Rows::kSharedAtAnyCount, "in parallel.", false},
      {Rows::kSharedAtAnyCount, "in parallel, whatever the concurrency.", true},
      {Rows::kSharedUnobserved, "in parallel unless its order could show.", true, true},
      {Rows::kSharedInPlace, "in parallel unless its order could show.", false, true},
      {Rows::kSharedInPlace, "in parallel unless its order could show, and in parallel in place too.", true, true},
  };
  for (const auto& c : cases) {
    const Contract contract{.formats = {OXELUID_MONO_RAW_8}, .in_place = c.in_place, .threads = c.word};
    const auto result = KeepsContract<Faulty>([&](Faulty& effect) { effect.rows = c.rows; }, contract);
    EXPECT_EQ(bool(result), c.kept) << int(c.rows) << " \"" << c.word << "\": " << result.message();
  }
}

/// Its rows run in parallel unless their order could show.
class UnobservedRows : public kojx::Named<"jxUnobservedRows", Faulty> {
 public:
  UnobservedRows() { rows = Rows::kSharedUnobserved; }
};

TEST(EffectContract, HoldsInParallelWithAnInterruptSetOverAllItsRuns) {
  if (s_oGlobalTBBManager.GetMaxArenaConcurrency() < 2) GTEST_SKIP() << "on one core no job shares its rows";
  const std::string where = "jxUnobservedRows (the contract's word)";
  // Counts only the breaches that begin with this effect's name, since SharingBreaches may also
  // list those of other effects.
  const auto breaches_of_unobserved = [&] {
    std::vector<std::string> breaches = SharingBreaches();
    std::erase_if(breaches, [&](const std::string& breach) { return !breach.starts_with(where); });
    return breaches.size();
  };
  // The word claims more than the effect does, yet the call itself passes. The breach appears in
  // the record kept across runs, which is why the count is read separately.
  EXPECT_TRUE(KeepsContract<UnobservedRows>({.formats = {OXELUID_MONO_RAW_8}, .threads = "in parallel."}));
  EXPECT_EQ(breaches_of_unobserved(), 1u);
  // Clears the deliberate breach, so that the next count reflects the second word alone.
  ForgetSharing(where);
  EXPECT_TRUE(KeepsContract<UnobservedRows>(
      {.formats = {OXELUID_MONO_RAW_8}, .threads = "in parallel unless its order could show."}));
  EXPECT_EQ(breaches_of_unobserved(), 0u);
  ForgetSharing(where);
}

TEST(EffectContract, ReadsTheWordOnThreadsOfEachDeclaration) {
  const std::map<std::string, std::string> words = ThreadsWordsOf(
      "// Two effects and a helper.\n"
      "// Threads: in parallel, each effect of this header.\n"
      "#pragma once\n"
      "\n"
      "/// Copies.\n"
      "///\n"
      "/// Threads: on the calling thread, since the host's function\n"
      "/// is called for each row.\n"
      "///\n"
      "/// Besides the codes of its base: none.\n"
      "class JX_API koJXOne : public kojx::Named<\"koJXOne\", koJXMonadicImgProc> {};\n"
      "/// Threads: in paralel.\n"
      "struct Two {};\n"
      "class Forward;\n"
      "/// Threads: in parallel unless its order could show.\n"
      "template <class T>\n"
      "using Three = Two;\n"
      "class Four {};\n");
  // A word may span lines and ends at the blank comment line. Two has a misspelt word of its own
  // and gets an empty entry instead of the header's, whereas Four has none and inherits it. The
  // forward declaration is left out.
  const std::map<std::string, std::string> expected = {
      {"koJXOne", "on the calling thread, since the host's function is called for each row."},
      {"Two", ""},
      {"Three", "in parallel unless its order could show."},
      {"Four", "in parallel, each effect of this header."},
  };
  EXPECT_EQ(words, expected);
}

TEST(EffectContract, KnowsTheWordOnThreadsOfEveryPublicHeader) {
  // Both the header's word and that of a declaration are checked, and a word broken over two lines
  // is reported as one. The word with a reason after a colon is known, so it is missing from the
  // list.
  EXPECT_EQ(UnknownThreadsWords("one.h",
                                "// Threads: in parallel for the copy, and then on the calling thread.\n"
                                "#pragma once\n"
                                "/// Threads: on the calling thread: each row adds to the last.\n"
                                "///\n"
                                "/// Threads: in parallel unless the host\n"
                                "/// looks.\n"
                                "struct One {};\n"),
            (std::vector<std::string>{"one.h: Threads: in parallel for the copy, and then on the calling thread.",
                                      "one.h: Threads: in parallel unless the host looks."}));
  EXPECT_EQ(UnknownThreadsWords(), std::vector<std::string>());
}

}  // namespace
}  // namespace jxtest
