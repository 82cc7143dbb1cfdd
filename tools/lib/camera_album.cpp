#include "tools/lib/camera_album.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include "imglib/jpeg_writer.h"
#include "tools/lib/album_writer.h"

namespace camalbum {

namespace {

bool WritePhoto(const QString& path, int index, QString& why) {
    jpegwrite::JpegParams desc{.width = kWidth, .height = kHeight, .quality = 90};
    uint32_t seed = 12345u + uint32_t(index);
    desc.pixel = [&seed, index](int x, int y, uint8_t* s) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 28) - 8;
        s[0] = uint8_t(std::clamp(x / 30 + (y / 50) % 40 + noise + 9 * index, 0, 255));
        s[1] = uint8_t(std::clamp(y / 20 + (x ^ y) % 23 + noise, 0, 255));
        s[2] = uint8_t(std::clamp(255 - x / 25 + noise, 0, 255));
    };
    const std::vector<uint8_t> bytes = jpegwrite::Write(desc);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size())) {
        why = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool MakeCameraAlbum(const QString& folder, int pages, QString& album, std::vector<QString>& photos, QString& why) {
    if (!QDir().mkpath(folder)) {
        why = "cannot make " + folder;
        return false;
    }
    const QString dir = QDir(folder).absolutePath() + "/";
    albumfile::AlbumDesc desc;
    desc.picDir = dir.toUtf8();
    desc.opts[112] = 'y';  // texture frames varying by photo
    desc.opts[28] = 1;
    photos.clear();
    for (int p = 0; p < pages; ++p) {
        albumfile::PageDesc page;
        page.layout = 'M';
        for (int s = 0; s < kPerPage; ++s) {
            const int index = p * kPerPage + s;
            const QString name = QString("photo%1.jpg").arg(index);
            if (!WritePhoto(dir + name, index, why)) return false;
            photos.push_back(dir + name);
            albumfile::SlotDesc slot;
            slot.slot = s;
            slot.photo = name.toUtf8();
            slot.attrs[0] = name.toUtf8();
            page.filledSlots.push_back(slot);
        }
        desc.pages.push_back(page);
    }
    albumfile::WrittenFile written;
    album = dir + "camera.tvb";
    return albumfile::BuildAlbum(desc, written, why) && albumfile::WriteFile(album, written.bytes, why);
}

}  // namespace camalbum
