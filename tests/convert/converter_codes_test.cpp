// The converters whose own tests do not hold them to refusing in Execute only what Verify refuses, and with its code.
#include <gtest/gtest.h>

#include "convert/converter_runs.h"
#include "jx/convert/ycc_to_ycc.h"

namespace jxtest {
namespace {

// Among the pairs that its IsFormatSupported takes, YCCA_RAW_32 and V210 to V210 of the other matrix have no rows.
TEST(Converters, ExecuteRefusesOnlyWhatVerifyRefusesAndWithItsCode) {
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<koJXYCCA2YCCA>();
}

}  // namespace
}  // namespace jxtest
