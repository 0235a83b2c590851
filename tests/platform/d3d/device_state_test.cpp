// What a device stores and holds: defaults, states, transforms, lights, the
// material, references on its target and textures, scenes, the viewport, the
// journal and injected faults.
#include <gtest/gtest.h>

#include "platform/ddraw/display.h"
#include "tests/platform/d3d/d3d_fixture.h"

namespace plat::test {
namespace {

using DeviceState = Direct3DTest;
using d3d_testing::Call;
using d3d_testing::StateOf;

// References held on a surface, seen through an AddRef/Release pair.
ULONG RefsOf(IDirectDrawSurface7* s) {
    // Release returns the count after dropping the extra reference, which equals the count held
    // before AddRef.
    s->AddRef();
    return s->Release();
}

TEST_F(DeviceState, DefaultsFollowTheTargetAndItsDepthSurface) {
    IDirectDrawSurface7* plain = Target(40, 30);
    IDirectDrawSurface7* withDepth = Target(16, 8);
    // Only withDepth has a depth surface attached, and only its device should start with z
    // enabled.
    AttachDepth(withDepth, 16, 8);
    const d3d_testing::DeviceState& a = StateOf(Device(plain));
    const d3d_testing::DeviceState& b = StateOf(Device(withDepth));
    EXPECT_EQ(a.renderStates[D3DRENDERSTATE_ZENABLE], D3DZB_FALSE);
    EXPECT_EQ(b.renderStates[D3DRENDERSTATE_ZENABLE], D3DZB_TRUE);
    // The default viewport spans the whole target: 40x30 for plain, 16 wide for withDepth.
    EXPECT_EQ(a.viewport.dwWidth, 40u);
    EXPECT_EQ(a.viewport.dwHeight, 30u);
    EXPECT_EQ(b.viewport.dwWidth, 16u);
    EXPECT_EQ(a.viewport.dvMaxZ, 1.0f);
    EXPECT_EQ(a.renderStates[D3DRENDERSTATE_CULLMODE], D3DCULL_CCW);
    EXPECT_EQ(a.renderStates[D3DRENDERSTATE_SHADEMODE], D3DSHADE_GOURAUD);
    EXPECT_EQ(a.renderStates[D3DRENDERSTATE_SRCBLEND], D3DBLEND_ONE);
    EXPECT_EQ(a.renderStates[D3DRENDERSTATE_DESTBLEND], D3DBLEND_ZERO);
    EXPECT_EQ(a.stageStates[0][D3DTSS_COLOROP], D3DTOP_MODULATE);
    EXPECT_EQ(a.stageStates[1][D3DTSS_COLOROP], D3DTOP_DISABLE);
    // Each stage's texture coordinate index defaults to its own stage number, so stage 3 reads 3.
    EXPECT_EQ(a.stageStates[3][D3DTSS_TEXCOORDINDEX], 3u);
    EXPECT_EQ(a.target, plain);
    EXPECT_EQ(a.inScene, 0);
}

TEST_F(DeviceState, RenderAndStageStatesKeepAnyValueAndRefuseUnknownSlots) {
    IDirect3DDevice7* device = Device(Target(4, 4));
    // Values outside a state's set (0 for a blend factor) are kept as sent.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, 0), D3D_OK);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, 0), D3D_OK);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x12345678), D3D_OK);
    EXPECT_EQ(device->SetTextureStageState(3, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP), D3D_OK);
    const d3d_testing::DeviceState& s = StateOf(device);
    EXPECT_EQ(s.renderStates[D3DRENDERSTATE_SRCBLEND], 0u);
    EXPECT_EQ(s.renderStates[D3DRENDERSTATE_ALPHAFUNC], 0u);
    EXPECT_EQ(s.renderStates[D3DRENDERSTATE_AMBIENT], 0x12345678u);
    EXPECT_EQ(s.stageStates[3][D3DTSS_ADDRESS], D3DTADDRESS_CLAMP);
    // Slots 0 and 256 lie outside the render-state range, stage 4 is past the last stage, and
    // stage state 32 is past the last stage state.
    EXPECT_EQ(device->SetRenderState(0, 1), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetRenderState(256, 1), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetTextureStageState(4, D3DTSS_COLOROP, D3DTOP_ADD), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetTextureStageState(0, 32, 1), DDERR_INVALIDPARAMS);
}

TEST_F(DeviceState, TransformsLightsAndMaterialAreStored) {
    IDirect3DDevice7* device = Device(Target(4, 4));
    D3DMATRIX m = {};
    // Fills the sixteen elements with 1 to 16 in row order, so _44 holds 16.
    for (int i = 0; i < 16; ++i) (&m._11)[i] = static_cast<float>(i + 1);
    for (DWORD t = D3DTRANSFORMSTATE_WORLD; t <= D3DTRANSFORMSTATE_PROJECTION; ++t) {
        (&m._11)[0] = static_cast<float>(t * 10);
        ASSERT_EQ(device->SetTransform(t, &m), D3D_OK);
        // Transform type t is stored at index t - 1, since WORLD is the first type.
        EXPECT_EQ(StateOf(device).transforms[t - 1]._11, static_cast<float>(t * 10));
        EXPECT_EQ(StateOf(device).transforms[t - 1]._44, 16.0f);
    }
    // 4 is one past PROJECTION, the last type accepted.
    EXPECT_EQ(device->SetTransform(4, &m), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, nullptr), DDERR_INVALIDPARAMS);

    D3DLIGHT7 light = {};
    light.dltType = 3;
    light.dvRange = 5.5f;
    EXPECT_EQ(device->SetLight(7, &light), D3D_OK);
    EXPECT_EQ(StateOf(device).lights[7].dvRange, 5.5f);
    // Light indices 0 to 7 are accepted; 8 is refused by both SetLight and LightEnable.
    EXPECT_EQ(device->SetLight(8, &light), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->LightEnable(2, TRUE), D3D_OK);
    EXPECT_EQ(StateOf(device).lightEnabled[2], TRUE);
    EXPECT_EQ(device->LightEnable(8, TRUE), DDERR_INVALIDPARAMS);

    D3DMATERIAL7 material = {};
    material.dvPower = 2.5f;
    material.dcvDiffuse.g = 0.25f;
    EXPECT_EQ(device->SetMaterial(&material), D3D_OK);
    EXPECT_EQ(StateOf(device).material.dvPower, 2.5f);
    EXPECT_EQ(StateOf(device).material.dcvDiffuse.g, 0.25f);
}

TEST_F(DeviceState, BoundTexturesAndTargetsStayAliveUntilReplacedOrTheDeviceGoes) {
    IDirectDrawSurface7* target = Target(8, 8);
    IDirect3DDevice7* device = nullptr;
    // Made directly rather than through Device, so the test releases the device itself at the end
    // and can check the count Release returns.
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), D3D_OK);
    EXPECT_EQ(RefsOf(target), 2u);  // ours and the device's

    IDirectDrawSurface7* tex = nullptr;
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = d.dwHeight = 4;
    d.ddpfPixelFormat = FmtXrgb();
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    // Also made directly and kept out of owned, because the test drops its own reference below.
    ASSERT_EQ(dd->CreateSurface(&d, &tex, nullptr), DD_OK);
    int32_t live = ddraw_testing::GetCounters().liveSurfaces;
    ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
    ASSERT_EQ(device->SetTexture(2, tex), D3D_OK);
    // Three references: the test's, plus one for each of the two stages it is bound to.
    EXPECT_EQ(RefsOf(tex), 3u);
    tex->Release();  // our reference goes; the two bindings keep it
    EXPECT_EQ(ddraw_testing::GetCounters().liveSurfaces, live);
    EXPECT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(StateOf(device).textures[0], nullptr);
    EXPECT_EQ(ddraw_testing::GetCounters().liveSurfaces, live);
    EXPECT_EQ(device->SetTexture(2, nullptr), D3D_OK);
    // Unbinding the last stage drops the final reference, the surface is destroyed, and the live
    // count falls by one.
    EXPECT_EQ(ddraw_testing::GetCounters().liveSurfaces, live - 1);

    // A new target takes a reference and the old one loses the device's; the
    // viewport stays as it was set.
    D3DVIEWPORT7 vp = {1, 2, 3, 4, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    IDirectDrawSurface7* other = Target(16, 16);
    ASSERT_EQ(device->SetRenderTarget(other, 0), D3D_OK);
    // The old target now holds only the test's reference; the new one holds the test's and the
    // device's.
    EXPECT_EQ(RefsOf(target), 1u);
    EXPECT_EQ(RefsOf(other), 2u);
    // The viewport keeps the 1, 2, 3, 4 values set earlier instead of taking the 16x16 size of the
    // new target.
    EXPECT_EQ(StateOf(device).viewport.dwX, 1u);
    EXPECT_EQ(StateOf(device).viewport.dwHeight, 4u);
    // Setting the same target again keeps one reference.
    ASSERT_EQ(device->SetRenderTarget(other, 0), D3D_OK);
    EXPECT_EQ(RefsOf(other), 2u);

    // The last device reference drops the target and any bound texture.
    IDirectDrawSurface7* tex2 = Texture(4, 4);
    device->SetTexture(1, tex2);
    EXPECT_EQ(RefsOf(tex2), 2u);
    // The device was never in owned, so this is its only release; it must take the target's and
    // texture's references with it.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(RefsOf(other), 1u);
    EXPECT_EQ(RefsOf(tex2), 1u);
}

TEST_F(DeviceState, SetTextureAndSetRenderTargetRefuseSurfacesTheyCannotUse) {
    IDirect3DDevice7* device = Device(Target(8, 8));
    IDirectDrawSurface7* plain = Surface(4, 4, FmtXrgb(), DDSCAPS_OFFSCREENPLAIN);
    EXPECT_EQ(device->SetTexture(0, plain), DDERR_INVALIDPARAMS);
    // Stage 4 is refused even for a proper texture.
    EXPECT_EQ(device->SetTexture(4, Texture(4, 4)), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetRenderTarget(plain, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetRenderTarget(nullptr, 0), DDERR_INVALIDPARAMS);
    DDPIXELFORMAT rgb24 = Rgb(24, 0, 0xFF0000, 0xFF00, 0xFF);
    // DirectDraw creates 24-bit RGB surfaces, but the device refuses them as targets and textures
    // with DDERR_INVALIDPIXELFORMAT rather than DDERR_INVALIDPARAMS.
    EXPECT_EQ(device->SetRenderTarget(Surface(4, 4, rgb24, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE), 0),
              DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(device->SetTexture(0, Surface(4, 4, rgb24, DDSCAPS_TEXTURE)), DDERR_INVALIDPIXELFORMAT);
    // A render-target texture is both.
    IDirectDrawSurface7* both = Surface(8, 8, FmtArgb(), DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE);
    // A surface with both TEXTURE and 3DDEVICE caps is accepted as target and texture of the same
    // device at once.
    EXPECT_EQ(device->SetRenderTarget(both, 0), D3D_OK);
    EXPECT_EQ(device->SetTexture(0, both), D3D_OK);
    EXPECT_EQ(StateOf(device).textures[0], both);
}

TEST_F(DeviceState, ScenesNestOnceAndDrawsOutsideAreDrawnAndCounted) {
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = Canvas(4, 4, &target);
    // Canvas has already begun a scene, so this nested BeginScene is refused and the scene stays
    // open.
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    d3d_testing::ClearJournal();
    EXPECT_EQ(Draw(device, D3DPT_TRIANGLELIST, kColorFvf, ColorQuad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF)), D3D_OK);
    // A draw between scenes still reaches the target: the white quad leaves pixel 0 at 0xFFFFFF,
    // with the top byte of the XRGB pixel 0.
    EXPECT_EQ(Pixels(target)[0], 0xFFFFFFu);
    // The draw is counted as outside a scene, and its journal entry is flagged; the ClearJournal
    // above makes it entry 0.
    EXPECT_EQ(d3d_testing::GetCounters().drawsOutsideScene, 1);
    ASSERT_EQ(d3d_testing::Journal().size(), 1u);
    EXPECT_EQ(d3d_testing::Journal()[0].outsideScene, 1);
    device->BeginScene();
    Draw(device, D3DPT_TRIANGLELIST, kColorFvf, ColorQuad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF));
    // A draw inside the scene leaves the counter at 1 and its entry unflagged.
    EXPECT_EQ(d3d_testing::GetCounters().drawsOutsideScene, 1);
    EXPECT_EQ(d3d_testing::Journal().back().outsideScene, 0);
    // The fault arms only the next BeginScene; EndScene closes the open scene first, so the
    // refusal comes from the fault and not from nesting.
    testing::InjectFault("BeginScene", 1);
    device->EndScene();
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_BEGIN_FAILED);
    // A failed BeginScene leaves the device outside any scene.
    EXPECT_EQ(StateOf(device).inScene, 0);
}

TEST_F(DeviceState, ViewportMustLieInsideTheTargetAndARefusalKeepsTheOldOne) {
    IDirect3DDevice7* device = Device(Target(64, 32));
    // 10 + 54 = 64 ends on the target's right edge and is accepted, but 10 + 55 = 65 is refused;
    // zero width or height is refused; an X of 0xFFFFFFFF is refused even though X + 2 wraps to 1
    // in 32 bits; a depth range inside 0 to 1 is accepted.
    struct Case {
        D3DVIEWPORT7 vp;
        HRESULT expected;
    } cases[] = {
        {{0, 0, 64, 32, 0, 1}, D3D_OK},
        {{10, 5, 54, 27, 0, 1}, D3D_OK},
        {{10, 5, 55, 27, 0, 1}, DDERR_INVALIDPARAMS},
        {{0, 0, 0, 32, 0, 1}, DDERR_INVALIDPARAMS},
        {{0, 0, 64, 0, 0, 1}, DDERR_INVALIDPARAMS},
        {{0xFFFFFFFFu, 0, 2, 2, 0, 1}, DDERR_INVALIDPARAMS},
        {{3, 4, 5, 6, 0.25f, 0.5f}, D3D_OK},
    };
    for (Case c : cases) {
        // Captured before each call so a refused case can be checked against it: a refusal keeps
        // the previous viewport.
        D3DVIEWPORT7 before = StateOf(device).viewport;
        EXPECT_EQ(device->SetViewport(&c.vp), c.expected) << c.vp.dwX << " " << c.vp.dwWidth;
        const D3DVIEWPORT7& now = StateOf(device).viewport;
        const D3DVIEWPORT7& want = c.expected == D3D_OK ? c.vp : before;
        EXPECT_EQ(now.dwX, want.dwX);
        EXPECT_EQ(now.dwWidth, want.dwWidth);
        EXPECT_EQ(now.dvMinZ, want.dvMinZ);
    }
    // The fault refuses a valid viewport once with DDERR_INVALIDPARAMS; the identical call after
    // it succeeds.
    testing::InjectFault("SetViewport", 1);
    D3DVIEWPORT7 vp = {0, 0, 8, 8, 0, 1};
    EXPECT_EQ(device->SetViewport(&vp), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetViewport(&vp), D3D_OK);
}

TEST_F(DeviceState, JournalListsCallsAndStatesInOrderWithRefusals) {
    IDirectDrawSurface7* target = Target(8, 8);
    IDirectDrawSurface7* tex = Texture(4, 4);
    // Cleared after the surfaces are made, so the journal starts at CreateDevice and lists no
    // surface creation.
    d3d_testing::ClearJournal();
    IDirect3DDevice7* device = Device(target);
    D3DVIEWPORT7 vp = {0, 0, 8, 8, 0, 1};
    D3DMATRIX m = {};
    device->SetViewport(&vp);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device->SetTexture(0, tex);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &m);
    device->BeginScene();
    // The nested BeginScene is still journaled, with its refusal result after the arrow.
    device->BeginScene();
    std::vector<TexVertex> quad = TexQuad(0, 0, 4, 4, 0, 0, 1, 1);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, kTexFvf, quad.data(), 6, 0);
    WORD idx[3] = {0, 1, 2};
    device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, kTexFvf, quad.data(), 6, idx, 3, 0);
    device->SetTexture(0, nullptr);
    device->EndScene();
    POINT p = {1, 1};
    RECT r = {0, 0, 2, 3};
    device->Load(tex, &p, tex, &r, 0);
    // Each line names the call and its numeric arguments, with surfaces shown as "surface" or
    // "null".
    std::vector<std::string> expected = {
        "CreateDevice surface",
        "SetViewport 0 0 8 8",
        "SetRenderState 22 1",
        "SetTextureStageState 0 12 3",
        "SetTexture 0 surface",
        "SetTransform 2",
        "BeginScene",
        "BeginScene -> 0x887602da",
        "DrawPrimitive 4 0x144 6",
        "DrawIndexedPrimitive 5 0x144 6 3",
        "SetTexture 0 null",
        "EndScene",
        "Load 1 1 0 0 2 3",
    };
    EXPECT_EQ(d3d_testing::JournalLines(), expected);
    const auto& j = d3d_testing::Journal();
    // Entry 4 is the SetTexture call and entry 12 the Load, whose source and destination are both
    // tex.
    EXPECT_EQ(j[4].object, tex);
    EXPECT_EQ(j[12].object, tex);
    EXPECT_EQ(j[12].object2, tex);
    // Entries carry the device's nonzero id, starting with CreateDevice itself.
    EXPECT_EQ(j[1].device, j[0].device);
    EXPECT_GT(j[0].device, 0u);
    // CountCalls includes refused calls, so both BeginScene attempts count.
    EXPECT_EQ(d3d_testing::CountCalls(Call::BeginScene), 2);
    EXPECT_EQ(d3d_testing::CountCalls(Call::SetRenderState), 1);

    // A full journal counts what it drops; a disabled one records nothing.
    d3d_testing::ClearJournal();
    // With room for two entries, five calls keep the first two and count the other three as
    // dropped; entry 1 holding value 1 shows the oldest entries are the ones kept.
    d3d_testing::SetJournalCapacity(2);
    for (int i = 0; i < 5; ++i) device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, static_cast<DWORD>(i));
    EXPECT_EQ(d3d_testing::Journal().size(), 2u);
    EXPECT_EQ(d3d_testing::DroppedJournalEntries(), 3u);
    EXPECT_EQ(d3d_testing::Journal()[1].args[1], 1u);
    d3d_testing::ClearJournal();
    // Disabling only stops recording; the state is still stored.
    d3d_testing::SetJournalEnabled(false);
    device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 0);
    EXPECT_TRUE(d3d_testing::Journal().empty());
    EXPECT_EQ(StateOf(device).renderStates[D3DRENDERSTATE_DITHERENABLE], 0u);
}

TEST_F(DeviceState, InjectedFaultsRefuseTheNamedCallOnlyAndChangeNothing) {
    IDirect3DDevice7* device = Device(Target(8, 8));
    IDirectDrawSurface7* tex = Texture(4, 4);
    D3DMATRIX m = {};
    m._11 = 7;
    D3DLIGHT7 light = {};
    D3DMATERIAL7 material = {};
    material.dvPower = 9;
    struct Case {
        const char* fault;
        HRESULT expected;
        // Each case pairs the call made under the fault with a check that its field kept the
        // device default.
        HRESULT (*call)(IDirect3DDevice7*, IDirectDrawSurface7*, D3DMATRIX*, D3DLIGHT7*, D3DMATERIAL7*);
        bool (*unchanged)(const d3d_testing::DeviceState&);
    } cases[] = {
        {"SetRenderState:22", DDERR_INVALIDPARAMS,
         [](IDirect3DDevice7* d, IDirectDrawSurface7*, D3DMATRIX*, D3DLIGHT7*, D3DMATERIAL7*) {
             // The ":22" suffix limits the fault to render state 22, the number CULLMODE is
             // journaled under above.
             return d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
         },
         [](const d3d_testing::DeviceState& s) { return s.renderStates[D3DRENDERSTATE_CULLMODE] == D3DCULL_CCW; }},
        {"SetRenderState", DDERR_INVALIDPARAMS,
         [](IDirect3DDevice7* d, IDirectDrawSurface7*, D3DMATRIX*, D3DLIGHT7*, D3DMATERIAL7*) {
             // Without a suffix, the fault refuses any render state; ZFUNC's default is LESSEQUAL.
             return d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
         },
         [](const d3d_testing::DeviceState& s) { return s.renderStates[D3DRENDERSTATE_ZFUNC] == D3DCMP_LESSEQUAL; }},
        {"SetTextureStageState:12", DDERR_INVALIDPARAMS,
         [](IDirect3DDevice7* d, IDirectDrawSurface7*, D3DMATRIX*, D3DLIGHT7*, D3DMATERIAL7*) {
             // Stage-state faults take the same suffix form, with the stage state's number.
             return d->SetTextureStageState(1, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
         },
         [](const d3d_testing::DeviceState& s) { return s.stageStates[1][D3DTSS_ADDRESS] == D3DTADDRESS_WRAP; }},
        {"SetTexture", DDERR_GENERIC,
         [](IDirect3DDevice7* d, IDirectDrawSurface7* t, D3DMATRIX*, D3DLIGHT7*, D3DMATERIAL7*) {
             // Faults on calls other than the state setters refuse with DDERR_GENERIC.
             return d->SetTexture(0, t);
         },
         [](const d3d_testing::DeviceState& s) { return s.textures[0] == nullptr; }},
        {"SetTransform", DDERR_GENERIC,
         [](IDirect3DDevice7* d, IDirectDrawSurface7*, D3DMATRIX* m, D3DLIGHT7*, D3DMATERIAL7*) {
             return d->SetTransform(D3DTRANSFORMSTATE_WORLD, m);
         },
         [](const d3d_testing::DeviceState& s) { return s.transforms[0]._11 == 1.0f; }},
        {"SetLight", DDERR_GENERIC,
         [](IDirect3DDevice7* d, IDirectDrawSurface7*, D3DMATRIX*, D3DLIGHT7* l, D3DMATERIAL7*) {
             // The range is set to 3 first, so a stored range still at 0 shows the refused light
             // was not kept.
             l->dvRange = 3;
             return d->SetLight(0, l);
         },
         [](const d3d_testing::DeviceState& s) { return s.lights[0].dvRange == 0.0f; }},
        {"LightEnable", DDERR_GENERIC,
         [](IDirect3DDevice7* d, IDirectDrawSurface7*, D3DMATRIX*, D3DLIGHT7*, D3DMATERIAL7*) {
             return d->LightEnable(0, TRUE);
         },
         [](const d3d_testing::DeviceState& s) { return s.lightEnabled[0] == FALSE; }},
        {"SetMaterial", DDERR_GENERIC,
         [](IDirect3DDevice7* d, IDirectDrawSurface7*, D3DMATRIX*, D3DLIGHT7*, D3DMATERIAL7* mat) {
             return d->SetMaterial(mat);
         },
         [](const d3d_testing::DeviceState& s) { return s.material.dvPower == 0.0f; }},
        {"SetRenderTarget", DDERR_GENERIC,
         [](IDirect3DDevice7* d, IDirectDrawSurface7*, D3DMATRIX*, D3DLIGHT7*, D3DMATERIAL7*) {
             IDirectDrawSurface7* before = d3d_testing::StateOf(d).target;
             // The current target is passed again, so state cannot change either way; this case
             // checks only the result and the journal.
             return d->SetRenderTarget(before, 0);
         },
         [](const d3d_testing::DeviceState&) { return true; }},
    };
    // Cases run in order on one device. Each retry succeeds and changes its own field, but every
    // later case checks a different field, so earlier successes do not upset later checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        testing::InjectFault(c.fault, 1);
        d3d_testing::ClearJournal();
        EXPECT_EQ(c.call(device, tex, &m, &light, &material), c.expected);
        EXPECT_TRUE(c.unchanged(StateOf(device)));
        // A refused call still makes exactly one journal entry, carrying the injected result.
        ASSERT_EQ(d3d_testing::Journal().size(), 1u);
        EXPECT_EQ(d3d_testing::Journal()[0].result, c.expected);
        // The fault is used up: the same call now succeeds.
        EXPECT_EQ(c.call(device, tex, &m, &light, &material), D3D_OK);
    }
    // A per-type fault leaves other types alone.
    testing::InjectFault("SetRenderState:22", 1);
    // SHADEMODE is a different render state, so it passes, and the CULLMODE-only fault stays
    // pending with its count of 1.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT), D3D_OK);
    EXPECT_EQ(testing::PendingFaults("SetRenderState:22"), 1);
    // Removes the still-pending fault so it cannot refuse a later call in this test or in
    // TearDown.
    testing::ClearFaults();
}

TEST_F(DeviceState, DrawsCheckFormatTypeAndIndicesBeforeDrawingAnything) {
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = Canvas(4, 4, &target);
    // The quad spans -0.5 to 3.5, covering every pixel of the 4x4 canvas.
    std::vector<ColorVertex> quad = ColorQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
    struct Case {
        const char* what;
        DWORD type, fvf;
        bool nullVertices;
        DWORD count;
        HRESULT expected;
    } cases[] = {
        {"untransformed position", D3DPT_TRIANGLELIST, 0x42, false, 6, D3DERR_INVALIDVERTEXFORMAT},
        {"normal bit", D3DPT_TRIANGLELIST, kColorFvf | 0x10, false, 6, D3DERR_INVALIDVERTEXFORMAT},
        {"texture coordinate size", D3DPT_TRIANGLELIST, kColorFvf | 0x10000, false, 6, D3DERR_INVALIDVERTEXFORMAT},
        {"point list", 1, kColorFvf, false, 6, D3DERR_INVALIDPRIMITIVETYPE},
        {"triangle fan", 6, kColorFvf, false, 6, D3DERR_INVALIDPRIMITIVETYPE},
        {"no vertices", D3DPT_TRIANGLELIST, kColorFvf, true, 6, DDERR_INVALIDPARAMS},
        {"count 0", D3DPT_TRIANGLELIST, kColorFvf, true, 0, D3D_OK},
    };
    // Each case is refused before any pixel is written, except the last: a zero count is accepted
    // even with null vertices.
    for (const Case& c : cases) {
        EXPECT_EQ(device->DrawPrimitive(c.type, c.fvf, c.nullVertices ? nullptr : quad.data(), c.count, 0), c.expected)
            << c.what;
    }
    // Index 6 is one past the last of six vertices (valid 0 to 5), so the whole draw is refused.
    WORD bad[6] = {0, 1, 2, 3, 4, 6};
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kColorFvf, quad.data(), 6, bad, 6, 0),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kColorFvf, quad.data(), 6, nullptr, 3, 0),
              DDERR_INVALIDPARAMS);
    // An injected fault refuses an otherwise valid draw with DDERR_GENERIC.
    testing::InjectFault("DrawPrimitive", 1);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kColorFvf, quad.data(), 6, 0), DDERR_GENERIC);
    testing::InjectFault("DrawIndexedPrimitive", 1);
    WORD good[6] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kColorFvf, quad.data(), 6, good, 6, 0), DDERR_GENERIC);
    // Nothing of the above reached the target.
    EXPECT_EQ(Coverage(target), std::vector<std::string>(4, "...."));
    // With no fault pending, the same indexed draw now fills all 16 pixels.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kColorFvf, quad.data(), 6, good, 6, 0), D3D_OK);
    EXPECT_EQ(Coverage(target), std::vector<std::string>(4, "####"));
}

TEST_F(DeviceState, DrawsIntoLostLockedOrOnScreenTargets) {
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = Canvas(4, 4, &target);
    std::vector<ColorVertex> quad = ColorQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    // A locked target refuses draws with DDERR_SURFACEBUSY; it is unlocked before the loss below.
    ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kColorFvf, quad.data(), 6, 0), DDERR_SURFACEBUSY);
    target->Unlock(nullptr);
    // Once video-memory surfaces are lost, draws return DDERR_SURFACELOST until the target is
    // restored.
    ddraw_testing::LoseVideoMemorySurfaces();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kColorFvf, quad.data(), 6, 0), DDERR_SURFACELOST);
    target->Restore();
    // The restored target is cleared again before the draw.
    Fill(target, 0);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kColorFvf, quad.data(), 6, 0), D3D_OK);

    // The primary in window mode: what is drawn shows at the next blank.
    static int presents;
    presents = 0;
    SetPresentHook([] { ++presents; });
    // Sets window mode with no window handle before the primary is created.
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC2 pd = {};
    pd.dwSize = 124;
    pd.dwFlags = DDSD_CAPS;
    pd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
    IDirectDrawSurface7* primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&pd, &primary, nullptr), DD_OK);
    // Handed to owned after creation, so TearDown releases it.
    Own(primary);
    ASSERT_EQ(device->SetRenderTarget(primary, 0), D3D_OK);
    // Nothing has been drawn to the primary yet, so showing the display presents nothing.
    ShowDirtyDisplay();
    EXPECT_EQ(presents, 0);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kColorFvf, quad.data(), 6, 0), D3D_OK);
    ShowDirtyDisplay();
    // The draw marked the primary dirty, so the next show presents exactly once.
    EXPECT_EQ(presents, 1);
    // Masked to the low 24 bits, so only the colour bytes are compared.
    EXPECT_EQ(Pixels(primary)[0] & 0xFFFFFFu, 0xFFFFFFu);
    // Clears the hook, since it refers to this test's counter.
    SetPresentHook(nullptr);
}

}  // namespace
}  // namespace plat::test
