#pragma once
// Formatted sound messages: formatted into 1024 bytes and written as they
// stand, so a message without a line end runs on into the next log text.
int SoundLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
