/*
 * Checks the binary option records kept under the product key. It covers each record's default
 * bytes and the size class chosen from a work area. It also covers the upgrades FromProductKey
 * applies by stored version, Validate resetting single bad fields, and the colour-animation period
 * and state. The rest covers how ReadProductKey and TAppCore read records, paths and strings from
 * a store. Records are mostly compared as spaced hex of their bytes, so a moved or resized field
 * fails the comparison.
 */
#include "core/option_records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/test_core.h"

#include <cmath>
#include <limits>

using platform::ConfigPaths;
using platform::ConfigStore;
using platform::Hive;

namespace {

// Spaced hex makes a failing comparison print the two records byte by byte.
template <class Rec>
std::string Hex(const Rec& rec) {
    return rec.ToBytes().toHex(' ').toStdString();
}
// Adjacent literal pieces join without a space, as in "00""00". fromHex ignores the spacing and
// toHex(' ') respaces it, so the result matches the record's form.
std::string Hex(const char* spaced) { return QByteArray::fromHex(spaced).toHex(' ').toStdString(); }

// A temporary store with a writer for its local-machine file, which the store only reads.
struct TempStore {
    QTemporaryDir dir;
    // The store is rooted in the temporary folder, so nothing outside it is read or written.
    ConfigStore store{ConfigPaths::InFolder(dir.path())};
    // A second store is opened on the first store's machine file with no second path. It lets the
    // test write values the main store can only read.
    ConfigStore machine{ConfigPaths{store.Paths().machineFile, QString()}};

    // The path is returned even if the file could not be created; the failure is only recorded by
    // the EXPECT.
    QString MakeFile(const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    QString MakeDir(const QString& name) {
        EXPECT_TRUE(QDir(dir.path()).mkpath(name));
        return dir.filePath(name);
    }
};

// Default bytes of every record type, pinned as stored. The two records that take arguments are
// built with the ones shown.
TEST(OptionRecordDefaults, BytesAsStored) {
    EXPECT_EQ(Hex(TTvrOptsRec::Defaults(440, QSize(1024, 810))),
              Hex("b8 01 0b 00 57 6c 00 01 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                  "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(Hex(TDefApprRec::Defaults()),
              Hex("00 00 00 00 09 00 00 00 d4 ab 79 00 24 24 24 00 48 48 48 00 bb b3 a9 00"
                  "15 2c 40 00 90 01 00 00 00 00 00 00 00 00 00 01 79 0b 57 6e 00 00 00 00"));
    EXPECT_EQ(Hex(TGalOptsRec::Defaults()),
              Hex("39 00 05 00 00 00 34 42 00 02 00 00 00 04 00 00 06 00 00 00 73 00 00 00"
                  "04 00 00 00 0c 00 00 00 18 00 00 00 01 01 00 01 05 00 00 00 04 00 00 00"
                  "00 00 40 40 00 72 01 01 31 00 01 00 00 00 01 01"
                  "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(Hex(TAnClOptsRec::Defaults()),
              Hex("00 01 05 00 01 00 03 00 14 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00"
                  "00 00 00 00 00 00 00 00"));
    EXPECT_EQ(Hex(TTavSSCfgRec::Defaults(440)),
              Hex("01 00 00 00 00 00 00 00 06 00 00 00 00 00 00 00 00 00 00 00 10 00 b8 01 00 00 00 00"));
    EXPECT_EQ(Hex(TTavAVCfgRec::Defaults()), Hex("01 00 00 01 00 46 50 00 01 00 00 00 00 00 00 00"));
}

// Each row's two minimum sizes, then one pixel less in either direction falls to the next row.
TEST(SizeClass, WorkAreaBoundaries) {
    struct Row {
        int w, h;
        char size, below;
    };
    // Rows run from the largest class to the smallest. The letters are not in alphabetical order,
    // so each row names the class just below it.
    const Row rows[] = {{2410, 1840, 'c', 'g'}, {1920, 1466, 'g', 'e'}, {1580, 1274, 'e', 'h'},
                        {1320, 1044, 'h', 'j'}, {1120, 852, 'j', 'l'},  {970, 740, 'l', 'n'}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        // Height is the work area's, of which 60 pixels do not count.
        EXPECT_EQ(SizeClassForWorkArea(QSize(r.w + 1, r.h + 61)), r.size);
        EXPECT_EQ(SizeClassForWorkArea(QSize(r.w, r.h + 61)), r.below);
        EXPECT_EQ(SizeClassForWorkArea(QSize(r.w + 1, r.h + 60)), r.below);
    }
    // At 1920×1040 the counted height is 980. The width does not exceed 1920, and 980 is too low
    // for 'e' and 'h', but 1920 > 1120 and 980 > 852 give 'j'.
    EXPECT_EQ(SizeClassForWorkArea(QSize(1920, 1040)), 'j');
    // A zero work area falls through every row to the smallest class, 'n'.
    EXPECT_EQ(SizeClassForWorkArea(QSize(0, 0)), 'n');
}

TEST(TvrOpts, DefaultsWithoutWorkAreaAreSizeL) {
    // With no stored record the class comes from the work area. Without one it is 'l'; 2560×1600
    // counts 1540 high, too low for 'c' but above 1466, so 'g'.
    EXPECT_EQ(TTvrOptsRec::FromProductKey(std::nullopt, 440, std::nullopt).SizeClass(), 'l');
    EXPECT_EQ(TTvrOptsRec::FromProductKey(std::nullopt, 440, QSize(2560, 1600)).SizeClass(), 'g');
}

TEST(TvrOpts, StoredRecordUpgrades) {
    struct Case {
        int version;
        char look, size, wantLook, wantSize;
    };
    // Below 440, lower-case 'c' and 's' become upper case and other looks become 'W'; at 440 the
    // look is kept. Size 't' becomes 'n' at any version, and a valid stored size beats the
    // 4000×4000 work area.
    const Case cases[] = {
        {430, 'x', 'h', 'W', 'h'}, {439, 'c', 'e', 'C', 'e'}, {300, 's', 'l', 'S', 'l'},
        {0, 'S', 'n', 'W', 'n'},   {440, 'x', 'g', 'x', 'g'}, {440, 'C', 't', 'C', 'n'},
        {300, 'c', 't', 'C', 'n'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.look << c.size);
        TTvrOptsRec stored;
        // The version is written straight into the first two bytes. The result must keep it, not
        // take the program's 440.
        stored.SetI16(0, int16_t(c.version));
        stored.SetLookLetter(c.look);
        stored.SetSizeClass(c.size);
        stored.SetU8(30, 0xA5);  // nothing interprets it; it is carried
        const TTvrOptsRec r = TTvrOptsRec::FromProductKey(stored, 440, QSize(4000, 4000));
        EXPECT_EQ(r.LookLetter(), c.wantLook);
        EXPECT_EQ(r.SizeClass(), c.wantSize);
        EXPECT_EQ(r.U8(30), 0xA5);
        EXPECT_EQ(r.Version(), c.version);
    }
}

TEST(GalOpts, UpgradesAtVersionBoundaries) {
    struct Case {
        int version, smoothness, sequence;
        int wantSmoothness, wantSequence, wantDensity;
        bool tower;
        char engineCopy;
    };
    // Stored: density 7, Tower off, engine copy 'O'.
    const Case cases[] = {
        {370, 9, 1, 5, 0, 3, true, '1'},  {379, 9, 1, 5, 0, 3, true, '1'},
        {380, 9, 1, 9, 1, 3, true, '1'},  {389, 21, 2, 5, 0, 3, true, '1'},
        {390, 9, 1, 9, 1, 7, true, '1'},  {400, 20, 1, 20, 1, 7, true, '1'},
        {419, 0, -1, 5, 0, 7, true, '1'}, {420, 9, 1, 9, 1, 7, false, 'O'},
        {440, 1, 0, 1, 0, 7, false, 'O'}, {441, 9, 1, 5, 0, 7, false, 'O'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        TGalOptsRec stored = TGalOptsRec::Defaults();
        stored.SetVersion(c.version);
        stored.SetMotionSmoothness(c.smoothness);
        stored.SetSequence(c.sequence);
        stored.SetTileDensity(7);
        stored.SetStyleEnabled(6, false);
        stored.SetEngineCopy('O');
        // Byte 70 carries no named field and must come through unchanged.
        stored.SetU8(70, 0x5A);
        const TGalOptsRec r = TGalOptsRec::FromProductKey(stored, 440);
        EXPECT_EQ(r.MotionSmoothness(), c.wantSmoothness);
        EXPECT_EQ(r.Sequence(), c.wantSequence);
        EXPECT_EQ(r.TileDensity(), c.wantDensity);
        EXPECT_EQ(r.StyleEnabled(6), c.tower);
        EXPECT_EQ(r.EngineCopy(), c.engineCopy);
        EXPECT_EQ(r.Version(), c.version);
        EXPECT_EQ(r.U8(70), 0x5A);
    }
}

// One bad field at a time takes its default; everything else stays as stored.
TEST(GalOpts, ValidationResetsOnlyTheBadField) {
    struct Case {
        const char* name;
        void (*spoil)(TGalOptsRec&);
    };
    // Each case puts one field just outside its accepted range, or sets a float field to NaN or
    // infinity.
    const Case cases[] = {
        {"fov nan", [](TGalOptsRec& r) { r.SetFieldOfView(std::numeric_limits<float>::quiet_NaN()); }},
        {"fov inf", [](TGalOptsRec& r) { r.SetFieldOfView(std::numeric_limits<float>::infinity()); }},
        {"fov 29", [](TGalOptsRec& r) { r.SetFieldOfView(29.5f); }},
        {"fov 61", [](TGalOptsRec& r) { r.SetFieldOfView(61.0f); }},
        {"half 300", [](TGalOptsRec& r) { r.SetHalfTexSize(300); }},
        {"half 1024", [](TGalOptsRec& r) { r.SetHalfTexSize(1024); }},
        {"tex 0", [](TGalOptsRec& r) { r.SetTexSize(0); }},
        {"tex 2048", [](TGalOptsRec& r) { r.SetTexSize(2048); }},
        {"quality 0", [](TGalOptsRec& r) { r.SetQuality(0); }},
        {"quality 7", [](TGalOptsRec& r) { r.SetQuality(7); }},
        {"density 0", [](TGalOptsRec& r) { r.SetTileDensity(0); }},
        {"density 13", [](TGalOptsRec& r) { r.SetTileDensity(13); }},
        {"min 0", [](TGalOptsRec& r) { r.SetMinPhotos(0); }},
        {"min 13", [](TGalOptsRec& r) { r.SetMinPhotos(13); }},
        {"max 30", [](TGalOptsRec& r) { r.SetMaxPhotos(30); }},
        {"max -24", [](TGalOptsRec& r) { r.SetMaxPhotos(-24); }},
        {"velocity 0", [](TGalOptsRec& r) { r.SetRelVelocity(0); }},
        {"velocity 21", [](TGalOptsRec& r) { r.SetRelVelocity(21); }},
        {"view secs 0", [](TGalOptsRec& r) { r.SetViewSecs(0); }},
        {"view secs -4", [](TGalOptsRec& r) { r.SetViewSecs(-4); }},
        {"view secs huge", [](TGalOptsRec& r) { r.SetViewSecs(INT32_MAX); }},
        {"distance nan", [](TGalOptsRec& r) { r.SetViewDistance(std::numeric_limits<float>::quiet_NaN()); }},
        {"distance 0", [](TGalOptsRec& r) { r.SetViewDistance(0.0f); }},
        {"distance 6", [](TGalOptsRec& r) { r.SetViewDistance(6.0f); }},
        {"smoothness 0", [](TGalOptsRec& r) { r.SetMotionSmoothness(0); }},
        {"sequence 2", [](TGalOptsRec& r) { r.SetSequence(2); }},
    };
    const TGalOptsRec defaults = TGalOptsRec::Defaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGalOptsRec r = defaults;
        c.spoil(r);
        // The record must differ before Validate, otherwise the later equality would prove
        // nothing.
        ASSERT_FALSE(r == defaults);
        r.Validate();
        // Equal bytes show the bad field went back to its default and no other byte moved.
        EXPECT_EQ(Hex(r), Hex(defaults));
    }
}

TEST(GalOpts, ValidationKeepsGoodValuesAndOrdersPhotoCounts) {
    TGalOptsRec r = TGalOptsRec::Defaults();
    r.SetFieldOfView(55.0f);                 // between the offered values: the dialog copes
    r.SetViewDistance(1.0f + 0.4f * 1);      // the slider's ends as the dialog computes them
    r.SetHalfTexSize(128);
    r.SetTexSize(256);
    r.SetMinPhotos(28);
    r.SetMaxPhotos(28);
    r.SetViewSecs(1);
    r.SetEngine('Q');                        // not validated: what a renderer does with it is its own
    const TGalOptsRec kept = r;
    r.Validate();
    EXPECT_EQ(Hex(r), Hex(kept));

    // The far end is computed in double and narrowed to float. Validate must accept it, and the
    // float comparison allows for rounding.
    r.SetViewDistance(float(0.4 * 11 + 1.0));
    r.Validate();
    EXPECT_FLOAT_EQ(r.ViewDistance(), 5.4f);

    // A minimum above the maximum is not kept as given. Minimum 20 and maximum 14 come back as 12
    // and 24, not swapped.
    r.SetMinPhotos(20);
    r.SetMaxPhotos(14);
    r.Validate();
    EXPECT_EQ(r.MinPhotos(), 12);
    EXPECT_EQ(r.MaxPhotos(), 24);
}

TEST(ColourAnimation, PeriodFollowsShiftRate) {
    // Rates 1 and 10 give 290 and 200 ms, 10 ms less per step. Rates 0, 21 and negative rates give
    // 100 ms, the same as rate 20.
    const std::pair<int, int> cases[] = {{0, 100}, {1, 290}, {20, 100}, {21, 100}, {10, 200}, {-3, 100}};
    for (const auto& [rate, period] : cases) {
        TAnClOptsRec r = TAnClOptsRec::Defaults();
        r.SetShiftRate(rate);
        EXPECT_EQ(r.ColorPeriodMs(), period) << "rate " << rate;
    }
}

TEST(ColourAnimation, StateRestartsFromOptions) {
    // The state is seeded with leftovers, so the checks show that LoadFrom zeroes the offsets and
    // sets the step back to 1.
    TColorAnimState s;
    s.Offsets[1] = 77;
    s.CurStep = 40;
    TAnClOptsRec opts;
    opts.SetSteps(64);
    opts.SetShift(0, 9);
    opts.SetShift(1, -2);
    opts.SetShift(2, 32);
    opts.SetMethod(4);
    opts.SetCycleType(1);
    s.LoadFrom(opts);
    EXPECT_EQ(s.Steps, 64);
    EXPECT_EQ(s.CurStep, 1);
    EXPECT_EQ(s.Shifts[0], 9);
    EXPECT_EQ(s.Shifts[1], -2);
    EXPECT_EQ(s.Shifts[2], 32);
    EXPECT_EQ(s.Offsets[0] | s.Offsets[1] | s.Offsets[2], 0);
    EXPECT_EQ(s.Method, 4);
    EXPECT_EQ(s.CycleType, 1);
}

// A record counts only at exactly its size; otherwise the defaults apply, with version 0.
TEST(ProductKey, GalOptsAcceptedOnlyAtExactSize) {
    // Only 80 bytes, the record's size, is accepted. At 79, 81 or empty, the defaults apply with
    // version 0 and quality 6 instead of the stored 2.
    for (int size : {79, 80, 81, 0}) {
        SCOPED_TRACE(size);
        TempStore t;
        QByteArray bytes(size, '\0');
        if (size >= 80) {
            TGalOptsRec stored = TGalOptsRec::Defaults();
            stored.SetVersion(440);
            stored.SetQuality(2);
            bytes.replace(0, 80, stored.ToBytes());
        }
        ASSERT_TRUE(t.store.SetBinary(kProductKey, "GalOpts", bytes));
        const ProductKeyValues v = ReadProductKey(t.store);
        const TGalOptsRec r = TGalOptsRec::FromProductKey(v.galOpts, 440);
        EXPECT_EQ(v.galOpts.has_value(), size == 80);
        EXPECT_EQ(r.Version(), size == 80 ? 440 : 0);
        EXPECT_EQ(r.Quality(), size == 80 ? 2 : 6);
    }
}

TEST(ProductKey, AutoAlbumPrefersAnExistingUserValue) {
    struct Case {
        const char* name;
        bool machineSet, machineExists, userSet, userExists;
        const char* want;
    };
    // The user value wins when its file exists. Otherwise the machine value is used if its file
    // exists, and with neither file present the result is empty.
    const Case cases[] = {
        {"both exist", true, true, true, true, "user.tvb"},
        {"user missing", true, true, true, false, "machine.tvb"},
        {"machine missing", true, false, true, true, "user.tvb"},
        {"only machine", true, true, false, false, "machine.tvb"},
        {"neither exists", true, false, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore t;
        const QString machinePath = t.dir.filePath("machine.tvb");
        const QString userPath = t.dir.filePath("user.tvb");
        if (c.machineExists) t.MakeFile("machine.tvb");
        if (c.userExists) t.MakeFile("user.tvb");
        // The machine value goes through the separate writer, since the main store only reads the
        // machine file.
        if (c.machineSet) ASSERT_TRUE(t.machine.SetString(kProductKey, "AutoAlbum", machinePath));
        if (c.userSet) ASSERT_TRUE(t.store.SetString(kProductKey, "AutoAlbum", userPath));
        else ASSERT_TRUE(t.store.CreateKey(kProductKey));
        const ProductKeyValues v = ReadProductKey(t.store);
        EXPECT_EQ(QFileInfo(v.autoAlbum).fileName(), QString(c.want));
    }
}

TEST(ProductKey, TextAndPathValues) {
    TempStore t;
    const QString pattern = t.MakeFile("bkg.jpg");
    const QString videos = t.MakeDir("videos");
    ASSERT_TRUE(t.store.SetString(kProductKey, "DefBkgFl", pattern));
    // A path kept for a folder must name a folder. A file there is dropped and reads back empty,
    // while the pattern path may name a file.
    ASSERT_TRUE(t.store.SetString(kProductKey, "VidDir", pattern));  // a file, not a folder
    // One trailing NUL is cut from the font name.
    ASSERT_TRUE(t.store.SetString(kProductKey, "DefFont", QStringLiteral("Liberation Serif") + QChar(0)));
    ProductKeyValues v = ReadProductKey(t.store);
    EXPECT_EQ(v.defBkgFl, pattern);
    EXPECT_EQ(v.vidDir, QString());
    EXPECT_EQ(v.defFont, "Liberation Serif");

    ASSERT_TRUE(t.store.SetString(kProductKey, "VidDir", videos));
    ASSERT_TRUE(t.store.SetString(kProductKey, "DefFont", "Serif"));  // no terminator: nothing cut
    v = ReadProductKey(t.store);
    EXPECT_EQ(v.vidDir, videos);
    EXPECT_EQ(v.defFont, "Serif");
}

// The core's reading of the product key, with the fallbacks for what is not stored.
TEST(LoadRegistry, FallbacksThenStoredValues) {
    // The first core sees an empty store and shows the fallbacks. The second reads the values
    // written to t.config in between.
    TestCore t;
    const TAppCore& plain = t.Make();
    EXPECT_EQ(plain.DefFont, "Arial");
    EXPECT_EQ(plain.VidDir, plain.CommonDir + "Video");
    EXPECT_EQ(plain.HlpFile, t.folders.programDir + "TavroSS.chm");
    EXPECT_EQ(plain.ColorPeriod, 100);
    EXPECT_EQ(plain.ColorState.Steps, 256);
    EXPECT_EQ(plain.ColorState.CurStep, 1);
    EXPECT_EQ(Hex(plain.GalOpts), Hex(TGalOptsRec::Defaults()));
    EXPECT_EQ(Hex(plain.DefAppr), Hex(TDefApprRec::Defaults()));
    EXPECT_FLOAT_EQ(plain.FrameScale, 0.11f);

    TAnClOptsRec colours = TAnClOptsRec::Defaults();
    colours.SetShiftRate(1);
    colours.SetShift(0, 17);
    ASSERT_TRUE(t.config.SetBinary(kProductKey, "AnClOpts", colours.ToBytes()));
    ASSERT_TRUE(t.config.SetString(kProductKey, "DefFont", "Serif"));
    const QString videos = t.dir.filePath("videos");
    ASSERT_TRUE(QDir().mkpath(videos));
    ASSERT_TRUE(t.config.SetString(kProductKey, "VidDir", videos));
    const TAppCore& stored = t.Make();
    // Shift rate 1 gives a 290 ms period, as in the ColourAnimation cases.
    EXPECT_EQ(stored.ColorPeriod, 290);
    EXPECT_EQ(stored.ColorState.Shifts[0], 17);
    EXPECT_EQ(Hex(stored.AnClOpts), Hex(colours));
    EXPECT_EQ(stored.DefFont, "Serif");
    EXPECT_EQ(stored.VidDir, videos);
}

}  // namespace
