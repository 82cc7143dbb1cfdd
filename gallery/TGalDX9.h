#pragma once
// The Direct3D 9 renderer: a windowed device on our Direct3D layer that draws every frame into
// an off-screen render target and copies it into the core's GalleryImg through a system-memory
// surface; it never presents. A device found lost by a reset is retried at every frame.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "d3d9/d3d9.h"
#include "gallery/TGalTexDX9.h"
#include "gallery/TGallery.h"
#include "gallery/picture_textures.h"

class TGalDX9 : public TGallery {
public:
    TGalDX9(WId window, TAppCore* core, TAlbum* album);
    ~TGalDX9() override;

    bool Reset() override;
    void RenderFrame(bool advance) override;

    // CheckDeviceFormat on adapter 0 for the device type and the desktop's format.
    bool CheckFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const;
    // One creation attempt; only the last one reports its failure.
    bool CreateDevice(DWORD behaviour, D3DSWAPEFFECT swapEffect, bool last);
    // Render, transform, sampler and texture-stage state; lowers the option record's texture
    // sizes to what the device takes.
    void CreateResources();

    IDirect3DDevice9* Device() const { return m_device.get(); }
    D3DDEVTYPE DeviceType() const { return m_deviceType; }
    D3DFORMAT AdapterFormat() const { return m_adapterFormat; }
    D3DFORMAT TextureFormat() const { return m_textureFormat; }
    D3DFORMAT RenderTargetFormat() const { return m_targetFormat; }
    D3DFORMAT DepthFormat() const { return m_depthFormat; }
    DWORD Behaviour() const { return m_behaviour; }
    D3DSWAPEFFECT SwapEffect() const { return m_swapEffect; }
    D3DTEXTUREADDRESS AddressMode() const { return m_addressMode; }
    bool DepthInUse() const { return m_depthInUse; }
    bool Lost() const { return m_lost; }

protected:
    bool StartEngine() override;
    void HandOverProjection() override;
    bool DrawAndReadBack() override;
    void FreePictures(bool all) override;
    bool BuildMeshes() override;
    bool HasMeshes() const override { return m_surfaces[0].buffer != nullptr; }
    std::unique_ptr<TGalPict> NewPicture() override;
    bool MakePictureTextures(TGalPict& pict, HangingPhoto photo) override;
    TexPixelsMaker PhotoPixelsMaker(int side) const override;
    void FreePictureTextures(TGalPict& pict) override;

private:
    // A part of a vertex buffer: its vertices split into runs of equal length, each a fan
    // (kind 1) or a strip (kind 0).
    struct Part {
        int vertices = 0, runs = 0, kind = 1;
    };
    struct Buffer {
        ComPtr<IDirect3DVertexBuffer9> buffer;
        std::vector<Part> parts;
        int vertices = 0;
    };
    struct DxPict;

    std::unique_ptr<TGalTexDX9> NewTexture() const;
    std::unique_ptr<TGalTexDX9> MakeTexture(const OrbImgUt::TDibImg* bitmap, char kind) const;
    // A managed, write-only buffer of the batches one after another; false when it cannot be
    // made or filled.
    bool Fill(Buffer& out, const std::vector<const GalBatch*>& batches) const;
    bool MakeTarget();
    // Sets the texture on stage 0 unless it is the one set already.
    void Bind(const TGalTexDX9* texture);
    // Forgets which texture is set, after textures may have been made anew.
    void ForgetBound() { m_bound.reset(); }
    bool UseBuffer(const Buffer& b);
    // Draws the parts' runs, the start vertex running on from start across runs and parts.
    void DrawRuns(const std::vector<Part>& parts, UINT start = 0);
    void DrawFans(UINT first, int count);
    // Hung picture i, its buffers refilled when its geometry changed.
    DxPict& Hung(int i);
    void DrawFrames();
    void DrawPictures();
    void MakeCaptionTexture(DxPict& pict, int style, float radius);
    void FreePicture(DxPict& pict);
    void ReadBack();

    ComPtr<IDirect3D9> m_d3d;
    ComPtr<IDirect3DDevice9> m_device;
    D3DDEVTYPE m_deviceType = D3DDEVTYPE_HAL;
    D3DFORMAT m_adapterFormat = D3DFMT_UNKNOWN, m_textureFormat = D3DFMT_UNKNOWN;
    D3DFORMAT m_targetFormat = D3DFMT_UNKNOWN, m_depthFormat = D3DFMT_UNKNOWN;
    bool m_depthInUse = true;
    DWORD m_behaviour = 0;
    D3DSWAPEFFECT m_swapEffect = D3DSWAPEFFECT_DISCARD;
    D3DPRESENT_PARAMETERS m_params{};
    D3DTEXTUREADDRESS m_addressMode = D3DTADDRESS_WRAP;
    bool m_lost = false;
    ComPtr<IDirect3DSurface9> m_target, m_readBack;
    std::optional<IDirect3DTexture9*> m_bound;

    std::array<Buffer, 3> m_surfaces;  // ceiling, walls, floor
    Buffer m_borders, m_doors, m_doorBorders;
    std::array<std::unique_ptr<TGalTexDX9>, 3> m_surfaceTex;
    std::array<std::unique_ptr<TGalTexDX9>, 2> m_doorTex;
    std::unique_ptr<TGalTexDX9> m_borderTex;
    FramePieceTextures<TGalTexDX9> m_framePieces;
};
