#include "core/TSaverSettings.h"

#include "platform/config_store.h"

using platform::Hive;

namespace {

const QByteArray kResetOn(1, '\1');
const QByteArray kResetOff(1, '\0');

// Another program names an album in "TavrKFil"; it becomes "TavrFile" for the next start,
// with the reset flag so that the new album's own settings apply then.
void TakeHandedOverAlbum(platform::ConfigStore& store, const PathTests& paths) {
    if (!store.Query(Hive::CurrentUser, kSaverKey, "TavrKFil")) return;
    const QString album =
        ReadExistingPath(store, Hive::CurrentUser, kSaverKey, "TavrKFil", paths.fileFound);
    const bool moved = album.isEmpty() || (store.SetString(kSaverKey, "TavrFile", album) &&
                                           store.SetBinary(kSaverKey, "SSCfgReset", kResetOn));
    // A hand-over that could not be recorded stays for the next start to try again.
    if (moved) store.DeleteValue(kSaverKey, "TavrKFil");
}

}  // namespace

SaverKeyValues ReadSaverKey(platform::ConfigStore& store, const PathTests& paths) {
    SaverKeyValues v;
    v.albumPath = ReadExistingPath(store, Hive::LocalMachine, kSaverKey, "TavrFile", paths.fileFound);
    v.helpPath = ReadExistingPath(store, Hive::LocalMachine, kSaverKey, "HlpFile", paths.fileFound);
    if (!store.CreateKey(kSaverKey)) return v;

    const std::optional<QByteArray> reset = store.QueryBinary(Hive::CurrentUser, kSaverKey, "SSCfgReset", 1);
    v.reset = reset && reset->at(0) != 0;
    const QString album = ReadExistingPath(store, Hive::CurrentUser, kSaverKey, "TavrFile", paths.fileFound);
    if (!album.isEmpty()) v.albumPath = album;
    TakeHandedOverAlbum(store, paths);
    v.galOpts = ReadRecord<TGalOptsRec>(store, Hive::CurrentUser, kSaverKey, "GalOpts");
    v.anClOpts = ReadRecord<TAnClOptsRec>(store, Hive::CurrentUser, kSaverKey, "AnClOpts");
    if (!v.reset) {
        v.bkgPattern = ReadExistingPath(store, Hive::CurrentUser, kSaverKey, "BkgPFile", paths.fileFound);
        v.cfg = ReadRecord<TTavSSCfgRec>(store, Hive::CurrentUser, kSaverKey, "TavSSCfg");
        v.avCfg = ReadRecord<TTavAVCfgRec>(store, Hive::CurrentUser, kSaverKey, "TavAVCfg");
        v.playDir = ReadExistingPath(store, Hive::CurrentUser, kSaverKey, "AudPlayDir", paths.dirFound);
    }
    const QString help = ReadExistingPath(store, Hive::CurrentUser, kSaverKey, "HlpFile", paths.fileFound);
    if (!help.isEmpty()) v.helpPath = help;
    return v;
}

TSaverSettings::TSaverSettings(QWidget* owner, TCoreEnv env)
    : Core(std::make_unique<TAppCore>(owner, QStringLiteral("TavroSS"), std::move(env))),
      Cfg(TTavSSCfgRec::Defaults(Core->VerNo)),
      AVCfg(TTavAVCfgRec::Defaults()) {
    Load();
}

TSaverSettings::~TSaverSettings() = default;

void TSaverSettings::Load() {
    const PathTests paths = ImgCtxPathTests(*Core->ImgCtx);
    const SaverKeyValues v = ReadSaverKey(Core->Config(), paths);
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
    Core->HlpFile = !v.helpPath.isEmpty() && paths.fileFound(v.helpPath) ? v.helpPath
                                                                          : QStringLiteral("TavroSS.chm");
    if (AlbumPath.isEmpty()) AlbumPath = Core->AutoAlbum;

    // ALBUM: open the album and take its settings (waits for TAlbum).

    if (!(Cfg.ColorSecs() >= 1 && Cfg.ColorSecs() <= 360)) Cfg.SetColorSecs(16);
}

bool TSaverSettings::Save() {
    Cfg.SetVersion(Core->VerNo);
    Cfg.ClearReserved();
    platform::ConfigStore& store = Core->Config();
    return store.CreateKey(kSaverKey) &&
           store.SetString(kSaverKey, "TavrFile", AlbumPath) &&
           store.DeleteValue(kSaverKey, "TavrKFil") &&
           store.SetBinary(kSaverKey, "SSCfgReset", kResetOff) &&
           store.SetString(kSaverKey, "BkgPFile", BkgPatternFile) &&
           store.SetBinary(kSaverKey, "TavSSCfg", Cfg.ToBytes()) &&
           store.SetBinary(kSaverKey, "TavAVCfg", AVCfg.ToBytes()) &&
           store.SetString(kSaverKey, "AudPlayDir", PlayDir);
}
