/*
 * Formats trace messages into a fixed buffer and prints them to stdout, cutting text beyond 2047
 * characters and dropping failed formats.
 */
#include "jx/base/error.h"

#include <cstdarg>
#include <cstdio>

oxelError::~oxelError() = default;

void _oxelTRACE(const char* format, ...) {
  char message[2048];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  if (length >= 0) std::fputs(message, stdout);
}

void DummyUseOxelTrace() { _oxelTRACE("%s", ""); }
