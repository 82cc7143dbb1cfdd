// Photo textures made from pixels prepared away from the GUI thread, in both engines: what the
// engine's texture holds at every level.
#include <cstring>

#include "gallery/TGalDX9.h"
#include "gallery/TGalOGL.h"
#include "imglib/dib_draw.h"
#include "tests/gallery/gallery_fixture.h"

namespace {

using OrbImgUt::TDibImg;

class PhotoTextures : public GalleryFixture {};

// A photo whose pixels change along both axes and between channels.
void Gradient(TDibImg& img, int w, int h) {
    ASSERT_TRUE(img.CreateDib(w, h, 0, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.TopRow(y) + 3 * x;
            p[0] = uint8_t(x), p[1] = uint8_t(y * 3), p[2] = uint8_t(x ^ y);
        }
}

void HalftoneInto(TDibImg& dst, int w, int h, const TDibImg& src) {
    ASSERT_TRUE(dst.CreateDib(w, h, 0, 0));
    OrbImgUt::DeviceContext dc(dst);
    dc.SetStretchMode(OrbImgUt::StretchMode::Halftone);
    dc.StretchBlt(0, 0, w, h, src, 0, 0, src.Width(), src.Height());
}

// The levels a photo texture of the side should hold: the photo in the whole texture, keeping
// its aspect, and each smaller level the halftone of the one above.
std::vector<TDibImg> ExpectedLevels(const TDibImg& photo, int side, int levels) {
    const TexFit fit = FitTexture('p', photo.Width(), photo.Height(), 0, side);
    std::vector<TDibImg> out(static_cast<size_t>(levels));
    HalftoneInto(out[0], fit.width, fit.height, photo);
    for (size_t i = 1; i < out.size(); ++i)
        HalftoneInto(out[i], LevelSide(fit.width, int(i)), LevelSide(fit.height, int(i)), out[i - 1]);
    return out;
}

// Rows that differ between the texture's level and the expected bitmap; row(y) gives the level's
// row y from the top as BGR.
template <class RowOf>
int DifferingRows(const TDibImg& expected, RowOf row) {
    int differing = 0;
    for (int y = 0; y < expected.Height(); ++y)
        differing += std::memcmp(row(y), expected.TopRow(y), size_t(expected.Width()) * 3) != 0;
    return differing;
}

}  // namespace

TEST_F(PhotoTextures, BothEnginesUploadReadyPixelsAsTheFittedPhotoAndItsLevels) {
    TDibImg photo;
    Gradient(photo, 300, 200);
    constexpr int kSide = 256;
    for (int quality : {1, 3, 4, 6}) {
        SCOPED_TRACE(quality);
        core->GalOpts.SetQuality(quality);

        Only({2});
        TGalDX9 dx(0, core, album.get());
        ASSERT_TRUE(dx.Init(true)) << D3D9LastError();
        const auto dxPixels = MakeDx9PhotoPixels(photo, kSide, quality, dx.TextureFormat());
        ASSERT_TRUE(dxPixels);
        TGalTexDX9 dxTex(core, dx.Device(), dx.TextureFormat());
        ASSERT_TRUE(dxTex.SetPhotoPixels(*dxPixels));
        const int dxLevels = int(dxTex.Texture()->GetLevelCount());
        EXPECT_EQ(dxLevels, MipLevelCount(kSide, quality));
        const std::vector<TDibImg> dxWanted = ExpectedLevels(photo, kSide, dxLevels);
        for (int i = 0; i < dxLevels; ++i) {
            IDirect3DSurface9* surface = nullptr;
            ASSERT_EQ(dxTex.Texture()->GetSurfaceLevel(UINT(i), &surface), D3D_OK);
            HDC dc = nullptr;
            ASSERT_EQ(surface->GetDC(&dc), D3D_OK);
            EXPECT_EQ(DifferingRows(dxWanted[size_t(i)], [dc](int y) { return dc->Dib()->TopRow(y); }), 0)
                << "Direct3D level " << i;
            surface->ReleaseDC(dc);
            surface->Release();
        }

        if (!core->MakeGLContext()) GTEST_SKIP() << "no OpenGL context";
        const auto glPixels = MakeGlPhotoPixels(photo, kSide, quality, true);
        ASSERT_TRUE(glPixels);
        TGalTex glTex(album.get(), core, true, GL_REPEAT);
        ASSERT_TRUE(glTex.SetPhotoPixels(*glPixels));
        EXPECT_EQ(glTex.Levels(), quality > 2 ? 9 : 1);
        const std::vector<TDibImg> glWanted = ExpectedLevels(photo, kSide, glTex.Levels());
        glBindTexture(GL_TEXTURE_2D, glTex.Name());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        for (int i = 0; i < glTex.Levels(); ++i) {
            const TDibImg& want = glWanted[size_t(i)];
            std::vector<uint8_t> texels(size_t(want.Stride()) * size_t(want.Height()));
            glGetTexImage(GL_TEXTURE_2D, i, GL_BGR, GL_UNSIGNED_BYTE, texels.data());
            // OpenGL holds the rows bottom row first, as the bitmap does.
            const auto row = [&](int y) { return &texels[size_t(want.Height() - 1 - y) * size_t(want.Stride())]; };
            EXPECT_EQ(DifferingRows(want, row), 0) << "OpenGL level " << i;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}
