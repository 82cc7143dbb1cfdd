/*
 * Checks the OrbPix image list. Every name must map to its index and pixel size in both
 * directions, the transparent face and the empty cursor must be fully clear, and the media icons
 * must be visibly drawn with clear corners. The generator in orbpix_art must reproduce each stored
 * image exactly, and a button must pick the picture size for the current size letter. The Family
 * table spells names as a base plus one of six size suffixes over six consecutive indexes.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <vector>

#include "widgets/ObButton.h"
#include "widgets/OrbPix.h"
#include "tests/widgets/look_fixture.h"
#include "tools/lib/orbpix_art.h"

namespace {

// A run of six images from firstIndex on, one per suffix in kSuffixes, each square with the side
// listed at the same position; VidReset's fourth side is 33, not 27.
struct Family {
    const char* base;
    int firstIndex;
    std::array<int, 6> sides;
};

const Family kFamilies[] = {
    {"rightRnBRB", 2, {16, 19, 22, 27, 33, 38}}, {"leftRnBRB", 8, {16, 19, 22, 27, 33, 38}},
    {"VidStop", 14, {16, 19, 22, 27, 33, 38}},   {"VidStFo", 20, {16, 19, 22, 27, 33, 38}},
    {"VidStBk", 26, {16, 19, 22, 27, 33, 38}},   {"VidReset", 32, {16, 19, 22, 33, 33, 38}},
    {"VidPlyOf", 38, {16, 19, 22, 27, 33, 38}},  {"VidPlyOn", 45, {16, 19, 22, 27, 33, 38}},
};
const char* const kSuffixes[] = {"", "L", "J", "H", "E", "G"};

// Besides checking each name, this collects every name in a set, so a final count of 51 shows the
// names are distinct and none of the list goes unchecked. VidPlyOf runs from 38 to 43, which
// leaves 44 for emptycur and starts VidPlyOn at 45.
TEST(OrbPix, EveryNameHasItsIndexAndSize) {
    const OrbPix::ImageList& iml = OrbPix::Iml();
    ASSERT_EQ(iml.Count(), 51);
    QSet<QString> covered;
    auto check = [&](const QString& name, int index, int w, int h) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(iml.Find(name), index);
        EXPECT_EQ(iml.Name(index), name);
        EXPECT_EQ(iml.Get(index).size(), QSize(w, h));
        EXPECT_EQ(OrbPix::Get(name).size(), QSize(w, h));
        covered.insert(name);
    };
    check("TSSIcon", 0, 32, 32);
    check("Trans", 1, 4, 4);
    check("emptycur", 44, 32, 32);
    for (const Family& f : kFamilies)
        for (int i = 0; i < 6; ++i)
            check(QLatin1String(f.base) + QLatin1String(kSuffixes[i]), f.firstIndex + i, f.sides[size_t(i)],
                  f.sides[size_t(i)]);
    EXPECT_EQ(covered.size(), 51);

    EXPECT_EQ(iml.HotSpot(44), QPoint(15, 14));
    EXPECT_EQ(iml.HotSpot(2), QPoint(0, 0));
    // Find matches the exact case of the name.
    EXPECT_EQ(iml.Find("vidstop"), -1);
    // Indexes outside 0 to 50 return a null image rather than failing.
    EXPECT_TRUE(iml.Get(51).isNull());
    EXPECT_TRUE(iml.Get(-1).isNull());
}

TEST(OrbPix, TransparentFaceAndEmptyCursorShowNothing) {
    for (int index : {OrbPix::kTrans, OrbPix::kEmptyCursor}) {
        const QImage& img = OrbPix::Get(index);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) ASSERT_EQ(qAlpha(img.pixel(x, y)), 0) << index;
    }
    EXPECT_EQ(OrbPix::Cursor(OrbPix::kEmptyCursor).hotSpot(), QPoint(15, 14));
}

// Starts at 2 to skip the icon and the transparent face, and also skips the empty cursor. Opaque
// means alpha above 128, and such pixels must cover more than an eighth of the image; a 16 by 16
// icon, for example, needs over 32 of them.
TEST(OrbPix, MediaIconsHaveVisiblePixelsAndTransparentCorners) {
    for (int i = 2; i < OrbPix::kCount; ++i) {
        if (i == OrbPix::kEmptyCursor) continue;
        const QImage& img = OrbPix::Get(i);
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) opaque += qAlpha(img.pixel(x, y)) > 128;
        EXPECT_GT(opaque, img.width() * img.height() / 8) << OrbPix::Iml().Name(i).toStdString();
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << OrbPix::Iml().Name(i).toStdString();
    }
}

// Draws every index, 0 and 1 included, and requires a pixel-for-pixel match with the stored image.
TEST(OrbPix, GeneratorDrawsTheResourcesImages) {
    for (int i = 0; i < OrbPix::kCount; ++i) {
        // The same round trip through straight alpha that a PNG file makes.
        const QImage drawn = orbpix_art::Draw(i).convertToFormat(QImage::Format_ARGB32).convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(drawn, OrbPix::Get(i)) << OrbPix::Iml().Name(i).toStdString();
    }
}

class OrbPixSizes : public LookTest {};

// A button picture comes in the size of the layout's size letter; the letters without pictures of
// their own take the normal one.
TEST_F(OrbPixSizes, ButtonPictureFollowsTheSizeLetter) {
    // 'x' has no picture size of its own and falls back to the normal 16.
    const std::pair<char, int> cases[] = {{'n', 16}, {'x', 16}, {'l', 19}, {'j', 22}, {'h', 27}, {'e', 33}, {'g', 38}};
    for (const auto& [letter, side] : cases) {
        SetLook('W', letter);
        ObButton button;
        button.SetImage("VidStop", 'W');
        EXPECT_EQ(button.LabelImage().size(), QSize(side, side)) << letter;
    }
}

}  // namespace
