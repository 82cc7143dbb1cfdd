/*
 * Writes synthetic test photos in a chosen format, then an album file that lists them page by
 * page. PhotoPixels produces each photo's pixels from a seeded sequence, in row order. JPEG files
 * go through jpegwrite with a pixel callback. Other formats fill a DIB and save through an
 * image-library context whose settings live in a temporary folder. MakeCameraAlbum checks the
 * extension, builds the page description, writes the photos on several threads, reports the first
 * failure in photo order, and only then writes camera.tvb.
 */
#include "tools/lib/camera_album.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/jpeg_writer.h"
#include "platform/config_store.h"
#include "tools/lib/album_writer.h"

namespace camalbum {

namespace {

// The red, green and blue samples of photo `index`, pixel after pixel from the top row down: the
// noise runs on from one pixel to the next, so every format gets the same picture only in this order.
class PhotoPixels {
public:
    explicit PhotoPixels(int index) : m_index(index), m_seed(12345u + uint32_t(index)) {}
    void operator()(int x, int y, uint8_t* s) {
        // A linear congruential step. Its top 4 bits, minus 8, give noise in -8..7. Each call
        // advances the seed, so skipping or reordering calls changes every later pixel.
        m_seed = m_seed * 1664525u + 1013904223u;
        const int noise = int(m_seed >> 28) - 8;
        s[0] = uint8_t(std::clamp(x / 30 + (y / 50) % 40 + noise + 9 * m_index, 0, 255));
        s[1] = uint8_t(std::clamp(y / 20 + (x ^ y) % 23 + noise, 0, 255));
        s[2] = uint8_t(std::clamp(255 - x / 25 + noise, 0, 255));
    }

private:
    int m_index;
    uint32_t m_seed;
};

bool WriteJpegPhoto(const QString& path, int index, std::string& why) {
    jpegwrite::JpegParams desc{.width = kWidth, .height = kHeight, .quality = 90};
    PhotoPixels pixels(index);
    desc.pixel = [&pixels](int x, int y, uint8_t* s) { pixels(x, y, s); };
    const std::vector<uint8_t> bytes = jpegwrite::Write(desc);
    QFile f(path);
    if (bytes.empty() || !f.open(QIODevice::WriteOnly) ||
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size())) {
        why = "cannot write " + path.toStdString();
        return false;
    }
    return true;
}

// The image library's context with its default options, kept apart from the user's settings.
struct SaverContext {
    // Members initialise in declaration order, so the temporary folder exists before the store
    // opens it, and the store exists before ctx uses it. The folder is removed when the context is
    // destroyed.
    QTemporaryDir settings;
    platform::ConfigStore store{platform::ConfigPaths::InFolder(settings.path())};
    OrbImgUt::TImgCtx ctx{store, QStringLiteral("Orbanel\\Tavro"), QString()};
};

bool SavePhoto(const QString& path, int index, std::string& why) {
    OrbImgUt::TDibImg img;
    if (!img.CreateDib(kWidth, kHeight, 0, 0)) {
        why = "out of memory";
        return false;
    }
    PhotoPixels pixels(index);
    uint8_t rgb[3];
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* out = img.TopRow(y);
        for (int x = 0; x < kWidth; ++x, out += 3) {
            pixels(x, y, rgb);
            // The samples are stored in reverse order: blue, green, red.
            out[0] = rgb[2], out[1] = rgb[1], out[2] = rgb[0];
        }
    }
    SaverContext saver;
    if (saver.ctx.SaveImg(&img, path, nullptr, 0, 0, 0, 0, false, 0, why)) return true;
    why = path.toStdString() + ": " + why;
    return false;
}

}  // namespace

bool SavesFormat(const QString& ext) {
    const SaverContext saver;
    // The extension may have a leading dot or not. TypeOf is asked about a dummy file name
    // carrying it.
    return !ext.isEmpty() && saver.ctx.TypeOf("photo." + (ext.startsWith('.') ? ext.mid(1) : ext)).has_value();
}

bool WritePhoto(const QString& path, int index, std::string& why) {
    // Only JPEG takes the separate writer. Every other type the library knows goes through
    // SaveImg.
    const bool jpeg = SaverContext().ctx.TypeOf(path) == OrbImgUt::ImgType::Jpeg;
    return jpeg ? WriteJpegPhoto(path, index, why) : SavePhoto(path, index, why);
}

bool MakeCameraAlbum(const QString& folder, int pages, QString& album, std::vector<QString>& photos, QString& why,
                     const QString& ext, const Writing& writing) {
    if (!SavesFormat(ext)) {
        why = "no image format for the extension " + ext;
        return false;
    }
    if (!QDir().mkpath(folder)) {
        why = "cannot make " + folder;
        return false;
    }
    const QString dir = QDir(folder).absolutePath() + "/";
    // Names are numbered by their index across all pages. The same number is passed to WritePhoto
    // as the photo index, so each photo gets its own picture.
    const QString suffix = (ext.startsWith('.') ? ext.mid(1) : ext).toLower();
    albumfile::AlbumDesc desc;
    desc.picDir = dir.toUtf8();
    desc.opts[112] = 'y';  // texture frames varying by photo
    desc.opts[28] = 1;
    photos.clear();
    for (int p = 0; p < pages; ++p) {
        albumfile::PageDesc page;
        page.layout = 'M';
        for (int s = 0; s < kPerPage; ++s) {
            const QString name = QString("photo%1.%2").arg(p * kPerPage + s).arg(suffix);
            photos.push_back(dir + name);
            albumfile::SlotDesc slot;
            slot.slot = s;
            slot.photo = name.toUtf8();
            slot.attrs[0] = name.toUtf8();
            page.filledSlots.push_back(slot);
        }
        desc.pages.push_back(page);
    }

    // Side by side unless told: a large lossless photo takes a while to encode.
    std::vector<std::string> failures(photos.size());
    std::atomic<size_t> next{0}, done{0};
    auto work = [&] {
        // The atomic fetch-and-increment gives each index to exactly one thread. Each thread
        // writes only its own failures slot, so no lock is needed.
        for (size_t i; (i = next++) < photos.size();) {
            if (!WritePhoto(photos[i], int(i), failures[i]) && failures[i].empty())
                failures[i] = "cannot write " + photos[i].toStdString();
            const size_t count = ++done;
            // written may run on any writer thread, concurrently with others. count is the
            // completion order, not the photo index, and is reported only for successes.
            if (writing.written && failures[i].empty()) writing.written(count, photos.size(), photos[i]);
        }
    };
    // hardware_concurrency can return 0, which the clamp to 1..4 turns into 1. With no photos,
    // threads is 0 and the calling thread's work() returns at once.
    const size_t wanted = writing.writers > 0 ? size_t(writing.writers) : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const size_t threads = std::min(wanted, photos.size());
    std::vector<std::thread> writers;
    // The calling thread is one of the writers, hence starting at 1.
    for (size_t t = 1; t < threads; ++t) writers.emplace_back(work);
    work();
    for (std::thread& t : writers) t.join();
    // The first failure reported is the lowest-numbered failed photo, whatever order the threads
    // finished in.
    for (const std::string& failure : failures)
        if (!failure.empty()) {
            why = QString::fromStdString(failure);
            return false;
        }

    albumfile::WrittenFile written;
    album = dir + "camera.tvb";
    // The album is written only after every photo succeeded.
    return albumfile::BuildAlbum(desc, written, why) && albumfile::WriteFile(album, written.bytes, why);
}

}  // namespace camalbum
