// What the device draws: clears, texture levels drawn through their device contexts, texture
// stage and lighting states, transforms by Direct3D's conventions, addressing and read-back.
#include <array>
#include <vector>

#include "d3d9/d3d9_resources.h"
#include "tests/d3d9/d3d9_test_util.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Screen x of Direct3D's viewport mapping for a side of kSide pixels, as normalised x.
constexpr float NdcX(float screenX) { return screenX / 32.0f - 1.0f; }
constexpr float NdcY(float screenY) { return 1.0f - screenY / 32.0f; }

// The left half of a w x h level red, the right half blue.
void RedThenBlue(OrbImgUt::DeviceContext& dc, int w, int h) {
    dc.SelBrush(OrbImgUt::Rgb(255, 0, 0));
    dc.PatBlt(0, 0, w / 2, h);
    dc.SelBrush(OrbImgUt::Rgb(0, 0, 255));
    dc.PatBlt(w / 2, 0, w - w / 2, h);
}

}  // namespace

TEST_F(D3d9Device, ClearFillsTheViewportAndItsRectanglesInTheTargetsFormat) {
    struct Case {
        D3DFORMAT format;
        uint32_t colour;
        Bgr seen;  // what the format keeps of the colour
    };
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, 0xFF336699, {0x99, 0x66, 0x33}},
        {D3DFMT_R5G6B5, 0xFF336699, {0x9C, 0x65, 0x31}},
        {D3DFMT_X1R5G5B5, 0xFF336699, {0x9C, 0x63, 0x31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Open(D3D9DefaultAdapter(), c.format);
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c.colour, 1.0f, 0), D3D_OK);
        // The upper left quarter in blue: rectangles count from the top left.
        const D3DRECT quarter{0, 0, kSide / 2, kSide / 2};
        ASSERT_EQ(device->Clear(1, &quarter, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
        const auto img = ReadBack();
        EXPECT_EQ(At(*img, 5, 5), FromArgb(kBlue));
        EXPECT_EQ(At(*img, kSide / 2 - 1, kSide / 2 - 1), FromArgb(kBlue));
        EXPECT_EQ(At(*img, kSide / 2, 5), c.seen);
        EXPECT_EQ(At(*img, 5, kSide / 2), c.seen);
        EXPECT_EQ(At(*img, kSide - 1, kSide - 1), c.seen);
    }
}

TEST_F(D3d9Device, ClearKeepsToTheViewport) {
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    const D3DVIEWPORT9 lower{0, 40, kSide, 24, 0, 1};
    ASSERT_EQ(device->SetViewport(&lower), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    const auto img = ReadBack();
    EXPECT_EQ(At(*img, 10, 39), FromArgb(kRed));
    EXPECT_EQ(At(*img, 10, 40), FromArgb(kGreen));
    EXPECT_EQ(At(*img, 10, 63), FromArgb(kGreen));
    // Reading the target back leaves the viewport as it was.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    EXPECT_EQ(At(*ReadBack(), 10, 39), FromArgb(kRed));
}

// A 4 x 4 texture whose level 0 is drawn through its device context in four quarters shows them
// where the quad puts the texture's top left, in every texture format.
TEST_F(D3d9Device, WhatALevelsDeviceContextDrawsShowsInTheFrame) {
    const D3DFORMAT formats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R8G8B8,  D3DFMT_R5G6B5,
                                 D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    for (D3DFORMAT f : formats) {
        SCOPED_TRACE(f);
        Com<IDirect3DTexture9> tex = Painted(4, 4, 1, f, [](OrbImgUt::DeviceContext& dc, UINT) {
            const struct {
                int x, y;
                OrbImgUt::COLORREF c;
            } quarters[] = {{0, 0, OrbImgUt::Rgb(255, 0, 0)},
                            {2, 0, OrbImgUt::Rgb(0, 255, 0)},
                            {0, 2, OrbImgUt::Rgb(0, 0, 255)},
                            {2, 2, OrbImgUt::Rgb(255, 255, 255)}};
            for (const auto& q : quarters) {
                dc.SelBrush(q.c);
                dc.PatBlt(q.x, q.y, 2, 2);
            }
        });
        ASSERT_TRUE(tex);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->SetTexture(0, tex.get()), D3D_OK);
        DrawFan(Quad(-1, -1, 1, 1, 0.5f, kWhite));
        ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
        const auto img = ReadBack();
        EXPECT_EQ(At(*img, 10, 10), FromArgb(kRed));
        EXPECT_EQ(At(*img, 53, 10), FromArgb(kGreen));
        EXPECT_EQ(At(*img, 10, 53), FromArgb(kBlue));
        EXPECT_EQ(At(*img, 53, 53), FromArgb(kWhite));
    }
}

// Once painted or drawn, a level's pixels live in OpenGL alone; locking it or taking its device
// context again finds them as they were, in the level's own format, and a change shows in the
// next frame.
TEST_F(D3d9Device, DrawnLevelsGiveBackTheirMemoryAndKeepTheirPixels) {
    const D3DFORMAT formats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4};
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    for (D3DFORMAT f : formats) {
        SCOPED_TRACE(f);
        Com<IDirect3DTexture9> tex = Painted(4, 4, 1, f, [](OrbImgUt::DeviceContext& dc, UINT) { RedThenBlue(dc, 4, 4); });
        ASSERT_TRUE(tex);
        auto* texture = dynamic_cast<d3d9::Texture*>(tex.get());
        ASSERT_TRUE(texture);
        // A level painted through its device context goes to OpenGL when the context is given
        // back, not at the first draw: a gallery makes many textures before it draws.
        EXPECT_EQ(texture->HeldBytes(), 0u);
        const d3d9::ColourLayout& layout = *d3d9::FindColourLayout(f);
        // The colours of the 4 x 4 level; bits of no channel carry nothing.
        const auto colours = [&] {
            std::vector<std::array<uint8_t, 4>> out;
            D3DLOCKED_RECT locked;
            if (tex->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return out;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const d3d9::Bgra c = d3d9::Unpack(layout, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch +
                                                                  x * layout.bytes);
                    out.push_back({c.b, c.g, c.r, c.a});
                }
            tex->UnlockRect(0);
            return out;
        };
        const auto before = colours();
        ASSERT_EQ(before.size(), 16u);

        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->SetTexture(0, tex.get()), D3D_OK);
        DrawFan(Quad(-1, -1, 1, 1, 0.5f, kWhite));
        EXPECT_EQ(texture->HeldBytes(), 0u);
        EXPECT_EQ(colours(), before) << "read back from OpenGL";

        // The device context starts from the pixels OpenGL holds: green over the red half only.
        Com<IDirect3DSurface9> level;
        ASSERT_EQ(tex->GetSurfaceLevel(0, level.Out()), D3D_OK);
        HDC dc = nullptr;
        ASSERT_EQ(level->GetDC(&dc), D3D_OK);
        dc->SelBrush(OrbImgUt::Rgb(0, 255, 0));
        dc->PatBlt(0, 0, 2, 4);
        ASSERT_EQ(level->ReleaseDC(dc), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        DrawFan(Quad(-1, -1, 1, 1, 0.5f, kWhite));
        ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
        const auto img = ReadBack();
        EXPECT_EQ(At(*img, 10, 30), FromArgb(kGreen));
        EXPECT_EQ(At(*img, 53, 30), FromArgb(kBlue));
        EXPECT_EQ(texture->HeldBytes(), 0u);
    }
}

TEST_F(D3d9Device, MipFilterChoosesTheLevelThatFitsTheQuad) {
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    const OrbImgUt::COLORREF levelColours[] = {OrbImgUt::Rgb(255, 0, 0), OrbImgUt::Rgb(0, 255, 0),
                                               OrbImgUt::Rgb(0, 0, 255)};
    Com<IDirect3DTexture9> tex = Painted(16, 16, 0, D3DFMT_X8R8G8B8, [&](OrbImgUt::DeviceContext& dc, UINT i) {
        EXPECT_EQ(dc.Width(), 16 >> i);
        dc.SelBrush(levelColours[std::min<UINT>(i, 2)]);
        dc.PatBlt(0, 0, dc.Width(), dc.Height());
    });
    ASSERT_TRUE(tex);
    ASSERT_EQ(tex->GetLevelCount(), 5u);
    ASSERT_EQ(device->SetTexture(0, tex.get()), D3D_OK);
    // 16 texels over 4 pixels: level 2 with mip filtering, level 0 without.
    const struct {
        DWORD mip;
        uint32_t seen;
    } cases[] = {{D3DTEXF_NONE, kRed}, {D3DTEXF_POINT, kBlue}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mip);
        ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        DrawFan(Quad(NdcX(8), NdcY(12), NdcX(12), NdcY(8), 0.5f, kWhite));
        EXPECT_EQ(At(*ReadBack(), 10, 10), FromArgb(c.seen));
    }
}

// Texture stage 0 and lighting: what colour a textured or untextured quad takes.
TEST_F(D3d9Device, StageAndLightingDecideTheColour) {
    struct Case {
        const char* name;
        bool textured, lighting;
        DWORD colourOp, colourArg1;
        uint32_t diffuse, seen;
    };
    const Case cases[] = {
        {"texture times diffuse", true, false, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFF808080, 0xFF800000},
        {"texture alone", true, false, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0xFF808080, kRed},
        {"diffuse alone", true, false, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0xFF123456, 0xFF123456},
        {"stage disabled", true, false, D3DTOP_DISABLE, D3DTA_TEXTURE, 0xFF123456, 0xFF123456},
        {"no texture: the diffuse colour", false, false, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFF123456, 0xFF123456},
        {"lit without lights", true, true, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFF123456, 0xFF000000},
    };
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    Com<IDirect3DTexture9> red;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, red.Out(), nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(red->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const uint32_t c = kRed;
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &c, 4);
        }
    ASSERT_EQ(red->UnlockRect(0), D3D_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(device->SetTexture(0, c.textured ? red.get() : nullptr), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, c.lighting), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, c.colourOp), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, c.colourArg1), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK);
        DrawFan(Quad(-1, -1, 1, 1, 0.5f, c.diffuse));
        EXPECT_EQ(At(*ReadBack(), 32, 32), FromArgb(c.seen));
    }
}

// A quad whose screen edges lie at x 9.75 and 20.25, y 4.75 and 12.25 after the transforms
// covers the pixels whose integer centres lie inside: columns 10..20, rows 5..12.
TEST_F(D3d9Device, TransformsPlaceGeometryByDirect3DsConventions) {
    const float x0 = NdcX(9.75f), x1 = NdcX(20.25f), yTop = NdcY(4.75f), yBottom = NdcY(12.25f);
    const D3DMATRIX perspective = Perspective(1, 10);
    struct Case {
        const char* name;
        D3DMATRIX world, view, projection;
        std::vector<Vertex> quad;
        int dx, dy;  // where the covered pixels move to
        bool visible;
    };
    const Case cases[] = {
        {"identity", IdentityMatrix(), IdentityMatrix(), IdentityMatrix(), Quad(x0, yBottom, x1, yTop, 0.5f, kRed), 0, 0,
         true},
        // Row vectors: the translation sits in the fourth row; +y is up the screen.
        {"world moves right and down", Translation(0.5f, -0.25f, 0), IdentityMatrix(), IdentityMatrix(),
         Quad(x0, yBottom, x1, yTop, 0.5f, kRed), 16, 8, true},
        {"world then view", Translation(0.25f, 0, 0), Translation(0.25f, -0.5f, 0), IdentityMatrix(),
         Quad(x0, yBottom, x1, yTop, 0.5f, kRed), 16, 16, true},
        // Camera at z = -1 looking along +z: the quad at z = 1 is 2 away, so its sides halve.
        {"perspective", IdentityMatrix(), Translation(0, 0, 1), perspective,
         Quad(2 * x0, 2 * yBottom, 2 * x1, 2 * yTop, 1.0f, kRed), 0, 0, true},
        // 0.9 in front of the camera lies before the near plane: clipped away.
        {"before the near plane", IdentityMatrix(), Translation(0, 0, 1), perspective,
         Quad(0.9f * x0, 0.9f * yBottom, 0.9f * x1, 0.9f * yTop, -0.1f, kRed), 0, 0, false},
    };
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &c.world), D3D_OK);
        ASSERT_EQ(device->SetTransform(D3DTS_VIEW, &c.view), D3D_OK);
        ASSERT_EQ(device->SetTransform(D3DTS_PROJECTION, &c.projection), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        DrawFan(c.quad);
        const auto img = ReadBack();
        const Bgr in = c.visible ? FromArgb(kRed) : Bgr{};
        for (int x = 9; x <= 21; ++x)
            for (int y = 4; y <= 13; ++y) {
                const bool inside = x >= 10 && x <= 20 && y >= 5 && y <= 12;
                ASSERT_EQ(At(*img, x + c.dx, y + c.dy), inside ? in : Bgr{}) << "pixel " << x << ", " << y;
            }
    }
}

// Two quads over the middle, at depths 2 and 5 before the camera, drawn in either order.
TEST_F(D3d9Device, NearerGeometryWinsWithTheDepthTestAndLaterWithout) {
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS), D3D_OK);
    const D3DMATRIX perspective = Perspective(1, 10);
    ASSERT_EQ(device->SetTransform(D3DTS_PROJECTION, &perspective), D3D_OK);
    const std::vector<Vertex> nearRed = Quad(-1, -1, 1, 1, 2, kRed), farGreen = Quad(-1, -1, 1, 1, 5, kGreen);
    for (DWORD z : {D3DZB_TRUE, D3DZB_FALSE})
        for (bool nearFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << "z " << z << (nearFirst ? ", near first" : ", far first"));
            ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, z), D3D_OK);
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
            DrawFan(nearFirst ? nearRed : farGreen);
            DrawFan(nearFirst ? farGreen : nearRed);
            const uint32_t seen = z == D3DZB_TRUE || !nearFirst ? kRed : kGreen;
            EXPECT_EQ(At(*ReadBack(), 32, 32), FromArgb(seen));
        }
}

// The gallery's projection keeps depth between 0 and near/far (0.1 and 55). A photo a hundredth
// of a unit in front of its frame, 15 units away, still hides the frame with every depth format
// a device may be given, whichever is drawn first.
TEST_F(D3d9Device, DepthKeepsAHundredthOfAUnitApartFifteenUnitsAway) {
    constexpr float kNear = 0.1f, kFar = 55.0f;
    D3DMATRIX projection{};
    projection._11 = projection._22 = 1;
    projection._33 = kNear / (kFar - kNear);
    projection._34 = 1;
    projection._43 = -kNear * projection._33;
    const std::vector<Vertex> photo = Quad(-7.5f, -7.5f, 7.5f, 7.5f, 15.0f, kRed),
                              frame = Quad(-7.5f, -7.5f, 7.5f, 7.5f, 15.01f, kGreen);
    for (D3DFORMAT depth : {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D16}) {
        SCOPED_TRACE(testing::Message() << "depth format " << int(depth));
        D3D9Adapter adapter = D3D9DefaultAdapter();
        Open(adapter);
        if (HasFatalFailure() || IsSkipped()) return;
        params.AutoDepthStencilFormat = depth;
        ASSERT_EQ(device->Reset(&params), D3D_OK) << D3D9LastError();
        ASSERT_EQ(device->SetRenderTarget(0, target_.get()), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS), D3D_OK);
        ASSERT_EQ(device->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
        for (bool photoFirst : {true, false}) {
            SCOPED_TRACE(photoFirst ? "photo first" : "frame first");
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
            DrawFan(photoFirst ? photo : frame);
            DrawFan(photoFirst ? frame : photo);
            const auto img = ReadBack();
            int frameSeen = 0;
            for (int y = kSide / 4 + 1; y < 3 * kSide / 4 - 1; ++y)
                for (int x = kSide / 4 + 1; x < 3 * kSide / 4 - 1; ++x) frameSeen += At(*img, x, y) != FromArgb(kRed);
            EXPECT_EQ(frameSeen, 0);
        }
    }
}

// A texture of a red and a blue column, twice across an 8-pixel quad.
TEST_F(D3d9Device, MirrorAddressingReflectsWhereWrapRepeats) {
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    Com<IDirect3DTexture9> tex =
        Painted(2, 1, 1, D3DFMT_X8R8G8B8, [](OrbImgUt::DeviceContext& dc, UINT) { RedThenBlue(dc, 2, 1); });
    ASSERT_TRUE(tex);
    ASSERT_EQ(device->SetTexture(0, tex.get()), D3D_OK);
    const Bgr r = FromArgb(kRed), b = FromArgb(kBlue);
    const struct {
        D3DTEXTUREADDRESS mode;
        std::vector<Bgr> row;
    } cases[] = {{D3DTADDRESS_WRAP, {r, r, b, b, r, r, b, b}}, {D3DTADDRESS_MIRROR, {r, r, b, b, b, b, r, r}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        DrawFan(Quad(NdcX(-0.5f), NdcY(7.5f), NdcX(7.5f), NdcY(-0.5f), 0.5f, kWhite, 2, 1));
        const auto img = ReadBack();
        for (int x = 0; x < 8; ++x) EXPECT_EQ(At(*img, x, 4), c.row[size_t(x)]) << "column " << x;
    }
}

// The square x, y in -0.5..0.5 as a strip, a fan and a list, after two vertices that are not
// drawn: it fills the middle and nothing else, whatever the primitive.
TEST_F(D3d9Device, PrimitivesFromAStartVertexFillTheirShape) {
    const Vertex skip{9, 9, 0.5f, kBlue, 0, 0};
    auto v = [](float x, float y) { return Vertex{x, y, 0.5f, kRed, 0, 0}; };
    const Vertex a = v(-0.5f, -0.5f), b = v(-0.5f, 0.5f), c = v(0.5f, 0.5f), d = v(0.5f, -0.5f);
    const struct {
        const char* name;
        D3DPRIMITIVETYPE type;
        std::vector<Vertex> vertices;
        UINT count;
    } cases[] = {
        {"strip", D3DPT_TRIANGLESTRIP, {skip, skip, a, b, d, c}, 2},
        {"fan", D3DPT_TRIANGLEFAN, {skip, skip, a, b, c, d}, 2},
        {"list", D3DPT_TRIANGLELIST, {skip, skip, a, b, c, a, c, d}, 2},
    };
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Com<IDirect3DVertexBuffer9> vb = Buffer(t.vertices);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, vb.get(), 0, sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(device->SetFVF(kFvf), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(t.type, 2, t.count), D3D_OK) << D3D9LastError();
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const auto img = ReadBack();
        // The square covers pixel centres 16..47 each way.
        for (int y : {15, 16, 31, 47, 48})
            for (int x : {15, 16, 31, 47, 48}) {
                const bool inside = x >= 16 && x <= 47 && y >= 16 && y <= 47;
                EXPECT_EQ(At(*img, x, y), inside ? FromArgb(kRed) : Bgr{}) << x << ", " << y;
            }
    }
}
