// The public colour, format and graphics functions.
#include <cstddef>

#include "api/public_api.h"
#include "core/library_lock.h"
#include "graphics/draw/draw_front.h"
#include "graphics/image/pixel_format.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_load.h"
#include "graphics/model/rects.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"

namespace {

// The public records are the library's own, seen without its headers: the
// same size and the same place for every field.
#define KZ_SAME_FIELD(Public, Inner, field) \
    static_assert(offsetof(Public, field) == offsetof(Inner, field), #Public "." #field)

// ClipRect hands the caller's RECT to the library as a plat::RECT through a reinterpret_cast.
// These checks stop the build if the two layouts ever part, for example by a field moving or
// changing width, so the cast keeps reading the same bytes.
static_assert(sizeof(kzpub::RECT) == sizeof(plat::RECT));
KZ_SAME_FIELD(kzpub::RECT, plat::RECT, left);
KZ_SAME_FIELD(kzpub::RECT, plat::RECT, top);
KZ_SAME_FIELD(kzpub::RECT, plat::RECT, right);
KZ_SAME_FIELD(kzpub::RECT, plat::RECT, bottom);

// GetDisplayDDPixelFormat gives the library's record out as the public type, and FillDDPixelFormat
// writes the public record through the library's type. Both depend on these eight fields sitting
// at the same offsets.
static_assert(sizeof(kzpub::DDPIXELFORMAT) == sizeof(plat::DDPIXELFORMAT));
KZ_SAME_FIELD(kzpub::DDPIXELFORMAT, plat::DDPIXELFORMAT, dwSize);
KZ_SAME_FIELD(kzpub::DDPIXELFORMAT, plat::DDPIXELFORMAT, dwFlags);
KZ_SAME_FIELD(kzpub::DDPIXELFORMAT, plat::DDPIXELFORMAT, dwFourCC);
KZ_SAME_FIELD(kzpub::DDPIXELFORMAT, plat::DDPIXELFORMAT, dwRGBBitCount);
KZ_SAME_FIELD(kzpub::DDPIXELFORMAT, plat::DDPIXELFORMAT, dwRBitMask);
KZ_SAME_FIELD(kzpub::DDPIXELFORMAT, plat::DDPIXELFORMAT, dwGBitMask);
KZ_SAME_FIELD(kzpub::DDPIXELFORMAT, plat::DDPIXELFORMAT, dwBBitMask);
KZ_SAME_FIELD(kzpub::DDPIXELFORMAT, plat::DDPIXELFORMAT, dwRGBAlphaBitMask);

// FillColorFormat writes through this cast. The check covers every field, including the 256-entry
// Palette and the NL and NW bytes after it, so any difference in padding around the array also
// fails the build.
static_assert(sizeof(kzpub::PixelFormatDesc) == sizeof(::PixelFormatDesc));
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, ColorBitDepth);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, PixelByte);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, RW);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, GW);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, BW);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, AW);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, RL);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, GL);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, BL);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, AL);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, RM);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, GM);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, BM);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, AM);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, NM);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, Palette);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, NL);
KZ_SAME_FIELD(kzpub::PixelFormatDesc, ::PixelFormatDesc, NW);
// Only the size of the palette entry is checked; the Palette offset check above fixes where the
// array starts.
static_assert(sizeof(kzpub::PaletteColorBGR0) == sizeof(::PaletteColorBGR0));

#undef KZ_SAME_FIELD

}  // namespace

namespace kzpub {

// The pointer is the library's own record and is used after the lock is released; the cast changes
// only its type, which the layout checks above allow.
const DDPIXELFORMAT* GetDisplayDDPixelFormat(void) {
    return reinterpret_cast<const DDPIXELFORMAT*>(CallUnderLibraryLock(GetScreenDDPixelFormat));
}

// The colour is made under the lock because it depends on the screen's current pixel format.
int MakeScreenColor(int r, int g, int b) {
    return static_cast<int>(CallUnderLibraryLock(ScreenColorFromRGB, r, g, b));
}

// The three routines below work only on the caller's records: no lock. A
// missing record is refused rather than written through.
int FillColorFormat(PixelFormatDesc* desc, int bitDepth, int rMask, int gMask, int bMask, int aMask) {
    if (desc == nullptr) return -1;
    // The masks come in as int and go on as uint32_t with their bits kept: a mask of 0xFF000000,
    // passed as a negative int, still arrives as 0xFF000000.
    return BuildPixelFormatFromMasks(reinterpret_cast<::PixelFormatDesc*>(desc), bitDepth, static_cast<uint32_t>(rMask),
                                     static_cast<uint32_t>(gMask), static_cast<uint32_t>(bMask),
                                     static_cast<uint32_t>(aMask));
}

int FillDDPixelFormat(DDPIXELFORMAT* format, int bitCount, int rMask, int gMask, int bMask, int aMask) {
    if (format == nullptr) return -1;
    // The masks keep their bit patterns through the unsigned casts here as well.
    return SetupDDPixelFormat(reinterpret_cast<plat::DDPIXELFORMAT*>(format), bitCount, static_cast<uint32_t>(rMask),
                              static_cast<uint32_t>(gMask), static_cast<uint32_t>(bMask), static_cast<uint32_t>(aMask));
}

int ClipRect(RECT* rect, const RECT* clip) {
    // A null record on either side gives -1 before any cast or write.
    if (rect == nullptr || clip == nullptr) return -1;
    // rect is changed in place through the library's view of the same bytes.
    return ClipRectByRect(reinterpret_cast<plat::RECT*>(rect), reinterpret_cast<const plat::RECT*>(clip));
}

// Reads from whichever target SelectDrawTarget last chose.
int ReadScreenPixel(int x, int y) {
    return CallUnderLibraryLock(GetDrawTargetPixel, x, y);
}

int PresentScreen(void) {
    return CallUnderLibraryLock(PresentFrame);
}

int DeleteAllGraphs(int logFlag) {
    return CallUnderLibraryLock(DeleteAllGraphsImpl, logFlag);
}

// notUse3D goes on as given: the body turns it into "may be a texture".
HandleValue LoadGraphFile(const char* file, int notUse3D) {
    return CallUnderLibraryLock(LoadGraphFileImpl, file, notUse3D);
}

int LoadDivGraphFile(const char* file, int count, int xCount, int yCount, int width, int height, int* handles,
                     int notUse3D) {
    // The routine writes handles while the lock is held, so the caller's array must hold count
    // entries.
    return CallUnderLibraryLock(LoadDivGraphFileImpl, file, count, xCount, yCount, width, height, handles, notUse3D);
}

int ClearTargetScreen(void) {
    return CallUnderLibraryLock(ClearTargetScreenImpl);
}

int PutGraph(int x, int y, int graph, int transFlag) {
    return CallUnderLibraryLock(PutGraphImpl, x, y, graph, transFlag);
}

int PutLine(int x1, int y1, int x2, int y2, int colour, int thickness) {
    // The colour goes on as uint32_t, so a colour with the top bit set keeps its bits.
    return CallUnderLibraryLock(PutLineImpl, x1, y1, x2, y2, static_cast<uint32_t>(colour), thickness);
}

int SetBrightnessRGB(int r, int g, int b) {
    return CallUnderLibraryLock(SetBrightnessRGBImpl, r, g, b);
}

// Later draws and ReadScreenPixel use this target until the next call.
int SelectDrawTarget(int target) {
    return CallUnderLibraryLock(SelectDrawTargetImpl, target);
}

int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int graph, int flag) {
    return CallUnderLibraryLock(GetDrawScreenGraphImpl, x1, y1, x2, y2, graph, flag);
}

}  // namespace kzpub
