#pragma once
// Runs one of the built tools, as a user would from a shell, in a folder and with a home of the
// test's own.
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QString>
#include <QStringList>

struct ToolRun {
    bool ended = false;  // false: still running after the hang guard, and killed
    int exitCode = -1;
    QByteArray out, err;
};

// The names of every tool the build makes (as a user calls them).
inline QStringList ToolNames() { return QString(TAVROSS_TOOL_NAMES).split(',', Qt::SkipEmptyParts); }

inline QString ToolPath(const QString& name) { return QStringLiteral(TAVROSS_TOOL_DIR "/") + name; }

// Runs the tool in `folder` with its home and settings folders under `home`, offscreen, into a
// silent sound output.
inline ToolRun RunTool(const QString& name, const QStringList& args, const QString& folder, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Caches (fonts, shaders) stay where the test program keeps them: they are not the tool's output.
    env.insert("XDG_CACHE_HOME", env.value("XDG_CACHE_HOME", QDir::homePath() + "/.cache"));
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TAVROSS_AUDIO_SINK", "fakesink sync=true");
    // The system libraries' leaks at exit (GLib's, the media library's) would turn an exit code into 23.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.setWorkingDirectory(folder);
    tool.start(ToolPath(name), args);
    ToolRun run;
    if (!tool.waitForStarted()) return run;
    run.ended = tool.waitForFinished(300000);
    if (!run.ended) {
        tool.kill();
        tool.waitForFinished();
    }
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

// Every file and folder under `folder`, relative to it.
inline QStringList Contents(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}
