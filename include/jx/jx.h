// Everything that the library offers. Written by scripts/lint --fix.
#pragma once

// base
#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/rounding.h"
#include "jx/base/uid.h"
