// The show window on Qt's offscreen platform: paint only copies and queues the start, the exit
// rules arm at the first paint, keys reach the command table, the preview ignores input.
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/decode_pool.h"
#include "core/TSaverSettings.h"
#include "show/TTavSS.h"
#include "app/screensaver_app.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "imglib/jpeg_writer.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_music_player.h"
#include "tests/support/pool_gate.h"
#include "tests/support/test_core.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/demo_album.h"
#include "tools/lib/loads_here.h"

namespace {

struct Closings {
    explicit Closings(TTavSS& w) { QObject::connect(&w, &TTavSS::Closed, [this] { ++count; }); }
    int count = 0;
};

class ShowWindow : public ::testing::Test {
protected:
    std::unique_ptr<TTavSS> Make(char mode) {
        auto w = std::make_unique<TTavSS>(mode, 0, TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}});
        w->resize(320, 240);
        return w;
    }
    static void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(&w, &e);
    }
    static void Move(QWidget& w, QPoint p) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), w.mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }
    static void Click(QWidget& w, Qt::MouseButton b, QPoint p) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), w.mapToGlobal(QPointF(p)), b, b, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }
    // Shows the window, paints it once (as the platform would) and lets the queued start run.
    static void ShowAndStart(TTavSS& w) {
        w.show();
        w.grab();
        QCoreApplication::processEvents();
    }
    // Lets the photos on their way arrive and their picture be composed.
    static void WaitForPhotos(TTavSS& w) {
        TurnEventsUntil([&] { return !w.Preparing(); }, "the page's photos");
    }
    // Then lets what follows a composition (the decode ahead of the next page) begin.
    static void Settle(TTavSS& w) {
        WaitForPhotos(w);
        QCoreApplication::processEvents();
    }
    // A demo album of photos for a 320 x 240 window, with the settings given.
    void DemoAlbum(TTavSSCfgRec cfg) {
        QString album, why;
        ASSERT_TRUE(demo::MakeDemoAlbum(t.dir.path() + "/demo", album, why, QSize(640, 480))) << why.toStdString();
        ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", album));
        ASSERT_TRUE(t.config.SetBinary(kSaverKey, "TavSSCfg", cfg.ToBytes()));
    }
    // An album whose page 1 holds a small photo and page 2 nine photos whose header claims
    // 30000 x 20000: loaded for this window that is a bitmap of 28 MB each. Chosen with the page
    // view's settings; the album's folder.
    QString OverBudgetAlbum() {
        const QString folder = t.dir.path() + "/big/";
        EXPECT_TRUE(QDir().mkpath(folder));
        std::vector<uint8_t> jpeg = jpegwrite::Write({.width = 16, .height = 16});
        auto put = [&](const QString& name) {
            QFile f(folder + name);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
        };
        put("small.jpg");
        const uint8_t marker[] = {0xFF, 0xC0};
        const auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(marker), std::end(marker));
        EXPECT_NE(sof, jpeg.end());
        if (sof == jpeg.end()) return folder;
        const uint8_t dims[] = {20000 >> 8, 20000 & 255, 30000 >> 8, 30000 & 255};
        std::copy(std::begin(dims), std::end(dims), sof + 5);
        put("huge.jpg");

        albumfile::AlbumDesc desc;
        desc.picDir = folder.toUtf8();
        albumfile::PageDesc first, second;
        first.filledSlots.push_back({.slot = 0, .photo = "small.jpg"});
        for (int s = 0; s < 9; ++s) second.filledSlots.push_back({.slot = s, .photo = "huge.jpg"});
        desc.pages = {first, second};
        albumfile::WrittenFile written;
        QString why;
        EXPECT_TRUE(albumfile::BuildAlbum(desc, written, why) && albumfile::WriteFile(folder + "big.tvb", written.bytes, why))
            << why.toStdString();
        EXPECT_TRUE(t.config.SetString(kSaverKey, "TavrFile", folder + "big.tvb"));
        EXPECT_TRUE(t.config.SetBinary(kSaverKey, "TavSSCfg", PageViewCfg().ToBytes()));
        return folder;
    }
    TTavSSCfgRec PageViewCfg() {
        TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(t.Make().VerNo);
        cfg.SetShowType(0);
        cfg.SetSequence(0);
        // The show's own tick never moves on in the middle of a test.
        cfg.SetShowSecs(3600);
        return cfg;
    }

    TestCore t;
};

TEST_F(ShowWindow, InputEndsTheShowOnlyAfterTheFirstPaint) {
    auto w = Make('S');
    Closings closed(*w);
    Key(*w, Qt::Key_Escape);
    Click(*w, Qt::RightButton, {5, 5});
    EXPECT_EQ(closed.count, 0);

    w->show();
    w->grab();
    // The paint only armed the exits and queued the start.
    EXPECT_TRUE(w->View().ExitArmed);
    EXPECT_FALSE(w->Core().ShowRunning);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->Core().ShowRunning);
    EXPECT_TRUE(w->Core().TimerOn);

    const QPoint ref = w->View().MouseRef;
    Move(*w, ref + QPoint(22, -22));
    EXPECT_EQ(closed.count, 0);
    Move(*w, ref + QPoint(0, 23));
    EXPECT_EQ(closed.count, 1);
}

// The show starts after the first paint that armed its exits, and starting it opens and hides the
// music player's panel: hiding it must not move the point the mouse's travel is measured from,
// or a movement made before the start ran would be lost and the show would not end.
TEST_F(ShowWindow, MovementBeforeTheStartRanEndsTheShow) {
    std::vector<std::string> log;
    ShowMediaFactories media;
    media.makePlayer = [&log](TAppCore&, TAlbum*) { return std::make_unique<FakeMusicPlayer>(log); };
    TTavSS w('S', 0, TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, media);
    w.resize(320, 240);
    Closings closed(w);
    w.show();
    QCursor::setPos(w.mapToGlobal(QPoint(100, 100)));
    w.grab();
    const QPoint ref = w.View().MouseRef;
    ASSERT_EQ(ref, QPoint(100, 100));
    ASSERT_FALSE(w.Core().ShowRunning) << "the start waits for the event loop";
    // The pointer travels; its event arrives only after the start, as from a busy X connection.
    struct HoldMoves : QObject {
        bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::MouseMove; }
    } hold;
    w.installEventFilter(&hold);
    const QPoint far = ref + QPoint(60, 0);
    QCursor::setPos(w.mapToGlobal(far));
    QCoreApplication::processEvents();
    w.removeEventFilter(&hold);
    ASSERT_TRUE(w.Core().ShowRunning);
    ASSERT_TRUE(w.Media().Panel() && !w.Media().PanelShown()) << "the start opened the panel and hid it";
    ASSERT_EQ(closed.count, 0);
    EXPECT_EQ(w.View().MouseRef, ref);
    Move(w, far);
    EXPECT_EQ(closed.count, 1);
}

TEST_F(ShowWindow, CommandKeysDoNotEndTheShow) {
    auto w = Make('S');
    Closings closed(*w);
    ShowAndStart(*w);
    Key(*w, Qt::Key_Control, Qt::ControlModifier);
    Key(*w, Qt::Key_F10);
    Key(*w, Qt::Key_Space);
    EXPECT_FALSE(w->Core().TimerOn);
    EXPECT_EQ(closed.count, 0);
    Key(*w, Qt::Key_Q);
    EXPECT_EQ(closed.count, 1);
}

TEST_F(ShowWindow, ModalWindowsTakeTheKeys) {
    auto w = Make('S');
    Closings closed(*w);
    ShowAndStart(*w);
    w->Core().InputOn = false;
    Key(*w, Qt::Key_Escape);
    EXPECT_EQ(closed.count, 0);
}

TEST_F(ShowWindow, PreviewIgnoresInput) {
    auto w = Make('P');
    Closings closed(*w);
    ShowAndStart(*w);
    EXPECT_TRUE(w->Core().ShowRunning);
    Key(*w, Qt::Key_Escape);
    Move(*w, w->View().MouseRef + QPoint(200, 200));
    Click(*w, Qt::LeftButton, {5, 5});
    Click(*w, Qt::RightButton, {5, 5});
    EXPECT_EQ(closed.count, 0);
    // The preview never stops at pictures nor plays walk sounds.
    EXPECT_FALSE(w->Core().GalOpts.ViewPhotos());
    EXPECT_FALSE(w->Core().GalOpts.SoundEffects());
    EXPECT_TRUE(w->Core().Preview);
}

TEST_F(ShowWindow, PaintCopiesTheComposedPicture) {
    QString album, why;
    ASSERT_TRUE(demo::MakeDemoAlbum(t.dir.path() + "/demo", album, why, QSize(160, 120))) << why.toStdString();
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", album));
    auto w = Make('S');
    ShowAndStart(*w);
    WaitForPhotos(*w);
    EXPECT_EQ(w->View().Page, 1);
    const OrbImgUt::TDibImg* shown = w->ShownImage();
    ASSERT_TRUE(shown && shown->HasPixels());
    EXPECT_EQ(QSize(shown->Width(), shown->Height()), w->size());
    const QImage screen = w->grab().toImage().convertToFormat(QImage::Format_RGB888);
    const QImage composed = OrbImgUt::DibToQImage(*shown).convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(screen, composed);
    // A composed page, not a plain fill.
    QSet<QRgb> colours;
    for (int y = 0; y < screen.height(); y += 5)
        for (int x = 0; x < screen.width(); x += 5) colours.insert(screen.pixel(x, y));
    EXPECT_GT(colours.size(), 50);

    // The next page is composed before it is painted.
    w->OnShowKey(Qt::Key_Right, false);
    EXPECT_EQ(w->View().Page, 2);
    WaitForPhotos(*w);
    EXPECT_FALSE(w->View().Relayout);
    EXPECT_NE(w->grab().toImage().convertToFormat(QImage::Format_RGB888), screen);
}

// Albums whose chain of pages breaks: the full-screen show keeps changing pages and comes round
// to page 1; a cut text is reported once, by a prompt the show owns, which holds the show's
// timer and input and shows the arrow while it is open.
TEST_F(ShowWindow, BrokenAlbumsKeepTheShowGoing) {
    struct Case {
        const char* name;
        bool lastPageCut;
        std::optional<int32_t> claimed;
        std::vector<int> shown;  // at the start, then after each tick
        size_t prompts;
    };
    const Case cases[] = {
        {"last_page_cut", true, {}, {1, 2, 1, 2, 1, 2}, 1},
        {"head_claims_more", false, 7, {1, 2, 3, 1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        albumfile::AlbumDesc d;
        for (int p = 1; p <= 3; ++p) {
            albumfile::PageDesc page;
            page.filledSlots = {{.slot = 0, .photo = "p" + QByteArray::number(p) + ".jpg"}};
            d.pages.push_back(page);
        }
        d.pages[2].filledSlots[0].attrs[0] = QByteArray(100, 't');
        d.pageCount = c.claimed;
        albumfile::WrittenFile written;
        QString why;
        ASSERT_TRUE(albumfile::BuildAlbum(d, written, why)) << why.toStdString();
        QByteArray bytes = written.bytes;
        if (c.lastPageCut) bytes.chop(40);  // page 3 ends inside its title
        const QString path = t.dir.filePath(QString::fromUtf8(c.name) + ".tvb");
        ASSERT_TRUE(albumfile::WriteFile(path, bytes, why)) << why.toStdString();
        ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", path));
        t.prompt.calls.clear();

        auto w = Make('S');
        struct Held {
            bool timer, input, arrow;
        };
        std::vector<Held> held;
        t.prompt.whileOpen = [&] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            held.push_back({w->Core().TimerOn, w->Core().InputOn, cursor && cursor->shape() == Qt::ArrowCursor});
        };
        ASSERT_TRUE(w->Open());
        w->grab();
        QCoreApplication::processEvents();
        std::vector<int> shown{w->View().Page};
        while (shown.size() < c.shown.size()) {
            // A tick moves on only from a page that is on screen: its frame textures may still come.
            Settle(*w);
            ASSERT_TRUE(w->Core().TimerOn && w->Core().InputOn) << c.name;
            w->Sequence().OnTimer();
            shown.push_back(w->View().Page);
        }
        EXPECT_EQ(shown, c.shown) << c.name;
        ASSERT_EQ(t.prompt.calls.size(), c.prompts) << c.name;
        for (size_t i = 0; i < c.prompts; ++i) {
            EXPECT_TRUE(t.prompt.calls[i].text.startsWith("String Read failure!"));
            EXPECT_EQ(t.prompt.calls[i].owner, w.get()) << c.name;
            EXPECT_FALSE(held[i].timer || held[i].input) << c.name;
            EXPECT_TRUE(held[i].arrow) << c.name;
        }
        t.prompt.whileOpen = nullptr;
        w.reset();
        EXPECT_EQ(t.prompt.CurrentOwner().window, nullptr) << "the prompts outlive the show";
    }
}

// In the page view an album with nothing to show, or none at all, shows the background colour.
TEST_F(ShowWindow, AlbumWithoutPagesShowsTheBackground) {
    constexpr OrbImgUt::COLORREF kColour = 0x00336699;
    TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(t.Make().VerNo);
    cfg.SetShowType(0);
    cfg.SetOwnBkg(true);
    cfg.SetBkgColor(kColour);
    ASSERT_TRUE(t.config.SetBinary(kSaverKey, "TavSSCfg", cfg.ToBytes()));
    albumfile::WrittenFile empty;
    QString why;
    ASSERT_TRUE(albumfile::BuildAlbum({}, empty, why)) << why.toStdString();
    const QString emptyPath = t.dir.filePath("empty.tvb");
    ASSERT_TRUE(albumfile::WriteFile(emptyPath, empty.bytes, why)) << why.toStdString();
    for (const QString& path : {emptyPath, t.dir.filePath("missing.tvb")}) {
        ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", path));
        auto w = Make('S');
        ShowAndStart(*w);
        EXPECT_FALSE(w->View().SingleView);
        const QImage screen = w->grab().toImage();
        ASSERT_EQ(screen.size(), w->size());
        const QRgb want = qRgb(0x99, 0x66, 0x33);
        int other = 0;
        for (int y = 0; y < screen.height(); y += 7)
            for (int x = 0; x < screen.width(); x += 7) other += screen.pixel(x, y) != want;
        EXPECT_EQ(other, 0) << path.toStdString();
    }
}

// Up in the single-photo view after the colour animation was switched on and off shows the
// zoomed photo, not the last animated picture.
TEST_F(ShowWindow, ZoomAfterColourAnimationShowsTheZoom) {
    DemoAlbum(PageViewCfg());
    auto w = Make('S');
    ShowAndStart(*w);
    WaitForPhotos(*w);
    // Captions keep room below the fitted photo: smaller than loaded, so Up can enlarge it.
    w->View().ShowTitles = true;
    w->Sequence().EnterSingleView();
    WaitForPhotos(*w);
    Key(*w, Qt::Key_F9);
    w->ColorStep(1);
    Key(*w, Qt::Key_F9);
    ASSERT_TRUE(w->AnimImg) << "the animated picture stays on screen";
    Key(*w, Qt::Key_Up);
    ASSERT_EQ(w->View().Zoom, 2);
    EXPECT_EQ(w->ShownImage(), w->Core().ScreenImg.get());
}

// On a machine too busy to decode a page within its show time, each page still comes and stays its
// whole time: the ticks while its photos are on their way neither move on nor start them again.
// The first page and a later one, decoded ahead.
TEST_F(ShowWindow, PageWhosePhotosComeLateIsShownItsWholeTime) {
    DemoAlbum(PageViewCfg());
    auto w = Make('S');
    ASSERT_GE(w->Album().PageCount, 3);
    std::vector<int> composed;
    QObject::connect(w.get(), &TTavSS::Composed, [&](int page, int) { composed.push_back(page); });
    auto ticksWhileHeld = [&](int page) {
        for (int i = 0; i < 5; ++i) w->Sequence().Tick();
        EXPECT_EQ(w->View().Page, page);
        EXPECT_TRUE(w->Preparing()) << page;
    };
    {
        PoolGate gate(SharedDecodePool());
        ASSERT_TRUE(gate.Closed());
        ShowAndStart(*w);
        ASSERT_TRUE(w->Core().ShowRunning);
        ticksWhileHeld(1);
        EXPECT_TRUE(composed.empty());
    }
    WaitForPhotos(*w);
    EXPECT_EQ(composed, (std::vector<int>{1}));
    EXPECT_EQ(w->View().ElapsedMs, 0);
    Settle(*w);
    ASSERT_EQ(w->AheadPage(), 2);
    ASSERT_TRUE(TurnEventsUntil([&] { return !w->AheadDecoding(); }, "page 2 decoded ahead"));

    PoolGate gate(SharedDecodePool());
    ASSERT_TRUE(gate.Closed());
    // Page 1's whole time: page 2, decoded ahead, comes at once; page 3's decodes then wait.
    w->Sequence().Tick();
    EXPECT_EQ(composed, (std::vector<int>{1, 2}));
    QCoreApplication::processEvents();
    ASSERT_EQ(w->AheadPage(), 3);
    w->Sequence().Tick();
    ticksWhileHeld(3);
    EXPECT_EQ(composed, (std::vector<int>{1, 2}));
    gate.Open();
    WaitForPhotos(*w);
    EXPECT_EQ(composed, (std::vector<int>{1, 2, 3}));
    w->Sequence().Tick();
    EXPECT_EQ(w->View().Page, 4 <= w->Album().PageCount ? 4 : 1);
}

// S from page 2 on a machine too busy to decode page 1 at once: page 1 comes once its photos are
// in, however many ticks pass meanwhile, and stays its whole time from then.
TEST_F(ShowWindow, FirstPageKeyWaitsForPageOne) {
    DemoAlbum(PageViewCfg());
    auto w = Make('S');
    ASSERT_GE(w->Album().PageCount, 3);
    ShowAndStart(*w);
    Settle(*w);
    w->Sequence().Tick();
    Settle(*w);
    ASSERT_EQ(w->View().Page, 2);
    std::vector<int> composed;
    QObject::connect(w.get(), &TTavSS::Composed, [&](int page, int) { composed.push_back(page); });
    {
        PoolGate gate(SharedDecodePool());
        ASSERT_TRUE(gate.Closed());
        Key(*w, Qt::Key_S);
        ASSERT_EQ(w->View().Page, 1);
        ASSERT_TRUE(w->Preparing());
        for (int i = 0; i < 5; ++i) w->Sequence().Tick();
        EXPECT_EQ(w->View().Page, 1) << "page 1 was passed over before it was drawn";
        EXPECT_TRUE(composed.empty());
    }
    WaitForPhotos(*w);
    EXPECT_EQ(composed, (std::vector<int>{1}));
    EXPECT_EQ(w->View().ElapsedMs, 0);
    // The show's tick is its whole time.
    ASSERT_EQ(w->Core().TickMs, w->View().ShowTimeMs);
    w->Sequence().Tick();
    EXPECT_EQ(w->View().Page, 2);
}

// A page whose decodes never come is drawn at the limit with what came, its photos as ones that
// do not load and not asked for again, and the show goes on to the next page, which waits as long.
TEST_F(ShowWindow, PageWhosePhotosNeverComeIsDrawnAtTheLimit) {
    DemoAlbum(PageViewCfg());
    SetDecodeLimitMs(50);
    auto w = Make('S');
    SetDecodeLimitMs(0);
    ASSERT_GE(w->Album().PageCount, 3);
    std::vector<int> composed;
    QObject::connect(w.get(), &TTavSS::Composed, [&](int page, int) { composed.push_back(page); });
    PoolGate gate(SharedDecodePool());
    ASSERT_TRUE(gate.Closed());
    ShowAndStart(*w);
    ASSERT_TRUE(w->Preparing());
    ASSERT_TRUE(TurnEventsUntil([&] { return !composed.empty(); }, "page 1 at the limit"));
    EXPECT_EQ(composed, (std::vector<int>{1}));
    const TAlbumPage& page = *w->Album().CurPage;
    int failed = 0;
    for (int s = 0; s < kPageSlots; ++s) {
        if (page.Attr[size_t(s)][kAttrPhoto].isEmpty()) continue;
        EXPECT_TRUE(page.Failed[size_t(s)]) << "slot " << s;
        EXPECT_EQ(page.Imgs[size_t(s)], nullptr) << "slot " << s;
        ++failed;
    }
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(SlotsToPrepare(page, false, -1, 320, 240).empty()) << "asked for again";
    EXPECT_EQ(w->View().ElapsedMs, 0);

    w->Sequence().Tick();
    EXPECT_EQ(w->View().Page, 2);
    ASSERT_TRUE(TurnEventsUntil([&] { return composed.size() == 2; }, "page 2 at the limit"));
    EXPECT_EQ(composed, (std::vector<int>{1, 2}));
}

// A box of the show's own stands over it: the keys that answer the box are the box's, and the
// show goes on once it is answered; any other key that ends the show ends it, box and all.
TEST_F(ShowWindow, KeyThatAnswersTheShowsOwnBoxIsTheBoxs) {
    DemoAlbum(PageViewCfg());
    const std::pair<int, bool> keys[] = {
        {Qt::Key_Return, false}, {Qt::Key_Enter, false}, {Qt::Key_Escape, false}, {Qt::Key_Space, false},
        {Qt::Key_A, true},
    };
    for (const auto& [key, ends] : keys) {
        auto w = Make('S');
        Closings closed(*w);
        ASSERT_TRUE(w->Open());
        w->grab();
        QCoreApplication::processEvents();
        ASSERT_TRUE(w->View().ExitArmed);
        QWidget box;  // where the box's keys go
        t.prompt.whileOpen = [&box, key = key] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&box, &press);
        };
        w->Core().Prompts().Info(QStringLiteral("the album could not be read"));
        t.prompt.whileOpen = nullptr;
        EXPECT_EQ(closed.count, ends ? 1 : 0) << key;
        EXPECT_EQ(w->isVisible(), !ends) << key;
        if (!ends) {
            EXPECT_TRUE(w->Core().InputOn && w->Core().TimerOn) << key << ": the show goes on";
        }
    }
}

// Photos decode on worker threads: a key that moves on while a page is prepared shows the newer
// page and never the older, and input ends the show at once.
TEST_F(ShowWindow, KeyThatMovesOnSupersedesThePreparation) {
    DemoAlbum(PageViewCfg());
    auto w = Make('S');
    ASSERT_GE(w->Album().PageCount, 3);
    ShowAndStart(*w);
    WaitForPhotos(*w);
    std::vector<int> composed;
    QObject::connect(w.get(), &TTavSS::Composed, [&](int page, int) { composed.push_back(page); });
    Key(*w, Qt::Key_Right);
    ASSERT_TRUE(w->Preparing());
    Key(*w, Qt::Key_Right);
    ASSERT_TRUE(w->Preparing());
    EXPECT_TRUE(composed.empty()) << "the picture waits for its photos";
    WaitForPhotos(*w);
    EXPECT_EQ(composed, (std::vector<int>{3}));
    EXPECT_EQ(w->View().Page, 3);
    const QImage screen = w->grab().toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(screen, OrbImgUt::DibToQImage(*w->ShownImage()).convertToFormat(QImage::Format_RGB888));
}

TEST_F(ShowWindow, InputEndsTheShowDuringAPreparation) {
    DemoAlbum(PageViewCfg());
    auto w = Make('S');
    Closings closed(*w);
    ShowAndStart(*w);
    WaitForPhotos(*w);
    Key(*w, Qt::Key_Right);
    ASSERT_TRUE(w->Preparing());
    Move(*w, w->View().MouseRef + QPoint(50, 0));
    EXPECT_EQ(closed.count, 1);
    // The window goes while its photos are still on their way.
    w.reset();
}

// The gallery draws none of the pages' photos: those on their way are dropped before it is built,
// so that they do not take the processors from its start, and the pages decode again after it.
TEST_F(ShowWindow, GalleryKeyDropsThePagesDecodesBeforeTheGalleryIsBuilt) {
    DemoAlbum(PageViewCfg());
    TTavSS* window = nullptr;
    std::vector<bool> decodingAtBuild;
    ShowMediaFactories media;
    media.makeRenderer = [&](char, WId, TAppCore&, TAlbum*) {
        decodingAtBuild.push_back(window->Preparing() || window->AheadDecoding());
        return std::unique_ptr<ShowGalleryRenderer>();
    };
    media.notice = [](const QString&) {};
    TTavSS w('S', 0, TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, media);
    window = &w;
    w.resize(320, 240);
    ShowAndStart(w);
    WaitForPhotos(w);
    // The surfaces' pictures in, so that the key is not held for them.
    for (int i = 0; i < 3; ++i) LoadSurfImg(w.Album(), i);
    Key(w, Qt::Key_Right);
    ASSERT_TRUE(w.Preparing());
    Key(w, Qt::Key_G);
    EXPECT_EQ(decodingAtBuild, std::vector<bool>{false});
    // No gallery came of it: the show goes on with its pages, whose photos come again.
    std::vector<int> composed;
    QObject::connect(&w, &TTavSS::Composed, [&](int page, int) { composed.push_back(page); });
    WaitForPhotos(w);
    EXPECT_EQ(composed.size(), 1u);
}

// The next page's photos are decoded while a page is on screen and handed over when the show gets
// there: the page then composes at once, with the bitmaps a load of its own would give.
TEST_F(ShowWindow, NextPageIsDecodedAhead) {
    DemoAlbum(PageViewCfg());
    auto w = Make('S');
    ShowAndStart(*w);
    Settle(*w);
    ASSERT_EQ(w->View().Page, 1);
    EXPECT_EQ(w->AheadPage(), 2);

    // Right before the photos arrive waits for them rather than decoding them again.
    std::vector<int> composed;
    QObject::connect(w.get(), &TTavSS::Composed, [&](int page, int) { composed.push_back(page); });
    Key(*w, Qt::Key_Right);
    WaitForPhotos(*w);
    EXPECT_EQ(composed, (std::vector<int>{2}));
    TAlbum& album = w->Album();
    TAlbumPage own(&w->Core(), album.Opts.DefLayout());
    ASSERT_TRUE(album.LoadPage(&own, 2));
    int photos = 0;
    for (int s = 0; s < 9; ++s) {
        LoadSlotPhoto(album, &own, s, w->Core().ScreenW, w->Core().ScreenH);
        const OrbImgUt::TDibImg* mine = own.Imgs[size_t(s)].get();
        const OrbImgUt::TDibImg* shown = album.CurPage->Imgs[size_t(s)].get();
        ASSERT_EQ(mine != nullptr, shown != nullptr) << s;
        if (!mine) continue;
        ++photos;
        EXPECT_EQ(OrbImgUt::DibToQImage(*shown), OrbImgUt::DibToQImage(*mine)) << s;
    }
    EXPECT_GT(photos, 0);

    // Held ahead, page 3 composes with the key, nothing left to decode.
    QCoreApplication::processEvents();
    ASSERT_EQ(w->AheadPage(), 3);
    ASSERT_TRUE(TurnEventsUntil([&] { return !w->AheadDecoding(); }, "the decode ahead"));
    Key(*w, Qt::Key_Right);
    EXPECT_FALSE(w->Preparing());
    EXPECT_EQ(composed, (std::vector<int>{2, 3}));
}

// A key that moves elsewhere drops what was decoded for the page that would have come; in random
// order the page decoded ahead is the one the advance then shows.
TEST_F(ShowWindow, DecodeAheadFollowsTheOrder) {
    TTavSSCfgRec cfg = PageViewCfg();
    cfg.SetSequence(2);
    DemoAlbum(cfg);
    // Draws that differ, so that a page drawn again at the advance would show.
    platform::ScriptedRandom random({1, 3, 0, 2, 4, 1, 2});
    TTavSS w('S', 0, TCoreEnv{t.config, random, t.prompt, t.help, t.folders, {}});
    w.resize(320, 240);
    ASSERT_GE(w.Album().PageCount, 4);
    ShowAndStart(w);
    Settle(w);
    for (int advance = 0; advance < 3; ++advance) {
        const int ahead = w.AheadPage();
        ASSERT_GT(ahead, 0);
        EXPECT_NE(ahead, w.View().Page);
        w.Sequence().AdvanceShow();
        Settle(w);
        EXPECT_EQ(w.View().Page, ahead);
    }

    const int ahead = w.AheadPage();
    Key(w, Qt::Key_Right);
    if (w.View().Page != ahead) EXPECT_EQ(w.AheadPage(), 0) << "moving elsewhere drops it";
    Settle(w);
    const int next = w.AheadPage();
    ASSERT_GT(next, 0) << "the page now shown gets its own";
    w.Sequence().AdvanceShow();
    Settle(w);
    EXPECT_EQ(w.View().Page, next);
}

// Photos whose bitmaps would take the show past its memory budget are not decoded ahead: their
// page is decoded when it comes.
TEST_F(ShowWindow, DecodeAheadStaysWithinItsBudget) {
    OverBudgetAlbum();
    auto w = Make('S');
    ShowAndStart(*w);
    Settle(*w);
    ASSERT_EQ(w->View().Page, 1);
    EXPECT_EQ(w->AheadPage(), 0);
    EXPECT_FALSE(w->AheadDecoding());
}

// A page found over the budget is estimated once for the page on screen and the screen's size:
// composing the page on screen again does not estimate it again, even after its photos changed;
// another size does.
TEST_F(ShowWindow, PageOverTheBudgetIsEstimatedOnce) {
    const QString folder = OverBudgetAlbum();
    auto w = Make('S');
    int composed = 0;
    QObject::connect(w.get(), &TTavSS::Composed, [&] { ++composed; });
    ShowAndStart(*w);
    Settle(*w);
    ASSERT_EQ(w->AheadPage(), 0);
    // From now on only an estimate made again would see photos that fit.
    ASSERT_TRUE(QFile::remove(folder + "huge.jpg") && QFile::copy(folder + "small.jpg", folder + "huge.jpg"));
    const int before = composed;
    Key(*w, Qt::Key_T);
    Settle(*w);
    ASSERT_GT(composed, before) << "page 1 composed again";
    EXPECT_EQ(w->AheadPage(), 0);

    w->resize(300, 200);
    w->grab();
    QCoreApplication::processEvents();
    Settle(*w);
    ASSERT_EQ(w->ShownImage()->Width(), 300);
    EXPECT_EQ(w->AheadPage(), 2);
}

// The single-photo view's photo decodes off the GUI thread too: a key during the decode shows the
// newer photo and never the older.
TEST_F(ShowWindow, SinglePhotoDecodesOffTheGuiThread) {
    TTavSSCfgRec cfg = PageViewCfg();
    cfg.SetShowType(1);
    cfg.SetSequence(2);
    DemoAlbum(cfg);
    auto w = Make('S');
    std::vector<std::pair<int, int>> composed;
    QObject::connect(w.get(), &TTavSS::Composed, [&](int page, int slot) { composed.emplace_back(page, slot); });
    ShowAndStart(*w);
    ASSERT_TRUE(w->View().SingleView);
    ASSERT_TRUE(w->Preparing()) << "the chosen photo is on its way";
    EXPECT_TRUE(composed.empty());
    const int first = w->View().Slot;
    Key(*w, Qt::Key_Right);
    const std::pair<int, int> newer{w->View().Page, w->View().Slot};
    ASSERT_NE(newer.second, first);
    WaitForPhotos(*w);
    QCoreApplication::processEvents();
    EXPECT_EQ(composed, (std::vector<std::pair<int, int>>{newer}));
    EXPECT_EQ(w->grab().toImage().convertToFormat(QImage::Format_RGB888),
              OrbImgUt::DibToQImage(*w->ShownImage()).convertToFormat(QImage::Format_RGB888));
}

TEST_F(ShowWindow, FirstPageIsComposedOnce) {
    TTavSSCfgRec cfg = PageViewCfg();
    cfg.SetShowTitles(true);  // switching captions on at the start asks for a composition too
    DemoAlbum(cfg);
    auto w = Make('S');
    std::vector<int> composed;
    QObject::connect(w.get(), &TTavSS::Composed, [&](int page, int) { composed.push_back(page); });
    ShowAndStart(*w);
    WaitForPhotos(*w);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->View().ShowTitles);
    EXPECT_EQ(composed, (std::vector<int>{1}));
}

// The album's background pattern decodes on a worker, never on the GUI thread: not in the
// window's constructor, not in a composition. Every page waits for it as for its photos, a page
// without photos too; a file that does not read leaves the colour and is not tried again, even
// once it would read. The gallery surfaces' pictures decode on a worker too when a gallery is
// asked for, and the gallery is built only once they are in: at a gallery show's start and at
// the gallery key.
TEST_F(ShowWindow, PatternDecodesOnAWorkerBeforeThePage) {
    const QRgb kPattern = qRgb(0x20, 0x80, 0xC0), kColour = qRgb(0x99, 0x66, 0x33);
    struct Case {
        const char* name;
        bool readable;
        bool photos;
        int showType;
        bool galleryKey;
    };
    const Case cases[] = {
        {"pattern_behind_photos", true, true, 0, false},
        {"pattern_alone_on_its_page", true, false, 0, false},
        {"unreadable_pattern", false, true, 0, false},
        {"gallery_show", true, true, 2, false},
        {"gallery_key", true, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = t.dir.path() + "/" + c.name + "/";
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString pattern = folder + "pattern.png";
        const auto writePattern = [&] {
            QImage tile(40, 30, QImage::Format_RGB32);
            tile.fill(kPattern);
            return tile.save(pattern, "PNG");
        };
        if (c.readable) {
            ASSERT_TRUE(writePattern());
        } else {
            QFile f(pattern);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
        // Upright, so that fitted to the screen it leaves the corners to the background.
        const std::vector<uint8_t> jpeg = jpegwrite::Write({.width = 30, .height = 40});
        QFile photo(folder + "photo.jpg");
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
        photo.close();
        albumfile::AlbumDesc desc;
        desc.picDir = folder.toUtf8();
        desc.bkgPattern = pattern.toUtf8();
        albumfile::Put32(&desc.opts[TAlbumOpts::kBkgColor], 0x00336699);
        albumfile::PageDesc page;
        page.layout = 'M';
        if (c.photos) page.filledSlots.push_back({.slot = 4, .photo = "photo.jpg"});
        desc.pages = {page, page};
        albumfile::WrittenFile written;
        QString why;
        ASSERT_TRUE(albumfile::BuildAlbum(desc, written, why) &&
                    albumfile::WriteFile(folder + "album.tvb", written.bytes, why))
            << why.toStdString();
        ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", folder + "album.tvb"));
        TTavSSCfgRec cfg = PageViewCfg();
        cfg.SetShowType(c.showType);
        ASSERT_TRUE(t.config.SetBinary(kSaverKey, "TavSSCfg", cfg.ToBytes()));

        // The gallery as it would be built: are the surfaces on the album's pattern (the album's
        // default) in? No renderer comes of it, so the show goes on with its pages.
        std::vector<bool> surfacesAtBuild;
        ShowMediaFactories media;
        media.makeRenderer = [&](char, WId, TAppCore&, TAlbum* a) {
            surfacesAtBuild.push_back(a->Pattern(TAlbumOpts::kCeiling) && a->Pattern(TAlbumOpts::kFloor));
            return std::unique_ptr<ShowGalleryRenderer>();
        };
        media.notice = [](const QString&) {};
        auto w = std::make_unique<TTavSS>('S', 0, TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, media);
        w->resize(320, 240);
        EXPECT_FALSE(w->Album().BkgImg) << "decoded in the constructor";
        // The corner is background on every page: what it shows at each composition.
        std::vector<QRgb> corners;
        QObject::connect(w.get(), &TTavSS::Composed, [&](int, int) {
            corners.push_back(OrbImgUt::DibToQImage(*w->Core().ScreenImg).pixel(1, 1));
        });
        w->show();
        w->grab();
        ASSERT_TRUE(TurnEventsUntil([&] { return w->Core().ShowRunning; }, "the show's start"));
        if (c.galleryKey) {
            Key(*w, Qt::Key_G);
            ASSERT_TRUE(TurnEventsUntil([&] { return !surfacesAtBuild.empty(); }, "the gallery's build"));
        }
        WaitForPhotos(*w);
        if (!c.readable) ASSERT_TRUE(writePattern());
        Key(*w, Qt::Key_Right);
        WaitForPhotos(*w);

        ASSERT_FALSE(corners.empty());
        const QRgb want = c.readable ? kPattern : kColour;
        for (QRgb corner : corners) EXPECT_EQ(corner, want) << std::hex << corner;
        EXPECT_EQ(w->Album().Pattern(TAlbum::kBkgTile) != nullptr, c.readable);
        for (bool in : surfacesAtBuild) EXPECT_TRUE(in) << "a gallery built before its surfaces were in";
        EXPECT_EQ(surfacesAtBuild.size(), size_t(c.showType == 2 || c.galleryKey));
    }
}

TEST_F(ShowWindow, RunScreenSaverBuildsTheModesWindow) {
    TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, [](uint64_t) { return true; }, {}, {}, {}, {}, nullptr};
    char ran = 0;
    int photos = 0;
    env.media.runPhoto = [&](TAppCore&, const ShowPhotoRequest& r) { photos += r.slot; };
    env.runWindow = [&](TTavSS& w) {
        ran = w.View().Mode;
        // The gallery reaches the photo window through the core.
        ShowPhotoRequest request;
        request.slot = 4;
        if (w.Core().Media.runPhoto) w.Core().Media.runPhoto(w.Core(), request);
    };
    EXPECT_EQ(RunScreenSaver("/s", env), TCommandLine::Action::Show);
    EXPECT_EQ(ran, 'S');
    EXPECT_EQ(photos, 4);
    EXPECT_EQ(RunScreenSaver("/p 77", env), TCommandLine::Action::Preview);
    EXPECT_EQ(ran, 'P');
}

}  // namespace
