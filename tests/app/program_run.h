#pragma once
// The real program run once to its end, with a home and settings of its own.
#include <QProcess>
#include <QString>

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
