// The pixels of one span, a chunk of up to 64 at a time: colours, texels,
// the texture-stage cascade, the alpha test, the depth test, blending and the
// write into the target by truncation.
#include <cstring>

#include "platform/d3d/channel_ops.h"
#include "platform/d3d/texture_sampler.h"

namespace plat {

namespace {

constexpr int kChunk = kChunkPixels;
// SampleTexels holds a run's coordinates in arrays of kMaxTexelRun entries, so a larger chunk
// would overrun them; the assert stops the build instead.
static_assert(kChunk <= kMaxTexelRun, "a chunk is sampled in one run");

// Compares value with reference by a D3DCMP function, for both the alpha test (final alpha against
// alphaRef) and the depth test (new 16-bit depth against the stored one).
bool Passes(DWORD func, uint32_t value, uint32_t reference) {
    switch (func) {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return value < reference;
    case D3DCMP_EQUAL:
        return value == reference;
    case D3DCMP_LESSEQUAL:
        return value <= reference;
    case D3DCMP_GREATER:
        return value > reference;
    case D3DCMP_NOTEQUAL:
        return value != reference;
    case D3DCMP_GREATEREQUAL:
        return value >= reference;
    default:
        return true;  // ALWAYS, and values outside the set
    }
}

// Interpolated (rounded to the nearest step) or flat colours of n pixels.
void Colours(const Plane* planes, bool flat, uint32_t flatValue, int32_t x0, int32_t y, int n, ChannelBlock* out) {
    if (flat) {
        FillChannels(flatValue, n, out);
        return;
    }
    // Each channel plane is evaluated once at x0, then stepped by dx, clamped to 0..255 and
    // rounded: start 10.2 with step 0.5 gives 10, 11, 11 for the first three pixels.
    for (int i = 0; i < 4; ++i) {
        float start = static_cast<float>(planes[i].At(x0, y)), step = static_cast<float>(planes[i].dx);
        uint16_t* c = out->c[i];
        for (int k = 0; k < n; ++k) {
            float v = start + static_cast<float>(k) * step;
            v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
            c[k] = static_cast<uint16_t>(v + 0.5f);
        }
    }
}

// The depth test of the chunk's live pixels, and the depth write.
void DepthTest(const RasterState& rs, const PrimitiveSetup& ps, int32_t y, int32_t x0, int n, uint8_t* alive) {
    // Depth is 16 bits per pixel, so the chunk's first entry lies two bytes per column into row y.
    uint8_t* zrow = rs.depthPixels + static_cast<intptr_t>(y) * rs.depthPitch + static_cast<intptr_t>(x0) * 2;
    float z0 = static_cast<float>(ps.z.At(x0, y)), dz = static_cast<float>(ps.z.dx);
    for (int k = 0; k < n; ++k) {
        if (!alive[k]) continue;
        float z = z0 + static_cast<float>(k) * dz;
        z = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
        // The clamped depth maps onto the 16-bit range: 0.5 gives 0.5 * 65535 + 0.5 = 32768 after
        // truncation.
        uint32_t z16 = static_cast<uint32_t>(z * 65535.0f + 0.5f);
        uint32_t stored = LoadRaw(zrow + 2 * k, 2);
        // A failing pixel is marked dead, so its colour is not written either; only passing pixels
        // update the depth buffer, and only with depthWrite set.
        if (!Passes(rs.depthFunc, z16, stored)) {
            alive[k] = 0;
            continue;
        }
        if (rs.depthWrite) StoreRaw(zrow + 2 * k, 2, z16);
    }
}

// The texture-stage cascade over a chunk, one stage and one channel at a
// time; the current colour starts as the diffuse colour. The result is one
// of `blocks` or `diffuse` itself.
const ChannelBlock* Cascade(const RasterState& rs, int n, const ChannelBlock& diffuse, ChannelBlock* specular,
                            const ChannelBlock* texel, ChannelBlock* factor, ChannelBlock blocks[2]) {
    // Stages alternate between blocks[0] and blocks[1], each writing into the block current is
    // not, so a stage can read CURRENT while producing the next colour; with no stages the diffuse
    // block itself is returned.
    bool factorFilled = false;
    const ChannelBlock* current = &diffuse;
    for (int i = 0; i < rs.stageCount; ++i) {
        const StageSetup& st = rs.stages[i];
        ChannelBlock* next = current == &blocks[0] ? &blocks[1] : &blocks[0];
        // A stage without a texture reads its current colour as the texel.
        const ChannelBlock& tx = st.textured ? texel[i] : *current;
        // Resolves the low four bits of an argument code to one channel's array. Specular reads as
        // zero when no specular colour was interpolated, and the factor block is filled on first
        // use only.
        auto arg = [&](uint8_t a, int ch) -> const uint16_t* {
            switch (a & 0x0F) {
            case D3DTA_DIFFUSE:
                return diffuse.c[ch];
            case D3DTA_TEXTURE:
                return tx.c[ch];
            case D3DTA_SPECULAR:
                if (!rs.usesSpecular) FillChannels(0, n, specular);
                return specular->c[ch];
            case D3DTA_TFACTOR:
                if (!factorFilled) FillChannels(rs.textureFactor, n, factor);
                factorFilled = true;
                return factor->c[ch];
            default:
                return current->c[ch];  // CURRENT
            }
        };
        for (int ch = 0; ch < 4; ++ch) {
            const uint16_t* v;
            // Channel 0 is alpha: a disabled alpha op passes the current alpha through, while
            // channels 1 to 3 always take colorOp.
            if (ch == 0)
                v = st.alphaOp == D3DTOP_DISABLE
                        ? current->c[0]
                        : ChannelOp(st.alphaOp, arg(st.alphaArg1, 0), arg(st.alphaArg2, 0), n, next->c[0]);
            else
                v = ChannelOp(st.colorOp, arg(st.colorArg1, ch), arg(st.colorArg2, ch), n, next->c[ch]);
            // ChannelOp returns a pointer that need not be next's array; copying it in keeps next
            // holding the whole stage result for the following stage to read as CURRENT.
            if (v != next->c[ch]) memcpy(next->c[ch], v, sizeof(uint16_t) * static_cast<size_t>(n));
        }
        current = next;
    }
    return current;
}

// Shades n pixels from (x0, y) through colours, texels, cascade, alpha test, depth test and blend,
// then stores only the pixels still alive; a texel-copy state takes the plain copy instead.
void ShadeChunk(const RasterState& rs, const PrimitiveSetup& ps, int32_t y, int32_t x0, int n) {
    uint8_t* row = rs.pixels + static_cast<intptr_t>(y) * rs.pitch + static_cast<intptr_t>(x0) * rs.codec.bytes;
    if (rs.copyTexels) {
        CopyTexelRow(rs, ps, y, x0, n, row);
        return;
    }

    uint8_t alive[kChunk];
    // Every pixel starts alive; sampling, the alpha test and the depth test can only clear
    // entries.
    memset(alive, 1, static_cast<size_t>(n));
    ChannelBlock diffuse, specular, texel[kRasterStages], factor;
    Colours(ps.colour[0], rs.flat != 0, ps.flatDiffuse, x0, y, n, &diffuse);
    if (rs.usesSpecular) Colours(ps.colour[1], rs.flat != 0, ps.flatSpecular, x0, y, n, &specular);
    for (int i = 0; i < rs.stageCount; ++i) {
        const StageSetup& st = rs.stages[i];
        // Only textured stages that read their texture are sampled; texel[i] of the others is left
        // unfilled.
        if (!st.textured || !st.readsTexture) continue;
        uint32_t argb[kChunk];
        SampleTexels(rs, ps, i, x0, y, n, argb, alive);
        SplitChannels(argb, n, &texel[i]);
    }
    ChannelBlock blocks[2];
    const ChannelBlock* current = Cascade(rs, n, diffuse, &specular, texel, &factor, blocks);

    // Runs before the depth test, so a pixel that fails on alpha neither tests nor writes depth.
    if (rs.alphaTest)
        for (int k = 0; k < n; ++k)
            if (!Passes(rs.alphaFunc, current->c[0][k], rs.alphaRef)) alive[k] = 0;
    if (rs.depthTest) DepthTest(rs, ps, y, x0, n, alive);

    const int32_t bytes = rs.codec.bytes;
    uint32_t argb[kChunk];
    if (rs.blend) {
        uint32_t target[kChunk];
        for (int k = 0; k < n; ++k) target[k] = DecodePixel(rs.codec, LoadRaw(row + k * bytes, bytes));
        ChannelBlock dst, blended;
        SplitChannels(target, n, &dst);
        BlendChannels(rs.srcBlend, rs.dstBlend, *current, dst, n, &blended);
        JoinChannels(blended, n, argb);
    } else {
        JoinChannels(*current, n, argb);
    }
    // Every pixel is encoded, but only live ones are stored, so dead pixels keep their bytes; any
    // size other than 4 is written as 2 bytes.
    if (bytes == 4) {
        for (int k = 0; k < n; ++k) {
            uint32_t v = EncodePixel(rs.codec, argb[k]);
            if (alive[k]) memcpy(row + 4 * k, &v, 4);
        }
    } else {
        for (int k = 0; k < n; ++k) {
            uint16_t v = static_cast<uint16_t>(EncodePixel(rs.codec, argb[k]));
            if (alive[k]) memcpy(row + 2 * k, &v, 2);
        }
    }
}

}  // namespace

// Tells whether all of a primitive's pixels come out as one raw value, and if so puts it in raw.
// This needs flat shading with no blend, test, copy or texture read; the cascade then runs on a
// single pixel.
bool ConstantPixel(const RasterState& rs, const PrimitiveSetup& ps, uint32_t* raw) {
    if (!rs.flat || rs.blend || rs.alphaTest || rs.depthTest || rs.copyTexels) return false;
    for (int i = 0; i < rs.stageCount; ++i)
        if (rs.stages[i].textured && rs.stages[i].readsTexture) return false;
    ChannelBlock diffuse, specular, factor, blocks[2], texel[kRasterStages];  // no texel is read
    FillChannels(ps.flatDiffuse, 1, &diffuse);
    if (rs.usesSpecular) FillChannels(ps.flatSpecular, 1, &specular);
    const ChannelBlock* current = Cascade(rs, 1, diffuse, &specular, texel, &factor, blocks);
    uint32_t argb = 0;
    JoinChannels(*current, 1, &argb);
    *raw = EncodePixel(rs.codec, argb);
    return true;
}

void ShadeSpan(const RasterState& rs, const PrimitiveSetup& ps, int32_t y, int32_t x0, int32_t x1) {
    // Splits [x0, x1) into chunks: a span of 2 * kChunk + 12 pixels gives two full chunks and one
    // of 12, and x1 <= x0 shades nothing.
    for (int32_t x = x0; x < x1; x += kChunk) {
        int n = x1 - x < kChunk ? x1 - x : kChunk;
        ShadeChunk(rs, ps, y, x, n);
    }
}

}  // namespace plat
