#pragma once
// Whole-file writes that never leave a torn file: the bytes go to a temporary file in the target's
// folder, which is renamed over the target only once it is complete. A failed write leaves the
// old file as it was.
#include <QByteArray>
#include <QString>

namespace platform {

// False on any failure; error (when given) then says why. The write and the rename hold a
// SaveUnderWay.
bool SaveAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// A save that a program leaving by _exit must not cut: while one lives, HoldSavesForExit waits.
// Saves of several threads hold theirs at once.
class SaveUnderWay {
public:
    SaveUnderWay();
    ~SaveUnderWay();
    SaveUnderWay(const SaveUnderWay&) = delete;
    SaveUnderWay& operator=(const SaveUnderWay&) = delete;
};

// For a program about to _exit: returns once every save under way has ended, and from then on
// no save starts (a SaveUnderWay waits for ever). Called from inside a save of the same thread,
// it does not wait for that one.
void HoldSavesForExit();

}  // namespace platform
