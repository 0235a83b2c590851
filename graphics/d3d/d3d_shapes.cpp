/*
 * Draws filled rectangles, one-pixel lines and strings through the current device's vertex batch.
 * Each shape draw follows the same steps: it finds the device entry, hands the work to the
 * software engine while the target is unusable, and opens an untextured scene with
 * SelectShapeState. It then reserves batch vertices, writes positions shifted by D3DDrawOrigin and
 * colours from ShapeColour, commits them and returns through FinishFrontDraw. Text goes through
 * the D3DText table of font services, which starts as the absent entries.
 */
#include "graphics/d3d/d3d_shapes.h"

#include <cstring>

#include "core/absent_entry.h"
#include "graphics/blend/shapes_2d.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_draw_state.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/rects.h"

namespace {

// The default font services. Its cache query answers -1, so G_D3D_PutString returns -1 before any
// other entry is reached.
constexpr D3DTextEntries kAbsentD3DText = {
    .FontTextureCache = Absent<-1>{},
    .PutString2D = Absent<-1>{},
    .CreateFontCacheScreen = Absent<0>{},
    .DrawFontString = Absent<-1>{},
};

// The caller's screen colour under the vertex colour: each channel of
// DiffuseColor times the colour's / 255, truncated; alpha as it is.
uint32_t ShapeColour(uint32_t screenColour) {
    int r = 0, g = 0, b = 0;
    ScreenColorToRGB(screenColour, &r, &g, &b);
    // Example: DiffuseColor 0xFF808080 with a screen colour of red 255, green 0, blue 128 gives
    // red 128*255/255 = 128, green 0 and blue 128*128/255 = 64 (truncated from 64.25), so the
    // result is 0xFF800040.
    const uint32_t d = Direct3DState.DiffuseColor;
    const uint32_t dr = (d >> 16) & 0xFFu, dg = (d >> 8) & 0xFFu, db = d & 0xFFu;
    return (d & 0xFF000000u) | (dr * static_cast<uint32_t>(r) / 255u) << 16 |
           (dg * static_cast<uint32_t>(g) / 255u) << 8 | db * static_cast<uint32_t>(b) / 255u;
}

// The untextured state of a shape draw, in an open scene.
void SelectShapeState(int32_t device) {
    // The scene is opened before the texture and draw state are set, so shape vertices always land
    // in an open scene with no texture bound. Depth is requested only while ZEnable is on.
    G_D3D_BeginScene(device);
    G_D3D_SetTexture(nullptr, device);
    G_D3D_SelectDrawState(nullptr, DrawState.ZEnable != 0 ? D3DDrawDepth : 0);
}

// Sets only the position. Each caller writes the diffuse colour it needs.
void SetVertex(ScreenColorVertex* v, float x, float y, float z) {
    v->x = x;
    v->y = y;
    v->z = z;
}

}  // namespace

const D3DTextEntries AbsentD3DText = kAbsentD3DText;
// The live table starts equal to the absent one until its entries are replaced.
D3DTextEntries D3DText = kAbsentD3DText;

int G_D3D_FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    const int32_t device = Direct3DState.CurrentDevice;
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    if (Direct3DState.TargetUnusable != 0) return FillRectangle2D(x1, y1, x2, y2, colour);
    // The corners are put in order first. For example, (10, 20) and (4, 5) become left 4, top 5,
    // right 10, bottom 20.
    plat::RECT r{x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
    ClipRectByRect(&r, &DrawState.DrawArea);
    // A rectangle clipped to nothing returns 0 before any scene or state change.
    if (r.right <= r.left || r.bottom <= r.top) return 0;
    SelectShapeState(device);
    const uint32_t c = ShapeColour(colour);
    // The draw area lies inside the target, so the moved edges stay small.
    const D3DPoint origin = D3DDrawOrigin();
    const float left = static_cast<float>(r.left + origin.x);
    const float right = static_cast<float>(r.right + origin.x);
    const float top = static_cast<float>(r.top + origin.y);
    const float bottom = static_cast<float>(r.bottom + origin.y);
    // Six vertices make the two triangles.
    uint8_t* at = G_D3D_ReserveVertices(device, 6);
    // When the batch has no room, or the device's vertices are not the coloured kind, nothing is
    // written, but FinishFrontDraw still runs.
    if (at == nullptr || e->VertexKind != D3DVertexColor) return FinishFrontDraw(0);
    auto* v = reinterpret_cast<ScreenColorVertex*>(at);
    const float z = DrawState.DrawZ;
    // Whole-pixel edges: the top-left rule covers exactly [left, right) x
    // [top, bottom). Flat shading reads the first vertex of each triangle.
    SetVertex(&v[0], left, top, z);
    SetVertex(&v[1], right, top, z);
    SetVertex(&v[2], left, bottom, z);
    SetVertex(&v[3], right, bottom, z);
    SetVertex(&v[4], left, bottom, z);
    SetVertex(&v[5], right, top, z);
    v[0].diffuse = c;
    v[3].diffuse = c;
    G_D3D_CommitVertices(device, 6);
    return FinishFrontDraw(0);
}

int G_D3D_DrawLineSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    const int32_t device = Direct3DState.CurrentDevice;
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    if (Direct3DState.TargetUnusable != 0) return DrawLineSegment2D(x1, y1, x2, y2, colour);
    // A zero-length line returns before any state change.
    if (x1 == x2 && y1 == y2) return 0;
    SelectShapeState(device);
    // Unlike the rectangle, the line reapplies blend state when the blend or texture flags are
    // dirty, before it reserves the line list.
    if (e->BlendDirty != 0 || e->TextureDirty != 0) G_D3D_ApplyBlendState(device);
    uint8_t* at = G_D3D_ReservePrimitive(device, plat::D3DPT_LINELIST, 2);
    if (at == nullptr || e->VertexKind != D3DVertexColor) return FinishFrontDraw(0);
    const uint32_t c = ShapeColour(colour);
    const float z = DrawState.DrawZ;
    const D3DPoint origin = D3DDrawOrigin();
    // The origin is widened to 64 bits so adding it to an int32 end point cannot overflow before
    // the conversion to float.
    const int64_t ox = origin.x, oy = origin.y;
    auto* v = reinterpret_cast<ScreenColorVertex*>(at);
    SetVertex(&v[0], static_cast<float>(x1 + ox), static_cast<float>(y1 + oy), z);
    SetVertex(&v[1], static_cast<float>(x2 + ox), static_cast<float>(y2 + oy), z);
    // An axis-parallel line ending exactly on a pixel centre would light the
    // end pixel: the end is pulled back a tenth toward the start.
    if (x1 == x2) v[1].y += y1 < y2 ? -0.1f : 0.1f;
    // Example with origin 0: (0, 5) to (10, 5) ends at x 9.9, so pixel 10 is not lit.
    if (y1 == y2) v[1].x += x1 < x2 ? -0.1f : 0.1f;
    v[0].diffuse = c;
    v[1].diffuse = c;
    G_D3D_CommitVertices(device, 2);
    return FinishFrontDraw(0);
}

int G_D3D_PutString(int32_t x, int32_t y, const char* string, uint32_t colour, int32_t font, uint32_t edgeColour,
                    int32_t vertical) {
    const int cache = D3DText.FontTextureCache(font);
    if (cache < 0) return -1;
    // A font without a texture cache goes to the 2D text draw before the target check, so it is
    // drawn even while the target is unusable.
    if (cache == 0) return D3DText.PutString2D(x, y, string, colour, font, edgeColour, vertical);
    if (Direct3DState.TargetUnusable != 0) return -1;
    if (string == nullptr) return 0;
    D3DText.CreateFontCacheScreen(font);
    // A copy of the draw area as it is at call time goes to the renderer.
    const plat::RECT clip = DrawState.DrawArea;
    // The length comes from strlen, so the string must end in a NUL.
    D3DText.DrawFontString(x, y, string, colour, font, edgeColour, static_cast<int32_t>(std::strlen(string)), vertical,
                           &clip);
    return 0;
}
