#pragma once
// The settings store that stands in for the registry: typed values (string, DWORD, binary of
// exact size) under backslash-separated key paths such as "software\Orbanel\TavroSS".
//
// CurrentUser lives in one file under the XDG config folder and is writable; LocalMachine is
// read-only from the first system XDG config folder that has the file. Key paths and value
// names compare without regard to case, as the registry's do. Every change re-reads the file,
// applies itself and saves atomically under a lock file, so two processes never lose or tear a
// value; a batch of changes is saved the same way, all of them in one rewrite or none. Members of
// the file beside its keys are carried through a save. A file that is not read whole (not JSON,
// or parts not in the store's layout) is copied beside itself as <file>.unread-N before the
// first save over it, and standard error says so. Only a regular file (or a link to one) is read
// or written: a FIFO, folder, socket or device in the file's place reads as no settings, which
// standard error says once, and a save fails with that reason and leaves it as it is; likewise
// for the lock file beside it.
//
// A save waits for another writer's lock for a while. A window that asks for it (see
// SetWaitPainted) keeps its event loop turning during that wait, user input held back.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

enum class Hive { LocalMachine, CurrentUser };
enum class ValueType { None, String, Dword, Binary };

struct ConfigValue {
    ValueType type = ValueType::None;
    QByteArray data;  // String: UTF-8 text; Dword: 4 bytes little-endian; Binary: the bytes as stored
};

struct ConfigPaths {
    QString userFile;     // CurrentUser
    QString machineFile;  // LocalMachine (may not exist)

    // ~/.config/Orbanel/registry.json and <system xdg dir>/Orbanel/registry.json.
    static ConfigPaths Default();
    // Both files inside one folder; for tests and tools.
    static ConfigPaths InFolder(const QString& folder);
};

// Changes to CurrentUser gathered for one ConfigStore::Commit. Each call means what the
// ConfigStore call of the same name means.
class ConfigBatch {
public:
    void CreateKey(const QString& key);
    void SetString(const QString& key, const QString& name, const QString& value);
    void SetDword(const QString& key, const QString& name, uint32_t value);
    void SetBinary(const QString& key, const QString& name, const QByteArray& value);
    void DeleteValue(const QString& key, const QString& name);

    struct Change {
        QString key;
        QString name;                      // empty: the change only makes sure the key exists
        std::optional<ConfigValue> value;  // a None value deletes the name
    };

private:
    friend class ConfigStore;
    std::vector<Change> m_changes;
};

class ConfigStore {
public:
    explicit ConfigStore(ConfigPaths paths);

    const ConfigPaths& Paths() const { return m_paths; }

    // RegCreateKeyEx: makes the key (and its parents) under CurrentUser. False and a reason in
    // LastError when the file cannot be written or the key path names no key.
    bool CreateKey(const QString& key);
    bool KeyExists(Hive hive, const QString& key) const;

    // RegQueryValueEx: the value with its type and exact size, or nothing.
    std::optional<ConfigValue> Query(Hive hive, const QString& key, const QString& name) const;
    std::optional<QString> QueryString(Hive hive, const QString& key, const QString& name) const;
    std::optional<uint32_t> QueryDword(Hive hive, const QString& key, const QString& name) const;
    // A binary value only when it is stored as binary with exactly `size` bytes.
    std::optional<QByteArray> QueryBinary(Hive hive, const QString& key, const QString& name,
                                          int size) const;

    // RegSetValueEx under CurrentUser (creating the key). False and LastError on failure (also
    // for a key path or value name that is empty); the file on disk is then unchanged.
    bool SetString(const QString& key, const QString& name, const QString& value);
    bool SetDword(const QString& key, const QString& name, uint32_t value);
    bool SetBinary(const QString& key, const QString& name, const QByteArray& value);
    // RegDeleteValue under CurrentUser; true when the value is gone afterwards.
    bool DeleteValue(const QString& key, const QString& name);

    // Saves every change of the batch in one locked rewrite of the file, in the batch's order.
    // False and LastError when any of them cannot be made; the file is then as it was. A batch
    // that changes nothing leaves the file (and its folder) alone.
    bool Commit(const ConfigBatch& batch);

    // The system's reason (as "Read-only file system", "No space left on device") travels in
    // LastError with the file's or folder's name; "locked by another process" only when another
    // writer held the lock for the whole wait.
    const QString& LastError() const { return m_lastError; }

    // How long a save waits for another writer's lock before it gives up (ten seconds unless set);
    // zero tries once.
    void SetLockWait(std::chrono::milliseconds bound) { m_lockWait = bound; }
    // While on, a save on the application's thread that waits for the lock keeps the event loop
    // turning (user input held back), so the window saving stays painted. Off, the wait sleeps:
    // only a caller whose timers may run in the middle of its save turns it on.
    void SetWaitPainted(bool on) { m_waitPainted = on; }
    bool WaitPainted() const { return m_waitPainted; }

private:
    QString FileOf(Hive hive) const;

    ConfigPaths m_paths;
    std::chrono::milliseconds m_lockWait{10000};
    bool m_waitPainted = false;
    mutable QString m_lastError;
};

}  // namespace platform
