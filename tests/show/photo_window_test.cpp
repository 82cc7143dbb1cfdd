// The photo window over albums written by the album writer, with a recording music player and
// video player and a stand-in for the show window's keys and notify codes. Ticks are driven by
// hand; nothing waits for the clock. Photos decode on a worker thread: tests deliver the queued
// calls until the decode has come back.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBrowser>  // test_core.h holds a QPointer to one
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "show/TTavSS.h"
#include "show/TTavShow.h"
#include "show/show_keys.h"
#include "show/slide_compose.h"
#include "tests/imglib/dib_test_util.h"
#include "tests/show/show_harness.h"
#include "tests/support/test_core.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/loads_here.h"

using dibtest::Bgr;
using dibtest::Px;
using OrbImgUt::TDibImg;
using showtest::FakePlayer;

namespace {

// Both the view and the largest picture size are set to these in Open, so big.jpg (1600 x 1200) is
// exactly twice the view in each direction, while small.jpg (200 x 150) fits inside it.
constexpr int kW = 800, kH = 600;
// Written into the album options at offset 32 and expected at the corners on surface 0; Ink counts
// every pixel that differs from it.
constexpr uint32_t kBkg = 0x302010;
// Written into the album options at offset 60; surface 1 is expected to fill the window with it.
constexpr uint32_t kCeiling = 0x0000C0;


// Builds one filled slot. Attribute 0 is always "caption", so a window opened with titles on has
// text to draw. Callers pass audio or video names only where a test needs the slot to carry them.
albumfile::SlotDesc Slot(int slot, const char* photo, const char* audio = "", const char* video = "") {
    albumfile::SlotDesc s;
    s.slot = slot;
    s.photo = photo;
    s.attrs[0] = "caption";
    s.audio = audio;
    s.video = video;
    return s;
}

// Only the filled slots are set; every other page field keeps its default, which the
// unreadable-page test then overrides through nextOffset.
albumfile::PageDesc Page(std::vector<albumfile::SlotDesc> filled) {
    albumfile::PageDesc page;
    page.filledSlots = std::move(filled);
    return page;
}

// Each test fills desc, calls Open, then opens windows with Make or Start and checks what they did
// through the recorded vectors and the player log. The core's callbacks record what the window
// sends out, so nothing here plays music or video.
class PhotoWindowTest : public ::testing::Test {
protected:
    // The three photos have known sizes and colours: big (1600 x 1200, red) is larger than the
    // view both ways, wide (1200 x 300, green) is only too wide, and small (200 x 150, blue) fits.
    // Bgr lists blue, green, red.
    void SetUp() override {
        folder = tc.dir.path() + "/album/";
        ASSERT_TRUE(QDir().mkpath(folder));
        dibtest::WriteFlatJpeg(folder + "big.jpg", 1600, 1200, Bgr{0, 0, 250});
        dibtest::WriteFlatJpeg(folder + "wide.jpg", 1200, 300, Bgr{0, 250, 0});
        dibtest::WriteFlatJpeg(folder + "small.jpg", 200, 150, Bgr{250, 0, 0});
        // The slots name bare file names, and the album is written with this folder as its picture
        // folder.
        desc.picDir = folder.toUtf8();
        albumfile::Put32(&desc.opts[32], kBkg);
        albumfile::Put32(&desc.opts[60], kCeiling);
        desc.opts[98] = 0;  // the ceiling shows its colour
        desc.opts[86] = 'y';
    }

    // Writes and opens the album with page `held` in the album's own page object, as the show
    // holds it; the core's view is kW x kH.
    void Open(int held = 1) {
        // The album is rebuilt from desc on each call, so a test can change desc and call Open
        // again, as the unreadable-page test does.
        albumfile::WrittenFile written;
        QString why;
        ASSERT_TRUE(albumfile::BuildAlbum(desc, written, why)) << why.toStdString();
        const QString path = folder + "test.tvb";
        ASSERT_TRUE(albumfile::WriteFile(path, written.bytes, why)) << why.toStdString();
        // Each call takes a fresh core from TestCore, and the callbacks below are installed on
        // that core.
        core = &tc.Make();
        core->MaxPicW = core->ScreenW = kW;
        core->MaxPicH = core->ScreenH = kH;
        // Each OnTick counts 100 ms. A 300 ms limit therefore survives three ticks and closes the
        // window on the fourth, when 400 ms is above it.
        core->TickMs = 100;
        // Every code the window sends to the show is recorded in order, so tests can compare the
        // whole sequence.
        core->SaverNotify = [this](int code) {
            notified.push_back(code);
            // As the show does: 808 closes its panel.
            if (code == ShowNotifyCode::ClosePanel && core->AudPlay) core->AudPlay->Close();
        };
        // Counts the players the window makes. Each FakePlayer writes into the shared log, which
        // Count then searches.
        core->Media.makePlayer = [this](TAppCore&, TAlbum*) {
            ++playersMade;
            return std::make_unique<FakePlayer>(log);
        };
        // Records the file and whether the show's timer was on at that moment, instead of playing
        // anything.
        core->Media.runVideo = [this](TAppCore& c, const ShowVideoRequest& r) {
            videos.push_back(r.file);
            timerDuringVideo.push_back(c.TimerOn);
            log.push_back("video " + r.file.toStdString());
        };
        // The album belongs to the fixture. LoadPage into CurPage puts the page where the show
        // keeps it, and PageObj is compared against that object.
        album = std::make_unique<TAlbum>(core);
        ASSERT_TRUE(album->Open(path));
        ASSERT_TRUE(album->LoadPage(album->CurPage.get(), held));
    }

    // A window whose photo has come: the event loop runs until its decode is done.
    std::unique_ptr<TTavShow> Make(int page, int slot, int zoom = 1, int limit = 0, uint8_t frame = 0,
                                   int surface = 0, bool titles = false) {
        // Start alone leaves the decode running; Settle then waits until it has landed, so each
        // test begins with the photo shown.
        auto w = Start(page, slot, zoom, limit, frame, surface, titles);
        Settle(*w);
        return w;
    }
    // Only queued calls are delivered, among them the decode's return: the window's timer, which
    // the tests tick by hand, must not fire meanwhile.
    static void Settle(TTavShow& w) {
        // Sleeping 2 ms lets the worker make progress. Only MetaCall events are delivered, so the
        // decode's queued return arrives but timer events do not, and no tick fires behind the
        // test's back. 30 seconds only bounds a hang.
        QDeadlineTimer deadline(30000);
        while (w.Decoding() && !deadline.hasExpired()) {
            QThread::msleep(2);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
        // Fails the test if the deadline passed with the decode still running, rather than
        // checking a half-built window.
        ASSERT_FALSE(w.Decoding());
    }
    // A window as its constructor leaves it: the photo still decoding.
    std::unique_ptr<TTavShow> Start(int page, int slot, int zoom = 1, int limit = 0, uint8_t frame = 0,
                                    int surface = 0, bool titles = false) {
        // Every option of the window comes through the request; frame and surface pick the frame
        // character and the background source.
        ShowPhotoRequest r;
        r.album = album.get();
        r.page = page;
        r.slot = slot;
        r.zoom = zoom;
        r.timeLimitMs = limit;
        r.frame = frame;
        r.surface = surface;
        r.titles = titles;
        // The pass-on callback records the key and Ctrl, and also InputOn at the moment of the
        // call, so a test can check that the window turns input on only while it hands a key to
        // the show.
        return std::make_unique<TTavShow>(*core, r, [this](int key, bool ctrl) {
            passed.push_back({key, ctrl});
            inputDuringPass.push_back(core->InputOn);
        });
    }

    // Log entries that begin with prefix.
    int Count(const std::string& prefix) const {
        // rfind(prefix, 0) == 0 is true only when the entry starts with the prefix.
        return int(std::count_if(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
    // Every player created here is a FakePlayer, either from makePlayer or from ShowPanel, which
    // is why the static_cast holds.
    FakePlayer* Player() { return static_cast<FakePlayer*>(core->AudPlay.get()); }
    // A player the show already has, open and visible as its panel.
    FakePlayer& ShowPanel() {
        // Sets up a player the show already had before the window opened, open at 500,520 and 300
        // x 80 and visible. The log is cleared so Count sees only what the window does afterwards.
        core->AudPlay = std::make_unique<FakePlayer>(log);
        Player()->Open(nullptr, QRect(500, 520, 300, 80));
        Player()->visible = true;
        core->PanelWanted = true;
        log.clear();
        return *Player();
    }

    TestCore tc;
    TAppCore* core = nullptr;
    QString folder;
    albumfile::AlbumDesc desc;
    std::unique_ptr<TAlbum> album;
    showtest::Log log;
    // Codes passed to SaverNotify, in order.
    std::vector<int> notified;
    // Keys the window handed on to the show, with their Ctrl flag.
    std::vector<std::pair<int, bool>> passed;
    std::vector<bool> inputDuringPass;
    // File names given to runVideo, one per video started.
    std::vector<QByteArray> videos;
    std::vector<bool> timerDuringVideo;
    // Incremented only when the window has to create a player itself.
    int playersMade = 0;
};

// With kPlainFrame the picture is framed, so at zoom 1 it is narrower than the view. Zoom 2 fits
// the photo to the full 800 width, and zoom 3 shows it at its 1600 x 1200 file size with scroll
// bars.
TEST_F(PhotoWindowTest, UpEnlargesALargePhotoStepByStepAndDownWalksBackThenCloses) {
    desc.pages = {Page({Slot(0, "big.jpg")})};
    Open();
    auto w = Make(1, 0, 1, 0, kPlainFrame);
    ASSERT_FALSE(w->IsClosed());
    EXPECT_EQ(w->Zoom(), 1);
    EXPECT_LT(w->PicRect().Width(), kW) << "framed and fitted";

    w->OnKey(Qt::Key_Up, false);
    EXPECT_EQ(w->Zoom(), 2);
    EXPECT_EQ(w->Img()->Width(), kW);
    EXPECT_FALSE(w->HBar().isVisibleTo(w.get()));

    // Fitted, the window holds the photo decoded to its own size; actual size decodes it whole.
    EXPECT_EQ(w->Photo()->Width(), kW);
    w->OnKey(Qt::Key_Up, false);
    EXPECT_EQ(w->Zoom(), 3);
    // Actual size needs the whole photo, not the 800-wide decode, so a new decode has to land
    // first.
    Settle(*w);
    EXPECT_EQ(w->Photo()->Width(), 1600);
    EXPECT_EQ(w->Img()->Width(), 1600) << "actual size";
    EXPECT_EQ(w->Img()->Height(), 1200);
    EXPECT_TRUE(w->HBar().isVisibleTo(w.get()));
    EXPECT_TRUE(w->VBar().isVisibleTo(w.get()));

    // Zoom 3 is the upper limit: one more Up leaves everything as it was.
    w->OnKey(Qt::Key_Up, false);
    EXPECT_EQ(w->Zoom(), 3) << "nothing larger than actual size";

    w->OnKey(Qt::Key_Down, false);
    EXPECT_EQ(w->Zoom(), 2);
    EXPECT_EQ(w->Img()->Width(), kW);
    EXPECT_FALSE(w->HBar().isVisibleTo(w.get()));
    w->OnKey(Qt::Key_Down, false);
    EXPECT_EQ(w->Zoom(), 1);
    EXPECT_FALSE(w->IsClosed());
    // Down at zoom 1 has no smaller step left, so it closes the window.
    w->OnKey(Qt::Key_Down, false);
    EXPECT_TRUE(w->IsClosed());
}

TEST_F(PhotoWindowTest, ZoomEdges) {
    desc.pages = {Page({Slot(0, "small.jpg"), Slot(1, "big.jpg")})};
    Open();
    {
        // small.jpg at 200 x 150 already fits 800 x 600, so zoom 1 is as large as it gets.
        auto w = Make(1, 0);
        w->OnKey(Qt::Key_Up, false);
        EXPECT_EQ(w->Zoom(), 1) << "a photo that fits is not enlarged";
    }
    {
        // Opened at zoom 3 the walk back is not taken: the first Down closes the window.
        auto w = Make(1, 1, 3);
        EXPECT_EQ(w->Zoom(), 3);
        w->OnKey(Qt::Key_Down, false);
        EXPECT_TRUE(w->IsClosed()) << "opened zoomed: Down closes at once";
    }
    {
        // Asked for actual size, small.jpg reports zoom 2, because its 200 x 150 needs no
        // scrolling.
        auto w = Make(1, 0, 3);
        EXPECT_EQ(w->Zoom(), 2) << "actual size of a photo smaller than the view needs no scrolling";
        EXPECT_FALSE(w->HBar().isVisibleTo(w.get()));
    }
}

TEST_F(PhotoWindowTest, ScrollBarsSpanThePictureBeyondTheView) {
    desc.pages = {Page({Slot(0, "big.jpg"), Slot(1, "wide.jpg")})};
    Open();
    // At actual size big.jpg overflows in both directions, so both bars show and take part of the
    // 800 x 600.
    auto w = Make(1, 0, 3);
    const QRect view = w->ViewArea();
    EXPECT_LT(view.width(), kW) << "the bars take their room";
    EXPECT_EQ(w->HBar().minimum(), 0);
    // The range covers exactly the picture width beyond the view. For example, if the view were
    // 784 wide, the maximum would be 1600 - 784 = 816.
    EXPECT_EQ(w->HBar().maximum(), 1600 - view.width());
    EXPECT_EQ(w->VBar().maximum(), 1200 - view.height());
    EXPECT_EQ(w->HBar().pageStep(), view.width());

    // A value past the maximum is clamped by the scroll bar, and the assertions below check the
    // clamped position.
    w->HBar().setValue(w->HBar().maximum() + 500);
    w->VBar().setValue(w->VBar().maximum());
    EXPECT_EQ(w->HBar().value(), 1600 - view.width()) << "held at the picture's edge";
    // The right-most column of the picture reaches the view's right edge, no further.
    const QWidget* box = w->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(box, nullptr);
    // At full scroll the box sits at x = -(1600 - view width), so its right edge lands exactly on
    // the view's right edge.
    EXPECT_EQ(box->x() + box->width(), view.width());
    EXPECT_EQ(box->y() + box->height(), view.height());

    // A new composition starts at the top left again.
    w->OnKey(Qt::Key_T, false);
    EXPECT_EQ(w->HBar().value(), 0);
    EXPECT_EQ(box->pos(), QPoint(0, 0));
}

TEST_F(PhotoWindowTest, SteppingReadsPagesIntoItsOwnPageObject) {
    // Page 1 holds slots 0 and 8, page 2 holds only slot 3 with audio and no photo, and page 3
    // holds slot 5. Stepping checks both the wrap-around and slots that have audio only.
    desc.pages = {Page({Slot(0, "small.jpg"), Slot(8, "small.jpg")}), Page({Slot(3, "", "tune.mp3")}),
                  Page({Slot(5, "small.jpg")})};
    Open();
    TAlbumPage* showsPage = album->CurPage.get();
    // Frame character 5 is asked for; after a step the window works out a new one from the slot it
    // lands on.
    auto w = Make(1, 8, 1, 0, 5);
    EXPECT_EQ(w->PageObj(), showsPage) << "the album's page object while it holds the page";

    w->OnKey(Qt::Key_Right, false);
    EXPECT_EQ(w->Page(), 2);
    EXPECT_EQ(w->Slot(), 3) << "a slot with audio alone is shown";
    EXPECT_NE(w->PageObj(), showsPage);
    // The album's current page number stays at 1: the window read page 2 into its own page object,
    // not into the album's.
    EXPECT_EQ(album->CurPageNo, 1);
    EXPECT_EQ(showsPage->Attr[8][kAttrPhoto], "small.jpg") << "the show's page is left alone";
    // With FrameBase 0 the expected value is (9 + 0 + 2) % 13 + 1 = 12, which keeps it in the
    // range 1 to 13.
    EXPECT_EQ(w->FrameChar(), (3 * 3 + core->FrameBase + 2) % 13 + 1) << "vary by photo";

    w->OnKey(Qt::Key_Right, false);
    EXPECT_EQ(w->Page(), 3);
    EXPECT_EQ(w->Slot(), 5);
    w->OnKey(Qt::Key_Right, false);
    EXPECT_EQ(w->Page(), 1) << "past the last page comes the first";
    EXPECT_EQ(w->Slot(), 0);
    w->OnKey(Qt::Key_Left, false);
    EXPECT_EQ(w->Page(), 3) << "before the first page comes the last";
    EXPECT_EQ(w->Slot(), 5);
    EXPECT_EQ(w->Zoom(), 1);

    // Slot 12 lies past page 1's last filled slot (8); Left walks back to 8 on the same page and
    // does not move to another page.
    auto outside = Make(1, 12);
    outside->OnKey(Qt::Key_Left, false);
    EXPECT_EQ(outside->Page(), 1);
    EXPECT_EQ(outside->Slot(), 8) << "a slot past the page's last walks back into it";
}

TEST_F(PhotoWindowTest, AnUnreadablePageOrAFruitlessSearchChangesNothing) {
    albumfile::PageDesc first = Page({Slot(0, "small.jpg"), Slot(8, "small.jpg")});
    // The offset points far outside the written bytes, so every read beyond page 1 fails.
    first.nextOffset = 0x7FFFFF00;  // page 2 lies beyond the file: pages 2 and 3 cannot be read
    desc.pages = {first, Page({Slot(3, "small.jpg")}), Page({Slot(5, "small.jpg")})};
    Open();
    // Right from slot 8 needs page 2, and Left from slot 0 wraps back to page 3; both reads fail,
    // so the loop covers both directions.
    for (const auto& [slot, key] : {std::pair{8, Qt::Key_Right}, std::pair{0, Qt::Key_Left}}) {
        auto w = Make(1, slot);
        const TAlbumPage* before = w->PageObj();
        const TDibImg* shown = w->ShownImage();
        w->OnKey(key, false);
        EXPECT_EQ(w->Page(), 1);
        EXPECT_EQ(w->Slot(), slot);
        EXPECT_EQ(w->PageObj(), before) << "no half-read page takes the place of the shown one";
        EXPECT_EQ(w->PageObj()->Attr[size_t(slot)][kAttrPhoto], "small.jpg");
        // The image shown stays the same object, so no recomposition happened either.
        EXPECT_EQ(w->ShownImage(), shown);
    }

    // 22 slots without content: Page and Slot stay.
    desc.pages = {Page({Slot(0, "small.jpg")}), Page({}), Page({})};
    // A second Open rewrites test.tvb and replaces the core and the album; the loop's windows are
    // already destroyed by then.
    Open();
    auto w = Make(1, 0);
    // Right searches the empty pages and comes back round to page 1 slot 0, which is exactly where
    // the window started.
    w->OnKey(Qt::Key_Right, false);
    EXPECT_EQ(w->Page(), 1);
    EXPECT_EQ(w->Slot(), 0);
    EXPECT_EQ(w->PageObj()->Attr[0][kAttrPhoto], "small.jpg");
}

// Pixels of the composed picture that are not the album's background.
int Ink(const TDibImg& img) {
    // Compares each pixel with the background colour over the whole image, so zero means only
    // background was drawn.
    int ink = 0;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) ink += Px(img, x, y) != dibtest::Of(kBkg);
    return ink;
}

TEST_F(PhotoWindowTest, ThePhotoDecodesOffTheEventLoopAndAStepDropsTheDecodeItLeaves) {
    desc.pages = {Page({Slot(0, "big.jpg", "tune.mp3"), Slot(1, "wide.jpg")})};
    Open();
    // Started at zoom 3 with audio on the slot; the constructor returns before the photo arrives.
    auto w = Start(1, 0, 3);
    ASSERT_TRUE(w->Decoding()) << "the constructor does not wait for the photo";
    // Ink of 0 shows that the window does not draw the missing-photo marker during the decode; it
    // draws only the background.
    EXPECT_EQ(Ink(*w->Img()), 0) << "the background alone: no \"Audio!\" says the photo is missing";
    EXPECT_EQ(w->Zoom(), 3);

    // Keys act while the photo decodes; the one that moves on leaves that photo behind for good.
    w->OnKey(Qt::Key_Right, false);
    // The step takes effect while slot 0's decode is still running.
    EXPECT_EQ(w->Slot(), 1);
    Settle(*w);
    // The page's slot 0 image stays null, so the dropped decode was neither stored in the page nor
    // shown.
    EXPECT_EQ(album->CurPage->Imgs[0], nullptr) << "the superseded decode never lands";
    ASSERT_NE(w->Photo(), nullptr);
    EXPECT_EQ(w->Photo()->Width(), 1200) << "full size";
    // Px returns blue, green, red, so the check below wants a high middle value and low outer
    // values.
    const Bgr centre = Px(*w->Img(), kW / 2, kH / 2);
    EXPECT_TRUE(centre[0] < 10 && centre[1] > 240 && centre[2] < 10) << "the new slot's (green) photo is shown";

    // Opened at actual size, the window keeps that zoom until the photo's real size is known.
    auto zoomed = Start(1, 0, 3);
    Settle(*zoomed);
    EXPECT_EQ(zoomed->Zoom(), 3);
    EXPECT_EQ(zoomed->Img()->Width(), 1600);
    EXPECT_TRUE(zoomed->HBar().isVisibleTo(zoomed.get()));
}

TEST_F(PhotoWindowTest, TheWindowsPhotoIsItsOwnAndLeavesThePagesReducedOneAlone) {
    desc.pages = {Page({Slot(0, "big.jpg"), Slot(1, "wide.jpg")}), Page({Slot(2, "small.jpg")})};
    Open();
    // The show's reduced photos of its current page, as its composition left them.
    TAlbumPage& showsPage = *album->CurPage;
    // The show's composition left 400 x 300 reductions in the page, with FileWidth and FileHeight
    // still giving the file's real size.
    for (const auto& [slot, fileW, fileH] : {std::tuple{0, 1600, 1200}, std::tuple{1, 1200, 300}}) {
        auto& img = showsPage.Imgs[size_t(slot)];
        img = std::make_unique<TDibImg>();
        ASSERT_TRUE(img->CreateDib(400, 300, 0, 0));
        img->FileWidth = fileW;
        img->FileHeight = fileH;
    }
    const TDibImg* reduced[] = {showsPage.Imgs[0].get(), showsPage.Imgs[1].get()};
    // Checks that each slot still holds the same object at 400 wide; run after every step to prove
    // the window never replaced or resized the page's images.
    const auto pageUntouched = [&] {
        for (int slot : {0, 1}) {
            EXPECT_EQ(showsPage.Imgs[size_t(slot)].get(), reduced[slot]) << slot;
            EXPECT_EQ(reduced[slot]->Width(), 400) << slot;
        }
    };

    auto w = Make(1, 0);
    ASSERT_EQ(w->PageObj(), &showsPage);
    ASSERT_NE(w->Photo(), nullptr);
    // The window decodes its own 800-wide copy instead of reusing the page's 400-wide one.
    EXPECT_EQ(w->Photo()->Width(), kW) << "the window's own copy, decoded to the window's size";
    EXPECT_EQ(w->Photo()->FileWidth, 1600);
    pageUntouched();

    // Stepping gives the photo left behind back; the next one is the window's again.
    w->OnKey(Qt::Key_Right, false);
    Settle(*w);
    ASSERT_EQ(w->Slot(), 1);
    EXPECT_EQ(w->Photo()->Width(), 1200);
    pageUntouched();
    // Returning to slot 0 first shows the page's reduced copy, and then a new decode replaces it
    // with the window's own.
    w->OnKey(Qt::Key_Left, false);
    EXPECT_EQ(w->Photo(), reduced[0]) << "the page's copy stands in until the photo comes again";
    Settle(*w);
    EXPECT_EQ(w->Photo()->Width(), kW);

    // Closing gives the window's photo back at once, though the window object lives on.
    w->OnKey(Qt::Key_Return, false);
    ASSERT_TRUE(w->IsClosed());
    EXPECT_EQ(w->Photo(), reduced[0]);
    w.reset();
    pageUntouched();
}

TEST_F(PhotoWindowTest, EveryWayOutClosesAtOnceWhileThePhotoDecodes) {
    desc.pages = {Page({Slot(0, "big.jpg")})};
    Open();
    // The timer is on before each window opens, so its restore on close can be checked.
    core->TimerOn = true;
    const std::pair<const char*, std::function<void(TTavShow&)>> exits[] = {
        {"enter", [](TTavShow& w) { w.OnKey(Qt::Key_Return, false); }},
        {"escape", [](TTavShow& w) { w.OnKey(Qt::Key_Escape, false); }},
        {"click",
         [](TTavShow& w) {
             // A left click at 5,5 on the window itself is the third way out.
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(&w, &press);
         }},
    };
    for (const auto& [name, leave] : exits) {
        SCOPED_TRACE(name);
        // A 150 ms limit is set so the window also has a running limit when it is closed early.
        auto w = Start(1, 0, 1, 150);
        ASSERT_TRUE(w->Decoding());
        const TDibImg* shown = w->ShownImage();
        leave(*w);
        EXPECT_TRUE(w->IsClosed());
        EXPECT_FALSE(w->Decoding()) << "the decode is dropped";
        // Composing after the close must not start a new decode.
        w->Compose();
        EXPECT_FALSE(w->Decoding()) << "a closed window decodes nothing more";
        // Delivering events here would land a decode that had not really been dropped; the shown
        // image must stay the same object.
        QCoreApplication::processEvents();
        EXPECT_EQ(w->ShownImage(), shown);
        w.reset();
        QCoreApplication::processEvents();
        // After the window is destroyed, the worker's result still must not reach the page.
        EXPECT_EQ(album->CurPage->Imgs[0], nullptr) << "nothing lands after the window closed";
        EXPECT_TRUE(core->TimerOn) << "the show's timer is given back";
    }
}

TEST_F(PhotoWindowTest, BackgroundFromTheAlbumOrAGallerySurface) {
    desc.pages = {Page({Slot(0, "small.jpg")})};
    Open();
    // Surface 0 takes the album's background colour and surface 1 the ceiling colour. small.jpg is
    // centred, so both corners are background.
    for (const auto& [surface, colour] : {std::pair{0, kBkg}, std::pair{1, kCeiling}}) {
        auto w = Make(1, 0, 1, 0, 0, surface);
        EXPECT_EQ(Px(*w->Img(), 0, 0), dibtest::Of(colour)) << surface;
        EXPECT_EQ(Px(*w->Img(), kW - 1, kH - 1), dibtest::Of(colour)) << surface;
    }
}

// The window draws the pattern the album holds, else decodes it on a worker as it does the photo:
// the constructor only starts the decode, and the picture is composed again once it is in.
TEST_F(PhotoWindowTest, PatternTheAlbumHoldsOrDecodedOnAWorker) {
    // Writes a 40 x 30 PNG of one colour and returns its path as the album stores it.
    const auto flat = [&](const char* name, QRgb colour) {
        QImage tile(40, 30, QImage::Format_RGB32);
        tile.fill(colour);
        EXPECT_TRUE(tile.save(folder + name, "PNG"));
        return (folder + name).toUtf8();
    };
    const QRgb kTile = qRgb(0x20, 0x80, 0xC0), kFloor = qRgb(0xC0, 0x40, 0x10);
    desc.bkgPattern = flat("tile.png", kTile);
    desc.surfPatterns[TAlbumOpts::kFloor] = flat("floor.png", kFloor);
    // The floor is switched to its own pattern and not to the album's, so surface 3 must draw
    // floor.png.
    desc.opts[size_t(TAlbumOpts::kSurfPattern) + TAlbumOpts::kFloor] = 1;
    desc.opts[size_t(TAlbumOpts::kSurfUseAlbum) + TAlbumOpts::kFloor] = 0;
    desc.pages = {Page({Slot(0, "small.jpg")})};
    Open();
    const auto corner = [](const TTavShow& w) { return Px(*w.Img(), 0, 0); };
    for (const auto& [surface, which, colour] :
         {std::tuple{0, TAlbum::kBkgTile, kTile}, std::tuple{3, TAlbum::kSurfBackdrop + TAlbumOpts::kFloor, kFloor}}) {
        SCOPED_TRACE(surface);
        // qRgb components are turned into blue, green, red order to compare with Px.
        const Bgr want{uint8_t(qBlue(colour)), uint8_t(qGreen(colour)), uint8_t(qRed(colour))};
        auto first = Start(1, 0, 1, 0, 0, surface);
        // Right after the constructor the album holds no decoded pattern yet; the decode runs on
        // the worker.
        EXPECT_FALSE(album->Pattern(which)) << "decoded in the constructor";
        Settle(*first);
        EXPECT_EQ(corner(*first), want);
        first.reset();
        auto second = Start(1, 0, 1, 0, 0, surface);
        // No Settle here: the second window finds the pattern the first one left in the album and
        // draws it at once.
        EXPECT_EQ(corner(*second), want) << "the album's, at once";
    }
}

// The gallery's texture holds its surface's picture reduced; the window tiles the whole picture,
// as it did when the gallery decoded the picture whole: a 1200 x 900 picture of one colour above
// and another below is larger than the window, so only its middle shows, the one colour at the
// top and the other at the bottom (tiles of the texture's 171 x 128 picture would differ).
TEST_F(PhotoWindowTest, SurfaceBackgroundIsTheWholePictureNotTheTextures) {
    const QRgb kTop = qRgb(0xF0, 0x20, 0x20), kBottom = qRgb(0x20, 0x20, 0xF0);
    QImage halves(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1200; ++x) halves.setPixel(x, y, y < 450 ? kTop : kBottom);
    ASSERT_TRUE(halves.save(folder + "halves.png", "PNG"));
    desc.surfPatterns[TAlbumOpts::kWalls] = (folder + "halves.png").toUtf8();
    desc.opts[size_t(TAlbumOpts::kSurfPattern) + TAlbumOpts::kWalls] = 1;
    desc.opts[size_t(TAlbumOpts::kSurfUseAlbum) + TAlbumOpts::kWalls] = 0;
    desc.pages = {Page({Slot(0, "small.jpg")})};
    Open();
    core->GalOpts.SetTiling('s');
    // A half size of 128 makes the texture 128 high, and 1200 / 900 x 128 = 170.7, rounded to 171
    // wide.
    core->GalOpts.SetHalfTexSize(128);
    const TDibImg* texture = LoadSurfImg(*album, TAlbumOpts::kWalls);
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->Width(), 171) << "the texture's picture, reduced";
    // Surface 2 draws the walls, for which the album's own pattern was switched off above.
    auto w = Make(1, 0, 1, 0, 0, 2);
    const TDibImg* shown = album->Pattern(TAlbum::kSurfBackdrop + TAlbumOpts::kWalls);
    ASSERT_TRUE(shown);
    // The window's backdrop is the full 1200-wide picture, not the 171-wide texture.
    EXPECT_EQ(shown->Width(), 1200);
    const auto bgr = [](QRgb c) { return Bgr{uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c))}; };
    EXPECT_EQ(Px(*w->Img(), 0, 0), bgr(kTop));
    // The window is 600 high and the middle of the picture is shown, so row 0 falls in the top
    // half and the last row in the bottom half.
    EXPECT_EQ(Px(*w->Img(), 0, w->Img()->Height() - 1), bgr(kBottom));
}

TEST_F(PhotoWindowTest, MissingOrUnreadablePhotoShowsTheMarkersOnTheBackground) {
    QFile broken(folder + "broken.jpg");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The two bytes FF D8 open a JPEG, so the file is taken for one and then fails to decode.
    broken.write("\xFF\xD8 not a picture");
    broken.close();
    // gone.jpg is never written, so slot 0 has no file and slot 1 has a file that cannot be read.
    desc.pages = {Page({Slot(0, "gone.jpg", "tune.mp3"), Slot(1, "broken.jpg", "tune.mp3")})};
    Open();
    for (int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        // An unreadable photo comes back once; it is not decoded again at every composition.
        auto w = Make(1, slot, 1, 0, 0, 0, true);
        ASSERT_FALSE(w->IsClosed());
        EXPECT_GT(Ink(*w->Img()), 20) << "\"Audio!\" and the caption are drawn";
        // T composes again; Decoding stays false, so the failed photo is not tried once more.
        w->OnKey(Qt::Key_T, false);
        EXPECT_FALSE(w->Decoding());
    }
}

TEST_F(PhotoWindowTest, WithoutAnAlbumTheWindowClosesAtOnce) {
    desc.pages = {Page({Slot(0, "small.jpg")})};
    Open();
    ShowPhotoRequest r;
    r.album = nullptr;
    // No callback for passed keys is given here; the window closes in its constructor.
    TTavShow w(*core, r);
    EXPECT_TRUE(w.IsClosed());
    EXPECT_EQ(w.ShownImage(), nullptr);
}

TEST_F(PhotoWindowTest, BorrowPlayerMakesThePlayerWhenThereIsNone) {
    desc.pages = {Page({Slot(0, "small.jpg", "tune.mp3")})};
    desc.audioDir = folder.toUtf8();
    Open();
    // The show wants its panel, so the window makes a player and shows it.
    core->PanelWanted = true;
    auto w = Make(1, 0);
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(playersMade, 1);
    EXPECT_TRUE(notified.empty()) << "no 808 without a player to take over";
    EXPECT_TRUE(Player()->IsOpen());
    EXPECT_TRUE(Player()->IsVisible());
    // The panel's bottom-right pixel is the view's last one, 799,599.
    EXPECT_EQ(Player()->Rect().bottomRight(), QPoint(kW - 1, kH - 1)) << "bottom-right corner";
    EXPECT_FALSE(Player()->PlayDir().isEmpty()) << "the album's folder";
    EXPECT_EQ(Player()->CurFile(), "tune.mp3");
    EXPECT_FALSE(Player()->playOnOpen);
    // The window lends the player this album only while it sets it up, then leaves the player's
    // album as it found it.
    EXPECT_EQ(Player()->Album(), nullptr) << "the player's album is put back";

    // M hides and shows the borrowed panel.
    w->OnKey(Qt::Key_M, false);
    EXPECT_FALSE(Player()->IsVisible());
    EXPECT_FALSE(core->PanelWanted);
    w.reset();
    // Closing sends PanelAsWanted and closes the player, which was made for this window only.
    EXPECT_EQ(notified, std::vector<int>{ShowNotifyCode::PanelAsWanted});
    EXPECT_FALSE(Player()->IsOpen());
}

TEST_F(PhotoWindowTest, BorrowPlayerTakesTheShowsPanelOver) {
    desc.pages = {Page({Slot(0, "small.jpg", "tune.mp3")})};
    Open();
    FakePlayer& panel = ShowPanel();
    // A player state set before the window opens; the test then checks the window does not change
    // the current track.
    panel.state = 'r';
    auto w = Make(1, 0);
    EXPECT_EQ(playersMade, 0);
    // ClosePanel goes out first; the fixture's SaverNotify answers it by closing the player, as
    // the show does, and the window opens it again.
    EXPECT_EQ(notified, std::vector<int>{ShowNotifyCode::ClosePanel});
    EXPECT_TRUE(panel.IsOpen()) << "opened again over the photo window";
    EXPECT_TRUE(panel.IsVisible());
    EXPECT_TRUE(core->PanelWanted);
    EXPECT_EQ(Count("music: file"), 0) << "playing music is not replaced";
    w.reset();
    // On close PanelAsWanted follows, so the show puts its panel back as it wants it.
    EXPECT_EQ(notified, (std::vector<int>{ShowNotifyCode::ClosePanel, ShowNotifyCode::PanelAsWanted}));
}

TEST_F(PhotoWindowTest, DestructorGivesTheShowItsTimerBackUnlessPausedHere) {
    desc.pages = {Page({Slot(0, "small.jpg")})};
    Open();
    struct Case {
        bool timerWasOn;
        int spaces;
        bool timerAfter;
    };
    // A timer that was off stays off. One Space pauses here and keeps the show's timer off on
    // close; two Spaces cancel each other out and it comes back on.
    for (const Case c : {Case{false, 0, false}, Case{false, 1, false}, Case{true, 0, true}, Case{true, 1, false},
                         Case{true, 2, true}}) {
        SCOPED_TRACE(std::to_string(c.timerWasOn) + " " + std::to_string(c.spaces));
        core->TimerOn = c.timerWasOn;
        auto w = Make(1, 0);
        // The window takes the show's timer for itself as soon as it opens, whatever follows.
        EXPECT_FALSE(core->TimerOn) << "the show's timer does not count while the window is open";
        for (int i = 0; i < c.spaces; ++i) w->OnKey(Qt::Key_Space, false);
        w.reset();
        EXPECT_EQ(core->TimerOn, c.timerAfter);
    }
    EXPECT_TRUE(notified.empty()) << "no player borrowed, colours unchanged";
}

TEST_F(PhotoWindowTest, ColourAnimationSwitchedHereIsSwitchedInTheShow) {
    desc.pages = {Page({Slot(0, "small.jpg")})};
    // The existing comment names this offset; 7 seconds becomes the 7000 ms limit checked below.
    desc.opts[38] = 7;  // colour seconds
    Open();
    for (const auto& [presses, codes] :
         {std::pair{1, std::vector<int>{ShowNotifyCode::ToggleColors}}, std::pair{2, std::vector<int>{}}}) {
        notified.clear();
        auto w = Make(1, 0);
        for (int i = 0; i < presses; ++i) w->OnKey(Qt::Key_F9, false);
        if (presses == 1) {
            EXPECT_TRUE(w->ColorAnimOn());
            EXPECT_EQ(w->TimeLimitMs(), 7000);
            EXPECT_TRUE(w->TimerOn());
        }
        w.reset();
        EXPECT_EQ(notified, codes) << presses;
    }
}

TEST_F(PhotoWindowTest, TimeLimitAndColourStepsFollowTheTicks) {
    desc.pages = {Page({Slot(0, "big.jpg")})};
    Open();
    {
        // A 300 ms limit with 100 ms ticks: three ticks reach 300, and only the fourth goes above
        // it.
        auto w = Make(1, 0, 1, 300);
        EXPECT_TRUE(w->TimerOn());
        for (int i = 0; i < 3; ++i) w->OnTick();
        EXPECT_FALSE(w->IsClosed()) << "300 ms are not above the limit";
        w->OnTick();
        EXPECT_TRUE(w->IsClosed());
    }
    {
        auto w = Make(1, 0, 1, 300);
        // Space pauses: ten ticks would be 1000 ms, yet the window stays.
        w->OnKey(Qt::Key_Space, false);
        EXPECT_FALSE(w->TimerOn());
        for (int i = 0; i < 10; ++i) w->OnTick();
        EXPECT_FALSE(w->IsClosed()) << "paused";
    }
    {
        // Colour animation: the limit is the album's colour time, and every ColorPeriod a step.
        core->ColorAnim = true;
        core->AnimImage = true;
        core->AnimBkg = false;
        // With a 200 ms period and 100 ms ticks, the first tick changes nothing and the second
        // draws a colour step.
        core->ColorPeriod = 200;
        auto w = Make(1, 0, 1, 0, kPlainFrame);
        // The limit falls back to 16000 ms when the album has no colour time of its own.
        EXPECT_EQ(w->TimeLimitMs(), album->ColorMs > 0 ? album->ColorMs : 16000);
        EXPECT_EQ(w->ShownImage(), w->Img());
        w->OnTick();
        EXPECT_EQ(w->ShownImage(), w->Img());
        w->OnTick();
        ASSERT_NE(w->ShownImage(), w->Img()) << "the animated copy is shown";
        // Only the photo changes colour; the background stays.
        EXPECT_EQ(Px(*w->ShownImage(), 0, 0), dibtest::Of(kBkg));
        // Home goes back to the plain composed picture and leaves the animated copy.
        w->OnKey(Qt::Key_Home, false);
        EXPECT_EQ(w->ShownImage(), w->Img()) << "Home shows the plain picture again";
        w.reset();
        EXPECT_TRUE(notified.empty()) << "the show's animation was on and still is";
    }
}

// The time limit counts from when the photo is drawn: ticks while it decodes do not count, and a
// step to another photo that must decode waits again.
TEST_F(PhotoWindowTest, TimeLimitCountsFromWhenThePhotoIsDrawn) {
    desc.pages = {Page({Slot(0, "big.jpg"), Slot(1, "wide.jpg")})};
    Open();
    // The decode is still running: ten ticks, a full 1000 ms, pass before the photo is drawn.
    auto w = Start(1, 0, 1, 300);
    ASSERT_TRUE(w->Decoding());
    ASSERT_TRUE(w->TimerOn());
    for (int i = 0; i < 10; ++i) w->OnTick();
    EXPECT_FALSE(w->IsClosed()) << "the limit ran out while the photo decoded";
    Settle(*w);
    // The count starts when the photo is drawn, so three ticks are exactly 300 ms and still not
    // above it.
    for (int i = 0; i < 3; ++i) w->OnTick();
    EXPECT_FALSE(w->IsClosed()) << "300 ms are not above the limit";

    // Stepping to the wide photo needs a new decode, so the count waits again.
    w->OnKey(Qt::Key_Right, false);
    ASSERT_EQ(w->Slot(), 1);
    ASSERT_TRUE(w->Decoding());
    for (int i = 0; i < 10; ++i) w->OnTick();
    EXPECT_FALSE(w->IsClosed()) << "the next photo's time ran while it decoded";
    Settle(*w);
    for (int i = 0; i < 3; ++i) w->OnTick();
    EXPECT_FALSE(w->IsClosed());
    // The fourth tick after the drawing gives 400 ms and closes the window.
    w->OnTick();
    EXPECT_TRUE(w->IsClosed()) << "its whole time, then the window closes";
}

TEST_F(PhotoWindowTest, SpaceWithoutLimitOrColoursOnlyPausesAndResumesTheMusic) {
    desc.pages = {Page({Slot(0, "small.jpg")})};
    Open();
    FakePlayer& panel = ShowPanel();
    panel.state = 'r';
    // No panel is wanted, so Space here acts only on the playing music.
    core->PanelWanted = false;
    auto w = Make(1, 0);
    w->OnKey(Qt::Key_Space, false);
    // Space pauses the music without starting a timer, because there is neither a limit nor colour
    // animation.
    EXPECT_FALSE(w->TimerOn());
    EXPECT_EQ(panel.state, 'p');
    w->OnKey(Qt::Key_Space, false);
    EXPECT_FALSE(w->TimerOn());
    EXPECT_EQ(panel.state, 'r');
}

TEST_F(PhotoWindowTest, MusicKeysDriveThePlayerAndMakeItWhenNeeded) {
    desc.pages = {Page({Slot(0, "small.jpg")})};
    desc.audioDir = folder.toUtf8();
    Open();
    auto w = Make(1, 0);
    EXPECT_EQ(Player(), nullptr);
    // Ctrl+Right with no player makes one and starts the album's audio folder instead of skipping
    // a track.
    w->OnKey(Qt::Key_Right, true);
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(playersMade, 1);
    EXPECT_TRUE(Player()->IsVisible());
    EXPECT_EQ(Count("music: play dir"), 1) << "an unscanned folder starts first";
    w->OnKey(Qt::Key_Right, true);
    w->OnKey(Qt::Key_Left, true);
    // Ctrl+Down controls the music, so the window neither closes nor zooms.
    w->OnKey(Qt::Key_Down, true);
    // The first Ctrl+Right started the folder, so only the second counts as next.
    EXPECT_EQ(Count("music: next"), 1);
    EXPECT_EQ(Count("music: prev"), 1);
    EXPECT_EQ(w->Slot(), 0) << "Ctrl+arrows do not step";
    EXPECT_FALSE(w->IsClosed()) << "Ctrl+Down does not close";
}

TEST_F(PhotoWindowTest, VideoPausesTheMusicAndTheTimer) {
    desc.pages = {Page({Slot(0, "small.jpg", "", "clip.mp4"), Slot(1, "small.jpg")})};
    Open();
    // The album-wide video the core holds, played when the slot has none of its own.
    core->CurVideo = "album.mp4";
    FakePlayer& panel = ShowPanel();
    panel.state = 'r';
    core->PanelWanted = false;
    // A 5000 ms limit keeps the timer on, so the check after the videos shows it was turned back
    // on.
    auto w = Make(1, 0, 1, 5000);
    w->OnKey(Qt::Key_V, false);
    // Slot 1 has no video, so the second V plays the core's.
    w->OnKey(Qt::Key_Right, false);
    w->OnKey(Qt::Key_V, false);
    EXPECT_EQ(videos, (std::vector<QByteArray>{"clip.mp4", "album.mp4"})) << "the slot's, else the core's";
    EXPECT_EQ(timerDuringVideo, (std::vector<bool>{false, false}));
    // Each video pauses the music once, and the music is resumed after each.
    EXPECT_EQ(Count("music: pause"), 2);
    EXPECT_EQ(panel.state, 'r') << "resumed after";
    EXPECT_TRUE(w->TimerOn());
}

TEST_F(PhotoWindowTest, ShowKeysArePassedOnWithInputOnAndCloseTheWindow) {
    desc.pages = {Page({Slot(0, "small.jpg")})};
    Open();
    // InputOn is false here, so a true value in inputDuringPass can only come from the window.
    core->InputOn = false;  // the gallery clears it while the window is open
    for (const auto& [key, ctrl] : {std::pair{int(Qt::Key_G), false}, std::pair{int(Qt::Key_F7), true},
                                    std::pair{int(Qt::Key_Escape), false}, std::pair{int(Qt::Key_Minus), false},
                                    std::pair{int(Qt::Key_F2), false}, std::pair{int(Qt::Key_N), false}}) {
        SCOPED_TRACE(key);
        passed.clear();
        inputDuringPass.clear();
        auto w = Make(1, 0);
        // OnKey returns true for a key it has handled, here by passing it on.
        EXPECT_TRUE(w->OnKey(key, ctrl));
        EXPECT_EQ(passed, (std::vector<std::pair<int, bool>>{{key, ctrl}}));
        EXPECT_EQ(inputDuringPass, std::vector<bool>{true});
        // The window turns InputOn back to false right after the show has the key.
        EXPECT_FALSE(core->InputOn) << "restored";
        EXPECT_TRUE(w->IsClosed()) << "the photo window does not stay over the show";
    }

    passed.clear();
    auto w = Make(1, 0);
    // Z is neither a window key nor a show key, so OnKey returns false.
    EXPECT_FALSE(w->OnKey(Qt::Key_Z, false)) << "left to the framework";
    EXPECT_TRUE(passed.empty());
    EXPECT_FALSE(w->IsClosed());
    // Return closes the window itself and is not passed to the show.
    w->OnKey(Qt::Key_Return, false);
    EXPECT_TRUE(w->IsClosed());
    EXPECT_TRUE(passed.empty()) << "Enter closes without reaching the show";
}

TEST_F(PhotoWindowTest, NotifyCodesReachTheOpenWindowOnly) {
    desc.pages = {Page({Slot(0, "small.jpg")})};
    Open();
    // With AnimImage on, a colour step recolours the photo, so the shown image differs from the
    // composed one.
    core->AnimImage = true;
    auto w = Make(1, 0);
    // The window installs ShowNotify on the core when it opens.
    ASSERT_TRUE(core->ShowNotify);
    core->ShowNotify(ShowNotifyCode::ColorsAgain);
    EXPECT_NE(w->ShownImage(), w->Img()) << "444 draws a colour step";
    // An unknown code is sent only to show it is accepted; the test needs nothing from it.
    core->ShowNotify(12345);
    w.reset();
    // Destroying the window clears the callback, so the show cannot call into it after it is gone.
    EXPECT_FALSE(core->ShowNotify) << "nothing calls into a closed window";
}

}  // namespace

namespace {

TEST_F(PhotoWindowTest, ANewScreenSizeIsComposedAfterThePaintNotInIt) {
    desc.pages = {Page({Slot(0, "small.jpg")})};
    Open();
    auto w = Make(1, 0);
    core->MaxPicW = 640;
    core->MaxPicH = 480;
    // grab paints once; the new size is only picked up there and queued.
    w->grab();
    EXPECT_EQ(w->Img()->Width(), kW) << "the paint only copies";
    // Composing at the new size happens in the queued call, and the window resizes to 640 x 480
    // with it.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Img()->Width(), 640);
    EXPECT_EQ(w->Img()->Height(), 480);
    EXPECT_EQ(w->size(), QSize(640, 480));
}

// The photo decoded to the window's size is decoded again when the window grows.
TEST_F(PhotoWindowTest, AGrownWindowDecodesThePhotoToItsNewSize) {
    desc.pages = {Page({Slot(0, "big.jpg")})};
    Open();
    auto w = Make(1, 0);
    ASSERT_NE(w->Photo(), nullptr);
    EXPECT_EQ(w->Photo()->Width(), kW);
    // Larger than the 800 x 600 decode, so the photo has to be decoded again.
    core->MaxPicW = 1200;
    core->MaxPicH = 900;
    w->grab();
    QCoreApplication::processEvents();
    // The queued recomposition starts the decode; Settle waits for the larger copy.
    Settle(*w);
    ASSERT_NE(w->Photo(), nullptr);
    // At least the new size: the decode may be larger than the window, but never smaller.
    EXPECT_GE(w->Photo()->Width(), 1200);
    EXPECT_GE(w->Photo()->Height(), 900);
}

TEST_F(PhotoWindowTest, RunsFullScreenUntilEnterOrAClickOnThePicture) {
    desc.pages = {Page({Slot(0, "small.jpg")})};
    Open();
    {
        auto w = Make(1, 0);
        bool shown = false;
        // The timer fires inside Run's own event loop, so the window is already visible when it is
        // checked.
        QTimer::singleShot(0, w.get(), [&] {
            shown = w->isVisible();
            w->OnKey(Qt::Key_Enter, false);
        });
        // Run returns only when the window closes, and it hides the window on the way out.
        w->Run();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(w->IsClosed());
        EXPECT_FALSE(w->isVisible());
    }
    {
        auto w = Make(1, 0);
        QWidget* box = w->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(box, nullptr);
        // A right click on the picture box is the other way to end Run.
        QTimer::singleShot(0, box, [box] {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)),
                              Qt::RightButton, Qt::RightButton, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &press);
        });
        w->Run();
        EXPECT_TRUE(w->IsClosed());
    }
}

}  // namespace

namespace {

// Sends the key to the photo window that is open now.
void PressInPhotoWindow(int key) {
    // Only a visible TTavShow gets the key, so it reaches the window that runPhoto has open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* photo = qobject_cast<TTavShow*>(w); photo && photo->isVisible()) {
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(photo, &e);
        }
}

TEST(PhotoWindowHook, PassesKeysToTheShowWindowThatOwnsTheCore) {
    TestCore t;
    ShowMediaFactories media;
    // The real photo hook, so the window's keys go through the show window's own key handling.
    media.runPhoto = RunPhotoWindow;
    std::vector<QString> notices;
    // Notices are kept, and the one about the gallery proves G reached the show.
    media.notice = [&](const QString& text) { notices.push_back(text); };
    TTavSS show('S', 0, TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, media);
    int closed = 0;
    // Counts how often the show closes; F2 must close it once.
    QObject::connect(&show, &TTavSS::Closed, [&] { ++closed; });
    show.resize(320, 240);
    show.show();
    show.grab();  // the first paint arms the exit rules
    QCoreApplication::processEvents();
    ShowPhotoRequest request;
    // The window opens over the show's own album.
    request.album = &show.Album();

    const auto galleryNotices = [&] {
        // Counts notices that mention the gallery; this show has no gallery, so G produces such a
        // notice.
        return std::count_if(notices.begin(), notices.end(), [](const QString& n) { return n.contains("gallery"); });
    };
    ASSERT_EQ(galleryNotices(), 0);
    show.Core().InputOn = false;
    // Queued before runPhoto, the key is delivered inside the window's own event loop, once the
    // window is open.
    QTimer::singleShot(0, [] { PressInPhotoWindow(Qt::Key_G); });
    show.Core().Media.runPhoto(show.Core(), request);
    EXPECT_EQ(galleryNotices(), 1) << "G reached the show, which has no gallery here";
    EXPECT_EQ(closed, 0);
    // InputOn is back to false after the pass, as it was before the window opened.
    EXPECT_FALSE(show.Core().InputOn);

    // A second window on the same show; F2 ends the show itself.
    QTimer::singleShot(0, [] { PressInPhotoWindow(Qt::Key_F2); });
    show.Core().Media.runPhoto(show.Core(), request);
    EXPECT_EQ(closed, 1) << "F2 ends the show, and the photo window with it";
}

}  // namespace
