// The pixel formats and every question that can be asked of them.
#pragma once

#include "jx/format/format_enums.h"
#include "jx/format/format_finders.h"
#include "jx/format/format_info.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_queries.h"
#include "jx/format/format_uids.h"
