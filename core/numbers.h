#pragma once
// Number helpers. Every float-to-integer conversion truncates towards zero and
// gives the integer-indefinite value (0x80000000...) out of range or for NaN,
// never undefined behaviour; the caller's rounding mode is left alone.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

int32_t FloatToInt(float v);
int32_t DoubleToInt(double v);
int64_t DoubleToInt64(double v);
int32_t AbsInt(int32_t v);
float AbsFloat(float v);
float SqrtFloat(float v);
void SinCos(float angle, float* sinOut, float* cosOut);
int32_t ParseDecimal(const char* text);
char* FormatInteger(int32_t value, char* buffer, int base);
// Unbounded printf-style formatting: the caller's buffer must be large enough.
int FormatString(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatStringV(char* buffer, const char* format, va_list args);
// Bounded forms: the text is cut to size-1 bytes and always terminated. The
// result is the number of bytes written (without the terminator).
int FormatStringN(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatStringNV(char* buffer, size_t size, const char* format, va_list args);
