#pragma once
// What the program leaves behind when it ends: processes in the group it was started in.
#include <QDir>

#include <sys/types.h>

#include "tests/support/proc_stat.h"

// Processes, zombies aside, whose process group is `group`.
inline int LiveInGroup(pid_t group) {
    int n = 0;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::optional<ProcStat> s = ReadProcStat("/proc/" + entry + "/stat");
        if (s && s->Alive() && s->Field(5) == group) ++n;
    }
    return n;
}
