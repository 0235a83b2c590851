#pragma once
// The graphic record GraphData and its table, the creation settings and
// flags, and the graphics-management block GraphSystemState: the records and
// their look-up only; creation and release live with graphics management.
#include <cstdint>

#include "core/handle_table.h"
#include "core/special_screens.h"
#include "platform/kernel/win_types.h"

// Creation flags, eight bytes in this order (GraphData and SurfaceData).
struct GraphCreateFlags {
    uint8_t TextureFlag;
    uint8_t AlphaChFlag;
    uint8_t DrawValid;
    uint8_t SystemMemFlag;
    uint8_t AlphaTestFlag;
    uint8_t ColorBitDepth;
    uint8_t SingleChannelFlag;
    uint8_t PaletteFlag;
};
static_assert(sizeof(GraphCreateFlags) == 8, "GraphCreateFlags is eight bytes");

// Room for a whole path as the file layer gives it (260 bytes with the end).
constexpr int32_t GraphFileNameSize = 260;
constexpr int32_t GraphDirectorySize = 260;
constexpr int32_t GraphPieceMax = 64;

struct GraphData {
    int32_t* DeleteFlagPtr;  // set to 1 when the graphic is deleted
    HandleValue Handle;
    GraphCreateFlags Flags;
    int32_t LoadOption;
    int32_t SingleChannel;
    int32_t Pieces[GraphPieceMax];  // Surface2D or Surface3D handles
    int32_t PieceCount;
    char FileName[GraphFileNameSize];
    char Directory[GraphDirectorySize];
    int32_t SrcX, SrcY;
    int32_t Width, Height;
    int32_t MovieHandle;  // -1 none
    int32_t RestoreFlag;
};

// Settings copied into every new graphic (defaults written by InitGraphSystem).
struct GraphCreateSettingsBlock {
    int32_t ColorBitDepth;   // 0: chosen per graphic
    int32_t Use3D;           // 1
    int32_t DrawValid;       // 0
    int32_t DrawValidAlpha;  // 0
    int32_t AlphaCh;         // 0
    int32_t AlphaTest;       // 1
    int32_t SystemMem;       // 0
    int32_t SingleChannel;   // 0
    uint32_t TransColor;     // 0x00RRGGBB, 0
    int32_t TransferConvertOption;
    int32_t TransferSwitch;  // read by the piece transfers only; stays 0
};
extern GraphCreateSettingsBlock GraphCreateSettings;

struct AuxBlockEntry {
    int32_t Check;
    void* Block;  // tracked block freed on release
    int32_t InUse;
};

constexpr int32_t GraphTableSize = 32768;
constexpr int32_t AuxBlockTableSize = 512;

using GraphRestoreFunc = void (*)();

// The standard font's settings (used by the font subsystem).
struct StandardFontSettings {
    int32_t Handle;  // the standard font's handle as last made (may be stale or -1)
    int32_t Size;
    int32_t Thickness;
    int32_t TypeFlags;
    int32_t CharSetIndex;
    int32_t EdgeSize;
    int32_t Italic;
    int32_t Spacing;
    char FaceName[256];
};

struct GraphSystemStateBlock {
    int32_t Ready;
    int32_t Direct3DUsable;
    StandardFontSettings StandardFont;
    AuxBlockEntry AuxBlockTable[AuxBlockTableSize];
    int32_t AuxBlockCheckCounter;
    GraphRestoreFunc RestoreFunc;
    int32_t KeyFromPixel00;
    int32_t Line2DSwitch;
    int32_t DibAs24Bit;
};
extern GraphSystemStateBlock GraphSystemState;

// The graphic records (GraphData); Count is the number of graphics, End one
// past the highest slot in use. Full is fatal.
extern HandleTable GraphTable;

// The record of a live graphic handle, or null.
GraphData* GetGraphData(HandleValue handle);
HandleValue GetGraphDataHandle(const GraphData* graph);
// 1 while graphics management is initialised.
int IsGraphSystemReady();
