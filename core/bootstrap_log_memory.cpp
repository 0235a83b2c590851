// TEMPORARY: stands in for the log writer and the tracked allocator until
// log.cpp and tracked_memory.cpp exist; delete this file when they land.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/tracked_memory.h"

int CreateLogFile() { return 1; }
int WriteLog(const char* text) {
  fputs(text, stderr);
  return -1;
}
int WriteLogFormat(const char* format, ...) {
  va_list a;
  va_start(a, format);
  vfprintf(stderr, format, a);
  va_end(a);
  fputc('\n', stderr);
  return -1;
}
int IncreaseLogIndent() { return 0; }
int DecreaseLogIndent() { return 0; }
void ExitWithFatalError(const char* text) {
  WriteLog(text);
  exit(255);
}
void ExitWithFatalErrorFormat(const char* format, ...) {
  va_list a;
  va_start(a, format);
  vfprintf(stderr, format, a);
  va_end(a);
  exit(255);
}
void* TrackedAlloc(int32_t size, const char*, int32_t) { return size < 0 ? nullptr : malloc(size ? size : 1); }
void* TrackedAllocZeroed(int32_t size, const char*, int32_t) { return size < 0 ? nullptr : calloc(1, size ? size : 1); }
int TrackedFree(void* block) {
  if (!block) return 0;
  free(block);
  return 1;
}
int DumpTrackedAllocs() { return -1; }
int CheckTrackedAllocs() { return 0; }
