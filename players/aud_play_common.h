#pragma once
// What the parts of the players share: time units and texts, button colours, the names of list
// entries, and work off the GUI thread.
#include <QColor>
#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstdint>

// m:ss, minutes without a leading zero.
QString TimeText(uint32_t ms);

namespace audplay {

constexpr int64_t kUnitsPerMs = 10'000;  // media times are in 100 ns units
constexpr std::chrono::milliseconds kStateWait{100};
constexpr int kSliderEnd = 200;

// The players' text buttons: second colour, face and hot face.
inline const QColor kButtonSecond{0, 0, 0};
inline const QColor kButtonFace{111, 44, 44};
inline const QColor kButtonHot{33, 66, 101};

// The name of a play-list entry: what follows the last "\", "/" or ":".
inline QString EntryName(const QString& entry) {
    const qsizetype cut = std::max({entry.lastIndexOf('\\'), entry.lastIndexOf('/'), entry.lastIndexOf(':')});
    return entry.mid(cut + 1);
}

inline QString WithSeparator(const QString& folder) {
    return folder.isEmpty() || folder.back() == '/' || folder.back() == '\\' ? folder : folder + '/';
}

inline uint32_t ClampMs(int64_t ms) { return uint32_t(std::clamp<int64_t>(ms, 0, UINT32_MAX)); }

// Runs work on a pool thread (it must touch nothing of the receiver), then done with its result
// on the GUI thread, unless the receiver is gone by then.
template <class Work, class Done>
void RunAside(QObject* receiver, Work work, Done done) {
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done), result = std::move(result)]() mutable {
                if (guard) done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace audplay
