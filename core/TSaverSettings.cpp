/*
 * Reads, applies and writes the screensaver's own configuration key. ReadSaverKey takes
 * local-machine values first, then lets current-user values override them, and moves any album
 * handed over by another program. The constructor builds the core, seeds the defaults and calls
 * Load. Load lays the read values over the core and the members, opens the album and fills every
 * missing record from the album's own options. Save writes everything back in one batch, and
 * ApplyToAlbum copies the settings into the open album's option block.
 */
#include "core/TSaverSettings.h"

#include "core/TAlbum.h"
#include "core/album_text.h"
#include "widgets/ObLook.h"
#include "imglib/TImgCtx.h"
#include "platform/config_store.h"

using OrbImgUt::TImgCtx;
using platform::Hive;

namespace {

// One-byte values for "SSCfgReset". Save writes kResetOff and a hand-over writes kResetOn;
// ReadSaverKey counts any nonzero first byte as set.
const QByteArray kResetOn(1, '\1');
const QByteArray kResetOff(1, '\0');

// Another program names an album in "TavrKFil"; it becomes "TavrFile" for the next start,
// with the reset flag so that the new album's own settings apply then.
// A hand-over that cannot be recorded stays whole for the next start to try again.
void TakeHandedOverAlbum(platform::ConfigStore& store, const KeyReader& key) {
    // With no hand-over value the store is left untouched.
    if (!store.Query(Hive::CurrentUser, kSaverKey, "TavrKFil")) return;
    const QString album = key.ExistingPath(Hive::CurrentUser, "TavrKFil", TImgCtx::FileFound);
    platform::ConfigBatch handOver;
    // When the named album does not exist, only the hand-over value is deleted: TavrFile and the
    // reset flag stay as they were.
    if (!album.isEmpty()) {
        handOver.SetString(kSaverKey, "TavrFile", album);
        handOver.SetBinary(kSaverKey, "SSCfgReset", kResetOn);
    }
    handOver.DeleteValue(kSaverKey, "TavrKFil");
    store.Commit(handOver);
}

}  // namespace

SaverKeyValues ReadSaverKey(platform::ConfigStore& store) {
    const KeyReader key(store, kSaverKey);
    SaverKeyValues v;
    // These local-machine paths are the base; the current user's values replace them below only
    // when they exist.
    v.albumPath = key.ExistingPath(Hive::LocalMachine, "TavrFile", TImgCtx::FileFound);
    v.helpPath = key.ExistingPath(Hive::LocalMachine, "HlpFile", TImgCtx::FileFound);
    // The key is not made here: a start only reads, and values it does not find are absent.

    const auto reset = key.Record<platform::ByteRecord<1>>(Hive::CurrentUser, "SSCfgReset");
    // Reset counts only when the record is present at its exact size and its byte is nonzero.
    v.reset = reset && reset->U8(0) != 0;
    const QString album = key.ExistingPath(Hive::CurrentUser, "TavrFile", TImgCtx::FileFound);
    if (!album.isEmpty()) v.albumPath = album;
    // The hand-over runs after TavrFile was read, so this start still shows the previous album and
    // the handed-over one appears at the next start.
    TakeHandedOverAlbum(store, key);
    v.galOpts = key.Record<TGalOptsRec>(Hive::CurrentUser, "GalOpts");
    v.anClOpts = key.Record<TAnClOptsRec>(Hive::CurrentUser, "AnClOpts");
    // Under reset these four stay empty or absent, so Load takes them from the album instead.
    if (!v.reset) {
        v.bkgPattern = key.ExistingPath(Hive::CurrentUser, "BkgPFile", TImgCtx::FileFound);
        v.cfg = key.Record<TTavSSCfgRec>(Hive::CurrentUser, "TavSSCfg");
        v.avCfg = key.Record<TTavAVCfgRec>(Hive::CurrentUser, "TavAVCfg");
        v.playDir = key.ExistingPath(Hive::CurrentUser, "AudPlayDir", TImgCtx::DirFound);
    }
    const QString help = key.ExistingPath(Hive::CurrentUser, "HlpFile", TImgCtx::FileFound);
    if (!help.isEmpty()) v.helpPath = help;
    return v;
}

// Core is declared before Cfg, so it is built first and Core->VerNo is ready for Cfg's defaults.
TSaverSettings::TSaverSettings(QWidget* owner, TCoreEnv env)
    : Core(std::make_unique<TAppCore>(owner, QStringLiteral("TavroSS"), std::move(env))),
      Cfg(TTavSSCfgRec::Defaults(Core->VerNo)),
      AVCfg(TTavAVCfgRec::Defaults()) {
    Load();
}

TSaverSettings::~TSaverSettings() = default;

void TSaverSettings::Load() {
    const SaverKeyValues v = ReadSaverKey(Core->Config());
    // Empty or absent values leave the members at what the constructor or an earlier Load gave
    // them.
    if (!v.albumPath.isEmpty()) AlbumPath = v.albumPath;
    if (!v.bkgPattern.isEmpty()) BkgPatternFile = v.bkgPattern;
    if (v.cfg) Cfg = *v.cfg;
    if (v.avCfg) AVCfg = *v.avCfg;
    if (!v.playDir.isEmpty()) PlayDir = v.playDir;

    if (v.galOpts) {
        Core->GalOpts = *v.galOpts;
        Core->GalOpts.Validate();
    }
    if (v.anClOpts) {
        Core->AnClOpts = *v.anClOpts;
        Core->ColorState.LoadFrom(Core->AnClOpts);
    }
    Core->HlpFile = v.helpPath.isEmpty() ? QStringLiteral("TavroSS.chm") : v.helpPath;
    // With no album path in the key, the product key's automatic album is tried.
    if (AlbumPath.isEmpty()) AlbumPath = Core->AutoAlbum;

    Album.reset();
    if (!AlbumPath.isEmpty()) {
        auto album = std::make_unique<TAlbum>(Core.get(), 0);
        if (album->Open(AlbumPath)) Album = std::move(album);
    }
    // An album that fails to open is dropped for a reset empty one, so Album is never null after
    // Load.
    if (!Album) {
        Album = std::make_unique<TAlbum>(Core.get(), 0);
        Album->Reset();
    }
    const TAlbumOpts& opts = Album->Opts;
    Core->AlbumOpts = opts;

    // Without a stored TavSSCfg (absent, wrong size or reset), the slide-show settings and pattern
    // come from the album's options, with the own background switched off.
    if (!v.cfg) {
        BkgPatternFile = Album->LocalPath(Album->BkgPattern);
        Cfg.SetShowType(opts.ShowType());
        Cfg.SetSequence(opts.Sequence());
        Cfg.SetShowSecs(opts.ShowSecs());
        Cfg.SetShowTitles(opts.ShowTitles());
        Cfg.SetAnimImage(opts.AnimPhotos());
        Cfg.SetAnimBkg(opts.AnimBkg());
        Cfg.SetBkgColor(opts.BkgColor());
        Cfg.SetColorSecs(opts.ColorSecs());
        Cfg.SetOwnBkg(false);
    }
    // The colour period is kept in 1..360 seconds; for example 0 or 400 becomes 16.
    if (Cfg.ColorSecs() < 1 || Cfg.ColorSecs() > 360) Cfg.SetColorSecs(16);
    if (!v.avCfg) AVCfg = Album->AV;
    // The album's play directory is tried first, then its audio directory; the first that exists
    // as a directory is taken.
    if (PlayDir.isEmpty()) {
        for (const QByteArray* dir : {&Album->PlayDir, &Album->AudioDir}) {
            const QString path = Album->LocalPath(*dir);
            if (!path.isEmpty() && TImgCtx::DirFound(path)) {
                PlayDir = path;
                break;
            }
        }
    }
    ObSetLook(opts.LookLetter(), Core->TvrOpts.SizeClass(), opts.ButtonImage(), opts.DialogFrame(),
              ColorFromRef(opts.LookColor(0)), ColorFromRef(opts.LookColor(1)),
              ColorFromRef(opts.LookColor(2)));
    // The core gets the album's AV block, not AVCfg.
    Core->AlbumAV = Album->AV;
}

bool TSaverSettings::Save() {
    // Version and cleared reserved bytes are set before Cfg is turned into bytes below.
    Cfg.SetVersion(Core->VerNo);
    Cfg.ClearReserved();
    platform::ConfigBatch batch;
    batch.CreateKey(kSaverKey);
    batch.SetString(kSaverKey, "TavrFile", AlbumPath);
    // Saving drops any pending hand-over and clears the reset flag, so the next start reads the
    // records just written.
    batch.DeleteValue(kSaverKey, "TavrKFil");
    batch.SetBinary(kSaverKey, "SSCfgReset", kResetOff);
    batch.SetString(kSaverKey, "BkgPFile", BkgPatternFile);
    batch.SetBinary(kSaverKey, "TavSSCfg", Cfg.ToBytes());
    batch.SetBinary(kSaverKey, "TavAVCfg", AVCfg.ToBytes());
    batch.SetString(kSaverKey, "AudPlayDir", PlayDir);
    // The image library's options that no run has stored yet (its defaults on a first Save) go
    // along in the same rewrite.
    Core->ImgCtx->AddPendingOpts(batch);
    // On a failed commit PendingOptsSaved is not called, so the library's options stay pending for
    // the next Save.
    if (!Core->Config().Commit(batch)) return false;
    Core->ImgCtx->PendingOptsSaved();
    return true;
}

void TSaverSettings::ApplyToAlbum() {
    if (!Album) return;
    TAlbumOpts& opts = Album->Opts;
    opts.SetShowType(Cfg.ShowType());
    opts.SetSequence(Cfg.Sequence());
    opts.SetShowSecs(Cfg.ShowSecs());
    opts.SetShowTitles(Cfg.ShowTitles());
    opts.SetAnimPhotos(Cfg.AnimImage());
    opts.SetAnimBkg(Cfg.AnimBkg());
    opts.SetColorSecs(int16_t(Cfg.ColorSecs()));
    // Seconds to milliseconds: 16 becomes 16000.
    Album->ColorMs = Cfg.ColorSecs() * 1000;
    // Background colour and pattern override the album's only when the settings ask for their own
    // background.
    if (Cfg.OwnBkg()) {
        opts.SetBkgColor(Cfg.BkgColor());
        Album->SetBkgPattern(AlbumPathBytes(BkgPatternFile));
    }
    Album->AV = AVCfg;
    Album->PlayDir = AlbumPathBytes(PlayDir);
}
