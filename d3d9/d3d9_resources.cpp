/*
 * Keeps the resources of a device that draws with OpenGL: surfaces, textures made of level
 * surfaces, and vertex buffers, each holding a shared DeviceCore for its context and entry points.
 * A plain surface or texture level keeps its texels in calloc'd rows padded to 4 bytes. Locks and
 * device contexts write there and mark the level dirty; binding or sending the texture uploads
 * dirty levels, after which a level's memory is freed and read back from OpenGL at the next lock
 * that needs it. Render targets live only in OpenGL, as a renderbuffer in a framebuffer, and
 * cannot be locked.
 */
#include "d3d9/d3d9_resources.h"

#include <cstdlib>
#include <new>

#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "platform/gl_context.h"

namespace d3d9 {

namespace {

// Grows the vector to n zero bytes; false when memory runs out.
bool Zeroed(std::vector<uint8_t>& bytes, size_t n) {
    // assign reports running out of memory by throwing bad_alloc; other exceptions pass on, and a
    // size of 0 succeeds with an empty vector.
    try {
        bytes.assign(n, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

DeviceCore::~DeviceCore() = default;

// False without a context; a context already current is not made current again.
bool DeviceCore::MakeCurrent() { return context && (context->IsCurrent() || context->MakeCurrent()); }

// ---- Surface

Surface::Surface(std::shared_ptr<DeviceCore> core, Kind kind, const D3DSURFACE_DESC& desc, Texture* container,
                 UINT level)
    : m_core(std::move(core)), m_kind(kind), m_desc(desc), m_layout(FindColourLayout(desc.Format)),
      m_container(container), m_level(level) {}

void Surface::FreeBytes::operator()(uint8_t* p) const { std::free(p); }

// The OpenGL names are deleted only when the context can be made current; otherwise they are left
// as they are.
Surface::~Surface() {
    if ((m_framebuffer || m_colour) && m_core->MakeCurrent()) {
        if (m_framebuffer) m_core->gl.deleteFramebuffers(1, &m_framebuffer);
        if (m_colour) m_core->gl.deleteRenderbuffers(1, &m_colour);
    }
}

// Only render targets hold OpenGL storage here. The names are zeroed so the destructor does not
// delete them a second time; when the context cannot be made current nothing changes.
void Surface::DropStorage() {
    if (m_kind != Kind::RenderTarget || !m_core->MakeCurrent()) return;
    if (m_framebuffer) m_core->gl.deleteFramebuffers(1, &m_framebuffer);
    if (m_colour) m_core->gl.deleteRenderbuffers(1, &m_colour);
    m_framebuffer = m_colour = 0;
}

// A texture's level shares its texture's count, so a level handed out keeps the texture, and with
// it the level, alive; such a level never deletes itself, since the texture owns it.
ULONG Surface::AddRef() { return m_container ? m_container->AddRef() : ++m_refs; }

ULONG Surface::Release() {
    if (m_container) return m_container->Release();
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device) { return m_core->HandOutDevice(device); }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return Fail(D3DERR_INVALIDCALL, "no description to fill");
    *desc = m_desc;
    return D3D_OK;
}

// Rows are padded to a multiple of 4 bytes: 5 pixels of R5G6B5 take 10 bytes, giving a pitch of
// 12. A plain surface takes its memory now, so running out fails the creation; a render target
// gets an RGBA8 renderbuffer in a framebuffer of its own, and names made before a failure stay set
// for the destructor.
bool Surface::Allocate(std::string& why) {
    if (!m_layout) {
        why = "format " + Number(m_desc.Format) + " is no colour format of this layer";
        return false;
    }
    if (m_kind != Kind::RenderTarget) {
        m_pitch = (int(m_desc.Width) * m_layout->bytes + 3) & ~3;
        // A texture's level takes memory when it is first written.
        if (m_kind == Kind::TextureLevel || HoldMemory()) return true;
        why = "out of memory for a surface of " + Number(m_desc.Width) + " x " + Number(m_desc.Height);
        return false;
    }
    if (!m_core->MakeCurrent()) {
        why = "the device's OpenGL context cannot be made current";
        return false;
    }
    const GlEntryPoints& gl = m_core->gl;
    gl.genRenderbuffers(1, &m_colour);
    gl.bindRenderbuffer(GL_RENDERBUFFER, m_colour);
    // Colour is kept at 8 bits a channel; a narrower format is met when the target is read.
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(m_desc.Width), GLsizei(m_desc.Height));
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.genFramebuffers(1, &m_framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
    const GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER);
    gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    // glGetError also catches errors from the storage and binding calls above, which the
    // completeness status may not show.
    if (status != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
        why = "OpenGL cannot make a render target of " + Number(m_desc.Width) + " x " + Number(m_desc.Height);
        return false;
    }
    return true;
}

// Memory already held is kept as it is. Otherwise pitch × height zeroed bytes are taken; when the
// picture lives only in OpenGL and keepContents is set it is read back through the texture, and if
// that fails the memory is freed again, leaving the state as before.
bool Surface::HoldMemory(bool keepContents) {
    if (m_memory) return true;
    // calloc: fresh pages are zero already, so a new level costs no pass over its memory.
    m_memory.reset(static_cast<uint8_t*>(std::calloc(size_t(m_pitch) * m_desc.Height, 1)));
    if (!m_memory) return false;
    if (keepContents && m_contents == Contents::OpenGL && !m_container->ReadLevel(m_level, m_memory.get())) {
        m_memory.reset();
        return false;
    }
    m_contents = Contents::Memory;
    return true;
}

// Only a texture level that is neither locked nor has a device context out gives up its memory;
// its picture then lives in OpenGL until a lock that keeps contents reads it back. A plain surface
// keeps its memory.
void Surface::SetClean() {
    m_dirty = false;
    if (m_kind != Kind::TextureLevel || m_locked || m_dc) return;
    m_memory.reset();
    m_contents = Contents::OpenGL;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked) return Fail(D3DERR_INVALIDCALL, "no place for the locked rectangle");
    if (m_kind == Kind::RenderTarget) return Fail(D3DERR_INVALIDCALL, "render targets of this layer are not lockable");
    if (m_locked || m_dc) return Fail(D3DERR_INVALIDCALL, "the surface is locked or has its device context out");
    RECT whole{0, 0, LONG(m_desc.Width), LONG(m_desc.Height)};
    const RECT r = rect ? *rect : whole;
    // Right and bottom are exclusive, so an empty rectangle, such as one with left equal to right,
    // is refused.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > whole.right ||
        r.bottom > whole.bottom)
        return Fail(D3DERR_INVALIDCALL, "the rectangle to lock leaves the surface");
    // Discarding the whole of a texture's level: the caller writes every texel, so what OpenGL
    // holds of it is not read back.
    const bool discard = (flags & D3DLOCK_DISCARD) && m_kind == Kind::TextureLevel && !rect;
    // A rectangle equal to the whole surface still reads back; only discard with no rectangle
    // skips it.
    if (!HoldMemory(!discard)) return Fail(E_OUTOFMEMORY, "out of memory for the surface's contents");
    locked->Pitch = m_pitch;
    // With a pitch of 12 and 2 bytes a pixel, left 2 and top 1 point 4 bytes into row 1.
    locked->pBits = Row(r.top) + size_t(r.left) * size_t(m_layout->bytes);
    m_locked = true;
    // Dirty is set at the lock rather than the unlock, so what is written is uploaded at the next
    // Bind or send; a read-only lock leaves the level clean, and its memory goes at the next
    // upload.
    if (!(flags & D3DLOCK_READONLY)) m_dirty = true;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (!m_locked) return Fail(D3DERR_INVALIDCALL, "the surface is not locked");
    m_locked = false;
    return D3D_OK;
}

HRESULT Surface::GetDC(HDC* dc) {
    if (!dc) return Fail(D3DERR_INVALIDCALL, "no place for the device context");
    *dc = nullptr;
    if (m_kind == Kind::RenderTarget)
        return Fail(D3DERR_INVALIDCALL, "render targets of this layer give no device context");
    // The device's table can deny textures of chosen formats a device context.
    if (m_kind == Kind::TextureLevel && Listed(m_core->table.formatsWithoutDC, m_desc.Format))
        return Fail(D3DERR_INVALIDCALL, "textures of format " + Number(m_desc.Format) + " give no device context");
    if (m_locked || m_dc) return Fail(D3DERR_INVALIDCALL, "the surface is locked or has its device context out");
    // Taken before HoldMemory turns the contents to Memory, so a level never written skips the
    // copy below.
    const bool zero = m_contents == Contents::Zero;
    if (!HoldMemory()) return Fail(E_OUTOFMEMORY, "out of memory for the surface's contents");
    // A plain surface keeps its picture from one context to the next: a read-back takes one a frame.
    if (!m_dcImage) {
        auto image = std::make_unique<OrbImgUt::TDibImg>();
        if (!image->CreateDib(int32_t(m_desc.Width), int32_t(m_desc.Height), 0, 0))
            return Fail(E_OUTOFMEMORY, "out of memory for a device context's picture");
        m_dcImage = std::move(image);
    }
    // Each context starts from a fresh drawing state, even when a plain surface's picture is
    // reused.
    m_dcImage->Dc = OrbImgUt::TDcState{};
    // A new picture is black already, as a level never written is.
    if (!zero)
        for (int y = 0; y < int(m_desc.Height); ++y)
            ToBgrRow(*m_layout, Row(y), m_dcImage->TopRow(y), int(m_desc.Width));
    m_dc = std::make_unique<OrbImgUt::DeviceContext>(*m_dcImage);
    *dc = m_dc.get();
    return D3D_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
    if (!m_dc || dc != m_dc.get()) return Fail(D3DERR_INVALIDCALL, "not this surface's device context");
    // The whole picture goes back row by row, and each pixel keeps its alpha.
    for (int y = 0; y < int(m_desc.Height); ++y) FromBgrRow(*m_layout, m_dcImage->TopRow(y), Row(y), int(m_desc.Width));
    m_dc.reset();
    if (m_kind != Kind::Plain) m_dcImage.reset();
    m_dirty = true;
    // A level drawn through a device context is written whole: OpenGL takes it now, so that its
    // memory goes at once rather than at the first draw.
    if (m_kind == Kind::TextureLevel) m_container->SendLevel(m_level);
    return D3D_OK;
}

// ---- Texture

Texture::Texture(std::shared_ptr<DeviceCore> core, D3DSURFACE_DESC level0, UINT levels) : m_core(std::move(core)) {
    // Each level halves the one before, rounding down and never below 1: 100 × 30 with three
    // levels gives 100 × 30, 50 × 15 and 25 × 7.
    for (UINT i = 0; i < levels; ++i) {
        D3DSURFACE_DESC d = level0;
        d.Width = std::max<UINT>(1, level0.Width >> i);
        d.Height = std::max<UINT>(1, level0.Height >> i);
        m_levels.push_back(std::make_unique<Surface>(m_core, Surface::Kind::TextureLevel, d, this, i));
    }
}

Texture::~Texture() {
    if (m_name && m_core->MakeCurrent()) glDeleteTextures(1, &m_name);
}

// Each level's format is checked before any OpenGL work. A maximum level of the count less one
// lets a texture with fewer levels than a full chain sample as complete; storage is made without
// texels, which arrive through UploadBound.
bool Texture::Allocate(std::string& why) {
    for (auto& level : m_levels)
        if (!level->Allocate(why)) return false;
    if (!m_core->MakeCurrent()) {
        why = "the device's OpenGL context cannot be made current";
        return false;
    }
    glGenTextures(1, &m_name);
    glBindTexture(GL_TEXTURE_2D, m_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(m_levels.size()) - 1);
    // Formats without alpha get RGB8, so sampling reads their alpha as 1.
    const GLint internal = m_levels[0]->Layout().aBits ? GL_RGBA8 : GL_RGB8;
    for (size_t i = 0; i < m_levels.size(); ++i) {
        const D3DSURFACE_DESC& d = m_levels[i]->Desc();
        glTexImage2D(GL_TEXTURE_2D, GLint(i), internal, GLsizei(d.Width), GLsizei(d.Height), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        why = "OpenGL cannot make a texture of " + Number(m_levels[0]->Desc().Width) + " x " +
              Number(m_levels[0]->Desc().Height);
        return false;
    }
    return true;
}

// Leaves the texture bound on the caller's active unit. The sampling values are wrap S, wrap T,
// magnification and minification, set only when they differ from the last ones set; then each
// dirty level is uploaded.
void Texture::Bind(const std::array<GLint, 4>& sampling) {
    glBindTexture(GL_TEXTURE_2D, m_name);
    if (sampling != m_sampling) {
        m_sampling = sampling;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, sampling[0]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, sampling[1]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampling[2]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling[3]);
    }
    for (size_t i = 0; i < m_levels.size(); ++i) UploadBound(i);
}

// Needs this texture bound. Texels go over in the format's own packing, such as GL_RGB with
// GL_UNSIGNED_SHORT_5_6_5 for R5G6B5, so OpenGL widens them itself.
void Texture::UploadBound(size_t level) {
    Surface& s = *m_levels[level];
    // When memory cannot be had the return skips SetClean, so the level stays dirty and is tried
    // again at the next upload.
    if (s.Dirty()) {
        // A level never written shows black, whatever OpenGL began with.
        if (!s.HoldMemory()) return;
        // Rows padded to 4 bytes, as the unpack alignment reads them.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(s.Desc().Width), GLsizei(s.Desc().Height),
                        s.Layout().glFormat, s.Layout().glType, s.Row(0));
    }
    // Memory that only mirrors OpenGL, after a read-only lock, goes as well.
    s.SetClean();
}

void Texture::PreLoad() { SendLevels(0, m_levels.size()); }

void Texture::SendLevel(UINT level) {
    if (level < m_levels.size()) SendLevels(level, level + 1);
}

// Does nothing before Allocate has named the texture; the binding of GL_TEXTURE_2D is saved and
// restored around the uploads.
void Texture::SendLevels(size_t first, size_t end) {
    if (!m_name || !m_core->MakeCurrent()) return;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, m_name);
    for (size_t i = first; i < end; ++i) UploadBound(i);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

// Reads in the level's own format and type, with rows padded to 4, so the memory matches what
// LockRect hands out and UploadBound sends; any OpenGL error fails the read.
bool Texture::ReadLevel(UINT level, uint8_t* into) {
    if (!m_name || level >= m_levels.size() || !m_core->MakeCurrent()) return false;
    const ColourLayout& layout = m_levels[level]->Layout();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, m_name);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, GLint(level), layout.glFormat, layout.glType, into);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    return glGetError() == GL_NO_ERROR;
}

size_t Texture::HeldBytes() const {
    size_t n = 0;
    for (const auto& level : m_levels) n += level->HeldBytes();
    return n;
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) { return m_core->HandOutDevice(device); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= m_levels.size()) return Fail(D3DERR_INVALIDCALL, "no level " + Number(level));
    return m_levels[level]->GetDesc(desc);
}

// The texture's count is raised because the level's count is the texture's; releasing the surface
// releases the texture.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface) return Fail(D3DERR_INVALIDCALL, "no place for the surface");
    *surface = nullptr;
    if (level >= m_levels.size()) return Fail(D3DERR_INVALIDCALL, "no level " + Number(level));
    *surface = m_levels[level].get();
    AddRef();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= m_levels.size()) return Fail(D3DERR_INVALIDCALL, "no level " + Number(level));
    return m_levels[level]->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level >= m_levels.size()) return Fail(D3DERR_INVALIDCALL, "no level " + Number(level));
    return m_levels[level]->UnlockRect();
}

// ---- Vertex buffer

VertexBuffer::VertexBuffer(std::shared_ptr<DeviceCore> core, const D3DVERTEXBUFFER_DESC& desc)
    : m_core(std::move(core)), m_desc(desc) {}

bool VertexBuffer::Allocate() { return Zeroed(m_bytes, m_desc.Size); }

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** device) { return m_core->HandOutDevice(device); }

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    if (!data) return Fail(D3DERR_INVALIDCALL, "no place for the locked memory");
    *data = nullptr;
    if (m_locked) return Fail(D3DERR_INVALIDCALL, "the vertex buffer is locked already");
    // A size of 0 locks from offset to the end, and an offset equal to Size with size 0 gives the
    // end pointer. Comparing size with Size - offset keeps the sum from overflowing: Size 64,
    // offset 60 and size 8 fail, as 8 > 4.
    if (offset > m_desc.Size || (size && size > m_desc.Size - offset))
        return Fail(D3DERR_INVALIDCALL, "the range to lock leaves the vertex buffer");
    *data = m_bytes.data() + offset;
    m_locked = true;
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    if (!m_locked) return Fail(D3DERR_INVALIDCALL, "the vertex buffer is not locked");
    m_locked = false;
    return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return Fail(D3DERR_INVALIDCALL, "no description to fill");
    *desc = m_desc;
    return D3D_OK;
}

// ---- Checks of handed-in objects

Surface* AsSurface(IDirect3DSurface9* surface, const DeviceCore& core) {
    // dynamic_cast rejects another implementation of the interface, and the core comparison
    // rejects an object of another device.
    auto* s = dynamic_cast<Surface*>(surface);
    return s && s->Core() == &core ? s : nullptr;
}

Texture* AsTexture(IDirect3DBaseTexture9* texture, const DeviceCore& core) {
    auto* t = dynamic_cast<Texture*>(texture);
    return t && t->Core() == &core ? t : nullptr;
}

VertexBuffer* AsVertexBuffer(IDirect3DVertexBuffer9* buffer, const DeviceCore& core) {
    auto* b = dynamic_cast<VertexBuffer*>(buffer);
    return b && b->Core() == &core ? b : nullptr;
}

}  // namespace d3d9
