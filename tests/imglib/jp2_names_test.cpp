// JPEG-2000 under names the image list does not hold (".jpf", ".jpx", ".j2c", ".mj2", a video's name, no
// extension at all): its bytes decide, not its name. A picture loads through the load the show runs,
// in a child as every JPEG-2000 picture does, reduced as a picture is (a video's poster frame never
// is); a Motion JPEG-2000 video is declined with a reason.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/child_load.h"
#include "imglib/jp2_reader.h"
#include "platform/config_store.h"
#include "tests/imglib/reader_test_util.h"
#include "tools/lib/grainy_photo.h"

using namespace OrbImgUt;
using readertest::Bytes;

namespace {

constexpr int kW = 120, kH = 80;
// A box the picture is reduced into: a poster frame would come at the picture's own size.
constexpr int kBoxW = 60, kBoxH = 40;

const TDibImg& Picture() {
    static const std::unique_ptr<TDibImg> pic = grainy::Photo(kW, kH);
    return *pic;
}

std::vector<uint8_t> Saved(ImgType type) {
    std::vector<uint8_t> bytes = grainy::Saved(Picture(), type);
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

// The JP2 file with another brand in its file type box: a JPX file that a JP2 reader reads.
std::vector<uint8_t> Rebranded(const char* brand) {
    std::vector<uint8_t> bytes = Saved(ImgType::Jp2);
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "ftyp");
    std::copy(brand, brand + 4, bytes.begin() + 20);
    return bytes;
}

// The start of a Motion JPEG-2000 file: the JP2 signature, a file type of the brand, and the movie's
// boxes of an ISO media file (their contents do not matter here).
std::vector<uint8_t> MotionJp2(const char* brand) {
    Bytes b;
    b.U32BE(12).Str("jP  ").U32BE(0x0D0A870A);
    b.U32BE(20).Str("ftyp").Str(brand).U32BE(0).Str(brand);
    b.U32BE(16).Str("mdat").Fill(8, 0x11);
    b.U32BE(24).Str("moov").U32BE(16).Str("mvhd").Fill(8, 0);
    return b;
}

class Jp2UnderOtherNames : public ::testing::Test {
protected:
    QString Write(const QString& name, const std::vector<uint8_t>& bytes) {
        QFile f(dir.path() + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return f.fileName();
    }
    // As the show loads a slot's photo: prepared on the context, run anywhere.
    bool ShowLoad(const QString& path, std::unique_ptr<TDibImg>& slot, std::string& why) const {
        const PreparedLoad load = ctx.PrepareLoad(path, kBoxW, kBoxH);
        return load.Run(slot, why);
    }

    QTemporaryDir dir;
    platform::ConfigStore store{platform::ConfigPaths::InFolder(dir.path())};
    TImgCtx ctx{store, "Orbanel\\Tavro", QString()};
};

TEST_F(Jp2UnderOtherNames, APictureLoadsByItsBytesWhateverItsName) {
    std::unique_ptr<TDibImg> want;
    std::string why;
    ASSERT_TRUE(ShowLoad(Write("photo.jp2", Saved(ImgType::Jp2)), want, why)) << why;
    ASSERT_EQ(want->Width(), kBoxW);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"photo.jpf", Saved(ImgType::Jp2)},   {"photo.JPF", Saved(ImgType::Jp2)},
        {"photo.jpx", Rebranded("jpx ")},     {"photo.j2c", Saved(ImgType::Jpc)},
        {"photo.avi", Saved(ImgType::Jp2)},   {"photo", Saved(ImgType::Jpc)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(c.name, c.bytes);
        ASSERT_FALSE(ctx.TypeOf(path)) << "a name in the image list shows nothing here";
        std::unique_ptr<TDibImg> got;
        ASSERT_TRUE(ShowLoad(path, got, why)) << why;
        EXPECT_EQ(got->FileWidth, kW);
        readertest::ExpectSame(*got, *want);
        // The same load for the open-image dialog's preview, on the context.
        ASSERT_TRUE(ctx.LoadImg(got, path, kBoxW, kBoxH, false, why)) << why;
        readertest::ExpectSame(*got, *want);
    }
    EXPECT_TRUE(WaitForKilledLoads(readertest::kHangGuard));
}

TEST_F(Jp2UnderOtherNames, AMotionJpeg2000VideoIsDeclined) {
    for (const char* brand : {"mjp2", "mj2s"})
        for (const char* name : {"clip.mj2", "clip.mov"}) {
            SCOPED_TRACE(std::string(name) + " of brand " + brand);
            std::unique_ptr<TDibImg> got;
            std::string why;
            EXPECT_FALSE(ShowLoad(Write(name, MotionJp2(brand)), got, why));
            EXPECT_EQ(why, "Motion JPEG-2000 is not supported");
        }
}

TEST(Jp2Content, TellsPicturesFromVideosByTheirFirstBytes) {
    const std::vector<uint8_t> jp2 = Saved(ImgType::Jp2), stream = Saved(ImgType::Jpc), motion = MotionJp2("mjp2");
    const auto head = [](const std::vector<uint8_t>& b, size_t n) {
        return std::vector<uint8_t>(b.begin(), b.begin() + long(std::min(n, b.size())));
    };
    const struct {
        const char* name;
        std::vector<uint8_t> head;
        Jp2Content want;
    } cases[] = {
        {"jp2", head(jp2, kJp2HeadBytes), Jp2Content::Picture},
        {"code stream", head(stream, kJp2HeadBytes), Jp2Content::Picture},
        {"code stream of four bytes", head(stream, 4), Jp2Content::Picture},
        {"jpx", head(Rebranded("jpx "), kJp2HeadBytes), Jp2Content::Picture},
        {"signature without its file type", head(jp2, 12), Jp2Content::Picture},
        {"motion", head(motion, kJp2HeadBytes), Jp2Content::Motion},
        {"signature cut short", head(jp2, 11), Jp2Content::None},
        {"SOC without SIZ", {0xFF, 0x4F, 0xFF, 0x52}, Jp2Content::None},
        {"a video", Bytes().U32BE(24).Str("ftypisom").Fill(12, 0), Jp2Content::None},
        {"empty", {}, Jp2Content::None},
    };
    for (const auto& c : cases) EXPECT_EQ(Jp2ContentOf(c.head), c.want) << c.name;
}

}  // namespace
