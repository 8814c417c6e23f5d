// Everything that the library offers. Written by scripts/lint --fix.
#pragma once

// base
#include "jx/base/api.h"
#include "jx/base/cpu_support.h"
#include "jx/base/error.h"
#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/base/globals.h"
#include "jx/base/interface_ptr.h"
#include "jx/base/lock.h"
#include "jx/base/memory.h"
#include "jx/base/memory_pool.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/perf_collector.h"
#include "jx/base/perf_timer.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/base/thread_manager.h"
#include "jx/base/uid.h"
#include "jx/base/unknown.h"

// maths
#include "jx/maths/matrix.h"
#include "jx/maths/matrix_3d.h"
#include "jx/maths/polygon_clip.h"
#include "jx/maths/quaternion.h"
#include "jx/maths/random.h"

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

// pixel
#include "jx/pixel/alpha_carrier.h"
#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/buffer_ops.h"
#include "jx/pixel/constants.h"
#include "jx/pixel/format_traits.h"
#include "jx/pixel/level_maps.h"
#include "jx/pixel/norm_tables.h"
#include "jx/pixel/number_systems.h"
#include "jx/pixel/over_channel.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_math.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_traits.h"
#include "jx/pixel/sampling_traits.h"
#include "jx/pixel/sse2.h"

// image
#include "jx/image/image.h"
#include "jx/image/image_facets.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/image_tools.h"
#include "jx/image/image_view.h"
#include "jx/image/pixel_value.h"
#include "jx/image/plane_layout.h"
#include "jx/image/processing_mode.h"
#include "jx/image/region_copy.h"
#include "jx/image/region_fill.h"
#include "jx/image/roi_check.h"

// processor
#include "jx/processor/channels.h"
#include "jx/processor/convert_processor.h"
#include "jx/processor/copy_image.h"
#include "jx/processor/fill.h"
#include "jx/processor/frame_copy.h"
#include "jx/processor/image_processor.h"
#include "jx/processor/kernel_table.h"
#include "jx/processor/monadic_pixel.h"
#include "jx/processor/monadic_processor.h"
#include "jx/processor/named.h"
#include "jx/processor/over_color.h"
#include "jx/processor/processor.h"
#include "jx/processor/row.h"
#include "jx/processor/row_runner.h"
#include "jx/processor/run_plan.h"
#include "jx/processor/solid_color.h"
#include "jx/processor/source_processor.h"

// convert
#include "jx/convert/error_diffusion.h"
#include "jx/convert/linear_transform.h"

// crop
#include "jx/crop/crop_border_engine.h"

// transform
#include "jx/transform/affine/affine_transform_base.h"
#include "jx/transform/interpolation.h"
#include "jx/transform/perspective/perspective_transform_base.h"
#include "jx/transform/transform_base.h"
