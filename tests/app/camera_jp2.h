#pragma once
// A 24-megapixel JPEG-2000 photograph, made once for every test program that asks: its decode in a
// child process takes seconds, long enough to be found under way and stopped there.
#include <QString>
#include <string>

#include "tests/app/cached_fixture.h"
#include "tools/lib/camera_album.h"

inline QString CameraJp2(QString& why) {
    return CachedFixture(QStringLiteral("held-photo-jp2"), "photo.jp2", [](const QString& folder, QString& failed) {
        std::string written;
        if (camalbum::WritePhoto(folder + "/photo.jp2", 0, written)) return true;
        failed = QString::fromStdString(written);
        return false;
    }, why);
}
