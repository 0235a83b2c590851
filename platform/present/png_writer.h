#pragma once
// PNG output of 0x00RRGGBB pixels (frame capture).
#include <cstdint>

namespace plat {

int WriteRgbPng(const char* path, const uint32_t* pixels, int32_t width, int32_t height);

}  // namespace plat
