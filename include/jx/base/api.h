#pragma once

/// Marks what libjx.so exports. Everything else in it is hidden.
#define JX_API __attribute__((visibility("default")))
