#include "platform/config_store.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/settings_faults.h"

using platform::ConfigPaths;
using platform::ConfigStore;
using platform::Hive;
using platform::ValueType;

namespace {

const QString kKey = QStringLiteral("software\\Orbanel\\TavroSS");

class ConfigStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ConfigPaths paths = ConfigPaths::InFolder(dir.path());
    ConfigStore store{paths};

    // Writes the machine-wide file directly, as an administrator would.
    void WriteMachineFile(const QByteArray& json) {
        QFile f(paths.machineFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
};

TEST_F(ConfigStoreTest, TypedValuesRoundTripWithExactSize) {
    const QByteArray rec(28, '\x07');
    ASSERT_TRUE(store.SetBinary(kKey, "TavSSCfg", rec));
    ASSERT_TRUE(store.SetDword(kKey, "SSCfgReset", 0xFFFFFFFFu));
    ASSERT_TRUE(store.SetString(kKey, "TavrFile", QString::fromUtf8("/home/ü/album.tvb")));

    const auto bin = store.Query(Hive::CurrentUser, kKey, "TavSSCfg");
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->type, ValueType::Binary);
    EXPECT_EQ(bin->data, rec);
    EXPECT_TRUE(store.QueryBinary(Hive::CurrentUser, kKey, "TavSSCfg", 28));
    EXPECT_FALSE(store.QueryBinary(Hive::CurrentUser, kKey, "TavSSCfg", 27)) << "size must match exactly";
    EXPECT_FALSE(store.QueryBinary(Hive::CurrentUser, kKey, "SSCfgReset", 4)) << "type must match";
    EXPECT_EQ(store.QueryDword(Hive::CurrentUser, kKey, "SSCfgReset"), 0xFFFFFFFFu);
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kKey, "TavrFile"), QString::fromUtf8("/home/ü/album.tvb"));
    EXPECT_EQ(store.Query(Hive::CurrentUser, kKey, "TavrFile")->type, ValueType::String);
    EXPECT_FALSE(store.QueryString(Hive::CurrentUser, kKey, "Missing"));
}

TEST_F(ConfigStoreTest, KeysAndNamesIgnoreCase) {
    ASSERT_TRUE(store.SetString(kKey, "HlpFile", "a"));
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, "SOFTWARE\\orbanel\\tavross", "hlpfile"), "a");
    ASSERT_TRUE(store.SetString("Software\\Orbanel\\TavroSS\\", "HLPFILE", "b"));
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kKey, "HlpFile"), "b");
    EXPECT_TRUE(store.KeyExists(Hive::CurrentUser, "software\\orbanel"));
    EXPECT_FALSE(store.KeyExists(Hive::CurrentUser, "software\\Other"));
}

TEST_F(ConfigStoreTest, DeleteValueAndCreateKey) {
    EXPECT_FALSE(store.KeyExists(Hive::CurrentUser, kKey));
    ASSERT_TRUE(store.CreateKey(kKey));
    EXPECT_TRUE(store.KeyExists(Hive::CurrentUser, kKey));
    ASSERT_TRUE(store.SetDword(kKey, "SSCfgReset", 1));
    ASSERT_TRUE(store.SetDword(kKey, "Other", 2));
    ASSERT_TRUE(store.DeleteValue(kKey, "sscfgreset"));
    EXPECT_FALSE(store.Query(Hive::CurrentUser, kKey, "SSCfgReset"));
    EXPECT_EQ(store.QueryDword(Hive::CurrentUser, kKey, "Other"), 2u);
    EXPECT_TRUE(store.DeleteValue(kKey, "NeverThere"));
}

// Such a write could never be read back, so it must not report success.
TEST_F(ConfigStoreTest, WritesWithoutAKeyOrNameFail) {
    ASSERT_TRUE(store.SetString(kKey, "TavrFile", "a"));
    const QByteArray before = [&] {
        QFile f(paths.userFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    struct Case {
        const char* name;
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"empty key", [&] { return store.SetString("", "TavrFile", "b"); }},
        {"key of separators", [&] { return store.SetDword("\\\\", "Count", 1); }},
        {"create empty key", [&] { return store.CreateKey(""); }},
        {"empty string name", [&] { return store.SetString(kKey, "", "b"); }},
        {"empty binary name", [&] { return store.SetBinary(kKey, "", QByteArray(4, 'x')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.write());
        EXPECT_FALSE(store.LastError().isEmpty());
        QFile f(paths.userFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kKey, "TavrFile"), "a");
}

TEST_F(ConfigStoreTest, MachineHiveIsReadSeparatelyFromUserHive) {
    WriteMachineFile(R"({"keys":{"software\\Orbanel\\TavroSS":{"HlpFile":{"type":"string","value":"/usr/share/help"}}}})");
    ASSERT_TRUE(store.SetString(kKey, "HlpFile", "/home/me/help"));
    EXPECT_EQ(store.QueryString(Hive::LocalMachine, kKey, "HlpFile"), "/usr/share/help");
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kKey, "HlpFile"), "/home/me/help");
    // Writes never reach the machine file.
    ASSERT_TRUE(store.SetString(kKey, "TavrFile", "x"));
    EXPECT_FALSE(store.Query(Hive::LocalMachine, kKey, "TavrFile"));
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST_F(ConfigStoreTest, FileNotReadWholeIsKeptByteForByteBeforeTheFirstSave) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not_json", "{ not json"},
        {"not_an_object", "[1, 2]"},
        {"keys_an_array", R"({"keys": [1, 2], "version": 3})"},
        {"key_a_string", R"({"keys": {"software\\Orbanel\\TavroSS": "oops", "other": {"A": {"type": "dword", "value": 5}}}})"},
        {"value_of_no_type", R"({"keys": {"other": {"A": {"type": "dword", "value": 5}, "B": {"type": "blob", "value": "00"}}}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const ConfigPaths p = ConfigPaths::InFolder(folder.path());
        WriteAll(p.userFile, c.bytes);
        ConfigStore s(p);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(s.SetString(kKey, "TavrFile", "x")) << s.LastError().toStdString();
        const std::string said = ::testing::internal::GetCapturedStderr();
        const QString kept = p.userFile + ".unread-1";
        EXPECT_EQ(ReadAll(kept), c.bytes);
        EXPECT_NE(said.find(kept.toStdString()), std::string::npos) << said;
        EXPECT_EQ(s.QueryString(Hive::CurrentUser, kKey, "TavrFile"), "x");
        // What was in the layout stays; the file is whole now, so the next save keeps nothing.
        if (c.bytes.contains("other")) EXPECT_EQ(s.QueryDword(Hive::CurrentUser, "other", "A"), 5u);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(s.SetString(kKey, "TavrFile", "y"));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(QFile::exists(p.userFile + ".unread-2"));
    }
}

TEST_F(ConfigStoreTest, ASaveThatFailsOverAFileNotReadWholeKeepsNoCopy) {
    // Each retry on a full disk would otherwise leave one more copy, eating the room the save needs.
    const QByteArray old = "{ not json";
    WriteAll(paths.userFile, old);
    const std::string got = childproc::InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{32, RLIM_INFINITY};  // room for the copy, not for the new file
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("skip");
        ConfigStore s(paths);
        ::testing::internal::CaptureStderr();
        const bool saved = s.SetString(kKey, "TavrFile", "a value long enough to pass the limit");
        const std::string said = ::testing::internal::GetCapturedStderr();
        return std::string(saved ? "saved" : "failed") + "|" + said + "|" + s.LastError().toStdString();
    });
    if (got == "skip") GTEST_SKIP() << "no file-size limit here";
    EXPECT_EQ(got.substr(0, got.find('|')), "failed") << got;
    EXPECT_NE(got.find("File too large"), std::string::npos) << got;
    EXPECT_EQ(got.find("kept it as"), std::string::npos) << got;
    EXPECT_EQ(ReadAll(paths.userFile), old);
    EXPECT_FALSE(QFile::exists(paths.userFile + ".unread-1"));
}

TEST_F(ConfigStoreTest, AnEarlierKeptCopyIsNeverOverwritten) {
    WriteAll(paths.userFile + ".unread-1", "first");
    WriteAll(paths.userFile, "{ second");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(store.SetDword(kKey, "SSCfgReset", 1));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadAll(paths.userFile + ".unread-1"), "first");
    EXPECT_EQ(ReadAll(paths.userFile + ".unread-2"), "{ second");
}

TEST_F(ConfigStoreTest, UnknownMembersAndKeysSurviveASave) {
    WriteAll(paths.userFile, R"({"comment": {"by": "hand"}, "keys": {"software\\Elsewhere": {"X": {"type": "string", "value": "y"}}}})");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(store.SetString(kKey, "TavrFile", "x"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const QJsonObject root = QJsonDocument::fromJson(ReadAll(paths.userFile)).object();
    EXPECT_EQ(root.value("comment").toObject().value("by").toString(), "hand");
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, "software\\Elsewhere", "X"), "y");
    EXPECT_FALSE(QFile::exists(paths.userFile + ".unread-1"));
}

// Opening a key at every start, or storing a value unchanged, must not rewrite the user's file.
TEST_F(ConfigStoreTest, WritesThatChangeNothingLeaveTheFileAlone) {
    ASSERT_TRUE(store.SetString(kKey, "TavrFile", "x"));
    const QDateTime old(QDate(2024, 5, 1), QTime(12, 0));
    {
        QFile f(paths.userFile);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(store.CreateKey(kKey));
    EXPECT_TRUE(store.SetString(kKey, "TavrFile", "x"));
    EXPECT_TRUE(store.DeleteValue(kKey, "Missing"));
    EXPECT_EQ(QFileInfo(paths.userFile).lastModified(), old);
    EXPECT_TRUE(store.SetString(kKey, "TavrFile", "y"));
    EXPECT_NE(QFileInfo(paths.userFile).lastModified(), old);
}

TEST_F(ConfigStoreTest, ABatchSavesAllItsChangesInOrderOrNone) {
    ASSERT_TRUE(store.SetString(kKey, "TavrKFil", "/handed/over.tvb"));
    ASSERT_TRUE(store.SetString(kKey, "Gone", "x"));
    platform::ConfigBatch batch;
    batch.CreateKey("software\\Orbanel\\Other");
    batch.SetString(kKey, "TavrFile", "/albums/new.tvb");
    batch.DeleteValue(kKey, "tavrkfil");
    batch.SetBinary(kKey, "TavSSCfg", QByteArray(28, '\3'));
    batch.SetDword(kKey, "Count", 7);
    batch.SetDword(kKey, "count", 8);  // a later change to the same name wins
    batch.DeleteValue(kKey, "Gone");
    batch.SetString(kKey, "Gone", "back");
    batch.DeleteValue("software\\Nowhere", "X");  // makes no key
    const QByteArray before = ReadAll(paths.userFile);
    ASSERT_TRUE(store.Commit(batch)) << store.LastError().toStdString();
    EXPECT_TRUE(store.LastError().isEmpty());
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kKey, "TavrFile"), "/albums/new.tvb");
    EXPECT_FALSE(store.Query(Hive::CurrentUser, kKey, "TavrKFil"));
    EXPECT_EQ(store.QueryBinary(Hive::CurrentUser, kKey, "TavSSCfg", 28), QByteArray(28, '\3'));
    EXPECT_EQ(store.QueryDword(Hive::CurrentUser, kKey, "COUNT"), 8u);
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kKey, "Gone"), "back");
    EXPECT_TRUE(store.KeyExists(Hive::CurrentUser, "software\\Orbanel\\Other"));
    EXPECT_FALSE(store.KeyExists(Hive::CurrentUser, "software\\Nowhere"));

    // One change that could never be read back stops the whole batch before anything is written.
    const QByteArray saved = ReadAll(paths.userFile);
    ASSERT_NE(saved, before);
    platform::ConfigBatch bad;
    bad.SetString(kKey, "TavrFile", "/albums/other.tvb");
    bad.SetBinary(kKey, "", QByteArray(4, 'x'));
    EXPECT_FALSE(store.Commit(bad));
    EXPECT_EQ(store.LastError(), "a value needs a name");
    EXPECT_EQ(ReadAll(paths.userFile), saved);
}

// A batch that is already so needs no write, so a store whose folder cannot be made still opens
// its keys; one that must write says what stops it and where.
TEST(ConfigStoreFolder, WhatIsAlreadySoWritesNothingAndAWriteSaysWhyItCannot) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = dir.filePath("not-a-folder/Orbanel");
    ConfigStore store(ConfigPaths::InFolder(folder));
    EXPECT_TRUE(store.DeleteValue(kKey, "TavrKFil"));
    platform::ConfigBatch nothing;
    EXPECT_TRUE(store.Commit(nothing));
    EXPECT_FALSE(store.SetString(kKey, "TavrFile", "x"));
    EXPECT_EQ(store.LastError(), "cannot create the settings folder " + folder + ": Not a directory");
}

// Something other than a regular file in a settings file's place, as a user or a tool may leave
// it: opened the usual way, a FIFO holds the open until a writer comes and a device gives bytes
// for ever, so the store must take them all for what they are without opening them to see.
struct NotAFile {
    const char* name;
    const char* what;  // as the store names it
    // Makes it at `path`, with anything a link points to in `aside`; false when it cannot here.
    std::function<bool(const QString& path, const QString& aside)> make;
};

void PrintTo(const NotAFile& c, std::ostream* os) { *os << c.name; }

bool MakeFifo(const QString& path, const QString&) { return mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

bool MakeFolder(const QString& path, const QString&) { return QDir().mkdir(path); }

// The socket's file stays after its descriptor is closed.
bool MakeSocket(const QString& path, const QString&) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool made = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return made;
}

bool LinkTo(const QString& target, const QString& path) { return QFile::link(target, path); }

const NotAFile kNotFiles[] = {
    {"Fifo", "a FIFO", MakeFifo},
    {"Folder", "a folder", MakeFolder},
    {"Socket", "a socket", MakeSocket},
    {"LinkToDevZero", "a device", [](const QString& path, const QString&) { return LinkTo("/dev/zero", path); }},
    {"LinkToFifo", "a FIFO",
     [](const QString& path, const QString& aside) { return MakeFifo(aside + "/fifo", {}) && LinkTo(aside + "/fifo", path); }},
    {"LinkToFolder", "a folder",
     [](const QString& path, const QString& aside) { return MakeFolder(aside + "/folder", {}) && LinkTo(aside + "/folder", path); }},
};

// What a path names, without following a link: its type, and a link's target.
std::string Shape(const QString& path) {
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) return "nothing";
    if (S_ISLNK(st.st_mode)) return "link to " + QFile::symLinkTarget(path).toStdString();
    return "type " + std::to_string(st.st_mode & S_IFMT) + ", " + std::to_string(st.st_size) + " bytes";
}

std::vector<QString> Entries(const QString& folder) {
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return {names.begin(), names.end()};
}

// Runs `body` in a child process that a hang cannot keep: past the guard it is killed, and what it
// returned says so. Only a stuck open ever takes that long.
std::string EndsPromptly(const std::function<std::string()>& body) {
    return childproc::InChild([&] {
        alarm(60);
        return body();
    });
}

class SettingsNotAFile : public ::testing::TestWithParam<NotAFile> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid() && aside.isValid());
        ASSERT_TRUE(QDir().mkdir(Folder()));
    }
    QString Folder() const { return dir.path() + "/Orbanel"; }
    // Makes the thing at `path` (a second one with its own things aside when asked again).
    void Make(const QString& path) {
        const QString mine = aside.path() + "/" + QString::number(made++);
        ASSERT_TRUE(QDir().mkdir(mine));
        if (!GetParam().make(path, mine)) GTEST_SKIP() << GetParam().what << " cannot be made here";
    }

    QTemporaryDir dir, aside;
    ConfigPaths paths{Folder() + "/registry.json", Folder() + "/machine.json"};
    int made = 0;
};

// Both hives read as holding nothing, and standard error says so once for each file, however often
// the store reads them.
TEST_P(SettingsNotAFile, ReadsAsNoSettingsAndSaysSoOnce) {
    Make(paths.userFile);
    Make(paths.machineFile);
    if (IsSkipped()) return;
    const std::string got = EndsPromptly([&] {
        ConfigStore store(paths);
        ::testing::internal::CaptureStderr();
        std::string found;
        for (int round = 0; round < 3; ++round)
            for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
                if (store.Query(hive, kKey, "TavrFile")) found += " a value";
                if (store.KeyExists(hive, kKey)) found += " a key";
            }
        return "read" + found + "|" + ::testing::internal::GetCapturedStderr();
    });
    const std::string what = GetParam().what;
    const std::string said = "Settings file %1 is " + what + ", not a regular file: no settings are read from it, and none saved to it.\n";
    const auto saidOf = [&](const QString& path) { return QString::fromStdString(said).arg(path).toStdString(); };
    EXPECT_EQ(got, "read|" + saidOf(paths.userFile) + saidOf(paths.machineFile));
}

// A save fails with the reason, before it writes or locks anything, and leaves the thing as it was.
TEST_P(SettingsNotAFile, ASaveFailsWithTheReasonAndLeavesItAsItWas) {
    Make(paths.userFile);
    if (IsSkipped()) return;
    const std::string before = Shape(paths.userFile);
    const std::vector<QString> entries = Entries(Folder());
    const std::string got = EndsPromptly([&] {
        ConfigStore store(paths);
        ::testing::internal::CaptureStderr();
        platform::ConfigBatch batch;
        batch.SetString(kKey, "TavrFile", "/albums/a.tvb");
        batch.SetDword(kKey, "SSCfgReset", 1);
        const bool one = store.SetString(kKey, "TavrFile", "/albums/a.tvb");
        const std::string oneWhy = store.LastError().toStdString();
        const bool all = store.Commit(batch);
        ::testing::internal::GetCapturedStderr();
        return std::string(one || all ? "saved" : "failed") + "|" + oneWhy + "|" + store.LastError().toStdString();
    });
    const std::string why = "settings file " + paths.userFile.toStdString() + " is " + GetParam().what + ", not a regular file";
    EXPECT_EQ(got, "failed|" + why + "|" + why);
    EXPECT_EQ(Shape(paths.userFile), before);
    EXPECT_EQ(Entries(Folder()), entries) << "written beside it";
}

// The lock file beside the settings is no lock in any other shape: the save fails with the reason,
// the settings stay as they were, and reading them is not hindered.
TEST_P(SettingsNotAFile, ALockFileThatIsNoFileFailsTheSave) {
    {
        ConfigStore store(paths);
        ASSERT_TRUE(store.SetString(kKey, "TavrFile", "/albums/old.tvb")) << store.LastError().toStdString();
    }
    const QString lockFile = paths.userFile + ".lock";
    ASSERT_TRUE(QFile::remove(lockFile));
    Make(lockFile);
    if (IsSkipped()) return;
    const QByteArray settings = ReadAll(paths.userFile);
    const std::string before = Shape(lockFile);
    const std::string got = EndsPromptly([&] {
        ConfigStore store(paths);
        store.SetLockWait(std::chrono::milliseconds(0));
        const bool saved = store.SetString(kKey, "TavrFile", "/albums/new.tvb");
        const auto now = store.QueryString(Hive::CurrentUser, kKey, "TavrFile");
        return std::string(saved ? "saved" : "failed") + "|" + store.LastError().toStdString() + "|" +
               (now ? now->toStdString() : "nothing");
    });
    EXPECT_EQ(got, "failed|settings lock file " + lockFile.toStdString() + " is " + GetParam().what +
                       ", not a regular file|/albums/old.tvb");
    EXPECT_EQ(ReadAll(paths.userFile), settings);
    EXPECT_EQ(Shape(lockFile), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsNotAFile, ::testing::ValuesIn(kNotFiles),
                         [](const ::testing::TestParamInfo<NotAFile>& i) { return std::string(i.param.name); });

TEST_F(ConfigStoreTest, MalformedValuesReadAsMissing) {
    WriteMachineFile(R"({"keys":{"k":{"a":{"type":"dword","value":-1},"b":{"type":"binary","value":"abc"},
                      "c":{"type":"blob","value":"00"},"d":"plain"}}})");
    for (const char* name : {"a", "b", "c", "d"})
        EXPECT_FALSE(store.Query(Hive::LocalMachine, "k", name)) << name;
}

// Runs `body` in a child process and returns its exit status.
template <typename F>
int InChild(F body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST_F(ConfigStoreTest, ValueWrittenByOneProcessIsReadByAnother) {
    const int status = InChild([&] { ConfigStore(paths).SetString(kKey, "AudPlayDir", "/music"); });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(store.QueryString(Hive::CurrentUser, kKey, "AudPlayDir"), "/music");
}

TEST_F(ConfigStoreTest, ConcurrentWritersLoseNothing) {
    constexpr int kPerWriter = 25;
    std::vector<pid_t> pids;
    for (int w = 0; w < 2; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            ConfigStore mine(paths);
            for (int i = 0; i < kPerWriter; ++i)
                if (!mine.SetDword(kKey, QStringLiteral("w%1_%2").arg(w).arg(i), uint32_t(i))) _exit(1);
            _exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kPerWriter; ++i)
            EXPECT_EQ(store.QueryDword(Hive::CurrentUser, kKey, QStringLiteral("w%1_%2").arg(w).arg(i)), uint32_t(i));
}

// Only a writer that holds the lock for the whole wait is reported as one; here the wait is a
// single try, so the lock is held throughout without any test of time.
TEST_F(ConfigStoreTest, ALockHeldThroughTheWaitIsReportedAsAnotherWriter) {
    ASSERT_TRUE(store.SetString(kKey, "TavrFile", "a"));
    store.SetLockWait(std::chrono::milliseconds(0));
    const QByteArray before = ReadAll(paths.userFile);
    HeldSettingsLock lock(paths.userFile);
    ASSERT_TRUE(lock.Held());
    EXPECT_FALSE(store.SetString(kKey, "TavrFile", "b"));
    lock.Release();
    EXPECT_EQ(store.LastError(), "settings file " + paths.userFile + " is locked by another process");
    EXPECT_EQ(ReadAll(paths.userFile), before);
    EXPECT_TRUE(store.SetString(kKey, "TavrFile", "b")) << store.LastError().toStdString();
}

// Only a caller that asks for it has its timers run in the middle of its save: elsewhere (the
// show's own saves) a timer firing inside a save could re-enter what called it.
TEST_F(ConfigStoreTest, OnlyAPaintedWaitTurnsTheEventLoop) {
    ASSERT_TRUE(store.SetString(kKey, "TavrFile", "a"));
    for (const bool painted : {false, true}) {
        SCOPED_TRACE(painted ? "painted" : "sleeping");
        HeldSettingsLock lock(paths.userFile);
        ASSERT_TRUE(lock.Held());
        bool ran = false;
        // The timer lets the lock go, so a turning loop ends the wait with the save made.
        QTimer::singleShot(0, [&] {
            ran = true;
            lock.Release();
        });
        store.SetWaitPainted(painted);
        store.SetLockWait(painted ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(100));
        const bool saved = store.SetString(kKey, "TavrFile", painted ? "b" : "c");
        EXPECT_EQ(ran, painted);
        EXPECT_EQ(saved, painted) << store.LastError().toStdString();
        // The sleeping case's timer runs now, outside the save.
        QCoreApplication::processEvents();
    }
    store.SetWaitPainted(false);
}

TEST_F(ConfigStoreTest, SaveKilledHalfWayLeavesPreviousFileWhole) {
    constexpr int kBytes = 1 << 20;
    ASSERT_TRUE(store.SetBinary(kKey, "Big", QByteArray(kBytes, 'a')));
    // Kill a writer of large values at many points of its work; whatever instant the kill
    // lands on, the file must hold one complete value.
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            ConfigStore mine(paths);
            for (char c = 'b';; c = c == 'z' ? 'b' : char(c + 1)) mine.SetBinary(kKey, "Big", QByteArray(kBytes, c));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * round));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);

        const auto v = store.QueryBinary(Hive::CurrentUser, kKey, "Big", kBytes);
        ASSERT_TRUE(v) << "round " << round;
        EXPECT_EQ(v->count(v->at(0)), kBytes) << "round " << round;
    }
    // The lock a killed writer leaves behind must not block the next one.
    EXPECT_TRUE(store.SetString(kKey, "After", "ok")) << store.LastError().toStdString();
}

}  // namespace
