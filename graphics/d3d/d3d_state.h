#pragma once
// The Direct3D back end's global block: the Direct3D object, the chosen
// device type and its texture limits, the nine texture formats, the vertex
// colour of the draws, the draw-target flags and the table of device entries
// with their state mirrors and vertex batches.
#include <cstddef>
#include <cstdint>

#include "graphics/image/pixel_format.h"
#include "graphics/triangle3d/screen_vertex.h"
#include "platform/d3d/d3d.h"

// ---- texture formats -------------------------------------------------------

// A texture format as the device listed it and as a descriptor for the
// colour conversion. A slot is empty while Desc.ColorBitDepth is 0.
struct TextureFormatSlot {
    plat::DDPIXELFORMAT Format;
    PixelFormatDesc Desc;
};

// The fixed roles of the nine slots.
enum TextureFormatSlotIndex : int32_t {
    TextureSlotPlain16 = 0,
    TextureSlotPlain32 = 1,
    TextureSlotAlphaCh16 = 2,
    TextureSlotAlphaCh32 = 3,
    TextureSlotAlphaTest16 = 4,
    TextureSlotAlphaTest32 = 5,
    TextureSlotTarget16 = 6,
    TextureSlotTarget32 = 7,
    TextureSlotTargetAlpha = 8,
    TextureFormatSlotCount = 9,
};

// ---- batch vertices --------------------------------------------------------

enum D3DVertexKind : int32_t {
    D3DVertexColor = 0,  // ScreenColorVertex, untextured
    D3DVertexTex = 1,    // ScreenVertex, one texture
    D3DVertexBlend = 2,  // ScreenBlendVertex, a texture seen through a blend graph
    D3DVertexKindCount = 3,
};

#pragma pack(push, 1)
struct ScreenColorVertex {
    float x, y, z, rhw;
    uint32_t diffuse;  // 0xAARRGGBB
};
// Stage 0 reads (u, v) in the blend graph's texture; stages 1 and 2 read
// (u2, v2) in the graph's own texture.
struct ScreenBlendVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
    float u2, v2;
};
#pragma pack(pop)
static_assert(sizeof(ScreenColorVertex) == 20, "ScreenColorVertex is 20 packed bytes");
static_assert(sizeof(ScreenBlendVertex) == 40, "ScreenBlendVertex is 40 packed bytes");

// Each batch array stays just under 64 KiB.
constexpr int32_t ColorVertexCapacity = 3225;
constexpr int32_t TexVertexCapacity = 2340;
constexpr int32_t BlendVertexCapacity = 1638;

constexpr plat::DWORD ColorVertexFvf = plat::D3DFVF_XYZRHW | plat::D3DFVF_DIFFUSE;                    // 0x44
constexpr plat::DWORD TexVertexFvf = plat::D3DFVF_XYZRHW | plat::D3DFVF_DIFFUSE | plat::D3DFVF_TEX1;  // 0x144
constexpr plat::DWORD BlendVertexFvf =
    plat::D3DFVF_XYZRHW | plat::D3DFVF_DIFFUSE | plat::D3DFVF_SPECULAR | plat::D3DFVF_TEX2;  // 0x2C4

// ---- device entries --------------------------------------------------------

constexpr int32_t D3DDeviceCount = 4;
constexpr int32_t D3DStageCount = 4;

// What was last sent to one texture stage.
struct StageCacheEntry {
    plat::IDirectDrawSurface7* Texture;
    int16_t AlphaArg1, AlphaArg2, AlphaOp;
    int16_t ColorArg1, ColorArg2, ColorOp;
};

// One device with the mirror of every state sent to it and its batch.
struct D3DDeviceEntry {
    int32_t InUse;
    plat::IDirect3DDevice7* Device;  // null while released after a display loss
    plat::IDirectDrawSurface7* DefaultTarget;
    plat::IDirectDrawSurface7* Target;
    plat::IDirectDrawSurface7* Texture;       // null: untextured draws
    plat::IDirectDrawSurface7* BlendTexture;  // null: no blend graph
    int32_t ColorModulate;
    int32_t AlphaModulate;
    int32_t BlendMode;    // 0..8
    int32_t BlendParam;   // blend graph border parameter, -1 after creation
    int32_t BlendBorder;  // blend graph border range
    int32_t AlphaCh;
    int32_t AlphaTest;
    int32_t BlendDirty;
    int32_t TextureDirty;
    int32_t NoDraw;  // a fully transparent blend-graph draw: flushes discard
    int32_t Force;   // setters send even unchanged values
    uint32_t AlphaTestEnable, AlphaRef, AlphaFunc, AlphaBlendEnable, TextureFactor, SrcBlend, DestBlend;
    int32_t StagesInUse;
    StageCacheEntry StageCache[D3DStageCount];
    int32_t InScene;
    int32_t Filter;   // 0 point, 1 linear
    int32_t ZEnable;  // as asked; the device gets 1 only for 1
    int32_t ZWrite;
    int32_t ZFunc;
    int32_t ShadeMode;
    int32_t Cull;  // 1: counter-clockwise triangles culled
    int32_t TexAddress;
    int32_t Perspective;
    int32_t Lighting;
    int32_t ColorKeyEnable;
    uint8_t* WritePtr;
    int32_t PendingCount;
    int32_t VertexKind;
    int32_t PrimitiveType;  // 0 until the first reservation
    plat::D3DVIEWPORT7 Viewport;
    void* VertexArrays[D3DVertexKindCount];
    ScreenColorVertex ColorVertices[ColorVertexCapacity];
    ScreenVertex Vertices[TexVertexCapacity];
    ScreenBlendVertex BlendVertices[BlendVertexCapacity];
};

// ---- the block -------------------------------------------------------------

struct Direct3DStateBlock {
    plat::IDirect3D7* Direct3D;  // null while Direct3D is off or released
    int32_t CurrentDevice;       // the entry all drawing uses
    plat::D3DDEVICEDESC7 DeviceDesc;
    int32_t MinTextureSize;
    int32_t MaxTextureSize;
    float BlendTextureInvWidth;
    float BlendTextureInvHeight;
    uint32_t DiffuseColor;  // vertex colour of the draws, 0xAARRGGBB
    TextureFormatSlot Formats[TextureFormatSlotCount];
    int32_t FrontTarget;     // the render target is the front surface: draws end the scene
    int32_t TargetUnusable;  // the draw target is a graph Direct3D cannot render into
    // Where the draw target's pixel (0, 0) lies in the surface the device
    // renders into: a cell of a shared texture or surface starts away from
    // its corner. Not added while the mask's work surface is the render
    // target, which holds the draw target at its own coordinates.
    int32_t TargetCellX, TargetCellY;
    int32_t MaskRenderTarget;
    plat::DDPIXELFORMAT ZBufferFormat;
    int32_t CaptureMethodPlain;
    int32_t CaptureMethodAlpha;
    int32_t Initialised;  // stays 1 while the object is released around a display rebuild
    // Start-up clears everything above this line and leaves the entries.
    D3DDeviceEntry Devices[D3DDeviceCount];
};

extern Direct3DStateBlock Direct3DState;

// Back to program load: every field and entry zero (nothing is released).
void ResetDirect3DState();
