// The OpenGL renderer in the show: G enters gallery mode and the window paints the rendered frame;
// the renderer's start leaves the event loop between its steps.
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/TAlbum.h"
#include "core/TSaverSettings.h"
#include "core/resource_textures.h"
#include "gallery/TGalOGL.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "platform/gl_context.h"
#include "show/TTavSS.h"
#include "tests/support/event_wait.h"
#include "tests/support/fresh_process.h"
#include "tests/support/test_core.h"
#include "tests/support/texture_decodes.h"
#include "tools/lib/demo_album.h"
#include "tools/lib/loads_here.h"

namespace {

ShowMediaFactories OpenGlGallery() {
    ShowMediaFactories media;
    media.makeRenderer = [](char, WId window, TAppCore& core, TAlbum* a) {
        return std::unique_ptr<ShowGalleryRenderer>(std::make_unique<TGalOGL>(window, &core, a));
    };
    return media;
}

// A shown full-screen-mode window on the demo album, past its first paint, with the pictures of
// the gallery's surfaces in. The program's own textures decode from the first paint on; until
// they are in, the gallery key waits for them. With `held`, their decodes wait for the test.
struct ShowOnDemo {
    explicit ShowOnDemo(ShowMediaFactories media, bool held = false) {
        QString album, why;
        made = demo::MakeDemoAlbum(t.dir.path() + "/demo", album, why, QSize(160, 120)) &&
               t.config.SetString(kSaverKey, "TavrFile", album);
        w = std::make_unique<TTavSS>('S', 0, TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}},
                                     std::move(media));
        if (held) {
            decodes = TextureDecodeLog::Watch(w->Core());
            decodes->Hold();
            // A show that waited for them on this thread would wait for ever: past the hang
            // guard they go, and the test fails on what it sees rather than hanging.
            guard = std::jthread([log = decodes](std::stop_token stop) {
                std::mutex m;
                std::unique_lock lock(m);
                std::condition_variable_any().wait_for(lock, stop, std::chrono::milliseconds(kEventHangGuardMs),
                                                       [] { return false; });
                log->Release();
            });
        }
        w->resize(320, 240);
        w->show();
        w->grab();
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i) LoadSurfImg(w->Album(), i);
    }
    // The held decodes go on.
    void Release() {
        guard.request_stop();
        if (guard.joinable()) guard.join();
    }
    void PressG() {
        QKeyEvent g(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier);
        QCoreApplication::sendEvent(w.get(), &g);
    }
    // Turns the events until the show has answered the key: once the gallery's pictures are in,
    // the gallery starts, or no GL context is had and the show says why. False past the hang guard.
    bool GalleryAnswered() {
        const TAppCore& core = w->Core();
        return TurnEventsUntil([&] { return core.GalleryMode || !core.GlFailure.isEmpty(); }, "the gallery's start");
    }
    bool PressGAndWait() {
        PressG();
        return GalleryAnswered();
    }
    // The textures the gallery draws with, waited for as the show waits for them.
    bool TexturesIn() { return PrepareTextures(w->Core(), GalleryTextureKeys(w->Album().Opts)); }

    TestCore t;
    bool made = false;
    std::unique_ptr<TTavSS> w;
    std::shared_ptr<TextureDecodeLog> decodes;
    std::jthread guard;  // last: it lets the decodes go before the window goes
};

bool AllBlack(const OrbImgUt::TDibImg& img) {
    const QImage q = OrbImgUt::DibToQImage(img).convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x)
            if (q.pixel(x, y) != qRgb(0, 0, 0)) return false;
    return true;
}

}  // namespace

// The gallery's textures still decoding, G waits for them and then enters the gallery.
TEST(GalleryInShow, KeyGShowsTheRenderedGallery) {
    ShowOnDemo s(OpenGlGallery(), true);
    ASSERT_TRUE(s.made);
    TTavSS& w = *s.w;
    TAppCore& core = w.Core();
    ASSERT_TRUE(TurnEventsUntil([&] { return s.decodes->Waiting() > 0; }, "the textures' decodes"));
    s.PressG();
    EXPECT_FALSE(core.GalleryMode) << "the gallery started without its textures";
    s.Release();
    ASSERT_TRUE(s.GalleryAnswered());
    if (!core.GalleryMode) GTEST_SKIP() << "no OpenGL context: " << core.GlFailure.toStdString();
    ASSERT_TRUE(core.GalleryImg);
    // The first frame is a step of its own, after the start.
    ASSERT_TRUE(TurnEventsUntil([&] { return !AllBlack(*core.GalleryImg); }, "the first frame"));
    EXPECT_EQ(QSize(core.GalleryImg->Width(), core.GalleryImg->Height()), w.size());
    const QImage screen = w.grab().toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(screen, OrbImgUt::DibToQImage(*core.GalleryImg).convertToFormat(QImage::Format_RGB888));
    // The walls in the album's colour (0x788AA7) fill the middle of the left edge.
    EXPECT_EQ(screen.pixel(3, 120), qRgb(0xA7, 0x8A, 0x78));
}

// The start of a new renderer and its first frame are two steps: between them the window still
// shows the page, and a mouse movement waiting there ends the show before any frame is drawn.
TEST(GalleryInShow, AMovementDuringTheStartEndsTheShowBeforeTheFirstFrame) {
    ShowOnDemo s(OpenGlGallery());
    ASSERT_TRUE(s.made);
    TTavSS& w = *s.w;
    // With its textures in, the key starts the gallery at once, and the test sees what comes
    // between the start and the first frame.
    ASSERT_TRUE(s.TexturesIn());
    const QImage page = w.grab().toImage();
    s.PressG();
    TAppCore& core = w.Core();
    if (!core.GalleryMode && !core.GlFailure.isEmpty())
        GTEST_SKIP() << "no OpenGL context: " << core.GlFailure.toStdString();
    ASSERT_TRUE(core.GalleryMode) << "the key waited though the gallery's pictures were in";
    ASSERT_TRUE(core.GalleryImg);
    EXPECT_TRUE(AllBlack(*core.GalleryImg));
    EXPECT_EQ(w.grab().toImage(), page);

    const QPointF far(w.width() / 2 + 60, w.height() / 2);
    QMouseEvent move(QEvent::MouseMove, far, w.mapToGlobal(far), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move);
    ASSERT_FALSE(w.isVisible());
    // Well past the step that would have drawn the frame.
    bool later = false;
    QTimer::singleShot(200, [&later] { later = true; });
    ASSERT_TRUE(TurnEventsUntil([&] { return later; }, "a while"));
    EXPECT_TRUE(AllBlack(*core.GalleryImg));
}

// The full-screen show loads the GL driver on another thread when it starts; the gallery's start
// on the GUI thread then finds the display ready instead of initialising it.
TEST(GalleryInShow, TheShowWarmsTheDriverUpOffTheGuiThread) {
    if (!RunsInFreshProcess(platform::GlDisplayInitialisedBy() == std::thread::id())) return;
    platform::GlWarmUp warmUp;
    ShowMediaFactories media = OpenGlGallery();
    media.warmUpRenderer = [&warmUp] { warmUp.Start(); };
    ShowOnDemo s(std::move(media));
    ASSERT_TRUE(s.made);
    ASSERT_TRUE(TurnEventsUntil([&] { return s.w->Core().ShowRunning; }, "the show's start"));
    EXPECT_TRUE(warmUp.Started());
    ASSERT_TRUE(TurnEventsUntil([&] { return !warmUp.Busy(); }, "the warm-up"));
    const std::thread::id initialiser = platform::GlDisplayInitialisedBy();
    EXPECT_NE(initialiser, std::thread::id());
    EXPECT_NE(initialiser, std::this_thread::get_id());

    ASSERT_TRUE(s.PressGAndWait());
    TAppCore& core = s.w->Core();
    if (!core.GalleryMode) GTEST_SKIP() << "no OpenGL context: " << core.GlFailure.toStdString();
    EXPECT_EQ(platform::GlDisplayInitialisedBy(), initialiser);
    ASSERT_TRUE(TurnEventsUntil([&] { return !AllBlack(*core.GalleryImg); }, "the first frame"));
}

// Gallery work holds the pointer's motion events back; before each piece of it the show asks
// the pointer itself, so a movement ends the show without waiting for its event. A pointer that
// stays put, or one moving while the show takes no input, ends nothing.
TEST(GalleryInShow, APointerMovedBeforeGalleryWorkEndsTheShow) {
    // Placed before the show starts, so that its first paint takes this as where the mouse rests.
    const QPoint middle(100, 100);
    const QPoint far = middle + QPoint(60, 0);
    QCursor::setPos(middle);
    QCoreApplication::processEvents();
    ShowOnDemo s(OpenGlGallery());
    ASSERT_TRUE(s.made);
    TTavSS& w = *s.w;
    ASSERT_TRUE(s.PressGAndWait());
    TAppCore& core = w.Core();
    if (!core.GalleryMode) GTEST_SKIP() << "no OpenGL context: " << core.GlFailure.toStdString();
    ASSERT_TRUE(TurnEventsUntil([&] { return !AllBlack(*core.GalleryImg); }, "the first frame"));
    ASSERT_TRUE(core.InputEndsShow);
    EXPECT_FALSE(core.InputEndsShow());
    EXPECT_FALSE(core.InputEndsShow()) << "a pointer that stays put ended the show";

    core.InputOn = false;
    QCursor::setPos(far);
    EXPECT_FALSE(core.InputEndsShow()) << "a movement ended the show while it took no input";
    core.InputOn = true;
    EXPECT_FALSE(core.InputEndsShow()) << "the first poll after input came back ended the show";

    QCursor::setPos(far + QPoint(10, 0));
    EXPECT_TRUE(core.InputEndsShow());
    EXPECT_FALSE(w.isVisible());
}
