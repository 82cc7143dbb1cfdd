#pragma once
// The device's objects: surfaces (texture levels, render targets, plain surfaces), textures and
// vertex buffers, and the OpenGL context they share with the device.
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/d3d9_formats.h"
#include "d3d9/d3d9_internal.h"

namespace OrbImgUt {
class TDibImg;
}
namespace platform {
class GlContext;
}

namespace d3d9 {

// The entry points beyond OpenGL 1.4 that the layer draws with.
struct GlEntryPoints {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLCLIPCONTROLPROC clipControl = nullptr;
};

class Device;
class Texture;

// What a device's objects need of it, kept alive by each of them so that an object released
// after its device still frees its OpenGL names.
struct DeviceCore {
    std::unique_ptr<platform::GlContext> context;
    GlEntryPoints gl;
    D3D9DeviceTypeTable table;
    DWORD maxTextureSide = kMaxSide;
    Device* device = nullptr;  // null once the device is gone

    ~DeviceCore();
    bool MakeCurrent();
    // The device with a reference added; D3DERR_INVALIDCALL once it is gone.
    HRESULT HandOutDevice(IDirect3DDevice9** out);
};

class Surface final : public IDirect3DSurface9 {
public:
    enum class Kind { TextureLevel, RenderTarget, Plain };

    // A surface of a texture shares the texture's references.
    // A texture's level names its texture and its level number there.
    Surface(std::shared_ptr<DeviceCore> core, Kind kind, const D3DSURFACE_DESC& desc, Texture* container = nullptr,
            UINT level = 0);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;

    // Memory and, for a render target, the framebuffer; false with the reason.
    bool Allocate(std::string& why);
    const DeviceCore* Core() const { return m_core.get(); }
    Kind GetKind() const { return m_kind; }
    const D3DSURFACE_DESC& Desc() const { return m_desc; }
    const ColourLayout& Layout() const { return *m_layout; }
    int Pitch() const { return m_pitch; }
    uint8_t* Row(int y) { return m_memory.get() + size_t(y) * size_t(m_pitch); }
    GLuint Framebuffer() const { return m_framebuffer; }
    // A render target's framebuffer and colour exist; a dropped one is made again by Allocate.
    bool HasStorage() const { return m_framebuffer != 0; }
    // Gives back a render target's framebuffer and colour, and with them its pixels.
    void DropStorage();
    // The contents changed since the texture last took them.
    bool Dirty() const { return m_dirty; }
    // A texture's level whose contents OpenGL holds gives back its memory until it is locked or
    // its device context is taken again.
    void SetClean();
    // Bytes of system memory the surface holds now.
    size_t HeldBytes() const { return m_memory ? size_t(m_pitch) * m_desc.Height : 0; }
    // The memory, made on demand for a texture's level (black, or read back from OpenGL unless
    // the contents are to be written anew); false when it cannot be had.
    bool HoldMemory(bool keepContents = true);

private:
    std::shared_ptr<DeviceCore> m_core;
    Kind m_kind;
    D3DSURFACE_DESC m_desc;
    const ColourLayout* m_layout;
    // Where a texture level's contents are: still all zero, in the memory, or only in OpenGL.
    enum class Contents { Zero, Memory, OpenGL };
    struct FreeBytes {
        void operator()(uint8_t* p) const;
    };

    Texture* m_container;
    UINT m_level;
    ULONG m_refs = 1;
    int m_pitch = 0;
    std::unique_ptr<uint8_t[], FreeBytes> m_memory;
    Contents m_contents = Contents::Zero;
    GLuint m_framebuffer = 0, m_colour = 0;
    bool m_locked = false;
    bool m_dirty = true;
    std::unique_ptr<OrbImgUt::TDibImg> m_dcImage;
    std::unique_ptr<OrbImgUt::DeviceContext> m_dc;
};

class Texture final : public RefCounted<IDirect3DTexture9> {
public:
    Texture(std::shared_ptr<DeviceCore> core, D3DSURFACE_DESC level0, UINT levels);
    ~Texture() override;

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return DWORD(m_levels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    // Hands OpenGL every level written since the last time.
    void PreLoad() override;

    bool Allocate(std::string& why);
    const DeviceCore* Core() const { return m_core.get(); }
    // Binds the texture with the wrap modes and filters (S, T, magnification, minification),
    // first handing OpenGL the levels written since the last time.
    void Bind(const std::array<GLint, 4>& sampling);
    // Hands OpenGL the level if it was written since, and gives back its memory; the level stays
    // dirty for the next Bind when the context cannot be had.
    void SendLevel(UINT level);
    // Copies the level as OpenGL holds it into memory laid out as the level's surface.
    bool ReadLevel(UINT level, uint8_t* into);
    size_t HeldBytes() const;

private:
    // Uploads a written level into the bound texture and gives back the level's memory.
    void UploadBound(size_t level);
    // UploadBound for the levels first to end (not included), the binding kept.
    void SendLevels(size_t first, size_t end);

    std::shared_ptr<DeviceCore> m_core;
    std::vector<std::unique_ptr<Surface>> m_levels;
    GLuint m_name = 0;
    std::array<GLint, 4> m_sampling{};  // as last set on the texture; zeros before the first draw
};

class VertexBuffer final : public RefCounted<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(std::shared_ptr<DeviceCore> core, const D3DVERTEXBUFFER_DESC& desc);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    bool Allocate();
    const DeviceCore* Core() const { return m_core.get(); }
    bool Locked() const { return m_locked; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::shared_ptr<DeviceCore> m_core;
    D3DVERTEXBUFFER_DESC m_desc;
    std::vector<uint8_t> m_bytes;
    bool m_locked = false;
};

// The device's object behind an interface pointer it handed out; null for anything else.
Surface* AsSurface(IDirect3DSurface9* surface, const DeviceCore& core);
Texture* AsTexture(IDirect3DBaseTexture9* texture, const DeviceCore& core);
VertexBuffer* AsVertexBuffer(IDirect3DVertexBuffer9* buffer, const DeviceCore& core);

}  // namespace d3d9
