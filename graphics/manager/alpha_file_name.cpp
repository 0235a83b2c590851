#include "graphics/manager/alpha_file_name.h"

#include "core/bytes.h"
#include "core/strings.h"

int MakeAlphaFileName(const char* name, char* out, size_t outSize) {
    if (outSize == 0) return -1;
    out[0] = '\0';
    // Only the last path component's dot counts: a dot in a directory name
    // would point at a file in another directory. Walk by characters, since
    // a double-byte character may end in the byte of '\'.
    size_t length = 0;
    size_t componentStart = 0;
    size_t dot = static_cast<size_t>(-1);
    while (name[length] != '\0') {
        const unsigned char c = static_cast<unsigned char>(name[length]);
        if (IsSjisLeadByte(c) && name[length + 1] != '\0') {
            length += 2;
            continue;
        }
        if (c == '\\' || c == '/') {
            componentStart = length + 1;
            dot = static_cast<size_t>(-1);
        } else if (c == '.') {
            dot = length;
        }
        ++length;
    }
    if (length + 3 > outSize) return -1;
    const size_t cut = dot != static_cast<size_t>(-1) && dot >= componentStart ? dot : length;
    CopyBytes(out, name, cut);
    out[cut] = '_';
    out[cut + 1] = 'a';
    CopyBytes(out + cut + 2, name + cut, length - cut);
    out[length + 2] = '\0';
    return 0;
}
