// The formats that the keyer framework writes.
#pragma once

#include "jx/format/format_uids.h"

namespace kojx::key {

/// What koJXKeyBase::KeyerVerify takes, before the colour model has its say.
inline constexpr const _hmwUID* kKeyFormats[] = {
    &OXELUID_RGBA_RAW_32,   &OXELUID_BGRA_RAW_32_VIDEO, &OXELUID_RGBA_S2_14,    &OXELUID_RGBA_FLOAT,
    &OXELUID_CbYCrYA_24,    &OXELUID_CbYCrY709A_24,     &OXELUID_CbYCrYA_FLOAT, &OXELUID_CbYCrY709A_FLOAT,
    &OXELUID_CbYCrYA_S2_14, &OXELUID_CbYCrY709A_S2_14,  &OXELUID_CbYCrY_16,     &OXELUID_CbYCrY709_16,
    &OXELUID_CbYCrY_FLOAT,  &OXELUID_CbYCrY709_FLOAT,   &OXELUID_CbYCrY_S2_14,  &OXELUID_CbYCrY709_S2_14,
};

}  // namespace kojx::key
