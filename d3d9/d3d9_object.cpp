// The Direct3D object: the adapter's description, its checks and device creation.
#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "d3d9/d3d9_formats.h"
#include "d3d9/d3d9_internal.h"

namespace d3d9 {

namespace {

// Holds the adapter a D3D9AdapterOverride put in place, or null when none is; there is one per
// process, not per thread.
std::unique_ptr<D3D9Adapter>& OverriddenAdapter() {
    static std::unique_ptr<D3D9Adapter> adapter;
    return adapter;
}

// Each thread keeps the reason of its own last failed call. Fail overwrites it and nothing clears
// it on success, so D3D9LastError can show a reason from an earlier call.
std::string& LastError() {
    thread_local std::string why;
    return why;
}

// Keeps, in this order, the known colour and depth formats that D3D9CanDrawFormat accepts. Usage 0
// with D3DRTYPE_TEXTURE keeps the seven colour formats and drops the depth ones, which have no
// colour layout; D3DUSAGE_DEPTHSTENCIL with a surface keeps the nine depth formats.
std::vector<D3DFORMAT> Drawable(DWORD usage, D3DRESOURCETYPE type) {
    static constexpr D3DFORMAT kAll[] = {
        D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,     D3DFMT_R5G6B5,        D3DFMT_X1R5G5B5,
        D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_D16_LOCKABLE, D3DFMT_D32,          D3DFMT_D15S1,
        D3DFMT_D24S8,  D3DFMT_D24X8,    D3DFMT_D24X4S4,      D3DFMT_D16,          D3DFMT_D32F_LOCKABLE,
        D3DFMT_D24FS8,
    };
    std::vector<D3DFORMAT> out;
    for (D3DFORMAT f : kAll)
        if (D3D9CanDrawFormat(f, usage, type)) out.push_back(f);
    return out;
}

// Holds its own copy of the adapter, so a later override leaves an object already made unchanged;
// the only adapter is D3DADAPTER_DEFAULT.
class Direct3D final : public RefCounted<IDirect3D9> {
public:
    explicit Direct3D(D3D9Adapter adapter) : m_adapter(std::move(adapter)) {}

    // A width of 0 in the adapter's mode asks for the primary screen's size, taken only when a
    // QGuiApplication runs and has a primary screen; otherwise the width stays 0.
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (adapter != D3DADAPTER_DEFAULT || !mode) return Fail(D3DERR_INVALIDCALL, "no such adapter");
        if (m_adapter.mode.Format == D3DFMT_UNKNOWN) return Fail(D3DERR_NOTAVAILABLE, "the desktop has no display mode");
        *mode = m_adapter.mode;
        if (mode->Width == 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                mode->Width = UINT(screen->size().width());
                mode->Height = UINT(screen->size().height());
            }
        return D3D_OK;
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override {
        const D3D9DeviceTypeTable* table = nullptr;
        if (HRESULT hr = Table(adapter, type, table); FAILED(hr)) return hr;
        if (!Listed(table->adapterFormats, adapterFormat))
            return Fail(D3DERR_NOTAVAILABLE, "display format " + Number(adapterFormat) + " is not available");
        // A windowed device with an unknown back buffer format takes the desktop's format at
        // creation, so it passes once the display format is listed.
        if (backBufferFormat == D3DFMT_UNKNOWN && windowed) return D3D_OK;
        // The table alone does not decide: an overriding adapter's table can list a back buffer
        // format the layer cannot draw into.
        if (!Listed(table->backBufferFormats, backBufferFormat) ||
            !D3D9CanDrawFormat(backBufferFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE))
            return Fail(D3DERR_NOTAVAILABLE, "back buffer format " + Number(backBufferFormat) + " is not available");
        return D3D_OK;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT format) override {
        const D3D9DeviceTypeTable* table = nullptr;
        if (HRESULT hr = Table(adapter, type, table); FAILED(hr)) return hr;
        if (!Listed(table->adapterFormats, adapterFormat))
            return Fail(D3DERR_NOTAVAILABLE, "display format " + Number(adapterFormat) + " is not available");
        // Depth-stencil usage wins over render target when both bits are set; both are offered
        // only as surfaces, and usage 0 only for surfaces and textures, so any other pairing
        // leaves the list null. D3DFMT_D24S8 with D3DUSAGE_DEPTHSTENCIL and D3DRTYPE_TEXTURE is
        // therefore not available.
        const std::vector<D3DFORMAT>* list = nullptr;
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            list = resourceType == D3DRTYPE_SURFACE ? &table->depthFormats : nullptr;
        else if (usage & D3DUSAGE_RENDERTARGET)
            list = resourceType == D3DRTYPE_SURFACE ? &table->renderTargetFormats : nullptr;
        else if (resourceType == D3DRTYPE_SURFACE)
            list = &table->surfaceFormats;
        else if (resourceType == D3DRTYPE_TEXTURE)
            list = &table->textureFormats;
        if (!list || !Listed(*list, format) || !D3D9CanDrawFormat(format, usage, resourceType))
            return Fail(D3DERR_NOTAVAILABLE, "format " + Number(format) + " is not available for usage " +
                                                 Number(usage) + " and resource type " + Number(resourceType));
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        const D3D9DeviceTypeTable* table = nullptr;
        if (HRESULT hr = Table(adapter, type, table); FAILED(hr)) return hr;
        if (!caps) return Fail(D3DERR_INVALIDCALL, "no caps to fill");
        *caps = CapsOf(*table, type, kMaxSide);
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
        // Cleared first so that every failure below leaves the caller's pointer null.
        if (device) *device = nullptr;
        const D3D9DeviceTypeTable* table = nullptr;
        if (HRESULT hr = Table(adapter, type, table); FAILED(hr)) return hr;
        if (!params || !device) return Fail(D3DERR_INVALIDCALL, "no parameters or no place for the device");
        if (!params->Windowed) return Fail(D3DERR_NOTAVAILABLE, "this layer makes windowed devices only");
        // Only the three vertex processing bits count here. Exactly one must be set: software
        // together with hardware matches none of the three and fails.
        const DWORD processing = behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
        if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
            processing != D3DCREATE_MIXED_VERTEXPROCESSING)
            return Fail(D3DERR_INVALIDCALL, "the behaviour flags need exactly one kind of vertex processing");
        // Swap effects are first accepted by range, discard to copy; the table decides below which
        // of them this device type takes.
        if (params->SwapEffect < D3DSWAPEFFECT_DISCARD || params->SwapEffect > D3DSWAPEFFECT_COPY)
            return Fail(D3DERR_INVALIDCALL, "no such swap effect: " + Number(params->SwapEffect));
        if (params->MultiSampleType != D3DMULTISAMPLE_NONE)
            return Fail(D3DERR_NOTAVAILABLE, "this layer has no multisampling");
        if (!Listed(table->adapterFormats, m_adapter.mode.Format))
            return Fail(D3DERR_NOTAVAILABLE, "the desktop's format is not available");
        // A format that is no depth format at all makes a wrong call; a depth format the table
        // leaves out is merely not available.
        if (params->EnableAutoDepthStencil && !IsDepthFormat(params->AutoDepthStencilFormat))
            return Fail(D3DERR_INVALIDCALL,
                        "automatic depth buffer of format " + Number(params->AutoDepthStencilFormat) + " asked for");
        if (params->EnableAutoDepthStencil && !Listed(table->depthFormats, params->AutoDepthStencilFormat))
            return Fail(D3DERR_NOTAVAILABLE,
                        "depth format " + Number(params->AutoDepthStencilFormat) + " is not available");
        // The table chooses the result of this refusal, so an adapter can stand for a device that
        // declines these flags with its own HRESULT.
        if (!Listed(table->vertexProcessing, processing) || !Listed(table->swapEffects, params->SwapEffect))
            return Fail(table->createRefusal, "the device refuses behaviour " + Number(behaviour) + " with swap effect " +
                                                  Number(params->SwapEffect));
        // Work on a copy: the caller's parameters change only when the device is made.
        D3DPRESENT_PARAMETERS filled = *params;
        if (filled.BackBufferFormat == D3DFMT_UNKNOWN) filled.BackBufferFormat = m_adapter.mode.Format;
        if (!Listed(table->backBufferFormats, filled.BackBufferFormat) ||
            !D3D9CanDrawFormat(filled.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE))
            return Fail(D3DERR_NOTAVAILABLE,
                        "back buffer format " + Number(filled.BackBufferFormat) + " is not available");
        // No window is ever drawn into, so an unsized back buffer gets one pixel.
        filled.BackBufferWidth = std::max<UINT>(filled.BackBufferWidth, 1);
        // A width or height of 0 becomes 1, as does a back buffer count of 0 below.
        filled.BackBufferHeight = std::max<UINT>(filled.BackBufferHeight, 1);
        filled.BackBufferCount = std::max<UINT>(filled.BackBufferCount, 1);
        // Checked after the zero sides are raised, so only a side above kMaxSide, such as 8193,
        // fails.
        if (filled.BackBufferWidth > kMaxSide || filled.BackBufferHeight > kMaxSide)
            return Fail(D3DERR_INVALIDCALL, "back buffer larger than " + Number(kMaxSide) + " pixels a side");
        const HRESULT hr = CreateGlDevice(m_adapter, type, behaviour, filled, device);
        // On success the caller sees what was filled in, such as a width of 0 coming back as 1 and
        // an unknown back buffer format as the desktop's.
        if (SUCCEEDED(hr)) *params = filled;
        return hr;
    }

private:
    // Sets table only on success; on failure the reason is recorded and table stays as the caller
    // had it.
    HRESULT Table(UINT adapter, D3DDEVTYPE type, const D3D9DeviceTypeTable*& table) const {
        if (adapter != D3DADAPTER_DEFAULT) return Fail(D3DERR_INVALIDCALL, "no adapter " + Number(adapter));
        table = TableOf(m_adapter, type);
        if (!table) return Fail(D3DERR_NOTAVAILABLE, "no device of type " + Number(type));
        return D3D_OK;
    }

    D3D9Adapter m_adapter;
};

}  // namespace

// Returns the result unchanged, so each failure is a single return that also records why.
HRESULT Fail(HRESULT result, std::string why) {
    LastError() = std::move(why);
    return result;
}

// Any device type other than HAL and REF gives null, which callers turn into D3DERR_NOTAVAILABLE.
const D3D9DeviceTypeTable* TableOf(const D3D9Adapter& adapter, D3DDEVTYPE type) {
    if (type == D3DDEVTYPE_HAL) return &adapter.hal;
    if (type == D3DDEVTYPE_REF) return &adapter.ref;
    return nullptr;
}

// Texture side: the table's maxTextureSize when set and below maxSide, else maxSide, so 4096 with
// 8192 gives 4096 and 0 or 16384 gives 8192. Mirror is offered only when the table has it.
D3DCAPS9 CapsOf(const D3D9DeviceTypeTable& table, D3DDEVTYPE type, DWORD maxSide) {
    D3DCAPS9 caps;
    caps.DeviceType = type;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
    if (table.mirror) caps.TextureAddressCaps |= D3DPTADDRESSCAPS_MIRROR;
    caps.MaxTextureWidth = caps.MaxTextureHeight = table.maxTextureSize ? std::min(table.maxTextureSize, maxSide) : maxSide;
    return caps;
}

}  // namespace d3d9

// HAL and REF get the same table, whose format lists come from Drawable, so for this adapter the
// lists and D3D9CanDrawFormat agree.
D3D9Adapter D3D9DefaultAdapter() {
    using d3d9::Drawable;
    D3D9DeviceTypeTable t;
    // The desktop formats this adapter takes; CreateDevice refuses when the adapter's mode format
    // is not among them.
    t.adapterFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    t.backBufferFormats = Drawable(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE);
    t.surfaceFormats = Drawable(0, D3DRTYPE_SURFACE);
    t.renderTargetFormats = Drawable(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE);
    t.textureFormats = Drawable(0, D3DRTYPE_TEXTURE);
    t.depthFormats = Drawable(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE);
    t.vertexProcessing = {D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                          D3DCREATE_MIXED_VERTEXPROCESSING};
    t.swapEffects = {D3DSWAPEFFECT_DISCARD, D3DSWAPEFFECT_FLIP, D3DSWAPEFFECT_COPY};
    D3D9Adapter adapter;
    adapter.hal = t;
    adapter.ref = t;
    return adapter;
}

// Keeps a copy of the override it replaces, so destroying overrides in reverse order of their
// making restores each earlier one and, after the first, the default.
D3D9AdapterOverride::D3D9AdapterOverride(D3D9Adapter adapter) {
    std::unique_ptr<D3D9Adapter>& current = d3d9::OverriddenAdapter();
    if (current) {
        m_previous = *current;
        m_hadPrevious = true;
    }
    current = std::make_unique<D3D9Adapter>(std::move(adapter));
}

D3D9AdapterOverride::~D3D9AdapterOverride() {
    std::unique_ptr<D3D9Adapter>& current = d3d9::OverriddenAdapter();
    if (m_hadPrevious)
        *current = m_previous;
    else
        current.reset();
}

// The version must match exactly. An override in force is copied; otherwise the default adapter is
// built afresh on each call.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        d3d9::Fail(D3DERR_INVALIDCALL, "built for SDK version " + std::to_string(D3D_SDK_VERSION));
        return nullptr;
    }
    const std::unique_ptr<D3D9Adapter>& overridden = d3d9::OverriddenAdapter();
    D3D9Adapter adapter = overridden ? *overridden : D3D9DefaultAdapter();
    // An adapter marked unavailable makes creation return null, with the reason left for
    // D3D9LastError.
    if (!adapter.available) {
        d3d9::Fail(D3DERR_NOTAVAILABLE, "the adapter is not available");
        return nullptr;
    }
    return new d3d9::Direct3D(std::move(adapter));
}

const std::string& D3D9LastError() { return d3d9::LastError(); }
