#pragma once
// What the parts of the layer share: reference counting, failure reasons, the adapter tables.
#include <algorithm>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_adapter.h"

namespace d3d9 {

// The layer's own limit on a texture's or surface's side: every level keeps a copy in memory.
constexpr UINT kMaxSide = 8192;

template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

private:
    ULONG m_refs = 1;
};

inline std::string Number(uint32_t v) { return std::to_string(v); }

// Records why a call failed (D3D9LastError) and returns its result.
HRESULT Fail(HRESULT result, std::string why);

template <class T>
bool Listed(const std::vector<T>& list, T value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The table of the device type; null for a type the adapter does not have.
const D3D9DeviceTypeTable* TableOf(const D3D9Adapter& adapter, D3DDEVTYPE type);

// The capabilities of a device type, its textures at most maxSide a side.
D3DCAPS9 CapsOf(const D3D9DeviceTypeTable& table, D3DDEVTYPE type, DWORD maxSide);

// Makes a device drawing with OpenGL; the parameters are checked already and filled in.
HRESULT CreateGlDevice(const D3D9Adapter& adapter, D3DDEVTYPE type, DWORD behaviour,
                       const D3DPRESENT_PARAMETERS& params, IDirect3DDevice9** device);

}  // namespace d3d9
