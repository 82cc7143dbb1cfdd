// Composed pages: albums written by the album writer with small generated photos, composed into
// the core's screen bitmap and checked pixel by pixel.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTextBrowser>  // test_core.h holds a QPointer to one
#include <gtest/gtest.h>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "core/TSaverSettings.h"
#include "core/resource_textures.h"
#include "imglib/jpeg_writer.h"
#include "show/captions.h"
#include "show/TTavSS.h"
#include "show/slide_compose.h"
#include "tests/imglib/dib_test_util.h"
#include "tests/support/album_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/texture_decodes.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/demo_album.h"
#include "tools/lib/loads_here.h"

using dibtest::Bgr;
using dibtest::Px;
using OrbImgUt::TDibImg;
using OrbImgUt::TRect;

namespace {

constexpr int kW = 800, kH = 600;
constexpr uint32_t kBkg = 0x302010;  // COLORREF: red 0x10, green 0x20, blue 0x30
const Bgr kBkgPx{0x30, 0x20, 0x10};
constexpr uint32_t kCaptionPaper = 0x606060;

bool Near(Bgr a, Bgr b, int tolerance = 10) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(a[size_t(k)] - b[size_t(k)]) > tolerance) return false;
    return true;
}

int CountNear(const TDibImg& img, const TRect& r, Bgr c, int tolerance = 10) {
    int n = 0;
    for (int y = std::max(0, r.top); y < std::min(img.Height(), r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(img.Width(), r.right); ++x) n += Near(Px(img, x, y), c, tolerance);
    return n;
}

int Area(const TRect& r) { return std::max(0, r.Width()) * std::max(0, r.Height()); }

TRect OnScreen(const TRect& r, int w, int h) {
    return TRect{std::max(0, r.left), std::max(0, r.top), std::min(w, r.right), std::min(h, r.bottom)};
}


albumfile::PageDesc Page(char layout, std::vector<albumfile::SlotDesc> filled) {
    albumfile::PageDesc page;
    page.layout = layout;
    page.filledSlots = std::move(filled);
    return page;
}

albumfile::SlotDesc Slot(int slot, const char* photo, const char* title = "") {
    albumfile::SlotDesc s;
    s.slot = slot;
    s.photo = photo;
    s.attrs[0] = title;
    return s;
}

// Every photo of the page decoded here at the screen's size, as the show's workers decode them.
void HoldPhotos(TAlbum& album, TAlbumPage& page) {
    for (int s = 0; s < 9; ++s) LoadSlotPhoto(album, &page, s, album.Core->ScreenW, album.Core->ScreenH);
}

class ComposeTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = tc.dir.path() + "/album/";
        ASSERT_TRUE(QDir().mkpath(folder));
        dibtest::WriteFlatJpeg(folder + "red.jpg", 400, 300, Bgr{0, 0, 250});
        dibtest::WriteFlatJpeg(folder + "green.jpg", 300, 400, Bgr{0, 250, 0});
        dibtest::WriteFlatJpeg(folder + "blue.jpg", 400, 300, Bgr{250, 0, 0});
        dibtest::WriteFlatJpeg(folder + "big.jpg", 800, 600, Bgr{0, 0, 250});
        desc.picDir = folder.toUtf8();
        desc.title = "Holidays";
        desc.author = "A. Person";
        desc.periodFrom = "2019";
        desc.periodTo = "2020";
        albumfile::Put32(&desc.opts[32], kBkg);
        desc.opts[1] = 'X';     // no title panel unless a test asks
        desc.opts[112] = 0;     // no frames unless a test asks
        albumfile::Put32(&desc.opts[44], kCaptionPaper);
    }

    // Writes and opens the album, loads page `page` and makes the composer for a kW x kH screen.
    void Open(int page = 1) {
        composer.reset();
        album.reset();
        album = OpenOnScreen(tc, desc, folder + "test.tvb", kW, kH, page);
        ASSERT_TRUE(album);
        composer = std::make_unique<TSlideComposer>(*tc.core, album.get());
        view.page = page;
    }

    // The page's photos decoded here, and its frame textures on the pool, as the show has them
    // decoded before it composes; then composed.
    TComposeResult Compose() {
        HoldPhotos(*album, *album->CurPage);
        EXPECT_TRUE(PrepareTextures(*tc.core, SlideTextureKeys(album->Opts.ShowFrameChoice())));
        return composer->Compose(view);
    }
    const TDibImg& Screen() { return *tc.core->ScreenImg; }
    TRect RectOf(int s) { return album->CurPage->Rects[size_t(s)]; }

    TestCore tc;
    QString folder;
    albumfile::AlbumDesc desc;
    std::unique_ptr<TAlbum> album;
    std::unique_ptr<TSlideComposer> composer;
    TSlideView view;
};

TEST_F(ComposeTest, PageOfThreePhotosLaidOutOnTheBackground) {
    desc.pages = {Page('M', {Slot(0, "red.jpg"), Slot(1, "green.jpg"), Slot(3, "blue.jpg")})};
    Open();
    const TComposeResult r = Compose();
    EXPECT_TRUE(r.screenReady);
    EXPECT_TRUE(r.composed);
    EXPECT_EQ(r.zoom, 0) << "page view";
    ASSERT_EQ(Screen().Width(), kW);
    ASSERT_EQ(Screen().Height(), kH);

    // The cells of the layout, shrunk by 2 on every side, hold the photos fitted and centred.
    TLayoutInput in;
    in.layout = 'M';
    in.w = {400, 300, 0, 400, 0, 0, 0, 0, 0};
    in.h = {300, 400, 0, 300, 0, 0, 0, 0, 0};
    std::array<TRect, 9> cells{};
    int K = 0;
    LayoutPage(in, kW, kH, K, 4, 4, cells);
    const std::array<std::pair<int, Bgr>, 3> photos{{{0, Bgr{0, 0, 250}}, {1, Bgr{0, 250, 0}}, {3, Bgr{250, 0, 0}}}};
    int covered = 0;
    for (const auto& [s, colour] : photos) {
        const TRect cell = cells[size_t(s)];
        const TRect drawn = RectOf(s);
        EXPECT_GE(drawn.left, cell.left + 2) << s;
        EXPECT_LE(drawn.right, cell.right - 2) << s;
        EXPECT_GE(drawn.top, cell.top + 2) << s;
        EXPECT_LE(drawn.bottom, cell.bottom - 2) << s;
        EXPECT_EQ(CountNear(Screen(), drawn, colour), Area(drawn)) << s;
        covered += Area(drawn);
    }
    for (int s : {2, 4, 5, 6, 7, 8}) EXPECT_EQ(RectOf(s), TRect{}) << s;
    EXPECT_EQ(CountNear(Screen(), TRect{0, 0, kW, kH}, kBkgPx, 0), kW * kH - covered) << "background everywhere else";
}

TEST_F(ComposeTest, EachLayoutPlacesItsSlots) {
    // R: slots 0, 3 form the first row and 1 the second; G: slot 4 alone takes the lower right
    // cell of a 2 x 2 grid; M: slot 4 alone takes the whole screen.
    struct Case {
        char layout;
        std::vector<int> filled;
        std::vector<std::pair<int, TRect>> cells;
    };
    const Case cases[] = {
        {'R', {0, 3, 1}, {{0, {0, 0, 400, 300}}, {3, {400, 0, 800, 300}}, {1, {0, 300, 800, 600}}}},
        {'G', {4}, {{4, {400, 300, 800, 600}}}},
        {'M', {4}, {{4, {0, 0, 800, 600}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        desc.pages.clear();
        albumfile::PageDesc page = Page(c.layout, {});
        for (int s : c.filled) page.filledSlots.push_back(Slot(s, "big.jpg"));
        desc.pages = {page};
        Open();
        Compose();
        for (const auto& [s, cell] : c.cells) {
            const TRect drawn = RectOf(s);
            EXPECT_GE(drawn.left, cell.left + 2) << s;
            EXPECT_LE(drawn.right, cell.right - 2) << s;
            EXPECT_GE(drawn.top, cell.top + 2) << s;
            EXPECT_LE(drawn.bottom, cell.bottom - 2) << s;
            EXPECT_TRUE(drawn.Width() == cell.Width() - 4 || drawn.Height() == cell.Height() - 4) << "fitted " << s;
        }
    }
}

TEST_F(ComposeTest, PatternTiledCentredBehindThePhotos) {
    // A 64 x 48 pattern, left half white and right half black: on 800 the first column is
    // (800 mod 64) div 2 = 16 pixels of the tile's right (black) end.
    jpegwrite::JpegParams tile;
    tile.width = 64;
    tile.height = 48;
    tile.pixel = [](int x, int, uint8_t* s) { s[0] = s[1] = s[2] = x < 32 ? 255 : 0; };
    const std::vector<uint8_t> bytes = jpegwrite::Write(tile);
    QFile f(folder + "pattern.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    f.close();
    desc.bkgPattern = (folder + "pattern.jpg").toUtf8();
    desc.pages = {Page('M', {})};
    Open();
    // The composer draws only what the album holds: decoding here would hold its caller.
    Compose();
    EXPECT_FALSE(album->BkgImg);
    EXPECT_EQ(CountNear(Screen(), TRect{0, 0, kW, kH}, kBkgPx, 0), kW * kH) << "the colour until the pattern is in";

    ASSERT_TRUE(LoadBkgImg(*album));
    Compose();
    for (int x : {2, 13, 18 + 32, 16 + 64 + 40}) EXPECT_TRUE(Near(Px(Screen(), x, 300), Bgr{0, 0, 0}, 40)) << x;
    for (int x : {20, 16 + 26, 16 + 64 + 5}) EXPECT_TRUE(Near(Px(Screen(), x, 300), Bgr{255, 255, 255}, 40)) << x;
}

TEST_F(ComposeTest, PatternThatCannotBeLoadedLeavesTheColour) {
    QFile f(folder + "broken.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    desc.bkgPattern = (folder + "broken.jpg").toUtf8();
    desc.pages = {Page('M', {})};
    Open();
    EXPECT_FALSE(LoadBkgImg(*album));
    EXPECT_FALSE(composer->Pattern());
    Compose();
    EXPECT_EQ(CountNear(Screen(), TRect{0, 0, kW, kH}, kBkgPx, 0), kW * kH);
}

TEST_F(ComposeTest, FramesOnlyWhereChosen) {
    desc.pages = {Page('M', {Slot(0, "red.jpg"), Slot(3, "blue.jpg")})};
    for (const uint8_t choice : {uint8_t(0), uint8_t(4), uint8_t('o'), uint8_t('y')}) {
        SCOPED_TRACE(int(choice));
        desc.opts[112] = choice;
        Open();
        Compose();
        for (int s : {0, 3}) {
            const TRect p = RectOf(s);
            const TRect ring = OnScreen(TRect{p.left - 3, p.top - 3, p.right + 3, p.bottom + 3}, kW, kH);
            const int ringArea = Area(ring) - Area(p);
            const int frame = ringArea - CountNear(Screen(), ring, kBkgPx, 0);
            if (choice == 0)
                EXPECT_EQ(frame, 0) << s;
            else
                EXPECT_GT(frame, ringArea * 9 / 10) << s;
        }
    }
}

TEST_F(ComposeTest, FrameVariesByPageOrByPhoto) {
    desc.pages = {Page('M', {Slot(0, "red.jpg"), Slot(3, "blue.jpg")})};
    for (const auto& [choice, differ] : {std::pair{uint8_t('o'), false}, std::pair{uint8_t('y'), true}}) {
        desc.opts[112] = choice;
        Open();
        Compose();
        // The thickness is the same for both photos; compare the frames' corners pixel by pixel.
        const TRect a = RectOf(0), b = RectOf(3);
        int different = 0;
        for (int y = 1; y <= 6; ++y)
            for (int x = 1; x <= 6; ++x) different += !Near(Px(Screen(), a.left - x, a.top - y), Px(Screen(), b.left - x, b.top - y), 2);
        if (differ)
            EXPECT_GT(different, 5) << "neighbouring slots take different textures";
        else
            EXPECT_EQ(different, 0) << "one texture for the page";
    }
}

// Frames that vary by photo draw with all thirteen frame images: each is decoded once, on the
// pool, however many pages are composed; a composition before they have come draws no frame and
// decodes none.
TEST_F(ComposeTest, FrameTexturesAreDecodedOnceOffTheComposingThread) {
    desc.pages = {Page('M', {Slot(0, "red.jpg"), Slot(3, "blue.jpg"), Slot(4, "green.jpg")}),
                  Page('G', {Slot(1, "red.jpg"), Slot(5, "blue.jpg"), Slot(8, "green.jpg")}),
                  Page('R', {Slot(0, "blue.jpg"), Slot(2, "red.jpg"), Slot(7, "green.jpg")})};
    desc.opts[112] = 'y';
    Open();
    const auto log = TextureDecodeLog::Watch(*tc.core);
    const auto framed = [&](int s) {
        const TRect p = RectOf(s);
        const TRect ring = OnScreen(TRect{p.left - 3, p.top - 3, p.right + 3, p.bottom + 3}, kW, kH);
        return Area(ring) - Area(p) - CountNear(Screen(), ring, kBkgPx, 0);
    };
    HoldPhotos(*album, *album->CurPage);
    ASSERT_TRUE(composer->Compose(view).composed);
    EXPECT_EQ(framed(0), 0) << "no frame before the textures came";
    EXPECT_EQ(log->Total(), 0);

    for (int round = 0; round < 3; ++round)
        for (int page = 1; page <= 3; ++page) {
            SCOPED_TRACE(page);
            ASSERT_TRUE(album->LoadPage(album->CurPage.get(), page));
            view.page = page;
            ASSERT_TRUE(Compose().composed);
            for (int s = 0; s < 9; ++s)
                if (album->CurPage->Imgs[size_t(s)]) EXPECT_GT(framed(s), 0) << s;
        }
    for (int n = 1; n <= 13; ++n) {
        const std::string name = QString("FRAM%1").arg(n, 2, 10, QChar('0')).toStdString();
        EXPECT_EQ(log->Decodes(name), 1) << name;
    }
    EXPECT_EQ(log->OffThePool(), std::vector<std::string>{}) << "decoded on the composing thread";
}

// The show window asks for its frame images as it starts and composes its first page only once
// they are in: while their decode is held the page's photo arrives but nothing is composed; once
// it runs (on the pool, never on the GUI thread) the page comes, framed.
TEST_F(ComposeTest, TheShowsPageWaitsForItsFrameImages) {
    desc.pages = {Page('M', {Slot(4, "green.jpg")}), Page('M', {Slot(0, "red.jpg")})};
    desc.opts[112] = 4;
    albumfile::WrittenFile written;
    QString why;
    ASSERT_TRUE(albumfile::BuildAlbum(desc, written, why) && albumfile::WriteFile(folder + "show.tvb", written.bytes, why))
        << why.toStdString();
    ASSERT_TRUE(tc.config.SetString(kSaverKey, "TavrFile", folder + "show.tvb"));
    TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(tc.Make().VerNo);
    cfg.SetShowType(0);
    cfg.SetSequence(0);
    cfg.SetShowSecs(3600);  // the show's own tick never moves on during the test
    ASSERT_TRUE(tc.config.SetBinary(kSaverKey, "TavSSCfg", cfg.ToBytes()));

    auto w = std::make_unique<TTavSS>('S', 0, TCoreEnv{tc.config, tc.random, tc.prompt, tc.help, tc.folders, {}});
    w->resize(320, 240);
    const auto log = TextureDecodeLog::Watch(w->Core());
    log->Hold();
    // Released on every way out, or the pool's end would wait for the held decodes.
    const std::unique_ptr<TextureDecodeLog, void (*)(TextureDecodeLog*)> release(log.get(),
                                                                                [](TextureDecodeLog* l) { l->Release(); });
    std::vector<int> composed;
    QObject::connect(w.get(), &TTavSS::Composed, [&](int page, int) { composed.push_back(page); });
    w->show();
    w->grab();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->Core().ShowRunning);
    ASSERT_TRUE(TurnEventsUntil([&] { return w->Album().CurPage->Imgs[4] && log->Waiting() > 0; },
                                "the photo, and the frame image's decode held"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->Preparing());
    EXPECT_TRUE(composed.empty()) << "composed without its frame image";
    log->Release();
    ASSERT_TRUE(TurnEventsUntil([&] { return !composed.empty() && !w->Preparing(); }, "the first page"));
    EXPECT_EQ(composed, (std::vector<int>{1}));
    EXPECT_EQ(log->Decodes("FRAM04"), 1);
    EXPECT_EQ(log->OffThePool(), std::vector<std::string>{}) << "decoded on the GUI thread";
    const TDibImg& screen = *w->Core().ScreenImg;
    const TRect p = w->Album().CurPage->Rects[4];
    ASSERT_GT(Area(p), 0);
    const TRect ring = OnScreen(TRect{p.left - 3, p.top - 3, p.right + 3, p.bottom + 3}, screen.Width(), screen.Height());
    EXPECT_EQ(CountNear(screen, ring, kBkgPx, 0), 0) << "the photo is framed";
    w->close();
}

TEST_F(ComposeTest, CaptionsUnderPhotosOnlyWithTitles) {
    desc.pages = {Page('M', {Slot(0, "red.jpg", "A red one")})};
    for (const bool titles : {false, true}) {
        SCOPED_TRACE(titles);
        Open();
        view.showTitles = titles;
        Compose();
        const TRect p = RectOf(0);
        TDibImg probe;
        probe.CreateDib(10, 10, 0, 0);
        SelectCaptionFont(probe, *album);
        const QSize text = CaptionExtent(probe, " A red one ");
        EXPECT_EQ(composer->CaptionLineH(), CaptionExtent(probe, "Mg").height());
        EXPECT_EQ(composer->CaptionSpace(), titles ? composer->CaptionLineH() + 6 : 0);
        const int x = p.left + (p.Width() - text.width()) / 2;
        const TRect below{x, p.bottom + 4, x + text.width(), p.bottom + 4 + text.height()};
        const int paper = CountNear(Screen(), below, dibtest::Of(kCaptionPaper), 2);
        if (titles) {
            EXPECT_GT(paper, Area(below) / 2);
            EXPECT_LE(p.bottom + 4 + text.height(), kH - 2) << "caption space kept below the photo";
        } else {
            EXPECT_EQ(paper, 0);
            EXPECT_EQ(p.Height(), 300) << "a small photo keeps its size without titles";
        }
    }
}

TEST_F(ComposeTest, MarkersForSlotsWithoutPhotos) {
    albumfile::SlotDesc both;
    both.slot = 1;
    both.audio = "song.mp3";
    both.video = "clip.avi";
    albumfile::SlotDesc missing = Slot(0, "nowhere.jpg");
    missing.audio = "song.mp3";
    desc.pages = {Page('M', {missing, both})};
    Open();
    Compose();
    TDibImg probe;
    probe.CreateDib(10, 10, 0, 0);
    SelectCaptionFont(probe, *album);
    for (int s : {0, 1}) {
        const TRect r = RectOf(s);
        ASSERT_GT(Area(r), 0) << s;
        const QSize size = CaptionExtent(probe, s == 1 ? "Video!" : "Audio!");
        const int x = r.left + (r.Width() - size.width()) / 2;
        const int y = r.top + r.Height() / 2 - size.height() - 2;
        const TRect cell{x, y, x + size.width(), y + size.height()};
        EXPECT_GT(CountNear(Screen(), cell, dibtest::Of(kCaptionPaper), 2), Area(cell) / 2) << s;
    }
    // "Video!" over "Audio!": what shows is the picture of the video marker alone.
    TDibImg alone;
    alone.CreateDib(200, 50, 0, 0);
    SelectCaptionFont(alone, *album);
    DrawCentredText(alone, "Video!", 0, 200, 10);
    const TRect r = RectOf(1);
    const QSize size = CaptionExtent(probe, "Video!");
    const int x = r.left + (r.Width() - size.width()) / 2;
    const int y = r.top + r.Height() / 2 - size.height() - 2;
    const int ax = (200 - size.width()) / 2;
    for (int dy = 0; dy < size.height(); ++dy)
        for (int dx = 0; dx < size.width(); ++dx)
            ASSERT_EQ(Px(Screen(), x + dx, y + dy), Px(alone, ax + dx, 10 + dy)) << dx << "," << dy;
}

TEST_F(ComposeTest, TitlePanelBesidePhotosOnPageOneOfAnLAlbum) {
    desc.opts[1] = 'L';
    desc.photos = {"First note", "Second note"};
    desc.pages = {Page('M', {Slot(3, "red.jpg"), Slot(6, "blue.jpg")}), Page('M', {Slot(0, "green.jpg")})};
    Open();
    Compose();
    // Two photo columns and the panel's: three units of 266 pixels.
    ASSERT_TRUE(composer->TitlePanelShown());
    const TRect t = composer->TitleRect();
    // A unit column less 2 (265), but no wider than the first column of 266 less 4.
    EXPECT_EQ(t.Width(), 262);
    EXPECT_EQ(t.left, (266 - t.Width()) / 2);
    EXPECT_EQ(t.top, (kH - t.Height()) / 2);
    EXPECT_GE(RectOf(3).left, 266);
    EXPECT_EQ(CountNear(Screen(), t, kBkgPx, 0), 0) << "the panel covers its place";
    EXPECT_GT(CountNear(Screen(), t, dibtest::Of(kCaptionPaper), 2), Area(t) / 4) << "notes box and rows";

    // Page 2 has no panel; the panel comes back with page 1.
    ASSERT_TRUE(album->LoadPage(album->CurPage.get(), 2));
    view.page = 2;
    Compose();
    EXPECT_FALSE(composer->TitlePanelShown());
    EXPECT_EQ(composer->TitleRect(), TRect{});
    EXPECT_EQ(RectOf(0), (TRect{250, 100, 550, 500})) << "centred at its own size";
}

// The composition draws what the page holds and decodes nothing: a photo not held, or one that
// failed, is drawn as a photo that does not load, in the gallery too. The title panel beside page
// 1's photos is as wide as with them in: its layout counts them at the sizes their headers give,
// also when page 1 is read beside another page.
TEST_F(ComposeTest, CompositionDecodesNothing) {
    desc.opts[1] = 'L';
    desc.pages = {Page('M', {Slot(3, "red.jpg"), Slot(6, "blue.jpg")}), Page('M', {Slot(0, "green.jpg")})};
    Open();
    view.gallery = true;
    EXPECT_TRUE(composer->Compose(view).composed);
    EXPECT_FALSE(composer->TitlePanelShown());
    view.gallery = false;
    ASSERT_TRUE(composer->Compose(view).composed);
    for (int s = 0; s < 9; ++s) EXPECT_FALSE(album->CurPage->Imgs[size_t(s)]) << s;
    ASSERT_TRUE(composer->TitlePanelShown());
    const TRect t = composer->TitleRect();
    // Three unit columns, the panel's and two of photos: a third of the screen less 2.
    EXPECT_EQ(t.Width(), 265);
    const TRect rest{t.right, 0, kW, kH};
    EXPECT_EQ(CountNear(Screen(), rest, kBkgPx, 0), Area(rest)) << "no photo drawn";

    // Held and failed photos side by side: the failed one is drawn as not loading, not decoded.
    LoadSlotPhoto(*album, album->CurPage.get(), 3, kW, kH);
    album->CurPage->Failed[6] = true;
    ASSERT_TRUE(composer->Compose(view).composed);
    EXPECT_FALSE(album->CurPage->Imgs[6]);
    EXPECT_GT(Area(RectOf(3)), 0);
    EXPECT_EQ(RectOf(6), TRect{});

    TSlideComposer fromPage2(*tc.core, album.get());
    ASSERT_TRUE(album->LoadPage(album->CurPage.get(), 2));
    view.page = 2;
    ASSERT_TRUE(fromPage2.Compose(view).composed);
    ASSERT_TRUE(album->LoadPage(album->CurPage.get(), 1));
    view.page = 1;
    ASSERT_TRUE(fromPage2.Compose(view).composed);
    ASSERT_TRUE(fromPage2.TitlePanelShown());
    EXPECT_EQ(fromPage2.TitleRect().Width(), 265);
    for (int s = 0; s < 9; ++s) EXPECT_FALSE(album->CurPage->Imgs[size_t(s)]) << s;
}

TEST_F(ComposeTest, PageOneOfAnAAlbumShowsThePanelAlone) {
    desc.opts[1] = 'A';
    desc.pages = {Page('M', {Slot(0, "red.jpg")}), Page('M', {Slot(0, "red.jpg")})};
    Open();
    Compose();
    ASSERT_TRUE(composer->TitlePanelShown());
    for (int s = 0; s < 9; ++s) EXPECT_EQ(RectOf(s), TRect{});
    const TRect t = composer->TitleRect();
    EXPECT_EQ(t.left, (kW - t.Width()) / 2);
    EXPECT_EQ(CountNear(Screen(), TRect{0, 0, kW, kH}, Bgr{0, 0, 250}, 10), 0) << "no photo";
}

TEST_F(ComposeTest, SingleViewShowsOneSlotOnTheWholeScreen) {
    desc.opts[1] = 'L';
    desc.pages = {Page('M', {Slot(0, "big.jpg"), Slot(4, "green.jpg")})};
    Open();
    view.singleView = true;
    view.slot = 4;
    const TComposeResult r = Compose();
    EXPECT_EQ(r.zoom, 1);
    EXPECT_FALSE(composer->TitlePanelShown());
    // Without titles a photo smaller than the screen keeps its size, centred.
    EXPECT_EQ(RectOf(4), (TRect{250, 100, 550, 500}));
    EXPECT_EQ(RectOf(0), TRect{});
    EXPECT_EQ(CountNear(Screen(), RectOf(4), Bgr{0, 250, 0}), Area(RectOf(4)));
    EXPECT_FALSE(composer->ZoomSlot(4)) << "already drawn at its loaded size";

    // On the page the big photo is drawn smaller than loaded; zoomed, it fills the screen.
    view.singleView = false;
    EXPECT_EQ(Compose().zoom, 0);
    EXPECT_LT(RectOf(0).Width(), 800);
    ASSERT_TRUE(composer->ZoomSlot(0));
    EXPECT_EQ(RectOf(0), (TRect{0, 0, 800, 600}));
    EXPECT_EQ(CountNear(Screen(), RectOf(0), Bgr{0, 0, 250}), 800 * 600);
}

TEST_F(ComposeTest, NothingButTheBackgroundWithoutAPage) {
    desc.pages = {Page('M', {Slot(0, "red.jpg")})};
    Open();
    view.page = 0;
    const TComposeResult r = Compose();
    EXPECT_TRUE(r.screenReady);
    EXPECT_FALSE(r.composed);
    TSlideComposer none(*tc.core, nullptr);
    EXPECT_FALSE(none.Compose(TSlideView{1}).composed);
}

TEST_F(ComposeTest, ScreenThatCannotBeMadeIsDropped) {
    desc.pages = {Page('M', {Slot(0, "red.jpg")})};
    Open();
    ASSERT_TRUE(Compose().composed);
    tc.core->ScreenW = 0;
    EXPECT_FALSE(Compose().screenReady);
    EXPECT_FALSE(tc.core->ScreenImg);
    tc.core->ScreenW = kW;
    EXPECT_TRUE(Compose().screenReady);
    ASSERT_TRUE(tc.core->ScreenImg->Dc.font) << "the caption font is chosen again for the new bitmap";
    EXPECT_EQ(tc.core->ScreenImg->Dc.textColor, album->Opts.PageColor1());
}

// A preview-sized screen and a huge caption font: every cell stays inside the screen, none has
// a negative size, and nothing crashes or divides by zero.
TEST_F(ComposeTest, TinyScreensWithLargeCaptions) {
    desc.opts[1] = 'L';
    albumfile::Put16(&desc.opts[36], 200);
    desc.opts[112] = 'y';
    desc.opts[113] = 0;
    albumfile::SlotDesc marker;
    marker.slot = 8;
    marker.video = "clip.avi";
    desc.pages = {Page('M', {Slot(0, "red.jpg", "x"), Slot(1, "green.jpg"), Slot(4, "blue.jpg"), marker})};
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{40, 30}, std::pair{152, 112}}) {
        for (const char layout : {'M', 'G', 'R'}) {
            desc.pages[0].layout = layout;
            Open();
            tc.core->ScreenW = w;
            tc.core->ScreenH = h;
            view.showTitles = true;
            ASSERT_TRUE(Compose().screenReady);
            for (int s = 0; s < 9; ++s) {
                const TRect r = RectOf(s);
                if (r == TRect{}) continue;
                EXPECT_GT(r.Width(), 0) << w << "x" << h << layout << s;
                EXPECT_GT(r.Height(), 0) << w << "x" << h << layout << s;
            }
        }
    }
}

// The demo album's pages composed at 1280 x 800: every photo the page places shows its painted
// picture, not a flat fill.
TEST(ComposeDemo, PagesShowTheirPhotos) {
    TestCore tc;
    QString path, why;
    ASSERT_TRUE(demo::MakeDemoAlbum(tc.dir.path() + "/demo", path, why, {900, 675})) << why.toStdString();
    TAppCore& core = tc.Make();
    core.ScreenW = 1280;
    core.ScreenH = 800;
    TAlbum album(&core);
    ASSERT_TRUE(album.Open(path));
    TSlideComposer composer(core, &album);
    for (int page = 1; page <= std::min(album.PageCount, 4); ++page) {
        ASSERT_TRUE(album.LoadPage(album.CurPage.get(), page));
        TSlideView view;
        view.page = page;
        view.showTitles = true;
        HoldPhotos(album, *album.CurPage);
        ASSERT_TRUE(composer.Compose(view).composed);
        const QImage shot = OrbImgUt::DibToQImage(*core.ScreenImg);
        int photos = 0;
        for (int s = 0; s < 9; ++s) {
            const auto& r = album.CurPage->Rects[size_t(s)];
            if (r.right <= 0) continue;
            ++photos;
            QSet<QRgb> colours;
            for (int y = r.top; y < r.bottom; y += 5)
                for (int x = r.left; x < r.right; x += 5) colours.insert(shot.pixel(x, y));
            EXPECT_GT(colours.size(), 20) << "page " << page << " slot " << s;
        }
        EXPECT_GT(photos + composer.TitlePanelShown(), 0) << page;
    }
}

}  // namespace

namespace {

// The show, the photo window and the gallery share the album's one pattern picture.
TEST_F(ComposeTest, PatternIsTheAlbumsLoadedOnce) {
    dibtest::WriteFlatJpeg(folder + "pattern.jpg", 40, 30, Bgr{0, 0, 0});
    desc.bkgPattern = (folder + "pattern.jpg").toUtf8();
    desc.pages = {Page('M', {})};
    Open();
    const TDibImg* pattern = LoadBkgImg(*album);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(composer->Pattern(), pattern);
    ASSERT_TRUE(QFile::remove(folder + "pattern.jpg"));
    TSlideComposer second(*tc.core, album.get());
    EXPECT_EQ(second.Pattern(), pattern) << "not loaded again";

    // Whatever the album's picture holds is what the background shows.
    TDibImg& held = *album->BkgImg;
    for (int y = 0; y < held.Height(); ++y) std::fill_n(held.Row(y), 3 * held.Width(), uint8_t(0x77));
    Compose();
    EXPECT_EQ(CountNear(Screen(), TRect{0, 0, kW, kH}, Bgr{0x77, 0x77, 0x77}, 0), kW * kH);
}

}  // namespace
