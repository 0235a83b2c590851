// The Direct3D object reached from DirectDraw, and what each capability
// profile lists: device types, depth formats and texture formats.
#include <gtest/gtest.h>

#include "tests/platform/d3d/d3d_fixture.h"

namespace plat::test {
namespace {

// Collects what the enumeration callbacks are handed. OnDevice and OnFormat reach it through the
// void* context, so one record can serve device, depth and texture listings.
struct Listed {
    std::vector<D3DDEVICEDESC7> devices;
    std::vector<DDPIXELFORMAT> formats;
    // The default of -1 matches no index, so the listing runs to its end. With 1, the second entry
    // is stored and then the callback cancels.
    int cancelAfter = -1;  // answer CANCEL to this entry (0-based)
};

// Copies each device descriptor into the record and checks that both strings are present. It
// cancels once the entry just stored has the index cancelAfter. The entry that triggers the cancel
// is still kept, so cancelAfter = 1 leaves two devices.
HRESULT OnDevice(char* description, char* name, D3DDEVICEDESC7* desc, void* context) {
    auto* l = static_cast<Listed*>(context);
    EXPECT_NE(description, nullptr);
    EXPECT_NE(name, nullptr);
    l->devices.push_back(*desc);
    // The index is taken after push_back, so size() - 1 is the position of the entry just added.
    return static_cast<int>(l->devices.size()) - 1 == l->cancelAfter ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

// Same rule as OnDevice, for pixel formats. It serves both EnumZBufferFormats and
// EnumTextureFormats.
HRESULT OnFormat(DDPIXELFORMAT* format, void* context) {
    auto* l = static_cast<Listed*>(context);
    l->formats.push_back(*format);
    return static_cast<int>(l->formats.size()) - 1 == l->cancelAfter ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

using Direct3DObject = Direct3DTest;

// Profile() here returns "none" in place of the base fixture's answer.
class Refused : public Direct3DTest {
    const char* Profile() override { return "none"; }
};

TEST_F(Refused, DirectDrawRefusesDirect3DUnderNoneAndUnknownProfiles) {
    // Each name is tried from a reset state, with only the profile set. Both "none" and names that
    // are not profiles must refuse the interface.
    for (const char* name : {"none", "no-such-profile", "custom-ish"}) {
        testing::ResetTestControls();
        testing::SetConfigString("d3d.profile", name);
        // A non-null sentinel, so the check below proves that a refusal writes nullptr into the
        // out pointer.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(dd->QueryInterface(IID_IDirect3D7, &out), E_NOINTERFACE) << name;
        EXPECT_EQ(out, nullptr) << name;
    }
    // No refused query may leave a Direct3D object alive.
    EXPECT_EQ(d3d_testing::GetCounters().liveObjects, 0);
}

TEST_F(Refused, AnUnsetProfileOffersTheHalDevice) {
    EXPECT_STREQ(d3d_testing::DefaultProfileName(), "hal");
    // After the reset no profile name is set, so the query below uses the default "hal" and
    // succeeds, even though this fixture's Profile() is "none".
    testing::ResetTestControls();
    IDirect3D7* object = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&object)), S_OK);
    Listed listed;
    EXPECT_EQ(object->EnumDevices(OnDevice, &listed), D3D_OK);
    ASSERT_EQ(listed.devices.size(), 1u);
    EXPECT_TRUE(listed.devices[0].deviceGUID == IID_IDirect3DHALDevice);
    // Released here so the live count can drop back to 0.
    object->Release();
    EXPECT_EQ(d3d_testing::GetCounters().liveObjects, 0);
}

TEST_F(Direct3DObject, QueryInterfaceFaultRefusesOnceAndTheObjectHoldsDirectDraw) {
    // A count of 1 makes only the next QueryInterface for Direct3D7 fail. The retry right after it
    // succeeds.
    testing::InjectFault("QueryInterface:Direct3D7", 1);
    IDirect3D7* second = nullptr;
    EXPECT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&second)), E_NOINTERFACE);
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&second)), S_OK);
    // Two live objects: the fixture's d3d and second.
    EXPECT_EQ(d3d_testing::GetCounters().liveObjects, 2);
    // The DirectDraw object stays alive while a Direct3D object from it does.
    dd->Release();
    // Cleared so the released pointer is not used again.
    dd = nullptr;
    // One DirectDraw object is still counted because the Direct3D objects made from it are alive.
    EXPECT_EQ(ddraw_testing::GetCounters().liveObjects, 1);
    second->Release();
    d3d->Release();
    d3d = nullptr;
    // The DirectDraw count reaches 0 only once every Direct3D object from it is released.
    EXPECT_EQ(ddraw_testing::GetCounters().liveObjects, 0);
}

// For each built-in profile, the test checks four things: the order of the device list, the caps
// of the last device listed, the HAL depth formats, and how many alpha texture formats a device of
// the last listed type offers.
TEST_F(Direct3DObject, EachBuiltInProfileListsItsDevicesAndDepthFormats) {
    const GUID hal = IID_IDirect3DHALDevice, tnl = IID_IDirect3DTnLHalDevice, rgb = IID_IDirect3DRGBDevice;
    struct Case {
        const char* profile;
        std::vector<GUID> devices;
        DWORD renderDepths;  // of the last device listed
        DWORD squareOnly;
        DWORD minSide, maxSide;
        std::vector<DWORD> depthBits;  // bit depth of each depth format
        std::vector<DWORD> depthFlags;
        int alphaFormats;  // texture formats with alpha bits
    } cases[] = {
        {"hal", {hal}, DDBD_16 | DDBD_32, 0, 1, 2048, {16}, {DDPF_ZBUFFER}, 3},
        {"tnl-first", {rgb, tnl, hal}, DDBD_16 | DDBD_32, 0, 1, 2048, {16}, {DDPF_ZBUFFER}, 3},
        {"tnl-last", {rgb, hal, tnl}, DDBD_16 | DDBD_32, 0, 1, 2048, {16}, {DDPF_ZBUFFER}, 3},
        {"hal16", {hal}, DDBD_16, 0, 1, 2048, {16}, {DDPF_ZBUFFER}, 3},
        {"noz16",
         {hal},
         DDBD_16 | DDBD_32,
         0,
         1,
         2048,
         {24, 16, 32},
         {DDPF_ZBUFFER, DDPF_ZBUFFER | DDPF_STENCILBUFFER, DDPF_ZBUFFER},
         3},
        {"square", {hal}, DDBD_16 | DDBD_32, D3DPTEXTURECAPS_SQUAREONLY, 1, 2048, {16}, {DDPF_ZBUFFER}, 3},
        {"zerolimits", {hal}, DDBD_16 | DDBD_32, 0, 0, 0, {16}, {DDPF_ZBUFFER}, 3},
        {"noalpha", {hal}, DDBD_16 | DDBD_32, 0, 1, 2048, {16}, {DDPF_ZBUFFER}, 0},
    };
    // The cases run one after another on the same fixture objects. Each one sets its profile
    // before taking a new Direct3D object, and the profile set is what that object lists.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        testing::SetConfigString("d3d.profile", c.profile);
        IDirect3D7* object = nullptr;
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&object)), S_OK);
        Listed devices;
        EXPECT_EQ(object->EnumDevices(OnDevice, &devices), D3D_OK);
        // Asserted, so the indexing and back() below never run on a list of the wrong size.
        ASSERT_EQ(devices.devices.size(), c.devices.size());
        for (size_t i = 0; i < c.devices.size(); ++i) EXPECT_TRUE(devices.devices[i].deviceGUID == c.devices[i]) << i;
        // Only the last device's caps are compared. That is hal for "tnl-first" and tnl for
        // "tnl-last".
        const D3DDEVICEDESC7& last = devices.devices.back();
        EXPECT_EQ(last.dwDeviceRenderBitDepth, c.renderDepths);
        // Masked to the one bit, so other texture caps do not matter. Only "square" expects it
        // set.
        EXPECT_EQ(last.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY, c.squareOnly);
        // Every profile in the table must report power-of-two textures.
        EXPECT_TRUE(last.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_POW2);
        // "zerolimits" expects 0 for both the minimum and maximum sides. Every other profile
        // expects 1 and 2048.
        EXPECT_EQ(last.dwMinTextureWidth, c.minSide);
        EXPECT_EQ(last.dwMinTextureHeight, c.minSide);
        EXPECT_EQ(last.dwMaxTextureWidth, c.maxSide);
        EXPECT_EQ(last.dwMaxTextureHeight, c.maxSide);

        Listed depth;
        // Depth formats are always asked for the HAL device, which every profile in the table
        // lists.
        EXPECT_EQ(object->EnumZBufferFormats(IID_IDirect3DHALDevice, OnFormat, &depth), D3D_OK);
        ASSERT_EQ(depth.formats.size(), c.depthBits.size());
        for (size_t i = 0; i < c.depthBits.size(); ++i) {
            EXPECT_EQ(depth.formats[i].dwZBufferBitDepth, c.depthBits[i]) << i;
            EXPECT_EQ(depth.formats[i].dwFlags, c.depthFlags[i]) << i;
            // No depth format in any profile is a FourCC format.
            EXPECT_EQ(depth.formats[i].dwFourCC, 0u);
        }
        // The 0xFFFF mask is checked only for the single 16-bit depth format. "noz16" lists 24, 16
        // and 32 bits instead.
        if (c.depthBits == std::vector<DWORD>{16}) { EXPECT_EQ(depth.formats[0].dwZBitMask, 0xFFFFu); }

        // A 16-bit 565 target, which every profile's DDBD_16 render depth accepts.
        IDirectDrawSurface7* target = Target(8, 8, Fmt565());
        IDirect3DDevice7* device = nullptr;
        // The device type is the last one the profile lists, so it matches the caps checked above.
        ASSERT_EQ(object->CreateDevice(c.devices.back(), target, &device), D3D_OK);
        Listed textures;
        EXPECT_EQ(device->EnumTextureFormats(OnFormat, &textures), D3D_OK);
        int alpha = 0;
        // Counts formats that are RGB and carry alpha bits: three in most profiles, none under
        // "noalpha".
        for (const DDPIXELFORMAT& f : textures.formats)
            if ((f.dwFlags & DDPF_RGB) && (f.dwFlags & DDPF_ALPHAPIXELS)) ++alpha;
        EXPECT_EQ(alpha, c.alphaFormats);
        // The device is released before the object it came from, on every pass.
        device->Release();
        object->Release();
    }
}

// Under the fixture's default profile, the device lists ten texture formats. The first six are RGB
// and are compared field by field.
TEST_F(Direct3DObject, HalTextureFormatsAreTheSixRgbFormatsThenFormatsToSkip) {
    IDirectDrawSurface7* target = Target(8, 8);
    IDirect3DDevice7* device = Device(target);
    Listed l;
    ASSERT_EQ(device->EnumTextureFormats(OnFormat, &l), D3D_OK);
    struct Expect {
        DWORD bits, a, r, g, b;
    } rgb[] = {{16, 0, 0xF800, 0x07E0, 0x001F},      {16, 0, 0x7C00, 0x03E0, 0x001F},
               {16, 0xF000, 0x0F00, 0x00F0, 0x000F}, {16, 0x8000, 0x7C00, 0x03E0, 0x001F},
               {32, 0, 0xFF0000, 0xFF00, 0xFF},      {32, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF}};
    ASSERT_EQ(l.formats.size(), 10u);
    for (size_t i = 0; i < 6; ++i) {
        const DDPIXELFORMAT& f = l.formats[i];
        // 32 is the size of DDPIXELFORMAT.
        EXPECT_EQ(f.dwSize, 32u);
        // DDPF_ALPHAPIXELS appears exactly when the expected alpha mask is non-zero: entries 2, 3
        // and 5.
        EXPECT_EQ(f.dwFlags, DDPF_RGB | (rgb[i].a != 0 ? DDPF_ALPHAPIXELS : 0)) << i;
        EXPECT_EQ(f.dwRGBBitCount, rgb[i].bits) << i;
        EXPECT_EQ(f.dwRGBAlphaBitMask, rgb[i].a) << i;
        EXPECT_EQ(f.dwRBitMask, rgb[i].r) << i;
        EXPECT_EQ(f.dwGBitMask, rgb[i].g) << i;
        EXPECT_EQ(f.dwBBitMask, rgb[i].b) << i;
    }
    // FourCC, luminance, alpha-only and bump formats follow.
    EXPECT_NE(l.formats[6].dwFourCC, 0u);
    EXPECT_TRUE(l.formats[7].dwFlags & DDPF_LUMINANCE);
    EXPECT_EQ(l.formats[8].dwFlags, DDPF_ALPHA);
    EXPECT_TRUE(l.formats[9].dwFlags & DDPF_BUMPDUDV);
}

TEST_F(Direct3DObject, ListingsStopWhenTheCallbackCancels) {
    testing::SetConfigString("d3d.profile", "tnl-first");
    IDirect3D7* object = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&object)), S_OK);
    Listed devices;
    // Of the three "tnl-first" devices, the callback cancels after storing the second. A cancelled
    // listing still returns D3D_OK.
    devices.cancelAfter = 1;
    EXPECT_EQ(object->EnumDevices(OnDevice, &devices), D3D_OK);
    EXPECT_EQ(devices.devices.size(), 2u);
    object->Release();

    Listed depth;
    // Only the first of the three "noz16" depth formats is kept.
    depth.cancelAfter = 0;
    testing::SetConfigString("d3d.profile", "noz16");
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_EQ(object->EnumZBufferFormats(IID_IDirect3DHALDevice, OnFormat, &depth), D3D_OK);
    EXPECT_EQ(depth.formats.size(), 1u);
    // A device type the profile does not list has no depth formats.
    EXPECT_EQ(object->EnumZBufferFormats(IID_IDirect3DTnLHalDevice, OnFormat, &depth), DDERR_INVALIDPARAMS);
    object->Release();

    Listed textures;
    // Three of the ten texture formats are stored before the cancel.
    textures.cancelAfter = 2;
    IDirect3DDevice7* device = Device(Target(4, 4));
    EXPECT_EQ(device->EnumTextureFormats(OnFormat, &textures), D3D_OK);
    EXPECT_EQ(textures.formats.size(), 3u);
}

TEST_F(Direct3DObject, CustomProfileIsWhatIsListedUntilReset) {
    d3d_testing::CapabilityProfile p = {};
    // The edits below start from p as filled by the "hal" lookup. "custom" is not a built-in name,
    // so its lookup returns false.
    ASSERT_TRUE(d3d_testing::GetBuiltInProfile("hal", &p));
    EXPECT_FALSE(d3d_testing::GetBuiltInProfile("custom", &p));
    // The width and height differ, so the height read back tells which profile the listing came
    // from.
    p.devices[0].desc.dwMaxTextureWidth = 2048;
    p.devices[0].desc.dwMaxTextureHeight = 1024;
    // A single 555 format, recognised below by its red mask 0x7C00.
    p.textureFormatCount = 1;
    p.textureFormats[0] = Fmt555();
    // The listing below is expected to return exactly kMaxProfileDepthFormats entries.
    p.depthFormatCount = 99;  // cut to what the record holds
    d3d_testing::SetCustomProfile(p);
    testing::SetConfigString("d3d.profile", "custom");
    IDirect3D7* object = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&object)), S_OK);
    Listed devices, depth;
    // The return values of these listings are not checked. Only what the callbacks stored is.
    object->EnumDevices(OnDevice, &devices);
    ASSERT_EQ(devices.devices.size(), 1u);
    EXPECT_EQ(devices.devices[0].dwMaxTextureHeight, 1024u);
    object->EnumZBufferFormats(IID_IDirect3DHALDevice, OnFormat, &depth);
    EXPECT_EQ(depth.formats.size(), static_cast<size_t>(d3d_testing::kMaxProfileDepthFormats));
    IDirectDrawSurface7* target = Target(4, 4);
    IDirect3DDevice7* device = nullptr;
    ASSERT_EQ(object->CreateDevice(IID_IDirect3DHALDevice, target, &device), D3D_OK);
    Listed textures;
    device->EnumTextureFormats(OnFormat, &textures);
    ASSERT_EQ(textures.formats.size(), 1u);
    EXPECT_EQ(textures.formats[0].dwRBitMask, 0x7C00u);
    device->Release();
    object->Release();

    // The reset puts "custom" back to the lists of "hal".
    testing::ResetTestControls();
    testing::SetConfigString("d3d.profile", "custom");
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&object)), S_OK);
    // The record is reused, so its earlier device must be cleared before the count is checked.
    devices.devices.clear();
    object->EnumDevices(OnDevice, &devices);
    ASSERT_EQ(devices.devices.size(), 1u);
    // 2048 is the "hal" height, not the 1024 set in the custom profile.
    EXPECT_EQ(devices.devices[0].dwMaxTextureHeight, 2048u);
    object->Release();
}

// Each fault fires once. The listing must then fail, never call the callback, and leave exactly
// one journal entry carrying the same failing result.
TEST_F(Direct3DObject, InjectedEnumerationFaultsListNothing) {
    IDirect3DDevice7* device = Device(Target(4, 4));
    struct Case {
        const char* fault;
        d3d_testing::Call call;
    } cases[] = {{"EnumDevices", d3d_testing::Call::EnumDevices},
                 {"EnumZBufferFormats", d3d_testing::Call::EnumZBufferFormats},
                 {"EnumTextureFormats", d3d_testing::Call::EnumTextureFormats}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        testing::InjectFault(c.fault, 1);
        // Cleared, so the single expected entry is the listing call itself.
        d3d_testing::ClearJournal();
        Listed l;
        HRESULT hr = c.call == d3d_testing::Call::EnumDevices ? d3d->EnumDevices(OnDevice, &l)
                     : c.call == d3d_testing::Call::EnumZBufferFormats
                         ? d3d->EnumZBufferFormats(IID_IDirect3DHALDevice, OnFormat, &l)
                         : device->EnumTextureFormats(OnFormat, &l);
        EXPECT_NE(hr, D3D_OK);
        EXPECT_TRUE(l.devices.empty() && l.formats.empty());
        ASSERT_EQ(d3d_testing::Journal().size(), 1u);
        EXPECT_EQ(d3d_testing::Journal()[0].result, hr);
    }
}

TEST_F(Direct3DObject, CreateDeviceNeedsAListedTypeAndARenderableTarget) {
    // A 16-bit depth format. Its surface below has 3DDEVICE caps but a depth pixel format, so
    // CreateDevice must refuse it.
    DDPIXELFORMAT z = {};
    z.dwSize = sizeof(z);
    z.dwFlags = DDPF_ZBUFFER;
    z.dwZBufferBitDepth = 16;
    z.dwZBitMask = 0xFFFF;
    struct Case {
        const char* what;
        IDirectDrawSurface7* target;
        GUID type;
        HRESULT expected;
    } cases[] = {
        {"32-bit target", Target(4, 4), IID_IDirect3DHALDevice, D3D_OK},
        {"16-bit target", Target(4, 4, Fmt565()), IID_IDirect3DHALDevice, D3D_OK},
        {"type not listed", Target(4, 4), IID_IDirect3DTnLHalDevice, DDERR_INVALIDPARAMS},
        {"no 3D caps", Surface(4, 4, FmtXrgb(), DDSCAPS_OFFSCREENPLAIN), IID_IDirect3DHALDevice, DDERR_INVALIDCAPS},
        {"depth surface", Surface(4, 4, z, DDSCAPS_ZBUFFER | DDSCAPS_3DDEVICE), IID_IDirect3DHALDevice,
         DDERR_INVALIDPIXELFORMAT},
        {"null target", nullptr, IID_IDirect3DHALDevice, DDERR_INVALIDPARAMS},
    };
    for (const Case& c : cases) {
        // A non-null sentinel, so each refusal is seen to write nullptr.
        IDirect3DDevice7* device = reinterpret_cast<IDirect3DDevice7*>(1);
        EXPECT_EQ(d3d->CreateDevice(c.type, c.target, &device), c.expected) << c.what;
        if (c.expected == D3D_OK)
            Own(device);
        else
            EXPECT_EQ(device, nullptr) << c.what;
    }
    // A 32-bit target under a profile that renders 16 bits only.
    testing::SetConfigString("d3d.profile", "hal16");
    IDirect3D7* only16 = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&only16)), S_OK);
    IDirect3DDevice7* device = nullptr;
    // "hal16" renders DDBD_16 only, so a 32-bit target is refused while the 565 target is
    // accepted.
    EXPECT_EQ(only16->CreateDevice(IID_IDirect3DHALDevice, Target(4, 4), &device), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(only16->CreateDevice(IID_IDirect3DHALDevice, Target(4, 4, Fmt565()), &device), D3D_OK);
    device->Release();
    only16->Release();
    // Injected failure, then a lost target.
    IDirectDrawSurface7* target = Target(4, 4);
    // The injected fault answers DDERR_OUTOFMEMORY once. Losing video memory then makes the same
    // target answer DDERR_SURFACELOST.
    testing::InjectFault("CreateDevice", 1);
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), DDERR_OUTOFMEMORY);
    ddraw_testing::LoseVideoMemorySurfaces();
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), DDERR_SURFACELOST);
    // Two: the devices from the two successful table cases are still held. The refused, failed and
    // released calls left none.
    EXPECT_EQ(d3d_testing::GetCounters().liveDevices, 2);
}

}  // namespace
}  // namespace plat::test
