/*
 * Drives the image save dialog and the plain save-file dialog through scripted sessions, and
 * checks what they show, what they return and which option bytes they store. Each image test first
 * writes an options record into the fixture's store with StoreOpts, so the dialog built next
 * starts from it. RunModal then runs the script lambda against the open dialog while the second
 * lambda calls Execute, and the result and the in-out file name are checked afterwards. A
 * RecordingPrompt takes the overwrite question, records each call and answers with okAnswer.
 * Stored options are read back with StoredOpts and decoded into a TImgOptsRec.
 */
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "imglib/TSvFileDlg.h"
#include "imglib/TSvImgDlg.h"
#include "platform/prompt.h"
#include "tests/imglib/dialog_test_util.h"

using OrbImgUt::TImgOptsRec;
using OrbImgUt::TSvFileDlg;
using OrbImgUt::TSvImgDlg;
using dialogtest::RunModal;
using dialogtest::Touch;

namespace {

class SaveDialogs : public ::testing::Test, public dialogtest::CtxFixture {
protected:
    // Stores save options as an earlier run left them, and reads them into a fresh context.
    void StoreOpts(uint8_t format, const char* ext, int32_t quality, uint32_t tiff) {
        // Defaults come first, so every byte not set below has a known value; the carried-bytes
        // check in ChangedOptionsAreWrittenWhenTheDialogGoes compares against exactly these.
        TImgOptsRec r;
        r.SetDefaults();
        r.SetU8(TImgOptsRec::kSaveFormat, format);
        // The whole extension field is zeroed first, so no character of a default extension
        // survives past the end of a shorter one.
        for (size_t i = 0; i < TImgOptsRec::kSaveExtLen; ++i) r.SetChar(TImgOptsRec::kSaveExt + i, '\0');
        for (size_t i = 0; ext[i]; ++i) r.SetChar(TImgOptsRec::kSaveExt + i, ext[i]);
        r.SetU8(TImgOptsRec::kVersion, 36);
        r.SetI32(TImgOptsRec::kJpegQuality, quality);
        r.SetU32(TImgOptsRec::kTiffCompression, tiff);
        ASSERT_TRUE(store.SetBinary("software\\Orbanel\\Tavro", "ImgOpts", r.ToBytes()));
        // The context is replaced, so only dialogs made after this call see the record just
        // stored.
        ctx = Reopen();
    }
    // Returns what Execute returns; file goes in as the name shown at the start and, on success,
    // comes back as the full path (see NameFollowsTheFormatInForce).
    bool Save(TSvImgDlg& dlg, QString& file, const std::function<void()>& script, const QString& sourceExt = "jpg") {
        return RunModal(dlg, script, [&] { return dlg.Execute(file, "Save Image", Files(), 'i', sourceExt, "bmp"); });
    }

    platform::RecordingPrompt prompt;
};

// Format 0 must tick the use-original button and 1 the use-format button; the last case stores a
// TIFF code the list lacks, and the list must then show None.
TEST_F(SaveDialogs, ControlsStartFromTheOptions) {
    const struct {
        uint8_t format;
        const char* ext;
        int32_t quality;
        uint32_t tiff;
        const char* tiffName;
    } cases[] = {
        {1, "png", 80, 5, "LZW"},
        {0, "tif", 92, 32946, "Deflate"},
        {1, "jp2", 100, 32909, "PixarLog"},
        {0, "jpg", 7, 8, "None"},  // a code the list does not offer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        StoreOpts(c.format, c.ext, c.quality, c.tiff);
        TSvImgDlg dlg(nullptr, ctx.get(), &prompt);
        QString file = "photo.jpg";
        Save(dlg, file, [&] {
            EXPECT_EQ(dlg.UseOrigButton->isChecked(), c.format == 0);
            EXPECT_EQ(dlg.UseFormatButton->isChecked(), c.format == 1);
            EXPECT_EQ(dlg.FormatList->currentText(), c.ext);
            EXPECT_EQ(dlg.FormatList->count(), ctx->ImgExts.size());
            EXPECT_EQ(dlg.FormatList->itemText(0), "jpg");
            EXPECT_EQ(dlg.QualityBox->text(), QString::number(c.quality));
            EXPECT_EQ(dlg.TiffList->currentText(), c.tiffName);
            // The name box keeps the caller's name at the start, even when the stored format is
            // png.
            EXPECT_EQ(dlg.NameBox()->text(), "photo.jpg");
        });
    }
}

// Only the last extension is swapped, so holiday.1.jpg becomes holiday.1.png and not holiday.png.
TEST_F(SaveDialogs, NameFollowsTheFormatInForce) {
    StoreOpts(0, "png", 92, 32946);
    TSvImgDlg dlg(nullptr, ctx.get(), &prompt);
    QString file = "holiday.1.jpg";
    const bool ok = Save(dlg, file, [&] {
        dlg.UseFormatButton->click();
        EXPECT_EQ(dlg.NameBox()->text(), "holiday.1.png");
        dlg.FormatList->setCurrentIndex(dlg.FormatList->findText("tif"));
        // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so
        // the test emits it to reach the dialog's handler.
        emit dlg.FormatList->activated(dlg.FormatList->currentIndex());
        EXPECT_EQ(dlg.NameBox()->text(), "holiday.1.tif");
        dlg.UseOrigButton->click();
        EXPECT_EQ(dlg.NameBox()->text(), "holiday.1.jpg");
        dlg.UseFormatButton->click();
        dlg.NameBox()->setText("plain");  // typed without an extension: the one in force is added
        dlg.accept();
    });
    ASSERT_TRUE(ok);
    // The returned path is the folder passed to Execute joined to the typed name plus the
    // extension of the format in force.
    EXPECT_EQ(file, File("plain.tif"));
}

// The inner block destroys the dialog before the store is read, because the options are written
// when it goes.
TEST_F(SaveDialogs, ChangedOptionsAreWrittenWhenTheDialogGoes) {
    StoreOpts(0, "jpg", 92, 32946);
    const TImgOptsRec before = ctx->ImgOpts;
    {
        TSvImgDlg dlg(nullptr, ctx.get(), &prompt);
        QString file = "a.jpg";
        Save(dlg, file, [&] {
            dlg.UseFormatButton->click();
            dlg.FormatList->setCurrentIndex(dlg.FormatList->findText("tiff"));
            emit dlg.FormatList->activated(dlg.FormatList->currentIndex());
            dlg.QualityBox->setText("75");
            // setText does not emit textEdited, so it is emitted by hand, as typing would.
            emit dlg.QualityBox->textEdited("75");
            dlg.TiffList->setCurrentIndex(dlg.TiffList->findText("JPEG"));
            emit dlg.TiffList->activated(dlg.TiffList->currentIndex());
            dlg.accept();
        });
    }
    const std::optional<QByteArray> stored = StoredOpts();
    ASSERT_TRUE(stored);
    TImgOptsRec after;
    ASSERT_TRUE(after.Assign(*stored));
    EXPECT_EQ(after.U8(TImgOptsRec::kSaveFormat), 1);
    EXPECT_EQ(after.SaveExt(), "tiff");
    EXPECT_EQ(after.I32(TImgOptsRec::kJpegQuality), 75);
    // The JPEG entry of the TIFF list stores code 7.
    EXPECT_EQ(after.U32(TImgOptsRec::kTiffCompression), 7u);
    EXPECT_EQ(ctx->SaveExt, "tiff");
    // Everything else is carried as it was.
    for (size_t off = 0; off < TImgOptsRec::kSize; ++off) {
        // Offsets 0 to 6, 8 to 11 and 16 to 19 are the bytes this save may change; every other
        // byte up to kSize must equal the snapshot.
        const bool saveByte = off <= 6 || (off >= 8 && off <= 11) || (off >= 16 && off <= 19);
        if (!saveByte) EXPECT_EQ(after.U8(off), before.U8(off)) << "byte " << off;
    }
}

TEST_F(SaveDialogs, CancelKeepsTheExtensionAndUnchangedOptionsWriteNothing) {
    StoreOpts(0, "jpg", 92, 32946);
    // The value is deleted after the context has read it, so any later write shows as the value
    // coming back.
    store.DeleteValue("software\\Orbanel\\Tavro", "ImgOpts");
    {
        TSvImgDlg dlg(nullptr, ctx.get(), &prompt);
        QString file = "a.jpg";
        Save(dlg, file, [&] { dlg.accept(); });
    }
    EXPECT_FALSE(StoredOpts()) << "nothing changed, nothing written";
    {
        TSvImgDlg dlg(nullptr, ctx.get(), &prompt);
        QString file = "a.jpg";
        // The script ends without accepting, so Execute reports false and the file argument keeps
        // its name.
        EXPECT_FALSE(Save(dlg, file, [&] {
            dlg.UseFormatButton->click();
            dlg.FormatList->setCurrentIndex(dlg.FormatList->findText("png"));
            emit dlg.FormatList->activated(dlg.FormatList->currentIndex());
        }));
        EXPECT_EQ(file, "a.jpg");
    }
    const std::optional<QByteArray> stored = StoredOpts();
    ASSERT_TRUE(stored);
    TImgOptsRec after;
    ASSERT_TRUE(after.Assign(*stored));
    // Even after a cancel the use-format choice is written, while the extension stays jpg because
    // no file was chosen.
    EXPECT_EQ(after.U8(TImgOptsRec::kSaveFormat), 1) << "the format choice is kept";
    EXPECT_EQ(after.SaveExt(), "jpg") << "the extension only with a file";
    EXPECT_EQ(ctx->SaveExt, "jpg");
}

// Typed key by key: the box refuses what cannot become 1..100, and the quality is the last whole value.
TEST_F(SaveDialogs, QualityTakesOnlyOneToHundred) {
    // Worked cases: 1000 shows 100 because the fourth key is refused; 101 stops at 10; 0 and x are
    // refused outright and leave quality at 92; in 05 and -5 only the 5 is taken.
    const struct {
        const char* typed;
        const char* shown;
        int32_t quality;
    } cases[] = {
        {"1", "1", 1}, {"100", "100", 100}, {"1000", "100", 100}, {"101", "10", 10},
        {"0", "", 92}, {"05", "5", 5},      {"-5", "5", 5},       {"x", "", 92},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Every case starts from 92, the value the refused cases expect to find unchanged.
        ctx->ImgOpts.SetI32(TImgOptsRec::kJpegQuality, 92);
        TSvImgDlg dlg(nullptr, ctx.get(), &prompt);
        QString file = "a.jpg";
        Save(dlg, file, [&] {
            dlg.QualityBox->clear();
            for (const QChar ch : QString(c.typed)) {
                // Key code 0 with the character as text lets the box's input check see each
                // character as typed.
                QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(dlg.QualityBox, &key);
            }
            EXPECT_EQ(dlg.QualityBox->text(), c.shown);
        });
        // Quality is read after the dialog has ended, so it holds the last value the box accepted.
        EXPECT_EQ(dlg.Quality, c.quality);
    }
}

TEST_F(SaveDialogs, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    Touch(File("taken.jpg"));
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree);
        prompt.calls.clear();
        prompt.okAnswer = agree;
        TSvImgDlg dlg(nullptr, ctx.get(), &prompt);
        QString file = "taken.jpg";
        const bool ok = Save(dlg, file, [&] {
            dlg.accept();
            // A refusal keeps the dialog open, so accept has not ended it.
            EXPECT_EQ(dlg.isVisible(), !agree);
        });
        EXPECT_EQ(ok, agree);
        ASSERT_EQ(prompt.calls.size(), 1u);
        // Exactly one question per accept, worded with the bare file name.
        EXPECT_EQ(prompt.calls[0].text, "taken.jpg already exists.\nDo you want to replace it?");
    }
    prompt.calls.clear();
    TSvImgDlg dlg(nullptr, ctx.get(), &prompt);
    QString file = "free.jpg";
    EXPECT_TRUE(Save(dlg, file, [&] { dlg.accept(); }));
    EXPECT_TRUE(prompt.calls.empty());
}

// The caller's filter name and pattern become a case-insensitive filter, and the typed name gets
// tpl added; since list.tpl exists, the prompt is asked once and answered yes.
TEST_F(SaveDialogs, SaveFileUsesTheCallersFilterAndExtension) {
    Touch(File("list.tpl"));
    TSvFileDlg dlg(nullptr, ctx.get(), &prompt);
    prompt.okAnswer = true;
    QString file;
    const bool ok = RunModal(dlg, [&] {
        EXPECT_EQ(dlg.nameFilters(), QStringList{"Play Lists (*.[tT][pP][lL])"});
        dlg.NameBox()->setText("list");
        dlg.accept();
    }, [&] { return dlg.Execute(file, "Save Play List", Files(), "Play Lists", "*.tpl", "tpl"); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(file, File("list.tpl"));
    EXPECT_EQ(prompt.calls.size(), 1u) << "the extended name exists";
}

// An empty extension keeps the name, an empty name stays empty, a dot in a folder name is not an
// extension, and a leading dot counts as part of the name, so the extension is added.
TEST(SaveNames, ExtensionIsReplacedOrAdded) {
    const struct {
        const char* name;
        const char* ext;
        const char* want;
    } cases[] = {
        {"a.jpg", "png", "a.png"},   {"a", "png", "a.png"},         {"a.b.c", "tif", "a.b.tif"},
        {"dir.x/a", "png", "dir.x/a.png"}, {".hidden", "png", ".hidden.png"}, {"", "png", ""},
        {"a.jpg", "", "a.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(OrbImgUt::WithExtension(c.name, c.ext), c.want) << c.name;
}

}  // namespace
