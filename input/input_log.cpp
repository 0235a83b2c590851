/*
 * Formats into a 1024-byte local buffer and passes the text to WriteLog unchanged.
 */
#include "input/input_log.h"

#include <cstdarg>

#include "core/log.h"
#include "core/numbers.h"

int WriteInputLog(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    FormatStringNV(text, sizeof text, format, args);
    va_end(args);
    return WriteLog(text);
}
