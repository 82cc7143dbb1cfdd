// The device: Direct3D's fixed-function pipeline on OpenGL's, drawing into framebuffer objects.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "d3d9/d3d9_resources.h"
#include "platform/gl_context.h"

namespace d3d9 {

namespace {

// A state this layer honours: its default and the values it can draw.
struct StateRow {
    uint32_t id;
    // The value after Restore, so after creation and after each Reset; Start overwrites ZENABLE's
    // according to whether a depth buffer exists.
    DWORD initial;
    // An inclusive range that Set accepts. Direct3D's enums are contiguous here, so ZFUNC takes 1
    // (NEVER) to 8 (ALWAYS), and anything else is refused before it can reach GlCompare's table.
    DWORD lo, hi;
};

// Order in these tables does not matter, since StateSet::Find looks a state up by its id with a
// linear search.
constexpr StateRow kRenderStates[] = {
    {D3DRS_ZENABLE, D3DZB_FALSE, D3DZB_FALSE, D3DZB_TRUE},  // the initial value follows the depth buffer
    {D3DRS_ZWRITEENABLE, TRUE, FALSE, TRUE},
    {D3DRS_CULLMODE, D3DCULL_CCW, D3DCULL_NONE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL, D3DCMP_NEVER, D3DCMP_ALWAYS},
    {D3DRS_LIGHTING, TRUE, FALSE, TRUE},
};

// ADDRESSU and ADDRESSV span WRAP to CLAMP, so MIRROR (2) passes the range; SetSamplerState
// refuses it first when the adapter table has mirror off.
constexpr StateRow kSamplerStates[] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
    {D3DSAMP_MAGFILTER, D3DTEXF_POINT, D3DTEXF_NONE, D3DTEXF_LINEAR},
    {D3DSAMP_MINFILTER, D3DTEXF_POINT, D3DTEXF_NONE, D3DTEXF_LINEAR},
    {D3DSAMP_MIPFILTER, D3DTEXF_NONE, D3DTEXF_NONE, D3DTEXF_LINEAR},
};

// The argument ranges take DIFFUSE, CURRENT and TEXTURE (0 to 2). GlCombine maps anything but
// TEXTURE to the primary colour, so DIFFUSE and CURRENT draw alike at stage 0.
constexpr StateRow kStageStates[] = {
    {D3DTSS_COLOROP, D3DTOP_MODULATE, D3DTOP_DISABLE, D3DTOP_MODULATE},
    {D3DTSS_COLORARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_TEXTURE},
    {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, D3DTOP_DISABLE, D3DTOP_MODULATE},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TEXTURE},
    {D3DTSS_ALPHAARG2, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_TEXTURE},
};

// One group of states: the rows it knows and their current values.
template <size_t N>
class StateSet {
public:
    // Keeps a reference to the static row table, not a copy, and starts from the defaults. kind
    // names the group in the D3D9LastError messages.
    StateSet(const StateRow (&rows)[N], const char* kind) : m_rows(rows), m_kind(kind) { Restore(); }

    void Restore() {
        for (size_t i = 0; i < N; ++i) m_values[i] = m_rows[i].initial;
    }
    // An unknown id or an out-of-range value is refused with its reason recorded, and the stored
    // value stays as it was.
    HRESULT Set(uint32_t id, DWORD value) {
        const int i = Find(id);
        if (i < 0) return Fail(D3DERR_INVALIDCALL, std::string(m_kind) + " " + Number(id) + " is not drawn by this layer");
        if (value < m_rows[i].lo || value > m_rows[i].hi)
            return Fail(D3DERR_INVALIDCALL,
                        std::string(m_kind) + " " + Number(id) + " cannot be " + Number(value) + " in this layer");
        m_values[size_t(i)] = value;
        return D3D_OK;
    }
    HRESULT Get(uint32_t id, DWORD* value) const {
        const int i = Find(id);
        if (i < 0 || !value) return Fail(D3DERR_INVALIDCALL, std::string(m_kind) + " " + Number(id) + " is not kept");
        *value = m_values[size_t(i)];
        return D3D_OK;
    }
    // An unchecked read for the device's own use. Every id this file passes it appears in the
    // matching rows, so Find never gives -1 here.
    DWORD operator[](uint32_t id) const { return m_values[size_t(Find(id))]; }

private:
    int Find(uint32_t id) const {
        for (size_t i = 0; i < N; ++i)
            if (m_rows[i].id == id) return int(i);
        return -1;
    }
    const StateRow (&m_rows)[N];
    const char* m_kind;
    std::array<DWORD, N> m_values{};
};

// Where the parts of a vertex of a vertex format lie.
struct VertexLayout {
    UINT size = 0;
    int diffuse = -1, tex = -1;  // byte offsets; -1 when absent
};

// Fills out with the byte layout the flags imply. It refuses any flag outside the four drawn ones
// and any format without a position. Example: XYZ | DIFFUSE | TEX1 puts the colour at byte 12 and
// the coordinates at 16, for a 24-byte vertex. Adding NORMAL shifts them to 24 and 28 and makes
// 36.
bool DecodeFvf(DWORD fvf, VertexLayout& out) {
    constexpr DWORD kDrawn = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    if ((fvf & ~kDrawn) || !(fvf & D3DFVF_XYZ)) return false;
    // Cleared first, so an absent part keeps offset -1 rather than a value from an earlier decode.
    out = VertexLayout{};
    out.size = 12;
    if (fvf & D3DFVF_NORMAL) out.size += 12;
    if (fvf & D3DFVF_DIFFUSE) {
        out.diffuse = int(out.size);
        out.size += 4;
    }
    if (fvf & D3DFVF_TEX1) {
        out.tex = int(out.size);
        out.size += 8;
    }
    return true;
}

// Maps a Direct3D primitive type to OpenGL's mode and its vertex count. A strip of 4 triangles
// needs 1 x 4 + 2 = 6 vertices; a list of 4 needs 3 x 4 = 12.
struct PrimitiveRow {
    D3DPRIMITIVETYPE type;
    GLenum mode;
    UINT perPrimitive, extra;  // vertices = perPrimitive x count + extra
};

constexpr PrimitiveRow kPrimitives[] = {
    {D3DPT_POINTLIST, GL_POINTS, 1, 0},         {D3DPT_LINELIST, GL_LINES, 2, 0},
    {D3DPT_LINESTRIP, GL_LINE_STRIP, 1, 1},     {D3DPT_TRIANGLELIST, GL_TRIANGLES, 3, 0},
    {D3DPT_TRIANGLESTRIP, GL_TRIANGLE_STRIP, 1, 2}, {D3DPT_TRIANGLEFAN, GL_TRIANGLE_FAN, 1, 2},
};

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

// The row-vector product a x b, so Multiply(world, view) applies world first, as v x World x View
// does.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// From Direct3D's clip space to OpenGL's (whose depth runs 0..w too, by glClipControl) for a
// viewport of w x h: the picture moves by half a pixel right and down, since Direct3D samples
// pixels at their integer corners where OpenGL samples their middles; then back up by 1/256
// pixel, the rasteriser's finest step, so that a pixel whose centre lies on a horizontal edge
// goes with the triangle below that edge, as Direct3D's top-left rule has it.
D3DMATRIX ClipToGl(DWORD w, DWORD h) {
    // The translation sits in row 4, so it is added as w times the value; after the divide by w it
    // moves the picture by that much in normalised units, where one pixel spans 2 / width. For a
    // 640-wide viewport, _41 = 1/640 is half a pixel. For 480 rows, _42 = -(1 - 1/128)/480 is half
    // a pixel down, less 1/256 of a pixel (2/480 x 1/256).
    D3DMATRIX m = Identity();
    m._41 = 1.0f / float(w);
    m._42 = -(1.0f - 1.0f / 128.0f) / float(h);
    return m;
}

GLenum GlCompare(DWORD f) {
    static constexpr GLenum kFuncs[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL,
                                        GL_ALWAYS};
    // f lies within NEVER..ALWAYS (1..8) by the render-state range, giving indices 0..7 in
    // Direct3D's order.
    return kFuncs[f - D3DCMP_NEVER];
}

GLenum GlAddress(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    // WRAP, and any value not listed, repeats.
    default: return GL_REPEAT;
    }
}

// Direct3D splits minification and mip filtering, while OpenGL folds them into one value.
// MIPFILTER NONE gives a filter without mipmaps, so only level 0 is sampled. MIN LINEAR with MIP
// POINT gives GL_LINEAR_MIPMAP_NEAREST.
GLenum GlMinFilter(DWORD min, DWORD mip) {
    const bool linear = min == D3DTEXF_LINEAR;
    if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mip == D3DTEXF_LINEAR) return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    return linear ? GL_LINEAR : GL_NEAREST;
}

// One texture stage operation as OpenGL's combiner: its mode and sources. At stage 0 the current
// colour is the diffuse colour.
struct Combine {
    GLenum mode, src0, src1;
};
Combine GlCombine(DWORD op, DWORD arg1, DWORD arg2) {
    // Only TEXTURE names the texture. DIFFUSE and CURRENT both read the interpolated vertex
    // colour, which is what CURRENT is at stage 0.
    auto source = [](DWORD arg) { return arg == D3DTA_TEXTURE ? GLenum(GL_TEXTURE) : GLenum(GL_PRIMARY_COLOR); };
    switch (op) {
    case D3DTOP_SELECTARG1: return {GL_REPLACE, source(arg1), GL_PRIMARY_COLOR};
    case D3DTOP_SELECTARG2: return {GL_REPLACE, source(arg2), GL_PRIMARY_COLOR};
    case D3DTOP_MODULATE: return {GL_MODULATE, source(arg1), source(arg2)};
    // DISABLE, the only other value the stage ranges let through, passes the vertex colour on
    // unchanged.
    default: return {GL_REPLACE, GL_PRIMARY_COLOR, GL_PRIMARY_COLOR};
    }
}

// A reference-counted assignment. The AddRef comes before the Release, so putting back an object
// the slot already holds never drops its last reference in between.
template <class T>
void Hold(T*& slot, T* value) {
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
}

// Every Device that is alive, in creation order. The constructor adds to it, the destructor
// removes from it, and D3D9LoseEveryDevice reads it. As a function-local static, it exists before
// the first device registers.
std::vector<Device*>& LiveDevices() {
    static std::vector<Device*> devices;
    return devices;
}

}  // namespace

// A reference-counted device over a DeviceCore that it shares with its resources. Direct3D's state
// is kept in members, and ApplyState pushes it into OpenGL only when a draw happens.
class Device final : public RefCounted<IDirect3DDevice9> {
public:
    Device(std::shared_ptr<DeviceCore> core, D3DDEVTYPE type, const D3DPRESENT_PARAMETERS& params)
        : m_core(std::move(core)), m_type(type), m_params(params), m_render(kRenderStates, "render state"),
          m_sampler(kSamplerStates, "sampler state"), m_stage(kStageStates, "texture stage state") {
        // Lets DeviceCore::HandOutDevice give this device to its resources' GetDevice; the
        // destructor clears it, after which they get a failure.
        m_core->device = this;
        LiveDevices().push_back(this);
    }

    ~Device() override {
        // Drops the texture and stream references, then the target and back buffer, before
        // touching OpenGL.
        Unbind();
        Hold(m_target, static_cast<Surface*>(nullptr));
        Hold(m_backBuffer, static_cast<Surface*>(nullptr));
        // OpenGL objects are deleted only when the context can be made current; otherwise they are
        // not deleted here.
        if (m_core->MakeCurrent()) {
            if (m_depth) m_core->gl.deleteRenderbuffers(1, &m_depth);
            if (m_white) glDeleteTextures(1, &m_white);
        }
        m_core->device = nullptr;
        auto& live = LiveDevices();
        // Erase-remove takes this device out of the list that D3D9LoseEveryDevice walks.
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }

    // The back buffer, the depth buffer and the states of the parameters; false with the reason.
    bool Start(std::string& why) {
        if (!m_core->MakeCurrent()) {
            why = "the device's OpenGL context cannot be made current";
            return false;
        }
        // The 1 x 1 opaque white texture, bound when no texture is set. It is made once per device
        // and kept across Resets; MAX_LEVEL 0 makes it complete without mipmaps.
        if (!m_white) {
            const uint8_t white[4] = {255, 255, 255, 255};
            glGenTextures(1, &m_white);
            glBindTexture(GL_TEXTURE_2D, m_white);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, white);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        D3DSURFACE_DESC desc;
        desc.Format = m_params.BackBufferFormat;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        desc.Width = m_params.BackBufferWidth;
        desc.Height = m_params.BackBufferHeight;
        // Each Start builds a fresh back buffer, so a Reset with a new size or format replaces the
        // old one.
        auto* back = new Surface(m_core, Surface::Kind::RenderTarget, desc, nullptr);
        // On this failure the old back buffer and depth buffer are still in place.
        if (!back->Allocate(why)) {
            back->Release();
            return false;
        }
        // Hold takes the device's own reference, and the Release drops the one that creation gave.
        Hold(m_backBuffer, back);
        back->Release();
        m_backBufferDrawn = false;
        // The depth renderbuffer is remade at the back buffer's size. With EnableAutoDepthStencil
        // off, it stays 0 and Target attaches no depth.
        if (m_depth) m_core->gl.deleteRenderbuffers(1, &m_depth);
        m_depth = 0;
        if (m_params.EnableAutoDepthStencil) {
            m_core->gl.genRenderbuffers(1, &m_depth);
            m_core->gl.bindRenderbuffer(GL_RENDERBUFFER, m_depth);
            m_core->gl.renderbufferStorage(GL_RENDERBUFFER, GlDepthFormat(m_params.AutoDepthStencilFormat),
                                           GLsizei(desc.Width), GLsizei(desc.Height));
            m_core->gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
        }
        // Texture and stream are unbound and every state goes back to its default, as Reset
        // promises.
        Unbind();
        m_render.Restore();
        m_sampler.Restore();
        m_stage.Restore();
        // The one default that depends on the parameters: depth testing starts on exactly when a
        // depth buffer exists.
        m_render.Set(D3DRS_ZENABLE, m_depth ? D3DZB_TRUE : D3DZB_FALSE);
        m_world = m_view = m_projection = Identity();
        m_fvf = 0;
        m_inScene = false;
        // OpenGL's state may no longer match the cache after the rebuild, so the next draw sends
        // all of it.
        m_applied.valid = false;
        // Binding the back buffer also sets the viewport to the whole of it.
        if (!Target(m_backBuffer)) {
            why = "OpenGL cannot draw into a back buffer of " + Number(desc.Width) + " x " + Number(desc.Height) +
                  " with its depth buffer";
            return false;
        }
        // Catches errors from the texture, renderbuffer and framebuffer calls above, which report
        // none themselves.
        if (glGetError() != GL_NO_ERROR) {
            why = "OpenGL failed making the back buffer";
            return false;
        }
        return true;
    }

    // Loss as tests describe it.
    void Lose(const D3D9Loss& loss) {
        // Keeps the description so that Reset can replay it; TestCooperativeLevel counts
        // lostChecks down.
        m_loss = loss;
        m_lost = Lost::Lost;
        m_lostChecksLeft = loss.lostChecks;
    }

    HRESULT TestCooperativeLevel() override {
        // With lostChecks 2, the answers run DEVICELOST, DEVICELOST, then DEVICENOTRESET on every
        // call until a Reset succeeds. A count of 0 goes straight to DEVICENOTRESET.
        if (m_lost == Lost::Lost && m_lostChecksLeft > 0) {
            --m_lostChecksLeft;
            return D3DERR_DEVICELOST;
        }
        if (m_lost == Lost::Lost) m_lost = Lost::NotReset;
        return m_lost == Lost::NotReset ? D3DERR_DEVICENOTRESET : D3D_OK;
    }

    HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
        if (!caps) return Fail(D3DERR_INVALIDCALL, "no caps to fill");
        *caps = CapsOf(m_core->table, m_type, m_core->maxTextureSide);
        return D3D_OK;
    }

    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override {
        if (!params) return Fail(D3DERR_INVALIDCALL, "no parameters");
        // While TestCooperativeLevel would still answer DEVICELOST, Reset answers it too and
        // changes nothing.
        if (m_lost == Lost::Lost && m_lostChecksLeft > 0) return Fail(D3DERR_DEVICELOST, "the device is lost");
        if (m_lost != Lost::None) {
            // A reset result of DEVICELOST restarts the same count of lost checks. Other failures
            // leave the device waiting for another Reset. D3D_OK falls through to the real rebuild
            // below.
            if (m_loss.resetResult == D3DERR_DEVICELOST) {
                Lose(m_loss);
                return Fail(D3DERR_DEVICELOST, "the device was lost again");
            }
            if (FAILED(m_loss.resetResult)) {
                m_lost = Lost::NotReset;
                return Fail(m_loss.resetResult, "the device refuses to be reset");
            }
        }
        if (!params->Windowed) return Fail(D3DERR_NOTAVAILABLE, "this layer makes windowed devices only");
        // Works on a copy, so a refused call leaves both the device and the caller's parameters as
        // they were.
        D3DPRESENT_PARAMETERS next = *params;
        // An unknown format keeps the current one.
        if (next.BackBufferFormat == D3DFMT_UNKNOWN) next.BackBufferFormat = m_params.BackBufferFormat;
        if (!Listed(m_core->table.backBufferFormats, next.BackBufferFormat))
            return Fail(D3DERR_NOTAVAILABLE, "back buffer format " + Number(next.BackBufferFormat) + " is not available");
        if (next.EnableAutoDepthStencil && !Listed(m_core->table.depthFormats, next.AutoDepthStencilFormat))
            return Fail(D3DERR_INVALIDCALL, "depth format " + Number(next.AutoDepthStencilFormat) + " is not available");
        // Zero sizes and counts become 1; on success the adjusted values are written back to the
        // caller.
        next.BackBufferWidth = std::max<UINT>(next.BackBufferWidth, 1);
        next.BackBufferHeight = std::max<UINT>(next.BackBufferHeight, 1);
        next.BackBufferCount = std::max<UINT>(next.BackBufferCount, 1);
        if (next.BackBufferWidth > kMaxSide || next.BackBufferHeight > kMaxSide)
            return Fail(D3DERR_INVALIDCALL, "back buffer larger than " + Number(kMaxSide) + " pixels a side");
        // From here on, the new parameters are the device's; a failing Start is reported as a
        // driver error.
        m_params = next;
        std::string why;
        if (!Start(why)) return Fail(D3DERR_DRIVERINTERNALERROR, why);
        *params = next;
        // Only a successful rebuild ends a loss.
        m_lost = Lost::None;
        return D3D_OK;
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override {
        if (!texture) return Fail(D3DERR_INVALIDCALL, "no place for the texture");
        *texture = nullptr;
        if (shared) return Fail(D3DERR_INVALIDCALL, "this layer shares no resources");
        // Textures are only ever sampled, never drawn into.
        if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))
            return Fail(D3DERR_NOTAVAILABLE, "this layer draws into no textures");
        if (pool != D3DPOOL_MANAGED && pool != D3DPOOL_DEFAULT)
            return Fail(D3DERR_INVALIDCALL, "this layer keeps textures in the managed and default pools only");
        if (!Listed(m_core->table.textureFormats, format) || !FindColourLayout(format))
            return Fail(D3DERR_INVALIDCALL, "textures of format " + Number(format) + " are not available");
        // maxTextureSide was fixed when the device was made: the smaller of OpenGL's limit,
        // kMaxSide and the adapter table's limit.
        if (width == 0 || height == 0 || width > m_core->maxTextureSide || height > m_core->maxTextureSide)
            return Fail(D3DERR_INVALIDCALL, "a texture of " + Number(width) + " x " + Number(height) +
                                                " is beyond this device's limit");
        // Counts the levels of a full chain down to 1 x 1. For 256 x 64, shifts of 1 to 8 leave a
        // non-zero side and a shift of 9 does not, so chain is 9 (256 down to 1).
        UINT chain = 1;
        while ((width >> chain) || (height >> chain)) ++chain;
        if (levels > chain) return Fail(D3DERR_INVALIDCALL, "more levels than the texture's sides allow");
        D3DSURFACE_DESC level0;
        level0.Format = format;
        level0.Usage = usage;
        level0.Pool = pool;
        level0.Width = width;
        level0.Height = height;
        // levels 0 asks for the whole chain.
        auto* made = new Texture(m_core, level0, levels ? levels : chain);
        std::string why;
        if (!made->Allocate(why)) {
            made->Release();
            return Fail(E_OUTOFMEMORY, why);
        }
        *texture = made;
        return D3D_OK;
    }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override {
        if (!buffer) return Fail(D3DERR_INVALIDCALL, "no place for the vertex buffer");
        *buffer = nullptr;
        if (shared) return Fail(D3DERR_INVALIDCALL, "this layer shares no resources");
        VertexLayout layout;
        // fvf 0 is allowed for a buffer of raw bytes; layout.size then stays 0 and only the length
        // checks apply.
        if (fvf && !DecodeFvf(fvf, layout)) return Fail(D3DERR_INVALIDCALL, "vertex format " + Number(fvf) + " is not drawn");
        // 64 MiB, that is 67108864 bytes.
        constexpr UINT kMaxBytes = 64u << 20;
        // A buffer with a format must hold at least one whole vertex.
        if (length == 0 || length < layout.size || length > kMaxBytes)
            return Fail(D3DERR_INVALIDCALL, "a vertex buffer of " + Number(length) + " bytes");
        // DEFAULT, MANAGED and SYSTEMMEM pass; SCRATCH is refused.
        if (pool > D3DPOOL_SYSTEMMEM) return Fail(D3DERR_INVALIDCALL, "no such pool for a vertex buffer");
        D3DVERTEXBUFFER_DESC desc;
        desc.Usage = usage;
        desc.Pool = pool;
        desc.Size = length;
        desc.FVF = fvf;
        auto* made = new VertexBuffer(m_core, desc);
        if (!made->Allocate()) {
            made->Release();
            return Fail(E_OUTOFMEMORY, "out of memory for a vertex buffer");
        }
        *buffer = made;
        return D3D_OK;
    }

    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* shared) override {
        if (!surface) return Fail(D3DERR_INVALIDCALL, "no place for the surface");
        *surface = nullptr;
        if (multiSample != D3DMULTISAMPLE_NONE) return Fail(D3DERR_NOTAVAILABLE, "this layer has no multisampling");
        // Reading a render target back goes through GetRenderTargetData into a system-memory plain
        // surface instead.
        if (lockable) return Fail(D3DERR_NOTAVAILABLE, "this layer makes no lockable render targets");
        if (!Listed(m_core->table.renderTargetFormats, format))
            return Fail(D3DERR_NOTAVAILABLE, "render targets of format " + Number(format) + " are not available");
        // The size and colour-format checks and the allocation are shared with plain surfaces in
        // MakeSurface.
        return MakeSurface(Surface::Kind::RenderTarget, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                           shared, surface);
    }

    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override {
        if (!surface) return Fail(D3DERR_INVALIDCALL, "no place for the surface");
        *surface = nullptr;
        if (pool == D3DPOOL_MANAGED) return Fail(D3DERR_INVALIDCALL, "plain surfaces are never managed");
        if (!Listed(m_core->table.surfaceFormats, format))
            return Fail(D3DERR_INVALIDCALL, "surfaces of format " + Number(format) + " are not available");
        return MakeSurface(Surface::Kind::Plain, width, height, format, pool, 0, shared, surface);
    }

    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override {
        // Both pointers must be surfaces that AsSurface accepts for this core; the kinds and pool
        // are then checked.
        Surface* from = AsSurface(renderTarget, *m_core);
        Surface* to = AsSurface(destination, *m_core);
        if (!from || from->GetKind() != Surface::Kind::RenderTarget)
            return Fail(D3DERR_INVALIDCALL, "the source is no render target of this device");
        if (!to || to->GetKind() != Surface::Kind::Plain || to->Desc().Pool != D3DPOOL_SYSTEMMEM)
            return Fail(D3DERR_INVALIDCALL, "the destination is no system-memory surface of this device");
        const D3DSURFACE_DESC &a = from->Desc(), &b = to->Desc();
        if (a.Width != b.Width || a.Height != b.Height || a.Format != b.Format)
            return Fail(D3DERR_INVALIDCALL, "render target and destination differ in size or format");
        std::string why;
        // A render target without storage, such as a back buffer dropped by SetRenderTarget, is
        // allocated again before reading.
        if (!from->HasStorage() && !from->Allocate(why)) return Fail(D3DERR_DRIVERINTERNALERROR, why);
        D3DLOCKED_RECT locked;
        // The destination stays locked during the copy and is unlocked on every path after this
        // one.
        if (FAILED(to->LockRect(&locked, nullptr, 0))) return D3DERR_INVALIDCALL;
        if (!m_core->MakeCurrent()) {
            to->UnlockRect();
            return Fail(D3DERR_DRIVERINTERNALERROR, "the device's OpenGL context cannot be made current");
        }
        const int w = int(a.Width), h = int(a.Height);
        // Reads 4-byte BGRA whatever the target's format; FromBgraRow converts each row to the
        // destination's layout. Rows of w x 4 bytes are always 4-aligned, which matches
        // GL_PACK_ALIGNMENT 4.
        const size_t rowBytes = size_t(w) * 4;
        // A band of rows at a time, so the read-back never holds a second copy of the target.
        constexpr int kBandRows = 64;
        // For a 480-row target: a band of 64, seven full bands and a last one of 32 rows. The
        // staging buffer is kept between calls and reallocated only when its size changes.
        const int band = std::min(h, kBandRows);
        if (m_readPixels.size() != rowBytes * size_t(band)) m_readPixels.assign(rowBytes * size_t(band), 0);
        m_core->gl.bindFramebuffer(GL_FRAMEBUFFER, from->Framebuffer());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // bottom counts rows from OpenGL's bottom edge. Row r of a band lands in surface row h - 1
        // - bottom - r, so bottom 0, r 0 fills the surface's last row.
        for (int bottom = 0; bottom < h; bottom += band) {
            const int rows = std::min(band, h - bottom);
            glReadPixels(0, bottom, w, rows, GL_BGRA, GL_UNSIGNED_BYTE, m_readPixels.data());
            // OpenGL hands the bottom row first; surfaces keep the top row first.
            for (int r = 0; r < rows; ++r)
                FromBgraRow(to->Layout(), m_readPixels.data() + size_t(r) * rowBytes, to->Row(h - 1 - bottom - r), w);
        }
        // Rebinds the current target's framebuffer, so later draws go where they did before.
        m_core->gl.bindFramebuffer(GL_FRAMEBUFFER, m_target->Framebuffer());
        to->UnlockRect();
        return D3D_OK;
    }

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
        if (index != 0) return Fail(D3DERR_INVALIDCALL, "this layer draws into one target");
        Surface* s = AsSurface(surface, *m_core);
        if (!s || s->GetKind() != Surface::Kind::RenderTarget)
            return Fail(D3DERR_INVALIDCALL, "render target 0 must be a render target of this device");
        if (!m_core->MakeCurrent()) return Fail(D3DERR_DRIVERINTERNALERROR, "the device's OpenGL context cannot be made current");
        Surface* before = m_target;
        // Target allocates the surface if needed, attaches the depth buffer and resets the
        // viewport; on failure the previous target stays bound.
        if (!Target(s)) return Fail(D3DERR_INVALIDCALL, "OpenGL cannot draw into that target with the depth buffer");
        // A back buffer never drawn into holds nothing worth keeping: a device that draws into
        // targets of its own should not pay a second frame's worth of memory for it. Targeting
        // it again makes it anew.
        if (before == m_backBuffer && s != m_backBuffer && !m_backBufferDrawn) m_backBuffer->DropStorage();
        return D3D_OK;
    }

    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override {
        if (!surface) return Fail(D3DERR_INVALIDCALL, "no place for the surface");
        *surface = nullptr;
        if (index != 0) return Fail(D3DERR_NOTFOUND, "this layer draws into one target");
        *surface = m_target;
        // The caller gets its own reference and releases it.
        m_target->AddRef();
        return D3D_OK;
    }

    HRESULT BeginScene() override {
        if (m_inScene) return Fail(D3DERR_INVALIDCALL, "BeginScene inside a scene");
        m_inScene = true;
        return D3D_OK;
    }

    HRESULT EndScene() override {
        if (!m_inScene) return Fail(D3DERR_INVALIDCALL, "EndScene without BeginScene");
        m_inScene = false;
        // Sends the pending commands on; the device never presents its back buffer.
        if (m_core->MakeCurrent()) glFlush();
        return D3D_OK;
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override {
        // Refuses an empty mask and unknown flags.
        if (!flags || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
            return Fail(D3DERR_INVALIDCALL, "nothing to clear");
        if ((flags & D3DCLEAR_ZBUFFER) && !m_depth) return Fail(D3DERR_INVALIDCALL, "there is no depth buffer to clear");
        if (flags & D3DCLEAR_STENCIL) return Fail(D3DERR_INVALIDCALL, "this layer keeps no stencil");
        if (count && !rects) return Fail(D3DERR_INVALIDCALL, "rectangles counted but not given");
        if (!m_core->MakeCurrent()) return Fail(D3DERR_DRIVERINTERNALERROR, "the device's OpenGL context cannot be made current");
        // Marks the back buffer as worth keeping, so SetRenderTarget will not drop its storage.
        if (m_target == m_backBuffer) m_backBufferDrawn = true;
        const Bgra c = FromD3dColour(colour);
        glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        glClearDepth(z);
        // Direct3D's Clear ignores the write masks. Setting them changes OpenGL state behind
        // ApplyState's cache, hence the invalidation.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        m_applied.valid = false;
        const GLbitfield bits =
            ((flags & D3DCLEAR_TARGET) ? GL_COLOR_BUFFER_BIT : 0) | ((flags & D3DCLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0);
        glEnable(GL_SCISSOR_TEST);
        // Clearing is limited to the viewport and, with rectangles, to each rectangle's overlap
        // with it.
        const D3DRECT whole{LONG(m_viewport.X), LONG(m_viewport.Y), LONG(m_viewport.X + m_viewport.Width),
                            LONG(m_viewport.Y + m_viewport.Height)};
        // count 0 runs once, over the whole viewport.
        for (DWORD i = 0; i < std::max<DWORD>(count, 1); ++i) {
            D3DRECT r = whole;
            if (count) {
                r.x1 = std::max(r.x1, rects[i].x1);
                r.y1 = std::max(r.y1, rects[i].y1);
                r.x2 = std::min(r.x2, rects[i].x2);
                r.y2 = std::min(r.y2, rects[i].y2);
            }
            // An empty rectangle, or one entirely outside the viewport, is skipped.
            if (r.x1 >= r.x2 || r.y1 >= r.y2) continue;
            // Direct3D counts y from the top, OpenGL's scissor from the bottom. On a 480-row
            // target, y1 0 and y2 100 give a scissor at y 380 with height 100.
            glScissor(r.x1, GLint(m_target->Desc().Height) - r.y2, r.x2 - r.x1, r.y2 - r.y1);
            glClear(bits);
        }
        glDisable(GL_SCISSOR_TEST);
        return D3D_OK;
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        D3DMATRIX* slot = Transform(state);
        if (!slot || !matrix) return Fail(D3DERR_INVALIDCALL, "transform " + Number(state) + " is not kept");
        *slot = *matrix;
        return D3D_OK;
    }

    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
        D3DMATRIX* slot = Transform(state);
        if (!slot || !matrix) return Fail(D3DERR_INVALIDCALL, "transform " + Number(state) + " is not kept");
        *matrix = *slot;
        return D3D_OK;
    }

    HRESULT SetViewport(const D3DVIEWPORT9* v) override {
        if (!v) return Fail(D3DERR_INVALIDCALL, "no viewport");
        const D3DSURFACE_DESC& t = m_target->Desc();
        // Written as Width > t.Width - X, after X < t.Width is checked, so neither the sum nor the
        // subtraction can wrap. The depth range must keep 0 <= MinZ <= MaxZ <= 1, and a NaN fails.
        if (v->Width == 0 || v->Height == 0 || v->X >= t.Width || v->Y >= t.Height || v->Width > t.Width - v->X ||
            v->Height > t.Height - v->Y || !(v->MinZ >= 0 && v->MinZ <= v->MaxZ && v->MaxZ <= 1))
            return Fail(D3DERR_INVALIDCALL, "the viewport leaves the render target");
        m_viewport = *v;
        return D3D_OK;
    }

    HRESULT GetViewport(D3DVIEWPORT9* v) override {
        if (!v) return Fail(D3DERR_INVALIDCALL, "no viewport to fill");
        *v = m_viewport;
        return D3D_OK;
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override { return m_render.Set(state, value); }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override { return m_render.Get(state, value); }

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        if (stage != 0) return Fail(D3DERR_INVALIDCALL, "this layer draws with texture stage 0 only");
        Texture* t = AsTexture(texture, *m_core);
        // Null unbinds; a non-null texture must be one that AsTexture accepts for this core.
        if (texture && !t) return Fail(D3DERR_INVALIDCALL, "not a texture of this device");
        Hold(m_texture, t);
        return D3D_OK;
    }

    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
        if (stage != 0 || !texture) return Fail(D3DERR_INVALIDCALL, "this layer draws with texture stage 0 only");
        *texture = m_texture;
        if (m_texture) m_texture->AddRef();
        return D3D_OK;
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        if (stage != 0) return Fail(D3DERR_INVALIDCALL, "this layer draws with texture stage 0 only");
        return m_stage.Set(type, value);
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
        if (stage != 0) return Fail(D3DERR_INVALIDCALL, "this layer draws with texture stage 0 only");
        return m_stage.Get(type, value);
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        if (sampler != 0) return Fail(D3DERR_INVALIDCALL, "this layer samples with sampler 0 only");
        // Mirror addressing passes the state range, but the adapter table can switch it off, in
        // line with the caps it reports.
        if ((type == D3DSAMP_ADDRESSU || type == D3DSAMP_ADDRESSV) && value == D3DTADDRESS_MIRROR && !m_core->table.mirror)
            return Fail(D3DERR_INVALIDCALL, "this device cannot mirror textures");
        return m_sampler.Set(type, value);
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
        if (sampler != 0) return Fail(D3DERR_INVALIDCALL, "this layer samples with sampler 0 only");
        return m_sampler.Get(type, value);
    }

    HRESULT SetFVF(DWORD fvf) override {
        VertexLayout layout;
        // Only formats that DecodeFvf accepts are stored; DrawPrimitive decodes again when it
        // draws.
        if (!DecodeFvf(fvf, layout)) return Fail(D3DERR_INVALIDCALL, "vertex format " + Number(fvf) + " is not drawn");
        m_fvf = fvf;
        return D3D_OK;
    }

    HRESULT GetFVF(DWORD* fvf) override {
        if (!fvf) return Fail(D3DERR_INVALIDCALL, "no place for the vertex format");
        *fvf = m_fvf;
        return D3D_OK;
    }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
        if (stream != 0) return Fail(D3DERR_INVALIDCALL, "this layer draws from stream 0 only");
        VertexBuffer* b = AsVertexBuffer(buffer, *m_core);
        // Null unbinds the stream; a non-null buffer must belong to this core.
        if (buffer && !b) return Fail(D3DERR_INVALIDCALL, "not a vertex buffer of this device");
        Hold(m_stream, b);
        // The offset and stride are checked only when drawing.
        m_streamOffset = offset;
        m_streamStride = stride;
        return D3D_OK;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override {
        if (!m_inScene) return Fail(D3DERR_INVALIDCALL, "drawing outside BeginScene and EndScene");
        const PrimitiveRow* prim = nullptr;
        for (const PrimitiveRow& row : kPrimitives)
            if (row.type == type) prim = &row;
        if (!prim) return Fail(D3DERR_INVALIDCALL, "no such primitive type: " + Number(type));
        // Zero primitives draw nothing and succeed before the remaining checks.
        if (primitiveCount == 0) return D3D_OK;
        // Marks the back buffer as worth keeping for SetRenderTarget.
        if (m_target == m_backBuffer) m_backBufferDrawn = true;
        VertexLayout layout;
        if (!DecodeFvf(m_fvf, layout)) return Fail(D3DERR_INVALIDCALL, "no vertex format set");
        if (!m_stream) return Fail(D3DERR_INVALIDCALL, "no vertex buffer on stream 0");
        if (m_stream->Locked()) return Fail(D3DERR_INVALIDCALL, "the vertex buffer is locked");
        if (m_streamStride < layout.size) return Fail(D3DERR_INVALIDCALL, "the stride is shorter than a vertex");
        // 64-bit arithmetic, so large counts cannot wrap. A strip of 4 triangles from vertex 0
        // with stride 24 and 24-byte vertices needs 6 vertices, so end = 0 + 5 x 24 + 24 = 144
        // bytes. The last vertex needs only its layout size, not a whole stride.
        const uint64_t vertices = uint64_t(prim->perPrimitive) * primitiveCount + prim->extra;
        const uint64_t end = uint64_t(m_streamOffset) + (uint64_t(startVertex) + vertices - 1) * m_streamStride + layout.size;
        if (end > m_stream->Bytes().size()) return Fail(D3DERR_INVALIDCALL, "the vertices run past the vertex buffer");
        if (!m_core->MakeCurrent()) return Fail(D3DERR_DRIVERINTERNALERROR, "the device's OpenGL context cannot be made current");
        // Copies the vertices into tightly packed arrays, so OpenGL draws from index 0 with stride
        // 0.
        Gather(layout, startVertex, size_t(vertices));
        ApplyState();
        // Client arrays are enabled only for this draw. Colour and texture coordinates are always
        // given, filled with defaults when the format has none.
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, m_positions.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, m_colours.data());
        glTexCoordPointer(2, GL_FLOAT, 0, m_uvs.data());
        glDrawArrays(prim->mode, 0, GLsizei(vertices));
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        return D3D_OK;
    }

private:
    enum class Lost { None, Lost, NotReset };

    HRESULT MakeSurface(Surface::Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage,
                        HANDLE* shared, IDirect3DSurface9** surface) {
        if (shared) return Fail(D3DERR_INVALIDCALL, "this layer shares no resources");
        if (!FindColourLayout(format)) return Fail(D3DERR_INVALIDCALL, "format " + Number(format) + " is no colour format");
        // kMaxSide bounds plain surfaces and render targets; textures use the per-device
        // maxTextureSide.
        if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
            return Fail(D3DERR_INVALIDCALL, "a surface of " + Number(width) + " x " + Number(height));
        D3DSURFACE_DESC desc;
        desc.Format = format;
        desc.Usage = usage;
        desc.Pool = pool;
        desc.Width = width;
        desc.Height = height;
        auto* made = new Surface(m_core, kind, desc, nullptr);
        std::string why;
        if (!made->Allocate(why)) {
            made->Release();
            // Render targets report video memory, plain surfaces ordinary memory.
            return Fail(kind == Surface::Kind::RenderTarget ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY, why);
        }
        *surface = made;
        return D3D_OK;
    }

    // Only the three transforms this layer draws with; any other gives null, which SetTransform
    // and GetTransform refuse.
    D3DMATRIX* Transform(D3DTRANSFORMSTATETYPE state) {
        switch (state) {
        case D3DTS_WORLD: return &m_world;
        case D3DTS_VIEW: return &m_view;
        case D3DTS_PROJECTION: return &m_projection;
        default: return nullptr;
        }
    }

    void Unbind() {
        Hold(m_texture, static_cast<Texture*>(nullptr));
        Hold(m_stream, static_cast<VertexBuffer*>(nullptr));
    }

    // Draws into the surface from now on, with the depth buffer, over a viewport of all of it.
    bool Target(Surface* s) {
        std::string why;
        // A surface without storage, such as a dropped back buffer, is allocated again here.
        if (!s->HasStorage() && !s->Allocate(why)) return false;
        m_core->gl.bindFramebuffer(GL_FRAMEBUFFER, s->Framebuffer());
        // Every target gets the same depth renderbuffer; when m_depth is 0, depth is detached.
        m_core->gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        if (m_core->gl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Puts back the previous target's framebuffer and leaves m_target unchanged.
            m_core->gl.bindFramebuffer(GL_FRAMEBUFFER, m_target ? m_target->Framebuffer() : 0);
            return false;
        }
        Hold(m_target, s);
        m_viewport = D3DVIEWPORT9{0, 0, s->Desc().Width, s->Desc().Height, 0, 1};
        return true;
    }

    // The drawn vertices as OpenGL's arrays; colours from 0xAARRGGBB to bytes R, G, B, A.
    void Gather(const VertexLayout& layout, UINT start, size_t count) {
        m_positions.resize(count * 3);
        m_colours.resize(count * 4);
        m_uvs.assign(count * 2, 0.0f);
        // Lighting on gives opaque black; the diffuse colour is read only with lighting off, and
        // white stands in when the format has none.
        const bool lit = m_render[D3DRS_LIGHTING] != FALSE;
        const uint8_t* v = m_stream->Bytes().data() + m_streamOffset + size_t(start) * m_streamStride;
        for (size_t i = 0; i < count; ++i, v += m_streamStride) {
            // The position is always the first 12 bytes; a normal, when present, is skipped
            // through the offsets DecodeFvf gave.
            std::memcpy(&m_positions[i * 3], v, 12);
            // With lighting on and no light, which this layer never has, every colour is black.
            D3DCOLOR c = 0xFFFFFFFF;
            if (lit)
                c = 0xFF000000;
            else if (layout.diffuse >= 0)
                std::memcpy(&c, v + layout.diffuse, 4);
            // 0xAARRGGBB, read in host byte order, becomes bytes R, G, B, A: 0x80FF0000 gives 255,
            // 0, 0, 128.
            m_colours[i * 4] = uint8_t(c >> 16);
            m_colours[i * 4 + 1] = uint8_t(c >> 8);
            m_colours[i * 4 + 2] = uint8_t(c);
            m_colours[i * 4 + 3] = uint8_t(c >> 24);
            // Without texture coordinates, the zeros from assign stay, so every vertex samples at
            // (0, 0).
            if (layout.tex >= 0) std::memcpy(&m_uvs[i * 2], v + layout.tex, 8);
        }
    }

    // OpenGL's state as the device last set it, so that a draw changes only what differs: every
    // change makes the rasteriser check its state again.
    struct Applied {
        // False after creation, Reset and Clear; ApplyState then sends every part.
        bool valid = false;
        std::array<GLint, 4> viewport{};
        std::array<float, 2> depthRange{};
        std::array<float, 32> matrices{};  // projection, then model-view
        std::array<GLenum, 4> depth{};     // test on, function, writes, cull
        std::array<GLenum, 6> combine{};
    };

    template <class T>
    static bool Changed(T& last, const T& now, bool valid) {
        // With an invalid cache it always reports a change and stores the new value.
        if (valid && last == now) return false;
        last = now;
        return true;
    }

    void ApplyState() {
        // Read before it is set, so this call still sends everything when the cache was invalid.
        const bool valid = m_applied.valid;
        m_applied.valid = true;
        const GLint targetH = GLint(m_target->Desc().Height);
        // OpenGL's viewport origin is at the bottom left: a 100-row viewport at Y 0 on a 480-row
        // target starts at 380.
        const std::array<GLint, 4> viewport{GLint(m_viewport.X), targetH - GLint(m_viewport.Y + m_viewport.Height),
                                            GLint(m_viewport.Width), GLint(m_viewport.Height)};
        if (Changed(m_applied.viewport, viewport, valid)) glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        if (Changed(m_applied.depthRange, {m_viewport.MinZ, m_viewport.MaxZ}, valid))
            glDepthRange(m_viewport.MinZ, m_viewport.MaxZ);
        // The clip-space shift depends on the viewport size, so changing only the viewport changes
        // the matrices too.
        const D3DMATRIX projection = Multiply(m_projection, ClipToGl(m_viewport.Width, m_viewport.Height));
        const D3DMATRIX modelView = Multiply(m_world, m_view);
        std::array<float, 32> matrices;
        std::memcpy(matrices.data(), &projection.m[0][0], 64);
        std::memcpy(matrices.data() + 16, &modelView.m[0][0], 64);
        if (Changed(m_applied.matrices, matrices, valid)) {
            // A row-vector matrix stored row by row reads, column by column, as its column-vector form.
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(matrices.data());
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(matrices.data() + 16);
        }

        // Both APIs judge winding as the triangle shows on screen.
        const DWORD cull = m_render[D3DRS_CULLMODE];
        // Depth testing happens only with a depth buffer and ZENABLE TRUE, and writes follow
        // ZWRITEENABLE. CCW culling becomes front face CW with back faces culled, so
        // counter-clockwise triangles are dropped; CW is the reverse.
        const std::array<GLenum, 4> depth{
            GLenum(m_depth && m_render[D3DRS_ZENABLE] == D3DZB_TRUE), GlCompare(m_render[D3DRS_ZFUNC]),
            GLenum(m_render[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE),
            cull == D3DCULL_NONE ? GLenum(GL_NONE) : cull == D3DCULL_CW ? GLenum(GL_CCW) : GLenum(GL_CW)};
        if (Changed(m_applied.depth, depth, valid)) {
            if (depth[0]) {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(depth[1]);
                glDepthMask(GLboolean(depth[2]));
            } else {
                glDisable(GL_DEPTH_TEST);
            }
            if (depth[3] == GL_NONE) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
                glFrontFace(depth[3]);
            }
        }

        // A stage without a texture samples opaque white, so its diffuse colour shows.
        if (!valid) glEnable(GL_TEXTURE_2D);
        // Sampler states are mapped to OpenGL's values on every draw that has a texture.
        if (m_texture)
            m_texture->Bind({GLint(GlAddress(m_sampler[D3DSAMP_ADDRESSU])), GLint(GlAddress(m_sampler[D3DSAMP_ADDRESSV])),
                             m_sampler[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST,
                             GLint(GlMinFilter(m_sampler[D3DSAMP_MINFILTER], m_sampler[D3DSAMP_MIPFILTER]))});
        else
            glBindTexture(GL_TEXTURE_2D, m_white);

        const DWORD colourOp = m_stage[D3DTSS_COLOROP];
        const Combine rgb = GlCombine(colourOp, m_stage[D3DTSS_COLORARG1], m_stage[D3DTSS_COLORARG2]);
        // A disabled colour operation at stage 0 disables the alpha operation as well.
        const Combine alpha = GlCombine(colourOp == D3DTOP_DISABLE ? DWORD(D3DTOP_DISABLE) : m_stage[D3DTSS_ALPHAOP],
                                        m_stage[D3DTSS_ALPHAARG1], m_stage[D3DTSS_ALPHAARG2]);
        // The combiner is the last step, so an unchanged combiner ends the function early.
        if (!Changed(m_applied.combine, {rgb.mode, rgb.src0, rgb.src1, alpha.mode, alpha.src0, alpha.src1}, valid))
            return;
        // The RGB and alpha halves are set from the two Combines, using colour operands for RGB
        // and alpha operands for alpha.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(rgb.mode));
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GLint(rgb.src0));
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GLint(rgb.src1));
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GLint(alpha.mode));
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GLint(alpha.src0));
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GLint(alpha.src1));
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    }

    // Shared with the device's resources, which reach the device back through it.
    std::shared_ptr<DeviceCore> m_core;
    D3DDEVTYPE m_type;
    D3DPRESENT_PARAMETERS m_params;
    StateSet<std::size(kRenderStates)> m_render;
    StateSet<std::size(kSamplerStates)> m_sampler;
    StateSet<std::size(kStageStates)> m_stage;
    D3DMATRIX m_world = Identity(), m_view = Identity(), m_projection = Identity();
    // Set to the whole target by Target; SetViewport narrows it.
    D3DVIEWPORT9 m_viewport;
    // 0 until SetFVF is called, and DrawPrimitive refuses to draw with 0.
    DWORD m_fvf = 0;
    bool m_inScene = false;
    Surface* m_backBuffer = nullptr;
    bool m_backBufferDrawn = false;  // cleared or drawn into since the device (re)made it
    Surface* m_target = nullptr;
    Texture* m_texture = nullptr;
    VertexBuffer* m_stream = nullptr;
    UINT m_streamOffset = 0, m_streamStride = 0;
    // m_depth 0 means there is no depth buffer; m_white is made in the first Start.
    GLuint m_depth = 0, m_white = 0;
    Lost m_lost = Lost::None;
    D3D9Loss m_loss;
    // The DEVICELOST answers still to come before DEVICENOTRESET.
    int m_lostChecksLeft = 0;
    // Kept between draws so that their capacity is reused.
    std::vector<float> m_positions, m_uvs;
    std::vector<uint8_t> m_colours;
    std::vector<uint8_t> m_readPixels;
    Applied m_applied;
};

// Sets *out before the check, so a caller sees null when the device is gone.
HRESULT DeviceCore::HandOutDevice(IDirect3DDevice9** out) {
    if (!out) return Fail(D3DERR_INVALIDCALL, "no place for the device");
    *out = device;
    if (!device) return Fail(D3DERR_INVALIDCALL, "the device is gone");
    device->AddRef();
    return D3D_OK;
}

namespace {

template <class Fn>
bool Load(Fn& slot, const platform::GlContext& context, const char* name) {
    slot = reinterpret_cast<Fn>(context.ProcAddress(name));
    return slot != nullptr;
}

bool LoadEntryPoints(GlEntryPoints& gl, const platform::GlContext& c) {
    // The &= still tries every entry point after one is missing; any missing one fails the whole
    // load.
    bool ok = Load(gl.genFramebuffers, c, "glGenFramebuffers");
    ok &= Load(gl.bindFramebuffer, c, "glBindFramebuffer");
    ok &= Load(gl.framebufferRenderbuffer, c, "glFramebufferRenderbuffer");
    ok &= Load(gl.checkFramebufferStatus, c, "glCheckFramebufferStatus");
    ok &= Load(gl.deleteFramebuffers, c, "glDeleteFramebuffers");
    ok &= Load(gl.genRenderbuffers, c, "glGenRenderbuffers");
    ok &= Load(gl.bindRenderbuffer, c, "glBindRenderbuffer");
    ok &= Load(gl.renderbufferStorage, c, "glRenderbufferStorage");
    ok &= Load(gl.deleteRenderbuffers, c, "glDeleteRenderbuffers");
    ok &= Load(gl.clipControl, c, "glClipControl");
    return ok;
}

}  // namespace

HRESULT CreateGlDevice(const D3D9Adapter& adapter, D3DDEVTYPE type, DWORD behaviour,
                       const D3DPRESENT_PARAMETERS& params, IDirect3DDevice9** device) {
    auto core = std::make_shared<DeviceCore>();
    std::string why;
    core->context = platform::GlContext::Create(why);
    if (!core->context) return Fail(D3DERR_NOTAVAILABLE, "no OpenGL context for the device: " + why);
    // The device needs both the loaded entry point and the extension name for clip control.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // Depth from 0 to w as Direct3D clips it, without remapping it to OpenGL's -w..w, which
    // would cost the depth buffer its precision when a projection keeps depth in a narrow band.
    if (!LoadEntryPoints(core->gl, *core->context) || !platform::HasExtensionName(extensions, "GL_ARB_clip_control"))
        return Fail(D3DERR_NOTAVAILABLE, "the OpenGL driver has no framebuffer objects or no depth clipping from 0");
    // Keeps OpenGL's lower-left window origin, which every y flip in this file assumes, and makes
    // clip depth 0..w.
    core->gl.clipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    core->table = *TableOf(adapter, type);
    GLint glMax = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glMax);
    // At least 1 and at most kMaxSide, then lowered to the adapter table's limit when that is not
    // 0. A table limit of 1024 caps textures at 1024 even where OpenGL allows more.
    core->maxTextureSide = std::min<DWORD>(kMaxSide, DWORD(std::max(glMax, 1)));
    if (core->table.maxTextureSize) core->maxTextureSide = std::min(core->maxTextureSide, core->table.maxTextureSize);
    // The device shares the core. If Start fails, the Release drops the only reference, which runs
    // the destructor.
    auto* made = new Device(core, type, params);
    if (!made->Start(why)) {
        made->Release();
        return Fail(D3DERR_NOTAVAILABLE, why);
    }
    *device = made;
    return D3D_OK;
}

}  // namespace d3d9

HRESULT D3D9LoseDevice(IDirect3DDevice9* device, const D3D9Loss& loss) {
    // dynamic_cast accepts only this layer's devices; null gives null and is refused.
    auto* d = dynamic_cast<d3d9::Device*>(device);
    if (!d) return d3d9::Fail(D3DERR_INVALIDCALL, "not a device of this layer");
    d->Lose(loss);
    return D3D_OK;
}

int D3D9LoseEveryDevice(const D3D9Loss& loss) {
    // Applies to every device in the live list, whatever its state; a device that is already lost
    // starts the new loss over.
    for (d3d9::Device* d : d3d9::LiveDevices()) d->Lose(loss);
    return int(d3d9::LiveDevices().size());
}
