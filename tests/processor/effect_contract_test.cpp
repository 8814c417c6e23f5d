// Every effect relies on the contract to find its faults, so here it must find some.

#include "support/effect_contract.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "jx/processor/monadic_pixel.h"

namespace jxtest {
namespace {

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

/// Inverts 8-bit mono.
class Faulty : public koJXMonadicPixelProcBase {
 public:
  int DoEffect() override {
    return ForEachRow({.ignore_field_bits = fault == Fault::kIgnoresFields}, [&](const kojx::Row& row) {
      std::transform(row.in, row.in + row.width, row.out, [](uint8_t value) { return uint8_t(~value); });
      if (fault == Fault::kSpills && row.x > 0) ++row.out[-1];
      if (fault == Fault::kWritesInput) ++*m_oInputView.GetPixelPtr(row.x, row.y);
      if (fault == Fault::kSeesThreads) row.out[0] = uint8_t(m_nProcessingConcurrency);
      if (fault == Fault::kSeesAlignment) row.out[0] = reinterpret_cast<uintptr_t>(row.in) % 16;
      if (fault == Fault::kSeesPath) row.out[0] = uint8_t(m_bUseSSE2);
      if (fault == Fault::kReadsAfterWriting) row.out[0] = uint8_t(row.out[0] + row.in[0] / 2);
    });
  }

  Fault fault = Fault::kNone;
};

TEST(EffectContract, FindsEachKindOfFault) {
  const Contract contract{.formats = {OXELUID_MONO_RAW_8}, .in_place = true, .paths_agree = true};
  for (const Fault fault : {Fault::kNone, Fault::kSpills, Fault::kWritesInput, Fault::kIgnoresFields,
                            Fault::kSeesThreads, Fault::kSeesAlignment, Fault::kSeesPath, Fault::kReadsAfterWriting}) {
    const bool kept = KeepsContract<Faulty>([&](Faulty& effect) { effect.fault = fault; }, contract);
    EXPECT_EQ(kept, fault == Fault::kNone) << "fault " << int(fault);
  }
}

TEST(EffectContract, IsNotKeptByRefusingToRun) {
  EXPECT_FALSE(KeepsContract<Faulty>([](Faulty& effect) { effect.SetOutputImg(nullptr); }));
}

}  // namespace
}  // namespace jxtest
