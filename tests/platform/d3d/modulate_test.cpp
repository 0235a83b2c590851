// D3DTOP_MODULATE through the whole device for every pair of bytes: the
// product of a texel channel and a vertex channel, rounded to the nearest
// step of 255.
#include <gtest/gtest.h>

#include "tests/platform/d3d/d3d_fixture.h"

namespace plat::test {
namespace {

using Modulate = Direct3DTest;

TEST_F(Modulate, EveryPairOfBytesGivesTheRoundedProduct) {
    // Texel column a holds a in every channel; row b is drawn in the vertex
    // colour b in every channel, so pixel (a, b) is the product of a and b.
    IDirectDrawSurface7* target = Surface(256, 256, FmtArgb(), DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE);
    IDirectDrawSurface7* texture = Texture(256, 1, FmtArgb());
    Paint(texture, [](int x, int) { return static_cast<uint32_t>(x) * 0x01010101u; });
    IDirect3DDevice7* device = Device(target);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    SetStage(device, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    std::vector<TexVertex> strips;
    for (int b = 0; b < 256; ++b) {
        const float top = static_cast<float>(b) - 0.5f;
        const std::vector<TexVertex> q =
            TexQuad(-0.5f, top, 255.5f, top + 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, static_cast<uint32_t>(b) * 0x01010101u);
        strips.insert(strips.end(), q.begin(), q.end());
    }
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(Draw(device, D3DPT_TRIANGLELIST, kTexFvf, strips), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    const std::vector<uint32_t> px = Pixels(target);
    ASSERT_EQ(px.size(), 256u * 256u);
    int wrong = 0;
    for (uint32_t b = 0; b < 256; ++b) {
        for (uint32_t a = 0; a < 256; ++a) {
            const uint32_t want = (2 * a * b + 255) / 510 * 0x01010101u;
            const uint32_t got = px[b * 256 + a];
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "texel " << a << " vertex " << b << ": 0x" << std::hex << got << ", not 0x" << want;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Worked by hand: 1 x 128 / 255 = 0.502 and 7 x 164 / 255 = 4.502 round up.
    EXPECT_EQ(px[128 * 256 + 1] & 0xFF, 1u);
    EXPECT_EQ(px[164 * 256 + 7] & 0xFF, 5u);
}

}  // namespace
}  // namespace plat::test
