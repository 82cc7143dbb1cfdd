#pragma once
// The user's settings file as a run finds it and as it leaves it: a show only reads it, and a
// configuration that is cancelled writes nothing, whatever the file holds or if there is none.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <optional>
#include <ostream>

#include "core/TSaverSettings.h"
#include "imglib/TImgCtx.h"
#include "platform/config_store.h"

enum class Stored {
    Nothing,     // no settings file at all
    AlbumOnly,   // the album to show and nothing else, as a tool that chooses the album writes it
    Everything,  // the image library's options too, as a configuration's first Save leaves them
};

inline const char* StoredName(Stored s) {
    switch (s) {
    case Stored::Nothing: return "NoFile";
    case Stored::AlbumOnly: return "AlbumOnly";
    case Stored::Everything: return "Everything";
    }
    return "?";
}

// Writes the settings `what` names into the store, which holds none yet; false with why.
inline bool StoreSettings(platform::ConfigStore& store, Stored what, const QString& album, QString& why) {
    if (what == Stored::Nothing) return true;
    if (!store.SetString(kSaverKey, QStringLiteral("TavrFile"), album)) {
        why = store.LastError();
        return false;
    }
    if (what == Stored::AlbumOnly) return true;
    OrbImgUt::TImgCtx ctx(store, QStringLiteral("Orbanel\\Tavro"));
    if (ctx.SaveOpts()) return true;
    why = store.LastError();
    return false;
}

// A file's bytes and modification time, or nothing for no file. The time is set back first, so
// that a rewrite with the same bytes shows as well.
struct FileState {
    std::optional<QByteArray> bytes;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

inline FileState AgedFileState(const QString& path) {
    QFile f(path);
    if (!f.exists()) return {};
    const QDateTime old(QDate(2024, 5, 1), QTime(12, 0));
    if (f.open(QIODevice::ReadWrite)) f.setFileTime(old, QFileDevice::FileModificationTime);
    f.close();
    return FileState{f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), QFileInfo(path).lastModified()};
}

inline FileState StateOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return FileState{f.readAll(), QFileInfo(path).lastModified()};
}

inline void PrintTo(const FileState& s, std::ostream* os) {
    if (!s.bytes) *os << "no file";
    else *os << s.bytes->size() << " bytes, modified " << s.modified.toString(Qt::ISODateWithMs).toStdString();
}
