// The public text functions: strings in the standard font and its settings.
#include <cstdarg>
#include <cstdint>

#include "api/public_api.h"
#include "core/library_lock.h"
#include "core/numbers.h"
#include "font/font_system.h"
#include "graphics/draw/draw_string.h"

namespace {

// The formatted text with its terminator; longer texts are cut.
constexpr int FormattedTextBufferSize = 1024;

}  // namespace

namespace kzpub {

int PutString(int x, int y, const char* text, int colour, int edgeColour) {
    return CallUnderLibraryLock(PutStringImpl, x, y, text, static_cast<uint32_t>(colour),
                                static_cast<uint32_t>(edgeColour));
}

// Formats before the lock is taken, so the lock is never held over the
// caller's arguments; the text is bounded by the buffer.
int PutFormattedString(int x, int y, int colour, const char* format, ...) {
    char text[FormattedTextBufferSize];
    text[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        FormatStringNV(text, sizeof text, format, args);
        va_end(args);
    }
    return CallUnderLibraryLock(PutStringImpl, x, y, static_cast<const char*>(text), static_cast<uint32_t>(colour),
                                uint32_t{0});
}

int SetStandardFontSize(int size) {
    return CallUnderLibraryLock(SetStandardFontSizeImpl, size);
}

int SetStandardFontName(const char* name, int charset) {
    return CallUnderLibraryLock(SetStandardFontNameImpl, name, charset);
}

int SetStandardFontType(int type) {
    return CallUnderLibraryLock(SetStandardFontTypeImpl, type);
}

}  // namespace kzpub
