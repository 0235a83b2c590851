// Fills and copies of destinations larger than the cache keeps take streaming
// stores; with the threshold brought down to one byte the same small pictures
// take that path, and every byte must come out as on the cached path: rows
// with and without padding, both colour kinds, odd widths and starts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/blend/blend_tables.h"
#include "graphics/blend/blit.h"
#include "graphics/blend/fill_rect.h"
#include "graphics/image/mem_img.h"
#include "graphics/model/draw_state.h"
#include "platform/kernel/fast_memory.h"

namespace {

// A MEMIMG over a buffer with 64 guard bytes on each side.
struct Picture {
    std::vector<uint8_t> bytes;
    MEMIMG img{};
    Picture(int kind, int w, int h, int pitch, uint32_t seed) : bytes(static_cast<size_t>(pitch) * h + 128) {
        std::mt19937 rng(seed);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        img.Pixels = bytes.data() + 64;
        SetupMemImg(&img, w, h, pitch, 0, kind, 0, 0, 0);
    }
    ~Picture() { FreeMemImg(&img); }
};

struct Shape {
    int kind, w, h, pitchPad;
};

const Shape Shapes[] = {
    {MemImgXRGB8888, 37, 5, 0}, {MemImgXRGB8888, 37, 5, 12}, {MemImgXRGB8888, 64, 3, 0},
    {MemImgRGB565, 37, 5, 0},   {MemImgRGB565, 37, 5, 6},    {MemImgRGB565, 133, 4, 2},
};

int PixelByteOf(const Shape& s) {
    return s.kind == MemImgRGB565 ? 2 : 4;
}
int PitchOf(const Shape& s) {
    return s.w * PixelByteOf(s) + s.pitchPad;
}

void Settings(int w, int h) {
    DrawState.BlendMode = 0;
    DrawState.BlendParam = 0;
    DrawState.DrawBright = 0xFFFFFF;
    DrawState.DrawArea = plat::RECT{0, 0, w, h};
}

class Streaming : public ::testing::Test {
  protected:
    void SetUp() override { BuildBlendTables(); }
    void TearDown() override { plat::SetStreamingStoreThreshold(0); }
};

TEST_F(Streaming, FillsGiveTheSameBytes) {
    for (const Shape& s : Shapes) {
        for (const plat::RECT& r : {plat::RECT{0, 0, s.w, s.h}, plat::RECT{3, 1, s.w - 1, s.h}}) {
            Picture cached(s.kind, s.w, s.h, PitchOf(s), 7), streamed(s.kind, s.w, s.h, PitchOf(s), 7);
            Settings(s.w, s.h);
            const uint32_t colour = s.kind == MemImgRGB565 ? 0xA55Au : 0x00C3A596u;
            plat::SetStreamingStoreThreshold(0);
            FillMemImgRect(&cached.img, &r, colour);
            plat::SetStreamingStoreThreshold(1);
            FillMemImgRect(&streamed.img, &r, colour);
            ASSERT_EQ(cached.bytes, streamed.bytes) << "kind " << s.kind << " width " << s.w << " left " << r.left;
        }
    }
}

TEST_F(Streaming, CopiesGiveTheSameBytes) {
    for (const Shape& s : Shapes) {
        for (int x : {0, 2}) {
            Picture src(s.kind, s.w - x, s.h, PitchOf(s), 1);
            Picture cached(s.kind, s.w, s.h, PitchOf(s), 2), streamed(s.kind, s.w, s.h, PitchOf(s), 2);
            Settings(s.w, s.h);
            plat::SetStreamingStoreThreshold(0);
            BlitMemImg(&cached.img, &src.img, x, 0, 0, nullptr);
            plat::SetStreamingStoreThreshold(1);
            BlitMemImg(&streamed.img, &src.img, x, 0, 0, nullptr);
            ASSERT_EQ(cached.bytes, streamed.bytes) << "kind " << s.kind << " width " << s.w << " at " << x;
            // And the copy is the source.
            const int pb = PixelByteOf(s);
            for (int y = 0; y < s.h; ++y) {
                ASSERT_EQ(0, std::memcmp(streamed.img.Pixels + y * streamed.img.Pitch + x * pb,
                                         src.img.Pixels + y * src.img.Pitch, static_cast<size_t>(s.w - x) * pb));
            }
        }
    }
}

}  // namespace
