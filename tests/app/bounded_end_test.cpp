// The real program's end meets something it cannot stop and still ends: the gallery's sounds go to
// a named pipe that nobody reads, so the sound worker's pipeline hangs in the pipe's open for good,
// and the end cannot join it. The program leaves past its bound with 0, says what it did not wait
// for, and leaves no process behind.
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>

#include "core/TAppCore.h"
#include "core/TSaverSettings.h"
#include "core/option_records.h"
#include "platform/config_store.h"
#include "tests/app/program_group.h"
#include "tools/lib/demo_album.h"
#include "tests/app/real_program.h"

namespace {

class BoundedEnd : public RealProgram {
protected:
    // The demo album without music (the player would hang in the pipe too, and keep the show's
    // start waiting), shown as the gallery, whose walk plays its step sounds.
    void ChooseAlbum() override {
        QString why;
        ASSERT_TRUE(demo::MakeDemoAlbum(dir.path() + "/demo", album, why, QSize(160, 120), demo::DemoMedia::Without))
            << why.toStdString();
        platform::ConfigStore store(platform::ConfigPaths::Default());
        TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(TAppCore::kVerNo);
        cfg.SetShowType(2);
        ASSERT_TRUE(store.SetString(kSaverKey, QStringLiteral("TavrFile"), album));
        ASSERT_TRUE(store.SetBinary(kSaverKey, QStringLiteral("TavSSCfg"), cfg.ToBytes()));
        TGalOptsRec g = TGalOptsRec::Defaults();
        g.SetVersion(TAppCore::kVerNo);
        g.SetSoundEffects(true);
        ASSERT_TRUE(store.SetBinary(kSaverKey, QStringLiteral("GalOpts"), g.ToBytes()));
    }

    // A thread of the program waits in the open of a pipe for a reader that never comes.
    bool WaitsForAReader() const {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile wchan(tasks + "/" + tid + "/wchan");
            if (wchan.open(QIODevice::ReadOnly) && wchan.readAll() == "wait_for_partner") return true;
        }
        return false;
    }
};

TEST_F(BoundedEnd, PastItsBoundWithoutTheSoundWorker) {
    const QString pipe = dir.path() + "/nobody-reads";
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    Start({"/s"}, [&](QProcessEnvironment& env) { env.insert("TAVROSS_AUDIO_SINK", "filesink location=" + pipe); }, true);
    ASSERT_TRUE(WaitFor([&] { return WaitsForAReader() || program.state() == QProcess::NotRunning; }, 10 * kHangGuardMs))
        << "no sound was played into the pipe";
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(kHangGuardMs)) << "still running " << kHangGuardMs << " ms after SIGTERM";
    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(program.exitCode(), 0) << err;
    EXPECT_NE(err.find("tavross: ended without waiting for the sound worker\n"), std::string::npos) << err;
    for (const char* report : {"Sanitizer", "runtime error"}) EXPECT_EQ(err.find(report), std::string::npos) << err;
    EXPECT_TRUE(WaitFor([&] { return LiveInGroup(pid) == 0; }, 5000)) << "a process it started is still running";
}

}  // namespace
