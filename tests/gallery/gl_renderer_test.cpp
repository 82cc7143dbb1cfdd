// The OpenGL renderer on EGL with llvmpipe: the drawing paths, rendered colours, reset, the
// texture fitting and upload, and galleryshot's six styles.
#include <cstring>

#include "gallery/TGalOGL.h"
#include "platform/gl_context.h"
#include "tests/gallery/gallery_fixture.h"
#include "tools/lib/gallery_shot.h"
#include "tools/lib/loads_here.h"

namespace {

class GlRenderer : public GalleryFixture {
protected:
    void SetUp() override {
        GalleryFixture::SetUp();
        album->Opts.SetShowBorders(false);
        if (!core->MakeGLContext()) GTEST_SKIP() << "no OpenGL context: " << core->GlFailure.toStdString();
    }

    // Entry points of the context, less the one named.
    GlProcLookup Without(const char* missing) {
        platform::GlContext* context = core->GlCtx.get();
        return [context, missing](const char* name) {
            return std::strcmp(name, missing) == 0 ? nullptr : context->ProcAddress(name);
        };
    }

    std::unique_ptr<TGalOGL> Corridor(GlProcLookup lookup = {}, TGalOGL::ShaderTexts shaders = TGalOGL::DefaultShaders()) {
        Only({2});
        Photos(12, 12);
        return std::make_unique<TGalOGL>(0, core, album.get(), std::move(lookup), std::move(shaders));
    }

};

struct PathCase {
    const char* name;
    const char* missing;  // an entry point the driver lacks, or ""
    bool badCompile;
    TGalOGL::Path path;
};

}  // namespace

TEST_F(GlRenderer, PathsDrawTheDefaultSurfaceColours) {
    TGalOGL::ShaderTexts broken = TGalOGL::DefaultShaders();
    broken.fragment = "#version 330\nvoid main() { outcol = ; }\n";
    const PathCase cases[] = {
        {"all entry points", "", false, TGalOGL::Path::Shaders},
        {"no base-vertex draw", "glDrawElementsBaseVertex", false, TGalOGL::Path::FixedWithFramebuffer},
        {"a shader does not compile", "", true, TGalOGL::Path::FixedWithFramebuffer},
        {"no framebuffer objects", "glGenFramebuffers", false, TGalOGL::Path::FixedWithoutFramebuffer},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = Corridor(*c.missing ? Without(c.missing) : GlProcLookup{},
                          c.badCompile ? broken : TGalOGL::DefaultShaders());
        ASSERT_TRUE(g->Init(true)) << g->StartFailure().toStdString();
        EXPECT_EQ(g->CurrentPath(), c.path);
        g->RenderFrame(false);
        ExpectCorridorColours(*core->GalleryImg);
    }
}

TEST_F(GlRenderer, PathsDrawFramedCaptionedPictures) {
    PhotoAlbum(2, {}, QColor(0xFF, 0, 0));
    album->Opts.SetShowBorders(false);
    album->Opts.SetShowFrames(true);
    album->Opts.SetFrameWidth(11);
    album->Opts.SetFrameColor(0x0000FF00);   // green
    album->Opts.SetPageColor2(0x00FF0000);   // blue behind the caption text
    const PathCase cases[] = {
        {"shaders", "", false, TGalOGL::Path::Shaders},
        {"fixed", "glDrawElementsBaseVertex", false, TGalOGL::Path::FixedWithFramebuffer},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = Corridor(*c.missing ? Without(c.missing) : GlProcLookup{});
        ASSERT_TRUE(g->Init(true)) << g->StartFailure().toStdString();
        EXPECT_EQ(g->CurrentPath(), c.path);
        g->SetShowTitles(true);
        HangPictures(*g, 0);
        ASSERT_EQ(g->HungCount, 12);
        g->RenderFrame(false);
        int photo = 0, frame = 0, caption = 0;
        const OrbImgUt::TDibImg& img = *core->GalleryImg;
        for (int y = 0; y < img.Height(); ++y)
            for (int x = 0; x < img.Width(); ++x) {
                const Bgr p = At(img, x, y);
                photo += p == Bgr{0, 0, 0xFF};
                frame += p == Bgr{0, 0xFF, 0};
                caption += p == Bgr{0xFF, 0, 0};
            }
        EXPECT_GT(photo, 100);
        EXPECT_GT(frame, 20);
        EXPECT_GT(caption, 5);
        // The photos hang in the middle band of the walls, not over ceiling or floor.
        EXPECT_EQ(At(img, img.Width() / 2, 4), kCeiling);
        EXPECT_EQ(At(img, img.Width() / 2, img.Height() - 5), kFloor);
    }
}

// A camera that can be put anywhere, as the navigation commands put it.
class SteeredGl : public TGalOGL {
public:
    using TGalOGL::TGalOGL;
    using TGallery::UpdateView;
};

// The corridor's walls come before its pictures and floor in the drawing order; seen from outside,
// the near wall still hides the photo on the far wall that lies straight behind it. From inside,
// the wall just behind the eye is not drawn over the photo ahead.
TEST_F(GlRenderer, ANearWallHidesThePhotoBehindIt) {
    PhotoAlbum(2, {}, QColor(0xFF, 0, 0));
    album->Opts.SetShowBorders(false);
    Only({2});
    Photos(12, 12);
    const Bgr kRed{0, 0, 0xFF};
    for (const char* missing : {"", "glDrawElementsBaseVertex", "glGenFramebuffers"}) {
        SCOPED_TRACE(*missing ? missing : "all entry points");
        SteeredGl g(0, core, album.get(), *missing ? Without(missing) : GlProcLookup{}, TGalOGL::DefaultShaders());
        ASSERT_TRUE(g.Init(true)) << g.StartFailure().toStdString();
        HangPictures(g, 0);
        const TGalPict* far = nullptr;
        for (const auto& p : g.Pictures)
            if (p->Place.x > 0 && (!far || std::abs(p->Place.z) < std::abs(far->Place.z))) far = p.get();
        ASSERT_TRUE(far);
        const OrbImgUt::TDibImg& img = *core->GalleryImg;
        const int cx = img.Width() / 2, cy = img.Height() / 2;
        // Level with the photo and looking straight across at it (heading 270 looks along +x, the
        // eye stands at the negated translation): from inside the corridor with the opposite wall
        // close behind, then from a step beyond that wall.
        g.Cam.heading = 270;
        g.Cam.tz = far->Place.z;
        const struct {
            float beyondWall;
            Bgr seen;
        } eyes[] = {{-0.2f, kRed}, {-0.9f, kRed}, {1.0f, kWalls}};
        for (const auto& eye : eyes) {
            SCOPED_TRACE(eye.beyondWall);
            g.Cam.tx = -(g.MinX - eye.beyondWall);
            g.UpdateView();
            g.RenderFrame(false);
            EXPECT_EQ(At(img, cx, cy), eye.seen);
        }
    }
}

TEST_F(GlRenderer, AProgramThatDoesNotLinkFailsTheStart) {
    TGalOGL::ShaderTexts noMain = TGalOGL::DefaultShaders();
    noMain.vertex = "#version 330\nvoid helper() {}\n";
    auto g = Corridor({}, noMain);
    EXPECT_FALSE(g->Init(true));
    EXPECT_EQ(g->CurrentPath(), TGalOGL::Path::None);
    EXPECT_TRUE(g->StartFailure().contains("does not link")) << g->StartFailure().toStdString();
    // The context stays with the core, and a renderer made anew starts on it.
    g.reset();
    auto again = Corridor();
    EXPECT_TRUE(again->Init(true));
}

TEST_F(GlRenderer, ResetRendersAtTheNewSize) {
    for (const char* missing : {"", "glGenFramebuffers"}) {
        SCOPED_TRACE(*missing ? "into a pbuffer" : "into the framebuffer object");
        core->ScreenW = 320;
        core->ScreenH = 200;
        auto g = Corridor(*missing ? Without(missing) : GlProcLookup{});
        ASSERT_TRUE(g->Init(true));
        core->ScreenW = 200;
        core->ScreenH = 150;
        core->GalleryImg.reset();  // as the window's resize does
        ASSERT_TRUE(g->Reset());
        g->RenderFrame(false);
        ASSERT_TRUE(core->GalleryImg);
        EXPECT_EQ(core->GalleryImg->Width(), 200);
        EXPECT_EQ(core->GalleryImg->Height(), 150);
        ExpectCorridorColours(*core->GalleryImg);
    }
}

TEST(GalleryTexture, FittingByKind) {
    struct Case {
        char kind;
        int w, h;
        int side, usedW, usedH;
        float uExt, vExt;
        int width, height;
    };
    // A photo's texture holds only the rows or columns the photo fills.
    const Case cases[] = {
        {'p', 1200, 800, 1024, 1024, 683, 1, 1, 1024, 683},
        {'p', 800, 1200, 1024, 683, 1024, 1, 1, 683, 1024},
        {'p', 5000, 2, 1024, 1024, 1, 1, 1, 1024, 1},
        {'b', 600, 200, 512, 512, 171, 1.0f, 0.33398438f, 512, 512},
        {'f', 300, 300, 256, 256, 256, 1, 1, 256, 256},
        {'s', 100, 60, 512, 512, 512, 1, 1, 512, 512},
        {'t', 90, 10, 512, 512, 512, 1, 1, 512, 512},
    };
    for (const Case& c : cases) {
        const TexFit f = FitTexture(c.kind, c.w, c.h, 512, 1024);
        EXPECT_EQ(f.side, c.side) << c.kind;
        EXPECT_EQ(f.usedW, c.usedW) << c.kind;
        EXPECT_EQ(f.usedH, c.usedH) << c.kind;
        EXPECT_EQ(f.width, c.width) << c.kind;
        EXPECT_EQ(f.height, c.height) << c.kind;
        EXPECT_FLOAT_EQ(f.uExt(), c.uExt) << c.kind;
        EXPECT_FLOAT_EQ(f.vExt(), c.vExt) << c.kind;
    }
}

TEST_F(GlRenderer, UploadsTileAPatternAndSeatAPhoto) {
    core->GalOpts.SetHalfTexSize(512);
    core->GalOpts.SetTexSize(1024);
    core->GalOpts.SetQuality(2);
    core->GalOpts.SetTiling('r');
    // Every pixel of the pattern tells where it is: blue its column, green its row from the top.
    OrbImgUt::TDibImg pattern;
    ASSERT_TRUE(pattern.CreateDib(100, 60, 0, 0));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            uint8_t* p = pattern.TopRow(y) + 3 * x;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7;
        }
    TGalTex tex(album.get(), core, true, GL_REPEAT);
    ASSERT_TRUE(tex.SetImage(&pattern, 's'));
    EXPECT_EQ(tex.Levels(), 1);
    std::vector<uint8_t> texels(512 * 512 * 3);
    glBindTexture(GL_TEXTURE_2D, tex.Name());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, texels.data());
    // Tiles from the top left of the upside-down pattern: texture row t is row 511 - t from the
    // top; 6 x 9 tiles, the last column 12 wide and the last row 32 high.
    for (int t : {0, 31, 32, 100, 511})
        for (int x : {0, 99, 100, 500, 511}) {
            const uint8_t* p = &texels[size_t(t) * 512 * 3 + size_t(x) * 3];
            const int y = 511 - t;
            EXPECT_EQ(int(p[0]), x % 100) << "texel " << x << "," << t;
            EXPECT_EQ(int(p[1]), 59 - y % 60) << "texel " << x << "," << t;
        }

    // A photo of 1200 x 800 fills a texture of 1024 x 683 to its last row.
    OrbImgUt::TDibImg photo;
    ASSERT_TRUE(photo.CreateDib(1200, 800, 0, 0));
    std::memset(photo.Pixels(), 200, photo.ImageBytes());
    TGalTex ptex(album.get(), core, true, GL_REPEAT);
    ASSERT_TRUE(ptex.SetImage(&photo, 'p'));
    EXPECT_FLOAT_EQ(ptex.VExtent(), 1.0f);
    glBindTexture(GL_TEXTURE_2D, ptex.Name());
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 683);
    std::vector<uint8_t> ptexels(size_t(1024 * 3) * 683);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, ptexels.data());
    for (size_t row : {0, 341, 682}) EXPECT_EQ(ptexels[row * 1024 * 3 + 500 * 3], 200) << row;
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(GlRenderer, GalleryShotRendersEveryStyle) {
    const QString path = PutAlbum("shot.tvb", ThreePages());
    for (int style = 1; style <= 6; ++style) {
        SCOPED_TRACE(testing::Message() << "style " << style);
        GalleryShot shot;
        QString why;
        GalleryShotOptions options;
        options.style = style;
        options.width = 160;
        options.height = 90;
        ASSERT_TRUE(shot.Start(path, options, why)) << why.toStdString();
        EXPECT_EQ(shot.Gallery().Style, style);
        shot.Render(2);
        const OrbImgUt::TDibImg* frame = shot.Frame();
        ASSERT_TRUE(frame && frame->HasPixels());
        // Every style shows its floor somewhere in the lower half.
        bool floorSeen = false;
        for (int y = 45; y < 90 && !floorSeen; ++y)
            for (int x = 0; x < 160 && !floorSeen; ++x) floorSeen = At(*frame, x, y) == kFloor;
        EXPECT_TRUE(floorSeen);
    }
}
