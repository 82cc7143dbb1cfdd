/*
 * Reruns the current gtest test in a new process of this program, filtered to that test alone. Two
 * environment variables tell the rerun which test and which part it is. TestPartHere returns the
 * part only when the variable's test name matches the running test, so a process running any other
 * test sees none. RunsInFreshProcess relies on RunTestPart to forward the rerun's output and make
 * its exit this test's outcome.
 */
#include "tests/support/fresh_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

constexpr char kTestVariable[] = "TAVROSS_FRESH_PROCESS_TEST";
constexpr char kPartVariable[] = "TAVROSS_FRESH_PROCESS_PART";

// Gives Suite.Name, the form --gtest_filter takes. It must run during a test, since the test info
// is used without a null check.
QString CurrentTest() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromUtf8(test->test_suite_name()) + '.' + QString::fromUtf8(test->name());
}

}  // namespace

QString TestPartHere() {
    return qEnvironmentVariable(kTestVariable) == CurrentTest() ? qEnvironmentVariable(kPartVariable) : QString();
}

bool StartTestPart(QProcess& process, const QString& part, const QString& program) {
    const QString name = CurrentTest();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kTestVariable), name);
    env.insert(QString::fromLatin1(kPartVariable), part);
    process.setProcessEnvironment(env);
    const QString file = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    // The exact name as filter means the child runs only this test, with the inherited environment
    // plus both variables.
    process.start(file, {"--gtest_filter=" + name});
    if (process.waitForStarted()) return true;
    ADD_FAILURE() << "cannot start " << file.toStdString();
    return false;
}

void RunTestPart(const QString& part) {
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    if (!StartTestPart(run, part)) return;
    // Only a hang guard, below ctest's own timeout so that the test says what hung.
    constexpr int kHangGuardMs = 240000;
    if (!run.waitForFinished(kHangGuardMs)) {
        run.kill();
        run.waitForFinished();
        ADD_FAILURE() << "the test's process of its own still ran after " << kHangGuardMs << " ms";
        return;
    }
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    // A nonzero code means a test failed in the child, whose output was forwarded above.
    EXPECT_EQ(run.exitCode(), 0) << "the test failed in a process of its own (its output is above)";
}

bool RunsInFreshProcess(bool freshHere) {
    if (freshHere) return true;
    // A rerun that is still not fresh would only start another rerun, so it fails instead.
    if (!TestPartHere().isEmpty()) {
        ADD_FAILURE() << "not fresh even as the only test of a new process";
        return false;
    }
    // The body is skipped here; the rerun's result stands for it.
    RunTestPart(QStringLiteral("fresh"));
    return false;
}
