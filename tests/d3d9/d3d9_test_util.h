#pragma once
// Owning pointers to the layer's objects and a device with a render target that reads back
// the way the gallery does: GetRenderTargetData into a system-memory surface, its device
// context copied into a TDibImg.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_adapter.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"

template <class T>
class Com {
public:
    Com() = default;
    ~Com() { Reset(); }
    Com(Com&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    void Reset() {
        if (m_p) m_p->Release();
        m_p = nullptr;
    }
    T** Out() {
        Reset();
        return &m_p;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

struct Bgr {
    uint8_t b = 0, g = 0, r = 0;
    bool operator==(const Bgr&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Bgr& p) {
    return os << "(r " << int(p.r) << " g " << int(p.g) << " b " << int(p.b) << ")";
}
inline Bgr At(const OrbImgUt::TDibImg& img, int x, int y) {
    const uint8_t* p = img.TopRow(y) + 3 * x;
    return {p[0], p[1], p[2]};
}
// 0xAARRGGBB as the colour a 24-bit picture holds.
constexpr Bgr FromArgb(uint32_t c) { return Bgr{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)}; }

// One vertex of the format XYZ | DIFFUSE | TEX1.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

inline D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

inline D3DMATRIX Translation(float x, float y, float z) {
    D3DMATRIX m = IdentityMatrix();
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

// Left-handed perspective of 90 degrees, aspect 1, depth from near to far.
inline D3DMATRIX Perspective(float nearZ, float farZ) {
    D3DMATRIX m{};
    m._11 = m._22 = 1;
    m._33 = farZ / (farZ - nearZ);
    m._34 = 1;
    m._43 = -nearZ * farZ / (farZ - nearZ);
    return m;
}

class D3d9Device : public ::testing::Test {
protected:
    static constexpr int kSide = 64;

    // A device on the adapter as given, with a render target of w x h in the format and
    // transforms set to the identity; skips when the machine has no OpenGL.
    void Open(const D3D9Adapter& adapter, D3DFORMAT target = D3DFMT_X8R8G8B8, int w = kSide, int h = kSide,
              bool depth = true) {
        D3D9AdapterOverride use(adapter);
        d3d.Reset();
        *d3d.Out() = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_TRUE(d3d);
        params = D3DPRESENT_PARAMETERS{};
        params.BackBufferWidth = UINT(w);
        params.BackBufferHeight = UINT(h);
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.Windowed = TRUE;
        params.EnableAutoDepthStencil = depth ? TRUE : FALSE;
        params.AutoDepthStencilFormat = depth ? D3DFMT_D24X8 : D3DFMT_UNKNOWN;
        const HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                             device.Out());
        if (hr == D3DERR_NOTAVAILABLE && D3D9LastError().find("OpenGL") != std::string::npos)
            GTEST_SKIP() << D3D9LastError();
        ASSERT_EQ(hr, D3D_OK) << D3D9LastError();
        ASSERT_EQ(device->CreateRenderTarget(UINT(w), UINT(h), target, D3DMULTISAMPLE_NONE, 0, FALSE, target_.Out(),
                                             nullptr),
                  D3D_OK)
            << D3D9LastError();
        ASSERT_EQ(device->SetRenderTarget(0, target_.get()), D3D_OK);
        format = target;
        ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    }
    void Open() { Open(D3D9DefaultAdapter()); }

    // The render target as the gallery reads it back.
    std::unique_ptr<OrbImgUt::TDibImg> ReadBack() {
        D3DSURFACE_DESC desc;
        EXPECT_EQ(target_->GetDesc(&desc), D3D_OK);
        Com<IDirect3DSurface9> copy;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, format, D3DPOOL_SYSTEMMEM, copy.Out(),
                                                      nullptr),
                  D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(target_.get(), copy.get()), D3D_OK) << D3D9LastError();
        auto img = std::make_unique<OrbImgUt::TDibImg>();
        EXPECT_TRUE(img->CreateDib(int(desc.Width), int(desc.Height), 0, 0));
        HDC dc = nullptr;
        EXPECT_EQ(copy->GetDC(&dc), D3D_OK);
        if (dc) {
            OrbImgUt::DeviceContext(*img).BitBlt(0, 0, img->Width(), img->Height(), *dc->Dib(), 0, 0);
            EXPECT_EQ(copy->ReleaseDC(dc), D3D_OK);
        }
        return img;
    }

    // A managed texture of w x h with the levels, each painted through its device context.
    Com<IDirect3DTexture9> Painted(UINT w, UINT h, UINT levels, D3DFORMAT f,
                                   const std::function<void(OrbImgUt::DeviceContext&, UINT level)>& paint) {
        Com<IDirect3DTexture9> tex;
        EXPECT_EQ(device->CreateTexture(w, h, levels, 0, f, D3DPOOL_MANAGED, tex.Out(), nullptr), D3D_OK)
            << D3D9LastError();
        for (UINT i = 0; tex && i < tex->GetLevelCount(); ++i) {
            Com<IDirect3DSurface9> level;
            EXPECT_EQ(tex->GetSurfaceLevel(i, level.Out()), D3D_OK);
            HDC dc = nullptr;
            EXPECT_EQ(level->GetDC(&dc), D3D_OK);
            if (!dc) continue;
            paint(*dc, i);
            EXPECT_EQ(level->ReleaseDC(dc), D3D_OK);
        }
        return tex;
    }

    // An X8R8G8B8 texture whose every level is one colour.
    Com<IDirect3DTexture9> Solid(UINT side, UINT levels, OrbImgUt::COLORREF colour) {
        return Painted(side, side, levels, D3DFMT_X8R8G8B8, [colour, side](OrbImgUt::DeviceContext& dc, UINT) {
            dc.SelBrush(colour);
            dc.PatBlt(0, 0, int(side), int(side));
        });
    }

    // A vertex buffer holding the vertices.
    Com<IDirect3DVertexBuffer9> Buffer(const std::vector<Vertex>& vertices) {
        Com<IDirect3DVertexBuffer9> vb;
        const UINT bytes = UINT(vertices.size() * sizeof(Vertex));
        EXPECT_EQ(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, vb.Out(), nullptr),
                  D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        if (data) std::memcpy(data, vertices.data(), bytes);
        EXPECT_EQ(vb->Unlock(), D3D_OK);
        return vb;
    }

    // A rectangle x0..x1, y0..y1 at depth z as a fan, texture corners (0, 0) to (u, v).
    static std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour, float u = 1,
                                    float v = 1) {
        return {{x0, y0, z, colour, 0, v}, {x0, y1, z, colour, 0, 0}, {x1, y1, z, colour, u, 0}, {x1, y0, z, colour, u, v}};
    }

    // Draws the vertices as one fan inside a scene.
    void DrawFan(const std::vector<Vertex>& vertices) {
        Com<IDirect3DVertexBuffer9> vb = Buffer(vertices);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->SetStreamSource(0, vb.get(), 0, sizeof(Vertex)), D3D_OK);
        EXPECT_EQ(device->SetFVF(kFvf), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, UINT(vertices.size() - 2)), D3D_OK) << D3D9LastError();
        EXPECT_EQ(device->EndScene(), D3D_OK);
    }

    Com<IDirect3D9> d3d;
    Com<IDirect3DDevice9> device;
    Com<IDirect3DSurface9> target_;
    D3DPRESENT_PARAMETERS params;
    D3DFORMAT format = D3DFMT_X8R8G8B8;
};
