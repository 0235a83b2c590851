#pragma once
// Byte counts and durations as short texts for a progress display.
#include <cstdint>

constexpr int DataSizeTextSize = 16;  // room FormatDataSizeText needs
constexpr int TimeTextSize = 48;      // room FormatTimeText needs

// "%.1f" of the count in G, M or k units (a unit from 0.8 of it on; never
// "-0.0"); the unit letter: 'G', 'M' or 'k'.
int FormatDataSizeText(int32_t bytes, char* text);
// Days and hours, hours and minutes, or minutes and seconds, in Japanese
// ("%d日 ", "%d時間 ", "%d分 ", "%d秒"). 0.
int FormatTimeText(int32_t milliseconds, char* text);
