#pragma once
// The real program run once to its end, with a home and settings of its own.
#include <QFile>
#include <QProcess>
#include <QString>

#include "platform/config_store.h"

// Takes away the user's settings file that every test of this program shares, so that what an
// earlier test stored (the gallery as the show's type, gallery options) never reaches the program
// the next one runs: each writes the settings it needs after this. False when it cannot go.
inline bool ForgetUserSettings() {
    const QString file = platform::ConfigPaths::Default().userFile;
    return !QFile::exists(file) || QFile::remove(file);
}

// The system's environment with `home` as the home and the settings folders below it.
inline QProcessEnvironment OwnHomeEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

// Runs the program with `args` in `env` until it ends; false, and the program killed, when it
// was still running a minute later.
inline bool RunToEnd(QProcess& program, const QStringList& args, const QProcessEnvironment& env) {
    program.setProcessEnvironment(env);
    program.start(TAVROSS_EXE, args);
    if (!program.waitForStarted()) return false;
    if (program.waitForFinished(60000)) return true;
    program.kill();
    program.waitForFinished();
    return false;
}
