#pragma once
// What the one adapter of this layer accepts, per device type, and the means to change it: tests
// describe a display that refuses formats, behaviour flags or swap effects, has a small texture
// limit or no mirror addressing, and tell a device to report itself lost.
//
// The tables only narrow what the layer can do: a format is accepted when the table lists it and
// the layer can draw it (D3D9CanDrawFormat).
#include <vector>

#include "d3d9/d3d9.h"

struct D3D9DeviceTypeTable {
    std::vector<D3DFORMAT> adapterFormats;       // display formats the checks and CreateDevice take
    std::vector<D3DFORMAT> backBufferFormats;    // CheckDeviceType
    std::vector<D3DFORMAT> surfaceFormats;       // CheckDeviceFormat usage 0, surface; plain surfaces
    std::vector<D3DFORMAT> renderTargetFormats;  // usage D3DUSAGE_RENDERTARGET; CreateRenderTarget
    std::vector<D3DFORMAT> textureFormats;       // usage 0, texture; CreateTexture
    std::vector<D3DFORMAT> depthFormats;         // usage D3DUSAGE_DEPTHSTENCIL, surface; the automatic depth buffer
    std::vector<D3DFORMAT> formatsWithoutDC;     // texture formats whose levels refuse GetDC
    std::vector<DWORD> vertexProcessing;         // D3DCREATE_*_VERTEXPROCESSING flags CreateDevice takes
    std::vector<D3DSWAPEFFECT> swapEffects;      // swap effects CreateDevice takes
    HRESULT createRefusal = D3DERR_NOTAVAILABLE;  // CreateDevice's answer to flags or effects not listed
    DWORD maxTextureSize = 0;                     // 0: OpenGL's limit
    bool mirror = true;                           // D3DPTADDRESSCAPS_MIRROR in the caps
};

struct D3D9Adapter {
    bool available = true;  // false: Direct3DCreate9 answers null
    // The desktop's mode: GetAdapterDisplayMode's answer (a width of 0: the primary screen's size,
    // when there is one); D3DFMT_UNKNOWN makes GetAdapterDisplayMode fail.
    D3DDISPLAYMODE mode{0, 0, 60, D3DFMT_X8R8G8B8};
    D3D9DeviceTypeTable hal, ref;
};

// The adapter as this layer describes itself: an X8R8G8B8 desktop, every format it can draw for
// both device types, every vertex-processing flag and swap effect.
D3D9Adapter D3D9DefaultAdapter();

// Formats the layer can draw: the colour formats above as textures, surfaces and render
// targets, the depth formats as depth buffers.
bool D3D9CanDrawFormat(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type);

// Replaces the adapter description for Direct3D objects made while it lives (objects made before
// keep theirs); the one before comes back at its end. Nests.
class D3D9AdapterOverride {
public:
    explicit D3D9AdapterOverride(D3D9Adapter adapter);
    ~D3D9AdapterOverride();
    D3D9AdapterOverride(const D3D9AdapterOverride&) = delete;
    D3D9AdapterOverride& operator=(const D3D9AdapterOverride&) = delete;

private:
    D3D9Adapter m_previous;
    bool m_hadPrevious = false;
};

// A loss as a device reports it: TestCooperativeLevel answers D3DERR_DEVICELOST lostChecks times
// (and Reset answers D3DERR_DEVICELOST meanwhile), then D3DERR_DEVICENOTRESET until a Reset,
// which answers resetResult: D3D_OK restores the device; D3DERR_DEVICELOST starts the same loss
// again; any other failure leaves it waiting for a Reset.
struct D3D9Loss {
    int lostChecks = 1;
    HRESULT resetResult = D3D_OK;
};

// Makes the device lost as described; D3DERR_INVALIDCALL for a null device.
HRESULT D3D9LoseDevice(IDirect3DDevice9* device, const D3D9Loss& loss);
// Makes every device that is alive lost; returns how many.
int D3D9LoseEveryDevice(const D3D9Loss& loss);
