#pragma once
// A formatted log text written exactly as given: the input texts carry their
// own line ends (WriteLogFormat adds one).
int WriteInputLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
