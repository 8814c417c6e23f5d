// Everything that the library offers. Written by scripts/lint --fix.
#pragma once

// base
#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/rounding.h"
#include "jx/base/uid.h"

// format
#include "jx/format/format.h"
#include "jx/format/format_aliases.h"
#include "jx/format/format_enums.h"
#include "jx/format/format_finders.h"
#include "jx/format/format_info.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_queries.h"
#include "jx/format/format_registry.h"
#include "jx/format/format_uids.h"

// color
#include "jx/color/color.h"
#include "jx/color/color_coefficients.h"
#include "jx/color/color_in_format.h"
#include "jx/color/color_matrices.h"
