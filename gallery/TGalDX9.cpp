/*
 * Draws the gallery with Direct3D 9 into an offscreen render target and copies each frame into the
 * core's GalleryImg bitmap. StartEngine chooses the device type and the target, texture and depth
 * formats, creates the device and target, and sets render state through CreateResources.
 * BuildMeshes and Hung upload vertex batches into managed vertex buffers. DrawAndReadBack then
 * draws borders, surfaces, doors, frames and pictures in that order. Each picture keeps its own
 * textures and buffers, refilled when its GeometryVersion moves on. Reset recovers a lost device,
 * rebuilds the target and render state, and regenerates the gallery.
 */
#include "gallery/TGalDX9.h"

#include <algorithm>
#include <cstring>

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "gallery/gallery_pictures.h"
#include "gallery/mesh_textures.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "platform/prompt.h"

namespace {

// Position, diffuse colour and one texture coordinate set come to 24 bytes per vertex. Fill copies
// GalVertex arrays byte for byte into buffers of this format, so the assert guards that copy.
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT kStride = 24;
static_assert(sizeof(GalVertex) == kStride, "a vertex is laid out as the vertex format says");

// Tried in order, and the first format CheckFormat accepts wins; StartEngine falls back to
// X1R5G5B5 when none passes.
constexpr D3DFORMAT kTargetFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R8G8B8};
// Same first-accepted rule for textures, again falling back to X1R5G5B5.
constexpr D3DFORMAT kTextureFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4,
                                         D3DFMT_A1R5G5B5};
// Depth-stencil candidates in preference order; D3DFMT_UNKNOWN is used when none passes.
constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D24X8, D3DFMT_D24S8,         D3DFMT_D24FS8,
                                       D3DFMT_D24X4S4, D3DFMT_D16,        D3DFMT_D32,
                                       D3DFMT_D15S1, D3DFMT_D16_LOCKABLE, D3DFMT_D32F_LOCKABLE};

struct Attempt {
    DWORD behaviour;
    D3DSWAPEFFECT swapEffect;
};
// StartEngine runs all four attempts on the chosen device type and then all four on the reference
// device. Hardware vertex processing is tried before software, and DISCARD before COPY within
// each.
constexpr Attempt kAttempts[] = {{D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DSWAPEFFECT_DISCARD},
                                 {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DSWAPEFFECT_COPY},
                                 {D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DSWAPEFFECT_DISCARD},
                                 {D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DSWAPEFFECT_COPY}};

// Magnification, minification and mip filter by quality 1..6.
struct Filters {
    D3DTEXTUREFILTERTYPE mag, min, mip;
};
// Indexed by the clamped quality minus one, so quality 4 gives point magnification, linear
// minification and point mip filtering.
constexpr Filters kFilters[] = {{D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE},
                                {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_NONE},
                                {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE},
                                {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_POINT},
                                {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT},
                                {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR}};

// A frame buffer holds 4-vertex quads: four corners from vertex 0, four bars from vertex 16, then
// any stand from vertex 32.
constexpr int kFrameQuads = 8;  // corner squares and bars; a stand adds three

// Copies an X8R8G8B8 surface of the bitmap's size into the bitmap. A device context would
// convert every pixel into its own bitmap and back again, about a third of a frame's time.
bool CopyLocked(IDirect3DSurface9& surface, OrbImgUt::TDibImg& img) {
    // A lock failure returns false, and ReadBack then falls back to the device-context copy.
    D3DLOCKED_RECT locked;
    if (FAILED(surface.LockRect(&locked, nullptr, D3DLOCK_READONLY)) || !locked.pBits) return false;
    const int w = img.Width();
    for (int y = 0; y < img.Height(); ++y) {
        // Rows are stepped by the lock's Pitch, which can exceed width × 4.
        const uint8_t* from = static_cast<const uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch;
        uint8_t* to = img.TopRow(y);
        // Takes the first three bytes of each 4-byte pixel into the bitmap's 3-byte pixels and
        // drops the fourth.
        for (int x = 0; x < w; ++x, from += 4, to += 3) std::memcpy(to, from, 3);
    }
    surface.UnlockRect();
    return true;
}

D3DMATRIX ToD3d(const gallery::Mat4& m) {
    D3DMATRIX out;
    // Copies the 16 floats in storage order, with no transpose.
    std::memcpy(out.m, m.data(), sizeof(out.m));
    return out;
}

// Builds the message shown after the last device attempt fails. D3DERR_NOTAVAILABLE becomes
// "Unavailable /", and any other HRESULT and the formats are printed as numbers.
QString CreateFailureText(HRESULT result, D3DFORMAT adapter, D3DFORMAT texture, D3DFORMAT depth, DWORD behaviour,
                          D3DSWAPEFFECT swapEffect) {
    const QString head = result == D3DERR_NOTAVAILABLE ? QStringLiteral("Unavailable /") : QString::number(result);
    return QStringLiteral("DXDev create failure - %1 Adapt Format-%2 Tex Format-%3 Depth Format-%4 Dev Behavior-%5 "
                          "Swap Effect-%6")
        .arg(head)
        .arg(int32_t(adapter))
        .arg(int32_t(texture))
        .arg(int32_t(depth))
        .arg(int32_t(behaviour))
        .arg(int32_t(swapEffect));
}

}  // namespace

// A picture with its textures and its photo, frame and caption buffers.
struct TGalDX9::DxPict : TGalPict {
    std::shared_ptr<TGalTexDX9> photoTex, cornerTex, sideTex;
    std::unique_ptr<TGalTexDX9> captionTex;
    Buffer photo, frame, caption;
    // The GeometryVersion last uploaded to this picture's buffers. FreePicture sets it to 0, so
    // Hung refills them whenever that differs from the current version.
    int uploadedVersion = 0;
};

TGalDX9::TGalDX9(WId window, TAppCore* core, TAlbum* album) : TGallery(window, core, album, gallery::Axes::Direct3D) {
    // The render size is taken from the core's screen size; Reset reads it again.
    m_renderW = core->ScreenW;
    m_renderH = core->ScreenH;
}

TGalDX9::~TGalDX9() {
    // Picture and mesh resources made by the device are released before the device, and the device
    // before the Direct3D object.
    FreePictures(true);
    Pictures.clear();
    m_device.reset();
    m_d3d.reset();
}

bool TGalDX9::CheckFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
    // Checks against the default adapter with m_deviceType and m_adapterFormat, so StartEngine
    // sets both before calling this.
    return m_d3d && SUCCEEDED(m_d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, m_deviceType, m_adapterFormat, usage, type,
                                                       format));
}

bool TGalDX9::StartEngine() {
    m_d3d.reset(Direct3DCreate9(D3D_SDK_VERSION));
    if (!m_d3d) {
        m_core->Prompts().Exclamation(QStringLiteral("DXObj create failure!"));
        return false;
    }
    D3DDISPLAYMODE mode;
    if (FAILED(m_d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) return false;
    m_adapterFormat = mode.Format;
    m_deviceType = D3DDEVTYPE_HAL;
    auto backBuffer = [&](D3DFORMAT f) {
        return SUCCEEDED(m_d3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_adapterFormat, f, TRUE));
    };
    // If the hardware device can show neither back-buffer format in a window, the reference device
    // is used from the start.
    if (!backBuffer(D3DFMT_X8R8G8B8) && !backBuffer(D3DFMT_X1R5G5B5)) m_deviceType = D3DDEVTYPE_REF;
    auto first = [&](const auto& formats, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT none) {
        for (D3DFORMAT f : formats)
            if (CheckFormat(usage, type, f)) return f;
        return none;
    };
    m_targetFormat = first(kTargetFormats, 0, D3DRTYPE_SURFACE, D3DFMT_X1R5G5B5);
    m_textureFormat = first(kTextureFormats, 0, D3DRTYPE_TEXTURE, D3DFMT_X1R5G5B5);
    // Depth is requested while creating the device; BuildMeshes later turns the test on or off by
    // style.
    m_depthInUse = true;
    m_depthFormat = first(kDepthFormats, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_UNKNOWN);

    bool made = false;
    // On pass 1 the device type is forced to reference. Only the very last attempt shows a prompt,
    // so a failed start gives one message.
    for (int pass = 0; pass < 2 && !made; ++pass) {
        if (pass == 1) m_deviceType = D3DDEVTYPE_REF;
        for (size_t i = 0; i < std::size(kAttempts) && !made; ++i)
            made = CreateDevice(kAttempts[i].behaviour, kAttempts[i].swapEffect, pass == 1 && i + 1 == std::size(kAttempts));
    }
    // Resources and states are only set once the device and its render target exist.
    if (!made || !MakeTarget()) return false;
    CreateResources();
    return true;
}

bool TGalDX9::CreateDevice(DWORD behaviour, D3DSWAPEFFECT swapEffect, bool last) {
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = UINT(std::max(0, m_renderW));
    params.BackBufferHeight = UINT(std::max(0, m_renderH));
    // D3DFMT_UNKNOWN with Windowed takes the display's current format; negative render sizes clamp
    // to 0.
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    params.BackBufferCount = 1;
    params.MultiSampleType = D3DMULTISAMPLE_NONE;
    params.SwapEffect = swapEffect;
    params.hDeviceWindow = HWND(m_window);
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = m_depthInUse ? TRUE : FALSE;
    params.AutoDepthStencilFormat = m_depthFormat;
    params.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    IDirect3DDevice9* device = nullptr;
    const HRESULT hr = m_d3d->CreateDevice(D3DADAPTER_DEFAULT, m_deviceType, HWND(m_window), behaviour, &params, &device);
    if (SUCCEEDED(hr) && device) {
        m_device.reset(device);
        // The parameters and choices that worked are kept for Reset, which reuses m_params.
        m_params = params;
        m_behaviour = behaviour;
        m_swapEffect = swapEffect;
        return true;
    }
    // A failed attempt leaves no device behind for the next one.
    m_device.reset();
    if (last)
        m_core->Prompts().Exclamation(
            CreateFailureText(hr, m_adapterFormat, m_textureFormat, m_depthFormat, behaviour, swapEffect));
    return false;
}

// Frames go to an offscreen target rather than the back buffer, so ReadBack can copy them out. Any
// previous target is replaced.
bool TGalDX9::MakeTarget() {
    IDirect3DSurface9* target = nullptr;
    if (FAILED(m_device->CreateRenderTarget(UINT(std::max(0, m_renderW)), UINT(std::max(0, m_renderH)), m_targetFormat,
                                            D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr)))
        return false;
    m_target.reset(target);
    return SUCCEEDED(m_device->SetRenderTarget(0, m_target.get()));
}

// Device state does not survive a device Reset, so Reset calls this again after MakeTarget.
void TGalDX9::CreateResources() {
    if (!m_device) return;
    IDirect3DDevice9& d = *m_device;
    d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Lighting is off, so vertices show their own diffuse colour modulated by the texture.
    d.SetRenderState(D3DRS_LIGHTING, FALSE);
    if (m_depthInUse) {
        d.SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        d.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    } else {
        d.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }
    const D3DMATRIX world = ToD3d(gallery::Identity());
    d.SetTransform(D3DTS_WORLD, &world);

    D3DCAPS9 caps;
    if (SUCCEEDED(d.GetDeviceCaps(&caps))) {
        TGalOptsRec& opts = m_core->GalOpts;
        // The cap of 1 << 30 keeps the conversion to int in range. The stored texture-size options
        // are lowered in GalOpts itself when the device supports less.
        const int most = int(std::min<DWORD>(caps.MaxTextureWidth, 1u << 30));
        if (most > 0 && opts.TexSize() > most) opts.SetTexSize(most);
        if (most > 0 && opts.HalfTexSize() > most) opts.SetHalfTexSize(most);
        // Mirrored addressing is used where the device supports it, otherwise wrapping.
        m_addressMode = (caps.TextureAddressCaps & D3DPTADDRESSCAPS_MIRROR) ? D3DTADDRESS_MIRROR : D3DTADDRESS_WRAP;
    }
    // The quality is clamped to 1..6 so the table index stays in range.
    const Filters& f = kFilters[std::clamp(m_core->GalOpts.Quality(), 1, 6) - 1];
    d.SetSamplerState(0, D3DSAMP_MAGFILTER, f.mag);
    d.SetSamplerState(0, D3DSAMP_MINFILTER, f.min);
    d.SetSamplerState(0, D3DSAMP_MIPFILTER, f.mip);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d.SetSamplerState(0, D3DSAMP_ADDRESSU, m_addressMode);
    d.SetSamplerState(0, D3DSAMP_ADDRESSV, m_addressMode);
}

void TGalDX9::HandOverProjection() {
    if (!m_device) return;
    D3DSURFACE_DESC desc;
    // A read-back surface of the old size is dropped, so ReadBack creates one matching the current
    // target.
    if (m_readBack && (FAILED(m_readBack->GetDesc(&desc)) || int(desc.Width) != m_renderW ||
                       int(desc.Height) != m_renderH))
        m_readBack.reset();
    const D3DVIEWPORT9 viewport{0, 0, DWORD(std::max(0, m_renderW)), DWORD(std::max(0, m_renderH)), 0.0f, 1.0f};
    m_device->SetViewport(&viewport);
    const D3DMATRIX projection = ToD3d(Projection());
    m_device->SetTransform(D3DTS_PROJECTION, &projection);
}

// Returns false while the device stays lost; RenderFrame then calls again on the next frame.
bool TGalDX9::Reset() {
    m_renderW = m_core->ScreenW;
    m_renderH = m_core->ScreenH;
    if (!m_device) return false;
    if (m_lost) {
        const HRESULT state = m_device->TestCooperativeLevel();
        // The device came back without needing a reset, so existing meshes are kept if there are
        // any.
        if (SUCCEEDED(state)) {
            m_lost = false;
            if (HasMeshes()) return true;
        } else if (state != D3DERR_DEVICENOTRESET) {
            return false;
        }
    }
    // Target and read-back surfaces are released before the device Reset, and mesh buffers and
    // textures are dropped to be rebuilt.
    FreePictures(false);
    m_target.reset();
    m_readBack.reset();
    m_params.BackBufferWidth = UINT(std::max(0, m_renderW));
    m_params.BackBufferHeight = UINT(std::max(0, m_renderH));
    m_params.hDeviceWindow = HWND(m_window);
    const HRESULT hr = m_device->Reset(&m_params);
    // Still lost: m_lost stays set so a later frame retries.
    if (hr == D3DERR_DEVICELOST) {
        m_lost = true;
        return false;
    }
    if (FAILED(hr)) {
        m_core->Prompts().Exclamation(QStringLiteral("DirectX device could not be Reset!"));
        m_lost = false;
        return false;
    }
    m_lost = false;
    if (!MakeTarget()) return false;
    CreateResources();
    SetViewport();
    // After the target, state and viewport are rebuilt, the current gallery is generated again.
    return Generate(false, false, true);
}

void TGalDX9::RenderFrame(bool advance) {
    // No frame is drawn while the device cannot be recovered.
    if (m_lost && !Reset()) return;
    TGallery::RenderFrame(advance);
}

std::unique_ptr<TGalTexDX9> TGalDX9::NewTexture() const {
    return std::make_unique<TGalTexDX9>(m_core, m_device.get(), m_textureFormat);
}

std::unique_ptr<TGalTexDX9> TGalDX9::MakeTexture(const OrbImgUt::TDibImg* bitmap, char kind) const {
    auto tex = NewTexture();
    // Returns null when the bitmap cannot be set, which MakeMeshTextures receives from the make
    // callback.
    if (!tex->SetImage(bitmap, kind)) return nullptr;
    return tex;
}

// The first pass records one part per non-empty batch and totals the vertices. The second pass
// copies the batches back to back in the same order, so DrawRuns' offsets line up. For batches of
// 12 and 8 vertices the buffer holds 480 bytes, and the second part starts at vertex 12. No
// vertices is success with no buffer; a missing device with vertices is failure.
bool TGalDX9::Fill(Buffer& out, const std::vector<const GalBatch*>& batches) const {
    out = Buffer{};
    for (const GalBatch* b : batches) {
        if (b->Empty()) continue;
        out.parts.push_back({int(b->vertices.size()), b->runs, b->kind});
        out.vertices += int(b->vertices.size());
    }
    if (out.vertices == 0 || !m_device) return out.vertices == 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Managed pool, so the buffer survives a device Reset.
    if (FAILED(m_device->CreateVertexBuffer(UINT(out.vertices) * kStride, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED,
                                            &buffer, nullptr)))
        return false;
    out.buffer.reset(buffer);
    void* data = nullptr;
    if (FAILED(out.buffer->Lock(0, 0, &data, 0)) || !data) return false;
    auto* at = static_cast<uint8_t*>(data);
    for (const GalBatch* b : batches) {
        if (b->Empty()) continue;
        std::memcpy(at, b->vertices.data(), b->vertices.size() * kStride);
        at += b->vertices.size() * kStride;
    }
    return SUCCEEDED(out.buffer->Unlock());
}

bool TGalDX9::BuildMeshes() {
    if (!m_device) return false;
    // The rooms of styles 1 to 3 are convex seen from inside and their doors lie in the wall
    // plane, so they draw in order without the depth test.
    m_depthInUse = Style >= kLabyrinth;
    m_device->SetRenderState(D3DRS_ZENABLE, m_depthInUse ? D3DZB_TRUE : D3DZB_FALSE);
    if (m_depthInUse) m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);

    GalMeshLooks looks;
    // Mesh textures are made by this engine's texture factory; a failed one arrives as null.
    auto make = [this](const OrbImgUt::TDibImg* bitmap, char kind) { return MakeTexture(bitmap, kind); };
    if (!MakeMeshTextures(*m_album, *m_core, RoleShift, make, m_surfaceTex, m_doorTex, m_borderTex, looks)) return false;
    const bool borders = m_album->Opts.ShowBorders();
    const GalMeshes meshes = BuildGalleryMeshes(*this, borders, looks, m_core->Rng());
    for (size_t i = 0; i < 3; ++i)
        if (!Fill(m_surfaces[i], {&meshes.surfaces[i]})) return false;
    // Both border batches share one buffer, so DrawRuns covers them through its two parts.
    return Fill(m_borders, {&meshes.bordersA, &meshes.bordersB}) && Fill(m_doors, {&meshes.doors}) &&
           Fill(m_doorBorders, {&meshes.doorBorders});
}

void TGalDX9::FreePicture(DxPict& pict) {
    pict.photoTex.reset();
    pict.cornerTex.reset();
    pict.sideTex.reset();
    pict.captionTex.reset();
    pict.photo = Buffer{};
    pict.frame = Buffer{};
    pict.caption = Buffer{};
    pict.uploadedVersion = 0;
    // CaptionReady false makes DrawPictures rebuild the caption; Changed is set true.
    pict.CaptionReady = false;
    pict.Changed = true;
}

void TGalDX9::FreePictures(bool all) {
    ForgetBound();
    // With all set, every picture's textures and buffers, the target and the read-back surface go
    // too. Otherwise only the meshes and their textures are freed.
    if (all) {
        for (auto& p : Pictures) FreePicture(static_cast<DxPict&>(*p));
        m_target.reset();
        m_readBack.reset();
    }
    for (Buffer& b : m_surfaces) b = Buffer{};
    m_borders = Buffer{};
    m_doors = Buffer{};
    m_doorBorders = Buffer{};
    for (auto& t : m_surfaceTex) t.reset();
    for (auto& t : m_doorTex) t.reset();
    m_borderTex.reset();
}

std::unique_ptr<TGalPict> TGalDX9::NewPicture() { return std::make_unique<DxPict>(); }

void TGalDX9::FreePictureTextures(TGalPict& pict) { FreePicture(static_cast<DxPict&>(pict)); }

TexPixelsMaker TGalDX9::PhotoPixelsMaker(int side) const {
    const int quality = m_core->GalOpts.Quality();
    // Captures the side, quality and texture format by value, holding no pointer back to this
    // engine.
    return [side, quality, format = m_textureFormat](const OrbImgUt::TDibImg& photo) {
        return MakeDx9PhotoPixels(photo, side, quality, format);
    };
}

bool TGalDX9::MakePictureTextures(TGalPict& pict, HangingPhoto photo) {
    if (!m_device) return false;
    DxPict& p = static_cast<DxPict&>(pict);
    auto make = [this] { return std::shared_ptr<TGalTexDX9>(NewTexture()); };
    // A photo that cannot be uploaded hangs untextured rather than not at all.
    return GivePictureTextures(*m_core, p, static_cast<const DxPict*>(HungTwin(p)), photo, PhotoTextureSide(),
                               m_framePieces, make, true);
}

// Stays silent on failure and leaves CaptionReady false, so DrawPictures tries again on the next
// frame.
void TGalDX9::MakeCaptionTexture(DxPict& pict, int style, float radius) {
    OrbImgUt::TDibImg img;
    if (!CaptionBitmap(pict, img)) return;
    if (!pict.captionTex) pict.captionTex = NewTexture();
    // The caption bitmap is fitted within the half texture size.
    const TexFit fit = gallery::CaptionFit(img.Width(), img.Height(), m_core->GalOpts.HalfTexSize());
    ForgetBound();
    if (!pict.captionTex->SetCaption(&img, fit)) return;
    const GalBatch quad = gallery::BuildCaption(pict.Place, pict.PhotoCorners, style, radius, DoorGap,
                                                m_core->FrameScale, fit);
    // Ready only once the caption quad is uploaded.
    pict.CaptionReady = Fill(pict.caption, {&quad});
}

// m_bound remembers the last texture set, null included, so repeated binds of the same texture
// skip SetTexture. A null texture draws untextured.
void TGalDX9::Bind(const TGalTexDX9* texture) {
    IDirect3DTexture9* t = texture ? texture->Texture() : nullptr;
    if (m_bound && *m_bound == t) return;
    m_device->SetTexture(0, t);
    m_bound = t;
}

bool TGalDX9::UseBuffer(const Buffer& b) {
    // False for an empty buffer, so callers skip drawing it.
    return b.buffer && SUCCEEDED(m_device->SetStreamSource(0, b.buffer.get(), 0, kStride)) &&
           SUCCEEDED(m_device->SetFVF(kFvf));
}

// Each part is split into equal runs of vertices / runs, drawn as fans when kind is 1 and strips
// otherwise, with n vertices making n − 2 triangles. For a 20-vertex part with 2 runs, two
// 10-vertex strips of 8 triangles are drawn at start and start + 10. Runs shorter than three
// vertices are skipped but still advance start.
void TGalDX9::DrawRuns(const std::vector<Part>& parts, UINT start) {
    for (const Part& part : parts) {
        const int runs = std::max(1, part.runs);
        const int length = part.vertices / runs;
        for (int r = 0; r < runs; ++r, start += UINT(length))
            if (length > 2)
                m_device->DrawPrimitive(part.kind == 1 ? D3DPT_TRIANGLEFAN : D3DPT_TRIANGLESTRIP, start,
                                        UINT(length - 2));
    }
}

void TGalDX9::DrawFans(UINT first, int count) {
    // Each quad is a 4-vertex fan of two triangles, starting at first + 4 × i.
    for (int i = 0; i < count; ++i) m_device->DrawPrimitive(D3DPT_TRIANGLEFAN, first + 4 * UINT(i), 2);
}

bool TGalDX9::DrawAndReadBack() {
    if (!m_device) return false;
    // Clears to opaque black, and clears depth only when the depth test is on.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | (m_depthInUse ? D3DCLEAR_ZBUFFER : 0), 0xFF000000, 1.0f, 0);
    m_device->BeginScene();
    const D3DMATRIX view = ToD3d(View());
    m_device->SetTransform(D3DTS_VIEW, &view);
    ForgetBound();
    const bool borders = m_album->Opts.ShowBorders();
    if (borders && UseBuffer(m_borders)) {
        Bind(m_borderTex.get());
        DrawRuns(m_borders.parts);
    }
    for (size_t i = 0; i < m_surfaces.size(); ++i) {
        if (!m_surfaces[i].buffer) continue;
        Bind(m_surfaceTex[i].get());
        if (!UseBuffer(m_surfaces[i])) {
            m_device->EndScene();
            // The scene is ended before returning, so Begin and End stay paired.
            return false;
        }
        DrawRuns(m_surfaces[i].parts);
    }
    if (m_doors.buffer) {
        if (borders && UseBuffer(m_doorBorders)) {
            Bind(m_borderTex.get());
            // Door borders are six quads. Each door is a single quad, at vertex 0 and vertex 4,
            // with its own texture.
            DrawFans(0, 6);
        }
        if (UseBuffer(m_doors)) {
            Bind(m_doorTex[0].get());
            DrawFans(0, 1);
            Bind(m_doorTex[1].get());
            DrawFans(4, 1);
        }
    }
    DrawFrames();
    DrawPictures();
    // No Present is called; the frame leaves through ReadBack.
    m_device->EndScene();
    ReadBack();
    return true;
}

TGalDX9::DxPict& TGalDX9::Hung(int i) {
    DxPict& p = static_cast<DxPict&>(*Pictures[size_t(i)]);
    // Buffers are refilled lazily when the geometry has changed. The frame batches go in the order
    // corners, bars, stand, which the vertex offsets in DrawFrames rely on.
    if (p.uploadedVersion != p.GeometryVersion) {
        Fill(p.photo, {&p.Photo});
        Fill(p.frame, {&p.Corners, &p.Bars, &p.Stand});
        p.uploadedVersion = p.GeometryVersion;
    }
    return p;
}

void TGalDX9::DrawFrames() {
    if (!m_album->Opts.ShowFrames()) return;
    const int hung = std::min(HungCount, int(Pictures.size()));
    for (int i = 0; i < hung; ++i) {
        DxPict& p = Hung(i);
        if (!UseBuffer(p.frame)) continue;
        // With frame images, the corners are textured from vertex 0 and the bars from vertex 16.
        // Otherwise every quad of the frame, stand included, is drawn untextured.
        if (FrameImagesInUse) {
            Bind(p.cornerTex.get());
            DrawFans(0, 4);
            Bind(p.sideTex.get());
            DrawFans(16, 4);
        } else {
            Bind(nullptr);
            DrawFans(0, p.frame.vertices / 4);
        }
    }
    // With frame images only billboards draw their stand, untextured, in a second pass. More than
    // kFrameQuads + 2 quads means the stand's three quads are present.
    if (!FrameImagesInUse || Style != kBillboards) return;
    Bind(nullptr);
    for (int i = 0; i < hung; ++i) {
        DxPict& p = static_cast<DxPict&>(*Pictures[size_t(i)]);
        if (p.frame.vertices / 4 > kFrameQuads + 2 && UseBuffer(p.frame)) DrawFans(4 * kFrameQuads, 3);
    }
}

void TGalDX9::DrawPictures() {
    const int hung = std::min(HungCount, int(Pictures.size()));
    for (int i = 0; i < hung; ++i) {
        DxPict& p = Hung(i);
        Bind(p.photoTex.get());
        if (UseBuffer(p.photo)) DrawRuns(p.photo.parts);
        if (!m_showTitles) continue;
        // Titles get their caption texture and quad the first time they are drawn, or again after
        // a failed attempt.
        if (!p.CaptionReady || !p.captionTex || !p.caption.buffer) MakeCaptionTexture(p, Style, MaxZ);
        if (p.CaptionReady && p.captionTex && UseBuffer(p.caption)) {
            Bind(p.captionTex.get());
            DrawRuns(p.caption.parts);
        }
    }
}

void TGalDX9::ReadBack() {
    OrbImgUt::TDibImg* img = m_core->GalleryImg.get();
    // Copies only into an existing bitmap of exactly the render size.
    if (!img || !img->HasPixels() || !m_target || img->Width() != m_renderW || img->Height() != m_renderH) return;
    // The system-memory surface is created once and reused until HandOverProjection or Reset drops
    // it.
    if (!m_readBack) {
        IDirect3DSurface9* surface = nullptr;
        if (FAILED(m_device->CreateOffscreenPlainSurface(UINT(m_renderW), UINT(m_renderH), m_targetFormat,
                                                         D3DPOOL_SYSTEMMEM, &surface, nullptr)))
            return;
        m_readBack.reset(surface);
    }
    if (FAILED(m_device->GetRenderTargetData(m_target.get(), m_readBack.get()))) return;
    // For X8R8G8B8 the pixels are copied directly; other formats, or a failed lock, go through the
    // surface's device context.
    if (m_targetFormat == D3DFMT_X8R8G8B8 && CopyLocked(*m_readBack, *img)) return;
    HDC dc = nullptr;
    if (FAILED(m_readBack->GetDC(&dc)) || !dc) return;
    if (dc->Dib()) OrbImgUt::DeviceContext(*img).BitBlt(0, 0, m_renderW, m_renderH, *dc->Dib(), 0, 0);
    m_readBack->ReleaseDC(dc);
}
