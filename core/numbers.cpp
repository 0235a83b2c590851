/*
 * Provides numeric helpers: truncating float-to-integer conversions through SSE intrinsics,
 * absolute value, square root, sine and cosine, decimal parsing, integer formatting in bases 2 to
 * 36, and printf-style formatting, where FormatStringN passes its arguments on to FormatStringNV.
 */
#include "core/numbers.h"

#include <immintrin.h>

#include <cmath>
#include <cstdio>

int32_t FloatToInt(float v) {
    return _mm_cvtt_ss2si(_mm_set_ss(v));
}

int32_t DoubleToInt(double v) {
    return _mm_cvttsd_si32(_mm_set_sd(v));
}

int64_t DoubleToInt64(double v) {
    return _mm_cvttsd_si64(_mm_set_sd(v));
}

int32_t AbsInt(int32_t v) {
    // INT32_MIN has no positive counterpart; it stays as it is, as on the machine.
    return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
}

float AbsFloat(float v) {
    return v < 0.0f ? -v : v;
}

float SqrtFloat(float v) {
    return std::sqrt(v);
}

// Both values are computed in double and rounded to float; a null output pointer skips that value.
void SinCos(float angle, float* sinOut, float* cosOut) {
    double a = angle;
    if (sinOut) *sinOut = static_cast<float>(std::sin(a));
    if (cosOut) *cosOut = static_cast<float>(std::cos(a));
}

// Leading bytes that are neither digits nor '-' are skipped, so "ab-12" gives -12, and text with
// neither gives -1. A lone "-" gives 0. At most 32 digits are read.
int32_t ParseDecimal(const char* text) {
    const char* p = text;
    while (*p && !(*p >= '0' && *p <= '9') && *p != '-') ++p;
    if (*p == 0) return -1;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    uint32_t value = 0;
    for (int digits = 0; digits < 32 && *p >= '0' && *p <= '9'; ++digits, ++p)
        value = value * 10u + static_cast<uint32_t>(*p - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

// Bases outside 2..36 fall back to 10. Digits are collected least significant first and then
// copied out in reverse, so 255 in base 16 gives 15 as 'f' twice, making "ff".
char* FormatInteger(int32_t value, char* buffer, int base) {
    if (base < 2 || base > 36) base = 10;
    char* out = buffer;
    if (value == 0) {
        out[0] = '0';
        out[1] = 0;
        return buffer;
    }
    // Work on the unsigned magnitude so that INT32_MIN formats correctly.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    char digits[40];
    int n = 0;
    while (magnitude) {
        uint32_t d = magnitude % static_cast<uint32_t>(base);
        digits[n++] = static_cast<char>(d <= 9 ? '0' + d : 'a' + (d - 10));
        magnitude /= static_cast<uint32_t>(base);
    }
    while (n) *out++ = digits[--n];
    *out = 0;
    return buffer;
}

int FormatString(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsprintf(buffer, format, args);
    va_end(args);
    return 0;
}

int FormatStringV(char* buffer, const char* format, va_list args) {
    return vsprintf(buffer, format, args);
}

// A size of 0 writes nothing and returns 0. When vsnprintf reports n >= size, the text was cut, so
// the count is size-1: size 8 with "123456789" keeps "1234567" and gives 7.
int FormatStringNV(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0) return 0;
    int n = vsnprintf(buffer, size, format, args);
    if (n < 0) {
        buffer[0] = 0;
        return 0;
    }
    return static_cast<size_t>(n) >= size ? static_cast<int>(size - 1) : n;
}

int FormatStringN(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatStringNV(buffer, size, format, args);
    va_end(args);
    return n;
}
