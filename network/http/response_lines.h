#pragma once
// Reading an HTTP response line by line from a raw connection, and what the
// client takes from those lines.
#include <cstdint>

#include "core/handle_table.h"

// Takes one LF-terminated line (the LF dropped, a CR before it kept) from a
// raw connection into line (room for 256 bytes): 0, or -1 when no complete
// line waits. *tooLong (may be null) becomes 1 when 255 bytes wait without
// an LF among them: such a line can never be taken. *taken (may be null)
// becomes the count of bytes taken, the LF included.
int ReadNetWorkLine(HandleValue handle, char* line, int32_t* tooLong = nullptr, int32_t* taken = nullptr);
// Takes up to the first LF, or all that waits when none is among the next
// 255 bytes: the count taken, with *ended 1 when it reached the LF; -1 when
// nothing waits.
int SkipNetWorkLine(HandleValue handle, int32_t* ended);
// The decimal number after the text's first blank, or -1.
int GetNumberAfterSpace(const char* text);

// What a response header line is to the client.
constexpr int HeaderLineEnd = 0;        // the empty line that ends the headers
constexpr int HeaderLineOther = 1;      // a header the client does not use
constexpr int HeaderLineLength = 2;     // Content-Length, its value in *length
constexpr int HeaderLineBadLength = 3;  // Content-Length without a number of 0..2^31-1
constexpr int HeaderLineMalformed = 4;  // no ':' (a folded or broken line): passed over
// Header names are compared without regard to case; a CR at the end of the
// line is passed over.
int ClassifyHeaderLine(const char* line, int32_t* length);
