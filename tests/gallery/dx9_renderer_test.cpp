// The Direct3D 9 renderer on our Direct3D layer: format and device choices with their messages,
// the lost device, the texture levels, and the same galleries as the OpenGL renderer draws them.
#include <cmath>

#include "d3d9/d3d9_adapter.h"
#include "gallery/TGalDX9.h"
#include "gallery/TGalOGL.h"
#include "imglib/dib_draw.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/gallery/tour_harness.h"
#include "tools/lib/gallery_shot.h"
#include "tools/lib/loads_here.h"

namespace {

class Dx9Renderer : public GalleryFixture {
protected:
    void SetUp() override {
        GalleryFixture::SetUp();
        album->Opts.SetShowBorders(false);
    }

    std::unique_ptr<TGalDX9> Corridor() {
        Only({2});
        Photos(12, 12);
        return std::make_unique<TGalDX9>(0, core, album.get());
    }

    // A corridor started on the default adapter; skips the test where the layer cannot make a
    // device on this machine.
    std::unique_ptr<TGalDX9> Started() {
        auto g = Corridor();
        if (!g->Init(true)) {
            ADD_FAILURE() << "no Direct3D device: " << D3D9LastError();
            return nullptr;
        }
        return g;
    }

};

// A bitmap whose every pixel tells where it is: blue its column, green its row from the top.
void Coordinates(OrbImgUt::TDibImg& img, int w, int h) {
    ASSERT_TRUE(img.CreateDib(w, h, 0, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.TopRow(y) + 3 * x;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7;
        }
}

// Level `level` of the texture as a bitmap, read through its device context.
void LevelPixels(IDirect3DTexture9& texture, UINT level, OrbImgUt::TDibImg& out) {
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(texture.GetSurfaceLevel(level, &surface))) return;
    HDC dc = nullptr;
    if (SUCCEEDED(surface->GetDC(&dc))) {
        out.CopyFrom(dc->Dib());
        surface->ReleaseDC(dc);
    }
    surface->Release();
}

// Every device creation refused with the result.
void RefuseAll(D3D9Adapter& a, HRESULT why) {
    for (D3D9DeviceTypeTable* t : {&a.hal, &a.ref}) {
        t->vertexProcessing = {};
        t->createRefusal = why;
    }
}

}  // namespace

TEST_F(Dx9Renderer, ChoosesFormatsFromWhatTheAdapterAccepts) {
    struct Case {
        const char* name;
        void (*tweak)(D3D9Adapter&);
        D3DDEVTYPE type;
        D3DFORMAT target, texture, depth;
        bool starts = true;
    };
    const Case cases[] = {
        {"everything", [](D3D9Adapter&) {}, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24X8},
        {"HAL refuses both back buffers", [](D3D9Adapter& a) { a.hal.backBufferFormats = {D3DFMT_R5G6B5}; },
         D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24X8},
        {"16-bit desktop whose HAL takes 16-bit back buffers only",
         [](D3D9Adapter& a) {
             a.mode.Format = D3DFMT_X1R5G5B5;
             a.hal.backBufferFormats = {D3DFMT_X1R5G5B5};
         },
         D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24X8},
        {"24-bit surfaces only", [](D3D9Adapter& a) { a.hal.surfaceFormats = {D3DFMT_R8G8B8}; }, D3DDEVTYPE_HAL,
         D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24X8},
        {"no surface format", [](D3D9Adapter& a) { a.hal.surfaceFormats = {}; }, D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5,
         D3DFMT_X8R8G8B8, D3DFMT_D24X8},
        {"4-bit channels before 5-bit ones",
         [](D3D9Adapter& a) { a.hal.textureFormats = {D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4}; }, D3DDEVTYPE_HAL,
         D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_D24X8},
        // The fall-back texture format is refused as well, so the doors cannot be made.
        {"no texture format", [](D3D9Adapter& a) { a.hal.textureFormats = {}; }, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
         D3DFMT_X1R5G5B5, D3DFMT_D24X8, false},
        {"16-bit depth only", [](D3D9Adapter& a) { a.hal.depthFormats = {D3DFMT_D16}; }, D3DDEVTYPE_HAL,
         D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16},
        {"stencil depth before lockable", [](D3D9Adapter& a) { a.hal.depthFormats = {D3DFMT_D16_LOCKABLE, D3DFMT_D15S1}; },
         D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D15S1},
        // Without a depth format no device is made, and the attempts end on the reference device.
        {"no depth format", [](D3D9Adapter& a) { a.hal.depthFormats = {}; }, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8,
         D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3D9Adapter adapter = D3D9DefaultAdapter();
        c.tweak(adapter);
        D3D9AdapterOverride use(adapter);
        auto g = Corridor();
        EXPECT_EQ(g->Init(true), c.starts) << D3D9LastError();
        EXPECT_EQ(g->DeviceType(), c.type);
        EXPECT_EQ(g->RenderTargetFormat(), c.target);
        EXPECT_EQ(g->TextureFormat(), c.texture);
        EXPECT_EQ(g->DepthFormat(), c.depth);
    }
}

TEST_F(Dx9Renderer, StartFailuresAndTheirMessages) {
    struct Case {
        const char* name;
        void (*tweak)(D3D9Adapter&);
        const char* message;  // "": none
    };
    const Case cases[] = {
        {"no Direct3D", [](D3D9Adapter& a) { a.available = false; }, "DXObj create failure!"},
        {"no display mode", [](D3D9Adapter& a) { a.mode.Format = D3DFMT_UNKNOWN; }, ""},
        {"every attempt unavailable", [](D3D9Adapter& a) { RefuseAll(a, D3DERR_NOTAVAILABLE); },
         "DXDev create failure - Unavailable / Adapt Format-22 Tex Format-22 Depth Format-77 Dev Behavior-32 "
         "Swap Effect-3"},
        {"every attempt fails otherwise", [](D3D9Adapter& a) { RefuseAll(a, E_FAIL); },
         "DXDev create failure - -2147467259 Adapt Format-22 Tex Format-22 Depth Format-77 Dev Behavior-32 "
         "Swap Effect-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.prompt.calls.clear();
        D3D9Adapter adapter = D3D9DefaultAdapter();
        c.tweak(adapter);
        D3D9AdapterOverride use(adapter);
        auto g = Corridor();
        EXPECT_FALSE(g->Init(true));
        EXPECT_EQ(g->Device(), nullptr);
        if (*c.message)
            EXPECT_EQ(Messages(), std::vector<QString>{QString::fromUtf8(c.message)});
        else
            EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(Dx9Renderer, TriesTheEightDevicesInOrder) {
    struct Case {
        const char* name;
        std::vector<DWORD> halProcessing, refProcessing;
        std::vector<D3DSWAPEFFECT> swaps;
        D3DDEVTYPE type;
        DWORD behaviour;
        D3DSWAPEFFECT swap;
    };
    constexpr DWORD hw = D3DCREATE_HARDWARE_VERTEXPROCESSING, sw = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    constexpr D3DSWAPEFFECT discard = D3DSWAPEFFECT_DISCARD, copy = D3DSWAPEFFECT_COPY;
    const Case cases[] = {
        {"first", {hw, sw}, {hw, sw}, {discard, copy}, D3DDEVTYPE_HAL, hw, discard},
        {"copy before software", {hw, sw}, {}, {copy}, D3DDEVTYPE_HAL, hw, copy},
        {"software discarding before copying", {sw}, {}, {discard, copy}, D3DDEVTYPE_HAL, sw, discard},
        {"fourth", {sw}, {}, {copy}, D3DDEVTYPE_HAL, sw, copy},
        {"reference after hardware", {}, {hw, sw}, {discard, copy}, D3DDEVTYPE_REF, hw, discard},
        {"last", {}, {sw}, {copy}, D3DDEVTYPE_REF, sw, copy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.prompt.calls.clear();
        D3D9Adapter adapter = D3D9DefaultAdapter();
        adapter.hal.vertexProcessing = c.halProcessing;
        adapter.ref.vertexProcessing = c.refProcessing;
        adapter.hal.swapEffects = adapter.ref.swapEffects = c.swaps;
        D3D9AdapterOverride use(adapter);
        auto g = Corridor();
        ASSERT_TRUE(g->Init(true)) << D3D9LastError();
        EXPECT_EQ(g->DeviceType(), c.type);
        EXPECT_EQ(g->Behaviour(), c.behaviour);
        EXPECT_EQ(g->SwapEffect(), c.swap);
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(Dx9Renderer, DeviceLimitsLowerTheOptions) {
    {
        auto g = Started();
        ASSERT_TRUE(g);
        EXPECT_EQ(g->AddressMode(), D3DTADDRESS_MIRROR);
    }
    core->GalOpts.SetTexSize(1024);
    core->GalOpts.SetHalfTexSize(512);
    D3D9Adapter adapter = D3D9DefaultAdapter();
    adapter.hal.maxTextureSize = 512;
    adapter.hal.mirror = false;
    D3D9AdapterOverride use(adapter);
    auto g = Started();
    ASSERT_TRUE(g);
    EXPECT_EQ(core->GalOpts.TexSize(), 512);
    EXPECT_EQ(core->GalOpts.HalfTexSize(), 512);
    EXPECT_EQ(g->AddressMode(), D3DTADDRESS_WRAP);
}

TEST_F(Dx9Renderer, DrawsAndReadsBackTheGallery) {
    struct Case {
        const char* name;
        int style;
        void (*tweak)(D3D9Adapter&);
        bool depth;
    };
    const Case cases[] = {
        {"corridor, no depth test", 2, [](D3D9Adapter&) {}, false},
        {"labyrinth, depth test", 4, [](D3D9Adapter&) {}, true},
        {"24-bit target read through its device context", 2,
         [](D3D9Adapter& a) { a.hal.surfaceFormats = {D3DFMT_R8G8B8}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3D9Adapter adapter = D3D9DefaultAdapter();
        c.tweak(adapter);
        D3D9AdapterOverride use(adapter);
        Only({c.style});
        Photos(12, 12);
        auto g = std::make_unique<TGalDX9>(0, core, album.get());
        ASSERT_TRUE(g->Init(true)) << D3D9LastError();
        EXPECT_EQ(g->DepthInUse(), c.depth);
        g->RenderFrame(false);
        ASSERT_TRUE(core->GalleryImg);
        const OrbImgUt::TDibImg& img = *core->GalleryImg;
        // Both start looking along a passage: ceiling above, floor below.
        EXPECT_EQ(At(img, img.Width() / 2, 4), kCeiling);
        EXPECT_EQ(At(img, img.Width() / 2, img.Height() - 5), kFloor);
        if (c.style == 2) ExpectCorridorColours(img);
    }
}

TEST_F(Dx9Renderer, AnUntexturedSurfaceNeverTakesTheBorderTexture) {
    album->Opts.SetShowBorders(true);
    album->Opts.SetBorderChoice(1);
    auto g = Started();
    ASSERT_TRUE(g);
    ASSERT_TRUE(core->CurBorder);
    g->RenderFrame(false);
    ExpectCorridorColours(*core->GalleryImg);
}

TEST_F(Dx9Renderer, LostDeviceIsRetriedAtEveryFrame) {
    struct Case {
        const char* name;
        HRESULT resetResult;
        bool recovers;
        const char* message;
    };
    const Case cases[] = {
        {"reset succeeds", D3D_OK, true, ""},
        {"reset fails", E_FAIL, false, "DirectX device could not be Reset!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.prompt.calls.clear();
        auto g = Started();
        ASSERT_TRUE(g);
        ASSERT_EQ(D3D9LoseDevice(g->Device(), {2, c.resetResult}), D3D_OK);
        // The window's reset after a resize meets the lost device: no message, lost.
        EXPECT_FALSE(g->Reset());
        EXPECT_TRUE(g->Lost());
        // While the device stays lost, frames draw nothing.
        std::memset(core->GalleryImg->Pixels(), 0x11, core->GalleryImg->ImageBytes());
        for (int frame = 0; frame < 2 && g->Lost(); ++frame) g->RenderFrame(false);
        EXPECT_EQ(At(*core->GalleryImg, 4, 4), (Bgr{0x11, 0x11, 0x11}));
        EXPECT_TRUE(Messages().empty());
        // Then the device asks for a reset, which the next frame makes.
        g->RenderFrame(false);
        EXPECT_FALSE(g->Lost());
        if (c.recovers) {
            ExpectCorridorColours(*core->GalleryImg);
            EXPECT_TRUE(Messages().empty());
        } else {
            EXPECT_EQ(At(*core->GalleryImg, 4, 4), (Bgr{0x11, 0x11, 0x11}));
            EXPECT_EQ(Messages(), std::vector<QString>{QString::fromUtf8(c.message)});
        }
    }
}

TEST(Dx9Texture, MipLevelsByQuality) {
    struct Case {
        int side, quality, levels;
    };
    const Case cases[] = {{1024, 1, 1}, {1024, 3, 1}, {1024, 4, 7}, {1024, 5, 7}, {1024, 6, 8},
                          {256, 4, 5},  {256, 6, 6},  {16, 4, 1},   {8, 6, 1},    {512, 5, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(MipLevelCount(c.side, c.quality), c.levels) << c.side << " at quality " << c.quality;
}

TEST_F(Dx9Renderer, UploadsTileOrStretchAPatternWithHalftoneLevels) {
    auto g = Started();
    ASSERT_TRUE(g);
    core->GalOpts.SetHalfTexSize(256);
    core->GalOpts.SetQuality(6);
    OrbImgUt::TDibImg pattern;
    Coordinates(pattern, 100, 60);

    core->GalOpts.SetTiling('r');
    TGalTexDX9 tiled(core, g->Device(), g->TextureFormat());
    ASSERT_TRUE(tiled.SetImage(&pattern, 's'));
    ASSERT_EQ(tiled.Texture()->GetLevelCount(), 6u);
    OrbImgUt::TDibImg level0;
    LevelPixels(*tiled.Texture(), 0, level0);
    ASSERT_EQ(level0.Width(), 256);
    // Copies at the pattern's own size from the top left, the last column 56 and row 16 wide.
    for (int y : {0, 59, 60, 255})
        for (int x : {0, 99, 100, 255}) {
            const uint8_t* p = level0.TopRow(y) + 3 * x;
            EXPECT_EQ(int(p[0]), x % 100) << x << "," << y;
            EXPECT_EQ(int(p[1]), y % 60) << x << "," << y;
        }

    core->GalOpts.SetTiling('s');
    TGalTexDX9 scaled(core, g->Device(), g->TextureFormat());
    ASSERT_TRUE(scaled.SetImage(&pattern, 's'));
    OrbImgUt::TDibImg stretched;
    LevelPixels(*scaled.Texture(), 0, stretched);
    // The whole pattern over the whole square: the far corner shows the pattern's far corner.
    EXPECT_NEAR(int(stretched.TopRow(255)[3 * 255]), 99, 1);
    EXPECT_NEAR(int(stretched.TopRow(255)[3 * 255 + 1]), 59, 1);
    EXPECT_NEAR(int(stretched.TopRow(128)[3 * 128]), 50, 1);
    // Each smaller level averages the full-size level: a texel holds the mean of its block.
    for (UINT level = 1; level < 6; ++level) {
        OrbImgUt::TDibImg small;
        LevelPixels(*scaled.Texture(), level, small);
        ASSERT_EQ(small.Width(), 256 >> level);
        const int k = 1 << level, mid = small.Width() / 2;
        for (int channel : {0, 1}) {
            double sum = 0;
            for (int y = mid * k; y < (mid + 1) * k; ++y)
                for (int x = mid * k; x < (mid + 1) * k; ++x) sum += stretched.TopRow(y)[3 * x + channel];
            EXPECT_NEAR(small.TopRow(mid)[3 * mid + channel], sum / (k * k), 1.5) << "level " << level;
        }
    }
}

TEST_F(Dx9Renderer, ATextureWithoutDeviceContextIsNoTexture) {
    D3D9Adapter adapter = D3D9DefaultAdapter();
    adapter.hal.formatsWithoutDC = {D3DFMT_X8R8G8B8};
    D3D9AdapterOverride use(adapter);
    auto g = Corridor();
    // The doors' textures cannot be filled, so the gallery cannot be built.
    EXPECT_FALSE(g->Init(true));
    ASSERT_TRUE(g->Device());
    OrbImgUt::TDibImg pattern;
    Coordinates(pattern, 100, 60);
    TGalTexDX9 tex(core, g->Device(), g->TextureFormat());
    EXPECT_FALSE(tex.SetImage(&pattern, 's'));
    EXPECT_EQ(tex.Texture(), nullptr);
}

// Both engines render the same gallery; wherever the OpenGL frame is flat (a pixel and all its
// neighbours alike, so away from edges and door planes) the Direct3D frame shows that colour.
// The borders are on, so the Tower has its staircase in front of pictures and of its own steps;
// the photographs exist, the ceiling wears a pattern of large squares and the doors and frames
// their images, so pictures, frames, captions, doors and texture repeats are compared too.
class EngineAgreement : public Dx9Renderer {
protected:
    static constexpr int kW = 160, kH = 90;

    QString AgreementAlbum() {
        albumfile::AlbumDesc d = ThreePages();
        const QColor colours[] = {Qt::darkRed, Qt::darkGreen, Qt::darkBlue, Qt::darkYellow, Qt::darkCyan, Qt::darkMagenta, Qt::gray};
        int n = 0;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg"}) {
            QImage photo(120, 80, QImage::Format_RGB888);
            photo.fill(colours[n++]);
            EXPECT_TRUE(photo.save(albumDir + name, "JPG"));
        }
        QImage weave(64, 64, QImage::Format_RGB888);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) weave.setPixelColor(x, y, (x < 32) == (y < 32) ? QColor(0xC0, 0x90, 0x60) : QColor(0x50, 0x70, 0x90));
        EXPECT_TRUE(weave.save(albumDir + "weave.png"));
        d.surfPatterns[TAlbumOpts::kCeiling] = (albumDir + "weave.png").toUtf8();
        d.opts[size_t(TAlbumOpts::kSurfPattern) + TAlbumOpts::kCeiling] = 1;
        d.opts[TAlbumOpts::kDoorChoice] = 1;
        d.opts[TAlbumOpts::kFrameChoice] = 1;
        d.opts[TAlbumOpts::kShowFrames] = 1;
        return PutAlbum("bordered.tvb", d);
    }

    static GalleryShotOptions Options(char engine, int style) {
        GalleryShotOptions options;
        options.engine = engine;
        options.style = style;
        options.width = kW;
        options.height = kH;
        return options;
    }

    // Where the OpenGL frame is flat, the Direct3D frame has its colour.
    static void ExpectSameFlatPixels(const OrbImgUt::TDibImg& gl, const OrbImgUt::TDibImg& d3d) {
        constexpr int kReach = 2;
        int compared = 0, differing = 0;
        for (int y = kReach; y < kH - kReach; y += 3)
            for (int x = kReach; x < kW - kReach; x += 3) {
                const Bgr p = At(gl, x, y);
                bool flat = true;
                for (int dy = -kReach; dy <= kReach && flat; ++dy)
                    for (int dx = -kReach; dx <= kReach && flat; ++dx) flat = At(gl, x + dx, y + dy) == p;
                if (!flat) continue;
                ++compared;
                const Bgr q = At(d3d, x, y);
                const bool same = std::abs(p.b - q.b) <= 2 && std::abs(p.g - q.g) <= 2 && std::abs(p.r - q.r) <= 2;
                if (!same && differing++ < 5) ADD_FAILURE() << "at " << x << "," << y << ": OpenGL " << p << ", Direct3D " << q;
            }
        EXPECT_GT(compared, 100);
        EXPECT_EQ(differing, 0);
    }
};

// One style per case, so that each runs apart from the others: the start view.
class Dx9EngineAgreement : public EngineAgreement, public testing::WithParamInterface<int> {};

TEST_P(Dx9EngineAgreement, BothEnginesShowTheSameSurfaces) {
    const QString path = AgreementAlbum();
    OrbImgUt::TDibImg frames[2];
    for (int e = 0; e < 2; ++e) {
        GalleryShot shot;
        QString why;
        ASSERT_TRUE(shot.Start(path, Options(e == 0 ? 'O' : '9', GetParam()), why)) << why.toStdString();
        shot.Render(0);
        ASSERT_TRUE(shot.Frame() && frames[e].CopyFrom(shot.Frame()));
    }
    ExpectSameFlatPixels(frames[0], frames[1]);
}

// The Tower half way up its climbs to the second and the third picture: the pictures, the stairs
// and the climb wind the same way in both engines, so the frames agree there too.
TEST_F(EngineAgreement, BothEnginesClimbTheTowerAlike) {
    const QString path = AgreementAlbum();
    for (const int target : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "climbing to picture " << target);
        OrbImgUt::TDibImg frames[2];
        int ticks[2] = {};
        for (int e = 0; e < 2; ++e) {
            FakeTourClock clock;  // outlives the gallery's handle on it
            GalleryShot shot;
            QString why;
            ASSERT_TRUE(shot.Start(path, Options(e == 0 ? 'O' : '9', TGallery::kTower), why)) << why.toStdString();
            TGallery& g = shot.Gallery();
            g.SetClock(std::make_unique<FakeClockHandle>(clock));
            TAppCore& core = shot.Core();
            core.GalOpts.SetViewPhotos(false);
            core.GalOpts.SetViewSecs(1);
            core.GalOpts.SetMotionSmoothness(5);  // a climb of 8 steps
            core.ShowRunning = false;
            shot.Render(0);
            while (ticks[e] < 2000 && !(g.TourTarget == target && g.StepCount == 4)) {
                clock.Advance(uint32_t(core.TickMs));
                shot.Tick();
                ++ticks[e];
            }
            ASSERT_LT(ticks[e], 2000);
            ASSERT_TRUE(shot.Frame() && frames[e].CopyFrom(shot.Frame()));
        }
        EXPECT_EQ(ticks[0], ticks[1]);
        ExpectSameFlatPixels(frames[0], frames[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, Dx9EngineAgreement, testing::Range(1, 7),
                         [](const testing::TestParamInfo<int>& i) { return "style" + std::to_string(i.param); });

// A change of the window's size resets the renderer: the same gallery is built at the new size,
// with its style, direction and counts, and the same photographs hang in the same places.
TEST_F(Dx9Renderer, AResetRebuildsTheSameGalleryInBothEngines) {
    PhotoAlbum(4);
    Only({1, 2, 3, 4, 5, 6});
    Photos(12, 28);
    for (char engine : {'9', 'O'}) {
        SCOPED_TRACE(engine == '9' ? "Direct3D" : "OpenGL");
        core->ScreenW = 320;
        core->ScreenH = 200;
        core->GalleryImg.reset();
        if (engine == 'O' && !core->MakeGLContext()) GTEST_SKIP() << "no OpenGL context";
        // A Rotunda of 15 photographs, mirrored; a new draw would make another gallery.
        Script({2, 1, 3, 0, 5, 4, 1, 0});
        std::unique_ptr<TGallery> g;
        if (engine == '9') g = std::make_unique<TGalDX9>(0, core, album.get());
        else g = std::make_unique<TGalOGL>(0, core, album.get());
        ASSERT_TRUE(g->Init(true));
        HangPictures(*g, 4);
        g->RenderFrame(false);
        struct Gallery {
            int style, dirSign, count, count2, hung;
            std::vector<std::pair<int, int>> photos;
            std::vector<float> places;
        };
        auto now = [&g] {
            Gallery out{g->Style, g->DirSign, g->PictCount, g->PictCount2, g->HungCount, {}, {}};
            for (int i = 0; i < g->HungCount; ++i) {
                const GalPlacement& p = g->Pictures[size_t(i)]->Place;
                out.photos.emplace_back(p.page, p.slot);
                out.places.insert(out.places.end(), {p.x, p.y, p.z, p.angle});
            }
            return out;
        };
        const Gallery before = now();
        core->ScreenW = 240;
        core->ScreenH = 180;
        core->GalleryImg.reset();
        ASSERT_TRUE(g->Reset());
        HangPictures(*g, 4);
        const Gallery after = now();
        EXPECT_EQ(after.style, before.style);
        EXPECT_EQ(after.dirSign, before.dirSign);
        EXPECT_EQ(after.count, before.count);
        EXPECT_EQ(after.count2, before.count2);
        EXPECT_EQ(after.hung, before.hung);
        EXPECT_EQ(after.photos, before.photos);
        EXPECT_EQ(after.places, before.places);
        g->RenderFrame(false);
        ASSERT_TRUE(core->GalleryImg);
        EXPECT_EQ(core->GalleryImg->Width(), 240);
    }
}
