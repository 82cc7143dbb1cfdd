#include "d3d9/d3d9_internal.h"

namespace d3d9 {

HRESULT CreateGlDevice(const D3D9Adapter&, D3DDEVTYPE, DWORD, const D3DPRESENT_PARAMETERS&, IDirect3DDevice9**) {
    return Fail(D3DERR_NOTAVAILABLE, "the OpenGL device is not built yet");
}

}  // namespace d3d9

HRESULT D3D9LoseDevice(IDirect3DDevice9* device, const D3D9Loss&) {
    return d3d9::Fail(D3DERR_INVALIDCALL, "the OpenGL device is not built yet");
}

int D3D9LoseEveryDevice(const D3D9Loss&) { return 0; }
