// DrawPrimitive and DrawIndexedPrimitive: the vertex format, vertex fetch and
// the assembly of line lists, triangle lists and strips for the rasteriser.
#include <cstring>

#include "platform/d3d/raster_state.h"

namespace plat {

namespace {

using d3d_testing::Call;

struct VertexLayout {
    uint32_t stride;
    int32_t diffuse, specular, tex;  // byte offsets, -1 when absent
    uint32_t texCount;
};

// Pre-transformed vertices only, with 2-D texture coordinates.
bool LayoutOf(DWORD fvf, VertexLayout* out) {
    const DWORD known = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK;
    if ((fvf & 0x00E) != D3DFVF_XYZRHW || (fvf & ~known) != 0) return false;
    VertexLayout l = {16, -1, -1, -1, (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT};
    if (l.texCount > 8) return false;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = static_cast<int32_t>(l.stride);
        l.stride += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = static_cast<int32_t>(l.stride);
        l.stride += 4;
    }
    if (l.texCount > 0) l.tex = static_cast<int32_t>(l.stride);
    l.stride += 8 * l.texCount;
    *out = l;
    return true;
}

bool PrimitiveKnown(DWORD type) {
    return type == D3DPT_LINELIST || type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP;
}

struct Fetcher {
    const uint8_t* base;
    VertexLayout layout;
    uint32_t coordSet[kRasterStages];  // the coordinate set each stage reads

    RasterVertex operator()(uint32_t index) const {
        const uint8_t* p = base + static_cast<size_t>(index) * layout.stride;
        RasterVertex v = {};
        memcpy(&v.x, p, 4);
        memcpy(&v.y, p + 4, 4);
        memcpy(&v.z, p + 8, 4);
        memcpy(&v.rhw, p + 12, 4);
        v.diffuse = 0xFFFFFFFFu;
        if (layout.diffuse >= 0) memcpy(&v.diffuse, p + layout.diffuse, 4);
        if (layout.specular >= 0) memcpy(&v.specular, p + layout.specular, 4);
        for (int s = 0; s < kRasterStages; ++s)
            if (coordSet[s] < layout.texCount) memcpy(v.uv[s], p + layout.tex + 8 * coordSet[s], 8);
        return v;
    }
};

// Runs the primitives of `count` vertices, each vertex named by index(i).
template <typename IndexOf>
void Assemble(const RasterState& rs, DWORD type, const Fetcher& fetch, uint32_t count, IndexOf index) {
    if (type == D3DPT_LINELIST) {
        for (uint32_t i = 0; i + 1 < count; i += 2) DrawLine(rs, fetch(index(i)), fetch(index(i + 1)));
        return;
    }
    if (type == D3DPT_TRIANGLELIST) {
        for (uint32_t i = 0; i + 2 < count; i += 3) {
            if ((rs.copyTexels || rs.copyWhenWhite) && i + 5 < count) {
                // A queued quad of a plain copy: one rectangle in whole rows.
                RasterVertex q[6];
                for (uint32_t k = 0; k < 6; ++k) q[k] = fetch(index(i + k));
                if (DrawCopiedRectangle(rs, q)) {
                    i += 3;
                    continue;
                }
            }
            RasterVertex a = fetch(index(i));
            DrawTriangle(rs, a, fetch(index(i + 1)), fetch(index(i + 2)), a);
        }
        return;
    }
    // A strip: triangle i is vertices i, i+1, i+2, every other one turned
    // round so that all face the same way; flat shading takes vertex i.
    if (count < 3) return;
    RasterVertex v0 = fetch(index(0)), v1 = fetch(index(1));
    for (uint32_t i = 0; i + 2 < count; ++i) {
        RasterVertex v2 = fetch(index(i + 2));
        if (i % 2 == 0)
            DrawTriangle(rs, v0, v1, v2, v0);
        else
            DrawTriangle(rs, v1, v0, v2, v0);
        v0 = v1;
        v1 = v2;
    }
}

// Checks common to both draws; D3D_OK when the draw goes ahead.
HRESULT PrepareDraw(DWORD type, DWORD fvf, const void* vertices, DWORD count, const char* fault, VertexLayout* layout) {
    if (vertices == nullptr && count > 0) return DDERR_INVALIDPARAMS;
    if (!LayoutOf(fvf, layout)) return D3DERR_INVALIDVERTEXFORMAT;
    if (!PrimitiveKnown(type)) return D3DERR_INVALIDPRIMITIVETYPE;
    if (D3dFault(fault, -1)) return DDERR_GENERIC;
    return D3D_OK;
}

Fetcher MakeFetcher(const DeviceRecord* d, const void* vertices, const VertexLayout& layout) {
    Fetcher f = {static_cast<const uint8_t*>(vertices), layout, {}};
    for (int s = 0; s < kRasterStages; ++s) f.coordSet[s] = d->state.stageStates[s][D3DTSS_TEXCOORDINDEX] & 0xFFFFu;
    return f;
}

// Draws with the target marked as written; the result of the draw.
template <typename IndexOf>
HRESULT Render(DeviceRecord* d, DWORD type, const Fetcher& fetch, uint32_t count, IndexOf index) {
    if (!d->state.inScene) ++D3dCounters().drawsOutsideScene;
    // Draw calls mostly come with no state set in between: what the render
    // and stage states make of the raster state is kept from the last draw
    // under the same states, and only the surfaces' part is looked at again.
    struct Kept {
        uint64_t version = 0;  // no device has version 0
        RasterState rs;
    };
    static thread_local Kept kept;
    if (kept.version != d->stateVersion) {
        BuildRasterStates(d, &kept.rs);
        kept.version = d->stateVersion;
    }
    RasterState& rs = kept.rs;
    HRESULT result = D3D_OK;
    if (!BindRasterSurfaces(d, &rs, &result)) return result;
    SurfaceRecord* target = RecordOf(d->state.target);
    Assemble(rs, type, fetch, count, index);
    if (SurfaceOnScreen(target)) MarkDisplayDirty();
    return D3D_OK;
}

}  // namespace

HRESULT IDirect3DDevice7::DrawPrimitive(DWORD type, DWORD fvf, void* vertices, DWORD count, DWORD flags) {
    JournalArgs args = {type, fvf, count, 0, 0, 0, 0, 0, nullptr, nullptr};
    VertexLayout layout;
    HRESULT hr = PrepareDraw(type, fvf, vertices, count, "DrawPrimitive", &layout);
    if (hr == D3D_OK && count > 0)
        hr = Render(rec, type, MakeFetcher(rec, vertices, layout), count, [](uint32_t i) { return i; });
    return Journal(Call::DrawPrimitive, rec, hr, args);
}

HRESULT IDirect3DDevice7::DrawIndexedPrimitive(DWORD type, DWORD fvf, void* vertices, DWORD vertexCount, WORD* indices,
                                               DWORD indexCount, DWORD flags) {
    JournalArgs args = {type, fvf, vertexCount, indexCount, 0, 0, 0, 0, nullptr, nullptr};
    VertexLayout layout;
    HRESULT hr = PrepareDraw(type, fvf, vertices, vertexCount, "DrawIndexedPrimitive", &layout);
    if (hr == D3D_OK && indices == nullptr && indexCount > 0) hr = DDERR_INVALIDPARAMS;
    // Every index must name a vertex of the array before anything is drawn.
    for (DWORD i = 0; hr == D3D_OK && i < indexCount; ++i)
        if (indices[i] >= vertexCount) hr = DDERR_INVALIDPARAMS;
    if (hr == D3D_OK && indexCount > 0)
        hr = Render(rec, type, MakeFetcher(rec, vertices, layout), indexCount,
                    [indices](uint32_t i) { return static_cast<uint32_t>(indices[i]); });
    return Journal(Call::DrawIndexedPrimitive, rec, hr, args);
}

}  // namespace plat
