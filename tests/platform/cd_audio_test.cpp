// Tables of contents of CD images: track times in milliseconds, held to what a disc can hold.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/cd_audio.h"

namespace {

constexpr qint64 kSectorBytes = 2352;
constexpr uint32_t kDiscMs = 5998000;  // 100 minutes less the two seconds of lead-in

// A CUE sheet with one audio track per INDEX time, beside a BIN of `sectors` sectors (sparse, so
// that a BIN longer than a disc costs nothing).
struct CdImage {
    QTemporaryDir dir;
    QString cue;

    CdImage(const std::vector<const char*>& times, qint64 sectors) {
        QByteArray sheet = "FILE \"disc.bin\" BINARY\n";
        for (size_t i = 0; i < times.size(); ++i)
            sheet += QByteArray("  TRACK ") + QByteArray::number(int(i + 1)).rightJustified(2, '0') +
                     " AUDIO\n    INDEX 01 " + times[i] + "\n";
        cue = dir.path() + "/disc.cue";
        QFile c(cue), b(dir.path() + "/disc.bin");
        EXPECT_TRUE(c.open(QIODevice::WriteOnly) && c.write(sheet) == sheet.size());
        EXPECT_TRUE(b.open(QIODevice::WriteOnly) && b.resize(sectors * kSectorBytes));
    }
};

TEST(CdToc, TrackTimesOfAnImage) {
    CdImage img({"00:00:00", "00:01:00"}, 150);
    platform::CdToc toc;
    std::string why;
    ASSERT_TRUE(platform::ReadCdToc(img.cue, toc, why)) << why;
    ASSERT_EQ(toc.tracks.size(), 2u);
    EXPECT_EQ(toc.tracks[0].startMs, 0u);
    EXPECT_EQ(toc.tracks[0].lengthMs, 1000u);
    EXPECT_EQ(toc.tracks[1].startMs, 1000u);
    EXPECT_EQ(toc.tracks[1].lengthMs, 1000u);
    EXPECT_TRUE(toc.tracks[0].audio);
}

// Times that run backwards, or a track that starts after the image ends, give a track that ends
// before it starts: no length can be right, so the table is refused.
TEST(CdToc, NegativeTrackLengthsAreRefused) {
    struct Case {
        const char* name;
        std::vector<const char*> times;
        qint64 sectors;
        const char* why;
    };
    const Case cases[] = {
        {"backwards", {"00:01:00", "00:00:00"}, 150, "track 1 ends before it starts"},
        {"second track past the image", {"00:00:00", "50:00:00"}, 150, "track 2 ends before it starts"},
        {"past the longest time a sheet holds", {"00:00:00", "99:59:74"}, 150, "track 2 ends before it starts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdImage img(c.times, c.sectors);
        platform::CdToc toc;
        std::string why;
        EXPECT_FALSE(platform::ReadCdToc(img.cue, toc, why));
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(toc.tracks.empty());
    }
}

TEST(CdToc, LengthsAreClampedToADisc) {
    CdImage img({"00:00:00"}, 510000);  // about 113 minutes
    platform::CdToc toc;
    std::string why;
    ASSERT_TRUE(platform::ReadCdToc(img.cue, toc, why)) << why;
    ASSERT_EQ(toc.tracks.size(), 1u);
    EXPECT_EQ(toc.tracks[0].lengthMs, kDiscMs);
}

}  // namespace
