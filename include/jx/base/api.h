// What the library exports.
#pragma once

/// Marks what libjx.so exports. Everything else in it is hidden.
#define JX_API __attribute__((visibility("default")))

/// Hides a member of an exported class that only the library's own sources call.
#define JX_LOCAL __attribute__((visibility("hidden")))
