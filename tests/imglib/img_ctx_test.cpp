/*
 * Checks TImgCtx: its table from file extension to image type, its file-dialog filter strings, and
 * how it loads and saves its settings. The settings are image options, colour options, folders, a
 * prefix and a colour profile, kept in a platform::ConfigStore inside a temporary folder. The
 * ImgCtxStore fixture gives each test its own store and pictures folder. Make builds a context,
 * which reads the store as it is constructed, so values must be written to the store before Make.
 * Stored reads a binary value back from the current-user hive under kPath, which is how SaveOpts's
 * output is checked.
 */
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#include "imglib/TImgCtx.h"
#include "platform/config_store.h"

using OrbImgUt::ImgType;
using OrbImgUt::TImgCtx;
using OrbImgUt::TImgOptsRec;
using platform::Hive;

namespace {

// kKey is what a context is given, and kPath is where its values are found in the store.
const QString kKey = "Orbanel\\Tavro";
const QString kPath = "software\\Orbanel\\Tavro";

class ImgCtxStore : public ::testing::Test {
protected:
    // The store is built from dir.path() in the initializer list, which works only because dir is
    // declared before store.
    ImgCtxStore() : store(platform::ConfigPaths::InFolder(dir.path())) {
        QDir(dir.path()).mkpath("pictures");
        QDir(dir.path()).mkpath("scripts");
        pictures = dir.path() + "/pictures";
    }
    std::unique_ptr<TImgCtx> Make(const QString& key = kKey) {
        return std::make_unique<TImgCtx>(store, key, pictures);
    }
    // Asks the store for exactly size bytes of the named value.
    std::optional<QByteArray> Stored(const char* name, int size) const {
        return store.QueryBinary(Hive::CurrentUser, kPath, name, size);
    }
    // Builds a record from the defaults, writes the six extension bytes at offsets 1 to 6, sets
    // the version byte and turns the preview off. Loading can then be tested against a known
    // record.
    static QByteArray OptsWith(uint8_t version, const char ext[6]) {
        TImgOptsRec r;
        r.SetDefaults();
        for (int i = 0; i < 6; ++i) r.SetChar(size_t(1 + i), ext[i]);
        r.SetU8(TImgOptsRec::kVersion, version);
        r.SetU8(TImgOptsRec::kShowPreview, 0);
        return r.ToBytes();
    }

    QTemporaryDir dir;
    platform::ConfigStore store;
    QString pictures;
};

// TypeOf ignores case and looks only at the text after the last dot of the last path component. A
// dot before a slash or backslash, a trailing dot, extra letters or a video extension gives no
// type; "tar.jpg" counts as JPEG.
TEST(ImgCtxTables, TypeByExtension) {
    QTemporaryDir dir;
    platform::ConfigStore store(platform::ConfigPaths::InFolder(dir.path()));
    const TImgCtx ctx(store, kKey, QString());
    const struct {
        const char* path;
        std::optional<ImgType> type;
    } cases[] = {
        {"/p/a.jpg", ImgType::Jpeg},   {"/p/A.JPG", ImgType::Jpeg},  {"/p/photo.Jpeg", ImgType::Jpeg},
        {"/p/x.tif", ImgType::Tiff},   {"/p/x.TIFF", ImgType::Tiff}, {"/p/x.bmp", ImgType::Bmp},
        {"/p/x.png", ImgType::Png},    {"/p/x.ppm", ImgType::Ppm},   {"/p/x.tga", ImgType::Tga},
        {"/p/x.j2k", ImgType::Jp2},    {"/p/x.jp2", ImgType::Jp2},   {"/p/x.jpc", ImgType::Jpc},
        {"/p/x.ras", ImgType::Ras},    {"/p/x.psd", ImgType::Psd},   {"/p/x.DNG", ImgType::Dng},
        {"/p/archive.tar.jpg", ImgType::Jpeg},
        {"/p/noext", std::nullopt},    {"a.b/c", std::nullopt},      {"a.b\\c", std::nullopt},
        {"/p/clip.avi", std::nullopt}, {"/p/x.jpg.", std::nullopt},  {"/p/x.jpgx", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ctx.TypeOf(c.path), c.type) << c.path;
}

// AllFilterPat is the image pattern and the video pattern joined by one semicolon, which is why
// ".dng" is followed by ".avi".
TEST(ImgCtxTables, FilterStrings) {
    QTemporaryDir dir;
    platform::ConfigStore store(platform::ConfigPaths::InFolder(dir.path()));
    const TImgCtx ctx(store, kKey, QString());
    EXPECT_EQ(ctx.ImgFilterDesc,
              "Image Files (.jpg,.jpeg,.tif,.tiff,.bmp,.png,.ppm,.tga,.j2k,.jp2,.jpc,.ras,.psd,.dng)");
    EXPECT_EQ(ctx.ImgFilterPat,
              "*.jpg;*.jpeg;*.tif;*.tiff;*.bmp;*.png;*.ppm;*.tga;*.j2k;*.jp2;*.jpc;*.ras;*.psd;*.dng");
    EXPECT_EQ(ctx.VidFilterDesc,
              "Video Files (.avi,.wmv,.asf,.qt,.mov,.mpg,.mpeg,.mp2,.mp4,.mts,.m2ts,.flv,.3gp,.3g2,.m1v,.vob,"
              ".ogv,.ogg,.webm,.mkv,.m4v,.ts)");
    EXPECT_EQ(ctx.VidFilterPat,
              "*.avi;*.wmv;*.asf;*.qt;*.mov;*.mpg;*.mpeg;*.mp2;*.mp4;*.mts;*.m2ts;*.flv;*.3gp;*.3g2;*.m1v;*.vob;"
              "*.ogv;*.ogg;*.webm;*.mkv;*.m4v;*.ts");
    EXPECT_EQ(ctx.AllFilterDesc, "Image and Video Files");
    EXPECT_EQ(ctx.AllFilterPat, ctx.ImgFilterPat + ";" + ctx.VidFilterPat);
    EXPECT_TRUE(ctx.AllFilterPat.contains("*.dng;*.avi"));
}

// The defaults of a first run are only in memory until SaveOpts: a context that goes writes
// nothing.
TEST_F(ImgCtxStore, FirstRunDefaultsWhichSaveOptsWritesOnce) {
    {
        // On an empty store the image options start dirty, with the default extension and prefix,
        // and SaveDir is set to the pictures folder.
        auto ctx = Make();
        EXPECT_TRUE(ctx->ImgOptsDirty);
        EXPECT_FALSE(ctx->ColOptsDirty);
        EXPECT_EQ(ctx->SaveExt, "jpg");
        EXPECT_EQ(ctx->SavePrfx, "Sav");
        EXPECT_EQ(ctx->SaveDir, pictures);
        EXPECT_TRUE(ctx->ScrptDir.isEmpty());
        EXPECT_EQ(ctx->ColOpts.I32(0), 1);
        EXPECT_FALSE(ctx->SkipMeta || ctx->KeepExif || ctx->KeepXmp || ctx->KeepComment || ctx->KeepImgRes);
    }
    // The user file never appearing shows that destroying a dirty context writes nothing.
    EXPECT_FALSE(QFileInfo::exists(store.Paths().userFile));
    {
        auto ctx = Make();
        EXPECT_TRUE(ctx->ImgOptsDirty);
        ASSERT_TRUE(ctx->SaveOpts());
        EXPECT_FALSE(ctx->ImgOptsDirty);
    }
    // Compared as hex so that a mismatch prints readable bytes.
    const auto opts = Stored("ImgOpts", 36);
    ASSERT_TRUE(opts);
    const QByteArray expected = QByteArray::fromHex(
        "00" "6a7067000000" "24" "5c000000" "01" "000000" "b2800000" "01000000" "01" "01" "0000" "01" "00" "4800"
        "00" "000000");
    EXPECT_EQ(opts->toHex(), expected.toHex());
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kPath, "SaveDir"), pictures);
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kPath, "SavePrfx"), QString("Sav"));
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kPath, "ScrptDir"), QString(""));
    // Nothing set the colour options dirty, so they stay unwritten.
    EXPECT_FALSE(Stored("ColOpts", 60));
    EXPECT_FALSE(store.Query(Hive::CurrentUser, kPath, "SelProf"));

    // A third context reads the record just written, so its options load clean.
    auto again = Make();
    EXPECT_FALSE(again->ImgOptsDirty);
    // With nothing dirty the store is left alone.
    QFile::remove(store.Paths().userFile);
    EXPECT_TRUE(again->SaveOpts());
    EXPECT_FALSE(QFileInfo::exists(store.Paths().userFile));
}

// Any stored record whose size is not 36 bytes is replaced by the defaults and marked dirty.
// SaveDir is set to an existing folder so that only the bad size can make the options dirty.
TEST_F(ImgCtxStore, ImgOptsOfWrongSizeAreDefaultedAndRewritten) {
    for (int size : {0, 35, 37}) {
        SCOPED_TRACE(size);
        QByteArray odd(size, '\x55');
        ASSERT_TRUE(store.SetBinary(kPath, "ImgOpts", odd));
        ASSERT_TRUE(store.SetString(kPath, "SaveDir", pictures));
        {
            auto ctx = Make();
            EXPECT_TRUE(ctx->ImgOptsDirty);
            EXPECT_EQ(ctx->SaveExt, "jpg");
            EXPECT_EQ(ctx->ImgOpts.I32(TImgOptsRec::kJpegQuality), 92);
            ASSERT_TRUE(ctx->SaveOpts());
        }
        const auto opts = Stored("ImgOpts", 36);
        ASSERT_TRUE(opts);
        // After the rewrite, byte 7 holds 36, whatever the bad record held there.
        EXPECT_EQ(uint8_t(opts->at(7)), 36);
    }
}

// A version 34 record keeps only "tiff" of the six extension bytes. It still loads clean, so the
// stored bytes stay exactly as written, while a version 35 record keeps all of "tiffxy".
TEST_F(ImgCtxStore, OldRecordLosesStrayExtensionBytesAndIsNotRewritten) {
    const QByteArray stored = OptsWith(34, "tiffxy");
    ASSERT_TRUE(store.SetBinary(kPath, "ImgOpts", stored));
    ASSERT_TRUE(store.SetString(kPath, "SaveDir", pictures));
    {
        auto ctx = Make();
        EXPECT_EQ(ctx->SaveExt, "tiff");
        EXPECT_FALSE(ctx->ImgOptsDirty);
        EXPECT_FALSE(ctx->ImgOpts.ShowPreview());
    }
    EXPECT_EQ(Stored("ImgOpts", 36), stored);

    ASSERT_TRUE(store.SetBinary(kPath, "ImgOpts", OptsWith(35, "tiffxy")));
    EXPECT_EQ(Make()->SaveExt, "tiffxy");
}

// A SaveDir that no longer exists falls back to the pictures folder, and that makes the image
// options dirty. A missing script folder or profile becomes empty, while the prefix is kept.
TEST_F(ImgCtxStore, MissingFoldersAndProfile) {
    const QString gone = dir.path() + "/gone";
    ASSERT_TRUE(store.SetBinary(kPath, "ImgOpts", OptsWith(36, "png\0\0\0")));
    ASSERT_TRUE(store.SetString(kPath, "SaveDir", gone));
    ASSERT_TRUE(store.SetString(kPath, "SavePrfx", "Img"));
    ASSERT_TRUE(store.SetString(kPath, "ScrptDir", gone));
    ASSERT_TRUE(store.SetString(kPath, "SelProf", gone + "/srgb.icc"));
    {
        auto ctx = Make();
        EXPECT_EQ(ctx->SaveDir, pictures);  // replaced by the pictures folder...
        EXPECT_TRUE(ctx->ImgOptsDirty);     // ...so all four image values are written again by SaveOpts
        EXPECT_EQ(ctx->SavePrfx, "Img");
        EXPECT_TRUE(ctx->ScrptDir.isEmpty());
        EXPECT_TRUE(ctx->SelProf.isEmpty());
        EXPECT_EQ(ctx->SaveExt, "png");
        ASSERT_TRUE(ctx->SaveOpts());
    }
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kPath, "SaveDir"), pictures);
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kPath, "ScrptDir"), QString(""));
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kPath, "SavePrfx"), QString("Img"));

    // Without a pictures folder the save folder stays empty.
    ASSERT_TRUE(store.SetString(kPath, "SaveDir", gone));
    // This context's pictures folder does not exist, so it has nothing to fall back on.
    TImgCtx bare(store, kKey, dir.path() + "/no-pictures");
    EXPECT_TRUE(bare.SaveDir.isEmpty());
}

// When every stored folder and the profile exist, they are kept as stored and nothing is marked
// dirty.
TEST_F(ImgCtxStore, ExistingFoldersAndProfileAreKept) {
    QFile prof(dir.path() + "/srgb.icc");
    ASSERT_TRUE(prof.open(QIODevice::WriteOnly));
    prof.close();
    ASSERT_TRUE(store.SetBinary(kPath, "ImgOpts", OptsWith(36, "jpg\0\0\0")));
    ASSERT_TRUE(store.SetString(kPath, "SaveDir", dir.path()));
    ASSERT_TRUE(store.SetString(kPath, "ScrptDir", dir.path() + "/scripts"));
    ASSERT_TRUE(store.SetString(kPath, "SelProf", prof.fileName()));
    auto ctx = Make();
    EXPECT_EQ(ctx->SaveDir, dir.path());
    EXPECT_EQ(ctx->ScrptDir, dir.path() + "/scripts");
    EXPECT_EQ(ctx->SelProf, prof.fileName());
    EXPECT_FALSE(ctx->ImgOptsDirty);
}

// A 60-byte ColOpts value is taken as it is. I32(0) reads 7 from byte 0 followed by zeros. Setting
// ColOptsDirty writes it back, with only byte 8 changed.
TEST_F(ImgCtxStore, ColourOptionsExactSizeAndSelProfOnlyWhenSet) {
    QByteArray col(60, '\0');
    col[0] = 7;
    col[59] = '\x42';
    ASSERT_TRUE(store.SetBinary(kPath, "ColOpts", col));
    {
        auto ctx = Make();
        EXPECT_EQ(ctx->ColOpts.I32(0), 7);
        ctx->ColOpts.SetU8(8, 1);
        ctx->ColOptsDirty = true;
        ASSERT_TRUE(ctx->SaveOpts());
    }
    QByteArray expected = col;
    expected[8] = 1;
    EXPECT_EQ(Stored("ColOpts", 60), expected);  // the opaque bytes travel unchanged
    EXPECT_FALSE(store.Query(Hive::CurrentUser, kPath, "SelProf"));

    // A 61-byte value is refused and the colour options fall back to their default, whose first
    // integer is 1.
    ASSERT_TRUE(store.SetBinary(kPath, "ColOpts", QByteArray(61, '\x09')));
    EXPECT_EQ(Make()->ColOpts.I32(0), 1);
}

// An empty key switches to the library's own path, so the values land there and nothing is written
// under kPath.
TEST_F(ImgCtxStore, EmptyKeyUsesTheLibraryDefault) {
    {
        auto ctx = Make(QString());
        EXPECT_EQ(ctx->RegPath(), "software\\Orbanel\\Brindelo");
        ASSERT_TRUE(ctx->SaveOpts());
    }
    EXPECT_TRUE(store.QueryBinary(Hive::CurrentUser, "software\\Orbanel\\Brindelo", "ImgOpts", 36));
    EXPECT_FALSE(Stored("ImgOpts", 36));
}

TEST(ImgCtxFiles, FoundAndCopies) {
    QTemporaryDir dir;
    QFile f(dir.path() + "/Photo 1.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // FileFound accepts a file, a folder, or a pattern with * or ?. The "photo ?.JPG" line shows
    // that matching ignores case. An empty path is false.
    EXPECT_TRUE(TImgCtx::FileFound(f.fileName()));
    EXPECT_TRUE(TImgCtx::FileFound(dir.path()));
    EXPECT_TRUE(TImgCtx::FileFound(dir.path() + "/*.jpg"));
    EXPECT_TRUE(TImgCtx::FileFound(dir.path() + "/photo ?.JPG"));
    EXPECT_FALSE(TImgCtx::FileFound(dir.path() + "/*.png"));
    EXPECT_FALSE(TImgCtx::FileFound(dir.path() + "/missing.jpg"));
    EXPECT_FALSE(TImgCtx::FileFound(QString()));
    EXPECT_TRUE(TImgCtx::DirFound(dir.path()));
    EXPECT_FALSE(TImgCtx::DirFound(f.fileName()));
    EXPECT_FALSE(TImgCtx::DirFound(dir.path() + "/missing"));

    // The size passed to CopyStr counts the terminator, so "abc" fits in 4 chars but "abcd" does
    // not. On failure the buffer is left as an empty string.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(TImgCtx::CopyStr("abc", small, sizeof small));
    EXPECT_STREQ(small, "abc");
    EXPECT_FALSE(TImgCtx::CopyStr("abcd", small, sizeof small));
    EXPECT_STREQ(small, "");
    // CopyWStr keeps the same rule in char16_t units: two characters and a terminator fit in 3,
    // but three do not, and on failure the first unit is set to 0.
    char16_t wide[3];
    EXPECT_TRUE(TImgCtx::CopyWStr(u"ab", wide, 3));
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_FALSE(TImgCtx::CopyWStr(u"abc", wide, 3));
    EXPECT_EQ(wide[0], 0);
}

}  // namespace
