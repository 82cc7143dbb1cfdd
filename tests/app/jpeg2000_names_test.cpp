// The show with JPEG-2000 photos under names outside the image list on its first page: a JP2 file named
// ".jpf", a bare code stream named ".j2c", and a Motion JPEG-2000 clip. By their names they would be
// videos, whose poster frames the media library decodes in the program; by their bytes the pictures are
// decoded in children, as every JPEG-2000 photo is, and the clip is declined, so the JPEG-2000 decoder
// library is never mapped into the program.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/load_img.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/camera_album.h"
#include "tools/lib/grainy_photo.h"
// The album and settings first: the X headers of real_program.h would spoil Qt's.
#include "tests/app/show_in_order.h"
#include "tests/app/real_program.h"

namespace {

bool WriteBytes(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile f(path);
    return !bytes.empty() && f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

// The start of a Motion JPEG-2000 file: the JP2 signature, its file type, and an empty movie.
std::vector<uint8_t> MotionJp2() {
    std::vector<uint8_t> b = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    const char ftyp[] = "\0\0\0\x14" "ftypmjp2\0\0\0\0mjp2";
    b.insert(b.end(), ftyp, ftyp + 20);
    const char moov[] = "\0\0\0\x08moov";
    b.insert(b.end(), moov, moov + 8);
    return b;
}

class Jpeg2000UnderOtherNames : public RealProgram {
protected:
    // One page: the two pictures in turn in every slot but the middle one, which holds the clip.
    void ChooseAlbum() override {
        const QString folder = dir.path() + "/album/";
        ASSERT_TRUE(QDir().mkpath(folder));
        const std::unique_ptr<OrbImgUt::TDibImg> photo = grainy::Photo(320, 240);
        ASSERT_TRUE(photo);
        ASSERT_TRUE(WriteBytes(folder + "photo.jpf", grainy::Saved(*photo, OrbImgUt::ImgType::Jp2)));
        ASSERT_TRUE(WriteBytes(folder + "photo.j2c", grainy::Saved(*photo, OrbImgUt::ImgType::Jpc)));
        ASSERT_TRUE(WriteBytes(folder + "clip.mj2", MotionJp2()));
        albumfile::AlbumDesc desc;
        desc.picDir = folder.toUtf8();
        albumfile::PageDesc page;
        for (int s = 0; s < camalbum::kPerPage; ++s)
            page.filledSlots.push_back({.slot = s, .photo = s == 4 ? "clip.mj2" : s % 2 ? "photo.j2c" : "photo.jpf"});
        desc.pages = {page};
        albumfile::WrittenFile file;
        album = folder + "album.tvb";
        QString why;
        ASSERT_TRUE(albumfile::BuildAlbum(desc, file, why) && albumfile::WriteFile(album, file.bytes, why))
            << why.toStdString();
        ShowInOrder(album);
    }

    // The shared libraries mapped into the program, by file name.
    std::vector<std::string> MappedLibraries() const {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        std::vector<std::string> out;
        if (!maps.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const qsizetype slash = line.lastIndexOf('/');
            if (slash >= 0) out.push_back(line.mid(slash + 1).toStdString());
        }
        return out;
    }
};

TEST_F(Jpeg2000UnderOtherNames, AreDecodedInChildrenNeverInTheProgram) {
    Start({"/s"});
    // Only a hang guard: eight small photos decode in a moment.
    ASSERT_TRUE(WaitFor([&] { return x->PagePainted() || program.state() == QProcess::NotRunning; }, 10 * kHangGuardMs))
        << "the first page never came with its photos";
    ASSERT_EQ(program.state(), QProcess::Running);
    const std::vector<std::string> libraries = MappedLibraries();
    ASSERT_FALSE(libraries.empty()) << "the program's memory map cannot be read";
    for (const std::string& library : libraries) EXPECT_EQ(library.find("libopenjp2"), std::string::npos) << library;
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ExpectEndedCleanly();
}

}  // namespace
