#include "tests/support/fresh_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

constexpr char kRerunVariable[] = "TAVROSS_FRESH_PROCESS_TEST";

}  // namespace

bool RunsInFreshProcess(bool freshHere) {
    if (freshHere) return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(test->test_suite_name()) + '.' + QString::fromUtf8(test->name());
    if (qEnvironmentVariable(kRerunVariable) == name) {
        ADD_FAILURE() << "not fresh even as the only test of a new process";
        return false;
    }
    QProcess rerun;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRerunVariable), name);
    rerun.setProcessEnvironment(env);
    rerun.setProcessChannelMode(QProcess::ForwardedChannels);
    rerun.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + name});
    if (!rerun.waitForStarted()) {
        ADD_FAILURE() << "cannot start " << QCoreApplication::applicationFilePath().toStdString();
        return false;
    }
    rerun.waitForFinished(-1);  // a hang is ctest's timeout to catch
    EXPECT_EQ(rerun.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(rerun.exitCode(), 0) << "the test failed in a process of its own (its output is above)";
    return false;
}
