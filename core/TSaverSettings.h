#pragma once
// What the screensaver itself stores under its own key: the album to show, the slide-show and
// audio/video settings, the background pattern and the play directory. Owns the process's core
// and the open album.
#include <QString>
#include <memory>
#include <optional>

#include "core/TAppCore.h"
#include "core/option_records.h"

class QWidget;
class TAlbum;

inline const QString kSaverKey = QStringLiteral("software\\Orbanel\\TavroSS");

// What the screensaver key holds, as one start reads it: paths only when they exist, records
// only at their exact size. Reading writes nothing, with one exception: an album handed over by
// another program ("TavrKFil") moves to "TavrFile" for the next start, which is why the store is
// not const.
struct SaverKeyValues {
    QString albumPath;  // "TavrFile": the current user's when it exists, else the local machine's
    QString helpPath;   // "HlpFile", likewise
    bool reset = false; // "SSCfgReset": the four values below were not read
    std::optional<TGalOptsRec> galOpts;
    std::optional<TAnClOptsRec> anClOpts;
    QString bkgPattern;
    std::optional<TTavSSCfgRec> cfg;
    std::optional<TTavAVCfgRec> avCfg;
    QString playDir;
};
SaverKeyValues ReadSaverKey(platform::ConfigStore& store);

class TSaverSettings {
public:
    // Creates the core (which reads the product key), sets the defaults, then Load.
    TSaverSettings(QWidget* owner, TCoreEnv env);
    ~TSaverSettings();
    TSaverSettings(const TSaverSettings&) = delete;
    TSaverSettings& operator=(const TSaverSettings&) = delete;

    // Reads the key, opens the album (an empty one when none opens) and sets the widget look.
    void Load();
    // Writes the key's values, and the image library's options that are not stored yet, in one
    // rewrite of the store: all of them, or (false, with the store's LastError saying why) none.
    bool Save();
    // Lays the settings over the album's option block for the running show; writes nothing.
    void ApplyToAlbum();

    std::unique_ptr<TAppCore> Core;
    QString AlbumPath;
    QString BkgPatternFile;
    std::unique_ptr<TAlbum> Album;
    TTavSSCfgRec Cfg;
    TTavAVCfgRec AVCfg;
    QString PlayDir;
};
