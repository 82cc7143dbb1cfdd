#pragma once
// What the program leaves behind when it ends: processes in the group it was started in.
#include <QDir>
#include <QFile>

#include <sys/types.h>

// Processes, zombies aside, whose process group is `group`.
inline int LiveInGroup(pid_t group) {
    int n = 0;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid pgrp ...: comm may hold blanks, so read after its closing bracket.
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 2 && f[0] != "Z" && f[2].toInt() == group) ++n;
    }
    return n;
}
