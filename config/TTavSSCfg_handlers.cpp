// The configuration window's handlers: the option groups, background, play directory, album,
// the other dialogs, Save and Cancel.
#include "config/TTavSSCfg.h"
#include "config/one_save.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <algorithm>

#include "core/TAlbum.h"
#include "core/TSaverSettings.h"
#include "imglib/TDibImg.h"
#include "imglib/file_dialogs.h"
#include "platform/config_store.h"
#include "platform/prompt.h"
#include "widgets/ObDrop.h"
#include "widgets/ObEditNo.h"
#include "widgets/ObLook.h"
#include "widgets/ObOpt.h"

using OrbImgUt::TDibImg;

namespace {

const QString kHelpTopic = QStringLiteral("Sld600.htm");

// The field's number held to the width it is stored in; nothing for an empty or non-numeric field.
std::optional<int> FieldNumber(const ObEditNo& field, int lo, int hi) {
    bool ok = false;
    // The text is read as a 64-bit number so that values too large for an int still parse, then
    // clamped to [lo, hi]: "40000" held to INT16_MAX gives 32767, while "", "  " or "12a" give
    // nothing, and Save then keeps the stored value.
    const qlonglong v = field.text().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return int(std::clamp<qlonglong>(v, lo, hi));
}

// An empty path gives an empty folder rather than whatever QFileInfo would make of an empty name.
QString FolderOf(const QString& file) { return file.isEmpty() ? QString() : QFileInfo(file).absolutePath(); }

}  // namespace

void TTavSSCfg::SetShowType(int i) {
    // Exactly one option ends up checked: any index other than 1 or 2 (such as -1 or 5) falls back
    // to album pages.
    m_ctl.albumPages->setChecked(i != 1 && i != 2);
    m_ctl.individualPhotos->setChecked(i == 1);
    m_ctl.exploreGalleries->setChecked(i == 2);
}

void TTavSSCfg::SetPlayMode(int i) {
    // Any index but 1 means playing with the photos.
    m_ctl.playWithPhotos->setChecked(i != 1);
    m_ctl.playContinuously->setChecked(i == 1);
}

void TTavSSCfg::SetAudioSource(int i) {
    // As with the show type, any index other than 1 or 2 selects the album's own audio;
    // ChoosePlayDir passes 2.
    m_ctl.albumAudios->setChecked(i != 1 && i != 2);
    m_ctl.audioCd->setChecked(i == 1);
    m_ctl.playDirectory->setChecked(i == 2);
}

bool TTavSSCfg::Available(bool present, const QString& missing) {
    // Returning the flag lets a handler test and report a missing dialog in a single if.
    if (!present) Core->Prompts().Info(missing);
    return present;
}

bool TTavSSCfg::FileDialogsAvailable() {
    return Available(m_files != nullptr, QStringLiteral("The file dialogs are not available yet."));
}

void TTavSSCfg::RefocusAfterDialog() {
    // Every dialog handler calls this once the modal dialog returns, cancelled or not, so the
    // window comes back to the front with the focus.
    activateWindow();
    setFocus();
}

void TTavSSCfg::ShowGalOpts() {
    // Both the gallery dialog and the file dialogs it is handed must exist before anything is
    // touched.
    if (!Available(bool(m_dialogs.galleryOptions), QStringLiteral("The gallery options are not available yet.")) ||
        !FileDialogsAvailable())
        return;
    // The gallery options take the album's pattern from the preview.
    if (!Album->BkgImg && BkgImg) {
        // If the copy fails the album simply gets no pattern image for the dialog.
        auto copy = std::make_unique<TDibImg>();
        if (copy->CopyFrom(BkgImg.get())) Album->BkgImg = std::move(copy);
    }
    m_dialogs.galleryOptions(this, *Core, *Album, *m_files);
    RefocusAfterDialog();
    // Without an album there is no companion file: the changes live with the album in memory.
    if (Album->Modified && !Album->Path.isEmpty() && !Album->WriteCompanion()) {
        const QString file = Album->CompanionPath().isEmpty() ? Album->Path : Album->CompanionPath();
        Core->Prompts().Exclamation(
            QStringLiteral("The gallery options could not be saved to \"%1\".").arg(file));
    }
    // The album's pattern image is released once the dialog is done, so the album never keeps the
    // preview image between calls.
    Album->BkgImg.reset();
}

void TTavSSCfg::ShowAniColOpts() {
    if (!Available(bool(m_dialogs.colourOptions),
                   QStringLiteral("The colour animation options are not available yet.")))
        return;
    m_dialogs.colourOptions(this, *Core);
    RefocusAfterDialog();
}

void TTavSSCfg::ShowAbout() {
    if (!Available(bool(m_dialogs.about), QStringLiteral("The about box is not available yet."))) return;
    m_dialogs.about(this, *Core);
    RefocusAfterDialog();
}

void TTavSSCfg::SelectColor() {
    if (!Available(bool(m_dialogs.pickColor), QStringLiteral("The colour picker is not available yet."))) return;
    // The picker starts from the current background, converted out of its COLORREF form.
    const std::optional<QColor> chosen = m_dialogs.pickColor(this, ColorFromRef(BkgColor));
    RefocusAfterDialog();
    // A cancelled picker changes nothing: the pattern stays.
    if (!chosen) return;
    BkgColor = ColorToRef(*chosen);
    OwnBkg = true;
    // A chosen colour becomes the window's own background on its own: the pattern is cleared, so
    // the preview shows the plain colour.
    BkgPattern.clear();
    LoadPreview();
}

void TTavSSCfg::SelectPattern() {
    if (!FileDialogsAvailable()) return;
    OrbImgUt::OpenImageAsk ask;
    ask.title = QStringLiteral("Select Pattern Image");
    ask.kind = OrbImgUt::kImages;
    // With no pattern of the window's own, the album's pattern, resolved to a local path, is
    // offered instead; with neither, the dialog opens in the Patterns folder under the core's
    // common directory.
    const QString albumPattern = Album->LocalPath(Album->BkgPattern);
    if (!BkgPattern.isEmpty() || !albumPattern.isEmpty()) {
        ask.file = BkgPattern.isEmpty() ? albumPattern : BkgPattern;
        ask.folder = FolderOf(ask.file);
    } else {
        ask.folder = Core->CommonDir + QStringLiteral("Patterns");
    }
    const OrbImgUt::FileChoice choice = m_files->OpenImage(this, ask);
    RefocusAfterDialog();
    if (!choice.ok) return;
    // A new pattern keeps BkgColor as it is and marks the background as the window's own.
    BkgPattern = choice.file;
    OwnBkg = true;
    LoadPreview();
}

// Drops the window's own colour and pattern choices in favour of the album's.
void TTavSSCfg::RevertBackground() { TakeAlbumBackground(); }

void TTavSSCfg::ChoosePlayDir() {
    if (!FileDialogsAvailable()) return;
    const OrbImgUt::FolderChoice choice =
        m_files->SelectFolder(this, {PlayDir, QStringLiteral("Audio Play Directory"), true, SubDirs});
    RefocusAfterDialog();
    if (!choice.ok) return;
    PlayDir = choice.folder;
    SubDirs = choice.includeSubDirs;
    ShowPaths();
    // Choosing a directory also switches the audio source to the play directory.
    SetAudioSource(2);
}

void TTavSSCfg::SelectAlbum() {
    if (!FileDialogsAvailable()) return;
    OrbImgUt::OpenFileAsk ask;
    ask.file = AlbumPath;
    ask.title = QStringLiteral("Select Tavro Album");
    ask.folder = FolderOf(AlbumPath);
    ask.filterDesc = QStringLiteral("Tavro Albums [.tvb]");
    ask.filterPat = QStringLiteral("*.tvb");
    const OrbImgUt::FileChoice choice = m_files->OpenFile(this, ask);
    RefocusAfterDialog();
    // Choosing the album already shown changes nothing, so edits made on the window are kept.
    if (!choice.ok || choice.file == AlbumPath) return;

    AlbumPath = choice.file;
    // The old album is released before the new one is built; Album pointed into it and is set
    // again below.
    Settings->Album.reset();
    auto album = std::make_unique<TAlbum>(Core, 0);
    // The reader has already told the user why an album cannot be opened.
    if (!album->Open(AlbumPath)) {
        // A failed Open is replaced by a fresh, reset album, so Settings->Album and Album are
        // never left null.
        album = std::make_unique<TAlbum>(Core, 0);
        album->Reset();
    }
    Settings->Album = std::move(album);
    Album = Settings->Album.get();
    // The core gets copies of the new album's options and audio/video values.
    Core->AlbumOpts = Album->Opts;
    Core->AlbumAV = Album->AV;

    const TAlbumOpts& o = Album->Opts;
    ShowSlideValues(o.ShowType(), o.Sequence(), o.ShowSecs(), o.ShowTitles(), o.AnimPhotos(), o.AnimBkg(),
                    o.ColorSecs());
    ShowAVValues(Album->AV);
    // The play directory is replaced only when the album names one; otherwise the current choice
    // stays.
    if (const QString dir = AlbumPlayDir(); !dir.isEmpty()) PlayDir = dir;
    ShowPaths();
    TakeAlbumBackground();
}

void TTavSSCfg::Save() {
    // A second Save that starts while this one waits on the settings lock returns at once; the
    // guard restores the busy flag and the wait-painted state when the first Save ends.
    const OneSave once(m_saving, Core->Config());
    if (once.AlreadyUnderWay()) return;
    TSaverSettings& s = *Settings;
    const Controls& c = m_ctl;

    // Starting from a copy of the stored record keeps every field the window does not show.
    TTavSSCfgRec cfg = s.Cfg;
    // Gallery exploring wins over individual photos, which wins over album pages.
    cfg.SetShowType(c.exploreGalleries->isChecked() ? 2 : c.individualPhotos->isChecked() ? 1 : 0);
    if (c.sequence->currentIndex() >= 0) cfg.SetSequence(c.sequence->Key());
    // The show time is clamped to the int32 range and the colour time to the int16 range, each
    // matching the width it is stored in.
    cfg.SetShowSecs(FieldNumber(*c.showSecs, INT32_MIN, INT32_MAX).value_or(cfg.ShowSecs()));
    cfg.SetShowTitles(c.showTitles->isChecked());
    cfg.SetAnimImage(c.imageColors->isChecked());
    cfg.SetAnimBkg(c.backgroundColors->isChecked());
    cfg.SetColorSecs(FieldNumber(*c.colorSecs, INT16_MIN, INT16_MAX).value_or(cfg.ColorSecs()));
    // The background fields are written while the background is the window's own, or when it stops
    // being so; a background that never was its own leaves the stored colour and pattern
    // untouched.
    if (OwnBkg || OwnBkg != s.Cfg.OwnBkg()) {
        cfg.SetOwnBkg(OwnBkg);
        cfg.SetBkgColor(BkgColor);
        s.BkgPatternFile = BkgPattern;
    }
    // An own background is always written again; so is anything a failed write left behind.
    bool changed = !(cfg == s.Cfg) || OwnBkg || m_writePending;
    s.Cfg = cfg;

    TTavAVCfgRec av = s.AVCfg;
    av.SetPlayAudio(c.playAudio->isChecked());
    av.SetLoop(c.loop->isChecked());
    av.SetShowAudioPlayer(c.showAudioPlayer->isChecked());
    // Audio source codes: 'P' play directory, 'C' audio CD, 'F' the album's audio; timing 'C'
    // continuous, else 'P' with the photos.
    av.SetAudioSource(c.playDirectory->isChecked() ? 'P' : c.audioCd->isChecked() ? 'C' : 'F');
    av.SetAudioTiming(c.playContinuously->isChecked() ? 'C' : 'P');
    av.SetRandomSeq(c.randomSequence->isChecked());
    av.SetIncludeSubDirs(SubDirs);
    av.SetPlayVideos(c.playVideos->isChecked());
    av.SetShowVideoControls(c.showVideoControls->isChecked());
    changed = changed || !(av == s.AVCfg) || PlayDir != s.PlayDir;
    s.AVCfg = av;
    s.PlayDir = PlayDir;

    if (AlbumPath != s.AlbumPath) {
        s.AlbumPath = AlbumPath;
        changed = true;
    }
    // A failed write keeps m_writePending set, so the next Save writes again even if nothing on
    // the window changed.
    m_writePending = changed && !s.Save();
    if (m_writePending) {
        // The dialog stays open, so the user can try again or cancel.
        Core->Prompts().Exclamation(QStringLiteral("The settings could not be saved to \"%1\": %2")
                                        .arg(Core->Config().Paths().userFile, Core->Config().LastError()));
        return;
    }
    // The window ends with code 1 only after a successful write, or when there was nothing to
    // write.
    End(1);
}

// Nothing is written; the window's edits go with it.
void TTavSSCfg::Cancel() { End(2); }

void TTavSSCfg::ShowHelp() {
    try {
        // Any exception from opening help is swallowed.
        Core->ShowHelp(kHelpTopic);
    } catch (...) {
        // Help that cannot be opened leaves the dialog as it is.
    }
}

void TTavSSCfg::End(int code) {
    // The code is set before close() so that anything reacting to Closed can already read it.
    m_exitCode = code;
    close();
}

void TTavSSCfg::closeEvent(QCloseEvent* e) {
    // The close is always accepted; closed by its close box, the window keeps exit code 0.
    e->accept();
    emit Closed();
}
