#include "platform/config_store.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_save.h"
#include "platform/regular_file.h"
#include "platform/system_reason.h"

namespace platform {
namespace {

constexpr const char* kFolder = "Orbanel";
constexpr const char* kFileName = "registry.json";
constexpr int kLockRetryMs = 10;

// Keys are stored with the spelling they were created with; lookups ignore case, as the
// registry's do. Repeated or outer backslashes are not part of a key's name.
QString NormalKey(const QString& key) {
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

QString FindName(const QJsonObject& obj, const QString& name) {
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.key();
    return {};
}

// The pause between two tries for the lock. Asked to, on the application's thread, the event loop
// keeps turning, so the window that saves stays painted and its timers run; user input waits until
// the save is over, so nothing the user does can start another save meanwhile.
void PauseBeforeRetry(int ms, bool turnEvents) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (turnEvents && app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        // A loop that cannot run (the application is quitting) falls back to sleeping.
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) >= 0) return;
    }
    QThread::msleep(ms);
}

// An advisory lock on a file beside the settings. The kernel drops it when its holder dies, so a
// writer killed half-way never leaves the others locked out.
class WriterLock {
public:
    WriterLock(const QString& path, std::chrono::milliseconds bound, bool turnEvents) : m_file(path, O_RDWR | O_CREAT) {
        if (!m_file.IsOpen()) return;
        const QDeadlineTimer deadline(bound);
        for (;;) {
            m_error = ::flock(m_file.Fd(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
            if (m_error != EWOULDBLOCK && m_error != EINTR) return;
            if (deadline.hasExpired()) return;
            PauseBeforeRetry(int(std::min<qint64>(kLockRetryMs, deadline.remainingTime())), turnEvents);
        }
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    // The lock file as it was opened (or why it was not).
    const RegularFile& File() const { return m_file; }
    bool Locked() const { return m_file.IsOpen() && m_error == 0; }
    // Another writer held the lock for the whole wait.
    bool Contended() const { return m_file.IsOpen() && m_error == EWOULDBLOCK; }
    int Error() const { return m_error; }

private:
    RegularFile m_file;
    int m_error = 0;
};

// Makes the folder and its parents; false with the system's reason for the one that cannot be made.
bool MakeFolder(const QString& folder, QString& reason) {
    if (QFileInfo(folder).isDir()) return true;
    const QByteArray path = QFile::encodeName(folder);
    int error = ::mkdir(path.constData(), 0777) == 0 ? 0 : errno;
    if (const QString parent = QFileInfo(folder).absolutePath(); error == ENOENT && parent != folder) {
        if (!MakeFolder(parent, reason)) return false;
        error = ::mkdir(path.constData(), 0777) == 0 ? 0 : errno;
    }
    if (error == 0 || (error == EEXIST && QFileInfo(folder).isDir())) return true;
    reason = QStringLiteral("cannot create the settings folder %1: %2").arg(folder, SystemReason(error));
    return false;
}

std::optional<ConfigValue> DecodeValue(const QJsonObject& v);

// What a settings file holds in the store's layout. Members beside "keys" are kept as they are, to be
// written back; what is not in the layout is left out, and `problem` says what it was.
struct FileData {
    QJsonObject root;  // every top-level member but "keys"
    QJsonObject keys;  // the keys whose values are all in the layout
    bool opened = true;  // false: the file exists but cannot be opened
    QString notAFile;    // what the path names instead of a regular file ("a FIFO"), or empty
    QString problem;     // empty when the file was read whole
};

void NoteProblem(FileData& out, const QString& problem) {
    if (out.problem.isEmpty()) out.problem = problem;
}

// Once per file and process: the store reads its files again for every value it is asked.
void SayNotAFileOnce(const QString& path, const QString& what) {
    static std::mutex mutex;
    static std::set<QString> told;
    const std::lock_guard lock(mutex);
    if (!told.insert(path).second) return;
    std::fprintf(stderr, "Settings file %s is %s, not a regular file: no settings are read from it, and none saved to it.\n",
                 qPrintable(path), qPrintable(what));
}

QString NotAFileError(const QString& path, const QString& what) {
    return QStringLiteral("settings file %1 is %2, not a regular file").arg(path, what);
}

// Only a regular file is opened: a FIFO would hold the open until a writer came, and a device
// would give what it gives for ever.
FileData ReadFile(const QString& path) {
    FileData out;
    const RegularFile file(path, O_RDONLY);
    if (file.Missing()) return out;
    QFile f;
    if (!file.IsOpen() || !f.open(file.Fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        out.opened = false;
        out.notAFile = file.Other();
        out.problem = file.IsOpen() ? f.errorString() : file.Reason();
        if (!out.notAFile.isEmpty()) SayNotAFileOnce(path, out.notAFile);
        return out;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        out.problem = err.error != QJsonParseError::NoError ? QStringLiteral("it is not valid JSON: %1").arg(err.errorString())
                                                            : QStringLiteral("it is not a JSON object");
        return out;
    }
    out.root = doc.object();
    const QJsonValue keys = out.root.take(QStringLiteral("keys"));
    if (!keys.isObject()) {
        if (!keys.isUndefined()) NoteProblem(out, QStringLiteral("its \"keys\" is not an object"));
        return out;
    }
    const QJsonObject all = keys.toObject();
    for (auto key = all.begin(); key != all.end(); ++key) {
        if (!key.value().isObject()) {
            NoteProblem(out, QStringLiteral("key \"%1\" is not an object").arg(key.key()));
            continue;
        }
        QJsonObject values = key.value().toObject();
        for (auto v = values.begin(); v != values.end();) {
            if (v.value().isObject() && DecodeValue(v.value().toObject())) {
                ++v;
                continue;
            }
            NoteProblem(out, QStringLiteral("value \"%1\" of key \"%2\" is not a stored value").arg(v.key(), key.key()));
            v = values.erase(v);
        }
        out.keys[key.key()] = values;
    }
    return out;
}

// A name beside the file that no earlier kept copy has: <file>.unread-1, -2, ... (empty past a bound).
QString FreeKeepName(const QString& path) {
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = QStringLiteral("%1.unread-%2").arg(path).arg(n);
        if (!QFileInfo::exists(candidate)) return candidate;
    }
    return {};
}

std::optional<ConfigValue> DecodeValue(const QJsonObject& v) {
    const QString type = v.value(QStringLiteral("type")).toString();
    const QJsonValue data = v.value(QStringLiteral("value"));
    ConfigValue out;
    if (type == QLatin1String("string")) {
        out.type = ValueType::String;
        out.data = data.toString().toUtf8();
    } else if (type == QLatin1String("dword")) {
        const double d = data.toDouble(-1);
        if (d < 0 || d > 4294967295.0) return std::nullopt;
        const uint32_t n = uint32_t(d);
        out.type = ValueType::Dword;
        out.data.resize(4);
        for (int i = 0; i < 4; ++i) out.data[i] = char(n >> (8 * i));
    } else if (type == QLatin1String("binary")) {
        const QByteArray hex = data.toString().toLatin1();
        out.type = ValueType::Binary;
        out.data = QByteArray::fromHex(hex);
        if (out.data.size() * 2 != hex.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return out;
}

ConfigValue DwordValue(uint32_t n) {
    ConfigValue v{ValueType::Dword, QByteArray(4, '\0')};
    for (int i = 0; i < 4; ++i) v.data[i] = char(n >> (8 * i));
    return v;
}

QJsonObject EncodeValue(const ConfigValue& v) {
    QJsonObject o;
    switch (v.type) {
    case ValueType::String:
        o[QStringLiteral("type")] = QStringLiteral("string");
        o[QStringLiteral("value")] = QString::fromUtf8(v.data);
        break;
    case ValueType::Dword: {
        uint32_t n = 0;
        for (int i = 0; i < 4 && i < v.data.size(); ++i) n |= uint32_t(uint8_t(v.data[i])) << (8 * i);
        o[QStringLiteral("type")] = QStringLiteral("dword");
        o[QStringLiteral("value")] = double(n);
        break;
    }
    case ValueType::Binary:
        o[QStringLiteral("type")] = QStringLiteral("binary");
        o[QStringLiteral("value")] = QString::fromLatin1(v.data.toHex());
        break;
    case ValueType::None:
        break;
    }
    return o;
}

}  // namespace

ConfigPaths ConfigPaths::Default() {
    ConfigPaths p;
    const QString rel = QStringLiteral("%1/%2").arg(QLatin1String(kFolder), QLatin1String(kFileName));
    p.userFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' + rel;
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    if (!dirs.isEmpty()) dirs.removeFirst();  // the first is the user's own folder
    for (const QString& d : dirs) {
        const QString candidate = d + '/' + rel;
        if (p.machineFile.isEmpty() || QFileInfo::exists(candidate)) p.machineFile = candidate;
        if (QFileInfo::exists(candidate)) break;
    }
    if (p.machineFile.isEmpty()) p.machineFile = QStringLiteral("/etc/xdg/") + rel;
    return p;
}

ConfigPaths ConfigPaths::InFolder(const QString& folder) {
    return {folder + QStringLiteral("/user-registry.json"), folder + QStringLiteral("/machine-registry.json")};
}

ConfigStore::ConfigStore(ConfigPaths paths) : m_paths(std::move(paths)) {}

QString ConfigStore::FileOf(Hive hive) const {
    return hive == Hive::CurrentUser ? m_paths.userFile : m_paths.machineFile;
}

bool ConfigStore::KeyExists(Hive hive, const QString& key) const {
    const QString want = NormalKey(key);
    const FileData file = ReadFile(FileOf(hive));
    for (auto it = file.keys.begin(); it != file.keys.end(); ++it) {
        if (it.key().compare(want, Qt::CaseInsensitive) == 0) return true;
        if (it.key().startsWith(want + '\\', Qt::CaseInsensitive)) return true;
    }
    return false;
}

std::optional<ConfigValue> ConfigStore::Query(Hive hive, const QString& key, const QString& name) const {
    const FileData file = ReadFile(FileOf(hive));
    const QString keyName = FindName(file.keys, NormalKey(key));
    if (keyName.isEmpty()) return std::nullopt;
    const QJsonObject values = file.keys.value(keyName).toObject();
    const QString valueName = FindName(values, name);
    if (valueName.isEmpty()) return std::nullopt;
    return DecodeValue(values.value(valueName).toObject());
}

std::optional<QString> ConfigStore::QueryString(Hive hive, const QString& key, const QString& name) const {
    const auto v = Query(hive, key, name);
    if (!v || v->type != ValueType::String) return std::nullopt;
    return QString::fromUtf8(v->data);
}

std::optional<uint32_t> ConfigStore::QueryDword(Hive hive, const QString& key, const QString& name) const {
    const auto v = Query(hive, key, name);
    if (!v || v->type != ValueType::Dword || v->data.size() != 4) return std::nullopt;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(v->data[i])) << (8 * i);
    return n;
}

std::optional<QByteArray> ConfigStore::QueryBinary(Hive hive, const QString& key, const QString& name,
                                                   int size) const {
    const auto v = Query(hive, key, name);
    if (!v || v->type != ValueType::Binary || v->data.size() != size) return std::nullopt;
    return v->data;
}

void ConfigBatch::CreateKey(const QString& key) { m_changes.push_back({key, QString(), std::nullopt}); }

void ConfigBatch::SetString(const QString& key, const QString& name, const QString& value) {
    m_changes.push_back({key, name, ConfigValue{ValueType::String, value.toUtf8()}});
}

void ConfigBatch::SetDword(const QString& key, const QString& name, uint32_t value) {
    m_changes.push_back({key, name, DwordValue(value)});
}

void ConfigBatch::SetBinary(const QString& key, const QString& name, const QByteArray& value) {
    m_changes.push_back({key, name, ConfigValue{ValueType::Binary, value}});
}

void ConfigBatch::DeleteValue(const QString& key, const QString& name) {
    m_changes.push_back({key, name, ConfigValue{}});
}

namespace {

using Change = ConfigBatch::Change;

// Why a change could never be read back (a lookup takes an empty name for none); empty when sound.
QString Unsound(const Change& c) {
    if (NormalKey(c.key).isEmpty()) return QStringLiteral("a key needs a name");
    if (c.value && c.value->type != ValueType::None && c.name.isEmpty()) return QStringLiteral("a value needs a name");
    return {};
}

// Applies the changes in order; true when the keys differ afterwards. Deleting from a key that
// does not exist makes no key.
bool Apply(QJsonObject& keys, const std::vector<Change>& changes) {
    const QJsonObject before = keys;
    for (const Change& c : changes) {
        const bool deleting = c.value && c.value->type == ValueType::None;
        const QString normal = NormalKey(c.key);
        QString keyName = FindName(keys, normal);
        if (keyName.isEmpty()) {
            if (deleting) continue;
            keyName = normal;
        }
        QJsonObject values = keys.value(keyName).toObject();
        if (!c.name.isEmpty() && c.value) {
            const QString existing = FindName(values, c.name);
            if (deleting) {
                if (!existing.isEmpty()) values.remove(existing);
            } else {
                if (!existing.isEmpty() && existing != c.name) values.remove(existing);
                values[existing.isEmpty() ? c.name : existing] = EncodeValue(*c.value);
            }
        }
        keys[keyName] = values;
    }
    return keys != before;
}

}  // namespace

bool ConfigStore::CreateKey(const QString& key) {
    ConfigBatch b;
    b.CreateKey(key);
    return Commit(b);
}

bool ConfigStore::SetString(const QString& key, const QString& name, const QString& value) {
    ConfigBatch b;
    b.SetString(key, name, value);
    return Commit(b);
}

bool ConfigStore::SetDword(const QString& key, const QString& name, uint32_t value) {
    ConfigBatch b;
    b.SetDword(key, name, value);
    return Commit(b);
}

bool ConfigStore::SetBinary(const QString& key, const QString& name, const QByteArray& value) {
    ConfigBatch b;
    b.SetBinary(key, name, value);
    return Commit(b);
}

bool ConfigStore::DeleteValue(const QString& key, const QString& name) {
    ConfigBatch b;
    b.DeleteValue(key, name);
    return Commit(b);
}

// Read-modify-write under the lock, so a value another process saved in the meantime stays.
bool ConfigStore::Commit(const ConfigBatch& batch) {
    for (const Change& c : batch.m_changes) {
        if (QString why = Unsound(c); !why.isEmpty()) {
            m_lastError = why;
            return false;
        }
    }
    const QString path = m_paths.userFile;
    m_lastError.clear();
    // What is already so needs no lock, so a settings folder that cannot be written still opens.
    {
        FileData now = ReadFile(path);
        if (!now.notAFile.isEmpty()) {
            m_lastError = NotAFileError(path, now.notAFile);
            return false;
        }
        if (now.opened && now.problem.isEmpty() && !Apply(now.keys, batch.m_changes)) return true;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!MakeFolder(folder, m_lastError)) return false;
    WriterLock lock(path + QStringLiteral(".lock"), m_lockWait, m_waitPainted);
    if (lock.Contended()) {
        m_lastError = QStringLiteral("settings file %1 is locked by another process").arg(path);
        return false;
    }
    if (const RegularFile& lockFile = lock.File(); !lockFile.IsOpen()) {
        m_lastError = lockFile.Other().isEmpty()
                          ? QStringLiteral("cannot write in the settings folder %1: %2").arg(folder, lockFile.Reason())
                          : QStringLiteral("settings lock file %1.lock is %2, not a regular file").arg(path, lockFile.Other());
        return false;
    }
    if (!lock.Locked()) {
        m_lastError = QStringLiteral("settings file %1 cannot be locked: %2").arg(path, SystemReason(lock.Error()));
        return false;
    }
    FileData file = ReadFile(path);
    if (!file.opened) {
        m_lastError = file.notAFile.isEmpty() ? QStringLiteral("settings file %1 cannot be read: %2").arg(path, file.problem)
                                              : NotAFileError(path, file.notAFile);
        return false;
    }
    const bool changed = Apply(file.keys, batch.m_changes);
    // Opening an existing key or writing a value as it stands leaves a sound file as it is.
    if (file.problem.isEmpty() && !changed) return true;
    // What this save would lose is kept first, byte for byte, under a name of its own.
    QString kept;
    if (!file.problem.isEmpty()) {
        kept = FreeKeepName(path);
        QFile original(path);
        if (!original.copy(kept)) {
            m_lastError = QStringLiteral("settings file %1 cannot be read whole and cannot be kept as %2: %3")
                              .arg(path, kept, original.errorString());
            QFile::remove(kept);
            return false;
        }
    }
    QJsonObject root = file.root;
    root[QStringLiteral("keys")] = file.keys;
    if (!SaveAtomically(path, QJsonDocument(root).toJson(QJsonDocument::Indented), &m_lastError)) {
        // The file is still whole as it was, so the copy would only pile up with each retry.
        if (!kept.isEmpty()) QFile::remove(kept);
        return false;
    }
    if (!kept.isEmpty())
        std::fprintf(stderr, "Settings file %s could not be read whole (%s); kept it as %s before saving over it.\n",
                     qPrintable(path), qPrintable(file.problem), qPrintable(kept));
    m_lastError.clear();
    return true;
}

}  // namespace platform
