// The OpenGL renderer in the show: G enters gallery mode and the window paints the rendered frame.
#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "core/TSaverSettings.h"
#include "gallery/TGalOGL.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "show/TTavSS.h"
#include "tests/support/test_core.h"
#include "tools/lib/demo_album.h"

TEST(GalleryInShow, KeyGShowsTheRenderedGallery) {
    TestCore t;
    QString album, why;
    ASSERT_TRUE(demo::MakeDemoAlbum(t.dir.path() + "/demo", album, why, QSize(160, 120))) << why.toStdString();
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", album));
    ShowMediaFactories media;
    media.makeRenderer = [](char, WId window, TAppCore& core, TAlbum* a) {
        return std::unique_ptr<ShowGalleryRenderer>(std::make_unique<TGalOGL>(window, &core, a));
    };
    TTavSS w('S', 0, TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, std::move(media));
    w.resize(320, 240);
    w.show();
    w.grab();
    QCoreApplication::processEvents();

    QKeyEvent g(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &g);
    TAppCore& core = w.Core();
    if (!core.GlCtx) GTEST_SKIP() << "no OpenGL context: " << core.GlFailure.toStdString();
    ASSERT_TRUE(core.GalleryMode);
    ASSERT_TRUE(core.GalleryImg);
    EXPECT_EQ(QSize(core.GalleryImg->Width(), core.GalleryImg->Height()), w.size());
    const QImage screen = w.grab().toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(screen, OrbImgUt::DibToQImage(*core.GalleryImg).convertToFormat(QImage::Format_RGB888));
    // The walls in the album's colour (0x788AA7) fill the middle of the left edge.
    EXPECT_EQ(screen.pixel(3, 120), qRgb(0xA7, 0x8A, 0x78));
}
