// The Direct3D object against the adapter tables: format checks, device creation refusals,
// caps, and what a missing adapter gives.
#include "tests/d3d9/d3d9_test_util.h"

namespace {

// The override holds only while the object is created. The tests query the object after the
// override is gone and still see its table.
Com<IDirect3D9> Make(const D3D9Adapter& adapter) {
    D3D9AdapterOverride use(adapter);
    Com<IDirect3D9> d3d;
    *d3d.Out() = Direct3DCreate9(D3D_SDK_VERSION);
    return d3d;
}

// A 16x8 windowed swap chain with one back buffer. Swap effect and depth are chosen per case.
D3DPRESENT_PARAMETERS Windowed(D3DSWAPEFFECT swap, bool autoDepth, D3DFORMAT depth) {
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 16;
    p.BackBufferHeight = 8;
    p.BackBufferCount = 1;
    p.SwapEffect = swap;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = autoDepth;
    p.AutoDepthStencilFormat = depth;
    p.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    return p;
}

}  // namespace

TEST(D3d9Adapter, ObjectIsMadeOnlyForItsSdkVersionAndAnAvailableAdapter) {
    // A version other than D3D_SDK_VERSION is refused.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    D3D9Adapter gone = D3D9DefaultAdapter();
    gone.available = false;
    // An adapter marked unavailable yields no object.
    EXPECT_FALSE(Make(gone));
    EXPECT_TRUE(Make(D3D9DefaultAdapter()));
}

TEST(D3d9Adapter, DisplayModeCarriesTheDesktopFormat) {
    D3D9Adapter adapter = D3D9DefaultAdapter();
    adapter.mode.Format = D3DFMT_R5G6B5;
    D3DDISPLAYMODE mode;
    ASSERT_EQ(Make(adapter)->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    // There is only adapter 0, so adapter 1 is an invalid call.
    EXPECT_EQ(Make(adapter)->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
    adapter.mode.Format = D3DFMT_UNKNOWN;
    // A desktop with no known format makes the mode query fail.
    EXPECT_TRUE(FAILED(Make(adapter)->GetAdapterDisplayMode(0, &mode)));
}

// Overrides stack: leaving the inner one restores the outer one, and leaving both restores the
// default.
TEST(D3d9Adapter, OverridesNestAndComeBack) {
    D3D9Adapter outer = D3D9DefaultAdapter(), inner = D3D9DefaultAdapter();
    outer.mode.Format = D3DFMT_R5G6B5;
    inner.available = false;
    D3DDISPLAYMODE mode;
    {
        D3D9AdapterOverride a(outer);
        {
            D3D9AdapterOverride b(inner);
            // The innermost override has no adapter available, so creation fails.
            EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
        }
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        EXPECT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
        EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
        d3d->Release();
    }
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    // With no override left, the default desktop format X8R8G8B8 is back.
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    d3d->Release();
}

// A HAL that takes only 16-bit back buffers, textures and depth, and a REF that takes the rest.
TEST(D3d9Adapter, FormatChecksFollowTheTables) {
    D3D9Adapter adapter = D3D9DefaultAdapter();
    adapter.hal.backBufferFormats = {D3DFMT_R5G6B5};
    adapter.hal.surfaceFormats = {D3DFMT_R5G6B5};
    // D16 is listed as a texture format although it is a depth format. The case "listed but not
    // drawable as a texture" shows that listing alone is not enough.
    adapter.hal.textureFormats = {D3DFMT_A4R4G4B4, D3DFMT_D16};
    adapter.hal.depthFormats = {D3DFMT_D16};
    Com<IDirect3D9> d3d = Make(adapter);
    struct Case {
        const char* name;
        D3DDEVTYPE type;
        D3DFORMAT display;
        DWORD usage;
        D3DRESOURCETYPE resource;
        D3DFORMAT format;
        HRESULT result;
    };
    const D3DFORMAT x8 = D3DFMT_X8R8G8B8;
    const Case cases[] = {
        {"listed surface", D3DDEVTYPE_HAL, x8, 0, D3DRTYPE_SURFACE, D3DFMT_R5G6B5, D3D_OK},
        {"unlisted surface", D3DDEVTYPE_HAL, x8, 0, D3DRTYPE_SURFACE, x8, D3DERR_NOTAVAILABLE},
        {"the REF's surface", D3DDEVTYPE_REF, x8, 0, D3DRTYPE_SURFACE, x8, D3D_OK},
        {"listed texture", D3DDEVTYPE_HAL, x8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
        {"unlisted texture", D3DDEVTYPE_HAL, x8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {"listed but not drawable as a texture", D3DDEVTYPE_HAL, x8, 0, D3DRTYPE_TEXTURE, D3DFMT_D16,
         D3DERR_NOTAVAILABLE},
        {"listed depth", D3DDEVTYPE_HAL, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
        {"unlisted depth", D3DDEVTYPE_HAL, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X8,
         D3DERR_NOTAVAILABLE},
        {"colour as depth", D3DDEVTYPE_REF, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, x8, D3DERR_NOTAVAILABLE},
        {"display format not listed", D3DDEVTYPE_REF, D3DFMT_A4R4G4B4, 0, D3DRTYPE_SURFACE, x8, D3DERR_NOTAVAILABLE},
        {"no such device type", D3DDEVTYPE_SW, x8, 0, D3DRTYPE_SURFACE, x8, D3DERR_NOTAVAILABLE},
    };
    // Each result is streamed with its case name, so a failure names the row.
    for (const Case& c : cases)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, c.type, c.display, c.usage, c.resource, c.format), c.result) << c.name;

    // Back buffer formats follow the HAL's list, while the REF takes X8R8G8B8.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, x8, D3DFMT_R5G6B5, TRUE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, x8, x8, TRUE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, x8, x8, TRUE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, x8, x8, TRUE), D3DERR_NOTAVAILABLE);
}

// The HAL's texture limit and mirror flag come from the table. The REF reports at least 2048 and
// mirroring.
TEST(D3d9Adapter, CapsCarryTheTextureLimitAndMirroring) {
    D3D9Adapter adapter = D3D9DefaultAdapter();
    adapter.hal.maxTextureSize = 512;
    adapter.hal.mirror = false;
    Com<IDirect3D9> d3d = Make(adapter);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 512u);
    EXPECT_EQ(caps.TextureAddressCaps & D3DPTADDRESSCAPS_MIRROR, 0u);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    EXPECT_NE(caps.TextureAddressCaps & D3DPTADDRESSCAPS_MIRROR, 0u);
}

// Creation follows the table of vertex processing and swap effects, answering refusals with
// the table's result; parameters come back filled in.
TEST(D3d9Adapter, CreateDeviceTakesOnlyListedBehaviourAndSwapEffects) {
    D3D9Adapter adapter = D3D9DefaultAdapter();
    adapter.hal.vertexProcessing = {D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    adapter.hal.swapEffects = {D3DSWAPEFFECT_COPY};
    // The REF refuses every creation with E_FAIL, and the case table expects exactly that code
    // back.
    adapter.ref.createRefusal = E_FAIL;
    adapter.ref.swapEffects = {};
    Com<IDirect3D9> d3d = Make(adapter);
    struct Case {
        D3DDEVTYPE type;
        DWORD behaviour;
        D3DSWAPEFFECT swap;
        bool autoDepth;
        D3DFORMAT depth;
        HRESULT result;
    };
    // Requesting both hardware and software vertex processing together is an invalid call, not a
    // refusal.
    const DWORD hw = D3DCREATE_HARDWARE_VERTEXPROCESSING, sw = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    const Case cases[] = {
        {D3DDEVTYPE_HAL, hw, D3DSWAPEFFECT_DISCARD, true, D3DFMT_D24X8, D3DERR_NOTAVAILABLE},
        {D3DDEVTYPE_HAL, hw, D3DSWAPEFFECT_COPY, true, D3DFMT_D24X8, D3DERR_NOTAVAILABLE},
        {D3DDEVTYPE_HAL, sw, D3DSWAPEFFECT_DISCARD, true, D3DFMT_D24X8, D3DERR_NOTAVAILABLE},
        {D3DDEVTYPE_REF, sw, D3DSWAPEFFECT_COPY, true, D3DFMT_D24X8, E_FAIL},
        {D3DDEVTYPE_HAL, hw | sw, D3DSWAPEFFECT_COPY, true, D3DFMT_D24X8, D3DERR_INVALIDCALL},
        // A depth buffer asked for without a depth format.
        {D3DDEVTYPE_HAL, sw, D3DSWAPEFFECT_COPY, true, D3DFMT_UNKNOWN, D3DERR_INVALIDCALL},
        {D3DDEVTYPE_HAL, sw, D3DSWAPEFFECT_COPY, false, D3DFMT_UNKNOWN, D3D_OK},
        {D3DDEVTYPE_HAL, sw, D3DSWAPEFFECT_COPY, true, D3DFMT_D24X8, D3D_OK},
    };
    for (const Case& c : cases) {
        // Traces the case's values, since the table rows carry no names.
        SCOPED_TRACE(testing::Message() << c.type << " " << c.behaviour << " " << c.swap << " " << c.depth);
        D3DPRESENT_PARAMETERS p = Windowed(c.swap, c.autoDepth, c.depth);
        Com<IDirect3DDevice9> device;
        const HRESULT hr = d3d->CreateDevice(0, c.type, 0, c.behaviour, &p, device.Out());
        // When creation fails because OpenGL is not available, the test is skipped rather than
        // failed.
        if (hr == D3DERR_NOTAVAILABLE && D3D9LastError().find("OpenGL") != std::string::npos)
            GTEST_SKIP() << D3D9LastError();
        EXPECT_EQ(hr, c.result) << D3D9LastError();
        // A device comes back only on success.
        EXPECT_EQ(bool(device), c.result == D3D_OK);
        // On success, the back buffer format is filled in with the desktop format X8R8G8B8.
        if (SUCCEEDED(hr)) EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    }
}
