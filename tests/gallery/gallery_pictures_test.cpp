// Picture objects and hanging: sizes, frame and caption geometry, the hanging ticks and albums
// whose photographs are missing.
#include <QFile>
#include <QFileInfo>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/TAlbum.h"
#include "core/decode_pool.h"
#include "tests/support/pool_gate.h"
#include "tests/support/texture_decodes.h"
#include "gallery/gallery_pictures.h"
#include "gallery/TGalTex.h"
#include "gallery/hanging_decodes.h"
#include "gallery/picture_textures.h"
#include "imglib/worker_pool.h"
#include "tests/gallery/gallery_fixture.h"
#include "tools/lib/loads_here.h"

using gallery::Axes;

namespace {

GalPlacement At(char side, float x, float z, float width, float height) {
    GalPlacement p;
    p.side = side;
    p.x = x;
    p.z = z;
    p.y = -1;
    p.width = width;
    p.height = height;
    return p;
}

float MaxU(const GalBatch& b, size_t quad) {
    float m = 0;
    for (size_t i = 4 * quad; i < 4 * quad + 4; ++i) m = std::max(m, b.vertices[i].u);
    return m;
}

using Hanging = GalleryFixture;


}  // namespace

TEST(PictureGeometry, SizeFromAspect) {
    GalPlacement p;
    p.y = -1;
    ASSERT_TRUE(gallery::SizeFromAspect(p, 3000, 2000));
    EXPECT_FLOAT_EQ(p.width, 2);
    EXPECT_FLOAT_EQ(p.height, 1.3333334f);
    EXPECT_FLOAT_EQ(p.y, -1 + 0.33333334f);
    p.y = -1;
    ASSERT_TRUE(gallery::SizeFromAspect(p, 1000, 2000));
    EXPECT_FLOAT_EQ(p.width, 1);
    EXPECT_FLOAT_EQ(p.height, 2);
    EXPECT_FLOAT_EQ(p.y, -1);
    EXPECT_FALSE(gallery::SizeFromAspect(p, 0, 2000));
}

TEST(PictureGeometry, CornersPerWallSide) {
    struct Case {
        char side;
        Vec3 a, b;            // photo corners bottom A and B
        float captionFixed;   // the caption's x (walls l, r) or z (f, n)
    };
    const Case cases[] = {
        {'l', {-2.99f, -1, -1}, {-2.99f, -1, 1}, -2.98f},
        {'r', {-2.99f - 0.02f, -1, 1}, {-3.01f, -1, -1}, -3.02f},
        {'f', {-2, -1, 0.01f}, {-4, -1, 0.01f}, 0.02f},
        {'n', {-4, -1, -0.01f}, {-2, -1, -0.01f}, -0.02f},
    };
    gallery::PictureLook look;
    look.frameScale = 0.11f;
    look.showFrames = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        const GalPlacement p = At(c.side, -3, 0, 2, 2);
        const gallery::PictureGeometry g = gallery::BuildPicture(p, look);
        for (auto [got, want] : {std::pair{g.photoCorners[0], c.a}, std::pair{g.photoCorners[1], c.b}}) {
            EXPECT_NEAR(got.x, want.x, 1e-5);
            EXPECT_NEAR(got.z, want.z, 1e-5);
        }
        EXPECT_FLOAT_EQ(g.photoCorners[2].y, 1);
        EXPECT_EQ(g.corners.vertices.size(), 16u);
        EXPECT_EQ(g.bars.vertices.size(), 16u);
        EXPECT_TRUE(g.stand.Empty());
        const GalBatch caption = gallery::BuildCaption(p, g.photoCorners, TGallery::kRectangular, 0, 0.01f, 0.11f,
                                                       gallery::CaptionFit(200, 100, 512));
        const GalVertex& v = caption.vertices[0];
        EXPECT_NEAR(c.side == 'l' || c.side == 'r' ? v.x : v.z, c.captionFixed, 1e-5);
        EXPECT_FLOAT_EQ(caption.vertices[3].y, -1 - 0.11f - 0.02f);  // the caption's top
    }
}

// Every corner square and bar of a textured frame, as the viewer sees the picture: A on the left.
// A corner piece's (0, 0) lies at the frame's outer corner and (1, 1) at the photo's, turned a
// quarter clockwise further at each corner going round; a bar counts side pieces clockwise
// round the frame, v from the outer edge (0) to the photo (0.5).
TEST(PictureGeometry, FrameTextureCoordinatesTurnClockwise) {
    struct Point {
        float x, y, u, v;
    };
    struct Piece {
        const char* name;
        bool bar;
        int quad;
        Point points[4];
    };
    // A photo 2 x 2 from x -1 to 1 and y 0 to 2, a frame 0.25 wide: 4 side pieces along a bar.
    const Piece pieces[] = {
        {"corner top A", false, 0, {{-1.25f, 2.25f, 0, 0}, {-1, 2, 1, 1}, {-1, 2.25f, 1, 0}, {-1.25f, 2, 0, 1}}},
        {"corner top B", false, 1, {{1.25f, 2.25f, 0, 0}, {1, 2, 1, 1}, {1.25f, 2, 1, 0}, {1, 2.25f, 0, 1}}},
        {"corner bottom B", false, 2, {{1.25f, -0.25f, 0, 0}, {1, 0, 1, 1}, {1, -0.25f, 1, 0}, {1.25f, 0, 0, 1}}},
        {"corner bottom A", false, 3, {{-1.25f, -0.25f, 0, 0}, {-1, 0, 1, 1}, {-1.25f, 0, 1, 0}, {-1, -0.25f, 0, 1}}},
        {"bar top", true, 0, {{-1, 2.25f, 0, 0}, {1, 2.25f, 4, 0}, {-1, 2, 0, 0.5f}, {1, 2, 4, 0.5f}}},
        {"bar right", true, 1, {{1.25f, 2, 0, 0}, {1.25f, 0, 4, 0}, {1, 2, 0, 0.5f}, {1, 0, 4, 0.5f}}},
        {"bar bottom", true, 2, {{1, -0.25f, 0, 0}, {-1, -0.25f, 4, 0}, {1, 0, 0, 0.5f}, {-1, 0, 4, 0.5f}}},
        {"bar left", true, 3, {{-1.25f, 0, 0, 0}, {-1.25f, 2, 4, 0}, {-1, 0, 0, 0.5f}, {-1, 2, 4, 0.5f}}},
    };
    gallery::PictureLook look;
    look.frameScale = 0.25f;
    look.showFrames = true;
    look.framesTextured = true;
    GalPlacement p = At('n', 0, 0, 2, 2);
    p.y = 0;
    const gallery::PictureGeometry g = gallery::BuildPicture(p, look);
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.name);
        const GalBatch& b = piece.bar ? g.bars : g.corners;
        ASSERT_GE(b.vertices.size(), size_t(4 * piece.quad + 4));
        for (const Point& want : piece.points) {
            const GalVertex* found = nullptr;
            for (size_t i = 4 * size_t(piece.quad); i < 4 * size_t(piece.quad) + 4; ++i)
                if (std::abs(b.vertices[i].x - want.x) < 1e-4f && std::abs(b.vertices[i].y - want.y) < 1e-4f)
                    found = &b.vertices[i];
            ASSERT_TRUE(found) << "no vertex at " << want.x << ", " << want.y;
            EXPECT_FLOAT_EQ(found->u, want.u) << "at " << want.x << ", " << want.y;
            EXPECT_FLOAT_EQ(found->v, want.v) << "at " << want.x << ", " << want.y;
        }
    }
}

TEST(PictureGeometry, FramesBarsAndStand) {
    gallery::PictureLook look;
    look.frameScale = 0.11f;
    look.showFrames = true;
    look.framesTextured = true;
    GalPlacement p = At('s', 0, 0, 0, 0);
    ASSERT_TRUE(gallery::SizeFromAspect(p, 3000, 2000));
    gallery::PictureGeometry g = gallery::BuildPicture(p, look);
    // Top, right, bottom and left bar: 9 side pieces across, 6 up the sides.
    EXPECT_EQ(gallery::BarRepeats(2, 0.11f), 9);
    EXPECT_EQ(gallery::BarRepeats(1.3333334f, 0.11f), 6);
    EXPECT_FLOAT_EQ(MaxU(g.bars, 0), 9);
    EXPECT_FLOAT_EQ(MaxU(g.bars, 1), 6);
    EXPECT_FLOAT_EQ(MaxU(g.bars, 2), 9);
    EXPECT_FLOAT_EQ(MaxU(g.bars, 3), 6);
    EXPECT_EQ(g.stand.vertices.size(), 12u);
    EXPECT_FLOAT_EQ(g.stand.vertices[0].y, -1.5f);  // the legs reach the floor

    // Without frames: no frame, and the photo stands on the billboard's centre line.
    look.showFrames = false;
    g = gallery::BuildPicture(p, look);
    EXPECT_TRUE(g.corners.Empty());
    EXPECT_TRUE(g.stand.Empty());
    EXPECT_FLOAT_EQ(g.photoCorners[0].x, 0);
    EXPECT_FLOAT_EQ(g.photoCorners[0].z, 1);

    EXPECT_EQ(gallery::VaryByPhotoFrame(2, 4, 7), 9);
}

TEST(PictureGeometry, CaptionFitAndSize) {
    const TexFit fit = gallery::CaptionFit(600, 20, 512);
    EXPECT_EQ(fit.usedW, 512);
    EXPECT_EQ(fit.usedH, 17);
    // The texture is the strip alone, mapped whole.
    EXPECT_EQ(fit.width, 512);
    EXPECT_EQ(fit.height, 17);
    EXPECT_FLOAT_EQ(fit.vExt(), 1.0f);
    const gallery::CaptionSize wide = gallery::CaptionQuadSize(float(fit.usedH) / float(fit.side));
    EXPECT_FLOAT_EQ(wide.width, 2.0f);
    EXPECT_FLOAT_EQ(wide.height, 0.06640625f);
    const gallery::CaptionSize small = gallery::CaptionQuadSize(0.25f);
    EXPECT_FLOAT_EQ(small.width, 0.56f);
    EXPECT_FLOAT_EQ(small.height, 0.14f);
}

TEST_F(Hanging, SixPerTickThenAllHungThenTheTimerStops) {
    PhotoAlbum(3);
    int repaints = 0;
    core->SaverNotify = [&](int code) { repaints += code == 101; };
    Script({1});  // DirSign +1
    auto g = Started(TGallery::kCorridor, 24);
    g->TickBudgetMs = 0;  // six a tick however slow the machine
    LookAheadPool().WaitForDone();
    g->RenderFrame(false);
    ASSERT_TRUE(g->HangingTimerActive());
    for (int tick = 1; tick <= 4; ++tick) {
        LookAheadPool().WaitForDone();
        g->HangingTick();
        EXPECT_EQ(g->HungCount, 6 * tick);
        EXPECT_FALSE(g->AllHung);
    }
    g->HangingTick();
    EXPECT_TRUE(g->AllHung);
    EXPECT_EQ(g->HungCount, 24);
    EXPECT_EQ(repaints, 5);
    EXPECT_TRUE(g->HangingTimerActive());
    g->HangingTick();
    EXPECT_FALSE(g->HangingTimerActive());
    EXPECT_EQ(repaints, 5);
    // The corridor's places alternate walls, 3 apart.
    EXPECT_EQ(g->Pictures[0]->Place.side, 'l');
    EXPECT_EQ(g->Pictures[1]->Place.side, 'r');
    EXPECT_EQ(g->Pictures[2]->Place.side, 'r');
    EXPECT_FLOAT_EQ(g->Pictures[1]->Place.z, g->MinZ + 2);
    EXPECT_FLOAT_EQ(g->Pictures[2]->Place.z, g->MinZ + 5);
    EXPECT_EQ(g->Pictures[23]->PhotoPath, "p23.png");
    EXPECT_EQ(core->ResumePage, 1);
    EXPECT_EQ(core->ResumeSlot, 0);
}

// The photographs are decoded on the decode pool ahead of the ticks: a tick whose next photograph
// is not decoded yet returns at once without a repaint, and the next ones hang in album order.
TEST_F(Hanging, ATickNeverWaitsForADecode) {
    PhotoAlbum(3);
    int repaints = 0;
    core->SaverNotify = [&](int code) { repaints += code == 101; };
    Script({1});
    PoolGate gate(LookAheadPool());
    auto g = Started(TGallery::kCorridor, 12);
    g->TickBudgetMs = 0;
    g->RenderFrame(false);
    g->HangingTick();
    g->HangingTick();
    EXPECT_EQ(g->HungCount, 0);
    EXPECT_EQ(repaints, 0);
    gate.Open();
    g->HangingTick();
    EXPECT_EQ(g->HungCount, 6);
    EXPECT_EQ(repaints, 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g->Pictures[size_t(i)]->PhotoPath, QStringLiteral("p%1.png").arg(i).toUtf8());
    LookAheadPool().WaitForDone();
    g->HangingTick();
    EXPECT_EQ(g->HungCount, 12);
    EXPECT_EQ(g->Pictures[11]->PhotoPath, "p11.png");
}

namespace {

// An engine that has its photographs made into texture pixels as the real engines do, noting
// the threads that make them and what each picture's upload is handed.
class ReadyPixels : public TGallery {
public:
    using TGallery::TGallery;
    std::set<std::thread::id> Makers() const {
        std::lock_guard lock(m_mutex);
        return m_makers;
    }
    // The lowest niceness a maker ran at.
    int MakersNice() const {
        std::lock_guard lock(m_mutex);
        return m_nice;
    }
    int fromPixels = 0, fromDecoded = 0;
    QByteArray refuseOnce;  // the first upload of this photograph fails

protected:
    TexPixelsMaker PhotoPixelsMaker(int side) const override {
        const int quality = m_core->GalOpts.Quality();
        return [this, side, quality](const OrbImgUt::TDibImg& photo) {
            {
                std::lock_guard lock(m_mutex);
                m_makers.insert(std::this_thread::get_id());
                m_nice = std::min(m_nice, getpriority(PRIO_PROCESS, id_t(gettid())));
            }
            return MakeGlPhotoPixels(photo, side, quality, true);
        };
    }
    bool MakePictureTextures(TGalPict& pict, HangingPhoto photo) override {
        if (!refuseOnce.isEmpty() && pict.PhotoPath == refuseOnce) {
            refuseOnce.clear();
            return false;
        }
        if (photo.pixels) {
            ++fromPixels;
            EXPECT_EQ(photo.pixels->fit.side, PhotoTextureSide());
            EXPECT_EQ(photo.pixels->quality, m_core->GalOpts.Quality());
            EXPECT_EQ(int(photo.pixels->levels.size()), GlLevelCount(photo.pixels->fit.width,
                                                                     photo.pixels->fit.height, 6));
        }
        fromDecoded += photo.img != nullptr;
        return true;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::set<std::thread::id> m_makers;
    mutable int m_nice = 20;
};

}  // namespace

// The hanging hands the GUI thread each photograph as its texture's pixels, fitted, converted
// and with every level, made on the hanging decodes' threads: while they are held nothing is made
// at all, and once they run, no picture is made from a decoded photograph on the GUI thread.
// Those threads stand back ten steps behind the process, as far as niceness 19 allows.
TEST_F(Hanging, TheGuiThreadOnlyUploadsPixelsMadeOnThePool) {
    PhotoAlbum(2);
    Script({1});
    Only({TGallery::kCorridor});
    Photos(12, 12);
    core->GalOpts.SetQuality(6);
    PoolGate gate(LookAheadPool());
    ReadyPixels g(0, core, album.get(), gallery::Axes::Direct3D);
    ASSERT_TRUE(g.Init(true));
    g.TickBudgetMs = 0;
    g.RenderFrame(false);
    g.HangingTick();
    g.HangingTick();
    EXPECT_EQ(g.HungCount, 0);
    EXPECT_TRUE(g.Makers().empty()) << "pixels made while the decode pool was held";
    gate.Open();
    for (int tick = 0; tick < 20 && !g.AllHung; ++tick) {
        LookAheadPool().WaitForDone();
        g.HangingTick();
    }
    EXPECT_EQ(g.HungCount, 12);
    EXPECT_EQ(g.fromPixels, 12);
    EXPECT_EQ(g.fromDecoded, 0);
    const std::set<std::thread::id> makers = g.Makers();
    EXPECT_FALSE(makers.empty());
    EXPECT_EQ(makers.count(std::this_thread::get_id()), 0u) << "pixels made on the GUI thread";
    const int own = getpriority(PRIO_PROCESS, id_t(gettid()));
    EXPECT_EQ(g.MakersNice(), std::min(19, own + 10)) << "started at niceness " << own;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(g.Pictures[size_t(i)]->PhotoPath, QStringLiteral("p%1.png").arg(i).toUtf8());
}

// Pixels queued for a quality that no longer holds are made again on the pool, queued anew from
// the cursor, rather than one by one on the GUI thread as each comes to the front.
TEST_F(Hanging, PixelsOfAnOldQualityAreMadeAgainOnThePool) {
    PhotoAlbum(2);
    Script({1});
    Only({TGallery::kCorridor});
    Photos(12, 12);
    core->GalOpts.SetQuality(6);
    ReadyPixels g(0, core, album.get(), gallery::Axes::Direct3D);
    ASSERT_TRUE(g.Init(true));
    g.TickBudgetMs = 0;
    g.RenderFrame(false);
    LookAheadPool().WaitForDone();
    g.HangingTick();
    ASSERT_EQ(g.HungCount, 6);
    LookAheadPool().WaitForDone();  // the next six made at quality 6
    core->GalOpts.SetQuality(5);
    for (int tick = 0; tick < 20 && !g.AllHung; ++tick) {
        g.HangingTick();
        LookAheadPool().WaitForDone();
    }
    EXPECT_EQ(g.HungCount, 12);
    EXPECT_EQ(g.fromPixels, 12);
    EXPECT_EQ(g.fromDecoded, 0);
    EXPECT_EQ(g.Makers().count(std::this_thread::get_id()), 0u) << "pixels made on the GUI thread";
    for (int i = 0; i < 12; ++i) EXPECT_EQ(g.Pictures[size_t(i)]->PhotoPath, QStringLiteral("p%1.png").arg(i).toUtf8());
}

namespace {

// Every photograph decoded for the hanging: its file, and whether a pool's job decoded it. The
// decoder holds the log, so a decode still under way as a test ends has it still.
class DecodeLog {
public:
    static PhotoDecoder Watching(const std::shared_ptr<DecodeLog>& log) {
        return [log](const OrbImgUt::PreparedLoad& load, char rotation, std::unique_ptr<OrbImgUt::TDibImg>& out) {
            {
                std::lock_guard lock(log->m_mutex);
                log->m_runs.push_back({QFileInfo(load.job.path).fileName().toStdString(), OrbImgUt::InPoolJob()});
            }
            return TAlbum::DecodePhoto(load, rotation, out);
        };
    }
    // The files decoded on a thread that no pool runs: the GUI thread, here.
    std::vector<std::string> OffThePool() const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> files;
        for (const Run& r : m_runs)
            if (!r.onPool) files.push_back(r.file);
        return files;
    }
    int Decodes(const std::string& file) const {
        std::lock_guard lock(m_mutex);
        return int(std::count_if(m_runs.begin(), m_runs.end(), [&](const Run& r) { return r.file == file; }));
    }

private:
    struct Run {
        std::string file;
        bool onPool;
    };
    mutable std::mutex m_mutex;
    std::vector<Run> m_runs;
};

// The hanging timer's ticks, the look-ahead's work done before each, until every picture hangs;
// false when twenty ticks do not hang them.
bool TickUntilAllHung(TGallery& g) {
    for (int tick = 0; tick < 20 && !g.AllHung; ++tick) {
        LookAheadPool().WaitForDone();
        g.HangingTick();
    }
    return g.AllHung;
}

std::vector<std::string> HungPaths(const TGallery& g) {
    std::vector<std::string> paths;
    for (int i = 0; i < g.HungCount; ++i) paths.push_back(g.Pictures[size_t(i)]->PhotoPath.toStdString());
    return paths;
}

}  // namespace

// The look-ahead left behind the cursor, by another album or another texture side, is queued
// anew from the cursor, its first photograph first in line, and decoded on the pool, never by
// the hanging on the GUI thread: while the pool is held nothing more hangs, and once it runs
// every picture hangs, in album order, from pixels made there.
TEST_F(Hanging, ALookAheadLeftBehindIsQueuedAnewNotDecodedHere) {
    TAlbum other(core);
    ASSERT_NO_FATAL_FAILURE(OpenOtherAlbum(other, 2));

    struct Case {
        const char* name;
        std::function<void(TGallery&)> change;
        std::vector<std::string> after;  // the pictures hung after the change
    };
    const Case cases[] = {
        // The cursor stood on page 1, slot 5: it goes on from the other album's page 2, slot 6.
        {"another_album", [&](TGallery& g) { g.SetAlbum(&other); },
         {"q14.png", "q15.png", "q16.png", "q17.png", "q18.png", "q19.png"}},
        {"another_texture_side", [&](TGallery&) { core->GalOpts.SetTexSize(256); },
         {"p6.png", "p7.png", "p8.png", "p9.png", "p10.png", "p11.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->GalOpts = TGalOptsRec::Defaults();
        core->ResumePage = 0;
        PhotoAlbum(2);
        Script({1});
        Only({TGallery::kCorridor});
        Photos(12, 12);
        const auto log = std::make_shared<DecodeLog>();
        ReadyPixels g(0, core, album.get(), gallery::Axes::Direct3D);
        g.SetPhotoDecoder(DecodeLog::Watching(log));
        ASSERT_TRUE(g.Init(true));
        g.TickBudgetMs = 0;
        g.RenderFrame(false);
        LookAheadPool().WaitForDone();
        g.HangingTick();
        ASSERT_EQ(g.HungCount, 6);
        LookAheadPool().WaitForDone();  // the next six decoded for the gallery as it was
        {
            PoolGate gate(LookAheadPool());
            c.change(g);
            g.HangingTick();
            g.HangingTick();
            EXPECT_EQ(g.HungCount, 6) << "a picture hung while the look-ahead was held";
        }
        ASSERT_TRUE(TickUntilAllHung(g));
        std::vector<std::string> want = {"p0.png", "p1.png", "p2.png", "p3.png", "p4.png", "p5.png"};
        want.insert(want.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(HungPaths(g), want);
        EXPECT_EQ(g.fromPixels, 12);
        EXPECT_EQ(g.fromDecoded, 0);
        EXPECT_EQ(log->OffThePool(), std::vector<std::string>{}) << "decoded on the GUI thread";
        EXPECT_EQ(g.Makers().count(std::this_thread::get_id()), 0u) << "pixels made on the GUI thread";
        LookAheadPool().WaitForDone();
    }
}

// A repeat of a photograph hangs by its first picture, without a decode. When that picture did
// not hang after all (its upload failed), the repeat is decoded on the pool, first in line, and
// hangs once decoded; when the photograph does not read, the repeat is passed over as the
// photograph was, and not decoded again. Nothing is decoded on the GUI thread.
TEST_F(Hanging, ARepeatWhoseFirstPictureDidNotHang) {
    struct Case {
        const char* name;
        std::vector<const char*> photos;  // page 1, the album's only page
        const char* refused;             // its first upload fails
        int hungWhileHeld;
        std::vector<std::string> paths;
        std::string repeated;  // decoded this many times
        int decodes;
    };
    const Case cases[] = {
        {"upload_refused",
         {"p0.png", "p1.png", "p2.png", "p0.png", "p3.png", "p4.png", "p5.png", "p6.png"},
         "p0.png",
         2,
         {"p1.png", "p2.png", "p0.png", "p3.png", "p4.png", "p5.png"},
         "p0.png",
         2},
        {"unreadable",
         {"p0.png", "bad.png", "p1.png", "bad.png", "p2.png", "p3.png", "p4.png", "p5.png"},
         "",
         4,
         {"p0.png", "p1.png", "p2.png", "p3.png", "p4.png", "p5.png"},
         "bad.png",
         1},
    };
    SavePhotos({"p0.png", "p1.png", "p2.png", "p3.png", "p4.png", "p5.png", "p6.png"});
    SaveUnreadable("bad.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        albumfile::AlbumDesc d = ThreePages();
        d.pages.assign(1, {});
        for (size_t s = 0; s < c.photos.size(); ++s) d.pages[0].filledSlots.push_back(Photo(int(s), c.photos[s]));
        OpenAlbum(d);
        core->ResumePage = 0;  // the case before left its own
        Script({1});
        Only({TGallery::kCorridor});
        Photos(6, 6);
        const auto log = std::make_shared<DecodeLog>();
        ReadyPixels g(0, core, album.get(), gallery::Axes::Direct3D);
        g.SetPhotoDecoder(DecodeLog::Watching(log));
        g.refuseOnce = c.refused;
        ASSERT_TRUE(g.Init(true));
        g.TickBudgetMs = 0;
        g.RenderFrame(false);
        LookAheadPool().WaitForDone();
        {
            PoolGate gate(LookAheadPool());
            g.HangingTick();
            g.HangingTick();
            EXPECT_EQ(g.HungCount, c.hungWhileHeld);
        }
        ASSERT_TRUE(TickUntilAllHung(g));
        EXPECT_EQ(HungPaths(g), c.paths);
        EXPECT_EQ(log->Decodes(c.repeated), c.decodes);
        EXPECT_EQ(log->OffThePool(), std::vector<std::string>{}) << "decoded on the GUI thread";
        LookAheadPool().WaitForDone();
    }
}

namespace {

// Pictures whose textures take the engine 15 ms each, as camera photographs do.
class SlowTextures : public TGallery {
public:
    using TGallery::TGallery;

protected:
    bool MakePictureTextures(TGalPict&, HangingPhoto) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        return true;
    }
};

}  // namespace

// A tick that has held the event loop for its budget leaves the rest to the next tick; the
// pictures still hang in album order, six at most a tick.
TEST_F(Hanging, ATickEndsOnceItsBudgetIsSpent) {
    PhotoAlbum(2);
    Script({1});
    Only({TGallery::kCorridor});
    Photos(12, 12);
    SlowTextures g(0, core, album.get(), gallery::Axes::Direct3D);
    ASSERT_TRUE(g.Init(true));
    g.TickBudgetMs = 40;
    g.RenderFrame(false);
    int ticks = 0;
    while (!g.AllHung && ticks < 20) {
        LookAheadPool().WaitForDone();
        const int before = g.HungCount;
        g.HangingTick();
        ++ticks;
        EXPECT_GE(g.HungCount - before, g.AllHung ? 0 : 1);
        EXPECT_LE(g.HungCount - before, 3) << "90 ms of textures in one tick";
    }
    EXPECT_TRUE(g.AllHung);
    ASSERT_EQ(g.HungCount, 12);
    EXPECT_GE(ticks, 4);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(g.Pictures[size_t(i)]->PhotoPath, QStringLiteral("p%1.png").arg(i).toUtf8());
}

namespace {

// A texture that counts its uploads and keeps the quality in force at the last one.
struct FakeTex {
    explicit FakeTex(TAppCore* core) : core(core) {}
    bool SetPhoto(const OrbImgUt::TDibImg* source, int side) {
        ++uploads;
        fit = FitTexture('p', source->Width(), source->Height(), 0, side);
        quality = core->GalOpts.Quality();
        return !refuse;
    }
    bool SetPhotoPixels(const TexPixels& pixels) {
        ++uploads;
        fit = pixels.fit;
        quality = pixels.quality;
        return !refuse;
    }
    bool SetImage(const OrbImgUt::TDibImg*, char) {
        ++uploads;
        fit.side = 256;
        quality = core->GalOpts.Quality();
        return true;
    }
    const TexFit& Fit() const { return fit; }
    int Quality() const { return quality; }
    float UExtent() const { return fit.uExt(); }
    float VExtent() const { return fit.vExt(); }

    TAppCore* core;
    TexFit fit;
    int quality = 0, uploads = 0;
    bool refuse = false;
};

struct FakePict : TGalPict {
    std::shared_ptr<FakeTex> photoTex, cornerTex, sideTex;
};

// An engine whose pictures get their textures as the real engines give them.
class SharingTextures : public TGallery {
public:
    using TGallery::TGallery;
    const FakePict& Pict(int i) const { return static_cast<const FakePict&>(*Pictures[size_t(i)]); }

protected:
    std::unique_ptr<TGalPict> NewPicture() override { return std::make_unique<FakePict>(); }
    bool MakePictureTextures(TGalPict& pict, HangingPhoto photo) override {
        auto& p = static_cast<FakePict&>(pict);
        auto make = [this] { return std::make_shared<FakeTex>(m_core); };
        return GivePictureTextures(*m_core, p, static_cast<const FakePict*>(HungTwin(p)), photo, PhotoTextureSide(),
                                   m_frames, make, false);
    }

private:
    FramePieceTextures<FakeTex> m_frames;
};

}  // namespace

// A gallery with more places than the album has photos hangs the first photos again: those
// pictures share the first hanging's photo texture, and every picture in one frame image shares
// that image's two pieces. The frame images, doors and overlay are the ones the show had decoded
// on the pool before it built the gallery: neither the gallery nor its hanging decodes one.
TEST_F(Hanging, TwinsShareTheirPhotoTextureAndAFrameImageIsUploadedOnce) {
    PhotoAlbum(1);
    Script({1});
    Only({TGallery::kCorridor});
    Photos(12, 12);
    album->Opts.SetShowFrames(true);
    album->Opts.SetFrameChoice(14);  // a frame image by photo
    album->Opts.SetDoorChoice('o');
    const auto log = TextureDecodeLog::Watch(*core);
    ASSERT_TRUE(PrepareTextures(*core, GalleryTextureKeys(album->Opts)));
    SharingTextures g(0, core, album.get(), gallery::Axes::Direct3D);
    ASSERT_TRUE(g.Init(true));
    HangPictures(g, 0);
    ASSERT_EQ(g.HungCount, 12);
    std::set<const FakeTex*> photos;
    std::map<uint8_t, const FakeTex*> corners;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const FakePict& p = g.Pict(i);
        ASSERT_TRUE(p.photoTex);
        EXPECT_EQ(p.photoTex->uploads, 1);
        if (i >= 8) EXPECT_EQ(p.photoTex, g.Pict(i - 8).photoTex);
        photos.insert(p.photoTex.get());
        ASSERT_GE(p.FrameImage, 1);
        ASSERT_TRUE(p.cornerTex && p.sideTex);
        EXPECT_EQ(p.cornerTex->uploads, 1);
        EXPECT_EQ(p.sideTex->uploads, 1);
        const auto [at, first] = corners.emplace(p.FrameImage, p.cornerTex.get());
        if (!first) EXPECT_EQ(at->second, p.cornerTex.get()) << "frame image " << int(p.FrameImage);
    }
    EXPECT_EQ(photos.size(), 8u);
    EXPECT_GT(corners.size(), 1u);
    for (const auto& [n, corner] : corners)
        EXPECT_EQ(log->Decodes(QString("FRAM%1").arg(int(n), 2, 10, QChar('0')).toStdString()), 1) << int(n);
    EXPECT_EQ(log->Decodes("ARRBKTOP"), 1);
    EXPECT_EQ(log->OffThePool(), std::vector<std::string>{}) << "decoded on the GUI thread";
}

// Slots that name one file share its texture across pages unless they turn it differently.
TEST_F(Hanging, SlotsOfOneFileShareItsTextureWhenTurnedAlike) {
    albumfile::AlbumDesc d = ThreePages();
    d.pages.assign(2, {});
    SavePhotos({"p0.png", "p1.png", "p2.png", "p3.png", "p4.png"});
    albumfile::SlotDesc turned = Photo(1, "p1.png");
    turned.rotation = 'r';
    d.pages[0].filledSlots = {Photo(0, "p0.png"), Photo(1, "p1.png"), Photo(2, "p2.png"), Photo(3, "p3.png")};
    d.pages[1].filledSlots = {Photo(0, "p0.png"), turned, Photo(2, "p2.png"), Photo(3, "p4.png")};
    OpenAlbum(d);
    Script({1});
    Only({TGallery::kCorridor});
    Photos(8, 8);
    SharingTextures g(0, core, album.get(), gallery::Axes::Direct3D);
    ASSERT_TRUE(g.Init(true));
    HangPictures(g, 0);
    ASSERT_EQ(g.HungCount, 8);
    EXPECT_EQ(g.Pict(4).photoTex, g.Pict(0).photoTex);
    EXPECT_EQ(g.Pict(6).photoTex, g.Pict(2).photoTex);
    EXPECT_NE(g.Pict(5).photoTex, g.Pict(1).photoTex);
    EXPECT_EQ(g.Pict(5).photoTex->fit.usedH, g.Pict(1).photoTex->fit.usedW) << "the turned photo stands upright";
    EXPECT_NE(g.Pict(7).photoTex, g.Pict(3).photoTex);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g.Pict(i).photoTex->uploads, 1) << i;
}

// A slot whose photograph a hung picture shows, turned alike, hangs by that picture without a
// decode of its own: with the decode pool held, the repeats still hang, and share the texture.
TEST_F(Hanging, RepeatsHangWithoutADecodeOfTheirOwn) {
    PhotoAlbum(1);
    Script({1});
    Only({TGallery::kCorridor});
    Photos(12, 12);
    SharingTextures g(0, core, album.get(), gallery::Axes::Direct3D);
    ASSERT_TRUE(g.Init(true));
    HangPictures(g, 8);  // p0 to p7; p0 to p3 come next, again
    ASSERT_EQ(g.HungCount, 8);
    PoolGate gate(LookAheadPool());
    ASSERT_TRUE(gate.Closed());
    g.HangPictures(4);
    ASSERT_EQ(g.HungCount, 12);
    for (int i = 8; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.Pict(i).PhotoPath, g.Pict(i - 8).PhotoPath);
        EXPECT_EQ(g.Pict(i).photoTex, g.Pict(i - 8).photoTex);
        EXPECT_FLOAT_EQ(g.Pict(i).Place.height, g.Pict(i - 8).Place.height);
    }
}

// A repeat of a photograph that turns out unreadable is passed over as the photograph was; the
// pictures after it hang in album order, and the album's first photograph, met again, hangs by
// its first picture.
TEST_F(Hanging, ARepeatOfAnUnreadablePhotoIsPassedOverToo) {
    albumfile::AlbumDesc d = ThreePages();
    d.pages.assign(2, {});
    SavePhotos({"p0.png", "p1.png", "p2.png"});
    SaveUnreadable("bad.png");
    d.pages[0].filledSlots = {Photo(0, "p0.png"), Photo(1, "bad.png"), Photo(2, "p1.png")};
    d.pages[1].filledSlots = {Photo(0, "bad.png"), Photo(1, "p2.png")};
    OpenAlbum(d);
    Script({1});
    Only({TGallery::kCorridor});
    Photos(4, 4);
    SharingTextures g(0, core, album.get(), gallery::Axes::Direct3D);
    ASSERT_TRUE(g.Init(true));
    HangPictures(g, 0);
    ASSERT_EQ(g.HungCount, 4);
    const char* expected[] = {"p0.png", "p1.png", "p2.png", "p0.png"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.Pict(i).PhotoPath, expected[i]) << i;
    EXPECT_EQ(g.Pict(3).photoTex, g.Pict(0).photoTex);
}

// A picture that changes while it shares its photo texture takes a new one and leaves its
// twin's as it was; a picture alone keeps its texture and uploads into it. A frame image's pieces
// are made again once the quality they were made at is no longer the options'.
TEST_F(Hanging, AChangedTwinTakesItsOwnTexture) {
    OrbImgUt::TDibImg photo;
    ASSERT_TRUE(photo.CreateDib(40, 30, 0, 0));
    FramePieceTextures<FakeTex> frames;
    auto make = [this] { return std::make_shared<FakeTex>(core); };
    FakePict a, b;
    a.FrameImage = b.FrameImage = 3;
    ASSERT_TRUE(GivePictureTextures(*core, a, static_cast<const FakePict*>(nullptr), {&photo}, 512, frames, make, false));
    ASSERT_TRUE(GivePictureTextures(*core, b, &a, {&photo}, 512, frames, make, false));
    ASSERT_EQ(b.photoTex, a.photoTex);
    EXPECT_EQ(b.cornerTex, a.cornerTex);

    b.Changed = true;
    ASSERT_TRUE(GivePictureTextures(*core, b, static_cast<const FakePict*>(nullptr), {&photo}, 512, frames, make, false));
    EXPECT_NE(b.photoTex, a.photoTex);
    EXPECT_EQ(a.photoTex->uploads, 1);
    const FakeTex* own = b.photoTex.get();
    ASSERT_TRUE(GivePictureTextures(*core, b, static_cast<const FakePict*>(nullptr), {&photo}, 512, frames, make, false));
    EXPECT_EQ(b.photoTex.get(), own);
    EXPECT_EQ(own->uploads, 2);

    core->GalOpts.SetQuality(core->GalOpts.Quality() == 6 ? 5 : 6);
    const FakeTex* before = a.cornerTex.get();
    ASSERT_TRUE(GivePictureTextures(*core, a, static_cast<const FakePict*>(nullptr), {&photo}, 512, frames, make, false));
    EXPECT_NE(a.cornerTex.get(), before);
    EXPECT_EQ(a.cornerTex->Quality(), core->GalOpts.Quality());

    // An upload that fails leaves the picture without a photo texture.
    FakePict c;
    auto refusing = [this] {
        auto t = std::make_shared<FakeTex>(core);
        t->refuse = true;
        return t;
    };
    EXPECT_FALSE(GivePictureTextures(*core, c, static_cast<const FakePict*>(nullptr), {&photo}, 512, frames, refusing, false));
    EXPECT_FALSE(c.photoTex);
    EXPECT_TRUE(GivePictureTextures(*core, c, static_cast<const FakePict*>(nullptr), {&photo}, 512, frames, refusing, true));
    EXPECT_TRUE(c.photoTex);
}

// A photo texture is no larger than the frame can show: the options' size, capped by the
// smallest power of two that reaches the frame's longer side.
TEST(PictureGeometry, PhotoTextureSideCappedByTheFrame) {
    struct Case {
        int texSize, w, h, side;
    };
    const Case cases[] = {{1024, 1920, 1080, 1024}, {1024, 1280, 800, 1024}, {1024, 320, 200, 512},
                          {1024, 200, 150, 256},    {512, 1920, 1080, 512},  {256, 100, 300, 256},
                          {1024, 512, 384, 512},    {1024, 0, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(gallery::CappedPhotoSide(c.texSize, c.w, c.h), c.side) << c.texSize << " on " << c.w << "x" << c.h;
}

TEST_F(Hanging, MissingPhotosArePassedOver) {
    PhotoAlbum(1, {0, 2});
    auto g = Started(TGallery::kCorridor, 6);
    HangPictures(*g, 0);
    EXPECT_TRUE(g->AllHung);
    ASSERT_EQ(g->HungCount, 6);
    const char* want[] = {"p1.png", "p3.png", "p4.png", "p5.png", "p6.png", "p7.png"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g->Pictures[size_t(i)]->PhotoPath, want[i]);
    EXPECT_FLOAT_EQ(g->Pictures[0]->Place.width, 2);
    EXPECT_FLOAT_EQ(g->Pictures[0]->Place.height, 2.0f * 20 / 30);
}

TEST_F(Hanging, AnAlbumWithoutPhotosEnds) {
    albumfile::AlbumDesc d = ThreePages();
    for (auto& page : d.pages) page.filledSlots = {Empty(1)};
    OpenAlbum(d);
    auto g = Started(TGallery::kRotunda, 12);
    HangPictures(*g, 6);
    EXPECT_TRUE(g->AllHung);
    EXPECT_EQ(g->HungCount, 0);
}
