/*
 * Formats into a 1024-byte stack buffer, cutting longer text, and returns what WriteLog returns
 * for it.
 */
#include "sound/sound_log.h"

#include <cstdarg>
#include <cstdio>

#include "core/log.h"

int SoundLogFormat(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return WriteLog(text);
}
