/*
 * Test fixture that brings up a small 16-bit screen and reads or writes raw pixels for the surface
 * tests. Start either allocates two 565 MEMIMG screens for software output, or creates a
 * DirectDraw object with back and two work surfaces in the chosen 565 or 555 format; it then
 * starts graph management and makes the back screen the draw target. Stop tears this down in
 * reverse order and checks that no piece, record, lock or surface outlived the test. The pixel
 * helpers find the record behind a graph through its first piece and reach its memory either
 * directly (software records) or through a surface lock that is always undone before returning.
 */
#include "tests/graphics/screen/screen2_fixture.h"

#include "core/bytes.h"
#include "core/system_state.h"
#include "graphics/draw/draw_front_registration.h"
#include "graphics/draw/graphics_reset.h"
#include "graphics/image/mem_img.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_system.h"
#include "graphics/manager/manager_registration.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/screen_registration.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/kernel/com.h"
#include "platform/testing/clock.h"
#include "platform/testing/testing.h"
#include "tests/platform/ddraw/ddraw_fixture.h"

namespace screen2_test {

namespace {

// Nulls the pointer after releasing it, so a second call, or a Stop after a partly failed Start,
// skips it.
void Release(plat::IDirectDrawSurface7** s) {
    if (*s != nullptr) (*s)->Release();
    *s = nullptr;
}

// Reads or writes a rectangle of 16-bit pixels through a lock or a MEMIMG.
struct Pixels16 {
    // Start of row 0 of the record; rows are pitch bytes apart and pixels two bytes apart.
    uint8_t* base = nullptr;
    int32_t pitch = 0;
    // Set only when Open took a lock, so Close unlocks exactly what was locked.
    plat::IDirectDrawSurface7* locked = nullptr;
};

// Software records (SoftwareFlag 1) are read in place with no lock and fail only when they have no
// pixel memory; any other record locks its whole DirectDraw surface with DDLOCK_WAIT. A true
// return must be paired with Close.
bool Open(const SurfaceData* sd, Pixels16* out) {
    if (sd->SoftwareFlag == 1) {
        out->base = sd->Image.Pixels;
        out->pitch = sd->Image.Pitch;
        return out->base != nullptr;
    }
    plat::DDSURFACEDESC2 d{};
    d.dwSize = plat::DDSurfaceDesc2Size;
    if (sd->Surface->Lock(nullptr, &d, plat::DDLOCK_WAIT, nullptr) != plat::DD_OK) return false;
    out->base = static_cast<uint8_t*>(d.lpSurface);
    out->pitch = d.lPitch;
    out->locked = sd->Surface;
    return true;
}

void Close(Pixels16* p) {
    if (p->locked != nullptr) p->locked->Unlock(nullptr);
    p->locked = nullptr;
}

// Pixel (x, y) of the rectangle sits at byte (y0 + y) * pitch + (x0 + x) * 2; with pitch 128 and
// origin (3, 2), the first value is read from byte 262. Values come out row by row, and an empty
// vector means the record could not be opened.
std::vector<uint16_t> ReadRect(const SurfaceData* sd, int x0, int y0, int w, int h) {
    std::vector<uint16_t> out;
    Pixels16 p;
    if (!Open(sd, &p)) return out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t v;
            CopyBytes(&v, p.base + static_cast<intptr_t>(y0 + y) * p.pitch + (x0 + x) * 2, 2);
            out.push_back(v);
        }
    Close(&p);
    return out;
}

// Only Pieces[0] is looked at. Its DataX, DataY, Width and Height place the graph's cell inside
// the shared record, which is why the piece is handed back to callers that need the cell.
SurfaceData* RecordOf(HandleValue graph, const Surface2D** piece) {
    const GraphData* g = GetGraphData(graph);
    if (g == nullptr) return nullptr;
    const Surface2D* p = GetSurface2DFast(g->Pieces[0]);
    if (p == nullptr) return nullptr;
    if (piece != nullptr) *piece = p;
    return GetSurfaceData(p->DataHandle);
}

}  // namespace

// Shifts each field up to the top of its 8-bit channel and leaves the low bits zero. White 0xFFFF
// in 565 gives 0xF8FCF8; 0x7FFF in 555 gives 0xF8F8F8.
uint32_t Rgb16(uint16_t v, bool is555) {
    if (is555) return ((v >> 10) & 0x1Fu) << 19 | ((v >> 5) & 0x1Fu) << 11 | (v & 0x1Fu) << 3;
    return ((v >> 11) & 0x1Fu) << 19 | ((v >> 5) & 0x3Fu) << 10 | (v & 0x1Fu) << 3;
}

bool ScreenFixture::Start(const ScreenOptions& options) {
    opt = options;
    plat::testing::ResetTestControls();
    plat::testing::UseVirtualClock();
    SystemState.ActiveFlag = 1;
    SystemState.WindowModeFlag = 0;
    // Must come before the mode fields below, since a reset would overwrite them.
    ResetGraphicsState();
    ScreenModeState.Width = opt.width;
    ScreenModeState.Height = opt.height;
    ScreenModeState.ColorBitDepth = 16;
    ScreenModeState.SoftImageDepth = 16;
    const bool is555 = opt.output == Output::Dd555;
    if (is555) {
        BuildPixelFormatFromMasks(&ScreenModeState.ScreenFormat, 16, 0x7C00, 0x03E0, 0x001F, 0);
        ScreenModeState.ColorType = ColorType555;
    } else {
        BuildPixelFormatFromMasks(&ScreenModeState.ScreenFormat, 16, 0xF800, 0x07E0, 0x001F, 0);
        ScreenModeState.ColorType = ColorType565;
    }
    // The graphics floors registered as the program registers them, without
    // the subsystems above them (a font would take a piece of its own).
    ScreenNeighbours = AbsentScreenNeighbours;
    RegisterDrawSubsystem();
    RegisterGraphicsManager();
    RegisterScreenSubsystem();

    if (opt.output == Output::Soft) {
        ScreenModeState.GdiOutput = 1;
        ScreenModeState.SoftwareDraw = 1;
        // Both MEMIMG screens are always 565, whatever the output option says.
        if (AllocMemImg(&OutputSurfaceSet.BackMemImg, opt.width, opt.height, MemImgRGB565) != 0 ||
            AllocMemImg(&OutputSurfaceSet.FrontMemImg, opt.width, opt.height, MemImgRGB565) != 0) {
            ADD_FAILURE() << "software screens";
            return false;
        }
    } else {
        // The testing DirectDraw is told the 16-bit layout and a 1024 x 768 x 16 desktop before
        // the object exists, so the object reports a format that matches the masks set above.
        plat::ddraw_testing::SetSixteenBitFormat(is555 ? 1 : 0);
        plat::ddraw_testing::SetDesktopMode(1024, 768, 16);
        plat::RegisterDirectDrawClass();
        plat::CoInitialize(nullptr);
        if (plat::CoCreateInstance(plat::CLSID_DirectDraw7, nullptr, plat::CLSCTX_ALL, plat::IID_IDirectDraw7,
                                   reinterpret_cast<void**>(&dd)) != plat::S_OK ||
            dd->Initialize(nullptr) != plat::DD_OK) {
            ADD_FAILURE() << "DirectDraw object";
            return false;
        }
        DirectDrawState.DirectDraw = dd;
        // Only the back screen follows backInVideo; both work surfaces always live in system
        // memory.
        const plat::DWORD backMem = opt.backInVideo ? plat::DDSCAPS_VIDEOMEMORY : plat::DDSCAPS_SYSTEMMEMORY;
        OutputSurfaceSet.Back = plat::test::CreateOffscreen(dd, opt.width, opt.height, backMem);
        OutputSurfaceSet.Work = plat::test::CreateOffscreen(dd, opt.width, opt.height, plat::DDSCAPS_SYSTEMMEMORY);
        OutputSurfaceSet.Work2 = plat::test::CreateOffscreen(dd, opt.width, opt.height, plat::DDSCAPS_SYSTEMMEMORY);
        if (OutputSurfaceSet.Back == nullptr || OutputSurfaceSet.Work == nullptr || OutputSurfaceSet.Work2 == nullptr) {
            ADD_FAILURE() << "output surfaces";
            return false;
        }
    }
    // Cleared so InitGraphSystem runs its set-up again instead of treating the system as already
    // started.
    GraphSystemState.Ready = 0;
    InitGraphSystem();
    EXPECT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    return true;
}

void ScreenFixture::Stop() {
    // Graphs are ended before the remaining pieces are deleted; the two counts checked next show
    // whether that order left anything behind.
    EndGraphSystem();
    DeleteAllSurface2D();
    EXPECT_EQ(Surface2DTable.Count, 0) << "a piece outlived its graphic";
    EXPECT_EQ(SurfaceDataTable.Count, 0) << "a record outlived its pieces";
    Release(&OutputSurfaceSet.Back);
    Release(&OutputSurfaceSet.Work);
    Release(&OutputSurfaceSet.Work2);
    FreeMemImg(&OutputSurfaceSet.BackMemImg);
    FreeMemImg(&OutputSurfaceSet.FrontMemImg);
    // CoUninitialize runs only when a DirectDraw object was held; the software path never called
    // CoInitialize.
    if (dd != nullptr) {
        dd->Release();
        dd = nullptr;
        plat::CoUninitialize();
    }
    DirectDrawState.DirectDraw = nullptr;
    // The counters are read after every surface and the object have been released, so any lock or
    // surface still counted escaped the fixture.
    const plat::ddraw_testing::Counters c = plat::ddraw_testing::GetCounters();
    EXPECT_EQ(c.locksHeld, 0) << "a lock was not undone";
    EXPECT_EQ(c.locks, c.unlocks) << "locks and unlocks differ";
    EXPECT_EQ(c.liveSurfaces, 0) << "a surface outlived the test";
    ResetGraphicsState();
    plat::testing::ResetTestControls();
}

HandleValue ScreenFixture::MakeGraph(int32_t w, int32_t h, int systemMem, int alpha) {
    // Applies only to this one creation: the setting goes back to 0 so later graphs use the
    // default memory.
    GraphCreateSettings.SystemMem = systemMem;
    const HandleValue g = CreateBlankGraph(w, h, 0, alpha, 0);
    GraphCreateSettings.SystemMem = 0;
    return g;
}

HandleValue ScreenFixture::MakeCell(HandleValue parent, int32_t x, int32_t y, int32_t w, int32_t h) {
    GraphData* p = GetGraphData(parent);
    if (p == nullptr) return -1;
    GraphData* g = nullptr;
    // The new graph gets no pixels of its own; DeriveGraphSurface2Ds points its pieces at the
    // parent's record at (x, y). On failure the half-built handle is released, and any failure
    // returns -1.
    const HandleValue handle = AllocGraphData(w, h, 0, 0, &g, 0, 0);
    if (handle <= 0 || g == nullptr) return -1;
    if (DeriveGraphSurface2Ds(g, x, y, w, h, p) != 0) {
        ReleaseGraph(handle, 0);
        return -1;
    }
    return handle;
}

std::vector<uint16_t> ScreenFixture::BackPixels() const {
    std::vector<uint16_t> out;
    // The software path reads by the MEMIMG's own size; the DirectDraw path reads opt.width by
    // opt.height from a lock on Back and returns an empty vector when the lock fails.
    if (opt.output == Output::Soft) {
        const MEMIMG& m = OutputSurfaceSet.BackMemImg;
        for (int y = 0; y < m.Height; ++y)
            for (int x = 0; x < m.Width; ++x) {
                uint16_t v;
                CopyBytes(&v, m.Pixels + static_cast<intptr_t>(y) * m.Pitch + x * 2, 2);
                out.push_back(v);
            }
        return out;
    }
    plat::DDSURFACEDESC2 d{};
    d.dwSize = plat::DDSurfaceDesc2Size;
    if (OutputSurfaceSet.Back->Lock(nullptr, &d, plat::DDLOCK_WAIT, nullptr) != plat::DD_OK) return out;
    for (int y = 0; y < opt.height; ++y)
        for (int x = 0; x < opt.width; ++x) {
            uint16_t v;
            CopyBytes(&v, static_cast<uint8_t*>(d.lpSurface) + static_cast<intptr_t>(y) * d.lPitch + x * 2, 2);
            out.push_back(v);
        }
    OutputSurfaceSet.Back->Unlock(nullptr);
    return out;
}

std::vector<uint16_t> ScreenFixture::GraphPixels(HandleValue graph) const {
    const Surface2D* p = nullptr;
    const SurfaceData* sd = RecordOf(graph, &p);
    if (sd == nullptr) return {};
    // Reads only the graph's cell. For a cell made by MakeCell at (8, 4) this starts 8 pixels in
    // on row 4 of the parent's record.
    return ReadRect(sd, p->DataX, p->DataY, p->Width, p->Height);
}

std::vector<uint16_t> ScreenFixture::RecordPixels(HandleValue graph) const {
    const SurfaceData* sd = RecordOf(graph, nullptr);
    if (sd == nullptr) return {};
    return ReadRect(sd, 0, 0, sd->Width, sd->Height);
}

// f is called once per pixel with record coordinates. The ASSERT macros return early on failure;
// in that case no lock was taken.
void ScreenFixture::PaintRecord(HandleValue graph, uint16_t (*f)(int x, int y)) const {
    const SurfaceData* sd = RecordOf(graph, nullptr);
    ASSERT_NE(sd, nullptr);
    Pixels16 p;
    ASSERT_TRUE(Open(sd, &p));
    for (int y = 0; y < sd->Height; ++y)
        for (int x = 0; x < sd->Width; ++x) {
            const uint16_t v = f(x, y);
            CopyBytes(p.base + static_cast<intptr_t>(y) * p.pitch + x * 2, &v, 2);
        }
    Close(&p);
}

}  // namespace screen2_test
