// Galleries generated from a stored gallery options record and a companion file, in the model of
// both engines (no drawing): every record the readers accept must generate, step to the next and
// previous gallery, re-hang after a reset and hang all its pictures, with counts and meshes within
// what the generation is laid out for.
//
// Input: 80 bytes of "GalOpts"; a byte whose low bit picks the product key's reading (upgrade and
// checks) or the screensaver key's (checks); two bytes of companion version; the companion's
// 120-byte option block; three bytes choosing the surface pattern files; the rest scripts the
// random draws. Missing bytes count as zero.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextBrowser>  // the help window's header only declares it
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/TAlbum.h"
#include "core/decode_pool.h"
#include "gallery/TGallery.h"
#include "gallery/mesh_textures.h"
#include "platform/removable_media.h"
#include "tests/support/test_core.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/loads_here.h"

namespace {

// The line of a property that does not hold, then a crash for libFuzzer to keep the input.
void Require(bool ok, unsigned line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "property at line %u does not hold\n", line);
    std::abort();
}

constexpr size_t kGalBytes = 80, kOptsBytes = 120;
constexpr int kMaxPictures = 28;

struct NoTexture {
    float VExtent() const { return 1; }
};

// The model as both engines drive it, with the meshes built but nothing uploaded.
class ModelGallery : public TGallery {
public:
    using TGallery::TGallery;
    size_t largestBatch = 0;

protected:
    bool BuildMeshes() override {
        std::array<std::unique_ptr<NoTexture>, 3> surfaces;
        std::array<std::unique_ptr<NoTexture>, 2> doors;
        std::unique_ptr<NoTexture> border;
        GalMeshLooks looks;
        auto make = [](const OrbImgUt::TDibImg*, char) { return std::make_unique<NoTexture>(); };
        if (!MakeMeshTextures(*m_album, *m_core, RoleShift, make, surfaces, doors, border, looks)) return false;
        const GalMeshes m = BuildGalleryMeshes(*this, m_album->Opts.ShowBorders(), looks, m_core->Rng());
        for (const GalBatch* b : {&m.surfaces[0], &m.surfaces[1], &m.surfaces[2], &m.bordersA, &m.bordersB, &m.doors,
                                  &m.doorBorders}) {
            largestBatch = std::max(largestBatch, b->vertices.size());
            for (const GalVertex& v : b->vertices) Require(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        }
        return true;
    }
};

struct Setup {
    int argc = 1;
    char name[8] = "gallery";
    char* argv[1] = {name};
    QApplication app{argc, argv};
    WorkerThreads workers;
    TestCore t;
    TAppCore* core = nullptr;
    QString albumPath, companionPath;
    // The machine's drives are no part of the input.
    platform::RemovableMedia noMedia{t.dir.path() + "/no-system"};

    Setup() {
        core = &t.Make();
        core->ScreenW = 64;
        core->ScreenH = 40;
        const QString dir = t.dir.path() + "/album/";
        QDir().mkpath(dir + "folder");
        QImage photo(4, 3, QImage::Format_RGB888);
        photo.fill(Qt::darkCyan);
        Require(photo.save(dir + "p.png") && photo.save(dir + "tile.png"));
        QFile notes(dir + "notes.txt");
        Require(notes.open(QIODevice::WriteOnly) && notes.write("not a picture") > 0);

        // Two pages of photographs with titles, one slot naming a missing file.
        albumfile::AlbumDesc d;
        d.pages.resize(2);
        for (int n = 0; n < 12; ++n) {
            albumfile::SlotDesc s;
            s.slot = n % 6;
            s.photo = n == 7 ? "missing.png" : "p.png";
            s.attrs[0] = "Photo " + QByteArray::number(n);
            d.pages[size_t(n / 6)].filledSlots.push_back(s);
        }
        albumfile::WrittenFile w;
        QString why;
        albumPath = dir + "gallery.tvb";
        companionPath = dir + "gallery.tvv";
        Require(albumfile::BuildAlbum(d, w, why) && albumfile::WriteFile(albumPath, w.bytes, why));
        // Older than every companion written later, so the companion is always read.
        QFile album(albumPath);
        Require(album.open(QIODevice::ReadWrite) &&
                album.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static Setup s;
    constexpr size_t kHead = kGalBytes + 1 + 2 + kOptsBytes + 3;
    // A short input is the start of one, the rest zero.
    std::vector<uint8_t> bytes(input, input + size);
    if (bytes.size() < kHead) bytes.resize(kHead);
    const uint8_t* data = bytes.data();
    size = bytes.size();
    TAppCore& core = *s.core;

    TGalOptsRec stored;
    Require(stored.Assign(QByteArray(reinterpret_cast<const char*>(data), kGalBytes)));
    if (data[kGalBytes] & 1) {
        core.GalOpts = TGalOptsRec::FromProductKey(stored, TAppCore::kVerNo);
    } else {
        core.GalOpts = stored;
        core.GalOpts.Validate();
    }

    albumfile::CompanionDesc c;
    c.version = (data[kGalBytes + 1] | data[kGalBytes + 2] << 8) % 10000;
    std::copy_n(data + kGalBytes + 3, kOptsBytes, c.opts.begin());
    static const QByteArray patterns[] = {"", "tile.png", "missing.png", "folder", "notes.txt", "C:\\Old\\TILE.PNG"};
    for (size_t i = 0; i < 3; ++i) c.surfPatterns[i] = patterns[data[kGalBytes + 3 + kOptsBytes + i] % 6];
    c.bkgPattern = patterns[data[kGalBytes + 3 + kOptsBytes] / 6 % 6];
    albumfile::WrittenFile w;
    QString why;
    if (!albumfile::BuildCompanion(c, w, why)) return 0;
    Require(albumfile::WriteFile(s.companionPath, w.bytes, why));

    s.t.prompt.calls.clear();
    std::vector<int> draws(data + kHead, data + size);
    if (draws.empty()) draws.push_back(0);

    for (const auto axes : {gallery::Axes::Direct3D, gallery::Axes::OpenGL}) {
        s.t.random = platform::ScriptedRandom(draws);
        TAlbum album(&core);
        album.Media = &s.noMedia;
        Require(album.Open(s.albumPath));
        album.LoadPage(album.CurPage.get(), 1);
        core.AlbumOpts = album.Opts;
        // The surfaces' pictures in before the gallery is built, as the show has them.
        for (int i = 0; i < 3; ++i) LoadSurfImg(album, i);
        ModelGallery g(0, &core, &album, axes);
        auto check = [&] {
            Require(g.Style >= 1 && g.Style <= 6);
            Require(g.PictCount >= 0 && g.PictCount2 >= 0 && g.PictCount + g.PictCount2 <= kMaxPictures + 2);
            for (float f : {g.MinX, g.MaxX, g.MinZ, g.MaxZ, g.CeilY, g.FloorY, g.Cam.tx, g.Cam.tz, g.Cam.heading})
                Require(std::isfinite(f));
            // Batches are drawn with 16-bit indices.
            Require(g.largestBatch <= 65536);
            Require(g.Pictures.size() <= size_t(kMaxPictures));
        };
        Require(g.Init(true));
        check();
        HangPictures(g, 0);
        check();
        for (const bool previous : {false, true}) {
            Require(g.Generate(true, previous, false));
            HangPictures(g, 0);
            check();
        }
        Require(g.Reset());
        HangPictures(g, 0);
        check();
    }
    return 0;
}
