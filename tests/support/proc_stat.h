#pragma once
// One line of /proc/PID/stat (or /proc/PID/task/TID/stat), read as the kernel writes it: the command
// name sits in brackets and may itself hold blanks and brackets, so the fields are taken after its
// last closing bracket.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>
#include <sys/types.h>

struct ProcStat {
    QByteArray comm;           // the command name, without its brackets
    QList<QByteArray> fields;  // the fields after it: state first, then ppid, pgrp, ...

    char State() const { return fields.isEmpty() || fields[0].isEmpty() ? 0 : fields[0][0]; }
    // The field that proc(5) numbers `number` (state is 3, ppid 4, pgrp 5, nice 19); 0 when absent.
    long long Field(int number) const {
        const int at = number - 3;
        return at >= 0 && at < fields.size() ? fields[at].toLongLong() : 0;
    }
    // Neither a zombie nor dead: it still runs, or waits, or is stopped.
    bool Alive() const { return State() != 0 && State() != 'Z' && State() != 'X'; }
};

// Empty when the file cannot be read (the process or thread is gone) or holds no command name.
inline std::optional<ProcStat> ReadProcStat(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = file.readAll();
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open || close + 2 > line.size()) return std::nullopt;
    ProcStat s;
    s.comm = line.mid(open + 1, close - open - 1);
    s.fields = line.mid(close + 2).trimmed().split(' ');
    return s;
}

inline std::optional<ProcStat> ReadProcStat(pid_t pid) {
    return ReadProcStat(QStringLiteral("/proc/%1/stat").arg(pid));
}
