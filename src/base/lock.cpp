/*
 * Wraps the pthread calls for the calling thread's identity and priority; the process id and
 * affinity functions are stubs that return zero or do nothing.
 */
#include "jx/base/lock.h"

pthread_t oxelGetCurrentThreadId() { return pthread_self(); }

int oxelGetThreadPriority() {
  int policy = 0;
  // Zeroed, so that a failed query reports priority 0.
  sched_param parameters{};
  pthread_getschedparam(pthread_self(), &policy, &parameters);
  return parameters.sched_priority;
}

void oxelSetThreadPriority(int priority) { pthread_setschedprio(pthread_self(), priority); }

unsigned oxelGetCurrentProcessID() { return 0; }

unsigned oxelGetThreadAffinityMask() { return 0; }

void oxelSetThreadAffinityMask(unsigned) {}

int ToExportOxelBaseSympols() { return oxelGetThreadPriority(); }
