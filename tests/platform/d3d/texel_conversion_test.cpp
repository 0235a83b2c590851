// The plain texel copy between formats whose colour fields differ: every
// texel written as the general pixel pipeline writes it (decoded to 8-bit
// channels, cut to the target's fields), keyed and alpha-tested texels left
// out as the pipeline leaves them.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/d3d/pixel_codec.h"
#include "platform/d3d/texel_convert.h"
#include "tests/platform/d3d/d3d_fixture.h"

namespace plat::test {
namespace {

struct Format {
    const char* name;
    DDPIXELFORMAT format;
};

const Format kTextureFormats[] = {
    {"1555", Fmt1555()}, {"555", Fmt555()},   {"565", Fmt565()},   {"4444", Fmt4444()},
    {"8888", FmtArgb()}, {"x888", FmtXrgb()}, {"xbgr", FmtXbgr()},
};
const Format kTargetFormats[] = {{"565", Fmt565()}, {"555", Fmt555()}, {"x888", FmtXrgb()}};

// A spread of 32-bit texels: every byte value in every channel, mixed.
std::vector<uint32_t> Sample32(size_t count) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < count; ++i) out.push_back(static_cast<uint32_t>(i * 2654435761u) ^ static_cast<uint32_t>(i));
    return out;
}

// The conversion against the codecs themselves, for every 16-bit texel and
// a sample of 32-bit ones.
TEST(TexelConversion, GivesTheCodecsBitsForEveryTexel) {
    for (const Format& from : kTextureFormats)
        for (const Format& to : kTargetFormats) {
            SCOPED_TRACE(std::string(from.name) + " onto " + to.name);
            const PixelCodec texture = MakePixelCodec(from.format), target = MakePixelCodec(to.format);
            const TexelConversion conversion = *FindTexelConversion(texture, target);
            std::vector<uint32_t> raws;
            if (texture.bytes == 2)
                for (uint32_t v = 0; v < 0x10000u; ++v) raws.push_back(v);
            else
                raws = Sample32(1 << 16);
            int wrong = 0, wrongShifted = 0;
            for (uint32_t raw : raws) {
                const uint32_t want = EncodePixel(target, DecodePixel(texture, raw));
                wrong += ConvertTexel(conversion, raw) != want;
                if (conversion.from555To565) wrongShifted += Convert555To565(static_cast<uint16_t>(raw)) != want;
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(wrongShifted, 0);
            const bool fiveFiveFive = (from.format.dwRBitMask == 0x7C00u && to.format.dwRBitMask == 0xF800u);
            EXPECT_EQ(conversion.from555To565 != 0, fiveFiveFive);
        }
}

using TexelCopy = Direct3DTest;

// What a draw does besides selecting the texel, and how it is told apart.
struct Mode {
    const char* what;
    DWORD colourOp;
    uint32_t diffuse;
    int key;          // 0 none, 1 a range of texels, 2 one texel value
    DWORD alphaFunc;  // 0: no alpha test
    DWORD alphaRef;
};

const Mode kModes[] = {
    {"plain", D3DTOP_SELECTARG1, 0xFFFFFFFFu, 0, 0, 0},
    {"keyed range", D3DTOP_SELECTARG1, 0xFFFFFFFFu, 1, 0, 0},
    {"keyed value", D3DTOP_SELECTARG1, 0xFFFFFFFFu, 2, 0, 0},
    {"alpha above 16", D3DTOP_SELECTARG1, 0xFFFFFFFFu, 0, D3DCMP_GREATER, 16},
    {"alpha from 0x88", D3DTOP_SELECTARG1, 0xFFFFFFFFu, 0, D3DCMP_GREATEREQUAL, 0x88},
    {"alpha above 0x88", D3DTOP_SELECTARG1, 0xFFFFFFFFu, 0, D3DCMP_GREATER, 0x88},
    {"alpha above 255", D3DTOP_SELECTARG1, 0xFFFFFFFFu, 0, D3DCMP_GREATER, 255},
    {"keyed and alpha tested", D3DTOP_SELECTARG1, 0xFFFFFFFFu, 1, D3DCMP_GREATER, 16},
    {"modulated by white", D3DTOP_MODULATE, 0xFFFFFFFFu, 0, 0, 0},
    {"modulated by white, alpha tested", D3DTOP_MODULATE, 0xFFFFFFFFu, 0, D3DCMP_GREATER, 16},
    {"modulated by white, keyed", D3DTOP_MODULATE, 0xFFFFFFFFu, 2, 0, 0},
    {"modulated by grey, alpha tested", D3DTOP_MODULATE, 0xFF808080u, 0, D3DCMP_GREATER, 16},
};

// Each texture format onto each target format, texel for pixel at an odd
// width and an odd place: the queued quad (one rectangle), its triangles
// drawn one by one, and the same draw forced through the general pipeline
// by a second stage that passes the colour on must give the same pixels.
// The 16-bit textures hold a spread of texel values (every one is checked
// against the codecs above).
TEST_F(TexelCopy, MatchesTheGeneralPipelineAcrossFormats) {
    // Texels 3..133 of each row: an odd width from an odd column.
    const int tw = 256, th = 64, shown = 131, w = shown + 5, h = th + 2;
    const std::vector<uint32_t> sample = Sample32(static_cast<size_t>(tw) * th);
    for (const Format& from : kTextureFormats) {
        const bool wide = from.format.dwRGBBitCount == 32;
        std::vector<uint32_t> texels(sample);
        if (!wide)
            for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint32_t>(i * 40503u) & 0xFFFFu;
        for (const Format& to : kTargetFormats)
            for (const Mode& m : kModes) {
                SCOPED_TRACE(std::string(from.name) + " onto " + to.name + ", " + m.what);
                const uint32_t background = to.format.dwRGBBitCount == 16 ? 0x5A5Au : 0x00A5C3E1u;
                std::vector<uint32_t> pictures[3];
                for (int way = 0; way < 3; ++way) {  // one list, two lists, general
                    IDirectDrawSurface7* target = nullptr;
                    IDirect3DDevice7* device = Canvas(w, h, &target, background, to.format);
                    SetStage(device, 0, m.colourOp, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                             D3DTA_DIFFUSE);
                    if (way == 2)
                        SetStage(device, 1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
                                 D3DTA_CURRENT, D3DTA_DIFFUSE);
                    if (m.alphaFunc != 0) {
                        device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
                        device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, m.alphaFunc);
                        device->SetRenderState(D3DRENDERSTATE_ALPHAREF, m.alphaRef);
                    }
                    IDirectDrawSurface7* tex = Texture(tw, th, from.format);
                    Put(tex, texels);
                    if (m.key != 0) {
                        // A range over about a quarter of the texels, or the
                        // value of one texel of the picture.
                        DDCOLORKEY key = wide ? DDCOLORKEY{0x00200000u, 0x005FFFFFu} : DDCOLORKEY{0x2000u, 0x5FFFu};
                        if (m.key == 2) key.dwColorSpaceLowValue = key.dwColorSpaceHighValue = texels[5 * tw + 7];
                        ASSERT_EQ(tex->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
                        device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
                    }
                    ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
                    std::vector<TexVertex> q =
                        TexQuad(2.5f, 0.5f, 2.5f + shown, 0.5f + th, 3.0f / tw, 0, (3.0f + shown) / tw, 1, m.diffuse);
                    DrawQuadAs(device, q, way == 1);
                    pictures[way] = Pixels(target);
                    // Let go of the large surfaces now rather than at the end.
                    for (IUnknown* o : {static_cast<IUnknown*>(device), static_cast<IUnknown*>(tex),
                                        static_cast<IUnknown*>(target)}) {
                        owned.erase(std::find(owned.begin(), owned.end(), o));
                        o->Release();
                    }
                }
                const std::vector<uint32_t>& general = pictures[2];
                int differ[2] = {0, 0}, drawn = 0;
                for (size_t i = 0; i < general.size(); ++i) {
                    differ[0] += pictures[0][i] != general[i];
                    differ[1] += pictures[1][i] != general[i];
                    drawn += general[i] != background;
                }
                EXPECT_EQ(differ[0], 0) << "one list";
                EXPECT_EQ(differ[1], 0) << "two lists";
                if (m.alphaRef == 255) {
                    EXPECT_EQ(drawn, 0);
                } else {
                    EXPECT_GT(drawn, shown * th / 8) << "little drawn";
                }
            }
    }
}

}  // namespace
}  // namespace plat::test
