// The batch protocol of a device entry, the scene bracket and the indexed
// grid, which bypasses the batch.
#include "graphics/d3d/d3d_batch.h"

#include "core/system/main_window.h"
#include "graphics/d3d/d3d_device.h"

namespace {

// Highest vertex count a grid may have: its indices are 16-bit.
constexpr int32_t GridVertexLimit = 65536;

// Sends the whole pending batch as one DrawPrimitive, starting at the array of the entry's current
// vertex kind. It does not reset the count, so every caller follows it with EmptyBatch.
void DrawPending(D3DDeviceEntry* e) {
    e->Device->DrawPrimitive(static_cast<plat::DWORD>(e->PrimitiveType), D3DVertexFvf(e->VertexKind),
                             D3DVertexArray(e, e->VertexKind), static_cast<plat::DWORD>(e->PendingCount), 0);
}

// Resets the write pointer to the array of the current VertexKind. A kind change must therefore be
// stored before this runs.
void EmptyBatch(D3DDeviceEntry* e) {
    e->PendingCount = 0;
    e->WritePtr = D3DVertexArray(e, e->VertexKind);
}

// Draws a triangle strip with the textured FVF. The full vertex count is passed so that any index
// below columns x rows is in range.
void DrawGridIndices(D3DDeviceEntry* e, ScreenVertex* vertices, int32_t vertexCount, plat::WORD* indices,
                     int32_t count) {
    e->Device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLESTRIP, TexVertexFvf, vertices,
                                    static_cast<plat::DWORD>(vertexCount), indices, static_cast<plat::DWORD>(count), 0);
}

}  // namespace

// Any kind other than colour or blend counts as the textured kind. The same holds in the three
// lookups below.
int32_t D3DVertexSize(int32_t kind) {
    switch (kind) {
    case D3DVertexColor:
        return sizeof(ScreenColorVertex);
    case D3DVertexBlend:
        return sizeof(ScreenBlendVertex);
    default:
        return sizeof(ScreenVertex);
    }
}

plat::DWORD D3DVertexFvf(int32_t kind) {
    switch (kind) {
    case D3DVertexColor:
        return ColorVertexFvf;
    case D3DVertexBlend:
        return BlendVertexFvf;
    default:
        return TexVertexFvf;
    }
}

int32_t D3DVertexCapacity(int32_t kind) {
    switch (kind) {
    case D3DVertexColor:
        return ColorVertexCapacity;
    case D3DVertexBlend:
        return BlendVertexCapacity;
    default:
        return TexVertexCapacity;
    }
}

uint8_t* D3DVertexArray(D3DDeviceEntry* entry, int32_t kind) {
    switch (kind) {
    case D3DVertexColor:
        return reinterpret_cast<uint8_t*>(entry->ColorVertices);
    case D3DVertexBlend:
        return reinterpret_cast<uint8_t*>(entry->BlendVertices);
    default:
        return reinterpret_cast<uint8_t*>(entry->Vertices);
    }
}

// Returns -1 only for an unknown device. The batch is emptied even when the end flag or NoDraw
// skips the draw, so those vertices are dropped.
int G_D3D_FlushBatch(int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    if (e->PendingCount != 0 && GetEndFlag() == 0 && e->NoDraw == 0) DrawPending(e);
    EmptyBatch(e);
    return 0;
}

// InScene keeps repeated calls from nesting BeginScene.
int G_D3D_BeginScene(int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    if (e->InScene == 0) {
        e->Device->BeginScene();
        e->InScene = 1;
    }
    return 0;
}

int G_D3D_EndScene(int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    if (e->InScene == 1) {
        // The flush runs before EndScene so that pending vertices are drawn inside this scene.
        G_D3D_FlushBatch(device);
        e->Device->EndScene();
        e->InScene = 0;
    }
    return 0;
}

uint8_t* G_D3D_ReservePrimitive(int32_t device, plat::DWORD type, int32_t n) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    // n is checked against the whole array up front, so a single reserve can never overflow even
    // after a flush.
    if (e == nullptr || n < 0 || n > D3DVertexCapacity(e->VertexKind)) return nullptr;
    if (e->PendingCount != 0 && (static_cast<plat::DWORD>(e->PrimitiveType) != type ||
                                 e->PendingCount + n > D3DVertexCapacity(e->VertexKind))) {
        // A full or different batch goes out whatever the end flag says.
        DrawPending(e);
        EmptyBatch(e);
    }
    // The type is recorded even on an empty batch; PendingCount only grows in
    // G_D3D_CommitVertices. Example: with capacity C, PendingCount C-2 and n = 3, the batch is
    // drawn and emptied, and the array start is returned.
    e->PrimitiveType = static_cast<int32_t>(type);
    return e->WritePtr;
}

uint8_t* G_D3D_ReserveVertices(int32_t device, int32_t n) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return nullptr;
    // Dirty state is applied before reserving because G_D3D_ApplyBlendState may switch VertexKind
    // and move WritePtr to another array. Reserving first would hand out a pointer into the old
    // array.
    if (e->BlendDirty != 0 || e->TextureDirty != 0) G_D3D_ApplyBlendState(device);
    return G_D3D_ReservePrimitive(device, plat::D3DPT_TRIANGLELIST, n);
}

int G_D3D_CommitVertices(int32_t device, int32_t n) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    // The capacity is checked again here, and on failure nothing changes.
    if (e == nullptr || n < 0 || e->PendingCount + n > D3DVertexCapacity(e->VertexKind)) return -1;
    // The pointer advances by n vertices of the current kind's size.
    e->WritePtr += static_cast<ptrdiff_t>(n) * D3DVertexSize(e->VertexKind);
    e->PendingCount += n;
    return 0;
}

int G_D3D_FlushCurrentBatch() {
    return G_D3D_FlushBatch(Direct3DState.CurrentDevice);
}

// The argument and the flush result are both ignored.
int G_D3D_FlushCurrentBatchAlt(int32_t) {
    G_D3D_FlushBatch(Direct3DState.CurrentDevice);
    return 0;
}

int G_D3D_FlushCurrentBatchAlt2(int32_t) {
    G_D3D_FlushBatch(Direct3DState.CurrentDevice);
    return 0;
}

int G_D3D_EndSceneCurrent() {
    return G_D3D_EndScene(Direct3DState.CurrentDevice);
}

int32_t GridStripIndices(int32_t columns, int32_t rows, int32_t* band, plat::WORD* indices) {
    int32_t count = 0;
    // *band is advanced only after a whole band is written, so after a break it names the first
    // band left for the next call.
    for (; *band <= rows - 2; ++*band) {
        const int32_t r = *band;
        // A band needs at most 2 x columns + 2 indices: a leading repeat, the column pairs and a
        // trailing repeat.
        if (count + 2 * columns + 2 > GridIndexLimit) break;
        // A strip going on from the previous band repeats the first vertex of
        // this band's lower row: the join is a pair of degenerate triangles.
        if (count != 0) indices[count++] = static_cast<plat::WORD>((r + 1) * columns);
        for (int32_t c = 0; c < columns; ++c) {
            indices[count++] = static_cast<plat::WORD>((r + 1) * columns + c);
            indices[count++] = static_cast<plat::WORD>(r * columns + c);
        }
        // The trailing repeat is skipped after the last band. Example with 3 columns and 3 rows:
        // band 0 gives 3,0,4,1,5,2,2; band 1 gives 6,6,3,7,4,8,5; 14 indices in all.
        if (r != rows - 2) {
            indices[count] = indices[count - 1];
            ++count;
        }
    }
    return count;
}

int G_D3D_DrawVertexGrid(ScreenVertex* vertices, int32_t columns, int32_t rows, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr || vertices == nullptr || columns < 2 || rows < 2) return -1;
    // One band takes 2 x columns + 2 indices and must fit a call alone.
    if (2 * columns + 2 > GridIndexLimit) return -1;
    // The product is taken in 64 bits so that large arguments cannot overflow before the
    // comparison.
    if (static_cast<int64_t>(columns) * rows > GridVertexLimit) return -1;
    // The grid bypasses the batch, so pending vertices are drawn first to keep the drawing order.
    G_D3D_FlushBatch(device);
    plat::WORD indices[GridIndexLimit];
    int32_t band = 0;
    // Calls are made until GridStripIndices has no band left.
    for (int32_t count; (count = GridStripIndices(columns, rows, &band, indices)) != 0;)
        DrawGridIndices(e, vertices, columns * rows, indices, count);
    return 0;
}
